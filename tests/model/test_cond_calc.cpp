// Calculated channels: the CACH line and the per-row computation.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/CCalcChCnd.h"
#include "model/CRecCnd.h"
#include "tests/support/TestLocale.h"

namespace {

// A condition with n plain channels and CALC on.
void AddChannels(CRecCnd& cnd, int n) {
    for (int i = 0; i < n; ++i) {
        auto ch = std::make_unique<CChCnd>();
        ch->m_Slot = 1;
        ch->m_Ch = static_cast<std::int16_t>(i);
        ch->ON = 1;
        cnd.m_Channels.push_back(std::move(ch));
    }
    // With CALC at 0 CalcChannels leaves the row and the raw words as they are, so a test that
    // expects results needs this switch.
    cnd.CALC = 1;
}

// The two kinds of input count differently: p1 and p2 are channel numbers from 1, d1 and d2 are
// indexes from 0 into the row of values, with -1 for no input. The default scale of -100 to 100
// gives a gain of 200 / 50000 = 0.004 per raw count, which the expected raw words below rest on.
void SetCalc(CCalcChCnd& c, int func, std::uint32_t p1, std::uint32_t p2, int d1, int d2, double max = 100.0,
             double min = -100.0) {
    c.ON = 1;
    c.FUNC = func;
    c.PARAM[0] = p1;
    c.PARAM[1] = p2;
    c.m_DataIndex1 = static_cast<std::int16_t>(d1);
    c.m_DataIndex2 = static_cast<std::int16_t>(d2);
    c.m_ScaleMax = max;
    c.m_ScaleMin = min;
}

} // namespace

TEST(CalcChLine, FormatAndParse) {
    CRecCnd cnd;
    CCalcChCnd& c = cnd.m_CalcCh[0];
    c.ON = 1;
    c.NAME = "Ratio";
    c.PHYUNIT = "%";
    c.GRP = 1;
    c.m_ScaleMax = 100.0;
    c.m_ScaleMin = -100.0;
    c.FUNC = 0;
    c.PARAM = {1, 3, 0, 7};
    // The channel index 0 is written as 1 after slot 19. AMP_CODE, DIGIT and GRID are not set
    // above and come from the object's own state.
    const char* line = "19-1,1,NAME=Ratio,AMP_CODE=153,PHYUNIT=%,GRP=1,SCALE=100.000|-100.000,DIGIT=0,"
                       "GRID=1.000|0|0|0.000,FUNC=0,PARAM=1|3|0|7";
    EXPECT_EQ(c.Format(), line);

    CCalcChCnd d;
    ASSERT_TRUE(d.Parse(line));
    EXPECT_EQ(d.Format(), line);
    EXPECT_EQ(d.m_Slot, 19);
    EXPECT_EQ(d.m_Ch, 0);
    EXPECT_EQ(d.AMP_CODE, 153);
    // The range is half the span with the unit behind it: (100 - -100) / 2 = 100, then "%".
    EXPECT_EQ(d.RANGE, "100%");
    EXPECT_EQ(d.SEPCHART.m_Min, -100.0);
    EXPECT_EQ(d.SEPCHART.m_Max, 100.0);
    EXPECT_EQ(d.SEPCHART_SCALE.m_Max, 100.0);
    // The line carries PARAM but no data index, so parsing gives no input position.
    EXPECT_EQ(d.m_DataIndex1, -1);
}

TEST(CalcChLine, ParseIgnoresTheSlotAndReadsOnePartScales) {
    CCalcChCnd c;
    // Only the 3 of "5-3" counts, as index 2; the slot stays 19. A lone SCALE part is the maximum
    // with 0 as minimum, so the half span is 25 and the range "25V".
    ASSERT_TRUE(c.Parse("5-3,0,PHYUNIT=V,SCALE=50"));
    EXPECT_EQ(c.m_Slot, 19);
    EXPECT_EQ(c.m_Ch, 2);
    EXPECT_EQ(c.m_ScaleMax, 50.0);
    EXPECT_EQ(c.m_ScaleMin, 0.0);
    EXPECT_EQ(c.RANGE, "25V");
    EXPECT_EQ(c.SEPCHART.m_Max, 25.0);
    // A half span below 1 prints as " 0" and leaves the scales as they were.
    CCalcChCnd s;
    ASSERT_TRUE(s.Parse("19-1,1,PHYUNIT=V,SCALE=0.5|0"));
    EXPECT_EQ(s.RANGE, " 0V");
    EXPECT_EQ(s.SEPCHART.m_Min, -1.0);
    EXPECT_EQ(s.SEPCHART.m_Max, 1.0);
    // The first field needs a dash with something before it, or the line is refused.
    EXPECT_FALSE(s.Parse("19,1"));
    EXPECT_FALSE(s.Parse("-1,1"));
}

