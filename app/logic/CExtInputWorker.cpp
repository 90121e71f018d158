#include "app/logic/CExtInputWorker.h"

#include <utility>

#include "app/logic/CTusbsInLib.h"

namespace {

constexpr short kDevice = 0;

} // namespace

CExtInputWorker::CExtInputWorker(std::string libraryPath, std::chrono::milliseconds period, Post post, Log log)
    : m_Path(std::move(libraryPath)), m_Period(period), m_Post(std::move(post)), m_Log(std::move(log))
{
}

void CExtInputWorker::Start()
{
    if (m_Thread.joinable()) return;
    m_Thread = std::thread([this] { Run(); });
}

void CExtInputWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Cv.notify_all();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

bool CExtInputWorker::WaitEnded(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Cv.wait_for(lock, timeout, [this] { return m_bEnded; });
}

std::string CExtInputWorker::OpenFailedText(short result)
{
    return "USB input device not opened! (" + std::to_string(result) + ")";
}

void CExtInputWorker::Finish(ExtInputEnd end)
{
    m_End = end;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bEnded = true;
    }
    m_Cv.notify_all();
}

bool CExtInputWorker::WaitStop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Cv.wait_for(lock, m_Period, [this] { return m_bStop; });
}

void CExtInputWorker::Run()
{
    CTusbsInLib lib;
    if (lib.Load(m_Path) != UsbLibLoad::Loaded) {
        Finish(ExtInputEnd::NoLibrary);
        return;
    }
    const short opened = lib.DeviceOpen(kDevice);
    if (opened != 0) {
        if (m_Log) m_Log(OpenFailedText(opened));
        lib.Unload();
        Finish(ExtInputEnd::OpenFailed);
        return;
    }
    SExtInputPair prev;
    for (;;) {
        unsigned char in1 = 0, in2 = 0;
        if (lib.Read(kDevice, &in1, &in2) == 0) {
            const SExtInputPair now{in1 != 0, in2 != 0};
            const ExtInputAction action = ExtInputTransition(prev, now);
            if (action != ExtInputAction::None && m_Post) m_Post(action);
            prev = now;
        }
        if (WaitStop()) break;
    }
    lib.DeviceClose(kDevice);
    lib.Unload();
    Finish(ExtInputEnd::Stopped);
}
