/*
 * Builds the frame window around a document's grid view and moves values between its bar of
 * controls and the recorder conditions. FillDialogBar copies the current condition into the
 * controls; the handlers carry user input back, some to all conditions of the document and some to
 * the current one alone, and mark the document modified. m_barFilled separates the two directions:
 * while it is false, change events of the controls are not taken as input. The document is looked
 * up through the view at each use, so code here has to allow for there being none. Closing the
 * frame is turned into a later close of the whole document.
 */
#include "editor/CMZ640SetFrame.h"

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "editor/CMZ640SetView.h"
#include "editor/CMatView.h"
#include "editor/CNumEdit.h"
#include "editor/CPaneSplitter.h"
#include "editor/ToolkitLayout.h"
#include "editor/logic/ConditionBarLogic.h"
#include "model/IUiServices.h"
#include "model/RecorderCommand.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "model/ui/CPaneLookBar.h"
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

using namespace setframe;
using namespace qvres;

namespace {

// The tool tip of a command: its prompt after "\n" (the label when there is none).
wxString ToolTip(int id, const char* label)
{
    const std::string prompt = LoadResString(id);
    const std::size_t nl = prompt.find('\n');
    // A prompt "Print the grid\nPrint" gives the tip "Print". A prompt that ends in "\n" gives an
    // empty tip, not the label.
    return wxString::FromUTF8(nl == std::string::npos ? std::string(label) : prompt.substr(nl + 1));
}

// A 16-pixel tool image with a short text, for commands without a stock image.
wxBitmap TextBitmap(const char* text, const wxColour& colour)
{
    wxBitmap bmp(16, 16);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(colour));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, 16, 16);
    dc.SetFont(wxFont(wxFontInfo(6).Family(wxFONTFAMILY_SWISS).Bold()));
    dc.SetTextForeground(colour);
    const wxSize t = dc.GetTextExtent(text);
    // A text 10 pixels wide starts at 3; one 20 wide starts at -2 and is cut on both sides.
    dc.DrawText(text, (16 - t.x) / 2, (16 - t.y) / 2);
    // The bitmap has to leave the DC before it is returned, as a bitmap still selected into a DC
    // must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap Art(const wxArtID& id)
{
    return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16));
}

} // namespace

// The windows made here are children that wxWidgets destroys with the frame, so the members are
// plain pointers and are not deleted. The order of the sizer, not of creation, decides how the
// bars stand above each other.
CMZ640SetFrame::CMZ640SetFrame(wxDocument* doc, CMZ640SetView* view, wxAuiMDIParentFrame* parent)
    : CChildFrame(doc, view, parent, doc ? doc->GetUserReadableName() : wxString(), IDR_QV580SETTYPE),
      m_view(view)
{
    BuildToolBar();
    BuildFileBar();
    BuildDialogBar();

    // Splitter: the material pane starts closed; its sash at the left edge drags it open.
    m_splitter = new CPaneSplitter(this, wxID_ANY);
    m_matView = new CMatView(m_splitter, dynamic_cast<CDocCore*>(doc));
    m_matPane = m_matView;
    m_viewPane = new wxPanel(m_splitter, wxID_ANY);
    m_viewPane->SetSizer(new wxBoxSizer(wxVERTICAL));
    // Sash position 1 and not 0, since wxSplitterWindow takes 0 as a request for the middle.
    m_splitter->SplitVertically(m_matPane, m_viewPane, 1);
    // The pane can close only when the splitter has a real width, so the first size event with one
    // queues the close. Skip leaves the event to the splitter's own sizing, and CallAfter waits
    // until that is done. Once m_paneClosed is set, later size events leave a sash the user has
    // dragged open where it is.
    m_splitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (!m_paneClosed && e.GetSize().x > 0)
            CallAfter([this] { CloseMaterialPane(); });
    });

    // Status bar 109: message pane and three document panes, bold; the last shows the
    // recorder state as the document draws it.
    auto* status = new CPaneLookBar(this, IDC_STATUS_BAR, wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
    // The document is asked for at each call and no pointer to it is kept, so without one the call
    // does nothing. Pane 3 is the last of the four.
    status->SetLookSource([this](CPaneLookBar& bar) {
        if (CMZ640SetDoc* doc = Doc())
            doc->OnUpdatePaneState(bar, 3);
    });
    m_status = status;
    wxFont bold = m_status->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_status->SetFont(bold);
    // Measured after the bold font is set, because bold text is wider. The pane gets at least 120
    // pixels, and the first pane, with -1, takes what the others leave.
    const int paneState = m_status->GetTextExtent(wxString::FromUTF8(LoadResString(IDS_PANE_STATE_PROTO))).x;
    const int widths[] = {-1, 100, 100, std::max(paneState, 120)};
    m_status->SetFieldsCount(4, widths);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolbar, 0, wxEXPAND);
    sizer->Add(m_fileBar, 0, wxEXPAND);
    sizer->Add(m_bar, 0, wxEXPAND | wxBOTTOM, 2);
    sizer->Add(m_splitter, 1, wxEXPAND);
    sizer->Add(m_status, 0, wxEXPAND);
    SetSizer(sizer);

    // A handler bound at run time sees the event before the event tables of the base classes; they
    // get it only when OnClose skips it.
    Bind(wxEVT_CLOSE_WINDOW, &CMZ640SetFrame::OnClose, this);
}

