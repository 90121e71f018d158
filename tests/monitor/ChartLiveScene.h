// The per-channel chart's live-step scene, one builder for the pixel test
// (tests/monitor/ui_ChartLiveStep.cpp) and the benchmark (bench/bench_chartview.cpp), so
// that the pixels pinned and the step timed are the same picture.
//
// One 1920 x 1080 bitmap (antialiasing off) with the sizing the acquisition uses: 1920 rows
// per 10-s chart width, a ring of 3840 rows. The channels of one recorder on cards of 8,
// every third with a title long enough to cross the strip at 144 panels, each with a
// full-scale signal: a sine over nine tenths of its scale with a small deterministic
// ripple; every seventh swings past its configured scale of -10 .. 10 (red frame). With
// digits, every fifth channel shows its digit box.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "app/logic/SCurValue.h"
#include "model/CRecCnd.h"
#include "monitor/CGrpChInfo.h"
#include "monitor/ChartPanels.h"
#include "monitor/logic/ChannelPanelLogic.h"
#include "monitor/logic/MoniChartLogic.h"
#include "tests/monitor/MonitorTestConds.h"

namespace chartscene {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kChartSeconds = 10.0;
constexpr int kRowsPerChart = 1920;

// The picture of a memory DC's bitmap; the DC goes on drawing on it afterwards.
inline wxImage ImageOf(wxMemoryDC& dc, wxBitmap& bitmap)
{
    dc.SelectObject(wxNullBitmap);
    wxImage img = bitmap.ConvertToImage();
    dc.SelectObject(bitmap);
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    return img;
}

// The view's plan for the rows after lastDrawn on a panel of that mapping; the time axis
// moves on with a scroll or with rows drawn on in place.
inline SScrollPlan PlanStep(const CMonitorRingBuf& ring, std::int64_t lastDrawn, const CGrp& map, CScale& axis)
{
    SScrollInput in;
    in.newestTime = ring.GetNewestTime();
    in.firstRowTime = ring.GetRowTime(lastDrawn);
    in.xStart = axis.m_Min;
    in.xEnd = axis.m_Max;
    in.pixPerSec = map.m_XScale;
    in.plotWidth = map.m_Width;
    const SScrollPlan plan = PlanScroll(in);
    if (plan.kind == ScrollKind::Scroll || plan.kind == ScrollKind::DrawInPlace) {
        axis.m_Min = plan.xStart;
        axis.m_Max = plan.xEnd;
    }
    return plan;
}

class CLiveScene {
public:
    explicit CLiveScene(int channels, bool digits = false)
        : m_Bitmap(kWidth, kHeight, 24), m_Dc(m_Bitmap), m_Channels(channels)
    {
        if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        auto cnd = std::make_unique<CRecCnd>();
        cnd->m_Channels.clear();
        for (int k = 0; k < channels; ++k) {
            const std::string name = k % 3 == 0 ? "Channel_" + std::to_string(k) : "c" + std::to_string(k);
            auto ch = montest::Channel(1 + k / 8, k % 8, true, name);
            ch->PHYUNIT = "V";
            ch->DIGIT = digits && k % 5 == 0 ? 1 : 0;
            cnd->m_Channels.push_back(std::move(ch));
        }
        m_Conds.push_back(std::move(cnd));
        m_Ready = m_Ring.Create(2 * kRowsPerChart, channels, 0.0, kChartSeconds / kRowsPerChart);
        m_Values.assign(static_cast<std::size_t>(channels), SCurValue{});
        m_Data.conds = &m_Conds;
        m_Data.ring = &m_Ring;
        m_Data.values = &m_Values;
        m_Data.screen = GrpSize{kWidth, kHeight};
        for (const SPanelSpec& s : BuildPanelList(m_Conds, {}))
            m_Panels.push_back(std::make_unique<CGrpChInfo>(s.ref, s.dataIndex, s.name, s.layout));
        for (auto& p : m_Panels) m_Shown.push_back(p.get());
        AddRows(kRowsPerChart - 1);
        DrawPanelsWhole(m_Dc, wxSize(kWidth, kHeight), m_Shown, 0, m_Axis, m_Data);
        // The step's backdrop is made with the whole picture, as the view's first step makes it.
        (void)m_Backdrop.Update(m_Dc, wxSize(kWidth, kHeight), m_Shown, m_Data);
    }

    bool IsReady() const { return m_Ready; }

    // rows new rows and the plan the view makes for them; the axis moves on with it.
    // lastDrawn: the newest row before them.
    SScrollPlan AddStep(int rows, std::int64_t& lastDrawn)
    {
        lastDrawn = m_Ring.GetNewestIndex();
        AddRows(rows);
        return PlanStep(m_Ring, lastDrawn, m_Shown.front()->GetMapping(), m_Axis);
    }

