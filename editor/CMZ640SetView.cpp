/*
 * Builds and drives the window in which a document's conditions are edited: OnCreate makes the
 * frame, puts the grid into its right pane and fills both once the document has conditions. Hints
 * from the document arrive in OnUpdate and refresh the part they concern; hints raised here go out
 * through SendHint. The view is also the grid's host and hands it the conditions, settings,
 * selected materials and acquisition state. That state is polled on the frame's UI updates and
 * locks or unlocks editing. Frame and grid can outlive the view, so the destructor cuts their
 * links to it.
 */
#include "editor/CMZ640SetView.h"

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "app/logic/AppSettings.h"
#include "editor/CGridPrintout.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMatView.h"
#include "editor/logic/ConditionGridEdit.h"
#include "model/CChCnd.h"
#include "model/IUiServices.h"
#include "res/resource.h"

#include <wx/menu.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>

#include <memory>

using namespace qvres;

// Run-time creation by class info needs the public default constructor, so the real set-up waits
// for OnCreate.
wxIMPLEMENT_DYNAMIC_CLASS(CMZ640SetView, wxView);

namespace {

// One slot shared by all views. As a function-local static it is constructed on first use, so
// SetCalibrationDialog may be called at any point of start-up.
CMZ640SetView::CalibrationDialog& CalibrationDialogSlot()
{
    static CMZ640SetView::CalibrationDialog dialog;
    return dialog;
}

} // namespace

void CMZ640SetView::SetCalibrationDialog(CalibrationDialog dialog)
{
    CalibrationDialogSlot() = std::move(dialog);
}

CMZ640SetView::CMZ640SetView()
{
    Bind(wxEVT_MENU, &CMZ640SetView::OnWindowSwitch, this, ID_WINDOW_SWITCH);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_WINDOW_SWITCH);
    Bind(wxEVT_MENU, &CMZ640SetView::OnCalibration, this, ID_COMM_CALIBRATION);
    Bind(wxEVT_UPDATE_UI, &CMZ640SetView::OnUpdateCalibration, this, ID_COMM_CALIBRATION);
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
        Bind(wxEVT_MENU, &CMZ640SetView::OnEditCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CMZ640SetView::OnUpdateEditCommand, this, id);
    }
}

// Each Unbind must name the same event, method and id as its Bind in OnCreate; otherwise the
// handler stays connected and a later event calls into a deleted view.
CMZ640SetView::~CMZ640SetView()
{
    if (m_grid) {
        m_grid->Unbind(wxEVT_CONTEXT_MENU, &CMZ640SetView::OnContextMenu, this);
        m_grid->DetachHost();
    }
    if (m_frame) {
        m_frame->Unbind(wxEVT_UPDATE_UI, &CMZ640SetView::OnFrameIdle, this, m_frame->GetId());
        // The document goes after its views; the frame may be destroyed later.
        if (CMatView* mat = m_frame->GetMatView())
            mat->DetachDocument();
        m_frame->DetachView();
    }
}

// Skip lets the frame's other update handlers see the event as well.
void CMZ640SetView::OnFrameIdle(wxUpdateUIEvent& event)
{
    FollowAcquisition();
    event.Skip();
}

CMZ640SetDoc* CMZ640SetView::GetSetDoc() const
{
    return dynamic_cast<CMZ640SetDoc*>(GetDocument());
}

// Without an MDI parent it gives false before anything is created. The grid is a child of the
// frame's view pane, which must already have a sizer.
bool CMZ640SetView::OnCreate(wxDocument* doc, long)
{
    wxAuiMDIParentFrame* parent = GetMdiParent();
    if (!parent)
        return false;
    m_frame = new CMZ640SetFrame(doc, this, parent);
    SetFrame(m_frame);

    wxWindow* pane = m_frame->GetViewPane();
    m_grid = new CMyGridCtrl(pane, this);
    pane->GetSizer()->Add(m_grid, 1, wxEXPAND);
    m_grid->Bind(wxEVT_CONTEXT_MENU, &CMZ640SetView::OnContextMenu, this);
    // The view follows the document's acquisition state while the frame idles.
    m_frame->Bind(wxEVT_UPDATE_UI, &CMZ640SetView::OnFrameIdle, this, m_frame->GetId());

    m_frame->SetTitle(Caption());
    m_frame->Layout();
    m_frame->Show();
    // A document without conditions is not filled here; OnUpdate or OnActivateView tries again
    // later.
    if (CMZ640SetDoc* d = GetSetDoc(); d && d->GetCondCount() > 0)
        InitialUpdate();
    return true;
}

