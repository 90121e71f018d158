// The acquisition worker: one thread per arming, started by the document after the
// recorders were armed, ended by the context's stop event.
//
// Set-up, then a loop that every 500 ms reads the first recorder's state (status step)
// and otherwise waits, bounded, for the stop and HDD-record events (event step). On the
// way out it disarms the recorders (MASTER first; the refusals stay in the context), sets
// the done event and reports that it ended. It reaches the document only through the
// context's poster.
#pragma once

#include <chrono>

class CThreadInfo;

// Where the start of a recording came from.
enum class HddStartOrigin {
    UserOrEvent,   // Start HDDACQ, the external input
    Remote,        // remote mode, recorder state 2
};

// Period of the status step.
inline constexpr std::chrono::milliseconds kAcqStatusPeriod{500};

// The worker's thread function.
void AcqThreadProc(CThreadInfo& ctx);
// Opens a recording on the worker. HDD recording is not part of this version: it opens
// nothing and logs that (once per acquisition for the remote road).
void StartHddRecord(CThreadInfo& ctx, HddStartOrigin origin);
// The status step: relay point, the recorders' states (the first one's is the
// acquisition's), pane refresh, the remote road.
void AcqStatusStep(CThreadInfo& ctx);
