#include "app/PendingViews.h"

#include "app/CChildFrame.h"
#include "app/CLogView.h"
#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(CPendingConditionView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CPendingCommonView, wxView);

namespace {

const int kRoles[] = {CRecCnd::SyncSingle, CRecCnd::SyncMaster, CRecCnd::SyncSlave};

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

// ---- condition stand-in ------------------------------------------------------------------

bool CPendingConditionView::OnCreate(wxDocument* doc, long)
{
    CChildFrame* frame = CreateFrame(this, doc, qvres::IDR_QV580SETTYPE);
    if (!frame)
        return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = AddText(frame, sizer, 1);
    m_roles = new wxPanel(frame);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    auto* cdoc = dynamic_cast<CMZ640SetDoc*>(doc);
    const int n = cdoc ? cdoc->GetCondCount() : 0;
    for (int i = 0; i < n; ++i) {
        wxString label = "Sync Mode :";
        if (i < static_cast<int>(cdoc->GetAddresses().size()))
            label = ToWx(cdoc->GetAddresses()[static_cast<std::size_t>(i)]) + "  Sync Mode :";
        grid->Add(new wxStaticText(m_roles, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* choice = new wxChoice(m_roles, qvres::IDC_SYNC_MODE);
        for (int role : kRoles) {
            CRecCnd probe;
            probe.SYNC = role;
            choice->Append(ToWx(probe.GetSyncName()));
        }
        choice->Bind(wxEVT_CHOICE, &CPendingConditionView::OnRoleChosen, this);
        grid->Add(choice, 0);
        m_choices.push_back(choice);
    }
    m_roles->SetSizer(grid);
    sizer->Add(m_roles, 0, wxALL, 6);
    frame->SetSizer(sizer);
    frame->Show();
    ShowText();
    if (cdoc)
        EnableEditing(!cdoc->IsAcquiring());
    return true;
}

wxChoice* CPendingConditionView::GetRoleChoice(int i) const
{
    return i >= 0 && i < static_cast<int>(m_choices.size()) ? m_choices[static_cast<std::size_t>(i)] : nullptr;
}

void CPendingConditionView::EnableEditing(bool enable)
{
    for (wxChoice* c : m_choices)
        c->Enable(enable);
}

void CPendingConditionView::ShowText()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    if (!doc || !m_text)
        return;
    wxString s;
    if (doc->IsRecorderDocument()) {
        s = "Recorders:\n";
        for (const std::string& a : doc->GetAddresses())
            s += "  " + ToWx(a) + "\n";
    } else {
        s = "Condition file: " + PathToWx(doc->GetOpenText()) + "\n";
    }
    m_text->SetValue(s);
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        const CRecCnd* cnd = doc->GetCond(static_cast<int>(i));
        int sel = wxNOT_FOUND;
        for (int k = 0; k < 3; ++k)
            if (cnd && cnd->SYNC == kRoles[k])
                sel = k;
        m_choices[i]->SetSelection(sel);
    }
}

void CPendingConditionView::OnRoleChosen(wxCommandEvent& event)
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    auto it = std::find(m_choices.begin(), m_choices.end(), event.GetEventObject());
    const int sel = event.GetSelection();
    if (!doc || it == m_choices.end() || sel < 0 || sel > 2)
        return;
    CRecCnd* cnd = doc->GetCond(static_cast<int>(it - m_choices.begin()));
    if (!cnd || doc->IsAcquiring()) {
        ShowText();
        return;
    }
    const int role = kRoles[sel];
    if (doc->GetCondCount() < 2 && role != CRecCnd::SyncSingle &&
        Ui().MessageBox(qvres::LoadResString(qvres::IDS_SYNC_MODE_ASK), MsgIcon::Question, MsgButtons::YesNo) !=
            MsgResult::Yes) {
        ShowText();
        return;
    }
    if (cnd->SYNC == role)
        return;
    cnd->SYNC = role;
    cnd->m_Modified = 1;
    doc->Modify(true);
}

void CPendingConditionView::OnUpdate(wxView*, wxObject* hint)
{
    if (HintCode(hint) == HINT_LOG_LINE)
        return;
    ShowText();
}

bool CPendingConditionView::OnClose(bool deleteWindow)
{
    if (RefuseWhileAcquiring(this, deleteWindow))
        return false;
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    // Closing the condition frame closes its document: its other frames go too.
    if (!deleteWindow)
        if (wxDocument* doc = GetDocument())
            for (wxView* other : doc->GetViewsVector())
                if (other != this)
                    delete other;
    return true;
}

// ---- common chart stand-in ----------------------------------------------------------------

CPendingCommonView::~CPendingCommonView() = default;

wxWindow* CPendingCommonView::CreateWindow(wxWindow* parent)
{
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    m_text = text;
    return text;
}

void CPendingCommonView::InitialUpdate()
{
    CHint hint(HINT_COND_CHANGED);
    OnUpdate(nullptr, &hint);
}

void CPendingCommonView::BuildChannels()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    m_traces = BuildTraceList(doc ? &doc->m_Conds : nullptr);
    RepaintChart();
    if (doc) {
        CHint built(HINT_MONITOR_CHANNELS_BUILT);
        doc->UpdateAllViews(this, &built);
    }
}

void CPendingCommonView::RepaintChart()
{
    wxTextCtrl* text = m_text.get();
    if (!text)
        return;
    wxString s = "Common waveform chart\n";
    for (const auto& t : m_traces)
        if (t->GetVisible())
            s += wxString::Format("  %s  grid %d\n", ToWx(t->GetName()), static_cast<int>(t->GetGridNo()));
    if (text->GetValue() != s)
        text->ChangeValue(s);
}

void CPendingCommonView::OnUpdate(wxView*, wxObject* hint)
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    switch (HintCode(hint)) {
    case HINT_COND_CHANGED:
        BuildChannels();
        if (m_host) {
            m_host->LoadTestInfo();
            if (doc) {
                const CRecCnd* cnd = doc->GetCurCond();
                m_host->SetStatusLine("Rate :" + (cnd ? cnd->RATE : std::string()) + ",    HDD Rec File : " +
                                      doc->m_NextBaseName);
            }
        }
        break;
    case HINT_CHANNEL_DISPLAY: RepaintChart(); break;
    case HINT_NEXT_FILE_NAME:
        if (m_host && doc) {
            const CRecCnd* cnd = doc->GetCurCond();
            m_host->SetStatusLine("Rate :" + (cnd ? cnd->RATE : std::string()) + ",    HDD Rec File : " +
                                  doc->m_NextBaseName);
        }
        break;
    case HINT_TEST_INFO:
        if (m_host)
            m_host->LoadTestInfo();
        break;
    case HINT_LAST_FILE_NAME:
        if (m_host && doc)
            m_host->ShowLastFileName(doc->m_HdrPath);
        break;
    default: break;
    }
}