// The view is not owned here and is told that its frame is going.
CMZ640SetFrame::~CMZ640SetFrame()
{
    if (m_view)
        m_view->FrameGone();
}

// The flag is set first, so size events that arrive while the pane closes queue no further close.
void CMZ640SetFrame::CloseMaterialPane()
{
    m_paneClosed = true;
    m_splitter->CloseFirstPane();
}

wxWindow* CMZ640SetFrame::GetMatPane() const
{
    return m_matPane;
}

CMatView* CMZ640SetFrame::GetMatView() const
{
    return m_matView;
}

wxWindow* CMZ640SetFrame::GetViewPane() const
{
    return m_viewPane;
}

void CMZ640SetFrame::BuildToolBar()
{
    m_toolbar = new wxToolBar(this, IDC_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                              wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER);
    m_toolbar->SetToolBitmapSize(wxSize(16, 16));
    const wxColour blue(0, 64, 160), green(0, 120, 40), brown(140, 70, 0);
    auto add = [this](int id, const char* label, const wxBitmap& bmp) {
        m_toolbar->AddTool(id, wxString::FromUTF8(label), bmp, ToolTip(id, label));
    };
    add(ID_FILE_OPEN, "Open", Art(wxART_FILE_OPEN));
    add(ID_FILE_SAVE, "Save", Art(wxART_FILE_SAVE));
    add(ID_FILE_SAVE_AS, "Save As", Art(wxART_FILE_SAVE_AS));
    m_toolbar->AddSeparator();
    add(ID_FILE_IMPORT_CAL, "Import CAL", TextBitmap("IC", brown));
    add(ID_FILE_EXPORT_CAL, "Export CAL", TextBitmap("EC", brown));
    add(ID_OPTION_REG_PHYUNIT, "Register Phyunit", TextBitmap("PU", brown));
    m_toolbar->AddSeparator();
    add(ID_COMM_LOAD_CND, "Load Cnd", TextBitmap("LC", blue));
    add(ID_COMM_WRITE_CND, "Write Cnd", TextBitmap("WC", blue));
    m_toolbar->AddSeparator();
    add(ID_WINDOW_MONITOR_CHART, "Monitor Chart", TextBitmap("MC", green));
    m_toolbar->AddSeparator();
    add(ID_COMM_CARD_INFO, "Card Info", TextBitmap("CI", blue));
    add(ID_COMM_FILE_TRANSFER, "File Transfer", TextBitmap("FT", blue));
    add(ID_FILE_VIEW_ACQ, "View ACQ", TextBitmap("VA", blue));
    m_toolbar->AddSeparator();
    add(ID_FILE_PRINT, "Print", Art(wxART_PRINT));
    // Realize has to follow the last AddTool, or the added tools do not appear.
    m_toolbar->Realize();
}

