#include "app/logic/CThreadInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "app/logic/AcqThread.h"
#include "app/logic/HddHeader.h"
#include "app/logic/HddNames.h"
#include "model/CTextFile.h"
#include "model/FileFault.h"
#include "model/OwnFolder.h"
#include "model/NumText.h"

namespace {

// Tries part numbers after a taken one; a folder full of stray parts ends the recording.
constexpr int kPartTries = 1000;

} // namespace

namespace {

std::uint64_t TextBytes(const std::vector<std::string>& lines)
{
    std::uint64_t n = 0;
    for (const std::string& l : lines) n += l.size() + 2;
    return n;
}

std::string HeaderText(const std::vector<std::string>& lines)
{
    std::string text;
    text.reserve(TextBytes(lines));
    for (const std::string& l : lines) text.append(l).append("\r\n");
    return text;
}

// The recording's folder: the one it holds, else the folder of its path.
std::shared_ptr<const COwnFolder> FolderOf(const SHddRecording& rec)
{
    if (rec.folder) return rec.folder;
    const std::string path = rec.HeaderPath();
    const std::size_t slash = path.find_last_of('/');
    return std::make_shared<const COwnFolder>(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
}

} // namespace

std::string SHddRecording::PartBase() const { return hddnames::PartBase(basePath, part); }

std::string SHddRecording::DataName() const { return hddnames::FileName(DataPath()); }

std::string SHddRecording::HeaderName() const { return hddnames::FileName(HeaderPath()); }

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

std::string CThreadInfo::WriteHeader(const SHddRecording& rec)
{
    SHddRecording closed = rec;
    std::uint64_t cut = 0;
    const std::string error = WriteClosedHeader(closed, cut);
    if (cut > 0) m_Poster.Log(RowsCutText(closed, cut));
    return error;
}

std::string CThreadInfo::WriteClosedHeader(SHddRecording& rec, std::uint64_t& cut, std::vector<int>* duplicates) const
{
    cut = 0;
    const std::shared_ptr<const COwnFolder> folder = FolderOf(rec);
    const std::uint64_t rowBytes = std::max<std::uint64_t>(rec.rowBytes, 1);
    // The part's own ".dat", by its name and only while it is the file recorded into.
    CUniqueFd dat;
    struct stat datSt {};
    if (folder->OpenRegular(rec.DataName(), O_RDWR, dat, datSt) != 0 || (rec.datId.IsSet() && IdOf(datSt) != rec.datId))
        dat.Close();
    // The rows the header names reach the disk before it does.
    if (dat.IsOpen()) (void)::fdatasync(dat.Get());
    std::uint64_t blocks = 0;   // blocks to free for the header; doubled on every try
    for (;;) {
        const std::vector<std::string> lines = BuildHeader(rec, rec.rows, std::time(nullptr), duplicates);
        duplicates = nullptr;
        SWriteOptions o;
        o.expect = rec.hdrId.IsSet() ? &rec.hdrId : nullptr;
        const int err = folder->WriteFile(rec.HeaderName(), HeaderText(lines), o, &rec.hdrId);
        if (err == 0) return {};
        const std::string error = CTextFile::GetFileErrorText(rec.HeaderPath(), err, true, CTextFile::kFailedToSave);
        if ((err != ENOSPC && err != EDQUOT) || rec.rows <= rec.described || !dat.IsOpen()) return error;
        // The disk is full: whole rows go from the end of the part, block by block.
        const std::uint64_t bs = folder->BlockSize();
        blocks = blocks == 0 ? std::max<std::uint64_t>((TextBytes(lines) + bs - 1) / bs, 1) : blocks * 2;
        const std::uint64_t used = (rec.rows * rowBytes + bs - 1) / bs;
        std::uint64_t keep = used > blocks ? (used - blocks) * bs / rowBytes : 0;
        keep = std::clamp(keep, rec.described, rec.rows - 1);
        // Rows above those the last header names that free no block are kept.
        if ((keep * rowBytes + bs - 1) / bs >= used) return error;
        if (::ftruncate(dat.Get(), static_cast<off_t>(keep * rowBytes)) != 0) return error;
        cut += rec.rows - keep;
        rec.rows = keep;
    }
}

std::string CThreadInfo::RowsCutText(const SHddRecording& rec, std::uint64_t cut) const
{
    const double rowRate = (m_dRate > 0.0 ? m_dRate : 1.0) / std::max(m_nSubSamp, 1);
    return "Disk full: " + std::to_string(cut) + " rows (" + FormatC("%.3f", static_cast<double>(cut) / rowRate) +
           " s) cut from the end of " + hddnames::FileName(rec.DataPath()) + " to make room for " +
           hddnames::FileName(rec.HeaderPath()) + ".";
}

std::uint64_t CThreadInfo::HeaderPeriodRows() const
{
    const double rowRate = (m_dRate > 0.0 ? m_dRate : 1.0) / std::max(m_nSubSamp, 1);
    const double rows = std::chrono::duration<double>(m_HeaderPeriod).count() * rowRate;
    if (!(rows >= 1.0)) return 1;
    return static_cast<std::uint64_t>(std::min(rows, 1.0e18));
}

const std::vector<std::string>& CThreadInfo::OpenPartHeaderLocked(std::uint64_t rows, std::time_t clock)
{
    // The conditions' copies do not change while the worker runs and the entries are only
    // ever added: the same part with as many entries has the same lines but for its counts
    // and clock.
    const std::string path = m_Rec.HeaderPath();
    const std::size_t marks = m_pMarks->MarkCount(), pauses = m_pMarks->PauseCount();
    if (m_Rec.seq == m_HeaderLinesSeq && path == m_HeaderLinesPath && marks == m_HeaderLinesMarks &&
        pauses == m_HeaderLinesPauses) {
        UpdateHeaderCounts(m_HeaderLines, rows, clock);
    } else {
        m_HeaderLines = BuildHeader(m_Rec, rows, clock);
        m_HeaderLinesSeq = m_Rec.seq;
        m_HeaderLinesPath = path;
        m_HeaderLinesMarks = marks;
        m_HeaderLinesPauses = pauses;
    }
    return m_HeaderLines;
}

std::string CThreadInfo::ReplaceHeaderLocked(const std::vector<std::string>& lines)
{
    // Through the recording's folder, over the header's name and only while it holds the
    // header written last (a link planted there is replaced, never written through).
    const std::shared_ptr<const COwnFolder> folder = FolderOf(m_Rec);
    SWriteOptions o;
    o.expect = m_Rec.hdrId.IsSet() ? &m_Rec.hdrId : nullptr;
    const int err = folder->WriteFile(m_Rec.HeaderName(), HeaderText(lines), o, &m_Rec.hdrId);
    if (err == 0) return {};
    return CTextFile::GetFileErrorText(m_Rec.HeaderPath(), err, true, CTextFile::kFailedToSave);
}

bool CThreadInfo::RewriteHeaderLocked()
{
    if (!m_DatFile.IsOpen()) return false;
    m_LastHeader = std::chrono::steady_clock::now();
    const std::uint64_t rows = m_DatFile.GetBytesWritten() / std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    // The rows a header names reach the disk before it does.
    (void)m_DatFile.Sync();
    const std::string error = ReplaceHeaderLocked(OpenPartHeaderLocked(rows, std::time(nullptr)));
    if (error.empty()) {
        m_Rec.described = rows;
        m_bHeaderFailing = false;
        return true;
    }
    if (!m_bHeaderFailing)
        m_Poster.Log("Header not updated (" + hddnames::FileName(m_Rec.HeaderPath()) + " names " +
                     std::to_string(m_Rec.described) + " rows): " + error);
    m_bHeaderFailing = true;
    return false;
}

int CThreadInfo::CreatePartLocked(std::string* failedPath)
{
    m_Rec.described = 0;
    m_bHeaderFailing = false;
    m_LastHeader = std::chrono::steady_clock::now();
    if (!m_Rec.folder) m_Rec.folder = FolderOf(m_Rec);
    const COwnFolder& folder = *m_Rec.folder;
    m_Rec.hdrId = {};
    m_Rec.datId = {};
    // The header first, never over an entry of that name: a kill from here on leaves a
    // recording that the next start finishes (HddRecovery.h).
    SWriteOptions o;
    o.createOnly = true;
    SFileId hdrId;
    const int err = folder.WriteFile(m_Rec.HeaderName(), HeaderText(BuildHeader(m_Rec, 0, std::time(nullptr))), o, &hdrId);
    if (err != 0) {
        if (failedPath) *failedPath = m_Rec.HeaderPath();
        return err;
    }
    SFileId datId;
    if (!m_DatFile.Create(folder, m_Rec.DataName(), &datId)) {
        const int datErr = errno != 0 ? errno : EIO;
        // The header made just now goes again.
        (void)folder.RemoveIf(m_Rec.HeaderName(), hdrId);
        if (failedPath) *failedPath = m_Rec.DataPath();
        return datErr;
    }
    m_Rec.hdrId = hdrId;
    m_Rec.datId = datId;
    // The new names survive a power loss with the header that describes them.
    folder.Sync();
    return 0;
}

void CThreadInfo::KeepHeaderCurrent()
{
    const bool due = m_HeaderDue.exchange(false);
    if (!due && !m_DatFile.IsOpen()) return;
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (!m_DatFile.IsOpen()) return;
    const std::uint64_t rows = m_DatFile.GetBytesWritten() / std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    if (due || (rows > m_Rec.described && std::chrono::steady_clock::now() - m_LastHeader >= m_HeaderPeriod))
        (void)RewriteHeaderLocked();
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
    std::uint64_t cut = 0;
    const std::string error = WriteClosedHeader(finished, cut);
    if (!error.empty()) m_Poster.Log("Header of a recording part not written: " + error);
    if (cut > 0) {
        m_Poster.Log(RowsCutText(finished, cut));
        m_nLastErrno = ENOSPC;
        return false;
    }
    for (int tries = 0; tries < kPartTries; ++tries) {
        ++m_Rec.part;
        if (hddnames::IsTaken(m_Rec.PartBase())) continue;
        const int err = CreatePartLocked();
        if (err == 0) {
            if (tries > 0) m_Poster.Log("Recording goes on in " + hddnames::FileName(m_Rec.DataPath()) + " (earlier part names are taken)");
            return true;
        }
        if (err == EEXIST) continue;
        m_nLastErrno = err;
        return false;
    }
    m_nLastErrno = EEXIST;
    return false;
}

bool CThreadInfo::WriteRowsLocked(const char* data, std::uint64_t bytes)
{
    const std::uint64_t rowBytes = std::max<std::uint64_t>(m_Rec.rowBytes, 1);
    const std::uint64_t period = HeaderPeriodRows();
    while (bytes > 0) {
        // The header never falls more than a period of rows behind: it catches up when it
        // is that far behind, and rows go in up to that point first.
        if (m_DatFile.GetBytesWritten() / rowBytes - m_Rec.described >= period) (void)RewriteHeaderLocked();
        const std::uint64_t behind = m_DatFile.GetBytesWritten() / rowBytes - m_Rec.described;
        std::uint64_t chunk = bytes;
        if (behind < period) chunk = std::min(chunk, (period - behind) * rowBytes);
        if (!m_DatFile.Write(data, static_cast<std::size_t>(chunk))) {
            m_nLastErrno = errno;
            return false;
        }
        data += chunk;
        bytes -= chunk;
    }
    return true;
}

HddWrite CThreadInfo::WriteData(const void* data, std::size_t bytes)
{
    // How long the call held the worker, the wait for the file lock included.
    struct SStallClock {
        std::atomic<std::int64_t>& longest;
        const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
        ~SStallClock()
        {
            const std::int64_t ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
            if (ns > longest.load(std::memory_order_relaxed)) longest.store(ns, std::memory_order_relaxed);
        }
    } stall{m_LongestWriteNs};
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
        if (!WriteRowsLocked(p, chunk)) return HddWrite::Failed;
        p += chunk;
        left -= chunk;
    }
    // A part's first rows are in its header at once.
    if (m_Rec.described == 0 && m_DatFile.GetBytesWritten() >= rowBytes) (void)RewriteHeaderLocked();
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
