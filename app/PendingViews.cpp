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
    m_values = AddText(frame, sizer, 2);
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
    if (doc->IsDataFileOpen())
        s += wxString::Format("HDD rows: %llu\n",
                              static_cast<unsigned long long>(doc->m_pThreadInfo->m_SamplesWritten.load()));
    s += wxString::Format("Progress: %d\n", doc->GetMonitorProgress());
    if (m_state->GetValue() != s)
        m_state->SetValue(s);
    ShowValues();
}

void CPendingMonitorView::ShowValues()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    if (!doc || !m_values)
        return;
    // The monitored values in trace order: per recorder its ON channels, then its ON
    // calculated channels when CALC is on.
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < doc->GetCondCount(); ++i) {
        const CRecCnd* cnd = doc->GetCond(i);
        const std::string unit = i < doc->GetDeviceCount() ? doc->GetDevice(i)->m_Address : std::to_string(i + 1);
        for (const auto& ch : cnd->m_Channels)
            if (ch->ON)
                names.emplace_back(unit, ch->GetChName() + " [" + ch->GetPhyUnit() + "]");
        if (cnd->CALC)
            for (const CCalcChCnd& calc : cnd->m_CalcCh)
                if (calc.ON)
                    names.emplace_back(unit, calc.GetChName() + " [" + calc.GetPhyUnit() + "]");
    }
    wxString s;
    if (names.size() == doc->m_CurValues.size()) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            const SCurValue& v = doc->m_CurValues[k];
            s += ToWx(names[k].first) + "  " + ToWx(names[k].second) +
                 wxString::Format("  cur %.6g", v.cur) +
                 (v.HasMinMax() ? wxString::Format("  min %.6g  max %.6g", v.min, v.max) : wxString("  min -  max -")) +
                 "\n";
        }
    }
    if (m_values->GetValue() != s)
        m_values->SetValue(s);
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
