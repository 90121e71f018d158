// The worker that reads the USB digital-input box during an acquisition: it loads the
// library, opens device 0 and reads the two inputs once per poll period; a change of the
// pair is handed to `post` as an action (ExtInputRules.h). It ends silently when the
// library or one of its functions is missing (the start-up said so); a device that does
// not open is logged once and ends it.
//
// Threads: the constructor makes the stop flag; Start runs the worker; Stop (any thread
// but the worker's) sets the flag, which the worker never clears, and joins it. The
// worker waits on the flag between reads, so Stop returns without waiting out a period.
// A read the library does not return from is waited for a bounded time only: the worker
// is then left to end by itself, holding what it needs, and posts and logs nothing more.
// `post` and `log` are called on the worker thread, never after Stop has set the flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/logic/ExtInputRules.h"

// How a worker ended (Running while it has not).
enum class ExtInputEnd {
    Running,
    Stopped,       // by Stop, after closing the device
    NoLibrary,     // the library or a function is missing, or the path is not absolute
    OpenFailed,    // Tusbs02in_Device_Open refused; no read or close was made
};

class CExtInputWorker {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{500};
    // How long Stop waits for a worker held in the library.
    static constexpr std::chrono::milliseconds kStopWait{1000};

    using Post = std::function<void(ExtInputAction)>;
    using Log = std::function<void(std::string)>;

    CExtInputWorker(std::string libraryPath, std::chrono::milliseconds period, Post post, Log log = {});
    ~CExtInputWorker() { Stop(); }
    CExtInputWorker(const CExtInputWorker&) = delete;
    CExtInputWorker& operator=(const CExtInputWorker&) = delete;

    void Start();
    // Sets the stop flag and waits up to `wait` for the worker to end; true when it has (or
    // never ran). A worker still held in the library is left behind.
    bool Stop(std::chrono::milliseconds wait = kStopWait);
    // Waits up to timeout for the worker to end by itself or by Stop; true when it has.
    bool WaitEnded(std::chrono::milliseconds timeout);
    ExtInputEnd GetEnd() const { return m_State->end.load(); }

    // The log line of a device that did not open.
    static std::string OpenFailedText(short result);
    // The log line of a worker left behind in the library.
    static const char* const kLeftBehindText;

private:
    // What the worker thread holds; it outlives this object when the worker is left behind.
    struct SShared {
        std::string path;
        std::chrono::milliseconds period{};
        CExtInputWorker::Post post;
        CExtInputWorker::Log log;
        std::mutex mutex;
        std::condition_variable cv;
        bool stop = false;
        bool ended = false;
        std::atomic<ExtInputEnd> end{ExtInputEnd::Running};
        // Waits for the stop flag up to one period; true when it is set.
        bool WaitStop();
        void Finish(ExtInputEnd how);
        // post / log unless stopped.
        void PostAction(ExtInputAction action);
        void LogLine(std::string text);
    };
    static void Run(const std::shared_ptr<SShared>& shared);

    std::shared_ptr<SShared> m_State;
    std::thread m_Thread;
};
