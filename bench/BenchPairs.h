// Two sides of a comparison measured in turns: A B A B ..., one ratio per pair, and the
// median of those ratios with their range. Each figure with a goal is also printed as one
// line that bench/run_all.sh collects:
//
//   GOAL | <key> | <what> | <median> | <low> | <high> | <count> | <goal>
//
// (<goal> is ">= x", "<= x", "== x" or "-"). QV_BENCH_PAIRS sets the number of pairs
// (at least 5, the default).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchpairs {

// The median of a set of figures and its range.
struct SSpread {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
    int count = 0;
};

inline SSpread SpreadOf(std::vector<double> v)
{
    SSpread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    s.low = v.front();
    s.high = v.back();
    s.count = static_cast<int>(n);
    return s;
}

// What a figure should be.
struct SGoal {
    enum Kind { None, AtLeast, AtMost, Equal } kind = None;
    double bound = 0.0;
};
inline SGoal AtLeast(double b) { return SGoal{SGoal::AtLeast, b}; }
inline SGoal AtMost(double b) { return SGoal{SGoal::AtMost, b}; }
inline SGoal Exactly(double b) { return SGoal{SGoal::Equal, b}; }
inline SGoal NoGoal() { return SGoal{}; }

inline std::string GoalText(const SGoal& g)
{
    char buf[64];
    switch (g.kind) {
    case SGoal::AtLeast: std::snprintf(buf, sizeof buf, ">= %g", g.bound); return buf;
    case SGoal::AtMost: std::snprintf(buf, sizeof buf, "<= %g", g.bound); return buf;
    case SGoal::Equal: std::snprintf(buf, sizeof buf, "== %g", g.bound); return buf;
    default: return "-";
    }
}

struct SLine {
    std::string key, what;
    SSpread spread;
    SGoal goal;
};

inline std::vector<SLine>& Lines()
{
    static std::vector<SLine> lines;
    return lines;
}

// Keeps a figure for the closing table (PrintGoals).
inline void Report(const std::string& key, const std::string& what, const SSpread& s, const SGoal& goal = NoGoal())
{
    Lines().push_back(SLine{key, what, s, goal});
}
inline void ReportValue(const std::string& key, const std::string& what, double v, const SGoal& goal = NoGoal())
{
    Report(key, what, SSpread{v, v, v, 1}, goal);
}

// The closing lines of a benchmark program: every figure kept, with its goal.
inline void PrintGoals()
{
    if (Lines().empty())
        return;
    std::printf("\nFigures of this run (median of the pairs' ratios, range, pairs, goal):\n");
    for (const SLine& l : Lines())
        std::printf("GOAL | %s | %s | %.4g | %.4g | %.4g | %d | %s\n", l.key.c_str(), l.what.c_str(), l.spread.median,
                    l.spread.low, l.spread.high, l.spread.count, GoalText(l.goal).c_str());
    std::fflush(stdout);
}

// Pairs to run: QV_BENCH_PAIRS, at least 5.
inline int PairCount(int fallback = 5)
{
    const char* s = std::getenv("QV_BENCH_PAIRS");
    const int n = s ? std::atoi(s) : fallback;
    return std::max(n > 0 ? n : fallback, 5);
}

// How the ratio of a pair is taken from the two sides' seconds.
enum class Ratio {
    Speed,   // baseline seconds / measured seconds: the measured side's speed as a share of the baseline's
    Time,    // measured seconds / baseline seconds
};

struct SPairResult {
    std::vector<double> measured, baseline;   // seconds of each side, warm pairs
    SSpread ratio;                            // over the warm pairs
    bool hasCold = false;
    double coldRatio = 0.0;                   // the first pair, when it is kept apart
    double coldMeasured = 0.0, coldBaseline = 0.0;
    SSpread measuredSeconds, baselineSeconds;
};

// Runs `cold` pairs kept apart (0 or 1), then `pairs` pairs, each the measured side first,
// then the baseline (A B A B ...). Each side returns its own seconds (so that untimed
// work such as removing files stays out); a negative value ends the run (an error).
inline SPairResult RunPairs(const std::function<double()>& measured, const std::function<double()>& baseline,
                            Ratio how, int pairs, int cold = 0)
{
    SPairResult r;
    std::vector<double> ratios;
    auto ratioOf = [how](double a, double b) {
        if (a <= 0 || b <= 0)
            return 0.0;
        return how == Ratio::Speed ? b / a : a / b;
    };
    for (int i = 0; i < cold + pairs; ++i) {
        const double a = measured();
        if (a < 0)
            break;
        const double b = baseline();
        if (b < 0)
            break;
        if (i < cold) {
            r.hasCold = true;
            r.coldMeasured = a;
            r.coldBaseline = b;
            r.coldRatio = ratioOf(a, b);
            continue;
        }
        r.measured.push_back(a);
        r.baseline.push_back(b);
        ratios.push_back(ratioOf(a, b));
    }
    r.ratio = SpreadOf(ratios);
    r.measuredSeconds = SpreadOf(r.measured);
    r.baselineSeconds = SpreadOf(r.baseline);
    return r;
}

// The pairs' figures as the benchmark's counters (shown in its console line).
inline void SetCounters(benchmark::State& state, const SPairResult& r)
{
    state.counters["ratio_median"] = r.ratio.median;
    state.counters["ratio_low"] = r.ratio.low;
    state.counters["ratio_high"] = r.ratio.high;
    state.counters["pairs"] = r.ratio.count;
    state.counters["measured_ms"] = r.measuredSeconds.median * 1e3;
    state.counters["baseline_ms"] = r.baselineSeconds.median * 1e3;
    if (r.hasCold)
        state.counters["cold_ratio"] = r.coldRatio;
}

inline double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the program's benchmarks and prints the figures kept.
inline int RunAll(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintGoals();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchpairs
