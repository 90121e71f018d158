/*
 * Turns document hints and mouse clicks into changes of a chart kept in the canvas's back buffer.
 * OnUpdate asks m_State which actions a hint needs and runs them in a fixed order, panels first,
 * since refreshing and drawing walk m_Panels. New rows go through ScrollNewData, which draws on in
 * place, scrolls, or falls back to a whole repaint; RenderAll is the painter's entry for that
 * whole drawing. Commands and clicks edit the channel conditions reached through PanelData, then
 * redraw one panel or everything. The canvas, host and document can each be absent, so the paths
 * test for them.
 */
#include "monitor/CMoniChartView.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/settings.h>

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "app/logic/AppSettings.h"
#include "model/CChCnd.h"
#include "monitor/CBoxBatch.h"
#include "monitor/ChartPanels.h"
#include "monitor/IMoniFrameHost.h"
#include "monitor/logic/MoniFrameLogic.h"

wxIMPLEMENT_DYNAMIC_CLASS(CMoniChartView, wxView);

namespace {

wxString ProfileKey()
{
    // The leading slash makes the path absolute, so reading and writing hit the same entry
    // whatever the config's current path is.
    return wxString("/") + CMoniChartView::kSection + "/Only_Digit";
}

// Right and bottom edges are outside: with left 10 and right 20, x = 19 hits and x = 20 does not,
// so rectangles sharing an edge never both claim a point.
bool Contains(const GrpRect& r, const wxPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

CMoniChartView::CMoniChartView()
{
    long mode = 0;
    // Get(false) does not create a config object; without one the mode stays 0. The stored number
    // is clamped because the profile may hold anything.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Read(ProfileKey(), &mode, 0L);
    m_State.m_Mode = ClampDisplayMode(mode);
}

CMoniChartView::~CMoniChartView()
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(ProfileKey(), static_cast<long>(m_State.m_Mode));
    // The weak reference is null if the window went first. A canvas that is still there must lose
    // its painter and handlers, or it would call into a destroyed view.
    if (CChartCanvas* canvas = m_Canvas.get()) {
        canvas->SetPainter(nullptr);
        canvas->Unbind(wxEVT_LEFT_DCLICK, &CMoniChartView::OnLeftDClick, this);
        canvas->Unbind(wxEVT_RIGHT_DCLICK, &CMoniChartView::OnRightDClick, this);
        canvas->Unbind(wxEVT_RIGHT_DOWN, &CMoniChartView::OnRightDown, this);
    }
}

CMZ640SetDoc* CMoniChartView::Doc() const
{
    return dynamic_cast<CMZ640SetDoc*>(GetDocument());
}

CChartCanvas* CMoniChartView::CreateCanvas(wxWindow* parent)
{
    // The parent window owns the canvas; the view keeps only a weak reference, which turns null
    // when the window is destroyed.
    auto* canvas = new CChartCanvas(parent);
    canvas->SetPainter(this);
    canvas->Bind(wxEVT_LEFT_DCLICK, &CMoniChartView::OnLeftDClick, this);
    canvas->Bind(wxEVT_RIGHT_DCLICK, &CMoniChartView::OnRightDClick, this);
    canvas->Bind(wxEVT_RIGHT_DOWN, &CMoniChartView::OnRightDown, this);
    m_Canvas = canvas;
    return canvas;
}

// The pointers are borrowed from the document, so the result is fetched anew for each operation
// and not stored. Without a document only the screen size is filled in.
SPanelData CMoniChartView::PanelData() const
{
    SPanelData d;
    if (CMZ640SetDoc* doc = Doc()) {
        d.conds = &doc->m_Conds;
        d.ring = doc->m_pMonitorBuf.get();
        d.values = &doc->m_CurValues;
    }
    d.screen = GrpSize{wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)};
    return d;
}

// ---- hints ------------------------------------------------------------------------------------

void CMoniChartView::InitialUpdate()
{
    CHint hint(HINT_COND_CHANGED);
    OnUpdate(nullptr, &hint);
}

void CMoniChartView::OnUpdate(wxView*, wxObject* hint)
{
    wxObject* object = nullptr;
    const int code = HintCode(hint, &object);
    const AppSettings& s = Settings();
    const unsigned actions = m_State.OnHint(code, s.XWidth, s.XGrid);
    if (actions & ChartBuildPanels)
        BuildPanels();
    if ((actions & ChartLoadTestInfo) && m_Host)
        m_Host->LoadTestInfo();
    if (actions & ChartStatusLine)
        UpdateStatusLine();
    if (actions & ChartPanelRefresh) {
        PanelRefresh();
        // Only the width and grid hints also touch the frame's panes; other refreshes stay within
        // the chart.
        if (m_Host && (code == HINT_CHART_WIDTH || code == HINT_CHART_GRID))
            m_Host->RefreshPanes();
    }
    if (actions & ChartRepaint)
        RepaintNow();
    if (actions & ChartNewData)
        if (const auto* data = dynamic_cast<const CUpdateDataHint*>(object))
            ScrollNewData(data->m_info.startRow, data->m_info.wraps);
    if ((actions & ChartLastFileName) && m_Host)
        if (CMZ640SetDoc* doc = Doc())
            m_Host->ShowLastFileName(doc->m_HdrPath);
}

void CMoniChartView::OnActivateView(bool activate, wxView*, wxView*)
{
    if (activate && m_Host)
        m_Host->ShowChartTitle();
}

void CMoniChartView::UpdateStatusLine()
{
    CMZ640SetDoc* doc = Doc();
    if (!doc || !m_Host)
        return;
    const CRecCnd* cnd = doc->GetCurCond();
    m_Host->SetStatusLine(StatusLineText(cnd ? cnd->RATE : std::string(), doc->m_NextBaseName));
}

// ---- panels -----------------------------------------------------------------------------------

void CMoniChartView::BuildPanels()
{
    CMZ640SetDoc* doc = Doc();
    std::vector<int> layouts;
    // The old layouts are gathered by position before the panels are destroyed, and handed to
    // BuildPanelList for the new ones. Raw panel pointers taken earlier, such as those from
    // ShownPanels, are invalid after the clear.
    for (const auto& p : m_Panels) layouts.push_back(p->GetLayout());
    m_Panels.clear();
    m_State.m_OffsetOn = false;
    if (doc)
        for (const SPanelSpec& spec : BuildPanelList(doc->m_Conds, layouts))
            m_Panels.push_back(std::make_unique<CGrpChInfo>(spec.ref, spec.dataIndex, spec.name, spec.layout));
    if (m_Canvas)
        m_Canvas->Invalidate();
    if (doc) {
        CHint built(HINT_MONITOR_CHANNELS_BUILT);
        // Passing this view as the sender leaves it out of the round, so the announcement does not
        // come back here.
        doc->UpdateAllViews(this, &built);
    }
}

std::vector<CGrpChInfo*> CMoniChartView::ShownPanels() const
{
    std::vector<CGrpChInfo*> out;
    const SPanelData data = PanelData();
    for (const auto& p : m_Panels)
        if (const CChCnd* ch = p->GetChannel(data); ch && ch->GRP)
            out.push_back(p.get());
    return out;
}

void CMoniChartView::PanelRefresh()
{
    // Hidden panels get the new decimals too, so they are right if their channel's monitor flag is
    // set later.
    for (const auto& p : m_Panels) {
        p->SetDecimals(std::clamp(Settings().Decimal_Digit, 0, AppSettings::kMaxDecimalDigit));
        p->Invalidate();
    }
    RepaintNow();
}

void CMoniChartView::RepaintNow()
{
    CChartCanvas* canvas = m_Canvas.get();
    if (!canvas)
        return;
    // Invalidate makes the buffer be drawn again, Refresh(false) queues a paint without erasing
    // the background, and Update carries it out before returning.
    canvas->Invalidate();
    canvas->Refresh(false);
    canvas->Update();
}

void CMoniChartView::RenderAll(wxDC& dc, const wxSize& size)
{
    DrawPanelsWhole(dc, size, ShownPanels(), m_State.m_Mode, m_State.m_Axis, PanelData());
}

// ---- new rows ---------------------------------------------------------------------------------

