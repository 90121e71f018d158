// The common waveform chart's drawing into one off-screen 1920 x 1080 bitmap
// (antialiasing off), with the sizing the acquisition uses: 1920 rows per 10-s chart
// width, a ring of 3840 rows, new data in steps of 20 rows (about 100 ms); the traces
// spread into bands by AutoScale. Times are the drawing thread's CPU time.
//
//   BM_LiveStep/<traces>   what the view does for new rows past the window's end: the
//                          plot shifted in the buffer, the uncovered strip (background,
//                          grid, traces) and the x-label strip drawn; in turns with the
//                          baseline on a second scene: the same shift plus one bare
//                          DrawLines per trace of the strip's reduced points (medians);
//   BM_FullRedraw/<traces> the whole picture drawn again;
//   BM_DragMove/<traces>   one mouse move of a marker drag: the two rectangles it
//                          names copied from the buffer to a screen stand-in and the drag
//                          image painted over them.
// The closing lines print the live step against the baseline and the full redraw, and the
// drag move against the full redraw.
#include <benchmark/benchmark.h>

#include "bench/BenchWx.h"

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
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

struct SMeans {
    double live = 0, lines = 0, full = 0, drag = 0;
};
std::map<int, SMeans> g_Means;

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

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return b - a;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename Body>
void Timed(benchmark::State& state, double& mean, Body body)
{
    double total = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        double t = 0;
        body(t);
        state.SetIterationTime(t);
        total += t;
        ++count;
    }
    mean = total / std::max<std::int64_t>(count, 1);
}

// The live step and the baseline in turns on two scenes fed alike, so a busy machine
// slows both the same; each iteration's time is the live step's.
void BM_LiveStep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene live(n), base(n);
    std::vector<double> liveTimes, baseTimes;
    for (auto _ : state) {
        const std::int64_t first = live.NextRows();
        auto a = Clock::now();
        if (!live.LiveStep(first))
            state.SkipWithError("the step drew everything");
        const double tLive = Seconds(a, Clock::now());
        const SScrollPlan plan = base.StripPoints(base.NextRows());
        a = Clock::now();
        if (plan.kind == ScrollKind::Scroll)
            base.ShiftAndLines(plan);
        const double tBase = Seconds(a, Clock::now());
        state.SetIterationTime(tLive);
        liveTimes.push_back(tLive);
        baseTimes.push_back(tBase);
    }
    g_Means[n].live = Median(liveTimes);
    g_Means[n].lines = Median(baseTimes);
    state.counters["baseline_ms"] = g_Means[n].lines * 1e3;
}

void BM_FullRedraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene scene(n);
    Timed(state, g_Means[n].full, [&](double& t) {
        const auto a = Clock::now();
        scene.Full();
        t = Seconds(a, Clock::now());
    });
}

void BM_DragMove(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CScene scene(n);
    scene.StartDrag();
    if (!scene.Dragging()) {
        state.SkipWithError("no marker to drag");
        return;
    }
    Timed(state, g_Means[n].drag, [&](double& t) {
        const auto a = Clock::now();
        scene.DragMove();
        t = Seconds(a, Clock::now());
    });
}

BENCHMARK(BM_LiveStep)->Arg(8)->Arg(32)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(8)->Arg(32)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragMove)->Arg(8)->Arg(32)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!benchwx::StartWx(argv[0], "bench_waveview"))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nlive step against the baseline (same shift + bare DrawLines of the strip) and a full redraw;"
                " a drag move against a full redraw:\n");
    for (const auto& [n, m] : g_Means) {
        if (m.live <= 0)
            continue;
        std::printf("  %2d traces: live %.2f ms, baseline %.2f ms (x%.2f), full %.2f ms (x%.3f);"
                    " drag move %.3f ms (x%.4f)\n",
                    n, m.live * 1e3, m.lines * 1e3, m.lines > 0 ? m.live / m.lines : 0.0, m.full * 1e3,
                    m.full > 0 ? m.live / m.full : 0.0, m.drag * 1e3, m.full > 0 ? m.drag / m.full : 0.0);
    }
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
