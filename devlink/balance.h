// Bridge balancing of the strain-gauge slots ("BAL", "STS", "BLR").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devlink/link_records.h"

class qv580ctrl;

// One slot's balance command: the five-digit slot number, the mode word, a blank and the
// channel list ("00003BAL 1,2" or "00005BAL ALL"). Built by plain text substitution, so the
// caller's channel texts are never read as a format.
struct balance_template {
    int slot = 0;           // 1-based slot position
    std::string channels;   // "1,2" or "ALL"
    std::string command(std::string_view mode) const;
};

// True when the slot takes part in balancing: type 7 with a channel that is on, or type 19
// with a channel that is on and whose range contains "uST".
bool slot_qualifies(int slot_index, const std::vector<slot_record>& slots,
                    const std::vector<channel_record>& channels);

// Templates in ascending slot order: from a selection ("3-1,3-2,5-1"), or, for the empty
// selection, "ALL" for every qualifying slot.
std::vector<balance_template> build_balance_commands(std::string_view selection,
                                                     const std::vector<slot_record>& slots,
                                                     const std::vector<channel_record>& channels);

// The "BLR" answer of one slot as result items: "CH1=FFF0,CH2=0003" of slot 3 gives
// "3-1:FFF0,3-2:0003,". Items without "=" are left out.
std::string format_balance_values(int slot, std::string_view reply);

struct balance_result {
    bool answered = true;   // false: a slot did not answer (the result is then empty)
    int sent = 0;           // commands sent
    std::string text;
};

// Sends one mode to every template whose slot qualifies. "BAL": the last reply; "STS": the
// last character of each reply; "BLR": the formatted values.
balance_result send_balance_commands(qv580ctrl& link, std::string_view mode,
                                     const std::vector<balance_template>& templates);

// The progress of an "STS" round: every character '0' is done; a non-digit or the empty
// text is a failure.
enum class balance_progress { done, busy, failed };
balance_progress read_balance_progress(std::string_view sts);