void CMoniChartView::ScrollNewData(std::int64_t firstRow, std::int64_t wraps)
{
    CChartCanvas* canvas = m_Canvas.get();
    const SPanelData data = PanelData();
    if (m_State.m_Mode != 0 || !canvas || !data.ring || data.ring->GetCount() <= 0)
        return;
    const std::vector<CGrpChInfo*> shown = ShownPanels();
    if (shown.empty())
        return;
    const CMonitorPeakRingBuf& ring = *data.ring;
    // The start row is forced into the rows the ring holds; the count check above has already
    // ruled out an empty ring, for which the clamp would have no valid range.
    firstRow = std::clamp<std::int64_t>(firstRow, 0, ring.GetNewestIndex());
    SScrollInput in;
    in.newestTime = ring.GetNewestTime();
    in.firstRowTime = ring.GetRowTime(firstRow);
    in.xStart = m_State.m_Axis.m_Min;
    in.xEnd = m_State.m_Axis.m_Max;
    // The first shown panel's mapping supplies the time scale and plot width for the whole plan.
    const CGrp& map = shown.front()->GetMapping();
    // Before the first whole drawing there is no pixel scale to scroll by.
    const bool laidOut = !canvas->NeedsRender() && canvas->BufferDC() && map.IsValid();
    in.pixPerSec = laidOut ? map.m_XScale : 0.0;
    in.plotWidth = laidOut ? map.m_Width : 0;
    const SScrollPlan plan = PlanScroll(in);
    // Once wraps reaches the ring's capacity, the old picture is not built upon: with a capacity
    // of 1000, wraps of 1000 or more forces a whole repaint.
    const bool allNew = wraps >= ring.GetCapacity();
    if (plan.kind == ScrollKind::Nothing)
        return;
    // The axis must be moved before drawing, as both RenderAll and ScrollPanels read it from
    // m_State.
    m_State.m_Axis.m_Min = plan.xStart;
    m_State.m_Axis.m_Max = plan.xEnd;
    if (plan.kind == ScrollKind::FullRedraw || !laidOut || allNew) {
        RepaintNow();
        return;
    }
    // The buffer exists here: laidOut was false without it, and that case has already returned.
    wxMemoryDC& dc = *canvas->BufferDC();
    if (plan.kind == ScrollKind::DrawInPlace) {
        for (CGrpChInfo* p : shown) {
            // Only the strip that DrawNewRows reports and the digit box are sent to the screen;
            // the rest of the picture has not moved.
            canvas->RefreshRect(ToWxRect(p->DrawNewRows(dc, data, firstRow)), false);
            canvas->RefreshRect(ToWxRect(p->GetDigitBox()), false);
        }
        canvas->Update();
        return;
    }
    ScrollPanels(dc, canvas->GetClientSize(), shown, plan, m_State.m_Axis, data, m_Backdrop);
    // A scroll shifts the plots, so the whole canvas is copied out, not single strips.
    canvas->Refresh(false);
    canvas->Update();
}

// ---- commands ---------------------------------------------------------------------------------

void CMoniChartView::SetDisplayMode(int mode)
{
    // The mode reaches the profile only when the view is destroyed.
    m_State.m_Mode = mode;
    for (const auto& p : m_Panels) p->Invalidate();
    RepaintNow();
}

bool CMoniChartView::IsOffsetEnabled() const
{
    return m_State.m_Mode == 0 && ShowsMonitored();
}

void CMoniChartView::OnOffset()
{
    // The flag flips first because OffsetScale is given the new state. Only shown panels are
    // changed; hidden channels keep their scales.
    m_State.m_OffsetOn = !m_State.m_OffsetOn;
    const SPanelData data = PanelData();
    for (CGrpChInfo* p : ShownPanels()) {
        if (CChCnd* ch = p->GetChannel(data))
            OffsetScale(ch->SEPCHART, m_State.m_OffsetOn);
        p->Invalidate();
    }
    RepaintNow();
}

bool CMoniChartView::IsAutoScaleEnabled() const
{
    const SPanelData data = PanelData();
    return m_State.m_Mode == 0 && ShowsMonitored() && data.ring && data.ring->GetCount() > 0;
}

void CMoniChartView::OnAutoScale()
{
    const SPanelData data = PanelData();
    if (!data.ring)
        return;
    // Unlike the offset, this covers hidden panels as well.
    for (const auto& p : m_Panels) {
        p->AutoScale(data);
        p->Invalidate();
    }
    RepaintNow();
}

