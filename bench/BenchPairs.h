// Two sides of a comparison measured in blocks that cancel their order: each block is a
// pair with the measured side first (A B) and a pair with the baseline first (B A), and its
// figure is the ratio of the block's summed seconds (measured over baseline for a time
// ratio, baseline over measured for a speed ratio). Whatever the side that runs second pays
// (warm caches, dirty pages, a grown heap) then falls on both sides alike, and so does a
// drift that grows evenly over the block. A comparison's figure is the median of its
// blocks' figures with their range; the median of the A B pairs' ratios and that of the
// B A pairs' are printed beside it, so an order effect shows. Pairs always come in whole
// blocks: an odd count, QV_BENCH_PAIRS included, is rounded up to the next even one.
//
// A first pair that meets cold caches can be kept apart (`cold`): it runs before the
// blocks and is reported on its own. Before a comparison's goal means anything, its A/A
// check (the baseline against itself, in blocks alike) has to give 1 within the
// comparison's stated precision: half the distance between 1 and the goal's bound, at
// most 0.1 (the measurement has to resolve the goal's margin). The A/A blocks alternate
// with the comparison's (A/A, A B B A, A/A, A B B A, ...), so the check spans the time the
// comparison took; its drift is the summed seconds of its last block over its first.
//
// Each figure is printed as one line that bench/run_all.sh collects:
//
//   GOAL | <key> | <what> | <median> | <low> | <high> | <count> | <goal> | <check> | <orders>
//
// <count> is the number of blocks (two pairs each) for a comparison, of values otherwise.
// <goal> is ">= x", "<= x", "== x" or "-", optionally followed by "; median <= y" (a bound
// on the median of several runs); <check> is "-" or "aa <median> <low> <high> <count>
// <precision> <drift>"; <orders> is "-" or "<A B median> <B A median>". A figure without
// pairs prints "-" for its numbers and count 0: it never meets a goal. QV_BENCH_PAIRS sets
// the number of pairs (at least 6, the default; odd counts rounded up).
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

// The A/A check of a comparison: the same work on both sides, its blocks' figures.
struct SSelfCheck {
    SSpread ratio;
    double precision = 0.0;   // how far from 1 the median may be
    double drift = 0.0;       // seconds of the last block over the first's (0 with fewer than two)
    bool Passed() const { return ratio.count > 0 && std::fabs(ratio.median - 1.0) <= precision; }
};

struct SLine {
    std::string key, what;
    SSpread spread;
    SGoal goal;
    bool checked = false;
    SSelfCheck check;
    bool ordered = false;
    SSpread first, second;   // the A B pairs' ratios, the B A pairs'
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
            std::snprintf(check, sizeof check, "aa %.4g %.4g %.4g %d %g %.4g", c.median, c.low, c.high, c.count,
                          l.check.precision, l.check.drift);
        else
            std::snprintf(check, sizeof check, "aa - - - 0 %g -", l.check.precision);
    }
    char orders[80] = "-";
    if (l.ordered && l.first.count > 0 && l.second.count > 0)
        std::snprintf(orders, sizeof orders, "%.4g %.4g", l.first.median, l.second.median);
    return "GOAL | " + l.key + " | " + l.what + " | " + numbers + " | " + GoalText(l.goal) + " | " + check + " | " +
           orders;
}

// Keeps a figure for the closing lines (PrintGoals).
inline void Report(const std::string& key, const std::string& what, const SSpread& s, const SGoal& goal = NoGoal())
{
    Lines().push_back(SLine{key, what, s, goal, false, SSelfCheck{}, false, {}, {}});
}
inline void ReportValue(const std::string& key, const std::string& what, double v, const SGoal& goal = NoGoal())
{
    Report(key, what, SSpread{v, v, v, 1}, goal);
}
// A comparison's figure with its A/A check.
inline void Report(const std::string& key, const std::string& what, const SSpread& s, const SSelfCheck& check,
                   const SGoal& goal)
{
    Lines().push_back(SLine{key, what, s, goal, true, check, false, {}, {}});
}

// The closing lines of a benchmark program: every figure kept, with its goal and check.
inline void PrintGoals()
{
    if (Lines().empty())
        return;
    std::printf("\nFigures of this run (median of the blocks' ratios, range, blocks, goal, A/A check, "
                "A B and B A pairs' medians):\n");
    for (const SLine& l : Lines()) std::printf("%s\n", GoalLine(l).c_str());
    std::fflush(stdout);
}

