/*
 * Shows the card's folder tree, the recordings of the chosen card folder and the files of a PC
 * folder, and passes the user's commands to CFileTransferCtl. The controller holds the data and
 * the dialog mirrors it: a handler calls the controller, then refills the controls concerned from
 * its lists. Tree items carry their model index and list rows their entry's data value, which lead
 * from a selection back to the model. Settings are read on construction and written on
 * destruction. ShowModal has the controller open first and fills the controls before the dialog
 * appears.
 */
#include "datafiles/ui/CFileTransferDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "datafiles/ICardOps.h"
#include "datafiles/ui/CWxProfileSection.h"
#include "datafiles/ui/TransferImages.h"
#include "model/CDevice.h"
#include "model/Helpers.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/ListColumns.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

using namespace transferdlg;

namespace {

// The model index a tree item stands for.
class CTreeIndex : public wxTreeItemData {
public:
    // The tree control owns these objects and deletes them with their items, so FillTree makes
    // them with new and nothing here frees them.
    explicit CTreeIndex(int index) : m_Index(index) {}
    int m_Index;
};

// zeros goes through ListZeroWidth to give the width a column starts with and the least width
// FitColumns asks for.
struct STransferColumn {
    const char* title;
    int zeros;
    wxListColumnFormat format;
};
// The position here is the column number. FillList writes the date to column 1 and the size to
// column 2, and FitColumns lines up its samples the same way, so a new or moved column needs
// changes in all three places.
const STransferColumn kTransferColumns[] = {
    {"FileName", 18, wxLIST_FORMAT_LEFT},
    {"Date", 15, wxLIST_FORMAT_LEFT},
    {"Size", 10, wxLIST_FORMAT_RIGHT},
};

} // namespace

