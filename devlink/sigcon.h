// One slot's signal conditioning as the caller sees it (SSigConInfo and its items).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devlink/link_records.h"

// Limit on the channel items of a type-10 card (from the recorder's "CRD 0" answer).
inline constexpr int kMaxType10Items = 1024;

// Direction codes between the link's records (1 UP, 2 DWN, 3 ABS) and the caller's items
// (1 ABS, 2 UP, 3 DWN). An item code outside 0-3 leaves the record's code unchanged.
int item_direction_from_record(int record_code);
int record_direction_from_item(int item_code, int unchanged);

// Fills an item from a channel record.
void fill_item(SSigConChInfo& item, const channel_record& r);
// Takes an item into a channel record (fields 4, 9 and 12 kept; 10 and 11 set to 1 and 0).
void apply_item(channel_record& r, const SSigConChInfo& item);
// True when every text of the item can go into a comma-separated command.
bool item_texts_plain(const SSigConChInfo& item);

// The channel items of a type-10 card: the number after the first comma of the "CRD 0"
// answer; nothing for "NG", an answer without a comma, or a number outside 0-1024.
std::optional<int> parse_type10_item_count(std::string_view reply);
// The 1-based channel numbers after the commas of a "CRD 1" answer.
std::vector<int> parse_type10_on_channels(std::string_view reply);
// "<slot>CAQ 0" followed by ",k" for each of the first count items that is on.
std::string type10_set_command(int slot, const SSigConChInfo* items, int count);
