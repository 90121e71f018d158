// The "View ACQ Files" dialog: the recordings of a PC folder (their ".hdr" headers) with
// date, test information, memos and sampling rate; a double-click opens the selected one
// in the viewer program (run as [viewer, path], no shell, the given window hidden until it
// ends); "Edit File" edits a recording's texts and name, "Delete " removes recordings.
//
// The caller reads GetFolder and GetViewer back only when ShowModal returns wxID_OK
// ("Close"); Esc ends with wxID_CANCEL.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "datafiles/AcqFileList.h"

class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxUpdateUIEvent;

namespace viewacqdlg {
enum : int {
    IDC_VIEW_FOLDER = 1027,
    IDC_VIEW_FOLDER_BROWSE = 1028,
    IDC_VIEW_LIST = 1029,
    IDC_VIEW_VIEWER = 1030,
    IDC_VIEW_VIEWER_BROWSE = 1031,
    IDC_VIEW_EDIT_FILE = 1120,
    IDC_VIEW_DELETE = 1121,
};
} // namespace viewacqdlg

class CViewAcqFilesDlg : public wxDialog {
public:
    // hideWhileViewing: the window hidden while the viewer runs (the main window).
    CViewAcqFilesDlg(wxWindow* parent, const std::string& folder, const std::string& viewer,
                     wxWindow* hideWhileViewing);

    const std::string& GetFolder() const { return m_Folder; }
    const std::string& GetViewer() const { return m_Viewer; }
    wxListCtrl* GetList() const { return m_List; }
    // The listed recordings in list order.
    const std::vector<SAcqFileInfo>& Rows() const { return m_Rows; }

    // Lists the folder's recordings again, sorted by Date descending.
    void FillFileList();
    // Takes another folder (as the folder chooser does) and lists it.
    void SetFolder(const std::string& folder);
    void SetViewer(const std::string& viewer);
    // Sorts by a column with its flag toggled (a header click).
    void SortByColumn(int column);
    // Selects the rows of these header names only.
    void SelectFiles(const std::vector<std::string>& names);
    std::vector<long> SelectedRows() const;
    // Runs the viewer with the first selected recording; a beep without one.
    void ViewSelected();
    // Edit File and Delete on the selection.
    void EditSelected();
    void DeleteSelected();

private:
    void BuildControls();
    void EndCancel();
    void ShowRows();
    // Each column as wide as its title and its widest text, every column in the list's
    // width (a text too wide is shortened, whole in its tool tip).
    void FitColumns();
    void ShowFolder();
    void ShowViewer();
    void OnBrowseFolder(wxCommandEvent&);
    void OnBrowseViewer(wxCommandEvent&);
    void OnActivated(wxListEvent&);
    void OnColumnClick(wxListEvent&);
    void OnUpdateEdit(wxUpdateUIEvent&);
    void OnUpdateDelete(wxUpdateUIEvent&);

    std::string m_Folder;
    std::string m_Viewer;
    wxWindow* m_HideWhileViewing = nullptr;
    wxListCtrl* m_List = nullptr;
    wxStaticText* m_FolderText = nullptr;
    wxStaticText* m_ViewerText = nullptr;
    std::vector<SAcqFileInfo> m_Rows;
    int m_SortAscending[kAcqColumnCount] = {};
    int m_FittedWidth = 0;   // the list's width the columns were fitted to (0: the screen's)
};
