#include "app/logic/AcqThread.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/logic/CAcqPass.h"
#include "app/logic/CStatusPoller.h"
#include "app/logic/CThreadInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

bool AcqStatusStep(CThreadInfo& ctx, CAcqPass& pass, std::vector<int> states)
{
    if (ctx.IsRelayAttached()) {
        std::lock_guard<std::mutex> relay(ctx.m_RelayLock);
    }
    const int state = states.empty() ? -1 : states.front();
    ctx.m_RecorderState = state;
    ctx.m_Poster.PaneRefresh(std::move(states));
    if (state == -99) {
        pass.NoteStatusFault();
        return true;
    }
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
    // The acquisition's state is the first recorder's. Under remote control every recorder's
    // state is read: its input arms it, and a status read that sees that starts its stream.
    std::vector<std::unique_ptr<CStatusPoller>> pollers;
    const std::size_t polled = ctx.m_Mode == AcqMode::Remote ? ctx.m_Devices.size() : std::min<std::size_t>(ctx.m_Devices.size(), 1);
    for (std::size_t i = 0; i < polled; ++i)
        pollers.push_back(std::make_unique<CStatusPoller>(ctx.m_Devices[i].handle, kAcqStatusPeriod));
    if (running)
        for (auto& p : pollers) p->Start();
    std::vector<std::uint64_t> readings(pollers.size(), 0);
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
            // A reading still on its way (a recorder that does not answer) leaves the step out.
            bool fresh = false;
            std::vector<int> states;
            for (std::size_t i = 0; i < pollers.size(); ++i) {
                const CStatusPoller::SReading r = pollers[i]->Latest();
                states.push_back(r.state);
                fresh = fresh || r.count != readings[i];
                readings[i] = r.count;
            }
            if (fresh && !AcqStatusStep(ctx, pass, std::move(states))) break;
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
    ctx.SetEnd(reason, pass.GetEndText());
    if (reason != AcqEndReason::Stopped) {
        // An open recording the worker cannot go on with gets its header from the UI thread,
        // which is told at once: the disarm below may wait for recorders that do not answer.
        ctx.CloseAfterFailure();
        ctx.m_Poster.Ended(reason, pass.GetEndText());
    }
    // A status read on its way is not waited for before the disarm: only the first
    // recorder's disarm waits for it, on the link's own lock.
    for (auto& p : pollers) p->RequestStop();
    const DeviceCmd kind = ctx.m_Mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm;
    ctx.m_DisarmFailures = StopDeviceList(ctx.m_Devices, kind);
    for (auto& p : pollers) p->Stop();
    ctx.m_Events.Set(CThreadInfo::EvDone);
    if (reason == AcqEndReason::Stopped) ctx.m_Poster.Ended(reason);
}