// A pair count in whole blocks: rounded up to the next even number, at least 2.
inline int EvenPairs(int n)
{
    n = std::max(n, 2);
    return n + n % 2;
}

// Pairs to run: QV_BENCH_PAIRS (fallback when unset), at least 6, odd counts rounded up.
inline int PairCount(int fallback = 6)
{
    const char* s = std::getenv("QV_BENCH_PAIRS");
    const int n = s ? std::atoi(s) : fallback;
    return EvenPairs(std::max(n > 0 ? n : fallback, 6));
}

// How the ratio of a pair is taken from the two sides' seconds.
enum class Ratio {
    Speed,   // baseline seconds / measured seconds: the measured side's speed as a share of the baseline's
    Time,    // measured seconds / baseline seconds
};

struct SPairResult {
    std::vector<double> measured, baseline;   // seconds of each side, warm pairs in whole blocks
    SSpread ratio;                            // the figure: over the blocks
    SSpread first, second;                    // the A B pairs' ratios, the B A pairs'
    bool hasCold = false;
    double coldRatio = 0.0;                   // the first pair, when it is kept apart
    double coldMeasured = 0.0, coldBaseline = 0.0;
    SSpread measuredSeconds, baselineSeconds;
    std::string order;                        // the sides in the order they ran: 'A' measured, 'B' baseline,
                                              // 'b' the baseline in an A/A block
    SSelfCheck check;                         // set by Compare
};

inline double RatioOf(Ratio how, double a, double b)
{
    if (!(a > 0) || !(b > 0))
        return 0.0;
    return how == Ratio::Speed ? b / a : a / b;
}

// The seconds of one block: A B, then B A.
struct SBlock {
    double a1 = 0, b1 = 0;   // the pair with the measured side first
    double b2 = 0, a2 = 0;   // the pair with the baseline first
    double Seconds() const { return a1 + b1 + b2 + a2; }
};

// Runs one block, noting the order in `order`; false when a side fails (negative seconds).
inline bool RunBlock(const std::function<double()>& measured, const std::function<double()>& baseline, SBlock& k,
                     std::string& order)
{
    order += 'A';
    if ((k.a1 = measured()) < 0)
        return false;
    order += 'B';
    if ((k.b1 = baseline()) < 0)
        return false;
    order += 'B';
    if ((k.b2 = baseline()) < 0)
        return false;
    order += 'A';
    return (k.a2 = measured()) >= 0;
}

// The figures of whole blocks.
inline void Collect(const std::vector<SBlock>& blocks, Ratio how, SPairResult& r)
{
    std::vector<double> ratios, first, second;
    for (const SBlock& k : blocks) {
        ratios.push_back(RatioOf(how, k.a1 + k.a2, k.b1 + k.b2));
        first.push_back(RatioOf(how, k.a1, k.b1));
        second.push_back(RatioOf(how, k.a2, k.b2));
        r.measured.insert(r.measured.end(), {k.a1, k.a2});
        r.baseline.insert(r.baseline.end(), {k.b1, k.b2});
    }
    r.ratio = SpreadOf(ratios);
    r.first = SpreadOf(first);
    r.second = SpreadOf(second);
    r.measuredSeconds = SpreadOf(r.measured);
    r.baselineSeconds = SpreadOf(r.baseline);
}

// The A/A check of the blocks of the baseline against itself.
inline SSelfCheck CheckOf(const std::vector<SBlock>& blocks, Ratio how, double precision)
{
    SPairResult r;
    Collect(blocks, how, r);
    SSelfCheck c;
    c.ratio = r.ratio;
    c.precision = precision;
    if (blocks.size() >= 2 && blocks.front().Seconds() > 0)
        c.drift = blocks.back().Seconds() / blocks.front().Seconds();
    return c;
}

// The first pair kept apart, the measured side first; false when a side fails.
inline bool RunColdPair(const std::function<double()>& measured, const std::function<double()>& baseline, Ratio how,
                        SPairResult& r)
{
    r.order += "AB";
    const double a = measured();
    const double b = a < 0 ? -1.0 : baseline();
    if (a < 0 || b < 0)
        return false;
    r.hasCold = true;
    r.coldMeasured = a;
    r.coldBaseline = b;
    r.coldRatio = RatioOf(how, a, b);
    return true;
}

