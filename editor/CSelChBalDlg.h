// "Select channels to do balance": one check row per channel of the condition that is on
// and balanceable; each row is bound to that channel's flag. The flags (one per channel
// of the list, in list order) start from the profile's "SELCH" when it has one entry per
// channel, and are written back there when the dialog goes, however it closed. OK is
// offered while some flag is set.
#pragma once

#include "model/CRecCnd.h"

#include <wx/dialog.h>

#include <vector>

class CCheckListCtrl;

class CSelChBalDlg : public wxDialog {
public:
    enum : int { IDD = 153, IDC_CHANNEL_LIST = 1101, IDC_ALL_ON = 1150, IDC_ALL_OFF = 1151 };

    CSelChBalDlg(const CRecCnd::ChannelList& channels, wxWindow* parent);
    ~CSelChBalDlg() override;

    // One flag per channel of the list (1: balance it).
    std::vector<int> m_Flags;

    CCheckListCtrl* GetList() const { return m_list; }

private:
    void SetAll(int value);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnOk(wxCommandEvent& event);

    const CRecCnd::ChannelList& m_channels;
    CCheckListCtrl* m_list = nullptr;
};
