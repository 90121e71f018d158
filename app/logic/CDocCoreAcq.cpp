// CDocCore: monitor buffers, arming and the acquisition commands.
#include "app/logic/CDocCore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/logic/AppSettings.h"
#include "app/logic/CNI6525Ctrl.h"
#include "app/logic/DocDialogs.h"
#include "app/logic/ExtInputRules.h"
#include "app/logic/DocFiles.h"
#include "app/logic/HddHeader.h"
#include "app/logic/HddRecovery.h"
#include "app/logic/HddNames.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/NumText.h"
#include "res/resource.h"

using namespace qvres;

namespace {

// Gives the part after the last slash: "/data/run/a.hdr" becomes "a.hdr". A path without a slash
// comes back unchanged, and one that ends in a slash gives an empty string.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts arg in place of the first "%1" of a resource text. A text without the marker comes back
// unchanged, and a "%1" inside arg itself is not replaced again.
std::string ReplaceArg(std::string text, const std::string& arg)
{
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

// What the progress window says while the recorders are asked.
std::string StartWaitText(DeviceCmd kind)
{
    switch (kind) {
    case DeviceCmd::Arm: return "Arming the recorders...";
    case DeviceCmd::CardAcq: return "Starting the card recording...";
    case DeviceCmd::Remote: return "Handing the recorders to their remote inputs...";
    }
    // Reached when the value matches no case. The switch has no default, so a compiler that checks
    // enum switches can point out a command added later without a text.
    return {};
}

std::string StopWaitText(DeviceCmd kind)
{
    switch (kind) {
    case DeviceCmd::Arm: return "Disarming the recorders...";
    case DeviceCmd::CardAcq: return "Stopping the card recording...";
    case DeviceCmd::Remote: return "Ending remote control...";
    }
    return {};
}

} // namespace

// ---- monitor buffers ---------------------------------------------------------------------

bool CDocCore::AllocMonitorBuffer(std::int64_t rows, int channels, double startTime, double rowInterval)
{
    // The old buffer and values go before the arguments are checked. After a failure there is thus
    // no monitor buffer at all, and UpdateMonitorData returns early instead of filling one of the
    // wrong shape.
    m_CurValues.clear();
    m_pMonitorBuf.reset();
    if (rows < 1 || channels < 1) return false;
    // Built in a local first, so the member never holds a buffer whose Create failed.
    auto buf = std::make_unique<CMonitorPeakRingBuf>();
    if (!buf->Create(rows, channels, startTime, rowInterval)) return false;
    ResetCurrentValues(channels);
    m_pMonitorBuf = std::move(buf);
    return true;
}

// Moves the rows the acquisition has compressed so far into the document's chart buffer and tells
// the views which rows are new. Without an acquisition or a monitor buffer it does nothing.
void CDocCore::UpdateMonitorData()
{
    if (!m_pThreadInfo || !m_pMonitorBuf) return;
    CThreadInfo& ctx = *m_pThreadInfo;
    // Cleared before the transfer, not after it: a request raised while rows are being moved then
    // stays set instead of being wiped out with this one.
    ctx.m_MonitorPending = false;
    CUpdateDataInfo info;
    int moved = 0;
    {
        std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
        moved = ctx.m_CpsBuf.TransferTo(*m_pMonitorBuf, info.startRow, info.wraps);
    }
    // Sent after the lock is released, so redrawing views do not hold up whoever else needs the
    // compression buffer. No rows moved means no notification.
    if (moved) NotifyMonitorData(info);
}

// Copies the running acquisition's current, minimum and maximum values to the document, where the
// views read them without taking the lock.
void CDocCore::UpdateMaxMin()
{
    if (!m_pThreadInfo) return;
    CThreadInfo& ctx = *m_pThreadInfo;
    {
        std::lock_guard<std::mutex> lock(ctx.m_MinMaxLock);
        // Both lists are sized from the monitor channel count when an acquisition is prepared. If
        // the sizes differ, the document keeps its own values rather than taking a list that
        // belongs to another channel layout.
        if (m_CurValues.size() == ctx.m_MinMax.size()) m_CurValues = ctx.m_MinMax;
    }
    NotifyViews(kHintCurrentValues);
}

// ---- arming --------------------------------------------------------------------------------

std::vector<SAcqDevice> CDocCore::DeviceList() const
{
    // A snapshot of plain values, one entry per device in device order, so that a position in this
    // list is also the index into m_Devices.
    std::vector<SAcqDevice> out;
    for (int i = 0; i < GetDeviceCount(); ++i) {
        const CRecCnd* cnd = GetCond(i);
        // A device without a condition still gets its entry, as no master and with 0 frame words;
        // leaving it out would shift the indices of those after it.
        SAcqDevice d;
        d.handle = m_Devices[static_cast<std::size_t>(i)]->m_Handle;
        d.master = cnd && cnd->SYNC == CRecCnd::SyncMaster;
        d.frameWords = cnd ? cnd->GetFrameWords(false) : 0;
        d.address = m_Devices[static_cast<std::size_t>(i)]->m_Address;
        out.push_back(d);
    }
    return out;
}

// Collects what ComputeAcqSizing needs from the master condition, the settings and the device
// list. Nothing is allocated or changed here.
SAcqSizingInput CDocCore::SizingInput() const
{
    SAcqSizingInput in;
    // Without a master condition, rate, sub-sampling and pre-time keep the defaults of
    // SAcqSizingInput.
    if (const CRecCnd* master = GetMasterCond()) {
        in.rateHz = master->GetRateHz();
        in.subSamp = master->SUB_SAMP;
        in.preTimeSec = master->HDD_PRE_TIME;
    }
    in.chartWidthSec = Settings().XWidth;
    in.screenWidth = GetScreenWidth();
    in.rowWords = GetTotalSampleWords(true);
    for (const SAcqDevice& d : DeviceList()) in.frameWords.push_back(d.frameWords);
    return in;
}

// Sends one start command to the recorders behind a progress window and returns true if none
// failed. On failure the user sees the first failure, with the notes on the recorders added.
bool CDocCore::StartDevices(DeviceCmd kind, std::int64_t frames)
{
    const auto command = BeginCommand(kind == DeviceCmd::CardAcq ? "Start CARDACQ" : "Arming");
    const std::vector<SAcqDevice> devices = DeviceList();
    std::vector<SDeviceFailure> failures;
    // The work captures the locals by reference and its result is read right after the wait, so
    // this relies on the work being finished when RunDeviceWait returns.
    RunDeviceWait(StartWaitText(kind), [&] { failures = StartDeviceList(devices, kind, frames); });
    if (failures.empty()) return true;
    Ui().MessageBox(WithRecorderNotes(StartFailedText(kind, failures.front().result)), MsgIcon::Error);
    return false;
}

// Counterpart of StartDevices. Failures are shown one by one for the card recording alone; for the
// other commands the false result is all the caller gets.
bool CDocCore::StopDevices(DeviceCmd kind)
{
    const auto command = BeginCommand(kind == DeviceCmd::CardAcq ? "Stop ACQ" : "Disarming");
    const std::vector<SAcqDevice> devices = DeviceList();
    std::vector<SDeviceFailure> failures;
    RunDeviceWait(StopWaitText(kind), [&] { failures = StopDeviceList(devices, kind); });
    if (kind == DeviceCmd::CardAcq)
        for (const SDeviceFailure& f : failures)
            Ui().MessageBox(WithRecorderNotes(StopFailedText(kind, f.result)), MsgIcon::Error);
    return failures.empty();
}

// Opens a command over all recorders of the document, with LogLine as its log. The caller must
// hold the returned object for as long as the command lasts, since its destruction ends it.
std::unique_ptr<CRecorderCommand> CDocCore::BeginCommand(const std::string& name)
{
    auto command = std::make_unique<CRecorderCommand>(name, DocumentWindow(),
                                                      [this](const std::string& text) { LogLine(text); });
    command->AddRecorders(Addresses());
    return command;
}

std::vector<std::string> CDocCore::Addresses() const
{
    std::vector<std::string> out;
    for (const auto& d : m_Devices) out.push_back(d->m_Address);
    return out;
}

void CDocCore::ReopenLinks()
{
    // The result is dropped on purpose: one recorder that cannot be reached must not keep the
    // others from getting their links.
    for (auto& d : m_Devices) (void)d->EnsureLink();
}

void CDocCore::RunDeviceWait(const std::string& message, const std::function<void()>& work, bool closeLinksAtDeadline)
{
    // Unnamed, because this is a step and not a user command. StartAcquisition and
    // StopAcquisition, for example, already hold a named one around it.
    const auto command = BeginCommand({});
    std::chrono::milliseconds closeAfter{0};
    // The open timeout is raised to at least 1 second. A configured 0 would otherwise give the
    // same zero that is passed when the links are not to be closed.
    if (closeLinksAtDeadline) closeAfter = std::chrono::seconds(std::max<std::uint32_t>(CDevice::GetOpenTimeout(), 1));
    command->Wait(message, work, closeAfter);
}

// Builds the whole context of an acquisition in a local and hands it to m_pThreadInfo as the last
// step. If a buffer cannot be allocated, the local is dropped and the document still counts as not
// acquiring.
bool CDocCore::PrepareContext(AcqMode mode, const SAcqSizing& sizing)
{
    // The same count CreateAcqContext uses for the monitor buffer. Compression buffer, min/max
    // list and monitor buffer must agree on it, since rows are moved from one to the other.
    const int g = GetTotalChCount(true);
    const int h = GetTotalSampleWords(true);
    // The serial goes up even when a later step fails, so an attempt that was given up does not
    // share its number with the next one.
    auto ctx = std::make_unique<CThreadInfo>(++m_nAcqSerial, mode, m_pSink);
    ctx->m_nOnChCnt = GetTotalChCount(false);
    ctx->m_nValueCnt = g;
    ctx->m_nRowWords = h;
    ctx->m_dRate = sizing.rate;
    ctx->m_nFramesPerSec = sizing.o;
    ctx->m_nSubSamp = sizing.E;
    // Without a master condition the time limit, folder, prefix and numbering keep the defaults of
    // the context.
    if (const CRecCnd* master = GetMasterCond()) {
        ctx->m_nTimeLimit = master->HDD_POST_TIME;
        ctx->m_HddFolder = hddnames::FolderPath(master->HDD_Rec_Folder);
        // Recordings a kill cut off there are finished before the next name is chosen.
        for (const std::string& line : FinishInterruptedRecordings(master->HDD_Rec_Folder)) LogLine(line);
        ctx->m_Prefix = docfiles::RecordingPrefix(master->BASE_FILE_NAME);
        ctx->m_bNumbered = master->HDD_RecFile_Ext != 0;
        // A remembered name is kept if it starts with the prefix and has something after it. With
        // prefix "run", "run007" is kept, while "run" or "test003" leads to a search of the folder
        // for the next number.
        if (ctx->m_bNumbered)
            ctx->m_NextBaseName = m_NextBaseName.rfind(ctx->m_Prefix, 0) == 0 && m_NextBaseName.size() > ctx->m_Prefix.size()
                                      ? m_NextBaseName
                                      : docfiles::NextNumberedNameInFolder(master->HDD_Rec_Folder, ctx->m_Prefix);
    }
    // A negative index, meaning no master was found, becomes 0, so the first device stands in.
    ctx->m_nMaster = std::max(GetMasterIndex(), 0);
    ctx->m_nSplitBytes = m_nSplitBytes;
    ctx->m_HeaderPeriod = m_HeaderPeriod;
    ctx->m_PassHook = m_AcqPassHook;
    // A pointer to the document's own list, not a copy: marks added during the recording are seen
    // through it, and the document has to outlive the context.
    ctx->m_pMarks = &m_RecMarks;
    ctx->m_Devices = DeviceList();
    const std::int64_t cells = CompressionCells(sizing, g);
    if (!ctx->m_CpsBuf.Create(sizing.B, cells, g)) {
        Ui().MessageBox("Not enough memory for the compression buffer! (" + std::to_string(cells) + " rows)",
                        MsgIcon::Error);
        return false;
    }
    // At least 1, so that whoever divides by it or counts up to it cannot meet a zero.
    ctx->m_nCellsPerSecond = std::max<std::int64_t>(sizing.cells, 1);
    // One entry per monitored channel. UpdateMaxMin compares this size with its own list before
    // copying.
    ctx->m_MinMax.assign(static_cast<std::size_t>(g), SCurValue{});
    // Zero pre-trigger words means no ring is wanted; that is not an error, and the allocation is
    // skipped.
    if (sizing.preTrgWords > 0 && !ctx->m_PreTrgRing.Alloc(sizing.preTrgWords, h)) {
        // The size is told in bytes at two per word, so 1000 words are reported as 2000 bytes.
        Ui().MessageBox("Not enough memory for the pre-trigger buffer! (" + std::to_string(sizing.preTrgWords * 2) +
                            " bytes)",
                        MsgIcon::Error);
        return false;
    }
    m_pThreadInfo = std::move(ctx);
    return true;
}

// Gives the acquisition its own copies of the conditions, so that the worker does not read objects
// the document owns. It has to run after ResolveIndices, or the copies would carry the trigger
// lists and data indices of the run before.
void CDocCore::CopyConditionsForWorker()
{
    if (!m_pThreadInfo) return;
    m_pThreadInfo->m_Conds.clear();
    for (const auto& c : m_Conds) {
        auto copy = std::make_unique<CRecCnd>();
        copy->Copy(*c);
        // The level triggers are duplicated entry by entry because the list owns its elements
        // through unique_ptr, which cannot be shared between two conditions.
        for (const auto& t : c->m_TrgList) copy->m_TrgList.push_back(std::make_unique<CTrgCh>(*t));
        m_pThreadInfo->m_Conds.push_back(std::move(copy));
    }
}

// Translates channel references into positions within the recorded data, for triggers, calculated
// channels and the relay's monitor list. It writes to the document's conditions and, for the
// relay, to the context, so PrepareContext comes before it.
void CDocCore::ResolveIndices(AcqMode mode)
{
    bool monitorResolved = false;
    for (auto& c : m_Conds) {
        CRecCnd& cnd = *c;
        // Cleared in both modes, so that a remote run does not inherit the level triggers of an
        // earlier armed run.
        cnd.m_TrgList.clear();
        if (mode == AcqMode::Armed && cnd.HDD_LVL_TRG) {
            for (const auto& ch : cnd.m_Channels)
                if (ch->ON && ch->HDD_LVLTRG != 0)
                    cnd.m_TrgList.push_back(std::make_unique<CTrgCh>(cnd.FindOnChannel(ch->m_Slot, ch->m_Ch).first,
                                                                     ch->HDD_LVLTRG, ch->HDD_LVLVAL));
            for (auto* list : {&cnd.m_AdvStartList, &cnd.m_AdvStopList})
                for (auto& e : *list) {
                    // The entry's state is reset along with its index, so a condition met in the
                    // last acquisition does not count as met at the start of this one.
                    e->m_DataIndex = cnd.FindOnChannelByNumber(e->m_ChNo);
                    e->ResetState();
                }
        }
        if (cnd.CALC) {
            // A 1-based position in the channel list naming an ON channel; else no input.
            auto input = [&cnd](std::uint32_t position) -> std::int16_t {
                // The position counts from 1 and includes channels that are OFF: position 3 reads
                // m_Channels[2]. Position 0, one past the end, or a channel that is OFF falls
                // through to -1, meaning no input.
                if (position >= 1 && position <= cnd.m_Channels.size()) {
                    const CChCnd& ch = *cnd.m_Channels[position - 1];
                    if (ch.ON) return static_cast<std::int16_t>(cnd.FindOnChannel(ch.m_Slot, ch.m_Ch).first);
                }
                return static_cast<std::int16_t>(-1);
            };
            for (CCalcChCnd& calc : cnd.m_CalcCh) {
                if (!calc.ON) continue;
                // The parameters name places in the channel list, but the data holds ON channels,
                // so the two numbers differ as soon as an earlier channel is OFF.
                calc.m_DataIndex1 = input(calc.PARAM[0]);
                calc.m_DataIndex2 = input(calc.PARAM[1]);
            }
        }
        if (Settings().NI6525_Enabled) {
            for (auto& e : cnd.m_MonitorList) {
                e->m_DataIndex = cnd.FindOnChannelByNumber(e->m_ChNo);
                e->ResetState();
                if (e->m_DataIndex >= 0) monitorResolved = true;
            }
        }
    }
    // The relay is attached when at least one monitor entry found its channel. With none resolved
    // there is nothing to watch, and m_pRelay stays as the context was created.
    if (monitorResolved && m_pThreadInfo) {
        m_pThreadInfo->m_pRelay = Settings().NI6525;
        if (const CRecCnd* cur = GetCurCond()) m_pThreadInfo->m_nRelayValue = cur->DOG_TIMER[2];
    }
}

// Goes from checked conditions to a context ready for the worker: check and send, size, allocate,
// resolve, copy. Each step uses results of the one before. It starts no recorder and no thread;
// StartAcquisition does that afterwards.
bool CDocCore::CreateAcqContext(AcqMode mode, bool resetTimeAxis, std::int64_t* frames)
{
    // One acquisition at a time: replacing a live context would destroy it under its worker.
    if (m_pThreadInfo) return false;
    if (!CheckHddAndSendCnd(static_cast<int>(mode))) return false;
    if (GetDeviceCount() < 1 || GetTotalChCount(false) < 1) {
        Ui().MessageBox("No Device || iRecChCnt <= 0!", MsgIcon::Error);
        return false;
    }
    // Sizes are computed before anything is allocated, so a refusal here leaves the chart of the
    // last acquisition as it was.
    const SAcqSizing sizing = ComputeAcqSizing(SizingInput());
    if (sizing.error == AcqSizingError::RingTooLarge) {
        Ui().MessageBox("Ring buffer too large! (" + std::to_string(sizing.errorBytes) + " bytes)", MsgIcon::Error);
        return false;
    }
    if (sizing.error == AcqSizingError::MonitorTooSmall) {
        Ui().MessageBox("Monitor buffer too small! (" + std::to_string(sizing.rows) + " rows)", MsgIcon::Error);
        return false;
    }
    // A new time axis starts at 0; otherwise it goes on from the newest row.
    double startTime = 0.0;
    if (!resetTimeAxis && m_pMonitorBuf && m_pMonitorBuf->GetCount() > 0) startTime = m_pMonitorBuf->GetNewestTime();
    // This replaces the old chart data, which is why the start time is read from the old buffer
    // before this call.
    if (!AllocMonitorBuffer(sizing.rows, GetTotalChCount(true), startTime, sizing.rowInterval)) {
        Ui().MessageBox("Not enough memory for the monitor buffer! (" + std::to_string(sizing.rows) + " rows)",
                        MsgIcon::Error);
        return false;
    }
    // The order of these three calls matters: ResolveIndices writes relay data into the context
    // made here, and the copies must be taken from conditions that are already resolved.
    if (!PrepareContext(mode, sizing)) return false;
    ResolveIndices(mode);
    CopyConditionsForWorker();
    if (frames) *frames = sizing.frames;
    return true;
}

bool CDocCore::StartAcquisition(AcqMode mode, bool resetTimeAxis)
{
    // Tested here as well as in CreateAcqContext, so that a second start does not open a command
    // or question the recorders.
    if (m_pThreadInfo) return false;
    const auto command = BeginCommand(mode == AcqMode::Remote ? "Remote Control" : "Go to ARMED");
    // A recorder left armed would refuse the arming: said, and disarmed first when wanted.
    if (!CheckNoneArmed()) return false;
    std::int64_t frames = 0;
    if (!CreateAcqContext(mode, resetTimeAxis, &frames)) return false;
    if (resetTimeAxis) NotifyViews(kHintResetTimeAxis);
    const DeviceCmd kind = mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm;
    const std::vector<SAcqDevice> devices = DeviceList();
    std::vector<SDeviceFailure> failures;
    std::vector<int> states;
    // States are read inside the same wait and after a full success only; a failed start leaves
    // the list empty and is handled below.
    RunDeviceWait(StartWaitText(kind), [&] {
        failures = StartDeviceList(devices, kind, frames);
        if (failures.empty()) states = ReadDeviceStates(devices);
    });
    // Dropping the context puts the document back to not acquiring, so the user can try again. The
    // worker has not been started yet, so there is no thread to stop.
    if (!failures.empty()) {
        Ui().MessageBox(WithRecorderNotes(StartFailedText(kind, failures.front().result)), MsgIcon::Error);
        m_pThreadInfo.reset();
        return false;
    }
    // All recorders have just been started by this document, so old notes on ones left armed no
    // longer apply.
    m_LeftArmed.assign(m_Devices.size(), 0);
    ApplyRecorderStates(states);
    // The worker runs on copies, so edits made now would not reach it. StopAcquisition allows
    // editing again.
    EnableConditionEditing(false);
    if (Settings().External_Signal)
        m_pThreadInfo->StartExtInput(
            m_ExtInputLibPath.empty() ? UsbInputLibraryPath(Settings().ProgramFolder) : m_ExtInputLibPath,
            m_ExtInputPeriod);
    // Started last, when the recorders are running and their states and the external input are set
    // up.
    m_pThreadInfo->StartWorker();
    RefreshStatusPanes();
    return true;
}

// Ends an acquisition: closes the recording, stops recorders and worker, then takes the results
// out of the context before destroying it. With forClose set, the links may be closed at a
// deadline and recorders that stay armed are named in a final message.
void CDocCore::StopAcquisition(bool forClose)
{
    if (!m_pThreadInfo) {
        // A close names the recorders an earlier disarm could not reach.
        if (forClose && IsAnyLeftArmed()) {
            std::vector<int> left;
            for (std::size_t i = 0; i < m_LeftArmed.size() && i < m_Devices.size(); ++i)
                if (m_LeftArmed[i] != 0) left.push_back(static_cast<int>(i));
            LogLine(MayStillBeArmedText(left, true));
            // Said once: the document goes.
            m_LeftArmed.clear();
            Ui().MessageBox(MayStillBeArmedText(left, true), MsgIcon::Exclamation);
        }
        return;
    }
    const auto command = BeginCommand(forClose ? "Closing" : "Stop ARMED");
    // Closing: what a silent recorder cost goes to the log, the program goes on closing.
    if (forClose) command->SetTellNotesAtEnd(false);
    CThreadInfo& ctx = *m_pThreadInfo;
    // Noted before the wait, since the states read at the end of it replace m_nRecorderState.
    const bool card = m_nRecorderState == 2;
    // The recording first: closed with its header before any recorder is asked anything.
    if (ctx.IsDataFileOpen()) {
        // Triggers go back to their untriggered state so that the recording being closed does not
        // leave one set.
        for (auto& c : m_Conds) {
            for (auto& t : c->m_TrgList) t->m_Armed = 0;
            for (auto* list : {&c->m_AdvStartList, &c->m_AdvStopList})
                for (auto& e : *list) e->ResetState();
        }
        if (const std::optional<SHddRecording> rec = ctx.CloseRecording()) FinishRecording(*rec, false);
    }
    // Card recording, the external-input worker and the acquisition worker (which disarms the
    // recorders) are stopped, and the states read, while a progress window keeps painting.
    const std::vector<SAcqDevice> devices = ctx.m_Devices;
    const int settleMs = m_nStopSettleMs;
    std::vector<SDeviceFailure> cardRefused;
    std::vector<int> states;
    std::vector<bool> endBlockSeen;
    RunDeviceWait(
        StopWaitText(ctx.m_Mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm),
        [&] {
            // Card recording is stopped before the worker, because stopping the worker disarms the
            // recorders. The states are read last, after the settle time, so that they show the
            // result of both.
            if (card) cardRefused = StopDeviceList(devices, DeviceCmd::CardAcq);
            ctx.StopWorker();
            if (settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
            states = ReadDeviceStates(devices);
            // A disarm whose reply did not come may have reached the recorder all the same:
            // the end block it sent on the data connection says so.
            for (const SAcqDevice& d : devices)
                endBlockSeen.push_back(Kbt().GetStreamStatus(d.handle, nullptr, 0) == QV_STREAM_ENDED);
        },
        forClose);
    for (const SDeviceFailure& f : cardRefused)
        Ui().MessageBox(WithRecorderNotes(StopFailedText(DeviceCmd::CardAcq, f.result)), MsgIcon::Error);
    if (!cardRefused.empty()) Ui().MessageBox("StopAcq failed!", MsgIcon::Error);
    // A recording opened after the close above (remote state, trigger) or one the worker
    // had to close still gets its header.
    if (const std::optional<SHddRecording> rec = ctx.CloseRecording()) FinishRecording(*rec, false);
    FinishUnfinished();
    // A fault of the worker whose message this wait held back.
    if (ctx.GetEndReason() != AcqEndReason::Stopped && !ctx.m_bFaultTold)
        TellAcqFault(ctx, ctx.GetEndReason(), ctx.GetEndText(), false);
    if (ctx.IsRelayAttached()) {
        std::lock_guard<std::mutex> relay(ctx.m_RelayLock);
    }
    std::uint64_t dropped = 0;
    {
        // Read while the context still exists, and under the lock that guards the buffer
        // elsewhere.
        std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
        dropped = ctx.m_CpsBuf.GetDroppedRows();
    }
    const DeviceCmd kind = ctx.m_Mode == AcqMode::Remote ? DeviceCmd::Remote : DeviceCmd::Arm;
    // Copied out here because ctx refers into m_pThreadInfo, which is reset just below; after that
    // ctx must not be touched.
    const std::vector<SDeviceFailure> refused = ctx.m_DisarmFailures;
    const AcqEndReason endReason = ctx.GetEndReason();
    const bool extLeftBehind = ctx.ExtInputLeftBehind();
    m_pThreadInfo.reset();
    for (const SDeviceFailure& f : refused) LogLine(StopFailedText(kind, f.result));
    if (extLeftBehind) LogLine(CExtInputWorker::kLeftBehindText);
    if (dropped > 0) LogLine("Monitor rows dropped: " + std::to_string(dropped));
    ApplyRecorderStates(states);
    // A recorder whose disarm failed and that is not seen idle may still be armed: Stop ARMED
    // stays offered for it.
    m_LeftArmed.assign(m_Devices.size(), 0);
    std::vector<int> stillArmed;
    for (const SDeviceFailure& f : refused) {
        const std::size_t i = static_cast<std::size_t>(f.index);
        // A recorder counts as idle if its state was read and is 0. One whose state is absent from
        // the list stays suspect: with refused index 2 and two states read, the test goes on to
        // the end block.
        if (i >= m_Devices.size() || (i < states.size() && states[i] == 0)) continue;
        if (i < endBlockSeen.size() && endBlockSeen[i]) continue;
        // The command is stored plus 1, because 0 in m_LeftArmed means that the recorder is not
        // left armed.
        SetLeftArmed(f.index, static_cast<int>(kind) + 1);
        stillArmed.push_back(f.index);
    }
    EnableConditionEditing(true);
    RefreshStatusPanes();
    if (stillArmed.empty()) return;
    // In the log; asked for by the user, in a message too (a fault was told already). A
    // close (Exit among them) names them before the document goes, in one message with
    // what kept them from being disarmed.
    const std::string text = WithRecorderNotes(StopFailedText(kind, refused.front().result)) + "\n" +
                             MayStillBeArmedText(stillArmed, forClose);
    LogLine(MayStillBeArmedText(stillArmed, forClose));
    if (forClose) {
        // Said once: the document goes.
        m_LeftArmed.clear();
        command->SetTellNotesAtEnd(true);
        Ui().MessageBox(text, MsgIcon::Exclamation);
    } else if (endReason == AcqEndReason::Stopped) {
        Ui().MessageBox(text, MsgIcon::Exclamation);
    }
}

// Asks the recorders for their states behind a progress window and stores the answer. The document
// is updated after the wait, not inside the work.
void CDocCore::ReadRecorderStates()
{
    const std::vector<SAcqDevice> devices = DeviceList();
    std::vector<int> states;
    RunDeviceWait("Reading the recorders' states...", [&] { states = ReadDeviceStates(devices); });
    ApplyRecorderStates(states);
}

void CDocCore::ApplyRecorderStates(const std::vector<int>& states)
{
    m_RecorderStates = states;
    // The first recorder's state stands for the whole set. With an empty list the last known value
    // stays, although m_RecorderStates is emptied.
    if (!m_RecorderStates.empty()) m_nRecorderState = m_RecorderStates.front();
}

// Logs a fault and shows it unless a write error was already shown with its file error. AcqEnded
// passes true for fileErrorShown; StopAcquisition passes false, so there a write error is shown
// too.
void CDocCore::TellAcqFault(CThreadInfo& ctx, AcqEndReason reason, const std::string& text, bool fileErrorShown)
{
    // Set before the message box opens and even for an empty text, so StopAcquisition does not
    // tell the same fault again.
    ctx.m_bFaultTold = true;
    if (text.empty()) return;
    LogLine(text);
    if (reason != AcqEndReason::WriteError || !fileErrorShown) Ui().MessageBox(text, MsgIcon::Error);
}

// ---- commands ------------------------------------------------------------------------------

void CDocCore::OnCommGotoArmed()
{
    // The chart is brought up and its progress and pane text cleared before the start, so nothing
    // from the last run is left on show while the recorders are being armed.
    OnMonitorChart();
    SetMonitorProgress(0);
    SetMonitorPaneText("");
    (void)StartAcquisition(AcqMode::Armed, true);
}

void CDocCore::OnRemoteControl()
{
    OnMonitorChart();
    (void)StartAcquisition(AcqMode::Remote, true);
}

void CDocCore::OnCommStopArmed()
{
    // A running acquisition goes first. Without one, the same command serves to disarm recorders
    // that an earlier stop could not reach.
    if (m_pThreadInfo)
        StopAcquisition();
    else if (IsAnyLeftArmed())
        DisarmLeftArmed();
}

// Handles three commands: card, HDD, and both. For both, the card comes first, and if it fails to
// start, the HDD recording is not started either.
void CDocCore::OnCommStartAcq(int id)
{
    if (!m_pThreadInfo) return;
    if (id == ID_COMM_START_CARD_ACQ || id == ID_COMM_START_HDD_CARD_ACQ) {
        if (!StartDevices(DeviceCmd::CardAcq, 0)) return;
        if (id == ID_COMM_START_CARD_ACQ) return;
    }
    if (id != ID_COMM_START_HDD_ACQ && id != ID_COMM_START_HDD_CARD_ACQ) return;
    // During a recording the HDD start toggles Pause.
    if (IsDataFileOpen())
        OnCommPause();
    else
        m_pThreadInfo->m_Events.Set(CThreadInfo::EvHddRecord);
}

// Stops the card recording, the HDD recording or both, whichever is running, while the acquisition
// itself goes on. The recording argument lets a caller limit the request to one particular
// recording.
void CDocCore::OnCommStopAcq(std::uint64_t recording)
{
    if (!m_pThreadInfo) return;
    const bool open = IsDataFileOpen();
    // No open file and no card recording: there is nothing to stop.
    if (!open && m_nRecorderState != 2) return;
    // A request for another recording than the open one is stale.
    if (recording != CThreadInfo::kAnyRecording && (!open || recording != m_pThreadInfo->m_RecordingSeq.load()))
        return;
    // A card that refuses to stop is reported, but the data file is closed all the same, so the
    // recording still gets its header.
    if (m_nRecorderState == 2 && !StopDevices(DeviceCmd::CardAcq))
        Ui().MessageBox("StopAcq failed!", MsgIcon::Error);
    if (!open) return;
    // Triggers reset and the next name moved on under the file lock, then the close.
    for (auto& c : m_Conds) {
        for (auto& t : c->m_TrgList) t->m_Armed = 0;
        for (auto* list : {&c->m_AdvStartList, &c->m_AdvStopList})
            for (auto& e : *list) e->ResetState();
    }
    // Returns nothing if there is no recording left to hand over; the header is then not written a
    // second time from here.
    if (const std::optional<SHddRecording> rec = m_pThreadInfo->CloseRecording()) FinishRecording(*rec, false);
}

// Completes a closed data file: checks that it is the right one, counts its rows, writes the final
// header and updates the names shown. It uses m_pThreadInfo throughout, so callers run it before
// the context is reset.
void CDocCore::FinishRecording(const SHddRecording& rec, bool afterFault, std::string* note)
{
    const std::string datPath = rec.DataPath();
    const std::string hdrPath = rec.HeaderPath();
    // The part's own ".dat" at its name in the recording's folder (never through a link).
    struct stat st {};
    // With a folder handle the file is looked up through it and, if an identity was noted, must
    // still be the same file. Without one, lstat judges the path itself, so a symbolic link is not
    // taken for the data file.
    const bool ours = rec.folder ? rec.folder->Stat(rec.DataName(), st) == 0 && S_ISREG(st.st_mode) &&
                                       (!rec.datId.IsSet() || IdOf(st) == rec.datId)
                                 : ::lstat(datPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!ours) {
        Ui().MessageBox("Data File not exist!");
        return;
    }
    // At least 1, as the file size is divided by it next.
    const std::uint64_t rowBytes = std::max<std::uint64_t>(rec.rowBytes, 1);
    SHddRecording closed = rec;
    // Rows come from the real file size, not from a counter. The division drops an incomplete last
    // row: 1005 bytes at 10 bytes a row give 100 rows.
    closed.rows = static_cast<std::uint64_t>(st.st_size) / rowBytes;
    LogLine(afterFault ? "Stopped HDD Record (" + hddnames::FileName(datPath) + " ends here)" : "Stopped HDD Record");
    std::vector<int> duplicates;
    std::uint64_t cut = 0;
    const std::string error = m_pThreadInfo->WriteClosedHeader(closed, cut, &duplicates);
    if (!duplicates.empty()) LogLine(DuplicateChannelWarning(duplicates));
    if (cut > 0) {
        const std::string text = m_pThreadInfo->RowsCutText(closed, cut);
        LogLine(text);
        // A caller that passes note shows the text within its own message; otherwise it gets a box
        // here.
        if (note)
            *note = text;
        else
            Ui().MessageBox(text, MsgIcon::Exclamation);
    }
    std::string pane;
    if (!error.empty()) {
        // The header written last is still there and names its rows.
        LogLine(hddnames::FileName(hdrPath) + " keeps its last update (" + std::to_string(closed.described) +
                " rows): " + error);
        pane = error;
        // Without a valid final header there is no last recording to offer, so both paths are
        // emptied together.
        m_HdrPath.clear();
        m_DatPath.clear();
    } else {
        m_RecBasePath = rec.basePath;
        m_HdrPath = hdrPath;
        m_DatPath = datPath;
        // Parts count from 0, so a recording that ended in part 2 has 3 parts.
        m_nRecParts = rec.part + 1;
        m_nPreTrgCount = rec.preCount;
        pane = afterFault ? "ACQ stopped by an error ! (" + PathText(hddnames::FileName(hdrPath)) + ")"
                          : ReplaceArg(LoadResString(IDS_ACQ_OK), PathText(hddnames::FileName(hdrPath)));
        // With AutoSave the results go to their file now; otherwise SaveMax/Min of the
        // recording is offered until it is done.
        if (Settings().AutoSave != 0)
            SaveMaxMin();
        else
            m_MaxMinPending = 1;
        const CRecCnd* master = GetMasterCond();
        if (master && master->HDD_RecFile_Ext != 0) {
            {
                // The lock covers the copy of the name alone and is released before the views are
                // told.
                std::lock_guard<std::mutex> lock(m_pThreadInfo->m_FileLock);
                m_NextBaseName = m_pThreadInfo->m_NextBaseName;
            }
            NotifyViews(kHintNextFileName);
        }
        NotifyViews(kHintLastFileName);
    }
    SetMonitorPaneText(pane);
}

// Takes over a recording that was left without its final header and finishes it as one ended by a
// fault. It does nothing when there is none, so it can be called from several places.
void CDocCore::FinishUnfinished(std::string* note)
{
    if (!m_pThreadInfo) return;
    std::optional<SHddRecording> rec;
    {
        std::lock_guard<std::mutex> lock(m_pThreadInfo->m_FileLock);
        // The swap empties the context's slot, so a second call cannot finish the same recording
        // again. The lock must be gone before FinishRecording, which takes the same non-recursive
        // mutex and would block on it.
        rec.swap(m_pThreadInfo->m_Unfinished);
    }
    if (rec) FinishRecording(*rec, true, note);
}

void CDocCore::OnAcqFileError(std::uint64_t recording, const std::string& text)
{
    if (!m_pThreadInfo) return;
    // The header first, whatever the user does while the message is up.
    std::string note;
    if (recording != 0) FinishUnfinished(&note);
    Ui().MessageBox(note.empty() ? text : text + "\n" + note, MsgIcon::Error);
    // With recording 0 no recording is finished here, so the pane still needs the error text.
    // Otherwise the pane is left to FinishRecording.
    if (recording == 0) SetMonitorPaneText(text);
}

// Handles the end of the worker. After a normal stop it just passes the reason on; after a fault
// it first saves the recording, tells the cause and runs the full stop.
void CDocCore::AcqEnded(AcqEndReason reason, const std::string& text)
{
    if (!m_pThreadInfo) return;
    if (reason != AcqEndReason::Stopped) {
        // The recording with its header first, then the cause, once, while the worker still
        // disarms the recorders; then the stop, which waits for it.
        FinishUnfinished();
        RefreshStatusPanes();
        // A write failure was shown with its file error already.
        TellAcqFault(*m_pThreadInfo, reason, text, true);
        StopAcquisition();
    }
    OnAcquisitionEnded(reason);
}

void CDocCore::AddMark(int flags)
{
    if (!m_pThreadInfo || !IsDataFileOpen()) return;
    // Taken before the memo dialog opens, so the mark sits where the user asked for it and not
    // where the recording has got to when the memo is entered.
    const std::uint64_t position = m_pThreadInfo->m_SamplesWritten.load();
    const std::string timeText = FormatTimeText(std::time(nullptr));
    const std::string fileName = m_pThreadInfo->GetDataFileName();
    std::string memo;
    // Bit 0x8000 asks for a typed memo. Without it the low 16 bits become the memo as a number, so
    // flags of 5 give "5"; since that bit is clear, the number is never negative.
    if (flags & 0x8000) {
        // The dialog shows the point counted from the start of the pre-trigger data: position 1000
        // with 200 pre-trigger rows shows 1200. The mark itself keeps the plain position.
        const std::int64_t point = static_cast<std::int64_t>(position) + m_pThreadInfo->m_PreTrgCount.load();
        if (!AskMarkMemo(fileName, point, memo)) return;
    } else {
        memo = std::to_string(static_cast<std::int16_t>(flags & 0xFFFF));
    }
    m_RecMarks.AddMark(CMPObject(position, timeText, std::string(), memo));
    // Asks for the header to be written again, so that the new mark gets into it without waiting
    // for the recording to close.
    m_pThreadInfo->m_HeaderDue = true;
    LogLine("MARK: " + memo);
}

// Toggles the pause of an open recording. The acquisition and the data file stay as they are; what
// changes is the flag, the log and the header request.
void CDocCore::OnCommPause()
{
    if (!m_pThreadInfo || !IsDataFileOpen()) return;
    const bool paused = !m_pThreadInfo->m_bPaused.load();
    m_pThreadInfo->m_bPaused = paused;
    LogLine(paused ? "Pause" : "Restart");
    // The pause entry is made when recording resumes, with the sample position and clock time of
    // that moment. Pausing alone adds none.
    if (!paused)
        m_RecMarks.AddPause(CMPObject(m_pThreadInfo->m_SamplesWritten.load(), FormatTimeText(std::time(nullptr))));
    m_pThreadInfo->m_HeaderDue = true;
}

// Clears the extremes in the document and in the running acquisition. If the document's copy alone
// were cleared, the next UpdateMaxMin would bring the old extremes back.
void CDocCore::OnResetMaxMin()
{
    for (SCurValue& v : m_CurValues) v.ResetMinMax();
    if (m_pThreadInfo) {
        std::lock_guard<std::mutex> lock(m_pThreadInfo->m_MinMaxLock);
        for (SCurValue& v : m_pThreadInfo->m_MinMax) v.ResetMinMax();
    }
    NotifyViews(kHintCurrentValues);
}

void CDocCore::ShowAcqFileName()
{
    if (!m_pThreadInfo) return;
    {
        // Paths and pre-trigger count are copied under one lock, so that they all belong to the
        // same recording.
        std::lock_guard<std::mutex> lock(m_pThreadInfo->m_FileLock);
        if (m_pThreadInfo->m_DatFile.IsOpen()) {
            m_RecBasePath = m_pThreadInfo->m_Rec.basePath;
            m_HdrPath = m_pThreadInfo->m_Rec.HeaderPath();
            m_DatPath = m_pThreadInfo->m_Rec.DataPath();
            m_nPreTrgCount = m_pThreadInfo->m_Rec.preCount;
        }
    }
    SetMonitorPaneText(ReplaceArg(LoadResString(IDS_ACQ_RUNNING), PathText(FileNameOf(m_HdrPath))));
}

void CDocCore::OnChartSlot(int id)
{
    // Slot switching is offered for a single condition; with several, a slot number would not say
    // which recorder is meant.
    if (GetCondCount() > 1 || id < ID_CHART_SLOT1 || id > ID_CHART_SLOT16) return;
    CRecCnd* cnd = GetMasterCond();
    if (!cnd) return;
    // Relies on the slot command ids being consecutive: ID_CHART_SLOT1 gives slot 1, and the id 4
    // above it gives slot 5.
    const int slot = id - ID_CHART_SLOT1 + 1;
    cnd->SetSlotMonitored(slot, cnd->IsSlotMonitored(slot) ? 0 : 1);
    NotifyViews(kHintChannelDisplay);
}

// Switches the digital display of all shown channels together. If at least one is on, all go off;
// if none is, all go on. A mixed state therefore takes two calls to be on everywhere.
void CDocCore::OnDigitWave()
{
    std::vector<CChCnd*> shown;
    for (auto& c : m_Conds) {
        for (auto& ch : c->m_Channels)
            if (ch->ON && ch->GRP) shown.push_back(ch.get());
        // Calculated channels take part only while calculation is on for their condition;
        // otherwise their setting is left alone.
        if (c->CALC)
            for (CCalcChCnd& calc : c->m_CalcCh)
                if (calc.ON && calc.GRP) shown.push_back(&calc);
    }
    bool anyDigit = false;
    for (const CChCnd* ch : shown) anyDigit = anyDigit || ch->DIGIT != 0;
    for (CChCnd* ch : shown) ch->DIGIT = anyDigit ? 0 : 1;
    NotifyViews(kHintDigitWave);
}

// ---- enabling ------------------------------------------------------------------------------

SDocCmdState CDocCore::GetCmdState() const
{
    // Gathers all that decides which commands are enabled into one plain value, so that
    // DocCommandUi can judge without access to the document. Fields that depend on a missing
    // condition, device or acquisition keep their defaults.
    SDocCmdState s;
    s.devices = GetDeviceCount();
    s.conds = GetCondCount();
    s.valid = IsCurUnitValid();
    s.acquiring = IsAcquiring();
    s.remote = m_pThreadInfo && m_pThreadInfo->m_Mode == AcqMode::Remote;
    s.fileOpen = IsDataFileOpen();
    s.paused = m_pThreadInfo && m_pThreadInfo->m_bPaused.load();
    s.state = m_nRecorderState;
    s.leftArmed = IsAnyLeftArmed();
    // Starts as true only when there are devices, because the loop below would otherwise leave an
    // empty document with all card states valid.
    s.allCardStatusValid = !m_Devices.empty();
    for (const auto& d : m_Devices) s.allCardStatusValid = s.allCardStatusValid && d->IsCardStatusValid();
    const CDevice* curDev = GetCurDevice();
    s.curCardStatusValid = curDev && curDev->IsCardStatusValid();
    std::vector<int> roles;
    for (const auto& c : m_Conds) {
        roles.push_back(c->SYNC);
        s.anyOnChannel = s.anyOnChannel || c->HasOnChannel();
        s.anyBalanceable = s.anyBalanceable || c->HasBalanceChannel();
    }
    s.rolesFit = RolesFit(roles);
    const CRecCnd* cur = GetCurCond();
    if (cur) {
        s.curBalanceable = cur->HasBalanceChannel();
        s.curHddLvlTrg = cur->HDD_LVL_TRG != 0;
        for (const CSlotInfo& slot : cur->m_Slots) s.curHasXcpSlot = s.curHasXcpSlot || slot.m_Type == 11;
    }
    if (curDev) {
        s.curHasCanP = !curDev->m_CanPDB.empty();
        s.curHasCanQ = !curDev->m_CanQDB.empty();
        s.curHasCanFD = !curDev->m_CanQ12DB.empty();
    }
    s.docModified = IsDocModified();
    s.curValueTable = !m_CurValues.empty();
    if (m_pThreadInfo) {
        s.relayAttached = m_pThreadInfo->IsRelayAttached();
        s.watchdog = m_pThreadInfo->m_nWatchDog;
    }
    if (const CRecCnd* master = GetMasterCond())
        for (int slot = 1; slot <= 16; ++slot) {
            // Slots are numbered 1 to 16 and the arrays from 0, so slot 16 goes to index 15.
            s.slotRecorded[static_cast<std::size_t>(slot - 1)] = master->IsSlotRecorded(slot);
            s.slotMonitored[static_cast<std::size_t>(slot - 1)] = master->IsSlotMonitored(slot);
        }
    s.chartShowsMonitored = ChartShowsMonitored();
    s.printableView = HasPrintableView();
    for (const auto& c : m_Conds) {
        // The same test as in OnDigitWave: a channel counts when it is ON, shown and digital, so
        // the menu mark agrees with what the command would do.
        for (const auto& ch : c->m_Channels) s.anyDigit = s.anyDigit || (ch->ON && ch->GRP && ch->DIGIT);
        if (c->CALC)
            for (const CCalcChCnd& calc : c->m_CalcCh) s.anyDigit = s.anyDigit || (calc.ON && calc.GRP && calc.DIGIT);
    }
    return s;
}

// The rules in DocCommandUi decide first; the checks after it can take the enabling away but not
// grant it. Unknown ids pass through unchanged.
SCmdUi CDocCore::CommandUi(int id) const
{
    SCmdUi ui = DocCommandUi(id, GetCmdState());
    if (ui.known && !IsDocCommandBuilt(id)) ui.enabled = false;
    // No command runs in the middle of another that waits for the recorders.
    if (ui.known && IsInDeviceWait()) ui.enabled = false;
    return ui;
}

// Single entry for commands by id. True means that the command was known, enabled and called, not
// that it succeeded, since results such as that of LoadCnd are dropped.
bool CDocCore::RunCommand(int id)
{
    // Checked at the time of the call, so a request that does not come from a menu, such as one
    // from OnExtInput, obeys the same enabling rules.
    if (!IsCommandEnabled(id)) return false;
    if (id >= ID_CHART_SLOT1 && id <= ID_CHART_SLOT16) {
        OnChartSlot(id);
        return true;
    }
    switch (id) {
    case ID_COMM_LOAD_CND: (void)LoadCnd(); return true;
    case ID_COMM_WRITE_CND: (void)WriteCnd(); return true;
    case ID_COMM_GOTO_ARMED: OnCommGotoArmed(); return true;
    case ID_COMM_STOP_ARMED: OnCommStopArmed(); return true;
    case ID_COMM_REMOTE_CONTROL: OnRemoteControl(); return true;
    case ID_COMM_START_HDD_CARD_ACQ:
    case ID_COMM_START_HDD_ACQ:
    case ID_COMM_START_CARD_ACQ: OnCommStartAcq(id); return true;
    case ID_COMM_STOP_ACQ: OnCommStopAcq(); return true;
    case ID_COMM_MARK: AddMark(kMarkFromMenu); return true;
    case ID_COMM_PAUSE: OnCommPause(); return true;
    case ID_RESET_MAXMIN: OnResetMaxMin(); return true;
    case ID_WINDOW_CONDITION_SETTING: OnConditionSetting(); return true;
    case ID_WINDOW_MONITOR_CHART: OnMonitorChart(); return true;
    case ID_DIGIT_WAVE: OnDigitWave(); return true;
    case ID_COMM_BALANCE_ALL: OnCommBalanceAll(); return true;
    case ID_COMM_BALANCE_CH: OnCommBalanceCh(); return true;
    case ID_COMM_RTC: OnCommRtc(); return true;
    case ID_COMM_CARD_INFO: OnCardInfo(); return true;
    case ID_COMM_FILE_TRANSFER: OnCommFileTransfer(); return true;
    case ID_OPTION_CANP_SETTING: OnCanSetting(ECanSetting::P); return true;
    case ID_OPTION_CANQ_SETTING: OnCanSetting(ECanSetting::Q); return true;
    case ID_OPTION_CANFD_SETTING: OnCanSetting(ECanSetting::FD); return true;
    case ID_OPTION_XCP_SET: OnOptionXcpSet(); return true;
    case ID_COMM_WATCHDOG_START: OnCommWatchDogStart(); return true;
    case ID_OPTION_ADV_TRIGGER: OnOptionAdvTrigger(); return true;
    case ID_FILE_EXPORT_CAL: OnFileExportCal(); return true;
    case ID_FILE_IMPORT_CAL: OnFileImportCal(); return true;
    case ID_FILE_SAVE_AS_CND: OnFileSaveAsCnd(); return true;
    default: return false;
    }
}

// ---- external inputs, relay and advanced triggers --------------------------------------------

void CDocCore::OnExtInput(ExtInputAction action)
{
    // An id of 0 means that the action has no command and is ignored.
    if (const int id = ExtInputCommandId(action)) (void)RunCommand(id);
}

void CDocCore::OnCommWatchDogStart()
{
    if (!m_pThreadInfo || !m_pThreadInfo->IsRelayAttached()) return;
    const CRecCnd* cur = GetCurCond();
    // The setting is scaled by 0.001, so 1500 gives a period of 1.5. Without a current condition
    // the period is 0.
    const double period = cur ? cur->DOG_TIMER[0] * 0.001 : 0.0;
    const std::string device = Settings().NI6525_DeviceName;
    // What the relay reports becomes a log line of this acquisition.
    CNI6525Ctrl::Notify notify = [sink = std::weak_ptr<CAcqSink>(m_pSink),
                                  acqNo = m_pThreadInfo->m_nAcqNo](int message, const std::string& text) {
        if (message != kRelayLogMessage) return;
        // Delivery is deferred through the UI, and the text is copied into the call. The sink is
        // held weakly, so a late report neither keeps it alive nor fails when it is gone; the
        // acquisition number tells the sink which run it belongs to.
        Ui().CallAfter([sink, acqNo, text] {
            SAcqMessage m{AcqMsg::Log};
            m.text = text;
            if (auto s = sink.lock()) s->Deliver(acqNo, m);
        });
    };
    bool opened = false;
    {
        // The lock covers the call to the relay alone; the log line for a failure is written after
        // it is released.
        std::lock_guard<std::mutex> relay(m_pThreadInfo->m_RelayLock);
        opened = m_pThreadInfo->m_pRelay->OpenAndWrite(device, period, 1, std::move(notify), kRelayLogMessage);
    }
    if (!opened) LogLine(NI6525MissingText(device));
}

void CDocCore::OnOptionAdvTrigger()
{
    CRecCnd* cnd = GetCurCond();
    // Not while acquiring: the worker took its copies of these lists at the start and would not
    // see the change.
    if (!cnd || m_pThreadInfo || !DocDialogs().advTrigger) return;
    // The dialog works on copies, so cancelling it leaves the condition and its modified state
    // untouched.
    CRecCnd::MonitorList start, stop;
    for (const auto& e : cnd->m_AdvStartList) start.push_back(std::make_unique<CMonitorCh>(*e));
    for (const auto& e : cnd->m_AdvStopList) stop.push_back(std::make_unique<CMonitorCh>(*e));
    if (!DocDialogs().advTrigger(*cnd, start, stop, DocumentWindow())) return;
    // Both lists are replaced as a whole once the dialog is accepted, so entries removed there
    // disappear here too.
    cnd->m_AdvStartList.clear();
    cnd->m_AdvStopList.clear();
    for (const auto& e : start) cnd->m_AdvStartList.push_back(std::make_unique<CMonitorCh>(*e));
    for (const auto& e : stop) cnd->m_AdvStopList.push_back(std::make_unique<CMonitorCh>(*e));
    SetDocModified(true);
}
