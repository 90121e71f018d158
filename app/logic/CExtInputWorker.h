// The worker that reads the USB digital-input box during an acquisition: it loads the
// library, opens device 0 and reads the two inputs once per poll period; a change of the
// pair is handed to `post` as an action (ExtInputRules.h). It ends silently when the
// library or one of its functions is missing (the start-up said so); a device that does
// not open is logged once and ends it.
//
// Threads: the constructor makes the stop flag; Start runs the worker; Stop (any thread
// but the worker's) sets the flag, which the worker never clears, and joins it. The
// worker waits on the flag between reads, so Stop returns without waiting out a period.
// `post` and `log` are called on the worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

    using Post = std::function<void(ExtInputAction)>;
    using Log = std::function<void(std::string)>;

    CExtInputWorker(std::string libraryPath, std::chrono::milliseconds period, Post post, Log log = {});
    ~CExtInputWorker() { Stop(); }
    CExtInputWorker(const CExtInputWorker&) = delete;
    CExtInputWorker& operator=(const CExtInputWorker&) = delete;

    void Start();
    void Stop();
    // Waits up to timeout for the worker to end by itself or by Stop; true when it has.
    bool WaitEnded(std::chrono::milliseconds timeout);
    ExtInputEnd GetEnd() const { return m_End.load(); }

    // The log line of a device that did not open.
    static std::string OpenFailedText(short result);

private:
    void Run();
    void Finish(ExtInputEnd end);
    // Waits for the stop flag up to one period; true when it is set.
    bool WaitStop();

    const std::string m_Path;
    const std::chrono::milliseconds m_Period;
    Post m_Post;
    Log m_Log;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_bStop = false;
    bool m_bEnded = false;
    std::atomic<ExtInputEnd> m_End{ExtInputEnd::Running};
    std::thread m_Thread;
};
