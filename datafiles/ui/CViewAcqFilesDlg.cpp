/*
 * Shows the ACQ recordings of one folder in a report list and lets the user sort, view, edit and
 * delete them. Row i of the list shows m_Rows[i], and the selection, edit and delete code rests on
 * that match, so whatever reorders or reloads m_Rows must rebuild the list through ShowRows. A new
 * folder, and the end of a deletion, go through FillFileList, which reads the disk again; a header
 * click sorts the rows in memory, and an edit updates its one row in place. The folder and viewer
 * paths live in members that the labels merely mirror.
 */
#include "datafiles/ui/CViewAcqFilesDlg.h"

#include <unistd.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/clntdata.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "datafiles/ui/CEditFileDlg.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/ListColumns.h"
#include "model/ui/UiHelpers.h"

using namespace viewacqdlg;

namespace {

struct SAcqListColumn {
    const char* title;
    int width;   // in "0" characters
    wxListColumnFormat align;
};
// Indexed by the EAcqColumn value, so the order must match that enum; column 0 must stay the file
// name, which ShowRows inserts as the item's own text. The widths are also the least widths
// FitColumns asks for.
const SAcqListColumn kAcqListColumns[kAcqColumnCount] = {
    {"FileName", 30, wxLIST_FORMAT_LEFT}, {"Date", 20, wxLIST_FORMAT_CENTRE}, {"TestInfo", 40, wxLIST_FORMAT_LEFT},
    {"Memo1", 30, wxLIST_FORMAT_LEFT},    {"Memo2", 30, wxLIST_FORMAT_LEFT}, {"SamplingRate", 10, wxLIST_FORMAT_RIGHT},
};

// The empty test comes first because back() on an empty string is undefined. "/data" and "/data/"
// both give "/data/a.hdr" for "a.hdr"; an empty folder gives "a.hdr", relative to the current
// directory.
std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

CViewAcqFilesDlg::CViewAcqFilesDlg(wxWindow* parent, const std::string& folder, const std::string& viewer,
                                   wxWindow* hideWhileViewing)
    : wxDialog(parent, wxID_ANY, "View ACQ Files", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Folder(folder), m_Viewer(viewer), m_HideWhileViewing(hideWhileViewing)
{
    // The controls come first: the next three calls write to the labels and the list made here.
    BuildControls();
    ShowFolder();
    ShowViewer();
    FillFileList();
}

void CViewAcqFilesDlg::BuildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    // A label, the path after a blank, and "..." to choose another.
    auto pathRow = [this](const char* label, int textId, int buttonId, wxStaticText*& text) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        // The label pointer is handed back through the reference, which sets m_FolderText or
        // m_ViewerText. Without auto-resize the label keeps the width the sizer gives it, so a
        // long path is shortened in the middle instead of widening the row.
        text = new wxStaticText(this, textId, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
        row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        row->Add(new wxButton(this, buttonId, "...", wxDefaultPosition, wxSize(40, -1)), 0, wxALIGN_CENTER_VERTICAL);
        return row;
    };
    top->Add(pathRow("Folder :", IDC_VIEW_FOLDER, IDC_VIEW_FOLDER_BROWSE, m_FolderText), 0, wxEXPAND | wxALL, 8);

    top->Add(new wxStaticText(this, wxID_ANY, "Double_click to view a selected file :"), 0, wxLEFT | wxRIGHT, 8);
    m_List = new wxListCtrl(this, IDC_VIEW_LIST, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    for (int c = 0; c < kAcqColumnCount; ++c)
        m_List->AppendColumn(kAcqListColumns[c].title, kAcqListColumns[c].align,
                             ListZeroWidth(m_List, kAcqListColumns[c].width));
    // m_FittedWidth is still 0 here, so the columns are fitted to the screen; their sum then
    // decides the list's least width.
    FitColumns();
    int total = 0;
    for (int c = 0; c < kAcqColumnCount; ++c) total += m_List->GetColumnWidth(c);
    // Every column in view, as far as the screen allows.
    const int room = wxGetClientDisplayRect().width - 48;
    // The columns, a vertical scroll bar and the list's frame.
    const int width = total + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_List) + ListZeroWidth(m_List, 4);
    // The wanted width is cut to the screen, but never below 60 zeros. On a display 1280 wide room
    // is 1232: columns needing 1500 in all get 1232, those needing 900 get 900.
    m_List->SetMinSize(wxSize(std::max(std::min(width, room), ListZeroWidth(m_List, 60)), 18 * m_List->GetCharHeight()));
    top->Add(m_List, 1, wxEXPAND | wxALL, 8);
    ShowCutTextsInToolTips(m_List);

    top->Add(pathRow("Viewer Program :", IDC_VIEW_VIEWER, IDC_VIEW_VIEWER_BROWSE, m_ViewerText), 0,
             wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_VIEW_EDIT_FILE, "Edit File"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, IDC_VIEW_DELETE, "Delete "), 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "Close"));
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // From now on the columns fit the list's width, also when the user resizes the window.
    m_FittedWidth = m_List->GetClientSize().x;
    // The fitting waits until the size event has been handled, when the client width is settled.
    // The width is compared again at that point because several size events may queue several
    // calls; the first one fits and records the width, and the rest then find nothing to do.
    m_List->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (event.GetSize().x != m_FittedWidth)
            CallAfter([this] {
                if (m_List->GetClientSize().x != m_FittedWidth)
                    FitColumns();
            });
    });

    // Esc and the window's close box end with Cancel (the choices are not taken back),
    // never through the "Close" button.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndCancel();
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndCancel(); });
    Bind(wxEVT_BUTTON, &CViewAcqFilesDlg::OnBrowseFolder, this, IDC_VIEW_FOLDER_BROWSE);
    Bind(wxEVT_BUTTON, &CViewAcqFilesDlg::OnBrowseViewer, this, IDC_VIEW_VIEWER_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelected(); }, IDC_VIEW_EDIT_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, IDC_VIEW_DELETE);
    Bind(wxEVT_UPDATE_UI, &CViewAcqFilesDlg::OnUpdateEdit, this, IDC_VIEW_EDIT_FILE);
    Bind(wxEVT_UPDATE_UI, &CViewAcqFilesDlg::OnUpdateDelete, this, IDC_VIEW_DELETE);
    m_List->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CViewAcqFilesDlg::OnActivated, this);
    m_List->Bind(wxEVT_LIST_COL_CLICK, &CViewAcqFilesDlg::OnColumnClick, this);
}

