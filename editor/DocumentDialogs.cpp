#include "editor/DocumentDialogs.h"

#include "editor/CRtcDlg.h"
#include "editor/CSelChBalDlg.h"

void ShowRtcDialog(wxWindow* parent, CDevice* device)
{
    CRtcDlg dlg(device, parent);
    dlg.ShowModal();
}

bool ChooseBalanceChannels(wxWindow* parent, const CRecCnd::ChannelList& channels, std::vector<int>& flags)
{
    CSelChBalDlg dlg(channels, parent);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    flags = dlg.m_Flags;
    return true;
}