bool CMoniChartView::IsResetScaleEnabled() const
{
    return m_State.m_Mode == 0 && ShowsMonitored();
}

void CMoniChartView::OnResetScale()
{
    const SPanelData data = PanelData();
    for (const auto& p : m_Panels) {
        if (CChCnd* ch = p->GetChannel(data))
            ch->SEPCHART = ch->SEPCHART_SCALE;
        p->Invalidate();
    }
    RepaintNow();
}

// ---- mouse ------------------------------------------------------------------------------------

CGrpChInfo* CMoniChartView::PanelAt(const wxPoint& p, bool digitBox) const
{
    for (CGrpChInfo* panel : ShownPanels())
        if (Contains(digitBox ? panel->GetDigitBox() : panel->GetPlotRect(), p))
            return panel;
    return nullptr;
}

void CMoniChartView::RedrawPanel(CGrpChInfo& panel)
{
    CChartCanvas* canvas = m_Canvas.get();
    // A single panel can be drawn only into a buffer that is already up to date; otherwise the
    // whole chart is rendered.
    if (!canvas || !canvas->BufferDC() || canvas->NeedsRender()) {
        RepaintNow();
        return;
    }
    const GrpRect cell = panel.GetPanelRect();
    panel.Invalidate();
    panel.Draw(*canvas->BufferDC(), cell, m_State.m_Axis, PanelData());
    canvas->RefreshRect(ToWxRect(cell), false);
    canvas->Update();
}

void CMoniChartView::ZoomAt(const wxPoint& p, bool in, bool shift)
{
    if (m_State.m_Mode != 0)
        return;
    // Zooming needs a hit in a plot rectangle. The in flag gives the direction for both variants:
    // left double click passes true, right passes false, and Shift moves the scale instead of
    // zooming.
    CGrpChInfo* panel = PanelAt(p, false);
    if (!panel)
        return;
    CChCnd* ch = panel->GetChannel(PanelData());
    if (!ch)
        return;
    if (shift)
        ShiftScale(ch->SEPCHART, in);
    else
        ZoomScale(ch->SEPCHART, in);
    RedrawPanel(*panel);
}

void CMoniChartView::OnLeftDClick(wxMouseEvent& event)
{
    event.Skip();
    if (m_State.m_Mode != 0)
        return;
    // The digit box is tested before the plot, so a double click in it switches the channel's
    // digit display and never zooms.
    if (CGrpChInfo* panel = PanelAt(event.GetPosition(), true)) {
        if (CChCnd* ch = panel->GetChannel(PanelData())) {
            ch->DIGIT = ch->DIGIT ? 0 : 1;
            RedrawPanel(*panel);
        }
        return;
    }
    ZoomAt(event.GetPosition(), true, event.ShiftDown());
}

void CMoniChartView::OnRightDClick(wxMouseEvent& event)
{
    event.Skip();
    ZoomAt(event.GetPosition(), false, event.ShiftDown());
}

// Also runs for the first press of a right double click, before OnRightDClick. It acts only on a
// digit box that is in use: in mode 1, or when the channel's DIGIT is set.
void CMoniChartView::OnRightDown(wxMouseEvent& event)
{
    event.Skip();
    CGrpChInfo* hit = PanelAt(event.GetPosition(), true);
    if (!hit)
        return;
    const CChCnd* ch = hit->GetChannel(PanelData());
    if (!ch || !(m_State.m_Mode == 1 || ch->DIGIT))
        return;
    // The next layout follows from the clicked panel and is given to every shown panel, so they
    // end up alike even if they differed before.
    const int layout = NextDigitLayout(hit->GetLayout());
    const std::vector<CGrpChInfo*> shown = ShownPanels();
    for (CGrpChInfo* p : shown) {
        p->SetLayout(layout);
        p->Invalidate();
    }
    CChartCanvas* canvas = m_Canvas.get();
    if (!canvas)
        return;
    canvas->RenderNow(true);
    // The boxes are read after rendering, since the new layout may have changed them.
    for (CGrpChInfo* p : shown) canvas->RefreshRect(ToWxRect(p->GetDigitBox()), false);
    canvas->Update();
}
