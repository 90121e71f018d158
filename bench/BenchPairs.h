// Two sides of a comparison measured in turns, one ratio per pair, and the median of those
// ratios with their range. Every other pair runs the baseline first (A B, B A, A B, ...),
// so that what one side leaves behind for the next (warm caches, dirty pages, a grown heap)
// weighs on both sides alike. Before a comparison's goal means anything, its A/A check
// (the same work on both sides, in pairs alike) has to give 1 within the comparison's
// stated precision: half the distance between 1 and the goal's bound, at most 0.1 (the
// measurement has to resolve the goal's margin).
//
// Each figure is printed as one line that bench/run_all.sh collects:
//
//   GOAL | <key> | <what> | <median> | <low> | <high> | <count> | <goal> | <check>
//
// <goal> is ">= x", "<= x", "== x" or "-", optionally followed by "; median <= y" (a bound
// on the median of several runs); <check> is "-" or "aa <median> <low> <high> <count>
// <precision>". A figure without pairs prints "-" for its numbers and count 0: it never
// meets a goal. QV_BENCH_PAIRS sets the number of pairs (at least 5, the default).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchpairs {

// The median of a set of figures and its range; count 0 when there is none.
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

// What a figure should be: each run's figure against the bound, and, when medianKind is
// set, the median of the runs' figures against medianBound as well.
struct SGoal {
    enum Kind { None, AtLeast, AtMost, Equal } kind = None;
    double bound = 0.0;
    Kind medianKind = None;
    double medianBound = 0.0;
};
inline SGoal AtLeast(double b) { return SGoal{SGoal::AtLeast, b}; }
inline SGoal AtMost(double b) { return SGoal{SGoal::AtMost, b}; }
inline SGoal Exactly(double b) { return SGoal{SGoal::Equal, b}; }
inline SGoal NoGoal() { return SGoal{}; }
// Every run at most each, the median of the runs at most median.
inline SGoal AtMostWithMedian(double each, double median)
{
    return SGoal{SGoal::AtMost, each, SGoal::AtMost, median};
}

inline std::string GoalText(const SGoal& g)
{
    auto one = [](SGoal::Kind k, double b) -> std::string {
        char buf[64];
        switch (k) {
        case SGoal::AtLeast: std::snprintf(buf, sizeof buf, ">= %g", b); return buf;
        case SGoal::AtMost: std::snprintf(buf, sizeof buf, "<= %g", b); return buf;
        case SGoal::Equal: std::snprintf(buf, sizeof buf, "== %g", b); return buf;
        default: return "-";
        }
    };
    std::string text = one(g.kind, g.bound);
    if (g.kind != SGoal::None && g.medianKind != SGoal::None)
        text += "; median " + one(g.medianKind, g.medianBound);
    return text;
}

// Whether a figure meets one bound.
inline bool Meets(SGoal::Kind kind, double bound, double v)
{
    switch (kind) {
    case SGoal::AtLeast: return v >= bound;
    case SGoal::AtMost: return v <= bound;
    case SGoal::Equal: return v == bound;
    default: return true;
    }
}

// The A/A check of a comparison: the same work on both sides, its pairs' ratios.
struct SSelfCheck {
    SSpread ratio;
    double precision = 0.0;   // how far from 1 the median may be
    bool Passed() const { return ratio.count > 0 && std::fabs(ratio.median - 1.0) <= precision; }
};

struct SLine {
    std::string key, what;
    SSpread spread;
    SGoal goal;
    bool checked = false;
    SSelfCheck check;
};

inline std::vector<SLine>& Lines()
{
    static std::vector<SLine> lines;
    return lines;
}

// The GOAL line of a figure.
inline std::string GoalLine(const SLine& l)
{
    char numbers[160];
    if (l.spread.count > 0)
        std::snprintf(numbers, sizeof numbers, "%.4g | %.4g | %.4g | %d", l.spread.median, l.spread.low, l.spread.high,
                      l.spread.count);
    else
        std::snprintf(numbers, sizeof numbers, "- | - | - | 0");
    char check[160] = "-";
    if (l.checked) {
        const SSpread& c = l.check.ratio;
        if (c.count > 0)
            std::snprintf(check, sizeof check, "aa %.4g %.4g %.4g %d %g", c.median, c.low, c.high, c.count,
                          l.check.precision);
        else
            std::snprintf(check, sizeof check, "aa - - - 0 %g", l.check.precision);
    }
    return "GOAL | " + l.key + " | " + l.what + " | " + numbers + " | " + GoalText(l.goal) + " | " + check;
}

