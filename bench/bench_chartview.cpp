// The per-channel chart's drawing into one off-screen 1920 x 1080 bitmap (antialiasing
// off), on the scene the live step's pixel test pins (tests/monitor/ChartLiveScene.h): the
// sizing the acquisition uses (1920 rows per 10-s chart width, a ring of 3840 rows), new
// data in steps of 20 rows (about 100 ms), full-scale signals, short and long titles,
// channels beyond their scale.
//
// Times are the drawing thread's CPU time; each side of a pair is the mean of 10 steps,
// the sides in turns, in blocks of A B, B A, with the baseline's A/A check between its blocks
// on a scene of its own (QV_BENCH_PAIRS pairs, at least 12).
//
//   BM_LiveStep/<channels>   what the view does for new rows past the window's end (every
//                            plot shifted in the buffer; the strips' backgrounds copied
//                            from the backdrop, their x grid lines, traces, the labels a
//                            trace drew over, frames) against the baseline on a second
//                            scene fed alike: the same shift plus one bare DrawLines per
//                            panel of the strip's reduced points (at most 1.5x wanted; at
//                            144 channels also a median of the runs at most 1.3x);
//   BM_LiveStepDigits/144    the same with every fifth channel's digit box, which the step
//                            draws again with its texts (no goal: text costs what it costs);
//   BM_FullRedraw/<channels> the live step against the whole picture laid out and drawn
//                            again (at most 0.25x wanted, 0.5x at 144 channels).
// The closing lines print the medians of the blocks' ratios with their ranges.
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"
#include "bench/BenchWx.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "tests/monitor/ChartLiveScene.h"

namespace {

using chartscene::CLiveScene;
constexpr int kStepRows = 20;

// The drawing thread's CPU time (the drawing is the process's own work: a memory bitmap).
double ThreadSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int kStepsPerSide = 10;

// kStepsPerSide live steps of a scene; the mean step's CPU seconds.
double LiveSteps(CLiveScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        std::int64_t lastDrawn = 0;
        const SScrollPlan plan = scene.AddStep(kStepRows, lastDrawn);
        const double a = ThreadSeconds();
        scene.Draw(plan, lastDrawn);
        total += ThreadSeconds() - a;
    }
    return total / kStepsPerSide;
}

// kStepsPerSide baseline steps (the same shift, one bare DrawLines per panel).
double LineSteps(CLiveScene& scene)
{
    double total = 0;
    for (int i = 0; i < kStepsPerSide; ++i) {
        std::int64_t lastDrawn = 0;
        const SScrollPlan plan = scene.AddStep(kStepRows, lastDrawn);
        if (plan.kind != ScrollKind::Scroll)
            continue;
        scene.StripPoints(plan);
        const double a = ThreadSeconds();
        scene.ShiftAndLines(plan);
        total += ThreadSeconds() - a;
    }
    return total / kStepsPerSide;
}

double FullRedraw(CLiveScene& scene)
{
    const double a = ThreadSeconds();
    scene.Full();
    return ThreadSeconds() - a;
}

int Pairs() { return std::max(12, benchpairs::PairCount()); }

// The live step (A) and the baseline (B) in turns on two scenes fed alike, with the
// baseline's A/A check on a third.
void LiveAgainstLines(benchmark::State& state, bool digits)
{
    const int n = static_cast<int>(state.range(0));
    CLiveScene live(n, digits), base(n, digits), again(n, digits);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return LiveSteps(live); }, [&] { return LineSteps(base); },
                                benchpairs::Ratio::Time, Pairs(), 0.1, 0, [&] { return LineSteps(again); });
    benchpairs::SetCounters(state, r);
    if (digits) {
        benchpairs::Report("chart.live_vs_lines.digits." + std::to_string(n),
                           "chart live step, " + std::to_string(n) +
                               " channels, every fifth with its digit box (CPU time / shift + bare DrawLines')",
                           r.ratio);
        return;
    }
    benchpairs::Report("chart.live_vs_lines." + std::to_string(n),
                       "chart live step, " + std::to_string(n) + " channels (CPU time / shift + bare DrawLines')", r,
                       n >= 144 ? benchpairs::AtMostWithMedian(1.5, 1.3) : benchpairs::AtMost(1.5));
}

void BM_LiveStep(benchmark::State& state) { LiveAgainstLines(state, false); }
void BM_LiveStepDigits(benchmark::State& state) { LiveAgainstLines(state, true); }

// The live step (A) and a full redraw (B) in turns on two scenes, with the full redraw's
// A/A check on a third.
void BM_FullRedraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CLiveScene live(n), full(n), again(n);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return LiveSteps(live); }, [&] { return FullRedraw(full); },
                                benchpairs::Ratio::Time, Pairs(), 0.1, 0, [&] { return FullRedraw(again); });
    benchpairs::SetCounters(state, r);
    benchpairs::Report("chart.live_vs_full." + std::to_string(n),
                       "chart live step, " + std::to_string(n) + " channels (CPU time / full redraw's)", r,
                       benchpairs::AtMost(n >= 144 ? 0.5 : 0.25));
}

BENCHMARK(BM_LiveStep)->Arg(16)->Arg(64)->Arg(144)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveStepDigits)->Arg(144)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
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
