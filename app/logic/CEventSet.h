// A small set of auto-reset events that share one lock, so that a thread can wait for
// any of them: Set raises an event, a successful wait consumes it. Any thread may set,
// reset or wait; every wait is bounded by its time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

class CEventSet {
public:
    explicit CEventSet(int count) : m_Flags(static_cast<std::size_t>(count), false) {}
    CEventSet(const CEventSet&) = delete;
    CEventSet& operator=(const CEventSet&) = delete;

    void Set(int event);
    void Reset(int event);
    void ResetAll();
    // Whether the event is set, without consuming it.
    bool IsSet(int event) const;
    // Waits up to timeout for one of the events; consumes the first that is set (in the
    // order given) and returns it, or -1 when the time ran out.
    int WaitAny(std::initializer_list<int> events, std::chrono::milliseconds timeout);
    // Waits up to timeout for the event; true (consumed) when it came.
    bool Wait(int event, std::chrono::milliseconds timeout) { return WaitAny({event}, timeout) == event; }

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::vector<bool> m_Flags;
};