// Runs the `cold` first pair kept apart (0 or 1), then `pairs` pairs (rounded up to even)
// in blocks of A B, B A. Each side returns its own seconds (so that untimed work such as
// removing files stays out); a negative value ends the run (an error), with the blocks
// finished so far.
inline SPairResult RunPairs(const std::function<double()>& measured, const std::function<double()>& baseline,
                            Ratio how, int pairs, int cold = 0)
{
    SPairResult r;
    std::vector<SBlock> blocks;
    if (cold <= 0 || RunColdPair(measured, baseline, how, r)) {
        for (int i = 0; i < EvenPairs(pairs) / 2; ++i) {
            SBlock k;
            if (!RunBlock(measured, baseline, k, r.order))
                break;
            blocks.push_back(k);
        }
    }
    Collect(blocks, how, r);
    return r;
}

// The A/A check alone: side against again (the same work; the same function, or the same
// work on state of its own) in `pairs` pairs as RunPairs runs them.
inline SSelfCheck SelfCheck(const std::function<double()>& side, const std::function<double()>& again, Ratio how,
                            int pairs, double precision)
{
    std::vector<SBlock> blocks;
    std::string order;
    for (int i = 0; i < EvenPairs(pairs) / 2; ++i) {
        SBlock k;
        if (!RunBlock(side, again, k, order))
            break;
        blocks.push_back(k);
    }
    return CheckOf(blocks, how, precision);
}

// A comparison as the benchmarks make it: the `cold` first pair kept apart (with a first
// call of againBaseline, untimed, when there is one), then an A/A block (the baseline
// against againBaseline: the baseline's work on state of its own, or the baseline again
// when empty) before each block of the comparison, `pairs` pairs (rounded up to even)
// each. A failing side ends both with the blocks finished so far.
inline SPairResult Compare(const std::function<double()>& measured, const std::function<double()>& baseline,
                           Ratio how, int pairs, double precision, int cold = 0,
                           const std::function<double()>& againBaseline = {})
{
    SPairResult r;
    r.check.precision = precision;
    if (cold > 0 && (!RunColdPair(measured, baseline, how, r) || (againBaseline && againBaseline() < 0)))
        return r;
    const std::function<double()>& again = againBaseline ? againBaseline : baseline;
    std::vector<SBlock> checks, blocks;
    std::string checkOrder;
    for (int i = 0; i < EvenPairs(pairs) / 2; ++i) {
        SBlock c, k;
        if (!RunBlock(baseline, again, c, checkOrder))
            break;
        checks.push_back(c);
        r.order += "bbbb";
        if (!RunBlock(measured, baseline, k, r.order))
            break;
        blocks.push_back(k);
    }
    Collect(blocks, how, r);
    r.check = CheckOf(checks, how, precision);
    return r;
}

// A comparison's figure: its blocks' ratios with the comparison's A/A check and the
// medians of each order.
inline void Report(const std::string& key, const std::string& what, const SPairResult& r, const SGoal& goal)
{
    Lines().push_back(SLine{key, what, r.ratio, goal, true, r.check, true, r.first, r.second});
}

// The figures of a run without A/A check, with the medians of each order.
inline void ReportPairs(const std::string& key, const std::string& what, const SPairResult& r,
                        const SGoal& goal = NoGoal())
{
    Lines().push_back(SLine{key, what, r.ratio, goal, false, SSelfCheck{}, true, r.first, r.second});
}

// The blocks' figures as the benchmark's counters (shown in its console line).
inline void SetCounters(benchmark::State& state, const SPairResult& r)
{
    state.counters["ratio_median"] = r.ratio.median;
    state.counters["ratio_low"] = r.ratio.low;
    state.counters["ratio_high"] = r.ratio.high;
    state.counters["blocks"] = r.ratio.count;
    state.counters["pairs"] = 2 * r.ratio.count;
    state.counters["ab_median"] = r.first.median;
    state.counters["ba_median"] = r.second.median;
    state.counters["measured_ms"] = r.measuredSeconds.median * 1e3;
    state.counters["baseline_ms"] = r.baselineSeconds.median * 1e3;
    if (r.check.ratio.count > 0) {
        state.counters["aa_median"] = r.check.ratio.median;
        state.counters["aa_drift"] = r.check.drift;
    }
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
