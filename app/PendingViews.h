// Stand-in views for the document templates whose real views are added with the
// condition editor and the monitor: each opens a child frame that shows what the
// document holds, so the templates, hand-over and window commands work end to end.
//
// The condition stand-in lists the recorders and offers each one's sync role (SINGLE,
// MASTER, SLAVE); the choice is locked while an acquisition runs. Closing its frame
// closes the document. The monitor stand-in shows each recorder's state, the acquisition
// state, the document's free-text pane text and progress, and the log lines. Both frames
// refuse to close with a beep while the document acquires.
#pragma once

#include <wx/docview.h>

#include <vector>

class wxChoice;
class wxListBox;
class wxPanel;
class wxTextCtrl;
class wxCommandEvent;

class CPendingConditionView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    // Locks (false) or unlocks the sync role choices.
    void EnableEditing(bool enable);
    // The role choice of condition i (nullptr when there is none).
    wxChoice* GetRoleChoice(int i) const;

private:
    void ShowText();
    void OnRoleChosen(wxCommandEvent& event);

    wxTextCtrl* m_text = nullptr;
    wxPanel* m_roles = nullptr;
    std::vector<wxChoice*> m_choices;

    wxDECLARE_DYNAMIC_CLASS(CPendingConditionView);
};

class CPendingMonitorView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    // The template the frame was made from: it is the frame's kind.
    void SetKindTemplate(wxDocTemplate* tmpl) { m_kind = tmpl; }
    wxDocTemplate* GetKindTemplate() const { return m_kind; }
    // Shows the states, the pane text and the progress again.
    void ShowState();
    wxTextCtrl* GetStateCtrl() const { return m_state; }
    wxListBox* GetLogList() const { return m_log; }

private:
    wxDocTemplate* m_kind = nullptr;
    wxTextCtrl* m_state = nullptr;
    wxListBox* m_log = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPendingMonitorView);
};