// EndModal is valid only while the dialog runs modally; a dialog opened with Show is just hidden.
void CViewAcqFilesDlg::EndCancel()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CViewAcqFilesDlg::ShowFolder() { m_FolderText->SetLabel(" " + PathToWx(m_Folder)); }
void CViewAcqFilesDlg::ShowViewer() { m_ViewerText->SetLabel(" " + PathToWx(m_Viewer)); }

void CViewAcqFilesDlg::FillFileList()
{
    CBusyCursor busy;
    // An Edit File that a killed run left half done is finished before the list is read.
    RecoverFolder(m_Folder);
    m_Rows = ListAcqFiles(m_Folder);
    // 0 stands for descending, the order the fresh list is in, so the first click on Date turns it
    // to ascending. The other columns keep their flags through a reload.
    m_SortAscending[static_cast<int>(EAcqColumn::Date)] = 0;
    ShowRows();
}

// Rebuilds the list from m_Rows in its present order. As the items are deleted, the selection is
// lost; the freeze keeps the half-filled list from being drawn.
void CViewAcqFilesDlg::ShowRows()
{
    m_List->Freeze();
    m_List->DeleteAllItems();
    for (std::size_t i = 0; i < m_Rows.size(); ++i) {
        const long item = m_List->InsertItem(static_cast<long>(i), PathToWx(m_Rows[i].fileName));
        for (int c = 1; c < kAcqColumnCount; ++c)
            m_List->SetItem(item, c, ToWx(AcqColumnText(m_Rows[i], static_cast<EAcqColumn>(c))));
    }
    FitColumns();
    m_List->Thaw();
}

