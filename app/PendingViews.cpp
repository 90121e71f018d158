#include "app/PendingViews.h"

#include "app/CChildFrame.h"
#include "app/CLogView.h"
#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPendingMonitorView, wxView);

namespace {

CChildFrame* CreateFrame(wxView* view, wxDocument* doc, int menuId)
{
    wxAuiMDIParentFrame* parent = GetMdiParent();
    if (!parent)
        return nullptr;
    auto* frame = new CChildFrame(doc, view, parent, doc->GetUserReadableName(), menuId);
    view->SetFrame(frame);
    return frame;
}

wxTextCtrl* AddText(wxWindow* parent, wxSizer* sizer, int proportion)
{
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    sizer->Add(text, proportion, wxEXPAND);
    return text;
}

// A close request of the frame (not the document's own closing) while acquiring: refused.
bool RefuseWhileAcquiring(wxView* view, bool deleteWindow)
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(view->GetDocument());
    if (!deleteWindow && doc && doc->IsAcquiring()) {
        Ui().Beep();
        return true;
    }
    return false;
}

} // namespace

// ---- monitor stand-in --------------------------------------------------------------------

bool CPendingMonitorView::OnCreate(wxDocument* doc, long)
{
    CChildFrame* frame = CreateFrame(this, doc, qvres::IDR_MONITORTYPE);
    if (!frame)
        return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_state = AddText(frame, sizer, 1);
    m_log = new wxListBox(frame, qvres::IDC_LOG_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxLB_SINGLE | wxLB_HSCROLL);
    sizer->Add(m_log, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ShowState();
    return true;
}

void CPendingMonitorView::ShowState()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    if (!doc || !m_state)
        return;
    wxString s = "Recorders:\n";
    for (int i = 0; i < doc->GetDeviceCount(); ++i) {
        const CRecCnd* cnd = doc->GetCond(i);
        const int state = i < static_cast<int>(doc->m_RecorderStates.size())
                              ? doc->m_RecorderStates[static_cast<std::size_t>(i)]
                              : (i == 0 ? doc->m_nRecorderState : -1);
        s += "  " + ToWx(doc->GetDevice(i)->m_Address) + "  " + ToWx(cnd ? cnd->GetSyncName() : std::string()) +
             "  " + ToWx(CDevice::GetStatusName(state)) + "\n";
    }
    wxString acq = "IDLE";
    if (doc->IsAcquiring()) {
        acq = doc->m_pThreadInfo->m_Mode == AcqMode::Remote ? "REMOTE CONTROL" : "ARMED";
        if (doc->IsDataFileOpen())
            acq += doc->m_pThreadInfo->m_bPaused.load() ? ", HDD recording paused" : ", HDD recording";
        else if (doc->m_nRecorderState == 2)
            acq += ", card recording";
    }
    s += "Acquisition: " + acq + "\n";
    s += "Status: " + ToWx(doc->GetMonitorPaneText()) + "\n";
    s += wxString::Format("Progress: %d\n", doc->GetMonitorProgress());
    if (m_state->GetValue() != s)
        m_state->SetValue(s);
}

void CPendingMonitorView::OnUpdate(wxView*, wxObject* hint)
{
    wxObject* object = nullptr;
    if (HintCode(hint, &object) == HINT_LOG_LINE) {
        if (const auto* item = dynamic_cast<const CLogItem*>(object); item && m_log) {
            const int n = m_log->Append(ToWx(item->m_strText));
            m_log->SetSelection(n);
            m_log->EnsureVisible(n);
        }
        return;
    }
    ShowState();
}

bool CPendingMonitorView::OnClose(bool deleteWindow)
{
    if (RefuseWhileAcquiring(this, deleteWindow))
        return false;
    // Closing the monitor frame leaves the document open.
    Activate(false);
    return true;
}
