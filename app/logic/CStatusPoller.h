// Reads one recorder's state (KbtGetStatus) on a thread of its own, once per period, so
// that a recorder that stops answering holds this thread for the library's reply time-out,
// never the acquisition worker, whose pass step goes on watching the streams. The worker
// takes the latest reading.
//
// Threads: Start and Stop from the owner's thread (not the poller's); Latest from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "devlink/qv580dll.h"

class CStatusPoller {
public:
    struct SReading {
        int state = -1;
        std::uint64_t count = 0;   // readings so far; 0: none yet
    };

    CStatusPoller(QvHandle handle, std::chrono::milliseconds period) : m_Handle(handle), m_Period(period) {}
    ~CStatusPoller() { Stop(); }
    CStatusPoller(const CStatusPoller&) = delete;
    CStatusPoller& operator=(const CStatusPoller&) = delete;

    // Reads at once, then once per period.
    void Start();
    // No read after the one in progress (if any); returns at once.
    void RequestStop();
    // Ends the thread; a read in progress is waited for (the library bounds it).
    void Stop();
    SReading Latest() const;

private:
    void Run();

    const QvHandle m_Handle;
    const std::chrono::milliseconds m_Period;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_bStop = false;
    SReading m_Latest;
    std::thread m_Thread;
};