TEST(CalcChLine, GainAndZero) {
    CCalcChCnd c;
    EXPECT_EQ(c.GetGain(), 0.0);
    c.m_ScaleMax = 100.0;
    c.m_ScaleMin = -100.0;
    // 200 / 50000 = 0.004 per count; the zero is the middle of the scale, so 0 to 100 gives 50.
    EXPECT_DOUBLE_EQ(c.GetGain(), 0.004);
    EXPECT_DOUBLE_EQ(c.GetPhyZero(), 0.0);
    c.m_ScaleMin = 0.0;
    EXPECT_DOUBLE_EQ(c.GetPhyZero(), 50.0);
}

TEST(CalcChRaw, SaturationAndNaN) {
    CCalcChCnd c;
    c.m_ScaleMax = 100.0;
    c.m_ScaleMin = -100.0;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double f;
        int raw;
    } cases[] = {{50.0, 12500}, {-50.0, -12500}, {0.0013, 0},   {-0.0039, 0},   {131.068, 32767},
                 {500.0, 32767}, {-500.0, -32768}, {inf, 32767}, {-inf, -32768}, {nan, -32768}};
    // The raw word is f / 0.004 cut toward zero: 50 gives 12500, and -0.0039 gives -0.975 and so
    // 0, where rounding would give -1. Results outside 16 bits stop at the limits, and NaN has to
    // be caught because its conversion to an integer is undefined.
    for (const Case& k : cases)
        EXPECT_EQ(c.ToRawWord(k.f), k.raw) << k.f;
    // Reset state: gain 0 gives infinities or NaN and saturates.
    CCalcChCnd z;
    EXPECT_EQ(z.ToRawWord(1.0), 32767);
    EXPECT_EQ(z.ToRawWord(-1.0), -32768);
    // 0.0 / 0.0 is NaN, not an infinity, and so takes the lower limit.
    EXPECT_EQ(z.ToRawWord(0.0), -32768);
}

TEST(CalcChannels, RatioRootAndNegation) {
    CRecCnd cnd;
    AddChannels(cnd, 3);
    // With 3 and 1 the ratio is 100 * (3 - 1) / (3 + 1) = 50, or 12500 counts.
    SetCalc(cnd.m_CalcCh[0], 0, 1, 2, 0, 1);
    // Function 1 is the root of the sum of squares: 1 and -4 give sqrt(17), whose raw word is cut
    // to 1030.
    SetCalc(cnd.m_CalcCh[1], 1, 2, 3, 1, 2);
    // Function 2 uses its first input alone, so a second index of -1 is no reason to refuse it: -4
    // becomes 4, or 1000 counts.
    SetCalc(cnd.m_CalcCh[2], 2, 3, 0, 2, -1);
    double values[6] = {3.0, 1.0, -4.0, 0, 0, 0};
    std::int16_t raw[4] = {0, 0, 0, 0};
    cnd.CalcChannels(values, 3, 6, raw);
    EXPECT_DOUBLE_EQ(values[3], 50.0);
    EXPECT_EQ(raw[0], 12500);
    EXPECT_DOUBLE_EQ(values[4], std::sqrt(17.0));
    EXPECT_EQ(raw[1], static_cast<std::int16_t>(std::sqrt(17.0) / 0.004));
    EXPECT_DOUBLE_EQ(values[5], 4.0);
    EXPECT_EQ(raw[2], 1000);
}

