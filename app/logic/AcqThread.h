// The acquisition worker: one thread per arming, started by the document after the
// recorders were armed, ended by the context's stop event or by a fault it cannot go on
// after (write failure, stream error).
//
// Set-up, then a loop that every 100 ms or more runs the pass step (CAcqPass), every
// 500 ms reads the recorders' states (status step), keeps the open recording's header
// current (CThreadInfo::KeepHeaderCurrent), and in between waits, up to its next
// deadline, for the stop and HDD-record events (event step); it never spins. On the way
// out it disarms the recorders (MASTER first; the refusals stay in the context), sets the
// done event and reports why it ended. It reaches the document only through the
// context's poster.
#pragma once

#include <chrono>

class CThreadInfo;
class CAcqPass;

// Periods of the pass and status steps.
inline constexpr std::chrono::milliseconds kAcqPassPeriod{100};
inline constexpr std::chrono::milliseconds kAcqStatusPeriod{500};

// The worker's thread function.
void AcqThreadProc(CThreadInfo& ctx);
// The status step: relay point, the recorders' states (the first one's is the
// acquisition's), pane refresh, the remote road (state 2 opens a recording, state 1 asks
// to stop it, state 0 throws away what is left of less than a second). False when the
// acquisition has to end.
[[nodiscard]] bool AcqStatusStep(CThreadInfo& ctx, CAcqPass& pass);
