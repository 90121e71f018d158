#include "app/logic/CThreadInfo.h"

#include "app/logic/AcqThread.h"

CThreadInfo::CThreadInfo(std::uint64_t acqNo, AcqMode mode, std::weak_ptr<CAcqSink> sink)
    : m_nAcqNo(acqNo), m_Mode(mode), m_Poster(std::move(sink), acqNo, m_MonitorPending)
{
}

CThreadInfo::~CThreadInfo() { StopWorker(); }

void CThreadInfo::StartWorker()
{
    if (m_Thread.joinable()) return;
    m_Events.ResetAll();
    m_Thread = std::thread([this] { AcqThreadProc(*this); });
}

void CThreadInfo::StopWorker()
{
    if (!m_Thread.joinable()) return;
    m_Events.Set(EvStop);
    m_Thread.join();
}

bool CThreadInfo::IsDataFileOpen() const
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    return m_DatFile.IsOpen();
}

std::string CThreadInfo::GetDataFilePath() const
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    return m_DatFile.GetPath();
}

std::string CThreadInfo::GetDataFileName() const
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    return m_DatFile.GetFileName();
}
