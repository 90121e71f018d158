// Stand-in view for the monitor document templates until the monitor views exist: it
// opens a child frame that shows each recorder's state, the acquisition state, the
// document's free-text pane text and progress, the rows of the open recording, every
// monitored value's current, minimum and maximum value, and the log lines, so the
// templates, hand-over and window commands work end to end. Its frame refuses to close
// with a beep while the document acquires.
#pragma once

#include <wx/docview.h>


class wxListBox;
class wxTextCtrl;

class CPendingMonitorView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    // The template the frame was made from: it is the frame's kind.
    void SetKindTemplate(wxDocTemplate* tmpl) { m_kind = tmpl; }
    wxDocTemplate* GetKindTemplate() const { return m_kind; }
    // Shows the states, the pane text, the progress and the values again.
    void ShowState();
    void ShowValues();
    wxTextCtrl* GetStateCtrl() const { return m_state; }
    // One line per monitored value: "<recorder>  <channel>  cur <c>  min <m>  max <M>".
    wxTextCtrl* GetValuesCtrl() const { return m_values; }
    wxListBox* GetLogList() const { return m_log; }

private:
    wxDocTemplate* m_kind = nullptr;
    wxTextCtrl* m_state = nullptr;
    wxTextCtrl* m_values = nullptr;
    wxListBox* m_log = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPendingMonitorView);
};
