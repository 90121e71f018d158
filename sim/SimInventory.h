// Slot and channel inventory of the simulated recorder: "GSN", "GSI", "GCI", "SCI", "INQ",
// and for CAN-Q cards of type 10 "CRD" and "CAQ".
//
// Slots are addressed by their number: the n-th card in slot-position order (1-based), as the
// recorder's slot list reports them; the old inquiry form "%05dINQ" names the slot id instead.
// Each channel keeps the sixteen fields of its condition; fields 1 to 3 (on, range, filter)
// live in the card set (SimChannel), the others here.
#pragma once

#include "sim/SimConfig.h"

#include <map>
#include <string>
#include <vector>

namespace qvsim {

class SimState;
class SimRecorder;

// Fields 4 to 16 of a channel condition, as the recorder stores them.
struct SimChannelExtra {
    std::string f4 = "0";     // card-specific text
    double level1 = 0.0;      // first level-trigger value
    std::string dir1 = "X";   // first direction word (UP, DWN, ABS, other = none)
    double level2 = 0.0;
    std::string dir2 = "X";
    long long f9 = 0;
    double f10 = 1.0, f11 = 0.0, f12 = 0.0;
    std::string f13;          // F/V interface (MG/TTL/AC), bridge BOF text
    long long f14 = 0;        // F/V divider, bridge BIS, ICP flag
    long long f15 = 0;        // F/V smoothing, bridge EXV
    std::string f16;          // F/V mode (FR/PW/PL)
};

struct SimSlotExtra {
    int cardType = -1;                  // shape the extras were made for
    size_t channelCount = 0;
    std::vector<SimChannelExtra> channels;
    std::vector<std::string> bof;       // bridge parameter choices ("BOF" item)
    // Inquiry items: key ("RV", "PN") -> values text, replacing the derived one.
    std::map<std::string, std::string> inqItems;
    // Whole inquiry replies: items text as asked ("PN,TY,NCH") -> reply, sent as it is.
    std::map<std::string, std::string> inqReplies;
};

// The extras of the slot at a position (made from the card type on first use, and again when
// the card at that position changes). Needs the state's mutex.
SimSlotExtra& SimSlotExtraLocked(SimState& s, int slotPosition);

// Config index of slot number n (1-based, in position order); -1 when there is none.
int SimSlotIndexByNumber(const SimState& s, int number);
// Config index of the slot with this id; -1 when there is none.
int SimSlotIndexById(const SimState& s, int id);

// The sixteen condition fields of a channel as "GCI" reports them (locks the state).
std::vector<std::string> SimChannelCondition(SimRecorder& r, int slotNumber, int channel);
// "INQ" reply for a slot (needs the state's mutex).
std::string SimInquiryReply(SimState& s, int configIndex, const std::string& items);

}  // namespace qvsim
