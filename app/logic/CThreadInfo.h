// The context of one acquisition: created by the document when it arms, handed to the
// worker thread, deleted by the document after the worker has been joined.
//
// Who touches what:
//   - events: any thread sets; the worker waits for stop and HDD-record, sets done;
//   - counts, rates, devices, the conditions' copies: written before the worker starts,
//     read-only afterwards (their trigger state is the worker's, and Stop ACQ resets it,
//     both under m_FileLock);
//   - samples written, pause flag, recorder state, recording number, pre-trigger rows:
//     atomics;
//   - compression buffer: under m_CpsLock (worker adds, UI transfers);
//   - ".dat" file, the recording's names and the headers of its open part: under
//     m_FileLock (write, open and close, the worker's open-state tests, the next numbered
//     name, every header written while the part is open); IsDataFileOpen reads the file's
//     atomic state without it; m_HeaderDue is an atomic the UI sets;
//   - minimum/maximum/current table: under m_MinMaxLock;
//   - relay: under m_RelayLock (the pointer is set before the worker starts);
//   - the external-input worker: started and stopped by the UI thread; it only posts;
//   - marks and pauses: the document's CRecMarks, under its own lock;
//   - pre-trigger ring: the worker only.
// Lock order where two meet: m_CpsLock before the monitor buffer's own lock; m_FileLock
// before the marks' lock. The worker never holds two of the context's own locks at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include "app/logic/CAcqSink.h"
#include "app/logic/CDatFile.h"
#include "app/logic/CEventSet.h"
#include "app/logic/CExtInputWorker.h"
#include "app/logic/CNI6525Ctrl.h"
#include "app/logic/CRecMarks.h"
#include "app/logic/DeviceControl.h"
#include "app/logic/SCurValue.h"
#include "model/CRecCnd.h"
#include "model/OwnFolder.h"
#include "monitor/logic/CCpsBuf_double.h"
#include "monitor/logic/CSampleRingBuf.h"

enum class AcqMode : int {
    Armed = 0,    // the program controls recording
    Remote = 1,   // the recorders' remote inputs control recording
};

// One HDD recording: its names, its current part and what its headers need.
struct SHddRecording {
    std::uint64_t seq = 0;         // recording number within the acquisition (0: none yet)
    std::string basePath;          // folder + base name, without extension
    int part = 0;                  // the part being written: 0 the first file, n the file "_n"
    std::int64_t preCount = 0;     // pre-trigger rows at the start of the first part
    std::uint64_t rowBytes = 2;    // bytes of one row
    std::uint64_t rows = 0;        // rows in the current part (set when it is closed)
    std::uint64_t described = 0;   // rows the current part's header on the disk names
    // The marks and pauses taken when the recording was closed (else the current ones).
    bool entriesTaken = false;
    std::vector<CMPObject> marks, pauses;
    // The recording's folder, held open from its first part on: every header and the
    // ".dat" are written there by name (OwnFolder.h), whatever happens to the folder's path.
    std::shared_ptr<const COwnFolder> folder;
    SFileId hdrId, datId;          // the current part's header as last written, and its ".dat"

    std::string PartBase() const;
    std::string DataPath() const { return PartBase() + ".dat"; }
    std::string HeaderPath() const { return PartBase() + ".hdr"; }
    std::string DataName() const;
    std::string HeaderName() const;
};

// How an attempt to write rows went.
enum class HddWrite {
    Written,    // every byte is in the file
    NotOpen,    // no recording is open: nothing written
    Failed,     // the file could not take the rows (m_nLastErrno says why)
};

class CThreadInfo {
public:
    // The context's events.
    enum Event : int { EvStop = 0, EvDone = 1, EvHddRecord = 2, EvCount = 3 };
    // Stop requests without a recording number mean the recording open now.
    static constexpr std::uint64_t kAnyRecording = 0;
    // A part of a recording never grows past this many bytes.
    static constexpr std::uint64_t kSplitBytes = 2147483646;
    // The header of an open part is never older than this, in time nor in recording time.
    static constexpr std::chrono::milliseconds kHeaderPeriod{10000};

    CThreadInfo(std::uint64_t acqNo, AcqMode mode, std::weak_ptr<CAcqSink> sink);
    // Stops and joins a worker that is still running.
    ~CThreadInfo();
    CThreadInfo(const CThreadInfo&) = delete;
    CThreadInfo& operator=(const CThreadInfo&) = delete;