void CViewAcqFilesDlg::FitColumns()
{
    std::vector<int> least;
    for (const SAcqListColumn& c : kAcqListColumns) least.push_back(ListZeroWidth(m_List, c.width));
    // Every column in view: within the list's width less a vertical scroll bar; before the
    // list has its size, within the width the screen allows it, less its frame too.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_List);
    int room = wxGetClientDisplayRect().width - 48 - scrollBar - ListZeroWidth(m_List, 4);
    // Once the list has been laid out its real client width counts. Recording it before fitting
    // tells the size handler that this width is done. With a client width of 900 and a scroll bar
    // of 15, the columns share 885.
    if (m_FittedWidth > 0) {
        m_FittedWidth = m_List->GetClientSize().x;
        room = m_FittedWidth - scrollBar;
    }
    FitListColumns(m_List, least, {}, room);
}

void CViewAcqFilesDlg::SetFolder(const std::string& folder)
{
    // FillFileList reads m_Folder, so the member is set before the list is filled.
    m_Folder = folder;
    ShowFolder();
    FillFileList();
}

void CViewAcqFilesDlg::SetViewer(const std::string& viewer)
{
    m_Viewer = viewer;
    ShowViewer();
}

void CViewAcqFilesDlg::SortByColumn(int column)
{
    // A click beside the last column can arrive as -1, which must not index the flags.
    if (column < 0 || column >= kAcqColumnCount)
        return;
    // The flags start at 0, so the first click on a column sorts it ascending and the next one
    // descending.
    m_SortAscending[column] = !m_SortAscending[column];
    SortAcqFiles(m_Rows, static_cast<EAcqColumn>(column), m_SortAscending[column] != 0);
    ShowRows();
}

std::vector<long> CViewAcqFilesDlg::SelectedRows() const
{
    std::vector<long> rows;
    // The search starts before row 0 and moves down, so the result is ascending and front() is the
    // topmost selected row.
    for (long i = m_List->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = m_List->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(i);
    return rows;
}

void CViewAcqFilesDlg::SelectFiles(const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < m_Rows.size(); ++i) {
        const bool on = std::find(names.begin(), names.end(), m_Rows[i].fileName) != names.end();
        m_List->SetItemState(static_cast<long>(i), on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
}

void CViewAcqFilesDlg::ViewSelected()
{
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || rows.front() >= static_cast<long>(m_Rows.size())) {
        Ui().Beep();
        return;
    }
    // With several rows selected, just the topmost is viewed.
    const std::string path = JoinFolder(m_Folder, m_Rows[static_cast<std::size_t>(rows.front())].fileName);
    (void)RunProgram({m_Viewer, path}, m_HideWhileViewing, true, true);
}

void CViewAcqFilesDlg::EditSelected()
{
    const std::vector<long> rows = SelectedRows();
    if (rows.empty() || rows.front() >= static_cast<long>(m_Rows.size())) {
        Ui().Beep();
        return;
    }
    // A reference into m_Rows: nothing may reload or sort m_Rows before this method ends, or the
    // writes below would hit a dead or a different row.
    SAcqFileInfo& row = m_Rows[static_cast<std::size_t>(rows.front())];
    std::string content;
    // A header that can't be read is reported before the edit dialog opens; the dialog's fields
    // are filled from the row, not from this text.
    const std::string readError = ReadSmallTextFile(JoinFolder(m_Folder, row.fileName), content);
    if (!readError.empty()) {
        Ui().MessageBox(readError, MsgIcon::Error);
        return;
    }
    CEditFileDlg dlg(this);
    dlg.m_FileName = row.fileName;
    SplitTestInfo(row.testInfo, dlg.m_TestInfo1, dlg.m_TestInfo2, dlg.m_TestInfo3);
    dlg.m_Memo1 = row.memo1;
    dlg.m_Memo2 = row.memo2;
    if (dlg.ShowModal() != wxID_OK)
        return;
    SAcqFileEdit edit;
    edit.newName = dlg.m_FileName;
    edit.testInfo = JoinTestInfo(dlg.m_TestInfo1, dlg.m_TestInfo2, dlg.m_TestInfo3);
    edit.memo1 = dlg.m_Memo1;
    edit.memo2 = dlg.m_Memo2;
    std::string newName;
    const std::string error = EditAcqFile(m_Folder, row.fileName, edit, newName);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return;
    }
    // Reached only after EditAcqFile reported no error. The row takes the name handed back, not
    // the one typed, and the texts as HeaderLineText gives them. It keeps its place and selection,
    // even if the list was sorted by a column that has now changed.
    row.fileName = newName;
    row.testInfo = HeaderLineText(edit.testInfo);
    row.memo1 = HeaderLineText(edit.memo1);
    row.memo2 = HeaderLineText(edit.memo2);
    const long item = rows.front();
    m_List->SetItemText(item, PathToWx(row.fileName));
    for (int c = 1; c < kAcqColumnCount; ++c)
        m_List->SetItem(item, c, ToWx(AcqColumnText(row, static_cast<EAcqColumn>(c))));
    FitColumns();
}

