// Stand-in views for the document templates whose real views are added with the
// condition editor and the monitor: each opens a child frame that shows what the
// document holds, so the templates, hand-over and window commands work end to end.
#pragma once

#include <wx/docview.h>

class wxTextCtrl;

class CPendingConditionView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

protected:
    void ShowText();
    wxTextCtrl* m_text = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(CPendingConditionView);
};

class CPendingMonitorView : public CPendingConditionView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CPendingMonitorView);
};