    // Starts the worker (AcqThreadProc) on this context.
    void StartWorker();
    // Stops the external-input worker (a read of its library that does not return is left
    // behind after a bounded wait), then sets the stop event and joins the acquisition
    // worker (no time-out: its waits are bounded by the library's time-outs). Nothing when
    // none runs. Any thread but the workers'.
    void StopWorker();
    // The external-input worker was left in its library by the last StopWorker.
    bool ExtInputLeftBehind() const { return m_bExtLeftBehind; }
    // Why the acquisition worker ended and what went wrong: written by the worker before it
    // reports, read by anyone.
    void SetEnd(AcqEndReason reason, std::string text);
    AcqEndReason GetEndReason() const;
    std::string GetEndText() const;
    // Starts the external-input worker on the library at path; its actions and log line
    // come to the document through the poster.
    void StartExtInput(const std::string& libraryPath, std::chrono::milliseconds period);
    CExtInputWorker* GetExtInput() const { return m_pExtInput.get(); }
    bool IsWorkerRunning() const { return m_Thread.joinable(); }

    // Never waits for the file lock.
    bool IsDataFileOpen() const;
    // Under the file lock.
    std::string GetDataFilePath() const;
    std::string GetDataFileName() const;

    // ---- HDD recording (any thread; each takes the file lock) ----
    // Appends whole rows to the open recording; a block that would take the part past
    // m_nSplitBytes goes to the next part "_n", the finished part getting its header
    // (a header that cannot be written is logged). A block larger than a part is spread
    // over as many parts as it needs. The open part's header follows: it names the first
    // rows at once and never falls more than m_HeaderPeriod of recording behind.
    [[nodiscard]] HddWrite WriteData(const void* data, std::size_t bytes);
    // The header lines of one part of a recording, from the conditions' copies, the marks
    // and pauses (those taken at its close, else the current ones) and the clock. Channel
    // numbers that several channel lines share go to duplicates when given.
    std::vector<std::string> BuildHeader(const SHddRecording& rec, std::uint64_t rows, std::time_t clock,
                                         std::vector<int>* duplicates = nullptr) const;
    // Writes the header of the closed part rec.part with rec.rows rows, making room on a
    // full disk as WriteClosedHeader does (the rows that cost are logged); "" or the
    // error text.
    std::string WriteHeader(const SHddRecording& rec);
    // Writes the header of a closed part with rec.rows rows. When the disk has no room
    // for it, the part's ".dat" is cut back by whole rows, never below the rows its last
    // header named, until it fits; rec.rows then holds the rows kept and cut the rows cut.
    // "" or the error text (the last header on the disk stays).
    std::string WriteClosedHeader(SHddRecording& rec, std::uint64_t& cut, std::vector<int>* duplicates = nullptr) const;
    // The log line and message for rows cut from a part to make room for its header.
    std::string RowsCutText(const SHddRecording& rec, std::uint64_t cut) const;
    // Worker: rewrites the open part's header when a mark or pause asked for it
    // (m_HeaderDue) or m_HeaderPeriod has passed with rows the header does not name yet.
    void KeepHeaderCurrent();
    // Under the file lock: creates the part m_Rec names, its first header (no rows yet)
    // and then its ".dat", opened. 0, EEXIST when a file has one of the names (nothing
    // made), or the errno of the failure (failedPath, when given, names the file).
    [[nodiscard]] int CreatePartLocked(std::string* failedPath = nullptr);
    // Resets the start and stop triggers of the conditions' copies (under the file lock).
    void ResetTriggers();
    // Stop ACQ: resets the triggers, moves the next numbered name on past the recording's
    // and closes the file, all under the file lock. The recording with the row count of
    // its last part; nothing when none was open.
    std::optional<SHddRecording> CloseRecording();
    // After a failed write: cuts the part to whole rows, closes it and keeps it in
    // m_Unfinished for the UI thread to write its header; nothing when no part was open.
    void CloseAfterFailure();

    const std::uint64_t m_nAcqNo;   // this acquisition's number (never 0)
    const AcqMode m_Mode;
    CEventSet m_Events{EvCount};

    int m_nOnChCnt = 0;            // ON channels of all conditions without calculated channels
    int m_nValueCnt = 0;           // monitored values (ON channels with calculated channels)
    int m_nRowWords = 0;           // words of one row with calculated channels
    double m_dRate = 1.0;          // the master's rate in Hz (1 for an external clock)
    std::int64_t m_nFramesPerSec = 1;  // frames the worker takes per second at most
    int m_nTimeLimit = 0;          // recording time limit in seconds; 0: none
    int m_nSubSamp = 1;            // sub-sampling factor
    std::vector<SAcqDevice> m_Devices;
    // The worker's copies of the conditions, one per recorder, in list order.
    std::vector<std::unique_ptr<CRecCnd>> m_Conds;
    int m_nMaster = 0;             // the master condition's index
    // Where recordings go and how they are named.
    std::string m_HddFolder;       // the master's HDD folder with a trailing '/'
    std::string m_Prefix;          // the name prefix ("Test_")
    bool m_bNumbered = false;      // numbered names, else time-stamped
    std::uint64_t m_nSplitBytes = kSplitBytes;
    std::chrono::milliseconds m_HeaderPeriod = kHeaderPeriod;
    // A mark or pause changed the header: the worker rewrites it at its next turn.
    mutable std::atomic<bool> m_HeaderDue{false};
    // The marks and pauses of the recording (the document's; the context's own without one).
    CRecMarks* m_pMarks = &m_OwnMarks;

