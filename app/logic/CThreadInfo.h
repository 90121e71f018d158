// The context of one acquisition: created by the document when it arms, handed to the
// worker thread, deleted by the document after the worker has been joined.
//
// Who touches what:
//   - events: any thread sets; the worker waits for stop and HDD-record, sets done;
//   - counts, rates, devices: written before the worker starts, read-only afterwards;
//   - samples written, pause flag, recorder state, recording number: atomics;
//   - compression buffer: under m_CpsLock (worker adds, UI transfers);
//   - ".dat" file: under m_FileLock (every open-state test, write, open and close);
//   - minimum/maximum/current table: under m_MinMaxLock;
//   - relay: under m_RelayLock;
//   - pre-trigger ring: the worker only.
// Lock order where two meet: m_CpsLock before the monitor buffer's own lock. The worker
// never holds two of these locks at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/CAcqSink.h"
#include "app/logic/CDatFile.h"
#include "app/logic/CEventSet.h"
#include "app/logic/DeviceControl.h"
#include "app/logic/SCurValue.h"
#include "monitor/logic/CCpsBuf_double.h"
#include "monitor/logic/CSampleRingBuf.h"

enum class AcqMode : int {
    Armed = 0,    // the program controls recording
    Remote = 1,   // the recorders' remote inputs control recording
};

class CThreadInfo {
public:
    // The context's events.
    enum Event : int { EvStop = 0, EvDone = 1, EvHddRecord = 2, EvCount = 3 };
    // Stop requests without a recording number mean the recording open now.
    static constexpr std::uint64_t kAnyRecording = 0;

    CThreadInfo(std::uint64_t acqNo, AcqMode mode, std::weak_ptr<CAcqSink> sink);
    // Stops and joins a worker that is still running.
    ~CThreadInfo();
    CThreadInfo(const CThreadInfo&) = delete;
    CThreadInfo& operator=(const CThreadInfo&) = delete;

    // Starts the worker (AcqThreadProc) on this context.
    void StartWorker();
    // Sets the stop event and joins the worker (no time-out: the worker's own waits are
    // bounded). Nothing when no worker runs.
    void StopWorker();
    bool IsWorkerRunning() const { return m_Thread.joinable(); }

    // Under the file lock.
    bool IsDataFileOpen() const;
    std::string GetDataFilePath() const;
    std::string GetDataFileName() const;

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

    std::atomic<std::uint64_t> m_SamplesWritten{0};
    std::atomic<bool> m_bPaused{false};
    std::atomic<int> m_RecorderState{-1};
    // Sequence number of the open recording (of the last one while none is open).
    std::atomic<std::uint64_t> m_RecordingSeq{0};
    std::atomic<bool> m_MonitorPending{false};

    // The worker's own.
    CSampleRingBuf m_PreTrgRing;
    bool m_bHddNoticeLogged = false;
    // Recorders that refused to disarm; written by the worker before it ends, read after
    // it was joined.
    std::vector<SDeviceFailure> m_DisarmFailures;

    std::mutex m_CpsLock;
    CMyCpsBuf_double m_CpsBuf;

    mutable std::mutex m_FileLock;
    CDatFile m_DatFile;

    std::mutex m_MinMaxLock;
    std::vector<SCurValue> m_MinMax;

    std::mutex m_RelayLock;
    bool m_bRelayAttached = false;
    int m_nRelayValue = -1;
    int m_nWatchDog = 0;

    CAcqPoster m_Poster;

private:
    std::thread m_Thread;
};
