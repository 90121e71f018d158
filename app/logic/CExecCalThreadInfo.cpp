/*
 * Turns a recorder's stream of 16-bit words into calibration statistics. StartArmed resets the
 * table, arms the recorder and gives the context to a thread. ExecCalThreadProc then polls, reads
 * and adds blocks until StopThread sets the stop event and joins it. The table is touched here
 * only under CalStatLock.
 */
#include "app/logic/CExecCalThreadInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/logic/DeviceControl.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/RecorderCommand.h"

namespace {

// trunc(max(rate, floor)) as a frame count, at least 1.
std::int64_t WholeFrames(double rate, double floor)
{
    // A rate that is not finite gives the floor. The upper limit is applied before the cast,
    // because converting a double outside the integer's range is undefined.
    const double r = std::isfinite(rate) ? std::max(rate, floor) : floor;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(r, 1.0e7)));
}

} // namespace

// At least one word per frame is enforced, as the worker divides by the frame size.
CExecCalThreadInfo::CExecCalThreadInfo(QvHandle handle, int frameWords, double rateHz,
                                       std::vector<SCalChannel> channels, std::function<void()> dataReady)
    : m_Handle(handle), m_nFrameWords(std::max(frameWords, 1)), m_dRate(rateHz), m_Channels(std::move(channels)),
      m_DataReady(std::move(dataReady))
{
}

CExecCalThreadInfo::~CExecCalThreadInfo() { StopThread(); }

std::uint32_t CExecCalThreadInfo::RingBytes() const
{
    // Two bytes per word: 16 words at 1000 Hz give 2 * 16 * 1000 = 32000 bytes.
    const std::int64_t bytes = 2 * static_cast<std::int64_t>(m_nFrameWords) * WholeFrames(m_dRate, 10.0);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, 0x7fffffff));
}

std::int64_t CExecCalThreadInfo::BufferFrames() const { return WholeFrames(m_dRate, 1.0); }

// 1000 Hz gives 1000 / 20 = 50 frames; at 10 Hz the division gives 0 and the minimum of 1 applies.
std::int64_t CExecCalThreadInfo::ThresholdFrames() const { return std::max<std::int64_t>(BufferFrames() / 20, 1); }

void CExecCalThreadInfo::StopThread()
{
    // The destructor comes here too, so a second stop must be harmless.
    if (!m_Thread.joinable())
        return;
    m_Events.Set(kStop);
    // The worker disarms the recorder on its way out: a recorder command waits for it.
    CRecorderCommand command("Calibration");
    command.AddLink(m_Handle);
    command.Wait("Disarming the recorder...", [this] { m_Thread.join(); });
}

void ExecCalThreadProc(CExecCalThreadInfo& info)
{
    const std::int64_t d = 2 * static_cast<std::int64_t>(info.m_nFrameWords);   // bytes per frame
    const std::int64_t bufFrames = info.BufferFrames();
    const std::int64_t t = info.ThresholdFrames();
    // One second of frames plus room for a part frame left over from the last read.
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>((bufFrames + 1) * info.m_nFrameWords));
    char* bytes = reinterpret_cast<char*>(buffer.data());
    std::int64_t carry = 0;   // bytes of an unfinished frame at the buffer's start
    for (;;) {
        const int waiting = Kbt().GetRealDataCount(info.m_Handle);
        // Counts whole frames, including the part frame already in the buffer; a negative count is
        // taken as no data.
        const std::int64_t avail = (carry + std::max(waiting, 0)) / d;
        if (avail < t) {
            if (info.m_Events.Wait(CExecCalThreadInfo::kStop, info.m_PollWait))
                break;
            continue;
        }
        // Reads just enough to end on a frame boundary: with 32-byte frames, 8 bytes carried and
        // 3200 waiting, avail is 100 and want is 3200 - 8 = 3192.
        const std::int64_t want = std::min(avail, bufFrames) * d - carry;
        const int got = Kbt().GetRealData(info.m_Handle, bytes + carry, static_cast<int>(want));
        // A failed or short read is clamped, so only bytes that arrived are counted.
        const std::int64_t total = carry + std::clamp<std::int64_t>(got, 0, want);
        const std::int64_t frames = total / d;
        if (frames > 0) {
            std::lock_guard<std::mutex> lock(CalStatLock());
            AddCalBlock(CalStatTable(), info.m_Channels, buffer.data(), frames, info.m_nFrameWords);
            info.m_nBlocks.fetch_add(1, std::memory_order_acq_rel);
            // The callback runs with CalStatLock held, so it must neither take that lock nor wait
            // for a thread that needs it.
            if (info.m_DataReady && !info.m_bReadyPending.exchange(true, std::memory_order_acq_rel))
                info.m_DataReady();
        }
        carry = total - frames * d;
        // With no whole frame the bytes already lie at the buffer's start and need no move.
        if (carry > 0 && frames > 0)
            std::memmove(bytes, bytes + frames * d, static_cast<std::size_t>(carry));
        // Under steady data the wait above is not reached, so the stop event is tested here as
        // well.
        if (info.m_Events.IsSet(CExecCalThreadInfo::kStop))
            break;
    }
    (void)Kbt().StopArmed(info.m_Handle);
}

int StartArmed(std::unique_ptr<CExecCalThreadInfo>& out, QvHandle handle, const CRecCnd& cnd,
               const std::vector<CChCnd*>& channels, std::function<void()> dataReady)
{
    // Ends a previous worker first: its destructor joins it, and it disarms its recorder before
    // the table is reset.
    out.reset();
    std::vector<SCalChannel> read;
    read.reserve(channels.size());
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        std::vector<CalChannelStat>& table = CalStatTable();
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const int offset = i < table.size() ? table[i].wordOffset : -1;
            // A null channel still gets an entry, which keeps the indexes in step with the table.
            read.push_back(channels[i] ? MakeCalChannel(*channels[i], offset) : SCalChannel{-1});
        }
        for (CalChannelStat& s : table)
            s.Reset();
    }
    auto info = std::make_unique<CExecCalThreadInfo>(handle, cnd.GetFrameWords(false), cnd.GetRateHz(),
                                                     std::move(read), std::move(dataReady));
    int result = 0;
    CRecorderCommand command("Calibration");
    command.AddLink(handle);
    const std::uint32_t ring = info->RingBytes();
    command.Wait("Arming the recorder...", [&] { result = Kbt().GotoArmed(handle, ring); });
    if (result != 1) {
        Ui().MessageBox(WithRecorderNotes(StartFailedText(DeviceCmd::Arm, result)), MsgIcon::Error);
        return result;
    }
    // The context stays at the same heap address when the pointer moves to out, and its destructor
    // joins the thread, so p stays valid for the worker.
    CExecCalThreadInfo* p = info.get();
    info->m_Thread = std::thread([p] { ExecCalThreadProc(*p); });
    out = std::move(info);
    return result;
}
