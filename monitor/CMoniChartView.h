// The per-channel chart view: one panel (CGrpChInfo) per ON channel of the document,
// the monitored ones laid out by the panel table, each showing the live minimum/maximum
// envelope over a moving time window; in digit-only mode large digit boxes instead.
//
// The picture lives in the canvas's back buffer. New rows shift the plots in the buffer
// and draw only the uncovered strips (or draw on in place while they fit); a size
// change, a hint that changes layout or scales, or a command draws it whole.
#pragma once

#include <memory>
#include <vector>

#include <wx/docview.h>
#include <wx/weakref.h>

#include "monitor/CChartCanvas.h"
#include "monitor/CGrpChInfo.h"
#include "monitor/ChartPanels.h"
#include "monitor/logic/MoniChartLogic.h"

class CMZ640SetDoc;
class IMoniFrameHost;
class wxMouseEvent;

class CMoniChartView : public wxView, public IChartPainter {
public:
    static constexpr const char* kSection = "MoniChartView_Section";

    CMoniChartView();
    ~CMoniChartView() override;

    // The canvas inside parent (the frame's splitter); the view draws into it.
    CChartCanvas* CreateCanvas(wxWindow* parent);
    CChartCanvas* GetCanvas() const { return m_Canvas.get(); }
    void SetHost(IMoniFrameHost* host) { m_Host = host; }

    void OnDraw(wxDC*) override {}
    // The first update after the frame made the view: as a condition change.
    void InitialUpdate();
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
    bool OnClose(bool) override { return true; }

    // ---- panels ----
    void BuildPanels();
    const std::vector<std::unique_ptr<CGrpChInfo>>& GetPanels() const { return m_Panels; }
    // Panels whose channel has its monitor flag, in panel order.
    std::vector<CGrpChInfo*> ShownPanels() const;
    // A panel shows a channel with its monitor flag.
    bool ShowsMonitored() const { return !ShownPanels().empty(); }

    // ---- new rows ----
    void ScrollNewData(std::int64_t firstRow, std::int64_t wraps);

    // ---- commands (routed from the frame) ----
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_State.m_Mode; }
    void OnOffset();
    bool IsOffsetEnabled() const;
    bool IsOffsetOn() const { return m_State.m_OffsetOn; }
    void OnAutoScale();
    bool IsAutoScaleEnabled() const;
    void OnResetScale();
    bool IsResetScaleEnabled() const;

    // ---- drawing ----
    void RenderAll(wxDC& dc, const wxSize& size) override;
    const CScale& GetTimeAxis() const { return m_State.m_Axis; }
    SPanelData PanelData() const;
    // The status line ("Rate :" ..., the next HDD file).
    void UpdateStatusLine();

    // ---- mouse (also called by tests with synthetic events) ----
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightDClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);

private:
    CMZ640SetDoc* Doc() const;
    void PanelRefresh();
    void RepaintNow();
    void RedrawPanel(CGrpChInfo& panel);
    CGrpChInfo* PanelAt(const wxPoint& p, bool digitBox) const;
    void ZoomAt(const wxPoint& p, bool in, bool shift);

    CMoniChartState m_State;
    std::vector<std::unique_ptr<CGrpChInfo>> m_Panels;
    CPanelBackdrop m_Backdrop;   // the strips' backgrounds and the labels of the live step
    wxWeakRef<CChartCanvas> m_Canvas;
    IMoniFrameHost* m_Host = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CMoniChartView);
};
