// The live calibration worker: arms one recorder with a ring of one second of frames,
// reads whole frames in blocks of at least a twentieth of a second, adds them to the
// calibration table and tells the dialog that data is ready. Between polls it waits on
// its stop event (at most a twentieth of a second), so Stop takes effect at once and an
// idle worker costs no processor time. When stopped it disarms the recorder itself.
//
// Threads: StartArmed and StopThread run on the UI thread; ExecCalThreadProc on the
// worker, which alone uses the recorder handle between them. The data-ready callback
// runs on the worker and is coalesced: it is called again only after the dialog took
// the previous one (AckDataReady).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/logic/CEventSet.h"
#include "app/logic/CalChannelStat.h"
#include "devlink/qv580dll.h"

class CRecCnd;

class CExecCalThreadInfo {
public:
    CExecCalThreadInfo(QvHandle handle, int frameWords, double rateHz, std::vector<SCalChannel> channels,
                       std::function<void()> dataReady);
    CExecCalThreadInfo(const CExecCalThreadInfo&) = delete;
    CExecCalThreadInfo& operator=(const CExecCalThreadInfo&) = delete;
    ~CExecCalThreadInfo();

    // The library ring KbtGotoArmed gets: one second of frames, at least 10 frames.
    std::uint32_t RingBytes() const;
    // Frames read per block at least (a twentieth of a second, at least one).
    std::int64_t ThresholdFrames() const;
    // The most frames one block reads (one second, at least one).
    std::int64_t BufferFrames() const;

    // Sets the stop event and joins the worker (no-op when none runs).
    void StopThread();
    bool IsRunning() const { return m_Thread.joinable(); }
    // The dialog took the data-ready notice: the next block may send another.
    void AckDataReady() { m_bReadyPending.store(false, std::memory_order_release); }
    // Blocks the worker added (for tests and the benchmark).
    std::uint64_t Blocks() const { return m_nBlocks.load(std::memory_order_acquire); }

    const QvHandle m_Handle;
    const int m_nFrameWords;
    const double m_dRate;
    const std::vector<SCalChannel> m_Channels;
    // How long the worker waits on its stop event between polls.
    std::chrono::milliseconds m_PollWait{50};

private:
    friend void ExecCalThreadProc(CExecCalThreadInfo& info);
    friend int StartArmed(std::unique_ptr<CExecCalThreadInfo>& out, QvHandle handle, const CRecCnd& cnd,
                          const std::vector<CChCnd*>& channels, std::function<void()> dataReady);
    static constexpr int kStop = 0;
    CEventSet m_Events{1};
    std::function<void()> m_DataReady;
    std::atomic<bool> m_bReadyPending{false};
    std::atomic<std::uint64_t> m_nBlocks{0};
    std::thread m_Thread;
};

// The worker body (runs until the stop event, then disarms the recorder).
void ExecCalThreadProc(CExecCalThreadInfo& info);

// Arms the recorder for the channels of the calibration table (its records are reset,
// held flags kept) and starts the worker. Returns the library's result: 1 when armed and
// the worker runs (out holds its context); any other value after the message
// "Start ARMED failed! %d" (stop icon), with out empty and no worker.
[[nodiscard]] int StartArmed(std::unique_ptr<CExecCalThreadInfo>& out, QvHandle handle, const CRecCnd& cnd,
                             const std::vector<CChCnd*>& channels, std::function<void()> dataReady);
