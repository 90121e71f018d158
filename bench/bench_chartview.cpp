// The per-channel chart's drawing into one off-screen 1920 x 1080 bitmap (antialiasing
// off), with the sizing the acquisition uses: 1920 rows per 10-s chart width, a ring of
// 3840 rows, new data in steps of 20 rows (about 100 ms).
//
// Every channel carries a full-scale signal (a sine over nine tenths of its scale, with
// noise). Times are the drawing thread's CPU time; each side of a pair is the mean of 10
// steps, the sides in turns (A B A B ..., QV_BENCH_PAIRS pairs, at least 11).
//
//   BM_LiveStep/<channels>   what the view does for new rows past the window's end (every
//                            plot shifted in the buffer, its strip: background, grid,
//                            trace; title and frame) against the baseline on a second scene
//                            fed alike: the same shift plus one bare DrawLines per panel of
//                            the strip's reduced points (at most 1.5x wanted);
//   BM_FullRedraw/<channels> the live step against the whole picture laid out and drawn
//                            again (at most 0.25x wanted, 0.5x at 144 channels).
// The closing lines print the medians of the pairs' ratios with their ranges.
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"
#include "bench/BenchWx.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/init.h>

#include "model/CRecCnd.h"
#include "monitor/ChartPanels.h"
#include "monitor/logic/MoniChartLogic.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kChartSeconds = 10.0;
constexpr int kRowsPerChart = 1920;
constexpr int kStepRows = 20;

// A document's worth of state: conditions, ring, value table, panels, buffer.
class CScene {
public:
    explicit CScene(int channels) : m_Bitmap(kWidth, kHeight, 24), m_Dc(m_Bitmap), m_Channels(channels)
    {
        if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        auto cnd = std::make_unique<CRecCnd>();
        cnd->m_Channels.clear();
        for (int k = 0; k < channels; ++k) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(1 + k / 8);
            ch->m_Ch = static_cast<std::int16_t>(k % 8);
            ch->ON = 1;
            ch->GRP = 1;
            ch->RANGE = "10V";
            ch->PHYUNIT = "V";
            ch->SEPCHART_SCALE = ch->SEPCHART = CScale(-10, 10, 2, 1);
            cnd->m_Channels.push_back(std::move(ch));
        }
        m_Conds.push_back(std::move(cnd));
        (void)m_Ring.Create(2 * kRowsPerChart, channels, 0.0, kChartSeconds / kRowsPerChart);
        m_Values.assign(static_cast<std::size_t>(channels), SCurValue{});
        m_Data.conds = &m_Conds;
        m_Data.ring = &m_Ring;
        m_Data.values = &m_Values;
        m_Data.screen = GrpSize{kWidth, kHeight};
        for (const SPanelSpec& s : BuildPanelList(m_Conds, {}))
            m_Panels.push_back(std::make_unique<CGrpChInfo>(s.ref, s.dataIndex, s.name, s.layout));
        for (auto& p : m_Panels) m_Shown.push_back(p.get());
        AddRows(kRowsPerChart - 1);
        Full();
    }

    void AddRows(int rows)
    {
        std::vector<SMinMax> row(static_cast<std::size_t>(m_Channels));
        for (int r = 0; r < rows; ++r, ++m_Row) {
            for (int k = 0; k < m_Channels; ++k) {
                // Full scale: a sine over nine tenths of the range with noise, kept inside it.
                const double v = 9.0 * std::sin(0.013 * static_cast<double>(m_Row) + k) + m_Noise(m_Rng);
                row[static_cast<std::size_t>(k)] =
                    SMinMax{std::max(v - std::fabs(m_Noise(m_Rng)), -9.99), std::min(v + std::fabs(m_Noise(m_Rng)), 9.99)};
                m_Values[static_cast<std::size_t>(k)] = SCurValue{-7, 7, v};
            }
            m_Ring.Add(row.data(), m_Channels);
        }
    }

    void Full()
    {
        for (CGrpChInfo* p : m_Shown) p->Invalidate();
        DrawPanelsWhole(m_Dc, wxSize(kWidth, kHeight), m_Shown, 0, m_Axis, m_Data);
    }

    // New rows and the plan for them (not timed).
    SScrollPlan NextStep(std::int64_t& first)
    {
        first = m_Ring.GetNewestIndex();   // the last row already drawn
        AddRows(kStepRows);
        first = std::max<std::int64_t>(m_Ring.GetNewestIndex() - kStepRows, 0);
        const CGrp& map = m_Shown.front()->GetMapping();
        SScrollInput in;
        in.newestTime = m_Ring.GetNewestTime();
        in.firstRowTime = m_Ring.GetRowTime(first);
        in.xStart = m_Axis.m_Min;
        in.xEnd = m_Axis.m_Max;
        in.pixPerSec = map.m_XScale;
        in.plotWidth = map.m_Width;
        SScrollPlan plan = PlanScroll(in);
        if (plan.kind != ScrollKind::DrawInPlace && plan.kind != ScrollKind::Nothing) {
            m_Axis.m_Min = plan.xStart;
            m_Axis.m_Max = plan.xEnd;
        }
        return plan;
    }

    void LiveStep(const SScrollPlan& plan)
    {
        if (plan.kind == ScrollKind::Scroll)
            ScrollPanels(m_Dc, wxSize(kWidth, kHeight), m_Shown, plan, m_Axis, m_Data);
    }

    // The strip's reduced points of every panel at the new axis (not timed).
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
        for (std::size_t i = 0; i < m_Shown.size(); ++i) {
            if (m_Points[i].size() >= 2)
                m_Dc.DrawLines(static_cast<int>(m_Points[i].size()), m_Points[i].data());
        }
    }

