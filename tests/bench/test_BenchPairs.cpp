// The pairs of a benchmark comparison: sides called in turns (A B A B ...), a first pair
// kept apart when asked, one ratio per pair, their median and range; the pair count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"

namespace bench_pairs_test {

TEST(BenchPairs, SidesRunInTurnsAndTheColdPairStaysApart)
{
    std::string order;
    std::vector<double> a = {4.0, 1.0, 2.0, 3.0, 1.0, 5.0};   // the first is the cold pair's
    std::vector<double> b = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0};
    std::size_t ia = 0, ib = 0;
    const benchpairs::SPairResult r = benchpairs::RunPairs(
        [&] {
            order += 'A';
            return a[ia++];
        },
        [&] {
            order += 'B';
            return b[ib++];
        },
        benchpairs::Ratio::Time, 5, 1);
    EXPECT_EQ(order, "ABABABABABAB");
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
    int calls = 0;
    const benchpairs::SPairResult r = benchpairs::RunPairs(
        [&] { return ++calls > 3 ? -1.0 : 1.0; }, [] { return 1.0; }, benchpairs::Ratio::Time, 6);
    EXPECT_EQ(r.ratio.count, 3);
    EXPECT_DOUBLE_EQ(r.ratio.median, 1.0);
}

TEST(BenchPairs, MedianOfAnEvenCountIsTheMeanOfTheMiddleTwo)
{
    const benchpairs::SSpread s = benchpairs::SpreadOf({3.0, 1.0, 4.0, 2.0});
    EXPECT_DOUBLE_EQ(s.median, 2.5);
    EXPECT_DOUBLE_EQ(s.low, 1.0);
    EXPECT_DOUBLE_EQ(s.high, 4.0);
    EXPECT_EQ(benchpairs::SpreadOf({}).count, 0);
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
}

} // namespace bench_pairs_test
