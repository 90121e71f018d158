// Stand-in for a view that is added later: the common waveform chart inside the monitor
// frame of ChartType 1. It owns the trace list (one trace per ON channel in the monitor
// ring's column order, bound to its channel), rebuilds it at every condition change and
// tells the other views (hint 8), so the common digit list works; its window names the
// traces.
#pragma once

#include <wx/docview.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "monitor/ICommonChart.h"
#include "monitor/IMoniFrameHost.h"

#include <memory>
#include <vector>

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
    void UpdateStatusText();

    std::vector<std::unique_ptr<CMyCommonWaveChInfo>> m_traces;
    IMoniFrameHost* m_host = nullptr;
    wxWeakRef<wxTextCtrl> m_text;

    wxDECLARE_DYNAMIC_CLASS(CPendingCommonView);
};