// The base class asks the document to close first. If that is refused, the view stays active and
// the close is abandoned.
bool CMZ640SetView::OnClose(bool deleteWindow)
{
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    return true;
}

// The suffix follows the name without a space: a document named "run1" gives "run1--- Setting".
wxString CMZ640SetView::Caption() const
{
    wxDocument* doc = GetDocument();
    return (doc ? doc->GetUserReadableName() : wxString()) + "--- Setting";
}

void CMZ640SetView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView)
{
    if (activate && m_frame) {
        if (!m_initialized)
            InitialUpdate();
        m_frame->SetTitle(Caption());
    }
    wxView::OnActivateView(activate, activeView, deactiveView);
}

// Overrides the base class's own titling, so the suffix survives a rename.
void CMZ640SetView::OnChangeFilename()
{
    if (m_frame)
        m_frame->SetTitle(Caption());
}

// m_initialized is set only after the checks pass, so a call that comes too early leaves the first
// fill still pending.
void CMZ640SetView::InitialUpdate()
{
    CMZ640SetDoc* doc = GetSetDoc();
    if (!m_frame || !doc || doc->GetCondCount() == 0)
        return;
    m_initialized = true;
    m_frame->FillDialogBar(true);
    m_frame->UpdateHddRecFileText();
    FillGrid();
    m_frame->SetTitle(Caption());
}

void CMZ640SetView::FillGrid()
{
    if (m_grid)
        m_grid->FillGrid();
}

void CMZ640SetView::OnUpdate(wxView*, wxObject* hint)
{
    if (!m_frame || !m_grid)
        return;
    // Before the first fill a hint has nothing to refresh in part, so whatever its code it leads
    // to a complete fill.
    if (!m_initialized) {
        InitialUpdate();
        return;
    }
    switch (HintCode(hint)) {
    case HINT_COND_CHANGED:
        // Clearing the flag first keeps the bar's handlers from writing half-loaded values back
        // into the conditions. The recorder tabs are not rebuilt for this hint.
        m_frame->ClearBarFilled();
        m_frame->FillDialogBar(false);
        m_frame->UpdateHddRecFileText();
        FillGrid();
        break;
    case HINT_CHANNEL_DISPLAY: m_grid->RefreshMonitorChecks(); break;
    case HINT_BALANCE_READ: m_grid->RefreshBalance(); break;
    case HINT_NEXT_FILE_NAME: m_frame->UpdateHddRecFileText(); break;
    case HINT_TEST_INFO: m_frame->UpdateComments(); break;
    default: break;
    }
}

void CMZ640SetView::EnableEditing(bool enable)
{
    m_editingEnabled = enable;
    if (m_frame)
        m_frame->EnableBarControls(enable);
    if (m_grid) {
        // An open cell editor is closed before the grid is disabled, so none is left standing over
        // a locked grid.
        if (!enable && m_grid->IsCellEditControlEnabled())
            m_grid->DisableCellEditControl();
        m_grid->Enable(enable);
    }
}

// The two flags should be opposites, so equality means the state has changed. With acquiring true
// and editing still true, EnableEditing(false) runs; on the next pass the flags differ and nothing
// is done, which keeps the frequent calls cheap.
void CMZ640SetView::FollowAcquisition()
{
    const bool acquiring = IsAcquiring();
    if (acquiring == m_editingEnabled)
        EnableEditing(!acquiring);
}

wxWindow* CMZ640SetView::GetMatPane() const
{
    return m_frame ? m_frame->GetMatPane() : nullptr;
}

CMatView* CMZ640SetView::GetMatView() const
{
    return m_frame ? m_frame->GetMatView() : nullptr;
}

// ---- grid host ---------------------------------------------------------------------------------

condgrid::SGridInput CMZ640SetView::GridInput() const
{
    condgrid::SGridInput in;
    if (CMZ640SetDoc* doc = GetSetDoc()) {
        // The grid gets plain pointers; the document keeps ownership, so the input must not be
        // used after the conditions are replaced or freed.
        for (const auto& c : doc->m_Conds)
            in.conds.push_back(c.get());
        // An invalid current unit falls back to index 0.
        in.current = doc->IsCurUnitValid() ? doc->m_nCurUnit : 0;
    }
    in.balWarnPercent = Settings().BalWarnPercent;
    in.regPhyUnits = Settings().RegPhyUnits;
    return in;
}

bool CMZ640SetView::IsAcquiring() const
{
    CMZ640SetDoc* doc = GetSetDoc();
    return doc && doc->IsAcquiring();
}

