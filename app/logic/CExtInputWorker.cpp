/*
 * Polls a pair of USB inputs on its own thread and posts an action when their change calls for
 * one. Start launches Run, which loads the library, opens the device and reads it until Stop is
 * called; each way out ends in Finish, which wakes a waiting Stop. The thread holds its own
 * reference to the shared state, so that state outlives the worker object if a blocked read forces
 * Stop to detach.
 */
#include "app/logic/CExtInputWorker.h"

#include <utility>

#include "app/logic/CTusbsInLib.h"

namespace {

constexpr short kDevice = 0;

} // namespace

const char* const CExtInputWorker::kLeftBehindText = "USB input library does not return from its read: its reader is left behind.";

CExtInputWorker::CExtInputWorker(std::string libraryPath, std::chrono::milliseconds period, Post post, Log log)
    : m_State(std::make_shared<SShared>())
{
    m_State->path = std::move(libraryPath);
    m_State->period = period;
    m_State->post = std::move(post);
    m_State->log = std::move(log);
}

void CExtInputWorker::Start()
{
    if (m_Thread.joinable()) return;
    m_Thread = std::thread([shared = m_State] { Run(shared); });
}

bool CExtInputWorker::Stop(std::chrono::milliseconds wait)
{
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->stop = true;
    }
    m_State->cv.notify_all();
    // The worker's own thread cannot join itself, so it only leaves the flag set.
    if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id()) return true;
    if (!WaitEnded(wait)) {
        m_Thread.detach();
        return false;
    }
    m_Thread.join();
    return true;
}

bool CExtInputWorker::WaitEnded(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_State->mutex);
    return m_State->cv.wait_for(lock, timeout, [this] { return m_State->ended; });
}

std::string CExtInputWorker::OpenFailedText(short result)
{
    return "USB input device not opened! (" + std::to_string(result) + ")";
}

void CExtInputWorker::SShared::Finish(ExtInputEnd how)
{
    // Written before ended is raised under the mutex, so whoever sees ended there also sees the
    // reason.
    end = how;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    cv.notify_all();
}

bool CExtInputWorker::SShared::WaitStop()
{
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, period, [this] { return stop; });
}

void CExtInputWorker::SShared::PostAction(ExtInputAction action)
{
    // The lock is held during the call, so no action is posted once Stop has set the flag. The
    // callback must not call Stop, which needs the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    if (!stop && post) post(action);
}

void CExtInputWorker::SShared::LogLine(std::string text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!stop && log) log(std::move(text));
}

void CExtInputWorker::Run(const std::shared_ptr<SShared>& shared)
{
    SShared& s = *shared;
    CTusbsInLib lib;
    if (lib.Load(s.path) != UsbLibLoad::Loaded) {
        s.Finish(ExtInputEnd::NoLibrary);
        return;
    }
    const short opened = lib.DeviceOpen(kDevice);
    if (opened != 0) {
        s.LogLine(OpenFailedText(opened));
        lib.Unload();
        s.Finish(ExtInputEnd::OpenFailed);
        return;
    }
    SExtInputPair prev;
    for (;;) {
        unsigned char in1 = 0, in2 = 0;
        // A failed read leaves prev as it was, so the next good pair is compared with the last
        // good one.
        if (lib.Read(kDevice, &in1, &in2) == 0) {
            const SExtInputPair now{in1 != 0, in2 != 0};
            const ExtInputAction action = ExtInputTransition(prev, now);
            if (action != ExtInputAction::None) s.PostAction(action);
            prev = now;
        }
        // This wait is also the polling interval, cut short by Stop.
        if (s.WaitStop()) break;
    }
    lib.DeviceClose(kDevice);
    lib.Unload();
    s.Finish(ExtInputEnd::Stopped);
}
