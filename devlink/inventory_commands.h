// Slot and channel inventory read at open, and the channel-condition write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devlink/link_records.h"

class qv580ctrl;

// Limits on counts that come from the recorder: more fails the inventory.
inline constexpr int kMaxSlots = 256;
inline constexpr int kMaxChannelsPerSlot = 1024;
inline constexpr int kType10Slot = 10;

// Direction words: "UP" 1, "DWN" 2, "ABS" 3, anything else 0; codes outside 1-3 go out as "X".
int direction_from_word(std::string_view word);
const char* direction_word(int code);

// A "GSI" answer (id,name,type,channel count); nothing when it is not four fields.
std::optional<slot_record> parse_slot_reply(std::string_view reply);

// A "GCI" answer: the 16 fields of a channel condition. Missing fields read as 0 or empty.
channel_record parse_channel_reply(std::string_view reply, int slot_index, int channel_index);

// "GCI %04X,%04X" and "SCI %04X,%04X <16 fields>".
std::string channel_query_command(int slot_index, int channel_index);
std::string channel_condition_command(const channel_record& r);

// Reads "GSN" and "GSI %d" into the link's slot list (empty replies skipped).
bool get_slot_info(qv580ctrl& link);
// Reads "GCI" for every channel of every slot whose type is not 10; stops at the first
// empty reply, keeping the records read so far.
bool get_channel_info(qv580ctrl& link);
// Sends "SCI" for every channel record; stops at the first reply other than "OK".
bool set_channel_condition(qv580ctrl& link);
// Sends "SCI" for the given records in order; stops at the first reply other than "OK".
bool send_channel_conditions(qv580ctrl& link, const std::vector<channel_record>& records);