void CMZ640SetView::SetDocModified()
{
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
}

// The hint can live on the stack because the views are updated before the call returns. Passing
// this view as sender leaves it out of the update, so it must refresh itself where needed.
void CMZ640SetView::SendHint(int hint)
{
    if (wxDocument* doc = GetDocument()) {
        CHint h(hint);
        doc->UpdateAllViews(this, &h);
    }
}

std::vector<const CMaterialItem*> CMZ640SetView::SelectedMaterials() const
{
    CMatView* mat = GetMatView();
    return mat ? mat->SelectedMaterials() : std::vector<const CMaterialItem*>{};
}

bool CMZ640SetView::IsMaterialSource(const void* source) const
{
    // The null test matters when there is no material view: a null source would otherwise equal
    // the null pointer and count as a match.
    return source && source == GetMatView();
}

// False means that the frame refused the typed file name; with no frame there is nothing to commit
// and the result is true.
bool CMZ640SetView::CommitPendingEdits()
{
    return !m_frame || m_frame->CommitFileName();
}

// ---- printing ---------------------------------------------------------------------------------

wxPrintout* CMZ640SetView::OnCreatePrintout()
{
    // The caller gets a new object to own, or null when there is no grid.
    if (!m_grid)
        return nullptr;
    wxDocument* doc = GetDocument();
    wxDocManager* manager = GetDocumentManager();
    const wxPageSetupDialogData setup = manager ? manager->GetPageSetupDialogData() : wxPageSetupDialogData();
    return new CGridPrintout(m_grid, doc ? doc->GetUserReadableName() : wxString(), setup);
}

