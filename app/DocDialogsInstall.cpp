/*
 * Fills the callback table returned by DocDialogs() with functions that open wx dialogs or start
 * XCP on a device, so that its users need not know the dialog classes. InstallDocumentDialogs also
 * runs the calibrator's installer and hands the condition view the function that opens its
 * calibration dialog.
 */
#include "app/DocDialogsInstall.h"

#include "app/CExecCalDlg.h"
#include "app/CMZ640SetDoc.h"
#include "app/logic/DocDialogs.h"
#include "datafiles/CCopyCalibrator.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMZ640SetView.h"
#include "editor/CanSetDialogs.h"
#include "editor/DocumentDialogs.h"
#include "model/CDevice.h"

#include <wx/window.h>

namespace {

// The live calibration of the grid rows chosen, on the current recorder.
bool ShowCalibrationDialog(CMZ640SetView& view, const std::vector<int>& rows, int mode)
{
    CMZ640SetDoc* doc = view.GetSetDoc();
    CMyGridCtrl* grid = view.GetGrid();
    CRecCnd* cond = doc ? doc->GetCurCond() : nullptr;
    CDevice* device = doc ? doc->GetCurDevice() : nullptr;
    if (!grid || !cond || !device)
        return false;
    // Rows without a channel are skipped; when none is left no dialog opens and the result is
    // false, just as after a cancel.
    std::vector<CChCnd*> channels;
    for (int row : rows)
        if (CChCnd* ch = grid->Model().Channel(row))
            channels.push_back(ch);
    if (channels.empty())
        return false;
    CExecCalDlg dlg(*device, *cond, channels, mode, view.GetSetFrame());
    return dlg.ShowModal() == wxID_OK;
}

} // namespace

void InstallDocumentDialogs()
{
    SDocDialogs& d = DocDialogs();
    d.canSetting = [](CDevice& device, ECanSetting kind, void* parent) {
        // The pointer must have become void* from a wxWindow*, because this cast cannot adjust the
        // address of another base class.
        auto* window = static_cast<wxWindow*>(parent);
        // P has a dialog of its own; other kinds share the Q dialog, whose last argument is true
        // only for FD.
        if (kind == ECanSetting::P) return ShowCanPSettingDialog(window, &device);
        return ShowCanQSettingDialog(window, &device, kind == ECanSetting::FD);
    };
    d.startXcp = [](CDevice& device, int slot) { return device.StartXcp(slot); };
    d.selectBalanceChannels = [](CRecCnd& cnd, void* parent, std::vector<int>& selection) {
        return ChooseBalanceChannels(static_cast<wxWindow*>(parent), cnd.m_Channels, selection);
    };
    d.rtc = [](CDevice* device, void* parent) { ShowRtcDialog(static_cast<wxWindow*>(parent), device); };
    d.advTrigger = [](const CRecCnd& cnd, CRecCnd::MonitorList& start, CRecCnd::MonitorList& stop, void* parent) {
        return EditAdvancedTriggers(static_cast<wxWindow*>(parent), cnd.m_Channels, start, stop);
    };
    InstallCopyCalibrator();
    CMZ640SetView::SetCalibrationDialog(&ShowCalibrationDialog);
}