    std::atomic<std::uint64_t> m_SamplesWritten{0};
    // The longest WriteData call so far (a header refresh with its flushes included), in
    // nanoseconds: the worker writes it, anyone reads it.
    std::atomic<std::int64_t> m_LongestWriteNs{0};
    std::atomic<bool> m_bPaused{false};
    std::atomic<int> m_RecorderState{-1};
    // Sequence number of the open recording (of the last one while none is open).
    std::atomic<std::uint64_t> m_RecordingSeq{0};
    // Pre-trigger rows at the start of the open (or last) recording.
    std::atomic<std::int64_t> m_PreTrgCount{0};
    std::atomic<bool> m_MonitorPending{false};

    // The worker's own.
    CSampleRingBuf m_PreTrgRing;
    // Recorders that refused to disarm; written by the worker before it ends, read after
    // it was joined.
    std::vector<SDeviceFailure> m_DisarmFailures;
    // Called by the worker at the start of every pass (tests stall it here).
    std::function<void()> m_PassHook;

    std::mutex m_CpsLock;
    CMyCpsBuf_double m_CpsBuf;
    // Display rows a second of acquisition makes (the buffer holds several seconds of them).
    std::int64_t m_nCellsPerSecond = 1;

    mutable std::mutex m_FileLock;
    CDatFile m_DatFile;                    // the part being written
    SHddRecording m_Rec;                   // the open (or last) recording
    std::string m_NextBaseName;            // numbered naming: the next name to try
    // A recording the worker had to close (write failure, stream error) whose header the
    // UI thread writes.
    std::optional<SHddRecording> m_Unfinished;
    int m_nLastErrno = 0;                  // why the last open or write failed

    std::mutex m_MinMaxLock;
    std::vector<SCurValue> m_MinMax;

    std::mutex m_RelayLock;
    std::shared_ptr<CNI6525Ctrl> m_pRelay;   // the application's relay, when attached
    bool IsRelayAttached() const { return m_pRelay != nullptr; }
    int m_nRelayValue = -1;
    int m_nWatchDog = 0;

    CAcqPoster m_Poster;
    // The worker's fault was told to the user (UI thread only).
    bool m_bFaultTold = false;

private:
    // Closes the current part, writes its header and opens the next; false when no next
    // part could be opened, or when the finished part had to be cut to make room for its
    // header (the recording would go on after a hole). Under the file lock.
    bool NextPartLocked();
    // Rows of recording time in m_HeaderPeriod (at least 1).
    std::uint64_t HeaderPeriodRows() const;
    // Under the file lock: appends whole rows to the open part, the header brought up to
    // date whenever it would otherwise fall a period of rows behind; false on a failure
    // (m_nLastErrno says why).
    bool WriteRowsLocked(const char* data, std::uint64_t bytes);
    // Under the file lock: the open part's header for the rows written so far, written
    // after those rows were flushed to the disk; a failure keeps the previous header and
    // is logged once until a rewrite succeeds again.
    bool RewriteHeaderLocked();
    // Under the file lock: the open part's header lines for rows at clock, built whole when
    // the part or its number of entries changed since the last ones, else those with their
    // counts and clock brought up to date.
    const std::vector<std::string>& OpenPartHeaderLocked(std::uint64_t rows, std::time_t clock);
    // Under the file lock: replaces the open part's header with lines (temporary, flush,
    // rename); "" or the error text.
    std::string ReplaceHeaderLocked(const std::vector<std::string>& lines);

    CRecMarks m_OwnMarks;
    std::chrono::steady_clock::time_point m_LastHeader{};   // under the file lock
    bool m_bHeaderFailing = false;                          // under the file lock
    // The open part's header lines as last written, and what they were built for (under
    // the file lock).
    std::vector<std::string> m_HeaderLines;
    std::uint64_t m_HeaderLinesSeq = 0;
    std::string m_HeaderLinesPath;
    std::size_t m_HeaderLinesMarks = 0, m_HeaderLinesPauses = 0;
    std::thread m_Thread;
    std::unique_ptr<CExtInputWorker> m_pExtInput;
    bool m_bExtLeftBehind = false;
    mutable std::mutex m_EndLock;
    AcqEndReason m_EndReason = AcqEndReason::Stopped;
    std::string m_EndText;
};
