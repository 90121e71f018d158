// The pairs of a benchmark comparison: sides called in blocks of A B, B A, a first pair
// kept apart when asked, one ratio per block (its summed seconds), their median and range,
// the medians of each order; figures that an order effect or an even drift leaves at their
// true value for every pair count the benchmarks use; the A/A check between the blocks
// that has to pass before a goal is judged, and its drift; the GOAL lines (a figure
// without pairs has no number); the pair count, never odd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"

namespace bench_pairs_test {

// Sides that note when they run and return scripted seconds in call order.
struct SScript {
    std::string order;
    std::vector<double> a, b;
    std::size_t ia = 0, ib = 0;
    std::function<double()> A()
    {
        return [this] {
            order += 'A';
            return a[ia++];
        };
    }
    std::function<double()> B()
    {
        return [this] {
            order += 'B';
            return b[ib++];
        };
    }
};

TEST(BenchPairs, PairsComeInBlocksOfTheMeasuredFirstThenTheBaselineFirst)
{
    SScript s;
    s.a = {1, 1, 1, 1, 1, 1};
    s.b = {1, 1, 1, 1, 1, 1};
    const benchpairs::SPairResult r = benchpairs::RunPairs(s.A(), s.B(), benchpairs::Ratio::Time, 6);
    EXPECT_EQ(s.order, "ABBAABBAABBA");
    EXPECT_EQ(r.order, s.order);
    EXPECT_EQ(r.ratio.count, 3);
    EXPECT_EQ(r.measured.size(), 6u);
}

TEST(BenchPairs, EachBlockTakesItsSummedSecondsAndTheColdPairStaysApart)
{
    SScript s;
    s.a = {4.0, 1.0, 3.0, 2.0, 2.0, 1.0, 5.0};   // the first is the cold pair's
    s.b = std::vector<double>(7, 2.0);
    // 5 pairs asked: 6 run, in three blocks.
    const benchpairs::SPairResult r = benchpairs::RunPairs(s.A(), s.B(), benchpairs::Ratio::Time, 5, 1);
    EXPECT_EQ(s.order, "AB" "ABBA" "ABBA" "ABBA");
    ASSERT_TRUE(r.hasCold);
    EXPECT_DOUBLE_EQ(r.coldRatio, 2.0);
    // Blocks 4/4, 4/4, 6/4: median 1, range 1 .. 1.5.
    EXPECT_EQ(r.ratio.count, 3);
    EXPECT_DOUBLE_EQ(r.ratio.median, 1.0);
    EXPECT_DOUBLE_EQ(r.ratio.low, 1.0);
    EXPECT_DOUBLE_EQ(r.ratio.high, 1.5);
    // The measured side first: 0.5, 1, 0.5; second: 1.5, 1, 2.5.
    EXPECT_DOUBLE_EQ(r.first.median, 0.5);
    EXPECT_DOUBLE_EQ(r.second.median, 1.5);
    EXPECT_DOUBLE_EQ(r.measuredSeconds.median, 2.0);
}

TEST(BenchPairs, SpeedRatioIsTheBaselinesTimeOverTheMeasured)
{
    const benchpairs::SPairResult r =
        benchpairs::RunPairs([] { return 4.0; }, [] { return 2.0; }, benchpairs::Ratio::Speed, 5);
    EXPECT_FALSE(r.hasCold);
    EXPECT_EQ(r.ratio.count, 3);
    EXPECT_DOUBLE_EQ(r.ratio.median, 0.5);
}

// Fake seconds: a side costs its own seconds, times `penalty` when it runs second in its
// pair (sides are always called in pairs), times 1 + drift per call made before it.
struct SFakeClock {
    double penalty = 1.0;
    double drift = 0.0;
    int calls = 0;
    std::function<double()> Side(double seconds)
    {
        return [this, seconds] {
            const int i = calls++;
            return seconds * (i % 2 ? penalty : 1.0) * (1.0 + drift * i);
        };
    }
};

// The pair counts the benchmarks ask for (bench/*.cpp, QV_BENCH_PAIRS unset): the default
// 6, 10 (header listing, card listing), 12 (the max(12, ...) comparisons), 16 and 10
// (the writer), 22 and 24 (the pass step); and odd requests, run rounded up.
const int kPairCounts[] = {6, 10, 12, 16, 22, 24, 5, 7, 9, 11, 15, 21};

TEST(BenchPairs, TheSideThatRunsSecondPayingMoreLeavesTheFigureAtItsTrueValue)
{
    struct SCase {
        double measured, baseline;   // seconds of each side when it runs first
        double figure;               // the time ratio wanted
    };
    for (const SCase& c : {SCase{1.0, 1.0, 1.0}, SCase{1.2, 1.0, 1.2}, SCase{0.5, 1.0, 0.5}}) {
        for (int pairs : kPairCounts) {
            for (int cold : {0, 1}) {
                const int blocks = (pairs + 1) / 2;
                SFakeClock clock{1.3};
                const benchpairs::SPairResult r =
                    benchpairs::RunPairs(clock.Side(c.measured), clock.Side(c.baseline), benchpairs::Ratio::Time,
                                         pairs, cold);
                EXPECT_EQ(r.ratio.count, blocks) << pairs;
                EXPECT_NEAR(r.ratio.median, c.figure, 0.01) << c.figure << " with " << pairs << " pairs";
                EXPECT_NEAR(r.ratio.low, c.figure, 0.01);
                EXPECT_NEAR(r.ratio.high, c.figure, 0.01);
                // Each order alone shows the penalty.
                EXPECT_NEAR(r.first.median, c.figure / 1.3, 1e-9);
                EXPECT_NEAR(r.second.median, c.figure * 1.3, 1e-9);

                // A comparison with its A/A check between the blocks, as a speed ratio.
                SFakeClock again{1.3};
                const benchpairs::SPairResult s =
                    benchpairs::Compare(again.Side(c.measured), again.Side(c.baseline), benchpairs::Ratio::Speed,
                                        pairs, 0.05, cold);
                EXPECT_EQ(s.ratio.count, blocks);
                EXPECT_NEAR(s.ratio.median, 1.0 / c.figure, 0.01) << c.figure << " with " << pairs << " pairs";
                EXPECT_EQ(s.check.ratio.count, blocks);
                EXPECT_NEAR(s.check.ratio.median, 1.0, 0.01);
                EXPECT_TRUE(s.check.Passed());
            }
        }
    }
}

TEST(BenchPairs, AnEvenDriftLeavesTheFigureAndTheSelfCheckAtOneAndShowsAsTheDrift)
{
    for (double drift : {0.0, 0.01}) {
        SFakeClock clock{1.3, drift};
        // 12 pairs: six A/A blocks and six of the comparison, 48 calls; the last A/A block
        // starts at call 40, the first at 0.
        auto blockSeconds = [&](int from) {
            double s = 0;
            for (int i = from; i < from + 4; ++i) s += (i % 2 ? 1.3 : 1.0) * (1.0 + drift * i);
            return s;
        };
        const benchpairs::SPairResult r =
            benchpairs::Compare(clock.Side(1.2), clock.Side(1.0), benchpairs::Ratio::Time, 12, 0.05);
        EXPECT_EQ(clock.calls, 48);
        EXPECT_NEAR(r.ratio.median, 1.2, 0.01) << drift;
        EXPECT_NEAR(r.check.ratio.median, 1.0, 0.01) << drift;
        EXPECT_TRUE(r.check.Passed());
        EXPECT_NEAR(r.check.drift, blockSeconds(40) / blockSeconds(0), 1e-9) << drift;
    }
}

TEST(BenchPairs, TheSelfCheckSpansTheComparisonSoItsDriftShowsALaterSlowdown)
{
    // From its 17th call on the baseline takes 1.5 s instead of 1 s. The A/A blocks between
    // the comparison's meet it: the last one took 1.5 times the first. A check run as a
    // whole before the comparison (16 calls for 8 pairs) would have ended before it.
    for (const bool slows : {false, true}) {
        int calls = 0;
        auto baseline = [&] {
            const int i = calls++;
            return slows && i >= 16 ? 1.5 : 1.0;
        };
        const benchpairs::SPairResult r = benchpairs::Compare(baseline, baseline, benchpairs::Ratio::Time, 8, 0.05);
        EXPECT_EQ(calls, 32);
        EXPECT_EQ(r.check.ratio.count, 4);
        EXPECT_DOUBLE_EQ(r.check.ratio.median, 1.0);
        EXPECT_DOUBLE_EQ(r.check.drift, slows ? 1.5 : 1.0);
    }
}

TEST(BenchPairs, AFailingSideEndsTheRunWithThePairsSoFar)
{
    struct SCase {
        int failAtA, failAtB;   // the call of each side that fails (0: none)
        int blocks;             // whole blocks kept
    };
    // The blocks finished before the failing call stay; the block it belongs to is dropped.
    for (const SCase& c : {SCase{4, 0, 1}, SCase{0, 2, 0}, SCase{1, 0, 0}, SCase{0, 1, 0}, SCase{0, 5, 2}}) {
        int calls_a = 0, calls_b = 0;
        const benchpairs::SPairResult r = benchpairs::RunPairs(
            [&] { return ++calls_a == c.failAtA ? -1.0 : 1.0; }, [&] { return ++calls_b == c.failAtB ? -1.0 : 1.0; },
            benchpairs::Ratio::Time, 6);
        EXPECT_EQ(r.ratio.count, c.blocks) << c.failAtA << "/" << c.failAtB;
        if (c.blocks > 0) {
            EXPECT_DOUBLE_EQ(r.ratio.median, 1.0);
        }
    }
}

TEST(BenchPairs, MedianOfAnEvenCountIsTheMeanOfTheMiddleTwo)
{
    const benchpairs::SSpread s = benchpairs::SpreadOf({3.0, 1.0, 4.0, 2.0});
    EXPECT_DOUBLE_EQ(s.median, 2.5);
    EXPECT_DOUBLE_EQ(s.low, 1.0);
    EXPECT_DOUBLE_EQ(s.high, 4.0);
    EXPECT_EQ(benchpairs::SpreadOf({}).count, 0);
}

TEST(BenchPairs, TheSelfCheckPassesOnlyWithinItsPrecision)
{
    struct SCase {
        std::vector<double> again;   // the second side's seconds; the first always 1
        double precision;
        bool passed;
    };
    const SCase cases[] = {
        {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, 0.01, true},
        {{1.04, 0.98, 1.01, 1.01, 0.97, 1.03}, 0.05, true},   // blocks 1.01, 1.01, 1.00
        {{1.10, 1.12, 1.08, 1.11, 1.09, 1.10}, 0.05, false},  // median 1.095
        {{0.90, 0.91, 0.92, 0.93, 0.94, 0.92}, 0.05, false},  // median 0.925
        {{}, 0.05, false},                                    // no pair at all
    };
    for (const SCase& c : cases) {
        std::size_t i = 0;
        const benchpairs::SSelfCheck check = benchpairs::SelfCheck(
            [] { return 1.0; }, [&] { return i < c.again.size() ? c.again[i++] : -1.0; }, benchpairs::Ratio::Speed, 5,
            c.precision);
        EXPECT_EQ(check.Passed(), c.passed) << check.ratio.median << " +- " << c.precision;
        EXPECT_EQ(check.ratio.count, static_cast<int>(c.again.size() / 2));
    }
}

TEST(BenchPairs, CompareRunsAnAABlockBeforeEachBlockOfTheComparison)
{
    SScript s;
    s.a = std::vector<double>(6, 3.0);
    s.b = std::vector<double>(18, 2.0);
    const benchpairs::SPairResult r = benchpairs::Compare(s.A(), s.B(), benchpairs::Ratio::Time, 5, 0.05);
    EXPECT_EQ(s.order, "BBBBABBA" "BBBBABBA" "BBBBABBA");
    EXPECT_EQ(r.order, "bbbbABBA" "bbbbABBA" "bbbbABBA");
    EXPECT_TRUE(r.check.Passed());
    EXPECT_DOUBLE_EQ(r.check.ratio.median, 1.0);
    EXPECT_DOUBLE_EQ(r.check.drift, 1.0);
    EXPECT_DOUBLE_EQ(r.ratio.median, 1.5);

    // The cold pair runs first, apart from both.
    SScript c;
    c.a = std::vector<double>(7, 3.0);
    c.b = std::vector<double>(19, 2.0);
    c.a[0] = 9.0;
    const benchpairs::SPairResult cold = benchpairs::Compare(c.A(), c.B(), benchpairs::Ratio::Time, 6, 0.05, 1);
    EXPECT_EQ(c.order, "AB" "BBBBABBA" "BBBBABBA" "BBBBABBA");
    EXPECT_DOUBLE_EQ(cold.coldRatio, 4.5);
    EXPECT_DOUBLE_EQ(cold.ratio.high, 1.5);

    // The baseline's work on state of its own for the check.
    int again = 0;
    const benchpairs::SPairResult own = benchpairs::Compare(
        [] { return 1.0; }, [] { return 1.0; }, benchpairs::Ratio::Time, 5, 0.05, 0, [&] {
            ++again;
            return 1.0;
        });
    EXPECT_EQ(again, 6);
    EXPECT_EQ(own.check.ratio.count, 3);
    // With a cold pair its first call comes with it, untimed.
    again = 0;
    const benchpairs::SPairResult ownCold = benchpairs::Compare(
        [] { return 1.0; }, [] { return 1.0; }, benchpairs::Ratio::Time, 6, 0.05, 1, [&] {
            ++again;
            return again == 1 ? 5.0 : 1.0;
        });
    EXPECT_EQ(again, 7);
    EXPECT_DOUBLE_EQ(ownCold.check.drift, 1.0);
}

TEST(BenchPairs, AFigureWithoutPairsHasNoNumberInItsLine)
{
    benchpairs::SLine none{"k", "what", benchpairs::SSpread{}, benchpairs::AtMost(1.5), false, {}, false, {}, {}};
    EXPECT_EQ(benchpairs::GoalLine(none), "GOAL | k | what | - | - | - | 0 | <= 1.5 | - | -");
    benchpairs::SLine one{"k",
                          "what",
                          benchpairs::SSpread{1.25, 1.1, 1.4, 7},
                          benchpairs::AtMostWithMedian(1.5, 1.3),
                          true,
                          benchpairs::SSelfCheck{benchpairs::SSpread{1.01, 0.97, 1.04, 7}, 0.05, 1.02},
                          true,
                          benchpairs::SSpread{0.98, 0.9, 1.1, 7},
                          benchpairs::SSpread{1.3, 1.2, 1.5, 7}};
    EXPECT_EQ(benchpairs::GoalLine(one),
              "GOAL | k | what | 1.25 | 1.1 | 1.4 | 7 | <= 1.5; median <= 1.3 | aa 1.01 0.97 1.04 7 0.05 1.02 | 0.98 1.3");
    benchpairs::SLine unchecked{"k", "what", benchpairs::SSpread{2, 2, 2, 5}, benchpairs::AtLeast(0.9), true,
                                benchpairs::SSelfCheck{benchpairs::SSpread{}, 0.05}, false, {}, {}};
    EXPECT_EQ(benchpairs::GoalLine(unchecked), "GOAL | k | what | 2 | 2 | 2 | 5 | >= 0.9 | aa - - - 0 0.05 - | -");
}

TEST(BenchPairs, NeverFewerThanSixPairsAndNeverAnOddCount)
{
    struct SCase {
        const char* value;
        int pairs;
    };
    for (const SCase& c : {SCase{nullptr, 6}, SCase{"2", 6}, SCase{"0", 6}, SCase{"x", 6}, SCase{"5", 6},
                           SCase{"8", 8}, SCase{"9", 10}, SCase{"15", 16}}) {
        if (c.value)
            setenv("QV_BENCH_PAIRS", c.value, 1);
        else
            unsetenv("QV_BENCH_PAIRS");
        EXPECT_EQ(benchpairs::PairCount(), c.pairs) << (c.value ? c.value : "unset");
    }
    unsetenv("QV_BENCH_PAIRS");
    EXPECT_EQ(benchpairs::EvenPairs(9), 10);
    EXPECT_EQ(benchpairs::EvenPairs(10), 10);
    EXPECT_EQ(benchpairs::EvenPairs(0), 2);
}

TEST(BenchPairs, GoalsReadAsTheTableShowsThem)
{
    EXPECT_EQ(benchpairs::GoalText(benchpairs::AtMost(1.5)), "<= 1.5");
    EXPECT_EQ(benchpairs::GoalText(benchpairs::AtLeast(0.8)), ">= 0.8");
    EXPECT_EQ(benchpairs::GoalText(benchpairs::Exactly(0)), "== 0");
    EXPECT_EQ(benchpairs::GoalText(benchpairs::NoGoal()), "-");
    EXPECT_EQ(benchpairs::GoalText(benchpairs::AtMostWithMedian(1.5, 1.3)), "<= 1.5; median <= 1.3");
    EXPECT_TRUE(benchpairs::Meets(benchpairs::SGoal::AtMost, 1.5, 1.5));
    EXPECT_FALSE(benchpairs::Meets(benchpairs::SGoal::AtLeast, 0.9, 0.89));
    EXPECT_FALSE(benchpairs::Meets(benchpairs::SGoal::Equal, 0, 1));
}

} // namespace bench_pairs_test
