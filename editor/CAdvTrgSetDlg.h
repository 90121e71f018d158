// "Advanced Trigger Setting": the start and stop trigger lists of a condition in two
// grids (one row per entry, selected as whole rows), the condition's channels in a list,
// "<<" to add the chosen channels to a list and "DEL" to delete its selected rows. An
// edit of X, Logic or Y goes to every selected row of that grid; a click on AND changes
// that row only. The opener fills the two lists before ShowModal and takes them after
// wxID_OK; the dialog owns its entries.
#pragma once

#include "editor/logic/AdvTrgLogic.h"

#include <wx/dialog.h>

#include <memory>

class wxGrid;
class wxGridEvent;
class wxImageList;
class wxListCtrl;

class CAdvTrgSetDlg : public wxDialog {
public:
    enum : int {
        IDD = 181,
        IDC_START_GRID = 1250,
        IDC_STOP_GRID = 1251,
        IDC_CHANNEL_LIST = 1252,
        IDC_START_ADD = 1253,
        IDC_START_DEL = 1254,
        IDC_STOP_ADD = 1255,
        IDC_STOP_DEL = 1256,
    };
    enum Which : int { StartList = 0, StopList = 1 };

    CAdvTrgSetDlg(const CRecCnd::ChannelList& channels, wxWindow* parent);
    ~CAdvTrgSetDlg() override;

    advtrg::TrgList m_StartList;
    advtrg::TrgList m_StopList;

    bool TransferDataToWindow() override;

    wxGrid* GetGrid(int which) const { return m_grids[which]; }
    wxListCtrl* GetChannelList() const { return m_channelList; }
    advtrg::TrgList& List(int which) { return which == StartList ? m_StartList : m_StopList; }
    // Rebuilds a grid from its list.
    void FillGrid(int which);

private:
    void BuildGrid(wxGrid* grid);
    void FillChannelList();
    std::vector<const CChCnd*> ChosenChannels() const;
    void OnAdd(int which);
    void OnDelete(int which);
    void OnCellChanged(wxGridEvent& event);
    void OnCellLeftClick(wxGridEvent& event);
    void OnUpdateAdd(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);
    int WhichGrid(const wxObject* object) const;

    const CRecCnd::ChannelList& m_channels;
    wxGrid* m_grids[2] = {nullptr, nullptr};
    wxListCtrl* m_channelList = nullptr;
    std::unique_ptr<wxImageList> m_images;
};
