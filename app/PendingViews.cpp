#include "app/PendingViews.h"

#include "app/CChildFrame.h"
#include "app/CMZ640SetDoc.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPendingConditionView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CPendingMonitorView, CPendingConditionView);

namespace {

bool CreateFrame(wxView* view, wxDocument* doc, int menuId, wxTextCtrl*& text)
{
    wxAuiMDIParentFrame* parent = GetMdiParent();
    if (!parent)
        return false;
    auto* frame = new CChildFrame(doc, view, parent, doc->GetUserReadableName(), menuId);
    text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 1, wxEXPAND);
    frame->SetSizer(sizer);
    view->SetFrame(frame);
    frame->Show();
    return true;
}

} // namespace

bool CPendingConditionView::OnCreate(wxDocument* doc, long)
{
    if (!CreateFrame(this, doc, qvres::IDR_QV580SETTYPE, m_text))
        return false;
    ShowText();
    return true;
}

bool CPendingMonitorView::OnCreate(wxDocument* doc, long)
{
    if (!CreateFrame(this, doc, qvres::IDR_MONITORTYPE, m_text))
        return false;
    return true;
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
}

void CPendingConditionView::OnUpdate(wxView*, wxObject*)
{
    ShowText();
}

bool CPendingConditionView::OnClose(bool deleteWindow)
{
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    return true;
}
