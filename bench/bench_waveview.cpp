// The common waveform chart's drawing into one off-screen 1920 x 1080 bitmap
// (antialiasing off), with the sizing the acquisition uses: 1920 rows per 10-s chart
// width, a ring of 3840 rows, new data in steps of 20 rows (about 100 ms); the traces
// spread into bands by AutoScale, so each fills its band. Times are the drawing thread's
// CPU time; each side of a pair is the mean of 10 steps (or one full redraw), the sides in
// turns, in blocks of A B, B A, with the baseline's A/A check between its blocks on a scene of
// its own (QV_BENCH_PAIRS pairs, at least 12).
//
//   BM_LiveStep/<traces>   what the view does for new rows past the window's end (the
//                          plot shifted in the buffer, the uncovered strip: background,
//                          grid, traces; the x-label strip) against the baseline on a
//                          second scene: the same shift plus one bare DrawLines per trace
//                          of the strip's reduced points (at most 1.5x wanted);
//   BM_FullRedraw/<traces> the live step against the whole picture drawn again (at most
//                          0.25x wanted);
//   BM_DragMove/<traces>   one mouse move of a marker drag (the two rectangles it names
//                          copied from the buffer to a screen stand-in and the drag image
//                          painted over them) against a full redraw.
// The closing lines print the medians of the blocks' ratios with their ranges.
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"
#include "bench/BenchWx.h"

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/init.h>

#include "monitor/CNewCommonWaveView_Comp.h"
#include "monitor/logic/ChannelPanelLogic.h"
#include "monitor/logic/MoniChartLogic.h"