void CViewAcqFilesDlg::DeleteSelected()
{
    const std::vector<long> rows = SelectedRows();
    if (rows.empty())
        return;
    if (Ui().MessageBox("Do you want to delete selected files ?", MsgIcon::Question, MsgButtons::OkCancel) !=
        MsgResult::Ok)
        return;
    // m_Rows stays unchanged during the loop, so the row numbers collected earlier remain right
    // while files go.
    for (long r : rows)
        if (r < static_cast<long>(m_Rows.size()))
            DeleteAcqFile(m_Folder, m_Rows[static_cast<std::size_t>(r)].fileName);
    FillFileList();
}

void CViewAcqFilesDlg::OnBrowseFolder(wxCommandEvent&)
{
    CFolderDlg dlg;
    dlg.m_Path = m_Folder;
    if (dlg.DoModal(this))
        SetFolder(dlg.m_Path);
}

void CViewAcqFilesDlg::OnBrowseViewer(wxCommandEvent&)
{
    wxFileDialog dlg(this, "Select a viewer program", wxString(), PathToWx(m_Viewer),
                     "exe files(*.exe)|*.exe|All files (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Index 1 is "All files", as programs here need not end in .exe.
    dlg.SetFilterIndex(1);
    if (dlg.ShowModal() != wxID_OK)
        return;
    // A chosen path handed in as client data (tests answer the dialog that way).
    const auto* answer = dynamic_cast<wxStringClientData*>(dlg.GetClientObject());
    const std::string path = PathFromWx(answer ? answer->GetData() : dlg.GetPath());
    if (path.empty())
        return;
    // Both tests are needed: a folder can carry the execute permission too. A refused choice
    // leaves the former viewer in place.
    if (!GetFileInfo(path).regular || ::access(path.c_str(), X_OK) != 0) {
        Ui().MessageBox(PathText(path) + " is not a program that can be run.", MsgIcon::Exclamation);
        return;
    }
    SetViewer(path);
}

void CViewAcqFilesDlg::OnActivated(wxListEvent&) { ViewSelected(); }

void CViewAcqFilesDlg::OnColumnClick(wxListEvent& event) { SortByColumn(event.GetColumn()); }

// Editing works on a single recording, whereas Delete below takes one or more.
void CViewAcqFilesDlg::OnUpdateEdit(wxUpdateUIEvent& event) { event.Enable(m_List->GetSelectedItemCount() == 1); }

void CViewAcqFilesDlg::OnUpdateDelete(wxUpdateUIEvent& event) { event.Enable(m_List->GetSelectedItemCount() >= 1); }