    // What the view draws for the plan: the scroll step, or the rows drawn on in place.
    void Draw(const SScrollPlan& plan, std::int64_t lastDrawn)
    {
        if (plan.kind == ScrollKind::Scroll) {
            ++m_Scrolls;
            ScrollPanels(m_Dc, wxSize(kWidth, kHeight), m_Shown, plan, m_Axis, m_Data, m_Backdrop);
        } else if (plan.kind == ScrollKind::DrawInPlace) {
            for (CGrpChInfo* p : m_Shown) p->DrawNewRows(m_Dc, m_Data, lastDrawn);
        }
    }

    // rows new rows and the view's step for them; the plan's kind.
    ScrollKind Step(int rows)
    {
        std::int64_t lastDrawn = 0;
        const SScrollPlan plan = AddStep(rows, lastDrawn);
        Draw(plan, lastDrawn);
        return plan.kind;
    }

    // The baseline's work for a plan: the strip's reduced points of every panel at the new
    // axis (ShiftAndLines draws them), and the same shift with one bare DrawLines per panel.
    void StripPoints(const SScrollPlan& plan)
    {
        m_Points.resize(m_Shown.size());
        for (std::size_t i = 0; i < m_Shown.size(); ++i) {
            CGrpChInfo* p = m_Shown[i];
            CGrp map = p->GetMapping();
            map.SetScale(m_Axis.m_Min, -10, m_Axis.m_Max, 10, 1, 0);
            const double t = map.m_XOrg + (p->GetPlotRect().right - plan.strip - map.m_Left) / map.m_XScale;
            const std::int64_t first =
                TraceFirstRow(t, m_Ring.GetStartTime(), m_Ring.GetRowInterval(), m_Ring.GetNewestIndex());
            std::vector<GrpPoint> pts;
            EnvelopePoints(map, m_Ring, p->GetDataIndex(), first, pts);
            m_Points[i].clear();
            for (GrpPoint q : pts) m_Points[i].emplace_back(q.x, q.y);
        }
    }
    void ShiftAndLines(const SScrollPlan& plan)
    {
        ShiftPlots(m_Dc, wxSize(kWidth, kHeight), m_Shown, plan.shift);
        m_Dc.SetPen(wxPen(CGrpChInfo::kTrace, 1));
        for (const std::vector<wxPoint>& pts : m_Points)
            if (pts.size() >= 2)
                m_Dc.DrawLines(static_cast<int>(pts.size()), pts.data());
    }

    // The whole picture laid out and drawn again.
    void Full()
    {
        for (CGrpChInfo* p : m_Shown) p->Invalidate();
        DrawPanelsWhole(m_Dc, wxSize(kWidth, kHeight), m_Shown, 0, m_Axis, m_Data);
    }

    int Scrolls() const { return m_Scrolls; }

    wxImage Image() { return ImageOf(m_Dc, m_Bitmap); }

private:
    void AddRows(int rows)
    {
        std::vector<SMinMax> row(static_cast<std::size_t>(m_Channels));
        for (int r = 0; r < rows; ++r, ++m_Row) {
            for (int k = 0; k < m_Channels; ++k) {
                m_Seed = m_Seed * 1103515245u + 12345u;
                const double ripple = static_cast<double>((m_Seed >> 16) % 1000) / 1000.0 - 0.5;
                const double amplitude = k % 7 == 3 ? 11.0 : 9.0;
                const double v = amplitude * std::sin(0.013 * static_cast<double>(m_Row) + k) + ripple;
                row[static_cast<std::size_t>(k)] = SMinMax{v - 0.4, v + 0.4};
                m_Values[static_cast<std::size_t>(k)] = SCurValue{-7, 7, v};
            }
            m_Ring.Add(row.data(), m_Channels);
        }
    }

    wxBitmap m_Bitmap;
    wxMemoryDC m_Dc;
    int m_Channels;
    bool m_Ready = false;
    CondList m_Conds;
    CMonitorPeakRingBuf m_Ring;
    std::vector<SCurValue> m_Values;
    SPanelData m_Data;
    std::vector<std::unique_ptr<CGrpChInfo>> m_Panels;
    std::vector<CGrpChInfo*> m_Shown;
    CPanelBackdrop m_Backdrop;
    CScale m_Axis{0.0, kChartSeconds, 2.0, 1};
    std::vector<std::vector<wxPoint>> m_Points;
    std::int64_t m_Row = 0;
    std::uint32_t m_Seed = 5;
    int m_Scrolls = 0;
};

} // namespace chartscene
