// Stand-in views for views that are added later: the condition view (with its frame)
// and the common waveform chart inside the monitor frame.
//
// The condition stand-in lists the recorders and offers each one's sync role (SINGLE,
// MASTER, SLAVE); the choice is locked while an acquisition runs. Closing its frame
// closes the document; the frame refuses to close with a beep while the document
// acquires.
#pragma once

#include <wx/docview.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "monitor/ICommonChart.h"
#include "monitor/IMoniFrameHost.h"

#include <memory>
#include <vector>

class wxChoice;
class wxListBox;
class wxPanel;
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

// The chart pane of a monitor frame of ChartType 1 until the common waveform view exists:
// it owns the trace list (one trace per ON channel in the monitor ring's column order,
// bound to its channel), rebuilds it at every condition change and tells the other views
// (hint 8), so the common digit list works; its window names the traces.
class CPendingCommonView : public wxView, public ICommonChart {
public:
    CPendingCommonView() = default;
    ~CPendingCommonView() override;

    wxWindow* CreateWindow(wxWindow* parent);
    void SetHost(IMoniFrameHost* host) { m_host = host; }
    void InitialUpdate();
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool) override { return true; }

    // ICommonChart
    std::vector<std::unique_ptr<CMyCommonWaveChInfo>>& GetTraces() override { return m_traces; }
    void RepaintChart() override;
    bool IsAutoScaleEnabled() const override { return false; }
    void OnAutoScale() override {}

private:
    void BuildChannels();

    std::vector<std::unique_ptr<CMyCommonWaveChInfo>> m_traces;
    IMoniFrameHost* m_host = nullptr;
    wxWeakRef<wxTextCtrl> m_text;

    wxDECLARE_DYNAMIC_CLASS(CPendingCommonView);
};
