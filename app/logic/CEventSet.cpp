/*
 * Guards the flags with one mutex and one condition variable. Set wakes all waiters, since they
 * may wait for different events, and WaitAny clears the flag it found before it gives up the lock,
 * so one Set satisfies one wait.
 */
#include "app/logic/CEventSet.h"

void CEventSet::Set(int event)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Flags.at(static_cast<std::size_t>(event)) = true;
    }
    m_Cv.notify_all();
}

void CEventSet::Reset(int event)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Flags.at(static_cast<std::size_t>(event)) = false;
}

void CEventSet::ResetAll()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (std::size_t i = 0; i < m_Flags.size(); ++i) m_Flags[i] = false;
}

bool CEventSet::IsSet(int event) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Flags.at(static_cast<std::size_t>(event));
}

int CEventSet::WaitAny(std::initializer_list<int> events, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    int found = -1;
    auto ready = [&] {
        for (int e : events)
            if (m_Flags.at(static_cast<std::size_t>(e))) {
                found = e;
                return true;
            }
        return false;
    };
    // The flags are tested before sleeping, so an event set earlier is taken at once.
    if (!m_Cv.wait_for(lock, timeout, ready)) return -1;
    m_Flags[static_cast<std::size_t>(found)] = false;
    return found;
}
