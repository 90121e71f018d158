/*
 * Runs each CAN setting dialog modally and, however it was closed, asks it afterwards whether a
 * card's database changed.
 */
#include "editor/CanSetDialogs.h"

#include "editor/CCANSetDlg.h"
#include "editor/CCANSetDlg_Q.h"

bool ShowCanPSettingDialog(wxWindow* parent, CDevice* device)
{
    CCANSetDlg dlg(device, parent);
    dlg.ShowModal();
    return dlg.IsDbChanged();
}

bool ShowCanQSettingDialog(wxWindow* parent, CDevice* device, bool canFd)
{
    CCANSetDlg_Q dlg(device, canFd, parent);
    dlg.ShowModal();
    return dlg.IsDbChanged();
}
