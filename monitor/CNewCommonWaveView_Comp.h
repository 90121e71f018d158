// The common waveform chart: every monitored value in one plot of N horizontal grid
// divisions, each trace on a grid line of its own (its zero position) with its own
// division and colour, a name box (channel marker) per trace left of the plot, and the
// grid numbers with the values of the selected line's channel beside it.
//
// The picture lives in the canvas's back buffer. New rows are drawn on in place, or the
// plot is shifted left by at least the minimum scroll and only the uncovered strip and
// the x-label strip are drawn; AutoScale spreads the visible traces into bands. A marker
// is dragged to another grid line (the drag image is painted over the buffer, nothing
// is drawn again until the drop); Tab and Shift+Tab step through the marker lines.
//
// The engine has no data source of its own; the monitor view (CMoniCommonView) gives
// it the document's ring and traces.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/docview.h>
#include <wx/font.h>
#include <wx/weakref.h>

#include "model/CDataFormat.h"
#include "model/CScale.h"
#include "monitor/CChartCanvas.h"
#include "monitor/logic/CCommonWaveChInfo.h"
#include "monitor/logic/CGrp.h"
#include "monitor/logic/CMonitorRingBuf.h"
#include "monitor/logic/CommonWaveLogic.h"
#include "monitor/logic/MoniChartLogic.h"

class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;

// What a batch of new rows did to the back buffer.
struct SCommonStep {
    bool whole = false;            // the picture is to be drawn whole
    std::vector<GrpRect> refresh;  // the parts of the buffer that changed
};

class CNewCommonWaveView_Comp : public wxView, public IChartPainter {
public:
    static const wxColour kPlotBackground;
    static const wxColour kGridColour;

    CNewCommonWaveView_Comp();
    ~CNewCommonWaveView_Comp() override;

    // The canvas inside parent; the view draws into its back buffer and takes its mouse
    // and keys.
    CChartCanvas* CreateCanvas(wxWindow* parent);
    CChartCanvas* GetCanvas() const { return m_Canvas.get(); }

    void OnDraw(wxDC*) override {}
    bool OnClose(bool) override { return true; }

    // ---- data ----
    // The ring to draw; the engine's own (none unless set).
    virtual const CMonitorPeakRingBuf* GetDataSource() const { return m_Source; }
    void SetDataSource(const CMonitorPeakRingBuf* ring) { m_Source = ring; }
    // The traces in list order; the engine's own list unless a derived view keeps them.
    virtual std::size_t ChannelCount() const { return m_Channels.size(); }
    virtual CCommonWaveChInfo* Channel(std::size_t i) const;
    std::vector<std::unique_ptr<CCommonWaveChInfo>> m_Channels;
    // After a marker drop.
    virtual void OnChannelChanged() {}

    // ---- drawing ----
    virtual SCommonLayout CalcLayout(wxDC& dc, const GrpRect& client);
    virtual void CreateFonts(wxDC& dc, const GrpRect& client);
    virtual void DrawFrame(wxDC& dc, const GrpRect& plot);
    virtual void DrawGrid(wxDC& dc, const CGrp& gridMap);
    virtual void DrawChannelMarkers(wxDC& dc, const CGrp& gridMap, const GrpRect& plot);
    virtual void DrawTraces(wxDC& dc, std::int64_t firstRow);
    // The whole picture within the update box (client coordinates).
    virtual void DrawView(wxDC& dc, const GrpRect& client, const GrpRect& update);
    virtual void SelectGridLine(int gridNo) { m_Selected = gridNo; }
    int GetSelectedGridLine() const { return m_Selected; }
    GrpSize GetAvgCharSize(wxDC& dc) const;

    // IChartPainter
    void RenderAll(wxDC& dc, const wxSize& size) override;
    void PaintOver(wxDC& dc) override;

    // ---- live ----
    // New rows after startRow (the last row already shown): drawn on or scrolled.
    void OnNewData(std::int64_t startRow, std::int64_t wraps = 0);
    // The same step on a buffer DC; the caller shows what it names.
    SCommonStep StepNewData(wxDC& dc, std::int64_t startRow, std::int64_t wraps = 0);
    // The visible traces spread into bands with a division and zero position from the
    // ring's running minimum and maximum.
    void AutoScale();
    // The whole picture again at the next paint, which is asked for now.
    void RepaintWhole();

    // ---- mouse and keys (also called by tests with synthetic events) ----
    void OnLButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    bool IsDragging() const { return m_Dragging; }
    const GrpRect& GetDragRect() const { return m_DragRect; }
    // The rectangles the last drag move asked to repaint.
    const std::vector<GrpRect>& LastDragRefresh() const { return m_LastDragRefresh; }
    // Ends a drag without a change (the trace list is about to change).
    void CancelDrag();

    // ---- state ----
    int m_GridCount = 25;
    std::string m_XUnitText;
    CScale m_XWindow{0.0, 100.0, 20.0, 1};
    CDataFormat m_XFormat{1, 0};
    CDataFormat m_YFormat{1, 0};
    std::time_t m_Created = 0;
    int m_LabelSpan = 2;
    int m_MinScroll = 5;

    const GrpRect& GetClientBox() const { return m_ClientBox; }
    const GrpRect& GetPlotBox() const { return m_PlotBox; }
    const GrpRect& GetXLabelStrip() const { return m_XLabelStrip; }
    const CGrp& GetGridMapping() const { return m_GridMap; }
    GrpSize GetLabelChar() const { return m_LabelChar; }

protected:
    void ForgetLayout() { m_ClientBox = GrpRect{}; }

private:
    void DrawMarker(wxDC& dc, const CCommonWaveChInfo& ch, const GrpRect& box, bool selected, bool dragColours);
    void DrawEdges(wxDC& dc, const GrpRect& client);
    // Texts and lines are skipped where they miss the update box.
    bool InUpdate(const GrpRect& r) const;
    void DrawLabelText(wxDC& dc, const std::string& text, int x, int bottom, bool rightAligned);
    // The scroll plan of new rows after row a; moves the x window.
    SScrollPlan PlanNewRows(std::int64_t a, bool laidOut);
    void RefreshBox(const GrpRect& r);
    void EndDrag();

    const CMonitorPeakRingBuf* m_Source = nullptr;
    wxWeakRef<CChartCanvas> m_Canvas;
    wxFont m_TitleFont;
    wxFont m_LabelFont;
    GrpRect m_ClientBox;
    GrpRect m_PlotBox;
    GrpRect m_XLabelStrip{0, 0, 1, 1};
    GrpRect m_Update;
    GrpSize m_LabelChar{6, 12};
    CGrp m_GridMap;
    int m_Selected = -1;
    std::vector<GrpPoint> m_Points;
    std::vector<wxPoint> m_WxPoints;

    // drag
    bool m_Dragging = false;
    bool m_SelChangedAtDown = false;
    wxBitmap m_DragImage;
    std::size_t m_DragIndex = 0;
    GrpRect m_DragRect;
    wxPoint m_DragPoint;
    std::vector<GrpRect> m_LastDragRefresh;
};
