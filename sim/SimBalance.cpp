// "BAL", "STS", "BLR": bridge balance.
#include "sim/SimBalance.h"

#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimInventory.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace qvsim {
namespace {

using Clock = std::chrono::steady_clock;

// Residual of a channel that was never balanced: clearly off zero.
int Unbalanced(int position, int channel) { return 0x0300 + 17 * channel + 5 * position; }
// Residual after balancing: a few counts either side of zero.
int Balanced(int position, int channel) { return ((position * 7 + channel * 3) % 21) - 10; }

// A type 19 card is judged channel by channel from its range text, so changing a channel's range
// also changes whether "ALL" includes it. The index ch must be below the channel count.
bool Balanceable(const SimSlot& s, size_t ch) {
    if (s.cardType == 7) return true;
    return s.cardType == 19 && s.channels[ch].range.find("uST") != std::string::npos;
}

// Resolves the command prefix to a slot inside the live configuration, not a copy. Null covers a
// missing or unreadable prefix, an unknown slot number and a card of another type; the handlers
// answer Ng to all of these.
SimSlot* BridgeSlot(SimContext& c) {
    if (c.command.prefix.empty()) return nullptr;
    auto n = ext::ParseDec(c.command.prefix);
    if (!n) return nullptr;
    int index = SimSlotIndexByNumber(c.state, static_cast<int>(*n));
    if (index < 0) return nullptr;
    SimSlot* s = &c.state.config.slots[index];
    return (s->cardType == 7 || s->cardType == 19) ? s : nullptr;
}

// Channels (0-based) named by "ALL" or a list of 1-based numbers; false when malformed.
bool Selection(const SimSlot& s, const std::string& args, std::vector<int>& out) {
    out.clear();
    // On a card with no balanceable channel this returns true with an empty list, which is why
    // OnBal and OnBlr test for empty separately.
    if (args == "ALL") {
        for (size_t ch = 0; ch < s.channels.size(); ++ch)
            if (Balanceable(s, ch)) out.push_back(static_cast<int>(ch));
        return true;
    }
    // The set drops repeats and the sort below fixes the reply order: "3,1,3" ends as channels 0
    // and 2.
    std::set<int> seen;
    for (const auto& f : ext::Split(args, ',')) {
        auto k = ext::ParseDec(f);
        if (!k || *k < 1 || *k > static_cast<long long>(s.channels.size())) return false;
        if (seen.insert(static_cast<int>(*k - 1)).second) out.push_back(static_cast<int>(*k - 1));
    }
    std::sort(out.begin(), out.end());
    return !out.empty();
}

// The fallback is computed on each call and not stored, so a channel has a map entry only after
// "BAL" or SimSetBalanceResidual. Position 1, channel 0 without an entry gives 0x0305.
int ResidualOf(SimBalanceState& b, int position, int ch) {
    auto it = b.residuals.find({position, ch});
    return it != b.residuals.end() ? it->second : Unbalanced(position, ch);
}

SimReply OnBal(SimContext& c) {
    SimSlot* s = BridgeSlot(c);
    std::vector<int> chans;
    if (!s || !c.command.hasArgs || !Selection(*s, c.command.args, chans)) return SimReply::Ng();
    if (chans.empty()) return SimReply::Ng();
    auto& b = c.state.family<SimBalanceState>();
    // The new residuals are in place at once, even while "STS" still reports busy. Position 2,
    // channel 1 gives (14 + 3) % 21 - 10 = 7.
    for (int ch : chans) b.residuals[{s->position, ch}] = Balanced(s->position, ch);
    SimBalanceState::Run run;
    // Both the deadline and the poll count are recorded; OnSts picks which one applies. A negative
    // busyMs counts as zero.
    run.until = Clock::now() + std::chrono::milliseconds(std::max(0, b.options.busyMs));
    run.pollsLeft = b.options.busyPolls;
    // Another "BAL" on the same slot replaces the run, so its busy period starts over.
    b.runs[s->position] = run;
    ++b.balCount;
    return SimReply::Ok();
}

SimReply OnSts(SimContext& c) {
    SimSlot* s = BridgeSlot(c);
    if (!s || !c.command.args.empty()) return SimReply::Ng();
    auto& b = c.state.family<SimBalanceState>();
    ++b.stsCount;
    auto it = b.runs.find(s->position);
    if (it == b.runs.end()) return SimReply::Text("0");
    // Answered before the countdown, so polls made in this mode use up none of pollsLeft and the
    // run stays in the map.
    if (b.options.neverFinish) return SimReply::Text("1");
    bool busy;
    // With busyPolls at 2 when "BAL" arrives, two polls answer "1", and the third answers "0" and
    // removes the run.
    if (b.options.busyPolls >= 0) {
        busy = it->second.pollsLeft > 0;
        if (busy) --it->second.pollsLeft;
    } else {
        busy = Clock::now() < it->second.until;
    }
    if (!busy) b.runs.erase(it);
    return SimReply::Text(busy ? "1" : "0");
}

SimReply OnBlr(SimContext& c) {
    SimSlot* s = BridgeSlot(c);
    std::vector<int> chans;
    if (!s || !c.command.hasArgs || !Selection(*s, c.command.args, chans)) return SimReply::Ng();
    if (chans.empty()) return SimReply::Ng();
    auto& b = c.state.family<SimBalanceState>();
    std::string r;
    for (int ch : chans) {
        if (!r.empty()) r += ",";
        // Clamping comes first so that a large preset value saturates instead of wrapping: 40000
        // is reported as 7FFF. Going through int16_t to uint16_t keeps the two's complement bits,
        // so -10 becomes FFF6.
        uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(ResidualOf(b, s->position, ch), -32768, 32767)));
        r += "CH" + ext::Dec(ch + 1) + "=" + ext::Hex(v, 4);
    }
    return SimReply::Text(r);
}

QV_SIM_REGISTER_COMMAND("BAL", OnBal);
QV_SIM_REGISTER_COMMAND("STS", OnSts);
QV_SIM_REGISTER_COMMAND("BLR", OnBlr);

// Reads the state without locking; the caller must already hold the state mutex, which is a
// std::mutex and must not be locked twice by one thread. Returns -1 for an unknown slot number.
int PositionOf(SimRecorder& r, int slotNumber) {
    int index = SimSlotIndexByNumber(r.state(), slotNumber);
    return index < 0 ? -1 : r.state().config.slots[index].position;
}

}  // namespace

void SimSetBalanceOptions(SimRecorder& r, const SimBalanceOptions& o) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    r.state().family<SimBalanceState>().options = o;
}

void SimSetBalanceResidual(SimRecorder& r, int slotNumber, int channel, int counts) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    int pos = PositionOf(r, slotNumber);
    if (pos < 0) return;
    // Keyed by position, not slot number, to match what OnBal writes and ResidualOf looks up. A
    // later "BAL" on the channel overwrites the value.
    r.state().family<SimBalanceState>().residuals[{pos, channel}] = counts;
}

int SimBalanceResidual(SimRecorder& r, int slotNumber, int channel) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    int pos = PositionOf(r, slotNumber);
    // An unknown slot gives 0, which a caller cannot tell from a channel that is exactly balanced.
    if (pos < 0) return 0;
    return ResidualOf(r.state().family<SimBalanceState>(), pos, channel);
}

SimBalanceState SimBalanceSnapshot(SimRecorder& r) {
    // The returned copy is made while the lock is held, so its counters, runs and residuals belong
    // together.
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return r.state().family<SimBalanceState>();
}

}  // namespace qvsim
