// Stand-in view for the monitor document templates until the monitor views exist: it
// opens a child frame that shows what the document holds, so the templates, hand-over
// and window commands work end to end.
#pragma once

#include <wx/docview.h>

class wxTextCtrl;

class CPendingMonitorView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

private:
    void ShowText();
    wxTextCtrl* m_text = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPendingMonitorView);
};
