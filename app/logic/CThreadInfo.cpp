#include "app/logic/CThreadInfo.h"

#include <cerrno>
#include <ctime>

#include "app/logic/AcqThread.h"
#include "app/logic/HddHeader.h"
#include "app/logic/HddNames.h"
#include "model/CTextFile.h"

namespace {

// Tries part numbers after a taken one; a folder full of stray parts ends the recording.
constexpr int kPartTries = 1000;

} // namespace

std::string SHddRecording::PartBase() const { return hddnames::PartBase(basePath, part); }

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
    if (m_pExtInput && !m_pExtInput->Stop()) m_bExtLeftBehind = true;
    if (!m_Thread.joinable()) return;
    m_Events.Set(EvStop);
    m_Thread.join();
}

void CThreadInfo::SetEnd(AcqEndReason reason, std::string text)
{
    std::lock_guard<std::mutex> lock(m_EndLock);
    m_EndReason = reason;
    m_EndText = std::move(text);
}

AcqEndReason CThreadInfo::GetEndReason() const
{
    std::lock_guard<std::mutex> lock(m_EndLock);
    return m_EndReason;
}

std::string CThreadInfo::GetEndText() const
{
    std::lock_guard<std::mutex> lock(m_EndLock);
    return m_EndText;
}

void CThreadInfo::StartExtInput(const std::string& libraryPath, std::chrono::milliseconds period)
{
    if (m_pExtInput) return;
    m_pExtInput = std::make_unique<CExtInputWorker>(
        libraryPath, period, [this](ExtInputAction action) { m_Poster.ExtInput(action); },
        [this](std::string text) { m_Poster.Log(std::move(text)); });
    m_pExtInput->Start();
}

bool CThreadInfo::IsDataFileOpen() const
{
    // Without the file lock: the worker holds it through a write that can wait on the disk.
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

std::vector<std::string> CThreadInfo::BuildHeader(const SHddRecording& rec, std::uint64_t rows, std::time_t clock,
                                                  std::vector<int>* duplicates) const
{
    SHeaderInput in;
    for (const auto& c : m_Conds) in.conds.push_back(c.get());
    in.master = m_nMaster;
    in.hdrFileName = hddnames::FileName(rec.HeaderPath());
    in.datFileName = hddnames::FileName(rec.DataPath());
    in.rows = rows;
    in.preCount = rec.preCount;
    in.marks = rec.entriesTaken ? rec.marks : m_pMarks->GetMarks();
    in.pauses = rec.entriesTaken ? rec.pauses : m_pMarks->GetPauses();
    in.clock = clock;
    std::vector<std::string> lines;
    BuildHeaderLines(lines, in, duplicates);
    return lines;
}

std::string CThreadInfo::WriteHeader(const SHddRecording& rec) const
{
    return CTextFile::WriteLines(rec.HeaderPath(), BuildHeader(rec, rec.rows, std::time(nullptr)));
}

void CThreadInfo::ResetTriggers()
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    for (auto& c : m_Conds) {
        for (auto& t : c->m_TrgList) t->m_Armed = 0;
        for (auto* list : {&c->m_AdvStartList, &c->m_AdvStopList})
            for (auto& e : *list) e->ResetState();
    }
}

bool CThreadInfo::NextPartLocked()
{
    SHddRecording finished = m_Rec;
    finished.rows = m_DatFile.GetBytesWritten() / std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    m_DatFile.Close();
    const std::string error = WriteHeader(finished);
    if (!error.empty()) m_Poster.Log("Header of a recording part not written: " + error);
    for (int tries = 0; tries < kPartTries; ++tries) {
        ++m_Rec.part;
        if (hddnames::IsTaken(m_Rec.PartBase())) continue;
        const std::string path = m_Rec.DataPath();
        if (m_DatFile.Create(path)) {
            if (tries > 0) m_Poster.Log("Recording goes on in " + hddnames::FileName(path) + " (earlier part names are taken)");
            return true;
        }
        const int err = errno;
        if (err == EEXIST) continue;
        m_nLastErrno = err;
        return false;
    }
    m_nLastErrno = EEXIST;
    return false;
}

HddWrite CThreadInfo::WriteData(const void* data, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (!m_DatFile.IsOpen()) return HddWrite::NotOpen;
    const auto* p = static_cast<const char*>(data);
    const std::uint64_t rowBytes = std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    std::uint64_t left = bytes;
    while (left > 0) {
        const std::uint64_t pos = m_DatFile.GetBytesWritten();
        if (pos > 0 && pos + left > m_nSplitBytes) {
            if (!NextPartLocked()) return HddWrite::Failed;
            continue;
        }
        // An empty part takes the block whole, or as many whole rows as fit.
        std::uint64_t chunk = left;
        if (chunk > m_nSplitBytes) chunk = std::max(rowBytes, m_nSplitBytes / rowBytes * rowBytes);
        if (!m_DatFile.Write(p, static_cast<std::size_t>(chunk))) {
            m_nLastErrno = errno;
            return HddWrite::Failed;
        }
        p += chunk;
        left -= chunk;
    }
    return HddWrite::Written;
}

std::optional<SHddRecording> CThreadInfo::CloseRecording()
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    for (auto& c : m_Conds) {
        for (auto& t : c->m_TrgList) t->m_Armed = 0;
        for (auto* list : {&c->m_AdvStartList, &c->m_AdvStopList})
            for (auto& e : *list) e->ResetState();
    }
    if (!m_DatFile.IsOpen()) return std::nullopt;
    if (m_bNumbered) m_NextBaseName = hddnames::NextNumbered(hddnames::FileName(m_Rec.basePath));
    SHddRecording rec = m_Rec;
    rec.rows = m_DatFile.GetBytesWritten() / std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    rec.entriesTaken = true;
    rec.marks = m_pMarks->GetMarks();
    rec.pauses = m_pMarks->GetPauses();
    m_DatFile.Close();
    return rec;
}

void CThreadInfo::CloseAfterFailure()
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (!m_DatFile.IsOpen()) return;
    const std::uint64_t rowBytes = std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    const std::uint64_t rows = m_DatFile.GetBytesWritten() / rowBytes;
    (void)m_DatFile.TruncateTo(rows * rowBytes);
    m_DatFile.Close();
    if (m_bNumbered) m_NextBaseName = hddnames::NextNumbered(hddnames::FileName(m_Rec.basePath));
    m_Unfinished = m_Rec;
    m_Unfinished->rows = rows;
    m_Unfinished->entriesTaken = true;
    m_Unfinished->marks = m_pMarks->GetMarks();
    m_Unfinished->pauses = m_pMarks->GetPauses();
}
