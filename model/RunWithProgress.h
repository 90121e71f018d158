// Work that may wait on a recorder, run off the user-interface thread: the work runs on a
// thread of its own while the calling (user-interface) thread shows a progress window with
// a message and keeps it painting, so the program's windows stay alive however long a
// recorder takes to answer. The progress window pumps the window events (IProgress::SetPos)
// every tick; it has no Cancel: the work's own waits are bounded.
//
// Threads: call on the user-interface thread. The work must not touch windows or show
// messages; it may call the device library and join workers.
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct SProgressWait {
    std::string caption;                  // empty: "Progress Status"
    std::string message;                  // shown with the seconds waited once a second passed
    void* owner = nullptr;                // the window the progress belongs to (null: main)
    std::chrono::milliseconds deadline{}; // 0: none
    // Runs once on the calling thread when the deadline has passed; the wait goes on.
    std::function<void()> onDeadline;
    std::chrono::milliseconds tick{50};
    // Work done sooner shows no window (an answer in time needs no progress).
    std::chrono::milliseconds showAfter{250};
    // A progress window that is up already (the operation's own, which the UI services
    // hand out for a nested progress) keeps what it shows: its message, bar and Cancel.
    // countShown adds the seconds waited to its message. Without such a window the wait
    // shows its own message as above.
    bool keepShown = false;
    bool countShown = true;
};

// Runs work as above and returns when it has returned. The work runs on the calling
// thread when no thread can be made.
void RunWithProgress(const SProgressWait& wait, const std::function<void()>& work);

// Whether a RunWithProgress wait is in progress (its progress window pumps the window
// events: what runs then runs in the middle of the command that waits).
bool IsProgressWaitRunning();

// Runs fn on the user-interface thread once no wait is in progress and no recorder command
// runs (AfterRecorderCommands, model/RecorderCommand.h). Any thread.
void AfterProgressWaits(std::function<void()> fn);
