/*
 * Builds the monitor window and carries its commands: toolbar and bars on top, a chart on the
 * left, the digit list above the log on the right, and a floating Control Panel. The document is
 * reached through the list view, so that view must be set before the bars and panes are created.
 * FrameCommandUi decides whether a frame command is offered, and both the menu updates and
 * OnCommand ask it. Work that depends on settled window sizes, or that comes from the voice
 * input's thread, is put off with CallAfter. The Control Panel follows the chart's corner until
 * the user drags it, and from then on its place belongs to the user.
 */
#include "monitor/CMoniChartFrame.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/CmdUiEvent.h"
#include "app/CLogView.h"
#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "app/logic/AppSettings.h"
#include "app/logic/CDocVoiceHost.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/RecorderCommand.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CMoniChartView.h"
#include "monitor/CMoniCommonView.h"
#include "monitor/CMoniDigitGrid.h"
#include "monitor/CMoniDigitListView.h"
#include "monitor/CMyStatusBar.h"
#include "monitor/ICommonChart.h"
#include "monitor/MoniToolBitmaps.h"
#include "monitor/logic/CVoiceRecorder.h"
#include "monitor/logic/IVoiceInput.h"
#include "res/resource.h"

using namespace qvres;

namespace {

// Toolbar 131: commands in order, 0 a separator.
const int kToolBar[] = {
    ID_COMM_GOTO_ARMED, ID_COMM_START_HDD_ACQ, ID_COMM_STOP_ACQ, ID_COMM_STOP_ARMED, 0,
    ID_COMM_REMOTE_CONTROL, 0,
    ID_COMM_START_CARD_ACQ, ID_COMM_START_HDD_CARD_ACQ, 0,
    ID_COMM_BALANCE_ALL, ID_COMM_PAUSE, ID_COMM_MARK, ID_VOICE, 0,
    ID_COMM_WATCHDOG_START, ID_COMM_WATCHDOG_STOP, 0,
    ID_WINDOW_CONDITION_SETTING, 0,
    ID_CHART_SLOT1, ID_CHART_SLOT1 + 1, ID_CHART_SLOT1 + 2, ID_CHART_SLOT1 + 3, ID_CHART_SLOT1 + 4,
    ID_CHART_SLOT1 + 5, ID_CHART_SLOT1 + 6, ID_CHART_SLOT1 + 7, ID_CHART_SLOT1 + 8, ID_CHART_SLOT1 + 9,
    ID_CHART_SLOT1 + 10, ID_CHART_SLOT1 + 11, ID_CHART_SLOT1 + 12, ID_CHART_SLOT1 + 13, ID_CHART_SLOT1 + 14,
    ID_CHART_SLOT16, 0,
    ID_COMM_FILE_TRANSFER, 0,
    ID_FILE_VIEW_ACQ, 0,
    ID_SAVE_MAXMIN, ID_DIGIT_WAVE, ID_OFFSET, ID_AUTOSCALE, ID_RESET_SCALE, 0,
    ID_WAVE_TYPE, ID_DIGIT_TYPE, ID_RESET_MAXMIN,
};

// The Control Panel's six buttons.
const int kControlPanel[] = {ID_COMM_GOTO_ARMED, ID_COMM_START_HDD_ACQ, ID_COMM_PAUSE,
                             ID_COMM_STOP_ACQ,   ID_COMM_STOP_ARMED,   ID_COMM_BALANCE_CH};

// The frame's own commands.
const int kFrameCommands[] = {ID_WINDOW_TESTINFO, ID_WINDOW_BB_CONTROL, ID_WINDOW_REMOTE_PANEL, ID_WINDOW_SWITCH,
                              ID_EDIT_FILE,       ID_SAVE_MAXMIN,       ID_VOICE,               ID_AUTOSCALE,
                              ID_DIGIT_TYPE,      ID_WAVE_TYPE,         ID_OFFSET,              ID_RESET_SCALE};

// These tools are created as toggles so that the update handlers can show their state. The slot
// test takes the whole range from ID_CHART_SLOT1 to ID_CHART_SLOT16, so no other command may have
// an id between them.
bool IsCheckTool(int id)
{
    return id == ID_COMM_PAUSE || id == ID_VOICE || id == ID_OFFSET || id == ID_DIGIT_TYPE || id == ID_WAVE_TYPE ||
           id == ID_DIGIT_WAVE || (id >= ID_CHART_SLOT1 && id <= ID_CHART_SLOT16);
}

// A resource string may hold two parts with a line break between them, the long prompt and then
// the short tip: "Start recording\nStart" gives the tip "Start". A string without a break is used
// whole.
wxString ToolTipOf(int id)
{
    const wxString s = wxString::FromUTF8(LoadResString(id));
    return s.Contains("\n") ? s.AfterFirst('\n') : s;
}

wxString PromptOf(int id)
{
    // Without a line break BeforeFirst returns the whole string, so prompt and tip are then the
    // same.
    return wxString::FromUTF8(LoadResString(id)).BeforeFirst('\n');
}

wxString ProfileKey(const char* key)
{
    // The leading slash makes the path absolute, so it does not depend on the config object's
    // current group.
    return wxString("/") + CMoniChartFrame::kSection + "/" + key;
}

CMoniChartFrame::VoiceInputFactory& VoiceFactory()
{
    // Created at first use and shared by all frames. While it is empty, StartVoiceRecording takes
    // the system's input.
    static CMoniChartFrame::VoiceInputFactory factory;
    return factory;
}

void SetLabelIfChanged(wxStaticText* text, const wxString& label)
{
    // Setting the same label again would repaint the text for nothing, and the status line may be
    // set often.
    if (text && text->GetLabel() != label)
        text->SetLabel(label);
}

void ChangeValueIfChanged(wxTextCtrl* edit, const std::string& text)
{
    const wxString v = ToWx(text);
    // ChangeValue, unlike SetValue, sends no text event. Leaving an equal text alone also keeps
    // the caret where the user has it.
    if (edit && edit->GetValue() != v)
        edit->ChangeValue(v);
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

CMoniChartFrame::CMoniChartFrame(CMZ640SetDoc* doc, CMoniListViewBase* listView, int kind) : m_Kind(kind)
{
    // The document is asked for at each use and not captured: at this point m_ListView is not set,
    // so MonitorDoc would still give null.
    m_VoiceHost = std::make_unique<CDocVoiceHost>([this]() -> CDocCore* { return MonitorDoc(); });
    m_Voice = std::make_unique<CVoiceRecorder>(*m_VoiceHost);
    Create(doc, listView, GetMdiParent(), doc ? doc->GetUserReadableName() : wxString(), IDR_MONITORTYPE);
    // Must come before CreateBars and CreateClient, which call MonitorDoc and so depend on this
    // pointer.
    m_ListView = listView;
    if (listView)
        listView->SetFrame(this);
    CreateBars();
    CreateClient();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_ToolBar, 0, wxEXPAND);
    sizer->Add(m_StatusLineBar, 0, wxEXPAND);
    sizer->Add(m_TestInfoBar, 0, wxEXPAND);
    sizer->Add(m_BbBar, 0, wxEXPAND);
    // The one item with a share of the free height, so showing or hiding a bar is made up for by
    // the panes.
    sizer->Add(m_Outer, 1, wxEXPAND);
    sizer->Add(m_StatusBar, 0, wxEXPAND);
    SetSizer(sizer);
    // Both bars are built now and merely hidden, so their controls exist and can be filled before
    // the user opens them.
    m_TestInfoBar->Hide();
    m_BbBar->Hide();
    CreateControlPanel();

    // Each id is bound for the command and for its update, and both handlers use FrameCommandUi,
    // so what looks enabled is also what runs.
    for (int id : kFrameCommands) {
        Bind(wxEVT_MENU, &CMoniChartFrame::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CMoniChartFrame::OnUpdateCommand, this, id);
    }
    // The Edit File button sends a button event where the menu sends a menu event; the shared id
    // brings both to the same case.
    Bind(wxEVT_BUTTON, &CMoniChartFrame::OnCommand, this, ID_EDIT_FILE);
    // The char hook sees a key before the focused control does, so typed codes work wherever the
    // focus is in the frame.
    Bind(wxEVT_CHAR_HOOK, &CMoniChartFrame::OnCharHook, this);
    Bind(wxEVT_SIZE, &CMoniChartFrame::OnSize, this);
    Bind(wxEVT_ACTIVATE, &CMoniChartFrame::OnActivate, this);
    Layout();
}

CMoniChartFrame::~CMoniChartFrame()
{
    // The input is closed first so that its thread delivers nothing more while the recorder stops
    // and the frame is taken down.
    if (m_VoiceInput)
        m_VoiceInput->Close();
    m_VoiceInput.reset();
    m_Voice->Stop();
    if (wxMiniFrame* panel = m_ControlPanel.get()) {
        // Only a place the user gave the panel is kept. One of the program's or the window
        // manager's choosing is not: the next frame chooses again for its own layout.
        NotePanelPosition();
        // Get(false) does not create a config object when the program has none, and nothing is
        // stored then.
        if (wxConfigBase* config = m_PanelUserPlaced ? wxConfigBase::Get(false) : nullptr) {
            const wxPoint p = panel->GetPosition();
            config->Write(ProfileKey("PopUpBar_X"), static_cast<long>(p.x));
            config->Write(ProfileKey("PopUpBar_Y"), static_cast<long>(p.y));
        }
        // Destroy puts off the deletion of a top-level window, so the panel can outlive this frame
        // for a moment. Unbinding keeps its last events from reaching a frame that is gone.
        panel->Unbind(wxEVT_MENU, &CMoniChartFrame::OnPanelCommand, this);
        panel->Unbind(wxEVT_UPDATE_UI, &CMoniChartFrame::OnPanelUpdate, this);
        panel->Unbind(wxEVT_CLOSE_WINDOW, &CMoniChartFrame::OnPanelClose, this);
        panel->Unbind(wxEVT_MOVE, &CMoniChartFrame::OnPanelMove, this);
        panel->Unbind(wxEVT_IDLE, &CMoniChartFrame::OnPanelIdle, this);
        panel->Destroy();
    }
    // The chart and log views go with the frame; the list view is the frame's own.
    delete m_ChartView.get();
    // Deleting is harmless when get() gives null, so a view that is already gone needs no test.
    delete m_LogView.get();
}

// Gives null when the list view is gone or its document is of another type. Callers test the
// result each time, since it can change while a deferred call waits.
CMZ640SetDoc* CMoniChartFrame::MonitorDoc() const
{
    wxView* view = m_ListView.get();
    return view ? dynamic_cast<CMZ640SetDoc*>(view->GetDocument()) : nullptr;
}

CMoniChartView* CMoniChartFrame::GetChartView() const
{
    // Null for a frame built with a kind other than 0: the same pointer then holds a
    // CMoniCommonView, and callers have to try that or ICommonChart.
    return dynamic_cast<CMoniChartView*>(m_ChartView.get());
}

CMoniListViewBase* CMoniChartFrame::GetListView() const
{
    return dynamic_cast<CMoniListViewBase*>(m_ListView.get());
}

CLogView* CMoniChartFrame::GetLogView() const
{
    return dynamic_cast<CLogView*>(m_LogView.get());
}

void CMoniChartFrame::CreateBars()
{
    CreateToolBar();
    CreateStatusLineBar();
    CreateTestInfoBar();
    CreateBbBar();
    m_StatusBar = new CMyStatusBar(this);
}

void CMoniChartFrame::CreateToolBar()
{
    m_ToolBar = new wxToolBar(this, IDR_MONITOR_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_ToolBar->SetToolBitmapSize(wxSize(16, 16));
    for (int id : kToolBar) {
        if (id == 0) {
            m_ToolBar->AddSeparator();
            continue;
        }
        // The tip is passed as the label too, so a toolbar that shows texts has one for each tool.
        m_ToolBar->AddTool(id, ToolTipOf(id), MoniToolBitmap(id), ToolTipOf(id),
                           IsCheckTool(id) ? wxITEM_CHECK : wxITEM_NORMAL);
        m_ToolBar->SetToolLongHelp(id, PromptOf(id));
    }
    // Tools that were added show up only after Realize, so it has to follow the loop.
    m_ToolBar->Realize();
}

void CMoniChartFrame::CreateStatusLineBar()
{
    m_StatusLineBar = new wxPanel(this, IDD_STATUS_LINE_BAR);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Without automatic resizing a long status text does not widen the bar; its end is replaced by
    // dots.
    m_StatusLine = new wxStaticText(m_StatusLineBar, IDC_STATUS_LINE, "-", wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    row->Add(m_StatusLine, 1, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    m_StatusLineBar->SetSizer(row);
}

void CMoniChartFrame::CreateTestInfoBar()
{
    m_TestInfoBar = new wxPanel(this, IDD_TESTINFO_BAR, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    wxWindow* p = m_TestInfoBar;
    auto* col = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(p, wxID_ANY, "Last HDD Rec File :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // The dots go at the start, so a long path keeps the file name in view.
    m_LastFile = new wxStaticText(p, IDC_LAST_FILE, "-", wxDefaultPosition, wxSize(300, -1),
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    top->Add(m_LastFile, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_ChangeName = new wxCheckBox(p, IDC_CHANGE_FILE_NAME, "Change File Name");
    top->Add(m_ChangeName, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    top->Add(new wxButton(p, ID_EDIT_FILE, "Edit File"), 0, wxALIGN_CENTER_VERTICAL);
    col->Add(top, 0, wxEXPAND | wxALL, 3);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new wxStaticText(p, wxID_ANY, "TestInfo :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    for (int i = 0; i < 3; ++i) {
        // The three edits take consecutive ids from IDC_BAR_TESTINFO1 on, and m_TestInfo is
        // indexed in the same order when LoadTestInfo fills it.
        m_TestInfo[i] = new wxTextCtrl(p, IDC_BAR_TESTINFO1 + i);
        bottom->Add(m_TestInfo[i], 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    bottom->Add(new wxStaticText(p, wxID_ANY, "Memo1 :"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    m_Memo[0] = new wxTextCtrl(p, IDC_BAR_MEMO1);
    bottom->Add(m_Memo[0], 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    bottom->Add(new wxStaticText(p, wxID_ANY, "Memo2 :"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    m_Memo[1] = new wxTextCtrl(p, IDC_BAR_MEMO2);
    bottom->Add(m_Memo[1], 1, wxALIGN_CENTER_VERTICAL);
    col->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    m_TestInfoBar->SetSizer(col);
    // One handler serves all five edits. It tells the memos by their ids and treats any other id
    // as test info.
    for (wxTextCtrl* e : {m_TestInfo[0], m_TestInfo[1], m_TestInfo[2], m_Memo[0], m_Memo[1]})
        e->Bind(wxEVT_TEXT, &CMoniChartFrame::OnTestInfoText, this);
}

void CMoniChartFrame::CreateBbBar()
{
    m_BbBar = new wxPanel(this, IDD_BB_CONTROL_BAR, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    wxWindow* p = m_BbBar;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(p, wxID_ANY, "ID"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_BbId = new wxChoice(p, IDC_BB_ID);
    row->Add(m_BbId, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    wxArrayString items;
    for (const std::string& item : BbBlockItems()) items.Add(ToWx(item));
    for (int i = 0; i < 4; ++i) {
        row->Add(new wxStaticText(p, wxID_ANY, wxString::Format("BLK%d", i + 1)), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        // The four lists share the same items, so a selection index means the same block setting
        // in each and can be passed straight into SBbChoice.
        m_BbBlock[i] = new wxChoice(p, IDC_BB_BLK1 + i, wxDefaultPosition, wxDefaultSize, items);
        row->Add(m_BbBlock[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    }
    const char* modes[] = {"MEAS", "+", "-"};
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button opens the group, and the ones created after it join. The
        // hidden fourth must therefore be created right after the loop, before any other radio
        // button.
        m_BbMode[i] = new wxRadioButton(p, IDC_BB_MEAS + i, modes[i], wxDefaultPosition, wxDefaultSize,
                                        i == 0 ? wxRB_GROUP : 0);
        row->Add(m_BbMode[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        // Picking a mode writes to the device at once, together with the four block choices as
        // they stand. Changing a block list alone sends nothing.
        m_BbMode[i]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetBbInfo(); });
    }
    // A group always holds a choice; this hidden one stands for "no mode".
    m_BbMode[3] = new wxRadioButton(p, wxID_ANY, wxString());
    m_BbMode[3]->Hide();
    m_BbBar->SetSizer(row);
    m_BbId->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadBbInfo(); });

    CMZ640SetDoc* doc = MonitorDoc();
    // Lists the slots of the current unit that have a type other than 0, once, when the bar is
    // built. With slots 1 and 3 fitted the entries are "1" and "3", and BbTarget turns the chosen
    // text back into the slot number, so list position and slot may differ.
    if (doc && doc->IsCurUnitValid())
        if (const CDevice* dev = doc->GetCurDevice())
            for (int slot = 1; slot <= CDevice::kSlotCount; ++slot)
                if (const CSlotInfo* info = dev->GetSlot(slot); info && info->m_Type != 0)
                    m_BbId->Append(wxString::Format("%d", slot));
    if (m_BbId->GetCount() > 0)
        m_BbId->SetSelection(0);
    for (wxChoice* c : m_BbBlock) c->SetSelection(0);
    // Setting the choices from code sends no events, so opening the frame does not write to the
    // device.
    m_BbMode[0]->SetValue(true);
}

void CMoniChartFrame::CreateControlPanel()
{
    // The main window is preferred as owner so that the panel floats above it. A window that
    // floats on its parent needs one, hence the fall back to this frame.
    wxWindow* owner = GetMdiParent();
    // Created small: GTK keeps a top-level window's creation size as its default size and
    // gives it back when the window first appears, whatever was fitted in between.
    auto* panel = new wxMiniFrame(owner ? owner : static_cast<wxWindow*>(this), IDR_CONTROL_PANEL, "Control Panel",
                                  wxDefaultPosition, wxSize(16, 16),
                                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
    auto* bar = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_VERTICAL | wxTB_FLAT);
    bar->SetToolBitmapSize(wxSize(16, 16));
    for (int id : kControlPanel)
        bar->AddTool(id, ToolTipOf(id), MoniToolBitmap(id), ToolTipOf(id),
                     id == ID_COMM_PAUSE ? wxITEM_CHECK : wxITEM_NORMAL);
    bar->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(bar, 1, wxEXPAND);
    // Wide enough for the caption the mini frame draws itself (small font, close box).
    int captionWidth = 0;
    panel->GetTextExtent(panel->GetTitle(), &captionWidth, nullptr, nullptr, nullptr, wxSMALL_FONT);
    sizer->SetMinSize(wxSize(captionWidth + 28, -1));
    panel->SetSizer(sizer);
    // The panel is a window of its own: its commands and their enabling come to this frame.
    panel->Bind(wxEVT_MENU, &CMoniChartFrame::OnPanelCommand, this);
    panel->Bind(wxEVT_UPDATE_UI, &CMoniChartFrame::OnPanelUpdate, this);
    panel->Bind(wxEVT_CLOSE_WINDOW, &CMoniChartFrame::OnPanelClose, this);
    panel->Bind(wxEVT_MOVE, &CMoniChartFrame::OnPanelMove, this);
    panel->Bind(wxEVT_IDLE, &CMoniChartFrame::OnPanelIdle, this);
    m_ControlPanel = panel;
    // Set from the sizer's minimum and not by a fixed size, so it follows the buttons and the
    // caption width worked out above.
    panel->SetClientSize(sizer->GetMinSize());

    // A stored place is the user's: it is taken when all of the panel lies on a screen and
    // leaves the main window's menu bar free. Otherwise the panel goes where it covers no
    // list, once the panes have their sizes (PlaceControlPanel).
    long x = 0, y = 0;
    wxConfigBase* config = wxConfigBase::Get(false);
    // Both coordinates must be present. With just X stored, the place counts as not stored.
    const bool stored =
        config && config->Read(ProfileKey("PopUpBar_X"), &x) && config->Read(ProfileKey("PopUpBar_Y"), &y);
    std::vector<SScreenRect> screens, keepFree;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        screens.push_back({r.x, r.y, r.width, r.height});
    }
    // The main window's menu bar lies between its top and its client area (a child's menu
    // bar that has just been put there has no place of its own yet).
    if (owner && owner->IsShown()) {
        const wxPoint top = owner->GetScreenPosition(), client = owner->ClientToScreen(wxPoint(0, 0));
        // With the window's top at 20 and its client area starting at 75, a strip 55 high is kept
        // free. Without a gap there is nothing to protect.
        if (client.y > top.y)
            keepFree.push_back({client.x, top.y, owner->GetClientSize().x, client.y - top.y});
    }
    const wxSize size = panel->GetSize();
    // True means the program may choose and later change the place. A usable stored place turns
    // this off, and PlaceControlPanel then leaves the panel where it is.
    m_PanelPlaceFree = !stored || !IsPopUpPlaceUsable(x, y, size.x, size.y, screens, keepFree);
    wxPoint pos(static_cast<int>(x), static_cast<int>(y));
    if (m_PanelPlaceFree) {
        // A first place of its own until then.
        const wxSize screen = wxGetDisplaySize();
        const auto first = ValidatePopUpPos(-1, -1, screen.x, screen.y);
        const auto fit = KeepOnScreen(first.first, first.second, size.x, size.y, screen.x, screen.y);
        pos = wxPoint(fit.first, fit.second);
    }
    // Goes through MoveControlPanel so that the place is noted as the program's own; a bare Move
    // would later look like the user's drag.
    MoveControlPanel(pos);
    panel->Show(m_PanelWanted);
    // Put off until pending window events are handled, because the frame's decorations are not
    // known right after Show.
    CallAfter([this] { FitControlPanel(); });
}

void CMoniChartFrame::FitControlPanel()
{
    // Runs later than it was asked for, so the panel may be gone by now.
    wxMiniFrame* panel = m_ControlPanel.get();
    if (!panel || !panel->GetSizer())
        return;
    // The frame's decorations are known only once it is on the screen: the client area
    // again as the buttons need it, then all of the panel on the display.
    const wxSize need = panel->GetSizer()->GetMinSize();
    if (panel->GetClientSize() != need)
        panel->SetClientSize(need);
    panel->Layout();
    // Comes after the size is settled, since the corner is reckoned from the panel's width. The
    // screen test below then works on the final place.
    PlaceControlPanel();
    const wxSize screen = wxGetDisplaySize();
    const wxRect r = panel->GetRect();
    const auto pos = KeepOnScreen(r.x, r.y, r.width, r.height, screen.x, screen.y);
    // Compared first so that a panel already in place gets no move, and with it no move event.
    if (wxPoint(pos.first, pos.second) != r.GetPosition())
        MoveControlPanel(wxPoint(pos.first, pos.second));
}

void CMoniChartFrame::MoveControlPanel(const wxPoint& to)
{
    wxMiniFrame* panel = m_ControlPanel.get();
    if (!panel)
        return;
    // A drag that has not been noticed yet must be recorded before the move wipes out the
    // difference in position.
    NotePanelPosition();
    if (m_PanelUserPlaced) {
        // A place of the user's is moved without touching the tracking, which is no longer needed
        // from then on.
        panel->Move(to);
        return;
    }
    // Noted before the move, because Move may send its event at once and the handler would compare
    // with the old place. It is read again afterwards, since the window may have ended up
    // elsewhere.
    m_PanelKnownAt = to;
    panel->Move(to);
    m_PanelKnownAt = panel->GetPosition();
    // The grab point moves along. Otherwise the program's own move with the button held would be
    // taken for a drag.
    if (m_PanelGrabbedAt != wxDefaultPosition)
        m_PanelGrabbedAt = m_PanelKnownAt;
}

// Finds drags by comparing positions. m_PanelKnownAt is where the program last knew the panel,
// m_PanelGrabbedAt where it stood when the button went down on its caption, and wxDefaultPosition
// means unset. A panel known at (800, 60) and now found at (780, 90) is taken as moved by the
// user. That decision is not undone within the frame's life.
void CMoniChartFrame::NotePanelPosition()
{
    wxMiniFrame* panel = m_ControlPanel.get();
    if (!panel || m_PanelUserPlaced || m_PanelKnownAt == wxDefaultPosition)
        return;
    const wxPoint at = panel->GetPosition();
    const wxMouseState mouse = wxGetMouseState();
    // The button held on the caption: the user may drag the panel now.
    if (mouse.LeftIsDown() && panel->IsShown()) {
        // The caption is taken as the height the client area does not use: a panel 190 high with a
        // client height of 160 has a strip of 30 at its top.
        const wxRect caption(at, wxSize(panel->GetSize().x, panel->GetSize().y - panel->GetClientSize().y));
        if (m_PanelGrabbedAt == wxDefaultPosition && caption.Contains(mouse.GetPosition()))
            m_PanelGrabbedAt = at;
    } else if (m_PanelGrabbedAt == at) {
        m_PanelGrabbedAt = wxDefaultPosition;   // a click, no drag
    }
    // The caption's drag moves the panel without a move event.
    if (at != m_PanelKnownAt || (m_PanelGrabbedAt != wxDefaultPosition && at != m_PanelGrabbedAt)) {
        m_PanelUserPlaced = true;
        // Stops the automatic placement, so later layouts and sash moves leave the panel alone.
        m_PanelPlaceFree = false;
    }
}

void CMoniChartFrame::OnPanelMove(wxMoveEvent& event)
{
    // Skipped first so that the toolkit's own handling runs on each path below.
    event.Skip();
    wxMiniFrame* panel = m_ControlPanel.get();
    if (!panel || m_PanelUserPlaced)
        return;
    // Moved while the user holds the button on it (a drag by its caption, or the window
    // manager's drag with Alt): the user's place.
    const wxMouseState mouse = wxGetMouseState();
    if (m_PanelGrabbedAt != wxDefaultPosition ||
        (mouse.LeftIsDown() && wxRect(panel->GetPosition(), panel->GetSize()).Contains(mouse.GetPosition()))) {
        m_PanelUserPlaced = true;
        m_PanelPlaceFree = false;
        return;
    }
    // Moved by the window manager (its placement of a window it maps), or the toolkit's
    // late word on a move of the program's: not the user's, and the panel goes back to its
    // place beside the lists.
    m_PanelKnownAt = panel->GetPosition();
    // Gives up after four corrections, so the program and a window manager that insists on its own
    // place do not move the panel back and forth without end. The count starts again once the
    // panel is found at its corner.
    if (m_PanelPlaceFree && m_PanelWmMoves < 4) {
        ++m_PanelWmMoves;
        CallAfter([this] { PlaceControlPanel(); });
    }
}

void CMoniChartFrame::OnPanelIdle(wxIdleEvent& event)
{
    event.Skip();
    // A drag by the caption is seen while the button is held and when it is over, before
    // a later move of the window manager's could hide it.
    NotePanelPosition();
}

void CMoniChartFrame::PlaceControlPanel()
{
    wxMiniFrame* panel = m_ControlPanel.get();
    // Looks for a fresh drag first, because finding one clears m_PanelPlaceFree and so ends the
    // method at the next test.
    NotePanelPosition();
    // Before ApplySplit the sash position says nothing about the chart's width, and a splitter
    // that is not on the screen has no useful position.
    if (!m_PanelPlaceFree || !panel || !m_Outer || !m_SplitDone || !m_Outer->IsShownOnScreen())
        return;
    // Inside the chart's top right corner: the digit list and the log lie right of the
    // chart's sash, so the panel covers neither. It follows the corner while the frame
    // is laid out, until the user moves it.
    const wxRect area(m_Outer->GetScreenPosition(), wxSize(m_Outer->GetSashPosition(), m_Outer->GetClientSize().y));
    const wxSize size = panel->GetSize();
    // The 16 pixels are the margin of 8 on both sides. In a smaller chart the panel stays where it
    // is.
    if (area.width < size.x + 16 || area.height < size.y + 16)
        return;
    // GetRight is the last pixel inside: a chart from x 100 with width 600 ends at 699, so a panel
    // 60 wide goes to 699 - 60 - 8 = 631.
    const wxPoint corner(area.GetRight() - size.x - 8, area.y + 8);
    if (panel->GetPosition() != corner)
        MoveControlPanel(corner);
    else
        m_PanelWmMoves = 0;   // it stays there: the window manager took the place
}

void CMoniChartFrame::OnPanelCommand(wxCommandEvent& event)
{
    // Stopped here because the panel is owned by the main window, where the original event could
    // climb and be handled a second time.
    event.StopPropagation();
    wxCommandEvent copy(event);
    // The copy names this frame as its source, so handlers see the command as if it came from the
    // frame's own toolbar.
    copy.SetEventObject(this);
    GetEventHandler()->ProcessEvent(copy);
}

void CMoniChartFrame::OnPanelUpdate(wxUpdateUIEvent& event)
{
    event.StopPropagation();
    // The event itself is passed on and not a copy: handlers write the enabled and checked state
    // into it, and the panel's toolbar reads them back from it.
    GetEventHandler()->ProcessEvent(event);
}

void CMoniChartFrame::OnPanelClose(wxCloseEvent& event)
{
    // A close that cannot be refused goes on to the default handling, which destroys the window.
    // Any other merely hides the panel so it can be shown again.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    // Cleared along with hiding, otherwise OnActivate would bring the panel back the next time the
    // frame comes to the front.
    m_PanelWanted = false;
    if (wxMiniFrame* panel = m_ControlPanel.get())
        panel->Hide();
}

void CMoniChartFrame::CreateClient()
{
    CMZ640SetDoc* doc = MonitorDoc();
    m_Outer = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE);
    m_Inner = new wxSplitterWindow(m_Outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE);
    // With a minimum above 0, dragging the sash to the edge cannot remove a pane.
    m_Outer->SetMinimumPaneSize(10);
    m_Inner->SetMinimumPaneSize(10);
    // Shared by resizing and sash moves, which both shift the chart's corner. The placement is put
    // off so that it reads the splitter's final sizes.
    auto replace = [this](wxEvent& e) {
        e.Skip();
        if (m_PanelPlaceFree)
            CallAfter([this] { PlaceControlPanel(); });
    };
    m_Outer->Bind(wxEVT_SIZE, replace);
    m_Outer->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, replace);
    wxWindow* left = nullptr;
    // Kind 0 gets the per-channel chart, any other value the common chart. Both end up in
    // m_ChartView, so code that needs a particular one has to cast.
    if (m_Kind == 0) {
        auto* chart = new CMoniChartView;
        chart->SetDocument(doc);
        chart->SetHost(this);
        left = chart->CreateCanvas(m_Outer);
        m_ChartView = chart;
    } else {
        auto* common = new CMoniCommonView;
        common->SetDocument(doc);
        common->SetHost(this);
        left = common->CreateCanvas(m_Outer);
        m_ChartView = common;
    }
    CMoniListViewBase* list = GetListView();
    // Without a list view a blank panel takes its place, because the splitter needs two windows.
    wxWindow* grid = list ? static_cast<wxWindow*>(list->CreateGrid(m_Inner)) : new wxPanel(m_Inner);
    // The list is tied to the chart so the two can work together. Which link is made depends on
    // the list's type, and a list of neither type gets none.
    if (auto* plain = dynamic_cast<CMoniDigitListView*>(list))
        plain->SetChartView(GetChartView());
    if (auto* common = dynamic_cast<CMoniCommonDigitListView*>(list))
        common->SetChart(m_ChartView.get());
    auto* log = new CLogView;
    log->SetDocument(doc);
    wxWindow* logWindow = log->CreateControl(m_Inner);
    m_LogView = log;
    m_Inner->SplitHorizontally(grid, logWindow);
    m_Outer->SplitVertically(left, m_Inner);
    // Sets who gains when the frame is resized: of 300 more pixels in width the chart gets 200,
    // and of 100 more in height the digit list gets 80.
    m_Outer->SetSashGravity(2.0 / 3.0);
    m_Inner->SetSashGravity(0.8);
}

void CMoniChartFrame::InitialUpdate()
{
    // The splitter needs its real size first; with the size it was created with, ApplySplit could
    // find it too small and return.
    Layout();
    ApplySplit();
    if (CMoniChartView* chart = GetChartView())
        chart->InitialUpdate();
    else if (auto* common = dynamic_cast<CMoniCommonView*>(m_ChartView.get()))
        common->InitialUpdate();
    // The list's rows may widen its columns (long channel names): the sash makes room.
    if (m_SplitDone && DigitListWidth() > m_SplitListWidth)
        ApplySplit();
    // Comes after the views are set up, so the panes and the title describe the loaded state.
    RefreshPanes();
    ShowChartTitle();
    if (wxView* chart = m_ChartView.get())
        chart->Activate(true);
}

void CMoniChartFrame::ApplySplit()
{
    const wxSize outer = m_Outer->GetClientSize();
    // Not laid out yet. m_SplitDone stays false, so the next size event tries again.
    if (outer.x < 30 || outer.y < 30)
        return;
    // The chart takes two thirds, or less (down to half) so that the digit list shows all
    // its columns (its limits, unit and grid number on the right among them).
    const int listWidth = DigitListWidth();
    // With 1200 pixels, a sash of 5 and a list of 450, two thirds would be 800 but the list leaves
    // 745, so the chart gets 745. A list of 700 would leave 495, and the half, 600, wins.
    const int chart = std::max(std::min(outer.x * 2 / 3, outer.x - m_Outer->GetSashSize() - listWidth), outer.x / 2);
    m_Outer->SetSashPosition(std::max(chart, 10));
    const int innerHeight = m_Outer->GetClientSize().y;
    m_Inner->SetSashPosition(std::max(innerHeight * 4 / 5, 10));
    m_SplitDone = true;
    // Kept so that InitialUpdate can tell whether the columns have grown since and the split has
    // to be made again.
    m_SplitListWidth = listWidth;
    CallAfter([this] { PlaceControlPanel(); });
}

int CMoniChartFrame::DigitListWidth() const
{
    CMoniListViewBase* list = GetListView();
    CMoniDigitGrid* grid = list ? list->GetGrid() : nullptr;
    // A width of 0 lets ApplySplit give the chart its full two thirds.
    if (!grid)
        return 0;
    // Room for the vertical scroll bar is counted even while none is shown, so its appearance does
    // not hide the last column.
    int width = grid->GetRowLabelSize() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid) + 4;
    for (int c = 0; c < grid->GetNumberCols(); ++c) width += grid->GetColSize(c);
    return width;
}

void CMoniChartFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Needed just until the first split succeeds; after that the sash gravity handles resizing.
    // The split is put off until the size event has been dealt with, and the inner test is there
    // because several such calls can be waiting at once.
    if (!m_SplitDone)
        CallAfter([this] {
            if (!m_SplitDone) {
                Layout();
                ApplySplit();
            }
        });
}

void CMoniChartFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    // The Control Panel belongs to the frame shown in front.
    if (wxMiniFrame* panel = m_ControlPanel.get())
        panel->Show(event.GetActive() && m_PanelWanted);
}

// ---- host -------------------------------------------------------------------------------------

void CMoniChartFrame::LoadTestInfo()
{
    CMZ640SetDoc* doc = MonitorDoc();
    const CRecCnd* cnd = doc ? doc->GetCurCond() : nullptr;
    // Leaves m_TestInfoLoaded as it was, so without a condition the edits do not start writing
    // back.
    if (!cnd)
        return;
    // OnTestInfoText ignores events while this is set, so a half filled bar is not written into
    // the conditions.
    m_LoadingTestInfo = true;
    ChangeValueIfChanged(m_Memo[0], cnd->MEMO);
    ChangeValueIfChanged(m_Memo[1], cnd->MEMO2);
    ChangeValueIfChanged(m_TestInfo[0], cnd->TESTINFO1);
    ChangeValueIfChanged(m_TestInfo[1], cnd->TESTINFO2);
    ChangeValueIfChanged(m_TestInfo[2], cnd->TESTINFO3);
    m_LoadingTestInfo = false;
    // Set after the first complete fill. Until then text events are ignored, so edits that are
    // still blank cannot overwrite stored texts.
    m_TestInfoLoaded = true;
}

void CMoniChartFrame::SetStatusLine(const std::string& text)
{
    SetLabelIfChanged(m_StatusLine, ToWx(text));
}

void CMoniChartFrame::ShowLastFileName(const std::string& hdrPath)
{
    // An empty path shows a dash, the same text the field starts with.
    SetLabelIfChanged(m_LastFile, hdrPath.empty() ? wxString("-") : PathToWx(hdrPath));
}

void CMoniChartFrame::ShowChartTitle()
{
    if (CMZ640SetDoc* doc = MonitorDoc()) {
        const wxString title = doc->GetUserReadableName() + " --- Chart";
        if (GetTitle() != title)
            SetTitle(title);
    }
}

void CMoniChartFrame::OnTestInfoText(wxCommandEvent& event)
{
    // Only what the user typed writes back; filling the edits sends nothing.
    if (m_LoadingTestInfo || !m_TestInfoLoaded)
        return;
    CMZ640SetDoc* doc = MonitorDoc();
    if (!doc)
        return;
    const int id = event.GetId();
    // Written to every condition of the document, not just the current one, though LoadTestInfo
    // reads the current one alone.
    for (auto& cnd : doc->m_Conds) {
        // One edit's event writes its whole group: both memos or all three test info fields. The
        // other group is left as it is.
        if (id == IDC_BAR_MEMO1 || id == IDC_BAR_MEMO2) {
            cnd->MEMO = StripLineBreaks(FromWx(m_Memo[0]->GetValue()));
            cnd->MEMO2 = StripLineBreaks(FromWx(m_Memo[1]->GetValue()));
        } else {
            cnd->TESTINFO1 = StripLineBreaks(FromWx(m_TestInfo[0]->GetValue()));
            cnd->TESTINFO2 = StripLineBreaks(FromWx(m_TestInfo[1]->GetValue()));
            cnd->TESTINFO3 = StripLineBreaks(FromWx(m_TestInfo[2]->GetValue()));
        }
    }
    doc->Modify(true);
    // Sent after the loop, so whoever reacts to the hint finds the same texts in all conditions.
    doc->SendHint(HINT_TEST_INFO);
}

// ---- panes ------------------------------------------------------------------------------------

void CMoniChartFrame::RefreshPanes()
{
    CMZ640SetDoc* doc = MonitorDoc();
    // Also called early and from deferred work, so a missing document or status bar ends it
    // quietly.
    if (!doc || !m_StatusBar)
        return;
    // A clip whose recording has closed is saved now, and the mode pane follows.
    m_Voice->CheckRecording();
    doc->OnUpdatePaneMode(*m_StatusBar, CMyStatusBar::FieldMode);
    doc->OnUpdatePaneState(*m_StatusBar, CMyStatusBar::FieldState);
    m_StatusBar->SetField(CMyStatusBar::FieldText, doc->GetMonitorPaneText());
    m_StatusBar->SetField(CMyStatusBar::FieldChart, ChartPaneText(Settings().GetXWidthText(), Settings().XGrid));
    // The gauge takes just values within its range: a progress of -5 shows 0, and 130 shows 100.
    const int pos = std::clamp(doc->GetMonitorProgress(), 0, 100);
    // Skips the repaint when the value has not moved, since this method runs often.
    if (m_StatusBar->GetGauge()->GetValue() != pos)
        m_StatusBar->GetGauge()->SetValue(pos);
}

// ---- commands ---------------------------------------------------------------------------------

void CMoniChartFrame::RunDocCommand(int id)
{
    if (CMZ640SetDoc* doc = MonitorDoc())
        doc->RunCommand(id);
}

void CMoniChartFrame::RunTypedCommand(int id, int mark)
{
    // Typed while a command waits for the recorders: carried out once it has ended.
    wxWeakRef<CMoniChartFrame> self(this);
    // The weak reference is copied along, so a frame that closes before the call runs is noticed
    // and not used. The call itself waits until the key event is finished.
    CallAfter([self, id, mark] {
        RunWhenNoRecorderCommand([self, id, mark] {
            // Asked for at this moment and not when the key was typed: the frame or its document
            // may be gone after the wait.
            CMZ640SetDoc* doc = self ? self->MonitorDoc() : nullptr;
            if (!doc)
                return;
            bool done = false;
            // A mark carries a number, which RunCommand cannot take, so it goes to AddMark
            // directly and the enabled test has to be made here.
            if (id == ID_COMM_MARK) {
                done = doc->IsCommandEnabled(ID_COMM_MARK);
                if (done)
                    doc->AddMark(mark);
            } else {
                // The result tells whether the document accepted the command; a refusal leads to
                // the log line below.
                done = doc->RunCommand(id);
            }
            // Not offered any more (the wait ended the acquisition, say): told, not dropped.
            if (!done)
                doc->AddLog(std::string("Typed ") + TypedCommandName(id) + " not carried out: not offered now.");
        });
    });
}

const char* CMoniChartFrame::TypedCommandName(int id)
{
    switch (id) {
    case ID_COMM_START_HDD_ACQ: return "START (Start HDDACQ)";
    case ID_COMM_STOP_ACQ: return "STOP (Stop ACQ)";
    case ID_COMM_PAUSE: return "PAUSE (Pause)";
    case ID_COMM_MARK: return "MARK (Mark)";
    default: return "command";
    }
}

// The one place where the frame's commands are judged. An id it does not know returns a default
// SCmdUi, and OnCommand then passes the event on to other handlers.
SCmdUi CMoniChartFrame::FrameCommandUi(int id) const
{
    // The four values are known, enabled, checkable and checked; plain commands leave the last two
    // false.
    auto on = [](bool e) { return SCmdUi{true, e, false, false}; };
    auto check = [](bool e, bool c) { return SCmdUi{true, e, true, c}; };
    CMZ640SetDoc* doc = MonitorDoc();
    const CMoniChartView* chart = GetChartView();
    switch (id) {
    case ID_WINDOW_TESTINFO: return check(true, m_TestInfoBar && m_TestInfoBar->IsShown());
    case ID_WINDOW_BB_CONTROL: return check(true, m_BbBar && m_BbBar->IsShown());
    // Uses the user's wish and not the window's visibility, because OnActivate hides the panel
    // while another frame is in front.
    case ID_WINDOW_REMOTE_PANEL: return check(true, m_PanelWanted);
    case ID_WINDOW_SWITCH: return on(true);
    case ID_EDIT_FILE: {
        if (!doc)
            return on(false);
        // Both the header path and the recording base path must be set; the acquisition, open file
        // and recorder state are then weighed by EditFileEnabled.
        return on(EditFileEnabled(!doc->m_HdrPath.empty() && !doc->m_RecBasePath.empty(), doc->IsAcquiring(),
                                  doc->IsDataFileOpen(), doc->m_nRecorderState));
    }
    case ID_SAVE_MAXMIN:
        return on(doc && SaveMaxMinEnabled(Settings().AutoSave, !doc->m_HdrPath.empty(), doc->IsAcquiring(),
                                           doc->m_MaxMinPending != 0));
    case ID_VOICE: return check(true, IsVoiceOn());
    case ID_AUTOSCALE:
        // The per-channel chart answers first. A common chart is asked through ICommonChart, and
        // with neither the command is off.
        if (chart)
            return on(chart->IsAutoScaleEnabled());
        if (auto* common = dynamic_cast<ICommonChart*>(m_ChartView.get()))
            return on(common->IsAutoScaleEnabled());
        return on(false);
    // With a common chart the pointer is null, so both display types are disabled and unchecked.
    // Mode 1 is digits and 0 is waves, so at most one of the two is checked.
    case ID_DIGIT_TYPE: return check(chart && chart->ShowsMonitored(), chart && chart->GetDisplayMode() == 1);
    case ID_WAVE_TYPE: return check(chart && chart->ShowsMonitored(), chart && chart->GetDisplayMode() == 0);
    case ID_OFFSET: return check(chart && chart->IsOffsetEnabled(), chart && chart->IsOffsetOn());
    case ID_RESET_SCALE: return on(chart && chart->IsResetScaleEnabled());
    default: return SCmdUi{};
    }
}

void CMoniChartFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    ApplyCmdUi(event, FrameCommandUi(event.GetId()));
}

void CMoniChartFrame::OnCommand(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Asked again at the moment of use, because the state the menu or toolbar last showed may be
    // out of date.
    const SCmdUi ui = FrameCommandUi(id);
    if (!ui.known) {
        event.Skip();
        return;
    }
    // Also protects the cases below that use chart without a test: FrameCommandUi reports them
    // disabled when there is no chart view. A new chart command must keep to that.
    if (!ui.enabled)
        return;
    CMoniChartView* chart = GetChartView();
    switch (id) {
    case ID_WINDOW_TESTINFO: ToggleTestInfoBar(); break;
    case ID_WINDOW_BB_CONTROL: ToggleBbBar(); break;
    case ID_WINDOW_REMOTE_PANEL: ToggleControlPanel(); break;
    // Put off so that this handler has returned before the document switches windows.
    case ID_WINDOW_SWITCH: CallAfter([this] { RunDocCommand(ID_WINDOW_CONDITION_SETTING); }); break;
    case ID_EDIT_FILE: EditFile(); break;
    case ID_SAVE_MAXMIN:
        if (CMZ640SetDoc* doc = MonitorDoc())
            doc->SaveMaxMin();
        break;
    case ID_VOICE: OnVoice(); break;
    case ID_AUTOSCALE:
        if (chart)
            chart->OnAutoScale();
        else if (auto* common = dynamic_cast<ICommonChart*>(m_ChartView.get()))
            common->OnAutoScale();
        // Repaints at once what the scaling marked as changed, without waiting for the next paint
        // event.
        Update();
        break;
    case ID_DIGIT_TYPE: chart->SetDisplayMode(1); break;
    case ID_WAVE_TYPE: chart->SetDisplayMode(0); break;
    case ID_OFFSET: chart->OnOffset(); break;
    case ID_RESET_SCALE: chart->OnResetScale(); break;
    default: break;
    }
}

void CMoniChartFrame::ToggleTestInfoBar()
{
    m_TestInfoBar->Show(!m_TestInfoBar->IsShown());
    // Hiding or showing does not move the neighbours by itself; the new layout gives the height to
    // the panes or takes it from them.
    Layout();
}

void CMoniChartFrame::ToggleBbBar()
{
    const bool show = !m_BbBar->IsShown();
    m_BbBar->Show(show);
    Layout();
    // The device is asked each time the bar opens, since its settings may have changed while the
    // bar was hidden.
    if (show)
        ReadBbInfo();
}

void CMoniChartFrame::ToggleControlPanel()
{
    m_PanelWanted = !m_PanelWanted;
    if (wxMiniFrame* panel = m_ControlPanel.get()) {
        panel->Show(m_PanelWanted);
        // Placed and sized again after each showing, as the chart may have changed its size while
        // the panel was hidden.
        if (m_PanelWanted)
            CallAfter([this] { FitControlPanel(); });
    }
}

void CMoniChartFrame::EditFile()
{
    CMZ640SetDoc* doc = MonitorDoc();
    // Tested here as well, so a call that does not come through OnCommand meets the same
    // conditions.
    if (!doc || !FrameCommandUi(ID_EDIT_FILE).enabled)
        return;
    const bool rename = m_ChangeName->GetValue();
    // A refusal or failure ends here, and the success message below is not shown.
    if (!doc->EditHeaderComments(rename))
        return;
    // Just a rename changes the path, so the shown name is otherwise left alone.
    if (rename)
        ShowLastFileName(doc->m_HdrPath);
    Ui().MessageBox("Edit OK!", MsgIcon::Information);
}

// ---- voice memos -----------------------------------------------------------------------------

void CMoniChartFrame::SetVoiceInputFactory(VoiceInputFactory factory)
{
    // An empty function brings back the system's own input. It applies from the next start; a
    // running session keeps its input.
    VoiceFactory() = std::move(factory);
}

void CMoniChartFrame::OnVoice()
{
    if (IsVoiceOn())
        StopVoiceRecording();
    else
        StartVoiceRecording();
}

void CMoniChartFrame::StartVoiceRecording()
{
    if (IsVoiceOn())
        return;
    // A factory that is set replaces the system's input. When no input comes back nothing has been
    // started yet, so there is nothing to undo.
    std::unique_ptr<IVoiceInput> input = VoiceFactory() ? VoiceFactory()() : MakeSystemVoiceInput();
    if (!input)
        return;
    // Started before the input opens, so the two failing cases below have to stop it again.
    m_Voice->Start();
    std::string error;
    // The input's thread hands each buffer to this frame's event queue; Close waits for that
    // thread, and what is still queued goes with the frame (or is dropped by a later session).
    const unsigned session = ++m_VoiceSession;
    // Both callbacks carry the session number. When session 3 is stopped and 4 begins, buffers
    // still queued from 3 no longer match m_VoiceSession and are dropped, so they do not mix with
    // the new recording.
    const EVoiceOpen opened = input->Open(
        [this, session](std::vector<std::uint8_t> buffer) {
            // The buffer is moved into the queued call, which frees the input's thread at once and
            // leaves the recorder to be used on the frame's thread alone.
            CallAfter([this, session, buffer = std::move(buffer)] {
                if (session == m_VoiceSession)
                    OnWaveInData(buffer);
            });
        },
        [this, session](std::string text) {
            CallAfter([this, session, text = std::move(text)] {
                if (session == m_VoiceSession)
                    OnVoiceInputFailed(text);
            });
        },
        error);
    switch (opened) {
    // Just an opened input is kept. In the other cases the local pointer destroys it on return,
    // and m_VoiceInput stays empty.
    case EVoiceOpen::Opened: m_VoiceInput = std::move(input); break;
    case EVoiceOpen::NoDevice:
        // A missing device gets a log entry, whereas a device that fails to open gets a message
        // box with the reason.
        m_Voice->Stop();
        if (CMZ640SetDoc* doc = MonitorDoc())
            doc->AddLog("Voice: no audio input device.");
        break;
    case EVoiceOpen::Failed:
        m_Voice->Stop();
        Ui().MessageBox(error, MsgIcon::Error);
        break;
    }
}

void CMoniChartFrame::StopVoiceRecording()
{
    if (m_VoiceInput) {
        // Closed before the recorder stops, so no further buffer is on its way when the clip ends.
        m_VoiceInput->Close();
        m_VoiceInput.reset();
    }
    // Read before Stop ends the capture; afterwards there would be no telling whether the panes
    // need a refresh.
    const bool capturing = m_Voice->IsCapturing();
    m_Voice->Stop();
    if (capturing)
        RefreshPanes();
}

void CMoniChartFrame::OnVoiceInputFailed(const std::string& text)
{
    if (!IsVoiceOn())
        return;
    // Stopped before the message box, which runs its own event loop: later failures in the queue
    // then find voice off and return, so the user gets one message.
    StopVoiceRecording();
    Ui().MessageBox(text);
}

bool CMoniChartFrame::IsVoiceCapturing() const
{
    return IsVoiceOn() && m_Voice->IsCapturing();
}

void CMoniChartFrame::OnWaveInData(const std::vector<std::uint8_t>& buffer)
{
    if (!IsVoiceOn())
        return;
    // OnBuffer may begin or end a capture. Comparing before and after refreshes the panes at such
    // a change and not for each buffer.
    const bool before = m_Voice->IsCapturing();
    m_Voice->OnBuffer(buffer.data(), buffer.size());
    if (before != IsVoiceCapturing())
        RefreshPanes();
}

void CMoniChartFrame::TakeFocus()
{
    // The digit list's grid is the preferred target, and the frame itself takes the focus when
    // there is no list or the grid has not been created.
    if (CMoniListViewBase* list = GetListView())
        if (wxWindow* grid = list->GetGrid()) {
            grid->SetFocus();
            return;
        }
    SetFocus();
}

// ---- BB CONTROL -------------------------------------------------------------------------------

bool CMoniChartFrame::BbTarget(CMZ640SetDoc*& doc, CDevice*& dev, long& id)
{
    // The three outputs may be used just when true is returned. On failure dev can be null and id
    // keeps the caller's value.
    doc = MonitorDoc();
    if (!doc)
        return false;
    dev = doc->IsCurUnitValid() ? doc->GetCurDevice() : nullptr;
    const int sel = m_BbId->GetSelection();
    // The order of the tests matters: the device is checked before it is asked whether it is open,
    // and the selection before its text is read. An empty slot list ends here as well, since it
    // has no selection.
    if (!dev || !dev->IsOpen() || sel == wxNOT_FOUND || !m_BbId->GetString(sel).ToLong(&id)) {
        doc->AddLog("BB Info: no slot");
        return false;
    }
    return true;
}

void CMoniChartFrame::ReadBbInfo()
{
    CMZ640SetDoc* doc = nullptr;
    CDevice* dev = nullptr;
    long id = 0;
    if (!BbTarget(doc, dev, id))
        return;
    std::string blocks, mode;
    // Held until the method returns, so the command spans the whole exchange with the device.
    const auto command = doc->BeginCommand("BB Info");
    if (!dev->GetBbInfo(static_cast<int>(id), blocks, mode)) {
        doc->AddLog("BB Info: Reading failed!");
        return;
    }
    // The raw reply is logged before it is parsed, so one that cannot be understood is still on
    // record.
    doc->AddLog(FormatC("BB Info: %ld %s %s", id, blocks.c_str(), mode.c_str()));
    const SBbChoice c = BbParseRead(blocks, mode);
    for (int i = 0; i < 4; ++i) m_BbBlock[i]->SetSelection(c.blocks[static_cast<std::size_t>(i)]);
    // A mode outside 0 to 2 selects the hidden fourth button, so -1 clears the three visible ones.
    // Setting it from code sends no event, so reading does not trigger a write.
    m_BbMode[c.mode >= 0 && c.mode < 3 ? c.mode : 3]->SetValue(true);
}

void CMoniChartFrame::SetBbInfo()
{
    CMZ640SetDoc* doc = nullptr;
    CDevice* dev = nullptr;
    long id = 0;
    if (!BbTarget(doc, dev, id))
        return;
    SBbChoice c;
    // A list without a choice gives -1, which goes into SBbChoice unchanged for BbComposeSet to
    // judge.
    for (int i = 0; i < 4; ++i) c.blocks[static_cast<std::size_t>(i)] = m_BbBlock[i]->GetSelection();
    // The hidden button is left out on purpose: while it is on, c.mode keeps its initial value and
    // no mode is passed.
    for (int i = 0; i < 3; ++i)
        if (m_BbMode[i]->GetValue())
            c.mode = i;
    std::string blocks, mode;
    if (!BbComposeSet(c, blocks, mode)) {
        doc->AddLog("BB Info: no selection");   // every BLK list and the mode need a choice
        return;
    }
    // Still held while ReadBbInfo below begins a command of its own, so BeginCommand has to allow
    // one inside another.
    const auto command = doc->BeginCommand("BB Info");
    if (dev->SetBbInfo(static_cast<int>(id), blocks, mode))
        doc->AddLog(FormatC("Set BB Info : %ld %s %s", id, blocks.c_str(), mode.c_str()));
    else
        doc->AddLog("Setting BB Info failed!");
    // Reads back after success and failure alike, so the controls show what the device reports and
    // not what was asked for.
    ReadBbInfo();
}

// ---- typed codes ------------------------------------------------------------------------------

CTypedCodeEntry& CMoniChartFrame::TypedCodes()
{
    // One entry for the whole program: digits typed in one monitor frame and continued in another
    // belong to the same code.
    static CTypedCodeEntry entry;
    return entry;
}

TypedKey CMoniChartFrame::KeyKindOf(const wxKeyEvent& event, char& digit)
{
    const int code = event.GetKeyCode();
    // Zero for anything that is not a digit, so the caller's variable has a defined value on every
    // path.
    digit = 0;
    if (code >= '0' && code <= '9') {
        digit = static_cast<char>(code);
        return TypedKey::Digit;
    }
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) {
        // Number pad keys are turned into plain characters, so WXK_NUMPAD7 gives '7' and codes can
        // be typed on either block.
        digit = static_cast<char>('0' + (code - WXK_NUMPAD0));
        return TypedKey::Digit;
    }
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER)
        return TypedKey::Enter;
    // These keys, and the signs and media keys below, are reported apart from Other, so the code
    // entry can treat them differently from keys meant for the window.
    if (code == WXK_NUMLOCK || code == WXK_SCROLL)
        return TypedKey::Swallowed;
    // The range test comes before the cast to char: special keys have codes of 128 and more, which
    // could otherwise be cut down to one of the listed signs.
    if (code > 0 && code < 128 && std::string(";:=+,<-_.>/?`~[{\\|]}'\"").find(static_cast<char>(code)) != std::string::npos)
        return TypedKey::Swallowed;
    if ((code >= WXK_BROWSER_BACK && code <= WXK_LAUNCH_MAIL) || (code >= WXK_LAUNCH_0 && code <= WXK_LAUNCH_F))
        return TypedKey::Swallowed;
    return TypedKey::Other;
}

void CMoniChartFrame::OnCharHook(wxKeyEvent& event)
{
    // Read anew at each key, so a change to the codes or switches works from the next key on.
    const AppSettings& s = Settings();
    STypedCodeSettings settings;
    settings.realTimeMark = s.RealTimeMark != 0;
    settings.ctrlInput = s.CTRL_Input != 0;
    settings.startCode = s.RTM_START_CODE;
    settings.stopCode = s.RTM_STOP_CODE;
    settings.pauseCode = s.RTM_PAUSE_CODE;
    char digit = 0;
    const TypedKey kind = KeyKindOf(event, digit);
    // The entry keeps the digits typed so far between calls and reports an action when a key
    // completes a code.
    const STypedResult r = TypedCodes().OnKey(kind, digit, settings);
    if (!r.consumed) {
        // A key the entry does not want goes on to the focused control. A consumed one is not
        // skipped, so the grid does not see it.
        event.Skip();
        return;
    }
    switch (r.action) {
    case TypedAction::StartHdd: RunTypedCommand(ID_COMM_START_HDD_ACQ); break;
    case TypedAction::StopAcq: RunTypedCommand(ID_COMM_STOP_ACQ); break;
    case TypedAction::Pause: RunTypedCommand(ID_COMM_PAUSE); break;
    // The one action that carries a value: the mark's number goes along through the wait for the
    // recorders.
    case TypedAction::Mark: RunTypedCommand(ID_COMM_MARK, r.mark); break;
    case TypedAction::None: break;
    }
}
