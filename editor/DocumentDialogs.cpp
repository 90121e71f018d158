/*
 * Runs the document's dialogs as local objects and carries their results back to the caller. Flags
 * are copied out only after OK, while trigger lists are moved in and moved back whatever the
 * answer.
 */
#include "editor/DocumentDialogs.h"

#include "editor/CAdvTrgSetDlg.h"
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

bool EditAdvancedTriggers(wxWindow* parent, const CRecCnd::ChannelList& channels, CRecCnd::MonitorList& start,
                          CRecCnd::MonitorList& stop)
{
    CAdvTrgSetDlg dlg(channels, parent);
    // From here until they are moved back, the caller's lists must not be relied on.
    dlg.m_StartList = std::move(start);
    dlg.m_StopList = std::move(stop);
    const bool ok = dlg.ShowModal() == wxID_OK;
    start = std::move(dlg.m_StartList);
    stop = std::move(dlg.m_StopList);
    return ok;
}
