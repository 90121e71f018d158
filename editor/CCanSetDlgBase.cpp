/*
 * Lays out the CAN setting dialog and keeps it in step with a presenter that holds the state and
 * does the work. A derived class makes the presenter and passes it to Setup, which builds the
 * controls. From then on the handlers forward a user action to the presenter and call
 * RefreshControls, which reads the presenter's state back into the widgets. Lists, tabs and rates
 * are refilled only when they differ from what is shown. Enabling is separate: OnUpdateControl
 * answers update events from the presenter's SControls. The profile lives as long as the dialog
 * and is written in the destructor.
 */
#include "editor/CCanSetDlgBase.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "editor/CCheckListCtrl.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

using namespace canset;

// The profile group of the dialog in the program's settings. Values are stored
// as the file-name bytes they are (paths) or ASCII (tick lists).
class CCanSetDlgBase::CProfile : public IProfile {
public:
    // The group starts with a slash, so keys do not depend on the current path of the config:
    // section "S" and key "K" give "/S/K".
    CProfile(wxConfigBase* config, const std::string& section)
        : m_Config(config), m_Group("/" + PathToWx(section) + "/")
    {
    }
    bool Read(const std::string& key, std::string& value) override
    {
        wxString v;
        // With no config or no such key the result is false and value is left as the caller set
        // it.
        if (!m_Config || !m_Config->Read(m_Group + PathToWx(key), &v)) return false;
        value = PathFromWx(v);
        return true;
    }
    void Write(const std::string& key, const std::string& value) override
    {
        if (m_Config) m_Config->Write(m_Group + PathToWx(key), PathToWx(value));
    }

private:
    // Borrowed, and may be null; Read then fails and Write does nothing.
    wxConfigBase* m_Config;
    wxString m_Group;
};

namespace {

int ListFormat(Align a)
{
    switch (a) {
    case Align::Centre: return wxLIST_FORMAT_CENTRE;
    case Align::Right: return wxLIST_FORMAT_RIGHT;
    default: return wxLIST_FORMAT_LEFT;
    }
}

// RefreshControls runs after nearly every action, so equal texts are left alone to save
// repainting. A null control is accepted.
void SetTextIfChanged(wxStaticText* t, const wxString& text)
{
    if (t && t->GetLabel() != text) t->SetLabel(text);
}

} // namespace

