#include "app/logic/AcqThread.h"

#include <algorithm>
#include <vector>

#include "app/logic/CThreadInfo.h"
#include "model/KbtApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// In remote mode while idle: a remainder of less than one second of samples is read and
// thrown away, so the next recording starts with fresh rows.
void DiscardLeftovers(CThreadInfo& ctx)
{
    std::vector<char> scratch;
    for (const SAcqDevice& d : ctx.m_Devices) {
        const int n = Kbt().GetRealDataCount(d.handle);
        const std::int64_t second = 2 * d.frameWords * ctx.m_nFramesPerSec;
        if (n > 0 && n < second) {
            scratch.resize(static_cast<std::size_t>(n));
            (void)Kbt().GetRealData(d.handle, scratch.data(), n);
        }
    }
}

} // namespace

void StartHddRecord(CThreadInfo& ctx, HddStartOrigin origin)
{
    if (origin == HddStartOrigin::Remote) {
        if (ctx.m_bHddNoticeLogged) return;
        ctx.m_bHddNoticeLogged = true;
    }
    ctx.m_Poster.Log("HDD recording is not available in this version.");
}

void AcqStatusStep(CThreadInfo& ctx)
{
    if (ctx.m_bRelayAttached) {
        std::lock_guard<std::mutex> relay(ctx.m_RelayLock);
    }
    // Every recorder's state for the panes; the first one's decides.
    std::vector<int> states;
    for (const SAcqDevice& d : ctx.m_Devices) states.push_back(Kbt().GetStatus(d.handle));
    const int state = states.empty() ? -1 : states.front();
    ctx.m_RecorderState = state;
    ctx.m_Poster.PaneRefresh(std::move(states));
    if (ctx.m_Mode != AcqMode::Remote) return;
    const bool open = ctx.IsDataFileOpen();
    if (state == 1 && open)
        ctx.m_Poster.StopHdd(ctx.m_RecordingSeq.load());
    else if (state == 2 && !open)
        StartHddRecord(ctx, HddStartOrigin::Remote);
    else if (state == 0)
        DiscardLeftovers(ctx);
}

void AcqThreadProc(CThreadInfo& ctx)
{
    auto lastStatus = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (now - lastStatus >= kAcqStatusPeriod) {
            lastStatus = now;
            AcqStatusStep(ctx);
        }
        const auto untilStatus =
            std::chrono::duration_cast<std::chrono::milliseconds>(lastStatus + kAcqStatusPeriod - Clock::now());
        const auto wait = std::clamp(untilStatus, std::chrono::milliseconds(0), kAcqStatusPeriod);
        const int event = ctx.m_Events.WaitAny({CThreadInfo::EvStop, CThreadInfo::EvHddRecord}, wait);
        if (event == CThreadInfo::EvStop) break;
        if (event == CThreadInfo::EvHddRecord) StartHddRecord(ctx, HddStartOrigin::UserOrEvent);
    }
    const DeviceCmd kind = ctx.m_Mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm;
    ctx.m_DisarmFailures = StopDeviceList(ctx.m_Devices, kind);
    ctx.m_Events.Set(CThreadInfo::EvDone);
    ctx.m_Poster.Ended(AcqEndReason::Stopped);
}
