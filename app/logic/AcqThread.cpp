#include "app/logic/AcqThread.h"

#include <algorithm>
#include <vector>

#include "app/logic/CAcqPass.h"
#include "app/logic/CThreadInfo.h"
#include "model/KbtApi.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

bool AcqStatusStep(CThreadInfo& ctx, CAcqPass& pass)
{
    if (ctx.IsRelayAttached()) {
        std::lock_guard<std::mutex> relay(ctx.m_RelayLock);
    }
    // Every recorder's state for the panes; the first one's decides.
    std::vector<int> states;
    for (const SAcqDevice& d : ctx.m_Devices) states.push_back(Kbt().GetStatus(d.handle));
    const int state = states.empty() ? -1 : states.front();
    ctx.m_RecorderState = state;
    ctx.m_Poster.PaneRefresh(std::move(states));
    if (ctx.m_Mode != AcqMode::Remote) return true;
    pass.SetRemoteState(state);
    const bool open = ctx.IsDataFileOpen();
    if (state == 1 && open)
        ctx.m_Poster.StopHdd(ctx.m_RecordingSeq.load());
    else if (state == 2 && !open)
        return pass.StartHddRecord(CAcqPass::Origin::Remote);
    else if (state == 0)
        pass.DiscardLeftovers();
    return true;
}

void AcqThreadProc(CThreadInfo& ctx)
{
    CAcqPass pass(ctx);
    bool running = pass.IsReady();
    const auto start = Clock::now();
    auto lastPass = start;
    auto lastStatus = start;
    while (running) {
        const auto now = Clock::now();
        if (now - lastPass >= kAcqPassPeriod) {
            lastPass = now;
            if (!pass.Run()) break;
        }
        if (Clock::now() - lastStatus >= kAcqStatusPeriod) {
            lastStatus = Clock::now();
            if (!AcqStatusStep(ctx, pass)) break;
        }
        ctx.KeepHeaderCurrent();
        const auto next = std::min(lastPass + kAcqPassPeriod, lastStatus + kAcqStatusPeriod);
        // Rounded up: a wait that ended before the deadline would come round again at once.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        const int event = ctx.m_Events.WaitAny({CThreadInfo::EvStop, CThreadInfo::EvHddRecord},
                                               std::clamp(wait, std::chrono::milliseconds(0), kAcqStatusPeriod));
        if (event == CThreadInfo::EvStop) break;
        if (event == CThreadInfo::EvHddRecord && !pass.StartHddRecord(CAcqPass::Origin::User)) break;
    }
    const AcqEndReason reason = pass.GetEndReason();
    // An open recording the worker cannot go on with gets its header from the UI thread.
    if (reason != AcqEndReason::Stopped) ctx.CloseAfterFailure();
    const DeviceCmd kind = ctx.m_Mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm;
    ctx.m_DisarmFailures = StopDeviceList(ctx.m_Devices, kind);
    ctx.m_Events.Set(CThreadInfo::EvDone);
    ctx.m_Poster.Ended(reason, pass.GetEndText());
}
