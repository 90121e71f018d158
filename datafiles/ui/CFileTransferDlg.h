// The modal "File Transfer" dialog over one recorder's memory card: the card's folders as
// a tree, the data files of the chosen folder, the recording files of a PC folder, and the
// Copy, Move, DEL and Format buttons. The work is done by CFileTransferCtl; this window
// shows its state and forwards the user's clicks. The profile section is read when the
// dialog is made and written when it goes.
//
//   CFileTransferDlg dlg(device, parent);
//   dlg.ShowModal();   // scans the card first; without a card it ends at once
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/treebase.h>

#include <map>
#include <memory>
#include <vector>

#include "datafiles/CFileTransferCtl.h"

class CDevice;
class CDeviceCardOps;
class wxButton;
class wxCheckBox;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTreeCtrl;
class wxTreeEvent;
class wxUpdateUIEvent;

namespace transferdlg {
// Control ids of the dialog.
enum : int {
    IDC_CARD_TREE = 1055,
    IDC_SOURCE_LIST = 1056,
    IDC_TARGET_LIST = 1057,
    IDC_TARGET_FOLDER = 1058,
    IDC_TARGET_BROWSE = 1059,
    IDC_CARD_FOLDER = 1060,
    IDC_COPY = 1061,
    IDC_MOVE = 1062,
    IDC_DEL = 1063,
    IDC_FORMAT = 1064,
    IDC_CALIBRATION = 1065,
    IDC_CAL_FILE = 1066,
    IDC_CAL_BROWSE = 1067,
};
} // namespace transferdlg

class CFileTransferDlg : public wxDialog, private IFileTransferView {
public:
    CFileTransferDlg(CDevice& device, wxWindow* parent);
    ~CFileTransferDlg() override;

    // Scans the card; shows "The memory card does not exist !" and returns wxID_CANCEL
    // without showing the dialog when that fails.
    int ShowModal() override;
    // Where a cancelled card command is told (the document's log).
    void SetLog(std::function<void(const std::string&)> log);

    CFileTransferCtl& Controller() { return *m_Ctl; }
    wxTreeCtrl* GetTree() const { return m_Tree; }
    wxListCtrl* GetSourceList() const { return m_Source; }
    wxListCtrl* GetTargetList() const { return m_Target; }
    // The item data of the source list's selected items, in list order.
    std::vector<int> SelectedSourceItems() const;
    // Selects the source items whose names (card text) are given; the others are unselected.
    void SelectSourceItems(const std::vector<std::string>& names);
    // Selects the tree item of a card folder path ("" the root, "DATA\SUB\").
    bool SelectCardFolder(const std::string& path);

    // Shows the controller's state again: tree, both lists, folder texts, calibration.
    void RefreshAll();

private:
    void BuildControls();
    void SetupColumns(wxListCtrl* list);
    // Each column as wide as its title and its widest text.
    void FitColumns(wxListCtrl* list);
    void FillTree();
    void FillList(wxListCtrl* list, const CTransferList& model);
    void ShowCalibration();
    void ShowTargetFolder();

    void OnTreeSelChanged(wxTreeEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnTransfer(wxCommandEvent& event);
    void OnFormat(wxCommandEvent& event);
    void OnBrowseTarget(wxCommandEvent& event);
    void OnCalibrationClicked(wxCommandEvent& event);
    void OnBrowseCalFile(wxCommandEvent& event);
    void OnUpdateTransfer(wxUpdateUIEvent& event);

    // IFileTransferView
    void SetBusy(bool busy) override;
    void* Owner() override;

    std::unique_ptr<CDeviceCardOps> m_Ops;
    std::unique_ptr<CFileTransferCtl> m_Ctl;
    std::unique_ptr<wxImageList> m_Images;
    wxTreeCtrl* m_Tree = nullptr;
    wxListCtrl* m_Source = nullptr;
    wxListCtrl* m_Target = nullptr;
    wxStaticText* m_CardFolder = nullptr;
    wxStaticText* m_TargetFolder = nullptr;
    wxCheckBox* m_Calibration = nullptr;
    wxStaticText* m_CalFile = nullptr;
    wxButton* m_CalBrowse = nullptr;
    std::vector<wxTreeItemId> m_TreeIds;   // per model item
    bool m_Filling = false;
};
