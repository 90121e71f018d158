// The pairs of a benchmark comparison: sides called in ABBA order (every other pair the
// baseline first), a first pair kept apart when asked, one ratio per pair, their median
// and range; the A/A check that has to pass before a goal is judged; the GOAL lines
// (a figure without pairs has no number); the pair count.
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

TEST(BenchPairs, EveryOtherPairRunsTheBaselineFirst)
{
    SScript s;
    s.a = {1, 1, 1, 1, 1, 1};
    s.b = {1, 1, 1, 1, 1, 1};
    const benchpairs::SPairResult r = benchpairs::RunPairs(s.A(), s.B(), benchpairs::Ratio::Time, 6);
    EXPECT_EQ(s.order, "ABBAABBAABBA");
    EXPECT_EQ(r.order, s.order);
    EXPECT_EQ(r.ratio.count, 6);
}

TEST(BenchPairs, EachRatioTakesTheSidesOfItsOwnPairAndTheColdPairStaysApart)
{
    SScript s;
    s.a = {4.0, 1.0, 2.0, 3.0, 1.0, 5.0};   // the first is the cold pair's
    s.b = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    const benchpairs::SPairResult r = benchpairs::RunPairs(s.A(), s.B(), benchpairs::Ratio::Time, 5, 1);
    EXPECT_EQ(s.order, "ABBAABBAABBA");
    ASSERT_TRUE(r.hasCold);
    EXPECT_DOUBLE_EQ(r.coldRatio, 2.0);
    // Warm ratios 0.5, 1, 1.5, 0.5, 2.5: median 1, range 0.5 .. 2.5.
    EXPECT_EQ(r.ratio.count, 5);
    EXPECT_DOUBLE_EQ(r.ratio.median, 1.0);
    EXPECT_DOUBLE_EQ(r.ratio.low, 0.5);
    EXPECT_DOUBLE_EQ(r.ratio.high, 2.5);
    EXPECT_DOUBLE_EQ(r.measuredSeconds.median, 2.0);
}

TEST(BenchPairs, SpeedRatioIsTheBaselinesTimeOverTheMeasured)
{
    const benchpairs::SPairResult r =
        benchpairs::RunPairs([] { return 4.0; }, [] { return 2.0; }, benchpairs::Ratio::Speed, 5);
    EXPECT_FALSE(r.hasCold);
    EXPECT_EQ(r.ratio.count, 5);
    EXPECT_DOUBLE_EQ(r.ratio.median, 0.5);
}

TEST(BenchPairs, AFailingSideEndsTheRunWithThePairsSoFar)
{
    struct SCase {
        int failAtA, failAtB;   // the call of each side that fails (0: none)
        int pairs;              // whole pairs kept
    };
    // The pairs finished before the failing call stay; the pair it belongs to is dropped.
    for (const SCase& c : {SCase{4, 0, 3}, SCase{0, 2, 1}, SCase{1, 0, 0}, SCase{0, 1, 0}}) {
        int calls_a = 0, calls_b = 0;
        const benchpairs::SPairResult r = benchpairs::RunPairs(
            [&] { return ++calls_a == c.failAtA ? -1.0 : 1.0; }, [&] { return ++calls_b == c.failAtB ? -1.0 : 1.0; },
            benchpairs::Ratio::Time, 6);
        EXPECT_EQ(r.ratio.count, c.pairs) << c.failAtA << "/" << c.failAtB;
        if (c.pairs > 0) {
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
        {{1.0, 1.0, 1.0, 1.0, 1.0}, 0.01, true},
        {{1.04, 0.98, 1.01, 0.97, 1.02}, 0.05, true},   // median 1.01
        {{1.10, 1.12, 1.08, 1.11, 1.09}, 0.05, false},  // median 1.10
        {{0.90, 0.91, 0.92, 0.93, 0.94}, 0.05, false},  // median 0.92
        {{}, 0.05, false},                              // no pair at all
    };
    for (const SCase& c : cases) {
        std::size_t i = 0;
        const benchpairs::SSelfCheck check = benchpairs::SelfCheck(
            [] { return 1.0; }, [&] { return i < c.again.size() ? c.again[i++] : -1.0; }, benchpairs::Ratio::Speed, 5,
            c.precision);
        EXPECT_EQ(check.Passed(), c.passed) << check.ratio.median << " +- " << c.precision;
        EXPECT_EQ(check.ratio.count, static_cast<int>(c.again.size()));
    }
}

TEST(BenchPairs, CompareRunsTheSelfCheckOfTheBaselineBeforeThePairs)
{
    SScript s;
    s.a = std::vector<double>(5, 3.0);
    s.b = std::vector<double>(15, 2.0);
    const benchpairs::SPairResult r = benchpairs::Compare(s.A(), s.B(), benchpairs::Ratio::Time, 5, 0.05);
    EXPECT_EQ(s.order, std::string(10, 'B') + "ABBAABBAAB");
    EXPECT_TRUE(r.check.Passed());
    EXPECT_DOUBLE_EQ(r.check.ratio.median, 1.0);
    EXPECT_DOUBLE_EQ(r.ratio.median, 1.5);

    // The baseline's work on state of its own for the check.
    int again = 0;
    const benchpairs::SPairResult own = benchpairs::Compare(
        [] { return 1.0; }, [] { return 1.0; }, benchpairs::Ratio::Time, 5, 0.05, 0, [&] {
            ++again;
            return 1.0;
        });
    EXPECT_EQ(again, 5);
    EXPECT_EQ(own.check.ratio.count, 5);
}

TEST(BenchPairs, AFigureWithoutPairsHasNoNumberInItsLine)
{
    benchpairs::SLine none{"k", "what", benchpairs::SSpread{}, benchpairs::AtMost(1.5), false, {}};
    EXPECT_EQ(benchpairs::GoalLine(none), "GOAL | k | what | - | - | - | 0 | <= 1.5 | -");
    benchpairs::SLine one{"k", "what", benchpairs::SSpread{1.25, 1.1, 1.4, 7}, benchpairs::AtMostWithMedian(1.5, 1.3),
                          true, benchpairs::SSelfCheck{benchpairs::SSpread{1.01, 0.97, 1.04, 7}, 0.05}};
    EXPECT_EQ(benchpairs::GoalLine(one),
              "GOAL | k | what | 1.25 | 1.1 | 1.4 | 7 | <= 1.5; median <= 1.3 | aa 1.01 0.97 1.04 7 0.05");
    benchpairs::SLine unchecked{"k", "what", benchpairs::SSpread{2, 2, 2, 5}, benchpairs::AtLeast(0.9), true,
                                benchpairs::SSelfCheck{benchpairs::SSpread{}, 0.05}};
    EXPECT_EQ(benchpairs::GoalLine(unchecked), "GOAL | k | what | 2 | 2 | 2 | 5 | >= 0.9 | aa - - - 0 0.05");
}

TEST(BenchPairs, NeverFewerThanFivePairs)
{
    struct SCase {
        const char* value;
        int pairs;
    };
    for (const SCase& c : {SCase{nullptr, 5}, SCase{"2", 5}, SCase{"0", 5}, SCase{"x", 5}, SCase{"8", 8}}) {
        if (c.value)
            setenv("QV_BENCH_PAIRS", c.value, 1);
        else
            unsetenv("QV_BENCH_PAIRS");
        EXPECT_EQ(benchpairs::PairCount(), c.pairs) << (c.value ? c.value : "unset");
    }
    unsetenv("QV_BENCH_PAIRS");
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
