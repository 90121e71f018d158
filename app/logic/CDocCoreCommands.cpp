// CDocCore: balance, clock, card and CAN commands, XCP, and the status panes' state.
#include "app/logic/CDocCore.h"

#include "app/logic/AppSettings.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "res/resource.h"

using namespace qvres;

// ---- balance -------------------------------------------------------------------------------

bool CDocCore::AskReadResiduals()
{
    // True means the user said Yes and the condition setting was called. Both balance commands
    // then return at once, which leaves an acquisition they stopped earlier stopped.
    if (Ui().MessageBox("Bad balance residual value exist !\nDo you want to read it?", MsgIcon::Exclamation,
                        MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    OnConditionSetting();
    return true;
}

// Balances the recorders one after another with the acquisition stopped. The first recorder that
// fails ends the command: those after it are not balanced and the acquisition is not started
// again.
void CDocCore::OnCommBalanceAll()
{
    // Held in a named local so that what BeginCommand returned lasts until this function returns,
    // whichever way it leaves.
    const auto command = BeginCommand("Balance All");
    const bool wasAcquiring = IsAcquiring();
    if (wasAcquiring) StopAcquisition();
    // This value stands in the pane until a real state replaces it, so both the failure path and
    // the normal end read the states back.
    m_nRecorderState = 10;
    RefreshStatusPanes();
    // Index of the first recorder whose residual exceeds the limit, or -1. If recorders 1 and 3
    // are both over it, bad stays 1 and recorder 3 is balanced but no longer checked, because one
    // question covers them all.
    int bad = -1;
    for (int i = 0; i < GetDeviceCount(); ++i) {
        CRecCnd* cnd = GetCond(i);
        if (!cnd || !cnd->HasBalanceChannel()) continue;
        if (!m_Devices[static_cast<std::size_t>(i)]->DoBalance(*cnd)) {
            // The state read back first, so that the pane does not stay at "BAL".
            ReadRecorderStates();
            RefreshStatusPanes();
            Ui().MessageBox(WithRecorderNotes("Do Balance failed!"), MsgIcon::Error);
            return;
        }
        if (bad < 0 && !cnd->CheckBalanceResidual(Settings().BalWarnPercent)) bad = i;
    }
    ReadRecorderStates();
    RefreshStatusPanes();
    NotifyViews(kHintBalanceRead);
    if (bad >= 0 && AskReadResiduals()) return;
    // Only the fact that it was acquiring was kept, so the restart asks for Armed mode whatever
    // mode ran before.
    if (wasAcquiring) (void)StartAcquisition(AcqMode::Armed, false);
}

void CDocCore::OnCommBalanceCh()
{
    CDevice* device = GetCurDevice();
    CRecCnd* cnd = GetCurCond();
    // Checked before the acquisition is stopped, so a missing recorder, condition or dialog leaves
    // a running acquisition alone.
    if (!device || !cnd || !DocDialogs().selectBalanceChannels) return;
    const auto command = BeginCommand("Balance Ch");
    const bool wasAcquiring = IsAcquiring();
    if (wasAcquiring) StopAcquisition();
    std::vector<int> selection;
    // A cancelled dialog skips the balancing but still reaches the restart at the end.
    if (DocDialogs().selectBalanceChannels(*cnd, MonitorWindow(), selection)) {
        m_nRecorderState = 10;
        RefreshStatusPanes();
        // The result is kept for later: the state is read back and the pane refreshed before the
        // failure message waits for the user.
        const bool balanced = device->DoBalance(*cnd, &selection);
        int state = -1;
        // If the link cannot be opened, the status is still asked for, with handle 0, and its
        // answer becomes the state.
        const QvHandle handle = device->EnsureLink() ? device->m_Handle : 0;
        RunDeviceWait("Reading the recorder's state...", [&] { state = Kbt().GetStatus(handle); });
        m_nRecorderState = state;
        // Keeps the list of states in step with the current recorder's own state. The list may be
        // shorter than the unit number, hence the range check.
        if (m_nCurUnit >= 0 && static_cast<std::size_t>(m_nCurUnit) < m_RecorderStates.size())
            m_RecorderStates[static_cast<std::size_t>(m_nCurUnit)] = state;
        RefreshStatusPanes();
        if (!balanced) {
            Ui().MessageBox(WithRecorderNotes("Do Balance failed!"), MsgIcon::Error);
            return;
        }
        // The balance column shows the new residuals.
        NotifyViews(kHintBalanceRead);
        // Only the selected channels are checked, so an old bad residual on another channel does
        // not raise the question.
        if (!cnd->CheckBalanceResidual(Settings().BalWarnPercent, &selection) && AskReadResiduals()) return;
    }
    if (wasAcquiring) (void)StartAcquisition(AcqMode::Armed, false);
}

// ---- clock, card, File Transfer --------------------------------------------------------------

void CDocCore::OnCommRtc()
{
    // The dialog's buttons and ticks are commands of their own.
    if (DocDialogs().rtc) DocDialogs().rtc(GetCurDevice(), DocumentWindow());
}

void CDocCore::OnCardInfo()
{
    CDevice* device = GetCurDevice();
    if (!device) return;
    const auto command = BeginCommand("Card Info");
    device->ScanCard(DocumentWindow());
}

void CDocCore::OnCommFileTransfer()
{
    if (CDevice* device = GetCurDevice()) ShowFileTransfer(*device);
}

// ---- CAN and XCP ---------------------------------------------------------------------------

void CDocCore::OnCanSetting(ECanSetting kind)
{
    CDevice* device = GetCurDevice();
    if (!device || !DocDialogs().canSetting) return;
    // A false answer from the dialog ends the command here, without closing or scanning.
    if (!DocDialogs().canSetting(*device, kind, DocumentWindow())) return;
    // The recorders' channels changed: the document closes and the recorders are scanned
    // again. Done once this command has returned, because closing deletes the document.
    Ui().CallAfter([post = MainCommandPoster()] {
        // The lambda holds its own copy of the poster and does not capture this, so it does not
        // depend on the document that the close deletes. The close must be posted ahead of the
        // scan.
        if (post) post(ID_FILE_CLOSE);
        Ui().MessageBox("Please Scan again.", MsgIcon::Exclamation);
        if (post) post(ID_COMM_SCAN);
    });
}

void CDocCore::OnOptionXcpSet()
{
    CDevice* device = GetCurDevice();
    const CRecCnd* cnd = GetCurCond();
    if (!device || !cnd || !DocDialogs().startXcp) return;
    const auto command = BeginCommand("XCP Set");
    // Slot numbers start at 1, so the upper bound is included.
    for (int slot = 1; slot <= CRecCnd::kSlotCount; ++slot) {
        if (cnd->GetSlot(slot).m_Type != 11) continue;
        // The first slot that fails ends the command without the OK message; slots handled before
        // it are not undone here.
        if (!DocDialogs().startXcp(*device, slot)) return;
    }
    Ui().MessageBox("XCP Setting OK!", MsgIcon::Information);
}

// ---- status panes ----------------------------------------------------------------------------

SStatePaneInput CDocCore::StatePaneInput() const
{
    SStatePaneInput in;
    in.valid = IsCurUnitValid();
    in.state = m_nRecorderState;
    // The thread info exists only while acquiring. Without it the remaining fields keep the
    // defaults of the struct.
    if (const CThreadInfo* ctx = m_pThreadInfo.get()) {
        in.acquiring = true;
        in.fileOpen = ctx->IsDataFileOpen();
        in.paused = ctx->m_bPaused.load();
        in.rate = ctx->m_dRate;
        in.samplesWritten = ctx->m_SamplesWritten.load();
        in.subSampE = ctx->m_nSubSamp;
        in.limitSec = ctx->m_nTimeLimit;
    }
    return in;
}

int CDocCore::GetModePaneBitmap() const
{
    // The pointer is tested first because the mode can be read only from a live thread info.
    const bool remote = m_pThreadInfo && m_pThreadInfo->m_Mode == AcqMode::Remote;
    return ModePaneBitmap(IsAcquiring(), remote, IsVoiceCapturing());
}