// Keeps a figure for the closing lines (PrintGoals).
inline void Report(const std::string& key, const std::string& what, const SSpread& s, const SGoal& goal = NoGoal())
{
    Lines().push_back(SLine{key, what, s, goal, false, SSelfCheck{}});
}
inline void ReportValue(const std::string& key, const std::string& what, double v, const SGoal& goal = NoGoal())
{
    Report(key, what, SSpread{v, v, v, 1}, goal);
}
// A comparison's figure with its A/A check.
inline void Report(const std::string& key, const std::string& what, const SSpread& s, const SSelfCheck& check,
                   const SGoal& goal)
{
    Lines().push_back(SLine{key, what, s, goal, true, check});
}

// The closing lines of a benchmark program: every figure kept, with its goal and check.
inline void PrintGoals()
{
    if (Lines().empty())
        return;
    std::printf("\nFigures of this run (median of the pairs' ratios, range, pairs, goal, A/A check):\n");
    for (const SLine& l : Lines()) std::printf("%s\n", GoalLine(l).c_str());
    std::fflush(stdout);
}

// Pairs to run: QV_BENCH_PAIRS, at least 5 (fallback when unset).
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
    std::string order;                        // the sides in the order they ran: 'A' measured, 'B' baseline
    SSelfCheck check;                         // set by Compare
};

inline double RatioOf(Ratio how, double a, double b)
{
    if (!(a > 0) || !(b > 0))
        return 0.0;
    return how == Ratio::Speed ? b / a : a / b;
}

// Runs `cold` pairs kept apart (0 or 1), then `pairs` pairs. Pair i (the cold one
// counted) runs the measured side first when i is even, the baseline first when it is
// odd. Each side returns its own seconds (so that untimed work such as removing files
// stays out); a negative value ends the run (an error), with the pairs finished so far.
inline SPairResult RunPairs(const std::function<double()>& measured, const std::function<double()>& baseline,
                            Ratio how, int pairs, int cold = 0)
{
    SPairResult r;
    std::vector<double> ratios;
    for (int i = 0; i < cold + pairs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            r.order += 'A';
            a = measured();
            if (a < 0)
                break;
            r.order += 'B';
            b = baseline();
        } else {
            r.order += 'B';
            b = baseline();
            if (b < 0)
                break;
            r.order += 'A';
            a = measured();
        }
        if (a < 0 || b < 0)
            break;
        if (i < cold) {
            r.hasCold = true;
            r.coldMeasured = a;
            r.coldBaseline = b;
            r.coldRatio = RatioOf(how, a, b);
            continue;
        }
        r.measured.push_back(a);
        r.baseline.push_back(b);
        ratios.push_back(RatioOf(how, a, b));
    }
    r.ratio = SpreadOf(ratios);
    r.measuredSeconds = SpreadOf(r.measured);
    r.baselineSeconds = SpreadOf(r.baseline);
    return r;
}

// The A/A check: side against again (the same work; the same function, or the same work
// on state of its own) in `pairs` pairs as RunPairs runs them.
inline SSelfCheck SelfCheck(const std::function<double()>& side, const std::function<double()>& again, Ratio how,
                            int pairs, double precision)
{
    SSelfCheck c;
    c.ratio = RunPairs(side, again, how, pairs).ratio;
    c.precision = precision;
    return c;
}

// A comparison as the benchmarks make it: first the A/A check of the baseline against
// itself (againBaseline: the baseline's work on state of its own, or the baseline again
// when empty), then the pairs of RunPairs.
inline SPairResult Compare(const std::function<double()>& measured, const std::function<double()>& baseline,
                           Ratio how, int pairs, double precision, int cold = 0,
                           const std::function<double()>& againBaseline = {})
{
    const SSelfCheck check = SelfCheck(baseline, againBaseline ? againBaseline : baseline, how, pairs, precision);
    SPairResult r = RunPairs(measured, baseline, how, pairs, cold);
    r.check = check;
    return r;
}

// A comparison's figure: its pairs' ratios with the comparison's A/A check.
inline void Report(const std::string& key, const std::string& what, const SPairResult& r, const SGoal& goal)
{
    Report(key, what, r.ratio, r.check, goal);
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
    if (r.check.ratio.count > 0)
        state.counters["aa_median"] = r.check.ratio.median;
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
