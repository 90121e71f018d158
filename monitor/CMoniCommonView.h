// The common waveform chart of the monitor frame (ChartType other than 0): the chart
// engine bound to the document. Its traces are the document's ON channels in the monitor
// ring's column order; their display settings live in the channel conditions, so the
// common digit list and the condition file see a dragged marker or an AutoScale.
#pragma once

#include <memory>
#include <vector>

#include "monitor/CNewCommonWaveView_Comp.h"
#include "monitor/ICommonChart.h"
#include "monitor/logic/CommonWaveLogic.h"

class CMZ640SetDoc;
class IMoniFrameHost;

class CMoniCommonView : public CNewCommonWaveView_Comp, public ICommonChart {
public:
    CMoniCommonView();
    ~CMoniCommonView() override;

    void SetHost(IMoniFrameHost* host) { m_Host = host; }
    // The first update after the frame made the view: as a condition change.
    void InitialUpdate();
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // ---- engine ----
    const CMonitorPeakRingBuf* GetDataSource() const override;
    std::size_t ChannelCount() const override { return m_Traces.size(); }
    CCommonWaveChInfo* Channel(std::size_t i) const override;
    // Tells the other views (the digit list's grid numbers).
    void OnChannelChanged() override;

    void BuildChannels();
    void UpdateStatusText();

    // ---- ICommonChart ----
    std::vector<std::unique_ptr<CMyCommonWaveChInfo>>& GetTraces() override { return m_Traces; }
    void RepaintChart() override { RepaintWhole(); }
    bool IsAutoScaleEnabled() const override;
    void OnAutoScale() override { AutoScale(); }

private:
    CMZ640SetDoc* Doc() const;

    std::vector<std::unique_ptr<CMyCommonWaveChInfo>> m_Traces;
    CCommonViewState m_State;
    IMoniFrameHost* m_Host = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CMoniCommonView);
};
