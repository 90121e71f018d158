// Bridge balance of the simulated recorder: "%05dBAL", "%05dSTS", "%05dBLR", the five digits
// being the slot number (1-based, in position order). Cards of type 7 balance every channel,
// cards of type 19 their strain ("uST") channels. Residuals are 16-bit counts, reported as
// four hexadecimal digits ("CH1=FFF0" is -16).
#pragma once

#include <chrono>
#include <map>
#include <utility>

namespace qvsim {

class SimRecorder;
class SimState;

struct SimBalanceOptions {
    int busyMs = 200;        // "STS" reports busy this long after "BAL"
    int busyPolls = -1;      // >= 0: busy for this many "STS" polls instead of a time
    bool neverFinish = false;  // "STS" stays busy
};

struct SimBalanceState {
    SimBalanceOptions options;
    std::map<std::pair<int, int>, int> residuals;  // (slot position, 0-based channel) -> counts
    struct Run {
        std::chrono::steady_clock::time_point until{};
        int pollsLeft = 0;
    };
    std::map<int, Run> runs;  // by slot position
    int balCount = 0;         // "BAL" commands accepted
    int stsCount = 0;         // "STS" polls answered
};

void SimSetBalanceOptions(SimRecorder& r, const SimBalanceOptions& o);
// Residual of a channel (slot number 1-based, channel 0-based) as "BLR" reports it.
void SimSetBalanceResidual(SimRecorder& r, int slotNumber, int channel, int counts);
int SimBalanceResidual(SimRecorder& r, int slotNumber, int channel);
SimBalanceState SimBalanceSnapshot(SimRecorder& r);

}  // namespace qvsim