// Leaves the dialog without controls or presenter: the derived constructor needs Profile() to make
// the presenter and must then call Setup. Get(false) does not create a config, so the profile may
// work without one.
CCanSetDlgBase::CCanSetDlgBase(wxWindow* parent, const std::string& section)
    : wxDialog(parent, IDD_CAN_SETTING, "CAN Setting", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Profile(std::make_unique<CProfile>(wxConfigBase::Get(false), section))
{
}

// Runs however the dialog was closed, so the profile is written after Esc too. The members of the
// derived class, among them the device object given to the presenter, are already destroyed here,
// so WriteProfile must not touch them. The presenter is null if Setup was not reached.
CCanSetDlgBase::~CCanSetDlgBase()
{
    if (m_Presenter) m_Presenter->WriteProfile(*m_Profile);
}

canset::IProfile* CCanSetDlgBase::Profile() { return m_Profile.get(); }

// Takes over the presenter, to be called once from the derived constructor. The presenter is
// stored first because BuildControls asks it for the columns and the slots.
void CCanSetDlgBase::Setup(std::unique_ptr<ICanSetPresenter> presenter)
{
    m_Presenter = std::move(presenter);
    SetTitle(ToWx(m_Presenter->Caption()));
    BuildControls();
    RefreshControls();
    Layout();
    GetSizer()->SetSizeHints(this);
    // Widens the fitted size to at least 980 by 640: a fitted 900 by 700 becomes 980 by 700.
    SetSize(wxSize(std::max(GetSize().x, 980), std::max(GetSize().y, 640)));
    CentreOnParent();
}

void CCanSetDlgBase::BuildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = 4;

    // Sources: the card slot with its bus settings, the DBC pages, the DCD file, the XCP file.
    // The three source buttons are made one after the other: one group.
    m_SrcSlot = new wxRadioButton(this, IDC_CAN_SRC_SLOT, "Module Slot No:", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    m_SrcDbc = new wxRadioButton(this, IDC_CAN_SRC_DBC, "CAN DB File");
    m_SrcDcd = new wxRadioButton(this, IDC_CAN_SRC_DCD, "DCD File");
    auto* slotRow = new wxBoxSizer(wxHORIZONTAL);
    m_SlotList = new wxChoice(this, IDC_CAN_SLOT_LIST, wxDefaultPosition, wxSize(80, -1));
    m_Ack = new wxCheckBox(this, IDC_CAN_ACK, "ACK ON");
    m_BitRate = new wxChoice(this, IDC_CAN_BIT_RATE, wxDefaultPosition, wxSize(120, -1));
    m_Term = new wxCheckBox(this, IDC_CAN_TERM, "TERM ON");
    slotRow->Add(m_SrcSlot, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    slotRow->Add(m_SlotList, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3 * gap);
    slotRow->Add(m_Ack, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    slotRow->Add(m_BitRate, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    slotRow->Add(m_Term, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(slotRow, 0, wxALL, gap);

    // Adds one row with a leading control, a sunken path field and a "..." button, and returns the
    // path field. The button is not kept, as OnButton knows it by its id. lead must already exist.
    auto pathRow = [&](wxWindow* lead, int pathId, int browseId) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* path = new wxStaticText(this, pathId, " ", wxDefaultPosition, wxSize(600, -1),
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE | wxBORDER_SUNKEN);
        row->Add(lead, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
        row->Add(path, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
        row->Add(new wxButton(this, browseId, "...", wxDefaultPosition, wxSize(40, -1)), 0,
                 wxALIGN_CENTER_VERTICAL);
        top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
        return path;
    };
    m_DbcPath = pathRow(m_SrcDbc, IDC_CAN_DBC_PATH, IDC_CAN_DBC_BROWSE);
    m_DcdPath = pathRow(m_SrcDcd, IDC_CAN_DCD_PATH, IDC_CAN_DCD_BROWSE);
    m_XcpCheck = new wxCheckBox(this, IDC_CAN_XCP_CHECK, "XCP Procedure File");
    m_XcpPath = pathRow(m_XcpCheck, IDC_CAN_XCP_PATH, IDC_CAN_XCP_BROWSE);

    // The pages: a tab strip over the one list.
    m_Tabs = new wxNotebook(this, IDC_CAN_TABS);
    top->Add(m_Tabs, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    m_List = new CCheckListCtrl(this, IDC_CAN_SIGNAL_LIST, wxDefaultPosition, wxSize(-1, 300),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    {
        wxClientDC dc(m_List);
        dc.SetFont(m_List->GetFont());
        const int zero = dc.GetTextExtent("0").x;
        int col = 0;
        // The set of columns depends on the card type, and the widths are given in digits of the
        // list's own font.
        for (const SColumn& c : Columns(m_Presenter->IsCanQ())) {
            // Column 0 also holds the check box image.
            const int extra = col == 0 ? 20 : 0;
            m_List->InsertColumn(col++, c.header, ListFormat(c.align), c.width * zero + extra);
        }
    }
    top->Add(m_List, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    auto* pageRow = new wxBoxSizer(wxHORIZONTAL);
    auto* del = new wxButton(this, IDC_CAN_DELETE, "Delete");
    auto* checkAll = new wxButton(this, IDC_CAN_CHECK_ALL, "Check All");
    auto* uncheckAll = new wxButton(this, IDC_CAN_UNCHECK_ALL, "Uncheck All");
    pageRow->Add(del, 0, wxRIGHT, gap);
    pageRow->Add(checkAll, 0, wxRIGHT, gap);
    pageRow->Add(uncheckAll, 0, wxRIGHT, 4 * gap);
    // The fixed width and wxST_NO_AUTORESIZE keep the row from shifting when a total gains digits.
    auto value = [&](int id) {
        return new wxStaticText(this, id, "0", wxDefaultPosition, wxSize(60, -1),
                                wxST_NO_AUTORESIZE | wxALIGN_RIGHT | wxBORDER_SUNKEN);
    };
    m_SignalTotal = value(IDC_CAN_SIGNAL_TOTAL);
    m_ChTotal = value(IDC_CAN_CH_TOTAL);
    auto* selSignalLabel = new wxStaticText(this, IDC_CAN_SEL_SIGNAL_LABEL, "Selected CAN Signal Total:");
    m_SelSignalTotal = value(IDC_CAN_SEL_SIGNAL_TOTAL);
    auto* selChLabel = new wxStaticText(this, IDC_CAN_SEL_CH_LABEL, "Selected Ch Total:");
    m_SelChTotal = value(IDC_CAN_SEL_CH_TOTAL);
    pageRow->Add(new wxStaticText(this, wxID_ANY, "CAN Signal Total:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    pageRow->Add(m_SignalTotal, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    pageRow->Add(new wxStaticText(this, wxID_ANY, "Ch Total:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    pageRow->Add(m_ChTotal, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4 * gap);
    pageRow->Add(selSignalLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    pageRow->Add(m_SelSignalTotal, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    pageRow->Add(selChLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    pageRow->Add(m_SelChTotal, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(pageRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // These are shown and hidden together by RefreshControls. A label has to be listed beside its
    // value, or it would stay behind alone.
    m_PageControls = {m_Tabs, del, checkAll, uncheckAll, selSignalLabel, m_SelSignalTotal, selChLabel, m_SelChTotal};

    auto* infoRow = new wxBoxSizer(wxHORIZONTAL);
    m_DbInfo = new wxStaticText(this, IDC_CAN_DB_INFO, "", wxDefaultPosition, wxSize(300, -1), wxST_NO_AUTORESIZE);
    infoRow->Add(m_DbInfo, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4 * gap);
    infoRow->Add(new wxStaticText(this, wxID_ANY, "Search for"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_Search = new wxTextCtrl(this, IDC_CAN_SEARCH_TEXT, "", wxDefaultPosition, wxSize(180, -1));
    infoRow->Add(m_Search, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    infoRow->Add(new wxButton(this, IDC_CAN_SEARCH_NEXT, "Next"), 0, wxRIGHT, gap);
    infoRow->Add(new wxButton(this, IDC_CAN_SEARCH_PREV, "Prev"), 0);
    top->Add(infoRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    actions->Add(new wxButton(this, IDC_CAN_SEND_DB, "Send DB"), 0, wxRIGHT, gap);
    actions->Add(new wxButton(this, IDC_CAN_CLEAR_DB, "Clear DB"), 0, wxRIGHT, gap);
    actions->Add(new wxButton(this, IDC_CAN_SEND_XCP, "Send XCP"), 0, wxRIGHT, gap);
    actions->Add(new wxButton(this, IDC_CAN_SAVE_DCD, "Save DCD"), 0, wxRIGHT, gap);
    actions->AddStretchSpacer();
    actions->Add(new wxButton(this, IDC_CAN_QUIT, "Quit"), 0);
    top->Add(actions, 0, wxEXPAND | wxALL, gap);
    SetSizer(top);

    // The slots of the device; the bus settings' rates.
    for (int slot : m_Presenter->SlotNumbers()) m_SlotList->Append(wxString::Format("%d", slot));

    // Button events rise from the children to the dialog, so one handler serves them all by id.
    Bind(wxEVT_BUTTON, &CCanSetDlgBase::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &CCanSetDlgBase::OnSource, this);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        if (e.GetId() == IDC_CAN_SLOT_LIST)
            m_Presenter->SelectSlot(e.GetSelection());
        else if (e.GetId() == IDC_CAN_BIT_RATE)
            m_Presenter->SetRateIndex(e.GetSelection());
        RefreshControls();
    });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        if (e.GetId() == IDC_CAN_ACK)
            m_Presenter->SetAckOn(e.IsChecked());
        else if (e.GetId() == IDC_CAN_TERM)
            m_Presenter->SetTermOn(e.IsChecked());
        else if (e.GetId() == IDC_CAN_XCP_CHECK)
            m_Presenter->SetXcpChecked(e.IsChecked());
        RefreshControls();
    });
    Bind(wxEVT_CHECKLIST_CLICK, &CCanSetDlgBase::OnSignalClick, this, IDC_CAN_SIGNAL_LIST);
    m_List->Bind(wxEVT_LIST_COL_CLICK, &CCanSetDlgBase::OnColumnClick, this);
    m_Tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CCanSetDlgBase::OnTabChanged, this);
    // The range starts after IDC_CAN_QUIT, so Quit is never disabled from here. A new control that
    // is to follow SControls needs an id within the range and a case in OnUpdateControl.
    Bind(wxEVT_UPDATE_UI, &CCanSetDlgBase::OnUpdateControl, this, IDC_CAN_QUIT + 1, IDC_CAN_SEARCH_PREV);
    // The hook sees a key before the focused child does, so Esc also works from the search field.
    Bind(wxEVT_CHAR_HOOK, &CCanSetDlgBase::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CCanSetDlgBase::OnClose, this);
}

void CCanSetDlgBase::FillTabs()
{
    const std::vector<std::string> tabs = m_Presenter->TabTexts();
    // Rebuilding loses the tab selection, so it is done only when the texts have changed.
    if (tabs != m_ShownTabs) {
        // Deleting and adding pages can send page-changed events with passing indexes;
        // OnTabChanged ignores them while this is set.
        m_FillingTabs = true;
        m_Tabs->DeleteAllPages();
        // The pages are empty panels of one pixel, since the one list below shows the content of
        // whichever tab is current. kEmptyTab is plain text and is not converted as a file name.
        for (const std::string& t : tabs)
            m_Tabs->AddPage(new wxPanel(m_Tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1)),
                            t == kEmptyTab ? wxString(kEmptyTab) : PathToWx(t), false);
        m_ShownTabs = tabs;
        m_FillingTabs = false;
    }
    const int tab = m_Presenter->CurrentTab();
    // ChangeSelection sends no event, unlike SetSelection, so the presenter is not told of its own
    // choice. The range test covers a presenter without a current tab.
    if (tab >= 0 && tab < static_cast<int>(m_Tabs->GetPageCount()) && m_Tabs->GetSelection() != tab)
        m_Tabs->ChangeSelection(static_cast<size_t>(tab));
}

// Rebuilds all rows from the presenter. Freeze and Thaw must stay paired, or the list would no
// longer repaint.
void CCanSetDlgBase::FillSignalList()
{
    ICanSetPresenter& p = *m_Presenter;
    m_List->Freeze();
    m_List->DeleteAllItems();
    const bool checkable = p.RowsCheckable();
    const int rows = p.RowCount();
    for (int r = 0; r < rows; ++r) {
        const wxString first = ToWx(p.CellText(r, 0));
        // Rows without a tick are inserted with image -1, meaning none. The row number used below
        // is the one the control returned.
        long row = checkable ? m_List->AddCheckRow(first, p.RowFlag(r)) : m_List->InsertItem(r, first, -1);
        for (int c = 1; c < kColumnCount; ++c) m_List->SetItem(row, c, ToWx(p.CellText(r, c)));
    }
    FitColumnsToTexts();
    m_List->Thaw();
    // Remembered so that RefreshControls leaves the list, with its selection and scroll position,
    // alone until the version changes.
    m_ShownVersion = p.ListVersion();
}

// Only widens a column. With a digit 7 pixels wide the limit is 280: in column 1 a text of 100
// pixels needs 120, and one of 400 needs 420 but gets 280. A column that is already wider keeps
// its width. Each cell is measured, so the cost grows with the number of rows.
void CCanSetDlgBase::FitColumnsToTexts()
{
    // A column grows to its widest text (at most 40 digits wide); "..." stays for longer
    // texts.
    wxClientDC dc(m_List);
    dc.SetFont(m_List->GetFont());
    const int zero = dc.GetTextExtent("0").x;
    for (int c = 0; c < m_List->GetColumnCount(); ++c) {
        int need = 0;
        for (long r = 0; r < m_List->GetItemCount(); ++r)
            need = std::max(need, dc.GetTextExtent(m_List->GetItemText(r, c)).x);
        // The drawn margin, and the check box of column 0.
        need += c == 0 ? 4 + 20 + 8 : 12 + 8;
        need = std::min(need, 40 * zero);
        if (need > m_List->GetColumnWidth(c))
            m_List->SetColumnWidth(c, need);
    }
}

void CCanSetDlgBase::UpdateSelectedTotals()
{
    ICanSetPresenter& p = *m_Presenter;
    SetTextIfChanged(m_SignalTotal, ToWx(p.SignalTotalText()));
    SetTextIfChanged(m_ChTotal, ToWx(p.ChTotalText()));
    SetTextIfChanged(m_SelSignalTotal, ToWx(p.SelectedCountText()));
    SetTextIfChanged(m_SelChTotal, ToWx(p.SelectedChText()));
    SetTextIfChanged(m_DbInfo, ToWx(p.DbInfoText()));
}

// Brings the controls in line with the presenter and may be called at any time after
// BuildControls. The setters used here send no command events, so the handlers are not entered
// again.
void CCanSetDlgBase::RefreshControls()
{
    ICanSetPresenter& p = *m_Presenter;
    if (p.ListVersion() != m_ShownVersion) FillSignalList();
    FillTabs();
    UpdateSelectedTotals();

    const Source source = p.GetSource();
    // The buttons follow the source the presenter reports, so if it keeps its old source after a
    // click, the mark goes back.
    m_SrcSlot->SetValue(source == Source::Slot);
    m_SrcDbc->SetValue(source == Source::DbcFile);
    m_SrcDcd->SetValue(source == Source::DcdFile);
    // A negative slot means that none is chosen and clears the selection.
    if (m_SlotList->GetSelection() != p.SelectedSlot())
        m_SlotList->SetSelection(p.SelectedSlot() < 0 ? wxNOT_FOUND : p.SelectedSlot());
    SetTextIfChanged(m_DbcPath, PathToWx(p.DbcPathText()));
    SetTextIfChanged(m_DcdPath, PathToWx(p.DcdPathText()));
    SetTextIfChanged(m_XcpPath, PathToWx(p.XcpPathText()));
    m_XcpCheck->SetValue(p.XcpChecked());

    const std::vector<std::string> rates = p.RateChoices();
    if (rates != m_ShownRates) {
        m_BitRate->Clear();
        for (const std::string& r : rates) m_BitRate->Append(ToWx(r));
        m_ShownRates = rates;
    }
    // Set on each call, because the Clear above also drops the selection.
    m_BitRate->SetSelection(p.RateIndex() < 0 ? wxNOT_FOUND : p.RateIndex());
    m_Ack->SetValue(p.AckOn());
    m_Term->SetValue(p.TermOn());
    // The bus settings belong to the CAN-Q cards only.
    m_Ack->Show(p.IsCanQ());
    m_BitRate->Show(p.IsCanQ());
    m_Term->Show(p.IsCanQ());

    const SControls c = p.Controls();
    // Runs only when the group changes between shown and hidden, since it alters the layout and
    // perhaps the window size.
    if (c.pageControls != m_PageControlsShown) {
        for (wxWindow* w : m_PageControls) w->Show(c.pageControls);
        m_PageControlsShown = c.pageControls;
        Layout();
        // The dialog grows to show the controls just shown.
        GetSizer()->SetSizeHints(this);
        // The size grows in each direction by itself and does not shrink: with 980 by 640 and a
        // need of 1000 by 600 the result is 1000 by 640.
        const wxSize need = GetSizer()->ComputeFittingWindowSize(this);
        if (need.x > GetSize().x || need.y > GetSize().y)
            SetSize(wxSize(std::max(need.x, GetSize().x), std::max(need.y, GetSize().y)));
        Layout();
    }
    // Sends the update events now instead of at idle time, so buttons are enabled or disabled
    // together with the new contents.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// Asks the presenter for a fresh SControls on each event, and events come often, so Controls()
// should stay cheap and free of side effects.
void CCanSetDlgBase::OnUpdateControl(wxUpdateUIEvent& event)
{
    if (!m_Presenter) return;
    const SControls c = m_Presenter->Controls();
    bool enable = true;
    switch (event.GetId()) {
    case IDC_CAN_SRC_SLOT: enable = c.slotRadio; break;
    case IDC_CAN_SLOT_LIST: enable = c.slotList; break;
    case IDC_CAN_DBC_PATH:
    case IDC_CAN_DBC_BROWSE: enable = c.dbcFile; break;
    case IDC_CAN_DCD_PATH:
    case IDC_CAN_DCD_BROWSE: enable = c.dcdFile; break;
    case IDC_CAN_XCP_CHECK: enable = c.xcpCheck; break;
    case IDC_CAN_XCP_PATH:
    // The XCP path needs both flags: it is disabled whenever the check box itself is.
    case IDC_CAN_XCP_BROWSE: enable = c.xcpFile && c.xcpCheck; break;
    case IDC_CAN_ACK:
    case IDC_CAN_BIT_RATE:
    case IDC_CAN_TERM: enable = c.busSettings; break;
    case IDC_CAN_SEND_DB: enable = c.sendDb; break;
    case IDC_CAN_CLEAR_DB: enable = c.clearDb; break;
    case IDC_CAN_SEND_XCP: enable = c.sendXcp; break;
    case IDC_CAN_SAVE_DCD: enable = c.saveDcd; break;
    case IDC_CAN_DELETE: enable = c.deletePage; break;
    case IDC_CAN_CHECK_ALL: enable = c.checkAll; break;
    case IDC_CAN_UNCHECK_ALL: enable = c.uncheckAll; break;
    // Ids not listed keep their state, because the event is left without an answer.
    default: return;
    }
    event.Enable(enable);
}

void CCanSetDlgBase::OnSignalClick(wxCommandEvent& event)
{
    if (m_Presenter->RowsCheckable()) {
        // The presenter gets no row number; it is told only that a tick has changed, and the
        // refresh then fetches the new totals.
        m_Presenter->RowToggled();
    } else {
        // Rows of a card's database or a DCD file carry no tick.
        const long row = event.GetInt();
        // The row comes with the event and is tested against the list before its image is taken
        // away.
        if (row >= 0 && row < m_List->GetItemCount()) m_List->SetItemImage(row, -1);
    }
    RefreshControls();
}

void CCanSetDlgBase::OnColumnClick(wxListEvent& event)
{
    // The new order reaches the list through RefreshControls, which refills it if the presenter
    // has raised the list version.
    m_Presenter->SortByColumn(event.GetColumn());
    RefreshControls();
}

void CCanSetDlgBase::OnTabChanged(wxBookCtrlEvent& event)
{
    // Without this test a rebuild in FillTabs would select tabs in the presenter and enter
    // RefreshControls again.
    if (m_FillingTabs) return;
    m_Presenter->SelectTab(event.GetSelection());
    RefreshControls();
}

void CCanSetDlgBase::OnSource(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_CAN_SRC_SLOT: m_Presenter->SetSource(Source::Slot); break;
    case IDC_CAN_SRC_DBC: m_Presenter->SetSource(Source::DbcFile); break;
    case IDC_CAN_SRC_DCD: m_Presenter->SetSource(Source::DcdFile); break;
    default: break;
    }
    RefreshControls();
}

void CCanSetDlgBase::FindSignal(bool next)
{
    // The search is given the selected row as its starting point, which is -1 when no row is
    // selected.
    const int row = m_Presenter->FindSignal(FromWx(m_Search->GetValue()), next,
                                            static_cast<int>(m_List->GetFirstSelectedItem()));
    // A negative row means no match, and selection and focus stay where they are. On a match the
    // list takes the focus, so the text field has to be clicked again before typing on.
    if (row >= 0) {
        m_List->SelectItem(row);
        m_List->SetFocus();
    }
}

void CCanSetDlgBase::ChooseDbcFile()
{
    // The prompt starts from the current path and changes this copy; on a cancelled prompt the
    // presenter is not called.
    std::string path = m_Presenter->CurrentDbcPath();
    if (PromptFileName(path, "Select a DBC File", PromptFileMustExist, true, "DBC files(*.dbc)", "*.dbc", nullptr))
        m_Presenter->LoadDbc(path);
}

void CCanSetDlgBase::ChooseXcpFile()
{
    std::string path = m_Presenter->XcpPath();
    if (PromptFileName(path, "Select a XCP Procedure File", PromptFileMustExist, true, "XCP files(*.txt)",
                       "*.txt", nullptr))
        m_Presenter->SetXcpPath(path);
}

void CCanSetDlgBase::OpenDCDFile()
{
    std::string path = m_Presenter->DcdPath();
    if (PromptFileNameRes(path, qvres::IDS_DCD_OPEN_TITLE, PromptFileMustExist, true, qvres::IDS_DCD_FILTER,
                          qvres::IDS_DCD_PATTERN, -1))
        m_Presenter->OpenDcd(path);
}

void CCanSetDlgBase::SaveDCDFile()
{
    // The file last used as DCD is offered as the name. PromptOverwrite makes the prompt ask about
    // an existing file, so SaveDcd is called after that question.
    std::string path = m_Presenter->DcdPath();
    if (PromptFileNameRes(path, qvres::IDS_DCD_SAVE_TITLE, PromptHideReadOnly | PromptOverwrite, false,
                          qvres::IDS_DCD_FILTER, qvres::IDS_DCD_PATTERN, qvres::IDS_DCD_PATTERN))
        m_Presenter->SaveDcd(path);
}

// EndModal is valid only while the dialog runs modally. Shown without ShowModal it is merely
// hidden, so its owner still has to destroy it, and the profile is written at that point.
void CCanSetDlgBase::Finish(int code)
{
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void CCanSetDlgBase::OnQuit()
{
    // The presenter may refuse, in which case the dialog stays open.
    if (m_Presenter->Quit()) Finish(wxID_OK);
}

void CCanSetDlgBase::OnButton(wxCommandEvent& event)
{
    ICanSetPresenter& p = *m_Presenter;
    switch (event.GetId()) {
    case IDC_CAN_DBC_BROWSE: ChooseDbcFile(); break;
    case IDC_CAN_DCD_BROWSE: OpenDCDFile(); break;
    case IDC_CAN_XCP_BROWSE: ChooseXcpFile(); break;
    case IDC_CAN_DELETE: p.DeletePage(); break;
    case IDC_CAN_CHECK_ALL: p.CheckAll(true); break;
    case IDC_CAN_UNCHECK_ALL: p.CheckAll(false); break;
    case IDC_CAN_SEARCH_NEXT: FindSignal(true); break;
    case IDC_CAN_SEARCH_PREV: FindSignal(false); break;
    case IDC_CAN_SEND_DB: p.SendDb(); break;
    case IDC_CAN_CLEAR_DB: p.ClearDb(); break;
    case IDC_CAN_SEND_XCP: p.SendXcp(); break;
    case IDC_CAN_SAVE_DCD: SaveDCDFile(); break;
    // Returns without the refresh below, as the dialog may just have been closed.
    case IDC_CAN_QUIT: OnQuit(); return;
    // Buttons not known here, such as those of a derived class, are passed on to other handlers.
    default: event.Skip(); return;
    }
    RefreshControls();
}

void CCanSetDlgBase::OnCharHook(wxKeyEvent& event)
{
    // Esc closes at once: no question, no bus settings.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // Other keys must be skipped, or typing in the search field and moving in the list would stop
    // working.
    event.Skip();
}

void CCanSetDlgBase::OnClose(wxCloseEvent&)
{
    // The window's close button acts like Esc and does not ask the presenter's Quit. The event is
    // not skipped, so the default handling does not run as well.
    Finish(wxID_CANCEL);
}