void CMZ640SetFrame::BuildFileBar()
{
    m_fileBar = new wxPanel(this, wxID_ANY);
    // The label keeps its 360 pixels whatever its text is, so UpdateHddRecFileText can change the
    // name without a new layout.
    m_nextFile = new wxStaticText(m_fileBar, IDC_NEXT_FILE, wxString(), wxDefaultPosition, wxSize(360, -1),
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
    auto* s = new wxBoxSizer(wxHORIZONTAL);
    s->Add(m_nextFile, 0, wxALL | wxALIGN_CENTRE_VERTICAL, 2);
    m_fileBar->SetSizer(s);
}

// Creates the controls in three rows above the tab strip and binds their handlers at the end. The
// radio ids must be consecutive: a button gets the first id plus its index, and its handler
// subtracts the first id again, so IDC_SERIES_A + 2 is series 2, "C". Controls in a group are
// children of its static box, not of the bar; EnableBarControls still finds them, as FindWindow
// searches all descendants.
void CMZ640SetFrame::BuildDialogBar()
{
    m_bar = new wxPanel(this, wxID_ANY);
    wxPanel* p = m_bar;
    auto label = [p](const char* text) { return new wxStaticText(p, wxID_ANY, wxString::FromUTF8(text)); };
    const int pad = 3;

    // Recording times.
    auto* timeSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "Recording  ( seconds ) :");
    m_timeSizer = timeSizer;
    m_timeGroup = timeSizer->GetStaticBox();
    m_timeGroup->SetId(IDC_TIME_GROUP);
    m_pre = new CNumEdit(m_timeGroup, IDC_PRE, wxString(), wxDefaultPosition, wxSize(60, -1));
    m_post = new CNumEdit(m_timeGroup, IDC_POST, wxString(), wxDefaultPosition, wxSize(60, -1));
    timeSizer->Add(new wxStaticText(m_timeGroup, wxID_ANY, "Pre :"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    timeSizer->Add(m_pre, 0, wxRIGHT, 2 * pad);
    timeSizer->Add(new wxStaticText(m_timeGroup, wxID_ANY, "Post :"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    timeSizer->Add(m_post, 0);

    // Sampling rate.
    auto* rateSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "Sampling Rate :");
    wxStaticBox* rateBox = rateSizer->GetStaticBox();
    const char* seriesNames[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button alone makes the three exclude each other and keeps them
        // apart from the other radio groups.
        m_series[i] = new wxRadioButton(rateBox, IDC_SERIES_A + i, seriesNames[i], wxDefaultPosition, wxDefaultSize,
                                        i == 0 ? wxRB_GROUP : 0);
        rateSizer->Add(m_series[i], 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    }
    m_rate = new wxChoice(rateBox, IDC_RATE, wxDefaultPosition, wxSize(90, -1));
    rateSizer->Add(m_rate, 0, wxALIGN_CENTRE_VERTICAL);

    // Sync role.
    auto* syncSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "Sync Mode :");
    wxArrayString roles;
    // The entries stand in the order of SyncRoleNames. A list index is not a role: SyncRoleOf and
    // SyncIndexOf convert between the two.
    for (const std::string& r : condbar::SyncRoleNames())
        roles.Add(wxString::FromUTF8(r));
    m_sync = new wxChoice(syncSizer->GetStaticBox(), IDC_SYNC, wxDefaultPosition, wxDefaultSize, roles);
    syncSizer->Add(m_sync, 0, wxALIGN_CENTRE_VERTICAL);

    m_hddLvlTrg = new wxCheckBox(p, IDC_HDD_LVL_TRG, "HDD Lvl Trg");

    auto* calcSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "Real Time Calc");
    m_calc = new wxCheckBox(calcSizer->GetStaticBox(), IDC_CALC, "BW-45CALC");
    calcSizer->Add(m_calc, 0, wxALIGN_CENTRE_VERTICAL);

    auto* subSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "Sub Samp");
    m_subSampGroup = subSizer->GetStaticBox();
    m_subSampGroup->SetId(IDC_SUBSAMP_GROUP);
    const char* subNames[] = {"10S", "30S", "60S"};
    for (int i = 0; i < 3; ++i) {
        m_subSamp[i] = new wxRadioButton(m_subSampGroup, IDC_SUBSAMP_10 + i, subNames[i], wxDefaultPosition,
                                         wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        subSizer->Add(m_subSamp[i], 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    }

    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    row1->Add(timeSizer, 0, wxRIGHT, pad);
    row1->Add(rateSizer, 0, wxRIGHT, pad);
    row1->Add(syncSizer, 0, wxRIGHT, pad);
    row1->Add(m_hddLvlTrg, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 2 * pad);
    row1->Add(calcSizer, 0, wxRIGHT, pad);
    row1->Add(subSizer, 0);

    // File names.
    m_cardFolder = new wxTextCtrl(p, IDC_CARD_FOLDER, wxString(), wxDefaultPosition, wxSize(110, -1));
    m_fileName = new wxTextCtrl(p, IDC_FILE_NAME, wxString(), wxDefaultPosition, wxSize(140, -1));
    m_hddFolder = new wxStaticText(p, IDC_HDD_FOLDER, wxString(), wxDefaultPosition, wxSize(260, -1),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    m_hddFolderButton = new wxButton(p, IDC_HDD_FOLDER_BUTTON, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    auto* extSizer = new wxStaticBoxSizer(wxHORIZONTAL, p, "HDD RecFile Ext:");
    m_extTime = new wxRadioButton(extSizer->GetStaticBox(), IDC_EXT_TIME, "Time", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    m_extCount = new wxRadioButton(extSizer->GetStaticBox(), IDC_EXT_COUNT, "Count");
    extSizer->Add(m_extTime, 0, wxRIGHT, pad);
    extSizer->Add(m_extCount, 0);

    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    row2->Add(label("Card Folder :"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    row2->Add(m_cardFolder, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 2 * pad);
    row2->Add(label("FileName:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    row2->Add(m_fileName, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 2 * pad);
    row2->Add(label("HDD Folder :"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    row2->Add(m_hddFolder, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    row2->Add(m_hddFolderButton, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 2 * pad);
    row2->Add(extSizer, 0);

    // Test information and memos.
    auto* row3 = new wxBoxSizer(wxHORIZONTAL);
    row3->Add(label("TestInfo :"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    for (int i = 0; i < 3; ++i) {
        m_testInfo[i] = new wxTextCtrl(p, IDC_TESTINFO1 + i, wxString(), wxDefaultPosition, wxSize(120, -1));
        row3->Add(m_testInfo[i], 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, pad);
    }
    const char* memoLabels[] = {"Memo1 :", "Memo2 :"};
    for (int i = 0; i < 2; ++i) {
        m_memo[i] = new wxTextCtrl(p, IDC_MEMO1 + i, wxString(), wxDefaultPosition, wxSize(160, -1));
        row3->Add(label(memoLabels[i]), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, pad);
        row3->Add(m_memo[i], 0, wxALIGN_CENTRE_VERTICAL);
    }

    // Recorder tabs: a strip of tabs whose pages stay empty.
    m_tabs = new wxNotebook(p, IDC_UNIT_TABS, wxDefaultPosition, wxDefaultSize, wxNB_TOP);

    auto* bar = new wxBoxSizer(wxVERTICAL);
    bar->Add(row1, 0, wxLEFT | wxRIGHT | wxTOP, pad);
    bar->Add(row2, 0, wxLEFT | wxRIGHT | wxTOP, pad);
    bar->Add(row3, 0, wxLEFT | wxRIGHT | wxTOP, pad);
    bar->Add(m_tabs, 0, wxEXPAND | wxTOP, pad);
    p->SetSizer(bar);

    m_pre->Bind(wxEVT_TEXT, &CMZ640SetFrame::OnTimeChanged, this);
    m_post->Bind(wxEVT_TEXT, &CMZ640SetFrame::OnTimeChanged, this);
    m_rate->Bind(wxEVT_CHOICE, &CMZ640SetFrame::OnRateChanged, this);
    for (wxRadioButton* r : m_series)
        r->Bind(wxEVT_RADIOBUTTON, &CMZ640SetFrame::OnSeries, this);
    m_sync->Bind(wxEVT_CHOICE, &CMZ640SetFrame::OnSyncChanged, this);
    // Typing in the folder or name field is only noted here. The check and the store wait for the
    // focus loss, because a half-typed name could bring up the error message at each key.
    auto typed = [this](wxCommandEvent&) {
        if (m_barFilled)
            m_fileNameTyped = true;
    };
    m_cardFolder->Bind(wxEVT_TEXT, typed);
    m_fileName->Bind(wxEVT_TEXT, typed);
    m_cardFolder->Bind(wxEVT_KILL_FOCUS, &CMZ640SetFrame::OnFileNameFocusLost, this);
    m_fileName->Bind(wxEVT_KILL_FOCUS, &CMZ640SetFrame::OnFileNameFocusLost, this);
    for (wxTextCtrl* t : m_memo)
        t->Bind(wxEVT_TEXT, &CMZ640SetFrame::OnCommentChanged, this);
    for (wxTextCtrl* t : m_testInfo)
        t->Bind(wxEVT_TEXT, &CMZ640SetFrame::OnCommentChanged, this);
    m_hddLvlTrg->Bind(wxEVT_CHECKBOX, &CMZ640SetFrame::OnHddLevelTrigger, this);
    m_calc->Bind(wxEVT_CHECKBOX, &CMZ640SetFrame::OnCalc, this);
    m_extTime->Bind(wxEVT_RADIOBUTTON, &CMZ640SetFrame::OnFileExt, this);
    m_extCount->Bind(wxEVT_RADIOBUTTON, &CMZ640SetFrame::OnFileExt, this);
    for (wxRadioButton* r : m_subSamp)
        r->Bind(wxEVT_RADIOBUTTON, &CMZ640SetFrame::OnSubSampling, this);
    m_hddFolderButton->Bind(wxEVT_BUTTON, &CMZ640SetFrame::OnHddFolder, this);
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CMZ640SetFrame::OnUnitTab, this);
}

// ---- document access ----------------------------------------------------------------------------

CMZ640SetDoc* CMZ640SetFrame::Doc() const
{
    // Gives null without a view and also when the view's document is of another type; callers have
    // to test for it.
    return m_view ? dynamic_cast<CMZ640SetDoc*>(m_view->GetDocument()) : nullptr;
}

// The pointers belong to the document, so the list is made for each use and must not be kept.
// Without a document it is empty, and loops over it do nothing.
std::vector<CRecCnd*> CMZ640SetFrame::Conds() const
{
    std::vector<CRecCnd*> out;
    if (CMZ640SetDoc* doc = Doc())
        for (const auto& c : doc->m_Conds)
            out.push_back(c.get());
    return out;
}

CRecCnd* CMZ640SetFrame::CurCond() const
{
    CMZ640SetDoc* doc = Doc();
    return doc ? doc->GetCurCond() : nullptr;
}

// The view of this frame is passed as the sender, which UpdateAllViews leaves out: the controls
// here already show the text. The hint may live on the stack because the views are called before
// UpdateAllViews returns.
void CMZ640SetFrame::SendTestInfoHint()
{
    if (CMZ640SetDoc* doc = Doc()) {
        CHint hint(HINT_TEST_INFO);
        doc->UpdateAllViews(m_view, &hint);
    }
}

// ---- filling ------------------------------------------------------------------------------------

void CMZ640SetFrame::FillRateList(int series)
{
    // Set replaces the entries and drops the selection, so a caller that knows the rate has to
    // select it afterwards.
    m_rateSeries = series;
    wxArrayString items;
    for (const std::string& r : condbar::RateSeries(series))
        items.Add(wxString::FromUTF8(r));
    m_rate->Set(items);
}

// Two things decide: whether the bar is enabled as a whole and whether the current condition
// offers sub sampling. It therefore has to run after a change of either, and EnableBarControls
// leaves these radios out of its own list.
void CMZ640SetFrame::UpdateSubSampling()
{
    const CRecCnd* cur = CurCond();
    const bool enable = m_barEnabled && cur && condbar::IsSubSamplingOffered(*cur);
    m_subSampGroup->Enable(enable);
    for (wxRadioButton* r : m_subSamp)
        r->Enable(enable);
}

// Shows the times of the current condition for its present trigger setting, with the caption that
// belongs to it. Without a condition the old values stay.
void CMZ640SetFrame::LoadTimes()
{
    const CRecCnd* cur = CurCond();
    if (!cur)
        return;
    const wxString caption = wxString::FromUTF8(condbar::TimeGroupCaption(cur->HDD_LVL_TRG != 0));
    if (m_timeGroup->GetLabel() != caption) {
        // The group is as wide as its caption.
        m_timeGroup->SetLabel(caption);
        // A caption 150 pixels wide gives the group a minimum width of 174; -1 leaves the height
        // to the sizer.
        m_timeSizer->SetMinSize(wxSize(m_timeGroup->GetTextExtent(caption).x + 24, -1));
        RelayoutBar();
    }
    // ChangeValue sends no text event, so filling the fields does not come back through
    // OnTimeChanged.
    m_pre->ChangeValue(wxString::Format("%d", condbar::ShownPreTime(*cur)));
    m_post->ChangeValue(wxString::Format("%d", condbar::ShownPostTime(*cur)));
}

// The frame is laid out along with the bar, because a bar of another height, as when the tabs are
// hidden, moves the splitter below it.
void CMZ640SetFrame::RelayoutBar()
{
    m_bar->Layout();
    Layout();
    ApplyToolkitLayout(m_bar);
}

// Shows the current condition in the whole bar. m_barFilled becomes true again only at the end, so
// after the early return for a missing document or condition the bar takes no input. Pass true
// when the number of conditions may have changed; with false the existing tabs just get new texts.
void CMZ640SetFrame::FillDialogBar(bool rebuildTabs)
{
    m_barFilled = false;
    // A typed name that was not committed yet is given up, as both name fields are about to be
    // overwritten.
    m_fileNameTyped = false;
    CMZ640SetDoc* doc = Doc();
    const CRecCnd* cur = CurCond();
    if (!doc || !cur)
        return;

    if (rebuildTabs) {
        m_tabs->DeleteAllPages();
        // A single condition needs no choice, so the strip is hidden; UpdateTabTexts then has
        // nothing to do.
        if (doc->GetCondCount() < 2) {
            m_tabs->Hide();
        } else {
            const auto& addresses = doc->GetAddresses();
            for (int i = 0; i < doc->GetCondCount(); ++i) {
                // There may be fewer addresses than conditions; such a tab gets its text from an
                // empty address.
                const std::string address = i < static_cast<int>(addresses.size()) ? addresses[static_cast<std::size_t>(i)]
                                                                                   : std::string();
                auto* page = new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
                m_tabs->AddPage(page, ToWx(condbar::TabText(*doc->GetCond(i), address)));
            }
            m_tabs->Show();
        }
        RelayoutBar();
    } else {
        UpdateTabTexts();   // a load or another view may have changed the roles
    }
    if (m_tabs->IsShown() && doc->m_nCurUnit >= 0 && doc->m_nCurUnit < static_cast<int>(m_tabs->GetPageCount()) &&
        m_tabs->GetSelection() != doc->m_nCurUnit) {
        // The toolkit gives a newly selected page the keyboard focus, and a focus inside
        // this frame brings its tab to the front: a focus elsewhere is given back.
        wxWindow* focus = wxWindow::FindFocus();
        // ChangeSelection, unlike SetSelection, sends no page-changed event, so OnUnitTab does not
        // run and the other views are not told of a change the document already has.
        m_tabs->ChangeSelection(static_cast<std::size_t>(doc->m_nCurUnit));
        if (focus && focus != this && !IsDescendant(focus) && wxWindow::FindFocus() != focus)
            focus->SetFocus();
    }

    std::string folder, name;
    condbar::SplitCardPath(cur->BASE_FILE_NAME, folder, name);
    m_cardFolder->ChangeValue(ToWx(folder));
    m_fileName->ChangeValue(ToWx(name));
    // SetLabelText shows an "&" in a folder name as it is; SetLabel would take it as a mnemonic
    // mark.
    m_hddFolder->SetLabelText(" " + PathToWx(cur->HDD_Rec_Folder));
    (cur->HDD_RecFile_Ext ? m_extCount : m_extTime)->SetValue(true);
    m_memo[0]->ChangeValue(ToWx(cur->MEMO));
    m_memo[1]->ChangeValue(ToWx(cur->MEMO2));
    m_testInfo[0]->ChangeValue(ToWx(cur->TESTINFO1));
    m_testInfo[1]->ChangeValue(ToWx(cur->TESTINFO2));
    m_testInfo[2]->ChangeValue(ToWx(cur->TESTINFO3));
    // A value outside 0 to 2 leaves the radios as they are instead of reaching past the three
    // buttons.
    if (cur->SUB_SAMP >= 0 && cur->SUB_SAMP < 3)
        m_subSamp[cur->SUB_SAMP]->SetValue(true);

    LoadTimes();

    const condbar::SRatePlace place = condbar::FindRate(cur->RATE);
    if (place.series == condbar::SeriesNone) {
        FillRateList(condbar::SeriesC);   // no selection, the radios as they were
    } else {
        FillRateList(place.series);
        // The index counts within one series, so that series has to be in the list before it is
        // selected.
        m_rate->SetSelection(place.index);
        m_series[place.series]->SetValue(true);
    }

    m_sync->SetSelection(condbar::SyncIndexOf(cur->SYNC));
    m_hddLvlTrg->SetValue(cur->HDD_LVL_TRG != 0);
    m_calc->SetValue(cur->CALC != 0);
    UpdateSubSampling();
    m_barFilled = true;
}

void CMZ640SetFrame::UpdateTabTexts()
{
    CMZ640SetDoc* doc = Doc();
    if (!doc || !m_tabs->IsShown())
        return;
    // Each tab names the role its condition has now.
    const auto& addresses = doc->GetAddresses();
    bool changed = false;
    // Tabs are added and removed only by FillDialogBar(true), so their number may differ from that
    // of the conditions; the loop ends at the smaller one.
    for (int i = 0; i < doc->GetCondCount() && i < static_cast<int>(m_tabs->GetPageCount()); ++i) {
        const std::string address = i < static_cast<int>(addresses.size()) ? addresses[static_cast<std::size_t>(i)]
                                                                           : std::string();
        const wxString text = ToWx(condbar::TabText(*doc->GetCond(i), address));
        if (m_tabs->GetPageText(static_cast<std::size_t>(i)) != text) {
            m_tabs->SetPageText(static_cast<std::size_t>(i), text);
            changed = true;
        }
    }
    if (changed)
        ApplyToolkitLayout(m_tabs);   // a tab grows with its text
}

// m_barEnabled is set before UpdateSubSampling, which reads it. The memo and test information
// fields and the tabs are not in the list, so this call leaves them as they are.
void CMZ640SetFrame::EnableBarControls(bool enable)
{
    m_barEnabled = enable;
    for (int id : {IDC_POST, IDC_PRE, IDC_RATE, IDC_SERIES_A, IDC_SERIES_B, IDC_SERIES_C, IDC_SYNC, IDC_CARD_FOLDER,
                   IDC_FILE_NAME, IDC_EXT_TIME, IDC_EXT_COUNT, IDC_HDD_FOLDER_BUTTON, IDC_HDD_LVL_TRG, IDC_CALC})
        if (wxWindow* w = m_bar->FindWindow(id))
            w->Enable(enable);
    UpdateSubSampling();
}

void CMZ640SetFrame::UpdateComments()
{
    CMZ640SetDoc* doc = Doc();
    const CRecCnd* master = doc ? doc->GetMasterCond() : nullptr;
    if (!master)
        return;
    // The earlier state is put back instead of plain true, so a bar that has not been filled does
    // not start taking input here.
    const bool filled = m_barFilled;
    m_barFilled = false;
    m_memo[0]->ChangeValue(ToWx(master->MEMO));
    m_memo[1]->ChangeValue(ToWx(master->MEMO2));
    m_testInfo[0]->ChangeValue(ToWx(master->TESTINFO1));
    m_testInfo[1]->ChangeValue(ToWx(master->TESTINFO2));
    m_testInfo[2]->ChangeValue(ToWx(master->TESTINFO3));
    m_barFilled = filled;
}

void CMZ640SetFrame::UpdateHddRecFileText()
{
    CMZ640SetDoc* doc = Doc();
    m_nextFile->SetLabelText("HDD Rec File : " + (doc ? ToWx(doc->m_NextBaseName) : wxString()));
}

void CMZ640SetFrame::SetPaneText(int pane, const wxString& text)
{
    // SetStatusText asserts on a pane the bar does not have, so other numbers are dropped here.
    if (pane >= 0 && pane < m_status->GetFieldsCount())
        m_status->SetStatusText(text, pane);
}

// ---- handlers -------------------------------------------------------------------------------------

void CMZ640SetFrame::OnClose(wxCloseEvent& event)
{
    CMZ640SetDoc* doc = Doc();
    // While the document acquires, a close that can be vetoed ends here with a beep. One that
    // cannot be vetoed passes both tests below and goes on to Skip, which lets the frame be
    // destroyed.
    if (doc && doc->IsAcquiring()) {
        Ui().Beep();
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    if (doc && event.CanVeto()) {
        // The document closes with all its frames, after this event.
        event.Veto();
        // When a recorder command runs then, the close waits for its end ("Save changes?" too).
        wxWeakRef<CMZ640SetDoc> ref(doc);
        // Two waits lie between this event and the close: the end of the event and the end of a
        // running recorder command. In that time the document can go away or start acquiring, so
        // the functions hold a weak reference and test both again. They do not capture the frame,
        // which may be gone by then too.
        CallAfter([ref] {
            RunWhenNoRecorderCommand([ref] {
                if (!ref)
                    return;
                if (ref->IsAcquiring()) {
                    ref->AddLog("Close of the condition frame not carried out: the recorders are armed.");
                    return;
                }
                // With false the close is not forced, so the document stays open when the user
                // cancels the question about saving.
                if (wxDocManager* manager = ref->GetDocumentManager())
                    manager->CloseDocument(ref.get(), false);
            });
        });
        return;
    }
    event.Skip();
}

void CMZ640SetFrame::OnTimeChanged(wxCommandEvent& event)
{
    if (!m_barFilled)
        return;
    // Both fields share this handler and are told apart by id. Each change of the text is stored
    // at once in all conditions.
    const bool post = event.GetId() == IDC_POST;
    const wxTextCtrl* edit = post ? m_post : m_pre;
    condbar::SetTimeAll(Conds(), post, condbar::ParseWholeNumber(FromWx(edit->GetValue())));
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
}

void CMZ640SetFrame::OnRateChanged(wxCommandEvent&)
{
    if (!m_barFilled || m_rate->GetSelection() == wxNOT_FOUND)
        return;
    // The rate is passed on as its text, because the list index has a meaning only within the
    // series shown at the moment.
    condbar::SetRateAll(Conds(), FromWx(m_rate->GetStringSelection()));
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
    // Whether sub sampling is offered is decided from the current condition, so it is asked again
    // after the rate is stored.
    UpdateSubSampling();
}

void CMZ640SetFrame::OnSeries(wxCommandEvent& event)
{
    const CRecCnd* cur = CurCond();
    if (!m_barFilled || !cur)
        return;
    // The third button gives IDC_SERIES_C - IDC_SERIES_A = 2. The list is filled with that series
    // first, since the index ChooseSeries returns is selected in it; a negative index leaves the
    // list without a selection. The document counts as modified only when ChooseSeries reports a
    // change.
    const int series = event.GetId() - IDC_SERIES_A;
    FillRateList(series);
    bool changed = false;
    const int index = condbar::ChooseSeries(Conds(), *cur, series, &changed);
    if (index >= 0)
        m_rate->SetSelection(index);
    if (changed)
        if (CMZ640SetDoc* doc = Doc())
            doc->Modify(true);
    UpdateSubSampling();
}

void CMZ640SetFrame::OnSyncChanged(wxCommandEvent&)
{
    CMZ640SetDoc* doc = Doc();
    CRecCnd* cur = CurCond();
    if (!m_barFilled || !doc || !cur || m_sync->GetSelection() == wxNOT_FOUND)
        return;
    const int role = condbar::SyncRoleOf(m_sync->GetSelection());
    // With fewer than two devices any role but single is asked about first. The condition is still
    // unchanged at this point, so on any answer but Yes refilling the bar puts the list back to
    // the old role.
    if (doc->GetDeviceCount() < 2 && role != CRecCnd::SyncSingle) {
        if (Ui().MessageBox(LoadResString(IDS_SYNC_MODE_ASK), MsgIcon::Question, MsgButtons::YesNo) !=
            MsgResult::Yes) {
            FillDialogBar(false);
            return;
        }
    }
    // The role goes to the current condition alone, unlike the rate and the times. It is stored
    // before the tabs are refreshed, because their texts are made from it.
    cur->SYNC = role;
    UpdateTabTexts();
    doc->Modify(true);
    cur->m_Modified = 1;
}

// Stores a typed card folder and file name in all conditions. True also means that nothing was
// waiting to be stored, so a caller can simply go on. False means the name was not accepted;
// m_fileNameTyped then stays set, and the next focus loss tries again.
bool CMZ640SetFrame::CommitFileName()
{
    CMZ640SetDoc* doc = Doc();
    if (!m_fileNameTyped || !doc)
        return true;
    const std::string folder = FromWx(m_cardFolder->GetValue());
    const std::string name = FromWx(m_fileName->GetValue());
    if (!condbar::IsValidFileName(name)) {
        Ui().MessageBox("Bad File Name !", MsgIcon::Error);
        m_fileName->SetFocus();
        return false;
    }
    if (!condbar::SetBaseFileNameAll(Conds(), folder, name))
        return false;
    m_fileNameTyped = false;
    doc->Modify(true);
    // The label shows the document's m_NextBaseName, so the next name is made before the label is
    // updated.
    doc->MakeNextFileName();
    UpdateHddRecFileText();
    return true;
}

void CMZ640SetFrame::OnFileNameFocusLost(wxFocusEvent& event)
{
    // Focus events have to be skipped, or the native control misses its own handling of them.
    event.Skip();
    if (!m_barFilled)
        return;
    // Messages and focus changes wait until the focus change is over.
    CallAfter([this] {
        // Tested again because the frame may be closing, or the bar be in the middle of a fill,
        // when the call runs.
        if (m_barFilled && m_view && !IsBeingDeleted())
            CommitFileName();
    });
}

void CMZ640SetFrame::OnCommentChanged(wxCommandEvent& event)
{
    if (!m_barFilled)
        return;
    // The cast relies on the handler being bound to text controls only; a control of another kind
    // must not be bound to it.
    const std::string text = FromWx(static_cast<wxTextCtrl*>(event.GetEventObject())->GetValue());
    // All conditions get the same text, which is why UpdateComments can show the master's comments
    // for whichever condition is current.
    for (CRecCnd* c : Conds()) {
        switch (event.GetId()) {
        case IDC_MEMO1: c->MEMO = text; break;
        case IDC_MEMO2: c->MEMO2 = text; break;
        case IDC_TESTINFO1: c->TESTINFO1 = text; break;
        case IDC_TESTINFO2: c->TESTINFO2 = text; break;
        case IDC_TESTINFO3: c->TESTINFO3 = text; break;
        default: break;
        }
    }
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
    SendTestInfoHint();
}

void CMZ640SetFrame::OnHddLevelTrigger(wxCommandEvent&)
{
    if (!m_barFilled)
        return;
    const int on = m_hddLvlTrg->GetValue() ? 1 : 0;
    // The trigger setting is common to all conditions, so switching the tab afterwards shows the
    // same state.
    for (CRecCnd* c : Conds()) {
        c->HDD_LVL_TRG = on;
        c->m_Modified = 1;
    }
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
    // The times shown depend on the trigger setting, so they are loaded again with input switched
    // off. The flag was true on entry, hence plain true restores it.
    m_barFilled = false;
    LoadTimes();
    m_barFilled = true;
    if (m_view)
        m_view->FillGrid();   // the trigger columns change
}

void CMZ640SetFrame::OnCalc(wxCommandEvent&)
{
    CRecCnd* cur = CurCond();
    if (!m_barFilled || !cur)
        return;
    // CALC is stored per condition: the other tabs keep their own setting, and the grid is filled
    // again for this one.
    cur->CALC = m_calc->GetValue() ? 1 : 0;
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
    if (m_view)
        m_view->FillGrid();
}

void CMZ640SetFrame::OnFileExt(wxCommandEvent& event)
{
    if (!m_barFilled)
        return;
    // 1 stands for Count and 0 for Time, as FillDialogBar reads it back. The next file name is
    // made anew below because the kind of extension has changed.
    const int ext = event.GetId() == IDC_EXT_COUNT ? 1 : 0;
    for (CRecCnd* c : Conds())
        c->HDD_RecFile_Ext = ext;
    if (CMZ640SetDoc* doc = Doc()) {
        doc->Modify(true);
        doc->MakeNextFileName();
    }
    UpdateHddRecFileText();
}

void CMZ640SetFrame::OnSubSampling(wxCommandEvent& event)
{
    if (!m_barFilled)
        return;
    // The index is stored, not the seconds: "30S" gives 1. FillDialogBar uses the same number to
    // pick the button.
    const int sub = event.GetId() - IDC_SUBSAMP_10;
    for (CRecCnd* c : Conds())
        c->SUB_SAMP = sub;
    if (CMZ640SetDoc* doc = Doc())
        doc->Modify(true);
}

void CMZ640SetFrame::OnHddFolder(wxCommandEvent&)
{
    CMZ640SetDoc* doc = Doc();
    CRecCnd* cur = CurCond();
    if (!doc || !cur)
        return;
    // The folder button has its own test here, so the folder is not changed in the middle of an
    // acquisition even when the button is still enabled.
    if (doc->IsAcquiring()) {
        Ui().Beep();
        return;
    }
    CFolderDlg dlg;
    // The dialog starts with the folder of the current condition; after it is confirmed, all
    // conditions get the chosen one. A cancelled dialog changes nothing.
    dlg.m_InitFolder = cur->HDD_Rec_Folder;
    dlg.m_Path = cur->HDD_Rec_Folder;
    if (!dlg.DoModal(this))
        return;
    for (CRecCnd* c : Conds())
        c->HDD_Rec_Folder = dlg.m_Path;
    m_hddFolder->SetLabelText(" " + PathToWx(dlg.m_Path));
    // The folder is kept in the condition file: the document has changed.
    doc->Modify(true);
    // With the Count extension the next file name is made again for the new folder; with Time the
    // shown name stays.
    if (cur->HDD_RecFile_Ext == 1) {
        doc->MakeNextFileName();
        UpdateHddRecFileText();
    }
}

void CMZ640SetFrame::OnUnitTab(wxBookCtrlEvent& event)
{
    CMZ640SetDoc* doc = Doc();
    // The notebook can send page-changed events of its own while FillDialogBar removes and adds
    // tabs; m_barFilled is false then, so they do not alter the current unit. A negative selection
    // means no page.
    if (!m_barFilled || !doc || event.GetSelection() < 0)
        return;
    doc->m_nCurUnit = event.GetSelection();
    CHint hint(HINT_COND_CHANGED);
    // No sender is given, so the view of this frame is updated along with the others, unlike in
    // SendTestInfoHint. The unit is set before, so the views already find the new current
    // condition.
    doc->UpdateAllViews(nullptr, &hint);
}