// The controller is built on *m_Ops, so m_Ops must be initialized first. Members are initialized
// in the order of their declaration in the class, whatever the order written here.
CFileTransferDlg::CFileTransferDlg(CDevice& device, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "File Transfer", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Ops(std::make_unique<CDeviceCardOps>(device)),
      m_Ctl(std::make_unique<CFileTransferCtl>(*m_Ops))
{
    CWxProfileSection section(SFileTransferProfile::kSection);
    m_Ctl->ReadProfile(section, SFileTransferProfile::DefaultTargetFolder());
    m_Ctl->SetView(this);
    BuildControls();
}

void CFileTransferDlg::SetLog(std::function<void(const std::string&)> log) { m_Ctl->SetLog(std::move(log)); }

// Also runs when ShowModal gave up before showing anything, so the settings are written then too.
// The view is cleared so that the controller holds no pointer to a dialog that is being destroyed.
CFileTransferDlg::~CFileTransferDlg()
{
    CWxProfileSection section(SFileTransferProfile::kSection);
    m_Ctl->WriteProfile(section);
    m_Ctl->SetView(nullptr);
}

void CFileTransferDlg::BuildControls()
{
    m_Images = CreateTransferImageList();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "QV580"), 0, wxBOTTOM, 4);
    m_Tree = new wxTreeCtrl(this, IDC_CARD_TREE, wxDefaultPosition, wxSize(170, 300),
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
    // SetImageList leaves the ownership with m_Images, which lets the tree and both lists share
    // one image list.
    m_Tree->SetImageList(m_Images.get());
    left->Add(m_Tree, 1, wxEXPAND);
    lists->Add(left, 0, wxEXPAND | wxALL, 6);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    m_CardFolder = new wxStaticText(this, IDC_CARD_FOLDER, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    middle->Add(m_CardFolder, 0, wxEXPAND | wxBOTTOM, 4);
    m_Source = new wxListCtrl(this, IDC_SOURCE_LIST, wxDefaultPosition, wxSize(-1, 300),
                              wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    middle->Add(m_Source, 1, wxEXPAND);
    lists->Add(middle, 1, wxEXPAND | wxTOP | wxBOTTOM, 6);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->AddStretchSpacer();
    // These three share a handler that tells them apart by id, and an update handler that enables
    // them only with a selection. Format works on no selection, so it is added separately.
    for (const auto& [id, label] : {std::pair<int, const char*>{IDC_COPY, "Copy =>"}, {IDC_MOVE, "Move =>"},
                                    {IDC_DEL, "DEL"}}) {
        buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxBOTTOM, 6);
        Bind(wxEVT_BUTTON, &CFileTransferDlg::OnTransfer, this, id);
        Bind(wxEVT_UPDATE_UI, &CFileTransferDlg::OnUpdateTransfer, this, id);
    }
    buttons->AddSpacer(18);
    buttons->Add(new wxButton(this, IDC_FORMAT, "Format"), 0, wxEXPAND);
    buttons->AddStretchSpacer();
    lists->Add(buttons, 0, wxEXPAND | wxALL, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    // The blank label takes up a text line, as the labels above the tree and the source list do,
    // so that the three controls start at about the same height.
    right->Add(new wxStaticText(this, wxID_ANY, " "), 0, wxBOTTOM, 4);
    m_Target = new wxListCtrl(this, IDC_TARGET_LIST, wxDefaultPosition, wxSize(-1, 300),
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    right->Add(m_Target, 1, wxEXPAND);
    lists->Add(right, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 6);
    top->Add(lists, 1, wxEXPAND);

    auto* folder = new wxBoxSizer(wxHORIZONTAL);
    folder->Add(new wxStaticText(this, wxID_ANY, "Folder :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_TargetFolder = new wxStaticText(this, IDC_TARGET_FOLDER, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    folder->Add(m_TargetFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    folder->Add(new wxButton(this, IDC_TARGET_BROWSE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0);
    top->Add(folder, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);

    auto* cal = new wxBoxSizer(wxHORIZONTAL);
    m_Calibration = new wxCheckBox(this, IDC_CALIBRATION, "Calibration :");
    cal->Add(m_Calibration, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_CalFile = new wxStaticText(this, IDC_CAL_FILE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    cal->Add(m_CalFile, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_CalBrowse = new wxButton(this, IDC_CAL_BROWSE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    cal->Add(m_CalBrowse, 0);
    top->Add(cal, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);

    auto* close = new wxBoxSizer(wxHORIZONTAL);
    close->AddStretchSpacer();
    close->Add(new wxButton(this, wxID_OK, "Close"), 0);
    top->Add(close, 0, wxEXPAND | wxALL, 6);

    SetupColumns(m_Source);
    SetupColumns(m_Target);
    SetSizerAndFit(top);
    SetMinSize(GetSize());
    // The columns fit their list again when the user resizes the dialog.
    for (wxListCtrl* list : {m_Source, m_Target}) {
        ShowCutTextsInToolTips(list);
        // The client width the columns were last fitted to. It is shared because the event handler
        // and the calls it queues outlive this loop.
        auto fitted = std::make_shared<int>(list->GetClientSize().x);
        list->Bind(wxEVT_SIZE, [this, list, fitted](wxSizeEvent& event) {
            event.Skip();
            // Put off until the size event has been handled, since FitColumns can resize the
            // dialog and lay it out again.
            CallAfter([this, list, fitted] {
                // FitColumns can itself cause size events. Recording the width before the fit, and
                // stopping when it is unchanged, keeps a fit from setting off another at the same
                // width.
                if (list->GetClientSize().x == *fitted) return;
                *fitted = list->GetClientSize().x;
                list->Freeze();
                FitColumns(list);
                list->Thaw();
            });
        });
    }
    // Esc ends the dialog as Cancel, though it has no Cancel button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // While a command runs, Esc is passed on like any other key and does not end the dialog
        // here.
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal() && !m_Ctl->IsBusy())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });

    m_Tree->Bind(wxEVT_TREE_SEL_CHANGED, &CFileTransferDlg::OnTreeSelChanged, this);
    m_Source->Bind(wxEVT_LIST_COL_CLICK, &CFileTransferDlg::OnColumnClick, this);
    m_Target->Bind(wxEVT_LIST_COL_CLICK, &CFileTransferDlg::OnColumnClick, this);
    Bind(wxEVT_BUTTON, &CFileTransferDlg::OnFormat, this, IDC_FORMAT);
    Bind(wxEVT_BUTTON, &CFileTransferDlg::OnBrowseTarget, this, IDC_TARGET_BROWSE);
    Bind(wxEVT_CHECKBOX, &CFileTransferDlg::OnCalibrationClicked, this, IDC_CALIBRATION);
    Bind(wxEVT_BUTTON, &CFileTransferDlg::OnBrowseCalFile, this, IDC_CAL_BROWSE);
}

// Call it once per list: it appends the columns, so a second call would double them. Later changes
// of width go through FitColumns alone.
void CFileTransferDlg::SetupColumns(wxListCtrl* list)
{
    list->SetImageList(m_Images.get(), wxIMAGE_LIST_SMALL);
    int col = 0;
    for (const STransferColumn& c : kTransferColumns)
        list->InsertColumn(col++, c.title, c.format, ListZeroWidth(list, c.zeros));
    FitColumns(list);
}

// Fits the columns in up to three steps. They are first fitted without a limit. If their sum needs
// more than the list's minimum width, that minimum is raised and the dialog grows with it, up to
// the screen. If the columns are still wider than the room inside the list, they are fitted again
// with that room as the limit.
void CFileTransferDlg::FitColumns(wxListCtrl* list)
{
    std::vector<int> least;
    for (const STransferColumn& c : kTransferColumns) least.push_back(ListZeroWidth(list, c.zeros));
    // A date and time of the widest digits, as the lists write them.
    std::tm sample{};
    // tm_year counts from 1900 and tm_mon from 0, so the sample is 28 December 2000, 20:58:58.
    sample.tm_year = 2000 - 1900;
    sample.tm_mon = 11;
    sample.tm_mday = 28;
    sample.tm_hour = 20;
    sample.tm_min = 58;
    sample.tm_sec = 58;
    // A negative value lets mktime work out whether daylight saving time applies, rather than
    // being told.
    sample.tm_isdst = -1;
    const std::vector<wxString> samples{wxString(), ToWx(FormatDateTimeText(std::mktime(&sample))), wxString()};
    FitListColumns(list, least, samples);
    // Every column in view: the dialog grows to the columns as far as the screen allows,
    // and beyond that the columns give up width (a long name ends in "...").
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list);
    int columns = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) columns += list->GetColumnWidth(c);
    const int width = columns + scrollBar + ListZeroWidth(list, 1);
    // SetupColumns gets here before BuildControls has set the sizer; there is no layout to grow
    // yet, so only the columns are fitted. Later calls only enter when the list needs more than
    // its present minimum.
    if (width > list->GetMinSize().x && GetSizer()) {
        list->SetMinSize(wxSize(width, list->GetMinSize().y));
        const wxRect screen = wxGetClientDisplayRect();
        // The sizer's minimum covers the client area, so the frame and title bar are added to
        // compare it with the screen.
        wxSize best = GetSizer()->GetMinSize() + (GetSize() - GetClientSize());
        if (best.x > screen.width) {
            // The list gives up exactly what the dialog has too much. With a screen of 1280, a
            // best width of 1400 and a list width of 700, the new minimum is 700 - 120 = 580, but
            // never less than 20 zeros.
            list->SetMinSize(wxSize(std::max(ListZeroWidth(list, 20), width - (best.x - screen.width)),
                                    list->GetMinSize().y));
            best = GetSizer()->GetMinSize() + (GetSize() - GetClientSize());
        }
        // A dialog the user has enlarged keeps its size; it shrinks here only where it is larger
        // than the screen.
        const wxSize grown(std::min(std::max(GetSize().x, best.x), screen.width),
                           std::min(std::max(GetSize().y, best.y), screen.height));
        SetMinSize(wxSize(std::min(best.x, screen.width), GetMinSize().y));
        if (grown != GetSize())
            SetSize(grown);
        // Needed even when the dialog keeps its size, because the list's minimum has changed.
        Layout();
    }
    // The scroll bar's width is held back whether or not the bar shows, so its appearance does not
    // take room from the columns.
    const int room = list->GetClientSize().x - scrollBar;
    if (room > 0 && columns > room)
        FitListColumns(list, least, samples, room);
}

int CFileTransferDlg::ShowModal()
{
    // Open runs while the dialog is still hidden, so a failure reaches the caller as an ordinary
    // Cancel.
    if (!m_Ctl->Open()) return wxID_CANCEL;
    RefreshAll();
    return wxDialog::ShowModal();
}

// The cast gives both branches the same type and settles which address the void* holds: whoever
// uses it must cast it back to wxWindow*, not to a derived class.
void* CFileTransferDlg::Owner()
{
    // Before the dialog is shown (the opening scan) the window that opened it.
    return IsShown() ? static_cast<wxWindow*>(this) : GetParent();
}

void CFileTransferDlg::SetBusy(bool busy)
{
    // Disabling the dialog locks its children as well but keeps their own enabled states, so what
    // ShowCalibration set is back in force afterwards.
    Enable(!busy);
}

// ---- showing the state -----------------------------------------------------------------------

void CFileTransferDlg::RefreshAll()
{
    ShowTargetFolder();
    FillList(m_Target, m_Ctl->Target());
    // Also sets the card folder label and refills the source list.
    FillTree();
    ShowCalibration();
}

void CFileTransferDlg::ShowTargetFolder()
{
    m_TargetFolder->SetLabel(" " + PathToWx(m_Ctl->TargetFolder()));
}

void CFileTransferDlg::FillTree()
{
    // Deleting and selecting items can raise selection events. OnTreeSelChanged ignores them while
    // this is set; otherwise a rebuild would change the selection in the model it is reading.
    m_Filling = true;
    m_Tree->DeleteAllItems();
    m_TreeIds.clear();
    const CCardTree& tree = m_Ctl->Tree();
    std::vector<wxTreeItemId> ids(tree.Items().size());
    for (std::size_t i = 0; i < tree.Items().size(); ++i) {
        const SCardTreeItem& item = tree.Items()[i];
        const wxString text = ToWx(item.text);
        // ids runs parallel to the model's items, so a parent must come before its children for
        // its id to be filled in. The tree control takes a single root, so just one item may have
        // a negative parent.
        if (item.parent < 0)
            ids[i] = m_Tree->AddRoot(text, item.image, item.image, new CTreeIndex(static_cast<int>(i)));
        else
            ids[i] = m_Tree->AppendItem(ids[static_cast<std::size_t>(item.parent)], text, item.image, item.image,
                                        new CTreeIndex(static_cast<int>(i)));
    }
    if (!ids.empty()) {
        m_Tree->Expand(ids[0]);
        if (tree.Selected() >= 0) {
            const wxTreeItemId sel = ids[static_cast<std::size_t>(tree.Selected())];
            m_Tree->EnsureVisible(sel);
            m_Tree->SelectItem(sel);
        }
    }
    // Kept so that SelectCardFolder can get from a model index to the tree item.
    m_TreeIds = ids;
    m_Filling = false;
    // The selection event was ignored above, so the label and the source list are brought up to
    // date here.
    m_CardFolder->SetLabel(ToWx(m_Ctl->CurrentFolderPath()));
    FillList(m_Source, m_Ctl->Source());
}

void CFileTransferDlg::FillList(wxListCtrl* list, const CTransferList& model)
{
    // Card names are narrow text; PC names are file-name bytes.
    const bool pc = list == m_Target;
    list->Freeze();
    list->DeleteAllItems();
    long row = 0;
    for (const STransferEntry& e : model.Entries()) {
        const long at = list->InsertItem(row++, pc ? PathToWx(e.name) : ToWx(e.name), 2);
        list->SetItem(at, 1, ToWx(e.date));
        list->SetItem(at, 2, wxString::Format("%llu", static_cast<unsigned long long>(e.size)));
        // Row numbers change with each sort, so the row carries the entry's own value;
        // SelectedSourceItems and OnColumnClick read it back.
        list->SetItemData(at, e.data);
    }
    // Done before Thaw, so that the new rows and widths appear in one repaint.
    FitColumns(list);
    list->Thaw();
}

void CFileTransferDlg::ShowCalibration()
{
    // The box goes on showing the stored choice when calibration is not available, only greyed.
    // The file and its button need both the availability and the choice.
    const bool available = m_Ctl->CalibrationAvailable();
    m_Calibration->SetValue(m_Ctl->CalibrationOn());
    m_Calibration->Enable(available);
    m_CalFile->SetLabel(PathToWx(m_Ctl->CalibrationFile()));
    const bool on = available && m_Ctl->CalibrationOn();
    m_CalFile->Enable(on);
    m_CalBrowse->Enable(on);
}

// Returns the data values of the selected entries, not their row numbers, in the order of the
// rows.
std::vector<int> CFileTransferDlg::SelectedSourceItems() const
{
    std::vector<int> out;
    for (long i = m_Source->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_Source->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        out.push_back(static_cast<int>(m_Source->GetItemData(i)));
    return out;
}

// Matches rows with entries by position, which holds as long as the list was filled from the
// model's present order. Rows whose name is not in names are deselected.
void CFileTransferDlg::SelectSourceItems(const std::vector<std::string>& names)
{
    const auto& entries = m_Ctl->Source().Entries();
    for (long i = 0; i < m_Source->GetItemCount() && i < static_cast<long>(entries.size()); ++i) {
        const bool wanted = std::find(names.begin(), names.end(), entries[static_cast<std::size_t>(i)].name) !=
                            names.end();
        m_Source->SetItemState(i, wanted ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
}

// Selects only the tree item; the event this raises makes OnTreeSelChanged switch the model and
// refill the source list. m_TreeIds must come from the present tree, so FillTree has to run after
// a change of the model's items. Returns false when no item has exactly this path.
bool CFileTransferDlg::SelectCardFolder(const std::string& path)
{
    const auto& items = m_Ctl->Tree().Items();
    const SDataInfo& status = m_Ctl->CardStatus();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int dir = items[i].dirIndex;
        // Skips items without a folder entry, and checks the index against the present status
        // before dirs is read.
        if (dir < 0 || !status.dirs || static_cast<std::uint32_t>(dir) >= status.dir_count) continue;
        if (path != status.dirs[dir].rel_path) continue;
        m_Tree->SelectItem(m_TreeIds[i]);
        return true;
    }
    return false;
}

// ---- handlers --------------------------------------------------------------------------------

void CFileTransferDlg::OnTreeSelChanged(wxTreeEvent& event)
{
    if (m_Filling || m_Ctl->IsBusy()) return;
    const auto* data = dynamic_cast<CTreeIndex*>(m_Tree->GetItemData(event.GetItem()));
    // An item that carries no index is passed on as -1.
    m_Ctl->SelectTreeItem(data ? data->m_Index : -1);
    m_CardFolder->SetLabel(ToWx(m_Ctl->CurrentFolderPath()));
    FillList(m_Source, m_Ctl->Source());
}

void CFileTransferDlg::OnColumnClick(wxListEvent& event)
{
    if (m_Ctl->IsBusy()) return;
    const bool source = event.GetEventObject() == m_Source;
    CTransferList& model = source ? m_Ctl->Source() : m_Ctl->Target();
    // The selection follows its items.
    std::vector<int> selected;
    wxListCtrl* list = source ? m_Source : m_Target;
    for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.push_back(static_cast<int>(list->GetItemData(i)));
    model.ClickColumn(event.GetColumn());
    FillList(list, model);
    // FillList has deleted the old rows and their selection with them, so it is restored by data
    // value: an entry selected in row 0 is selected again in row 5 if the sort put it there.
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (std::find(selected.begin(), selected.end(), static_cast<int>(list->GetItemData(i))) != selected.end())
            list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CFileTransferDlg::OnTransfer(wxCommandEvent& event)
{
    // A click that arrives while a command runs (queued before the dialog was disabled).
    if (m_Ctl->IsBusy()) return;
    // Whatever is neither Copy nor Move counts as Delete, so another button bound to this handler
    // needs its own case here first.
    const ETransferKind kind = event.GetId() == IDC_COPY   ? ETransferKind::Copy
                               : event.GetId() == IDC_MOVE ? ETransferKind::Move
                                                           : ETransferKind::Delete;
    const std::vector<int> items = SelectedSourceItems();
    if (items.empty()) return;
    // Taken before the transfer, as only a comparison with the value afterwards shows whether the
    // card was read again.
    const unsigned card = m_Ctl->CardVersion();
    if (!m_Ctl->Transfer(kind, items))
        return;   // not asked to go ahead: the tree and the selections stay
    if (m_Ctl->CardVersion() == card) {
        // The card was not read again: the tree and the selection stay.
        FillList(m_Target, m_Ctl->Target());
        return;
    }
    RefreshAll();
}

void CFileTransferDlg::OnFormat(wxCommandEvent&)
{
    if (m_Ctl->IsBusy()) return;
    const unsigned card = m_Ctl->CardVersion();
    // A format that fails can still have had the card read again, and the tree's indices would
    // then belong to the old model.
    if (m_Ctl->Format() || m_Ctl->CardVersion() != card)
        RefreshAll();
}

void CFileTransferDlg::OnBrowseTarget(wxCommandEvent&)
{
    if (m_Ctl->IsBusy()) return;
    CFolderDlg dlg;
    dlg.m_Path = m_Ctl->TargetFolder();
    dlg.m_InitFolder = m_Ctl->TargetFolder();
    if (!dlg.DoModal(this)) return;
    // The label and the list are then filled from the controller, not from dlg.m_Path, so they
    // show the folder it really holds.
    m_Ctl->SetTargetFolder(dlg.m_Path);
    ShowTargetFolder();
    FillList(m_Target, m_Ctl->Target());
}

void CFileTransferDlg::OnCalibrationClicked(wxCommandEvent&)
{
    m_Ctl->SetCalibrationOn(m_Calibration->GetValue());
    // Sets the box again from the controller's state and enables or greys the file and its button
    // to match.
    ShowCalibration();
}

void CFileTransferDlg::OnBrowseCalFile(wxCommandEvent&)
{
    if (m_Ctl->IsBusy() || !m_Ctl->CalibrationAvailable()) return;
    // A copy that goes in as the present file and comes back as the chosen one; a cancelled prompt
    // leaves the controller's file as it was.
    std::string path = m_Ctl->CalibrationFile();
    if (!PromptFileNameRes(path, qvres::IDS_CAL_IMPORT_TITLE, PromptFileMustExist | PromptHideReadOnly, true,
                           qvres::IDS_CAL_FILTER, qvres::IDS_CAL_PATTERN, -1))
        return;
    m_Ctl->SetCalibrationFile(path);
    ShowCalibration();
}

void CFileTransferDlg::OnUpdateTransfer(wxUpdateUIEvent& event)
{
    // wxWidgets sends this event again and again in idle time, so the buttons follow the selection
    // without any code in the list's handlers. OnTransfer checks both conditions itself, since the
    // state can change between two updates.
    event.Enable(!m_Ctl->IsBusy() && m_Source->GetSelectedItemCount() > 0);
}
