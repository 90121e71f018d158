// The acquisition worker: one thread per arming, started by the document after the
// recorders were armed, ended by the context's stop event or by a fault it cannot go on
// after (write failure, stream error).
//
// Set-up, then a loop that every 100 ms or more runs the pass step (CAcqPass), every
// 500 ms takes the first recorder's latest state (status step; a CStatusPoller reads it on
// a thread of its own, so a recorder that stops answering never holds the pass step; under
// remote control every recorder's, since a status read that sees a recorder armed by its
// input is what starts that recorder's stream), keeps the open recording's header current
// (CThreadInfo::KeepHeaderCurrent), and in between waits, up to its next deadline, for the
// stop and HDD-record events (event step); it never spins. After a fault it closes an open
// recording and reports why at once; then it disarms the recorders (MASTER first, together;
// the refusals stay in the context) and sets the done event. It reaches the document only
// through the context's poster.
#pragma once

#include <chrono>
#include <vector>

class CThreadInfo;
class CAcqPass;

// Periods of the pass and status steps.
inline constexpr std::chrono::milliseconds kAcqPassPeriod{100};
inline constexpr std::chrono::milliseconds kAcqStatusPeriod{500};

// The worker's thread function.
void AcqThreadProc(CThreadInfo& ctx);
// The status step with the recorders' states read (the first one's is the acquisition's):
// relay point, pane refresh, -99 of the first (no answer or an error word) ends the
// acquisition after the frames that wait, the remote road (state 2 opens a recording, state 1
// asks to stop it, state 0 throws away what is left of less than a second). False when the
// acquisition has to end.
[[nodiscard]] bool AcqStatusStep(CThreadInfo& ctx, CAcqPass& pass, std::vector<int> states);
