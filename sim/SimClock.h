// The simulated recorder's real-time clock: the host's local time plus an offset that "STM"
// sets; "GTM" reads it.
#pragma once

#include <ctime>

namespace qvsim {

class SimState;
class SimRecorder;

struct SimClockState {
    long long offsetSeconds = 0;  // recorder clock minus host local time
};

// The recorder clock now, as a broken-down time (standard tm fields: year - 1900, month 0-11,
// weekday computed from the date). Needs the state's mutex.
std::tm SimRecorderClockNow(SimState& s);
// Sets the recorder clock (the weekday field is not read). Needs the state's mutex.
void SimSetRecorderClock(SimState& s, const std::tm& t);
// Seconds the recorder clock runs ahead of the host's local time (locks the state).
long long SimClockOffset(SimRecorder& r);

}  // namespace qvsim