TEST(CalcChannels, ZeroSumSaturatesWithoutUndefinedBehaviour) {
    CRecCnd cnd;
    AddChannels(cnd, 2);
    SetCalc(cnd.m_CalcCh[0], 0, 1, 2, 0, 1);
    // The sum is 0 in all three rows: 2 / 0 is plus infinity, -2 / 0 minus infinity and 0 / 0 NaN.
    struct Case {
        double a, b;
        int raw;
    } cases[] = {{1.0, -1.0, 32767}, {-1.0, 1.0, -32768}, {0.0, 0.0, -32768}};
    for (const Case& k : cases) {
        double values[3] = {k.a, k.b, 0.0};
        std::int16_t raw[1] = {7};
        cnd.CalcChannels(values, 2, 3, raw);
        EXPECT_EQ(raw[0], k.raw) << k.a << " " << k.b;
    }
}

TEST(CalcChannels, RefusedInputsGiveZero) {
    CRecCnd cnd;
    AddChannels(cnd, 3);
    struct Case {
        int func;
        std::uint32_t p1, p2;
        int d1, d2;
    } cases[] = {
        {0, 1, 4, 0, 1},  // parameter = channel count + 1
        {0, 0, 2, 0, 1},  // parameter 0
        {1, 1, 2, 0, 3},  // data index = count
        {1, 1, 2, -1, 1}, // no input
        {2, 1, 0, 5, 0},  // negation with the index out of range
        {2, 4, 1, 0, 0},  // negation naming no channel
        {3, 1, 2, 0, 1},  // unknown function
        {-1, 1, 2, 0, 1}, // none
    };
    for (const Case& k : cases) {
        SetCalc(cnd.m_CalcCh[0], k.func, k.p1, k.p2, k.d1, k.d2);
        // The 99 and the 7 are marks: a refused input has to write 0 over both, not just skip the
        // output.
        double values[4] = {3.0, 1.0, 2.0, 99.0};
        std::int16_t raw[1] = {7};
        cnd.CalcChannels(values, 3, 4, raw);
        EXPECT_EQ(values[3], 0.0) << k.func << " " << k.p1 << " " << k.d1;
        EXPECT_EQ(raw[0], 0);
    }
}

TEST(CalcChannels, OffChannelsTakeNoPlaceAndCalcOffChangesNothing) {
    CRecCnd cnd;
    AddChannels(cnd, 2);
    // Entries 1 and 3 are on, 0 and 2 are off. The results are packed behind the two inputs, at
    // values[2] and values[3], with raw[0] and raw[1] to match: -1 / 0.004 = -250 and -2 / 0.004 =
    // -500.
    SetCalc(cnd.m_CalcCh[1], 2, 1, 0, 0, -1);
    SetCalc(cnd.m_CalcCh[3], 2, 2, 0, 1, -1);
    double values[4] = {1.0, 2.0, 9.0, 9.0};
    std::int16_t raw[2] = {7, 7};
    cnd.CalcChannels(values, 2, 4, raw);
    EXPECT_EQ(values[2], -1.0);
    EXPECT_EQ(values[3], -2.0);
    EXPECT_EQ(raw[0], -250);
    EXPECT_EQ(raw[1], -500);

    cnd.CALC = 0;
    double v2[4] = {1.0, 2.0, 9.0, 9.0};
    std::int16_t r2[2] = {7, 7};
    cnd.CalcChannels(v2, 2, 4, r2);
    EXPECT_EQ(v2[2], 9.0);
    EXPECT_EQ(r2[0], 7);

    cnd.CALC = 1;
    // Four inputs fill a row of four, so the first output would already lie past the end.
    cnd.CalcChannels(v2, 4, 4, r2); // row full
    EXPECT_EQ(v2[3], 9.0);
    // A row one short for two outputs gets one and nothing past its end.
    double v3[4] = {1.0, 2.0, 9.0, 123.0};
    std::int16_t r3[2] = {7, 7};
    cnd.CalcChannels(v3, 2, 3, r3);
    EXPECT_EQ(v3[2], -1.0);
    EXPECT_EQ(v3[3], 123.0);
    // The raw word is dropped together with its value, so both arrays stay in step.
    EXPECT_EQ(r3[1], 7);
}