namespace {

// The drawing runs on this thread alone (off-screen, in-process), so the thread's CPU
// time measures it without the noise of a busy machine.
struct Clock {
    using time_point = double;
    static time_point now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
};
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kChartSeconds = 10.0;
constexpr int kRowsPerChart = 1920;
constexpr int kStepRows = 20;

const std::uint32_t kPalette[] = {0x0000FF, 0x00A000, 0xFF0000, 0xFF00FF, 0x008080, 0x0080FF, 0x800080, 0x404040};

void NoAntialias(wxMemoryDC& dc)
{
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

class CScene {
public:
    explicit CScene(int traces)
        : m_Bitmap(kWidth, kHeight, 24), m_Dc(m_Bitmap), m_Screen(kWidth, kHeight, 24), m_ScreenDc(m_Screen),
          m_Traces(traces)
    {
        NoAntialias(m_Dc);
        NoAntialias(m_ScreenDc);
        (void)m_Ring.Create(2 * kRowsPerChart, traces, 0.0, kChartSeconds / kRowsPerChart);
        m_View.SetDataSource(&m_Ring);
        m_View.m_XWindow = CScale(0.0, kChartSeconds, 2.0, 1);
        m_View.m_XUnitText = "sec";
        m_View.m_YFormat = CDataFormat(1, 2);
        for (int k = 0; k < traces; ++k) {
            auto t = std::make_unique<CCommonWaveChInfo>(k);
            t->SetName("(M)" + std::to_string(1 + k / 8) + "-" + std::to_string(1 + k % 8));
            t->SetColor(kPalette[k % 8]);
            m_View.m_Channels.push_back(std::move(t));
        }
        AddRows(kRowsPerChart - 1);
        m_View.AutoScale();
        Full();
    }

    void AddRows(int rows)
    {
        std::vector<SMinMax> row(static_cast<std::size_t>(m_Traces));
        for (int r = 0; r < rows; ++r, ++m_Row) {
            for (int k = 0; k < m_Traces; ++k) {
                const double v = 6.0 * std::sin(0.013 * m_Row + k) + m_Noise(m_Rng);
                row[static_cast<std::size_t>(k)] = SMinMax{v - std::fabs(m_Noise(m_Rng)), v + std::fabs(m_Noise(m_Rng))};
            }
            m_Ring.Add(row.data(), m_Traces);
        }
    }

    void Full() { m_View.RenderAll(m_Dc, wxSize(kWidth, kHeight)); }

    // New rows (not timed); the last row already drawn.
    std::int64_t NextRows()
    {
        AddRows(kStepRows);
        return std::max<std::int64_t>(m_Ring.GetNewestIndex() - kStepRows, 0);
    }

    bool LiveStep(std::int64_t first) { return !m_View.StepNewData(m_Dc, first).whole; }
    // The plan the view would make, the x window moved, and the strip's reduced points
    // of every trace at the new window (not timed).
    SScrollPlan StripPoints(std::int64_t first)
    {
        const CGrp& grid = m_View.GetGridMapping();
        SScrollInput in;
        in.newestTime = m_Ring.GetNewestTime();
        in.firstRowTime = m_Ring.GetRowTime(first);
        in.xStart = m_View.m_XWindow.m_Min;
        in.xEnd = m_View.m_XWindow.m_Max;
        in.pixPerSec = grid.m_XScale;
        in.plotWidth = grid.m_Width;
        in.minShift = m_View.m_MinScroll;
        const SScrollPlan plan = PlanScroll(in);
        if (plan.kind != ScrollKind::Scroll)
            return plan;
        m_View.m_XWindow.m_Min = plan.xStart;
        m_View.m_XWindow.m_Max = plan.xEnd;
        m_Points.assign(m_View.m_Channels.size(), {});
        const GrpRect& plot = m_View.GetPlotBox();
        for (std::size_t i = 0; i < m_View.m_Channels.size(); ++i) {
            CCommonWaveChInfo& ch = *m_View.m_Channels[i];
            const std::optional<CScale> s = ch.MakeChScale(m_View.m_GridCount);
            if (!s)
                continue;
            CGrp map;
            map.SetPlotRect(plot);
            map.SetScale(plan.xStart, s->m_Min, plan.xEnd, s->m_Max, 1, 0);
            const double t = map.m_XOrg + (plot.right - plan.strip - map.m_Left) / map.m_XScale;
            const std::int64_t row =
                TraceFirstRow(t, m_Ring.GetStartTime(), m_Ring.GetRowInterval(), m_Ring.GetNewestIndex());
            std::vector<GrpPoint> pts;
            EnvelopePoints(map, m_Ring, ch.GetNumber(), row, pts);
            for (GrpPoint q : pts) m_Points[i].emplace_back(q.x, q.y);
        }
        return plan;
    }

    void ShiftAndLines(const SScrollPlan& plan)
    {
        const GrpRect& p = m_View.GetPlotBox();
        m_Dc.SetClippingRegion(wxRect(p.left, p.top, p.right - p.left, p.bottom - p.top));
        m_Dc.Blit(p.left, p.top, p.right - p.left - plan.shift, p.bottom - p.top, &m_Dc, p.left + plan.shift, p.top);
        for (std::size_t i = 0; i < m_Points.size(); ++i) {
            if (m_Points[i].size() < 2)
                continue;
            m_Dc.SetPen(wxPen(wxColour(kPalette[i % 8] & 0xFF, (kPalette[i % 8] >> 8) & 0xFF, kPalette[i % 8] >> 16), 1));
            m_Dc.DrawLines(static_cast<int>(m_Points[i].size()), m_Points[i].data());
        }
        m_Dc.DestroyClippingRegion();
    }

    // A drag started on the first marker; each call moves it one pixel (down, then up).
    void StartDrag()
    {
        const GrpRect& b = m_View.m_Channels.front()->m_MarkerBox;
        m_DragAt = wxPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = m_DragAt.x;
        down.m_y = m_DragAt.y;
        m_View.OnLButtonDown(down);
    }
    bool Dragging() const { return m_View.IsDragging(); }
    void DragMove()
    {
        m_DragAt.y += (m_Moves++ / 50) % 2 ? -1 : 1;
        wxMouseEvent move(wxEVT_MOTION);
        move.m_x = m_DragAt.x;
        move.m_y = m_DragAt.y;
        m_View.OnMouseMove(move);
        // The paint of the two rectangles: the buffer copied, the image over it.
        for (const GrpRect& r : m_View.LastDragRefresh()) {
            m_ScreenDc.SetClippingRegion(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
            m_ScreenDc.Blit(r.left, r.top, r.right - r.left, r.bottom - r.top, &m_Dc, r.left, r.top);
            m_View.PaintOver(m_ScreenDc);
            m_ScreenDc.DestroyClippingRegion();
        }
    }

private:
    wxBitmap m_Bitmap;
    wxMemoryDC m_Dc;
    wxBitmap m_Screen;
    wxMemoryDC m_ScreenDc;
    int m_Traces;
    CMonitorPeakRingBuf m_Ring;
    CNewCommonWaveView_Comp m_View;
    std::vector<std::vector<wxPoint>> m_Points;
    std::int64_t m_Row = 0;
    std::mt19937 m_Rng{5};
    std::normal_distribution<double> m_Noise{0.0, 0.3};
    wxPoint m_DragAt;
    int m_Moves = 0;
};

constexpr int kStepsPerSide = 10;

// kStepsPerSide live steps; the mean step's CPU seconds (-1 when a step drew everything).
double LiveSteps(CScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        const std::int64_t first = scene.NextRows();
        const double a = Clock::now();
        if (!scene.LiveStep(first))
            return -1;
        total += Clock::now() - a;
    }
    return total / kStepsPerSide;
}

// kStepsPerSide baseline steps: the same shift, one bare DrawLines per trace.
double LineSteps(CScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        const SScrollPlan plan = scene.StripPoints(scene.NextRows());
        const double a = Clock::now();
        if (plan.kind == ScrollKind::Scroll)
            scene.ShiftAndLines(plan);
        total += Clock::now() - a;
    }
    return total / kStepsPerSide;
}

double FullRedraw(CScene& scene)
{
    const double a = Clock::now();
    scene.Full();
    return Clock::now() - a;
}

double DragMoves(CScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        const double a = Clock::now();
        scene.DragMove();
        total += Clock::now() - a;
    }
    return total / kStepsPerSide;
}

int Pairs() { return std::max(12, benchpairs::PairCount()); }

void Finish(benchmark::State& state, const benchpairs::SPairResult& r, const std::string& key, const std::string& what,
            const benchpairs::SGoal& goal)
{
    if (goal.kind == benchpairs::SGoal::None)
        benchpairs::ReportPairs(key, what, r);
    else
        benchpairs::Report(key, what, r, goal);
    if (r.ratio.count == 0) {
        state.SkipWithError("the step drew everything");
        return;
    }
    benchpairs::SetCounters(state, r);
}

// The live step (A) and the baseline (B) in turns on two scenes fed alike, with the
// baseline's A/A check on a third scene; the first pair apart (cold).
void BM_LiveStep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene live(n), base(n), again(n);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return LiveSteps(live); }, [&] { return LineSteps(base); },
                                benchpairs::Ratio::Time, Pairs(), 0.1, 1, [&] { return LineSteps(again); });
    Finish(state, r, "wave.live_vs_lines." + std::to_string(n),
           "common chart live step, " + std::to_string(n) + " traces (CPU time / shift + bare DrawLines')",
           benchpairs::AtMost(1.5));
}

// The live step (A) and a full redraw (B) in turns on two scenes, with the full redraw's
// A/A check on a third scene.
void BM_FullRedraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene live(n), full(n), again(n);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return LiveSteps(live); }, [&] { return FullRedraw(full); },
                                benchpairs::Ratio::Time, Pairs(), 0.1, 0, [&] { return FullRedraw(again); });
    Finish(state, r, "wave.live_vs_full." + std::to_string(n),
           "common chart live step, " + std::to_string(n) + " traces (CPU time / full redraw's)", benchpairs::AtMost(0.25));
}

// A marker drag's mouse move (A) and a full redraw (B) in turns on two scenes.
void BM_DragMove(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene drag(n), full(n);
    drag.StartDrag();
    if (!drag.Dragging()) {
        state.SkipWithError("no marker to drag");
        return;
    }
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs([&] { return DragMoves(drag); }, [&] { return FullRedraw(full); },
                                 benchpairs::Ratio::Time, Pairs());
    Finish(state, r, "wave.drag_vs_full." + std::to_string(n),
           "common chart marker drag move, " + std::to_string(n) + " traces (CPU time / full redraw's)",
           benchpairs::NoGoal());
}

BENCHMARK(BM_LiveStep)->Arg(8)->Arg(32)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(8)->Arg(32)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragMove)->Arg(8)->Arg(32)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!benchwx::StartWx(argv[0], "bench_waveview"))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