void CMZ640SetView::PrintDocument(bool preview)
{
    if (!m_grid || !m_frame)
        return;
    if (m_grid->IsCellEditControlEnabled())
        m_grid->DisableCellEditControl();
    wxDocManager* manager = GetDocumentManager();
    wxPrintDialogData data(manager ? manager->GetPageSetupDialogData().GetPrintData() : wxPrintData());
    wxWindow* top = wxGetTopLevelParent(m_frame);
    if (preview) {
        // The first printout draws the preview, the second serves printing from it. The preview
        // owns both, so deleting it on failure frees them too.
        auto* pv = new wxPrintPreview(OnCreatePrintout(), OnCreatePrintout(), &data);
        if (!pv->IsOk()) {
            delete pv;
            Ui().MessageBox("Print preview creation failed.", MsgIcon::Error);
            return;
        }
        auto* frame = new wxPreviewFrame(pv, top, "Print Preview", wxDefaultPosition, wxSize(900, 700));
        frame->Centre(wxBOTH);
        // The preview frame must be initialized before it is shown. It is not waited for, and it
        // frees the preview when it closes.
        frame->Initialize();
        frame->Show(true);
        return;
    }
    // Unlike the preview, wxPrinter does not take over the printout, so it is held and freed here.
    std::unique_ptr<wxPrintout> printout(OnCreatePrintout());
    wxPrinter printer(&data);
    // Print also gives false when the user cancels its dialog; checking the last error keeps a
    // cancel from being reported as a failure.
    if (!printer.Print(top, printout.get(), true) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
        Ui().MessageBox("Printing failed.", MsgIcon::Error);
}

// ---- commands --------------------------------------------------------------------------------------

void CMZ640SetView::OnWindowSwitch(wxCommandEvent&)
{
    // The document opens or activates the monitor frame.
    if (m_frame) {
        // The queue takes ownership of the event, so it must be on the heap. It is handled after
        // this menu handler has returned.
        auto* event = new wxCommandEvent(wxEVT_MENU, ID_WINDOW_MONITOR_CHART);
        event->SetEventObject(m_frame);
        wxQueueEvent(m_frame->GetEventHandler(), event);
    }
}

void CMZ640SetView::OnUpdateCalibration(wxUpdateUIEvent& event)
{
    // With no dialog set the command stays disabled, whatever is selected.
    const bool offered = CalibrationDialogSlot() && m_grid && !IsAcquiring() &&
                         condgrid::HasCalibrationSelection(m_grid->Model(), [this](int r, int c) {
                             return m_grid->IsCellSelected(r, c);
                         });
    event.Enable(offered);
}

void CMZ640SetView::OnCalibration(wxCommandEvent&)
{
    CMZ640SetDoc* doc = GetSetDoc();
    if (!doc || !m_grid)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Only the success of GetSelectedRange is used; its four bounds are ignored, and the cells are
    // tested one by one through the predicate.
    const condgrid::SCalSelection sel =
        m_grid->GetSelectedRange(top, left, bottom, right)
            ? condgrid::SelectCalibrationChannels(m_grid->Model(), [this](int r, int c) {
                  return m_grid->IsCellSelected(r, c);
              })
            : condgrid::SCalSelection{};
    switch (sel.result) {
    case condgrid::CalSelect::NoSelection:
        Ui().MessageBox("Selected Range failed !");
        Ui().Beep();
        return;
    case condgrid::CalSelect::ChannelOff:
        Ui().MessageBox("Please set the channels' to be ON!", MsgIcon::Error);
        return;
    case condgrid::CalSelect::CalcChannel:
        Ui().MessageBox("Calc channel can not execute CAL!", MsgIcon::Error);
        return;
    case condgrid::CalSelect::Ok: break;
    }
    // A recorder and a rate first: nothing is sent to a recorder that is not there.
    const CRecCnd* cur = doc->GetCurCond();
    // The rate test is written as "not above 0", so a rate of 0 is refused like a missing recorder
    // or condition.
    if (doc->GetDeviceCount() == 0 || !doc->IsCurUnitValid() || !cur || !(cur->GetRateHz() > 0)) {
        Ui().MessageBox("No MZ640  or dbSampRate <= 0 !", MsgIcon::Error);
        return;
    }
    // The calibration dialog opens only after this check and send succeed; on false the command
    // ends without a message of its own.
    if (!doc->CheckHddAndSendCnd(0))
        return;
    CalibrationDialog& dialog = CalibrationDialogSlot();
    // The slot is tested again, as the command does not rely on having been disabled. Only a true
    // result refills the grid and marks the document modified.
    if (dialog && dialog(*this, sel.rows, sel.mode)) {
        FillGrid();
        doc->Modify(true);
    }
}

void CMZ640SetView::OnUpdateEditCommand(wxUpdateUIEvent& event)
{
    if (!m_grid) {
        event.Enable(false);
        return;
    }
    // While an in-place editor is open the commands are the editor's (mode 0 only).
    if (m_grid->IsCellEditControlShown()) {
        // A null editor, meaning that the open one is not a text editor, disables the commands
        // too.
        CGridCellEdit* editor = m_grid->GetOpenTextEditor();
        event.Enable(editor && editor->GetMode() == 0);
        return;
    }
    switch (event.GetId()) {
    case ID_EDIT_CUT: event.Enable(m_grid->CanCut()); break;
    case ID_EDIT_COPY: event.Enable(m_grid->CanCopy()); break;
    case ID_EDIT_PASTE: event.Enable(m_grid->CanPaste()); break;
    default: event.Enable(false); break;
    }
}

void CMZ640SetView::OnEditCommand(wxCommandEvent& event)
{
    if (!m_grid)
        return;
    // With an editor open the command acts on its text and never falls through to the selected
    // cells, even when there is no text editor to take it.
    if (m_grid->IsCellEditControlShown()) {
        if (CGridCellEdit* editor = m_grid->GetOpenTextEditor())
            editor->ClipboardCommand(event.GetId());
        return;
    }
    switch (event.GetId()) {
    case ID_EDIT_CUT:
        if (m_grid->CanCut())
            m_grid->OnEditCut();
        break;
    case ID_EDIT_COPY:
        if (m_grid->CanCopy())
            m_grid->OnEditCopy();
        break;
    case ID_EDIT_PASTE: m_grid->OnEditPaste(); break;   // beeps when there is nothing to paste
    default: break;
    }
}

void CMZ640SetView::OnContextMenu(wxContextMenuEvent& event)
{
    if (!m_grid)
        return;
    wxMenu menu;
    menu.Append(ID_EDIT_CUT, "Cu&t\tCtrl+X");
    menu.Append(ID_EDIT_COPY, "&Copy\tCtrl+C");
    menu.Append(ID_EDIT_PASTE, "&Paste\tCtrl+V");
    // The event carries screen coordinates, while PopupMenu wants those of the owner, the grid's
    // parent. With the owner's client area starting at (300, 200), a click at (340, 260) opens the
    // menu at (40, 60).
    wxPoint pos = event.GetPosition();
    wxWindow* owner = m_grid->GetParent();
    if (pos == wxDefaultPosition)
        pos = wxPoint(5, 5);   // opened from the keyboard
    else
        pos = owner->ScreenToClient(pos);
    // PopupMenu returns once the menu is dismissed, so the menu can be a local object.
    owner->PopupMenu(&menu, pos);
}
