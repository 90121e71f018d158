/*
 * Holds the threads of running openings in a mutex-guarded list, from which Reap, called by both
 * Keep and JoinWithin, joins those that have ended.
 */
#include "model/LinkOpenings.h"

#include <utility>

CLinkOpenings::~CLinkOpenings()
{
    for (SOpening& o : m_Openings)
        if (o.thread.joinable()) o.thread.join();
}

void CLinkOpenings::Keep(std::thread thread, std::function<bool()> ended)
{
    Reap();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Openings.push_back(SOpening{std::move(thread), std::move(ended)});
}

void CLinkOpenings::Reap()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Openings.begin(); it != m_Openings.end();) {
            // Runs with the mutex held, so ended must not call back into this object.
            if (it->ended()) {
                ended.push_back(std::move(it->thread));
                it = m_Openings.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined after the lock is released, so other callers do not wait on a join.
    for (std::thread& t : ended) t.join();
}

bool CLinkOpenings::JoinWithin(std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        Reap();
        if (Count() == 0) return true;
        // Tested after Reap, so a zero bound still gets one pass.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

std::size_t CLinkOpenings::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Openings.size();
}
