/*
 * Runs three modal dialogs on behalf of the grid, each in the same way: the data is copied into
 * the dialog's members before ShowModal and copied back after OK. On any other result the method
 * returns false and the caller's data stays as it was.
 */
#include "editor/CChannelDialogs.h"

#include "editor/CCalcChSetDlg.h"
#include "editor/CFVAmpSetDlg.h"
#include "editor/CQT27SettingDlg.h"

#include <algorithm>

bool CChannelDialogs::EditCalcChannel(wxWindow* parent, condgrid::SCalcDialogData& data)
{
    CCalcChSetDlg dlg(data.number, parent);
    dlg.m_strName = data.name;
    dlg.m_nFunc = data.func;
    dlg.m_strUnit = data.unit;
    dlg.m_dMax = data.max;
    dlg.m_dMin = data.min;
    dlg.m_Args = data.params;
    if (dlg.ShowModal() != wxID_OK)
        return false;
    data.name = dlg.m_strName;
    data.func = dlg.m_nFunc;
    data.unit = dlg.m_strUnit;
    data.max = dlg.m_dMax;
    data.min = dlg.m_dMin;
    data.params = dlg.m_Args;
    return true;
}

bool CChannelDialogs::EditFvAmp(wxWindow* parent, condgrid::SFvDialogData& data)
{
    CFVAmpSetDlg dlg(data.channel, data.firstPair, parent);
    dlg.m_fin = data.fin;
    dlg.m_fme = data.fme;
    // The dialog holds 16-bit values; clamping turns 40000 into 32767, where a bare cast would
    // wrap it to -25536.
    dlg.m_fdv = static_cast<std::int16_t>(std::clamp(data.fdv, -32768, 32767));
    dlg.m_fsm = static_cast<std::int16_t>(std::clamp(data.fsm, -32768, 32767));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    data.fin = dlg.m_fin;
    data.fme = dlg.m_fme;
    data.fdv = dlg.m_fdv;
    data.fsm = dlg.m_fsm;
    return true;
}

bool CChannelDialogs::EditBridge(wxWindow* parent, condgrid::SBridgeDialogData& data)
{
    // The choices only go in, through the constructor; the chosen text comes back in bof.
    CQT27SettingDlg dlg(data.bofChoices, parent);
    dlg.m_strBOF = data.bof;
    dlg.m_nBIS = data.bis;
    dlg.m_nEXV = data.exv;
    if (dlg.ShowModal() != wxID_OK)
        return false;
    data.bof = dlg.m_strBOF;
    data.bis = dlg.m_nBIS;
    data.exv = dlg.m_nEXV;
    return true;
}