private:
    wxBitmap m_Bitmap;
    wxMemoryDC m_Dc;
    int m_Channels;
    CondList m_Conds;
    CMonitorPeakRingBuf m_Ring;
    std::vector<SCurValue> m_Values;
    SPanelData m_Data;
    std::vector<std::unique_ptr<CGrpChInfo>> m_Panels;
    std::vector<CGrpChInfo*> m_Shown;
    CScale m_Axis{0.0, kChartSeconds, 2.0, 1};
    std::vector<std::vector<wxPoint>> m_Points;
    std::int64_t m_Row = 0;
    std::mt19937 m_Rng{5};
    std::normal_distribution<double> m_Noise{0.0, 0.3};
};

// The drawing thread's CPU time (the drawing is the process's own work: a memory bitmap).
double ThreadSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int kStepsPerSide = 10;

// kStepsPerSide live steps of a scene; the mean step's CPU seconds.
double LiveSteps(CScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        std::int64_t first = 0;
        const SScrollPlan plan = scene.NextStep(first);
        const double a = ThreadSeconds();
        scene.LiveStep(plan);
        total += ThreadSeconds() - a;
    }
    return total / kStepsPerSide;
}

// kStepsPerSide baseline steps (the same shift, one bare DrawLines per panel).
double LineSteps(CScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        std::int64_t first = 0;
        const SScrollPlan plan = scene.NextStep(first);
        scene.StripPoints(plan);
        const double a = ThreadSeconds();
        scene.ShiftAndLines(plan);
        total += ThreadSeconds() - a;
    }
    return total / kStepsPerSide;
}

double FullRedraw(CScene& scene)
{
    const double a = ThreadSeconds();
    scene.Full();
    return ThreadSeconds() - a;
}

int Pairs() { return std::max(11, benchpairs::PairCount()); }

// The live step (A) and the baseline (B) in turns on two scenes fed alike.
void BM_LiveStep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene live(n), base(n);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs([&] { return LiveSteps(live); }, [&] { return LineSteps(base); },
                                 benchpairs::Ratio::Time, Pairs());
    benchpairs::SetCounters(state, r);
    benchpairs::Report("chart.live_vs_lines." + std::to_string(n),
                       "chart live step, " + std::to_string(n) + " channels (CPU time / shift + bare DrawLines')",
                       r.ratio, benchpairs::AtMost(1.5));
}

// The live step (A) and a full redraw (B) in turns on two scenes.
void BM_FullRedraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene live(n), full(n);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs([&] { return LiveSteps(live); }, [&] { return FullRedraw(full); },
                                 benchpairs::Ratio::Time, Pairs());
    benchpairs::SetCounters(state, r);
    benchpairs::Report("chart.live_vs_full." + std::to_string(n),
                       "chart live step, " + std::to_string(n) + " channels (CPU time / full redraw's)", r.ratio,
                       benchpairs::AtMost(n >= 144 ? 0.5 : 0.25));
}

BENCHMARK(BM_LiveStep)->Arg(16)->Arg(64)->Arg(144)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(16)->Arg(64)->Arg(144)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!benchwx::StartWx(argv[0], "bench_chartview"))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
