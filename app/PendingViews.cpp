#include "app/PendingViews.h"

#include "app/CChildFrame.h"
#include "app/CMZ640SetDoc.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPendingMonitorView, wxView);

bool CPendingMonitorView::OnCreate(wxDocument* doc, long)
{
    wxAuiMDIParentFrame* parent = GetMdiParent();
    if (!parent)
        return false;
    auto* frame = new CChildFrame(doc, this, parent, doc->GetUserReadableName(), qvres::IDR_MONITORTYPE);
    m_text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    frame->SetSizer(sizer);
    SetFrame(frame);
    frame->Show();
    ShowText();
    return true;
}

void CPendingMonitorView::ShowText()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    if (!doc || !m_text)
        return;
    wxString s = "Recorders:\n";
    for (const std::string& a : doc->GetAddresses())
        s += "  " + ToWx(a) + "\n";
    m_text->SetValue(s);
}

void CPendingMonitorView::OnUpdate(wxView*, wxObject*)
{
    ShowText();
}

bool CPendingMonitorView::OnClose(bool deleteWindow)
{
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    return true;
}
