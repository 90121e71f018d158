/*
 * Polls a recorder on a thread that shares the stop flag and newest reading with callers under one
 * mutex.
 */
#include "app/logic/CStatusPoller.h"

#include "model/KbtApi.h"

void CStatusPoller::Start()
{
    // Still joinable after RequestStop alone, so a restart needs Stop first.
    if (m_Thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = false;
    }
    m_Thread = std::thread([this] { Run(); });
}

void CStatusPoller::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cv.notify_all();
}

void CStatusPoller::Stop()
{
    RequestStop();
    if (m_Thread.joinable()) m_Thread.join();
}

CStatusPoller::SReading CStatusPoller::Latest() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Latest;
}

void CStatusPoller::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_bStop) {
        // Unlocked for the device call, so Latest and RequestStop need not wait for it.
        lock.unlock();
        const int state = Kbt().GetStatus(m_Handle);
        lock.lock();
        m_Latest.state = state;
        ++m_Latest.count;
        // The predicate catches a stop set during the read, when notify_all found no waiter.
        m_Cv.wait_for(lock, m_Period, [this] { return m_bStop; });
    }
}
