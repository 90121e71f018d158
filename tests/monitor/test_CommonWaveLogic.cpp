// The window-free rules of the common waveform chart: channel scales, layout, label
// step, markers and selection, bands, automatic scaling, scrolling, the drop of a
// dragged marker, Tab, x-label digits, the hints and the trace order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/CRecCnd.h"
#include "monitor/logic/CCommonWaveChInfo.h"
#include "monitor/logic/CommonWaveLogic.h"
#include "monitor/logic/MoniChartLogic.h"
#include "tests/monitor/MonitorTestConds.h"
#include "tests/support/NonFinite.h"

namespace {

using qvtest::kNaN;
using qvtest::kInf;

} // namespace

TEST(CommonWave, ChannelScaleTable)
{
    struct Case {
        int g;
        double d, z;
        int n;
        bool ok;
        double bottom, top;
    } cases[] = {
        {0, 1.0, 0.0, 25, true, -25.0, 0.0},    {12, 2.0, 1.0, 25, true, -25.0, 25.0},
        {25, 0.5, -3.0, 25, true, -3.0, 9.5},   {4, 10.0, 100.0, 8, true, 60.0, 140.0},
        {30, 1.0, 0.0, 25, true, 5.0, 30.0},    // outside the grid: a scale, but no marker (view)
        {3, 0.0, 0.0, 25, false, 0, 0},         // a division of 0 from a file
        {3, -1.0, 0.0, 25, false, 0, 0},        {3, kNaN, 0.0, 25, false, 0, 0},
        {3, kInf, 0.0, 25, false, 0, 0},        {3, 1.0, kNaN, 25, false, 0, 0},
        {3, 1e308, 0.0, 25, false, 0, 0},       // the ends overflow
    };
    for (const Case& c : cases) {
        CCommonWaveChInfo t;
        t.SetGridNo(static_cast<std::int16_t>(c.g));
        t.SetDivision(c.d);
        t.SetZeroPos(c.z);
        const std::optional<CScale> s = t.MakeChScale(c.n);
        ASSERT_EQ(s.has_value(), c.ok) << c.g << " " << c.d;
        if (s) {
            EXPECT_DOUBLE_EQ(s->m_Min, c.bottom);
            EXPECT_DOUBLE_EQ(s->m_Max, c.top);
        }
    }
}

TEST(CommonWave, LabelStepAndGridCount)
{
    struct Case {
        int lineHeight, plotHeight, n, f;
    } cases[] = {
        {14, 100, 25, 4},    // k = 12, p = 4: every 4th line
        {14, 500, 25, 1},    // p = 20 >= k
        {14, 24, 25, 13},    // p = 0: k + 1
        {14, 100, 0, 13},    // no grid count: as p = 0
        {14, 300, 25, 1},    // p = 12 = k: not below
        {14, 275, 25, 2},    // p = 11: 12 / 11 + 1
        {0, 0, 25, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelStep(c.lineHeight, c.plotHeight, c.n), c.f) << c.plotHeight;
    EXPECT_EQ(ClampGridCount(0), 1);
    EXPECT_EQ(ClampGridCount(-5), 1);
    EXPECT_EQ(ClampGridCount(25), 25);
    EXPECT_EQ(ClampGridCount(65), 64);
    EXPECT_EQ(CommonFontHeight(GrpSize{800, 600}, GrpSize{1920, 1080}), 10);
    EXPECT_EQ(CommonFontHeight(GrpSize{1800, 1000}, GrpSize{1920, 1080}), 12);
}

TEST(CommonWave, LayoutFromMeasuredText)
{
    // Every character 7 x 13 in the label font, 9 x 18 in the title font.
    auto label = [](const std::string& t) { return GrpSize{7 * static_cast<int>(t.size()), 13}; };
    auto title = [](const std::string& t) { return GrpSize{9 * static_cast<int>(t.size()), 18}; };
    EXPECT_EQ(AvgCharSize(label).cx, 7);
    EXPECT_EQ(std::string(kAvgCharText).size(), 53u);
    SCommonLayoutIn in;
    in.client = GrpRect{0, 0, 1000, 600};
    in.xMinText = "0";
    in.xMaxText = "10";
    in.gridCountText = "25.00";
    in.longestName = 12;
    const SCommonLayout l = CalcCommonLayout(in, label, title);
    // left: max(1, 6, 14) + 5 = 19 characters; right: max(1, 10) + 2 = 12.
    EXPECT_EQ(l.plot, (GrpRect{19 * 7, 18, 1000 - 12 * 7, 600 - 26}));
    EXPECT_EQ(l.xLabelStrip, (GrpRect{0, 575, 1000, 600}));
    // A tiny client: five lines high and five characters wide at least.
    in.client = GrpRect{0, 0, 50, 30};
    const SCommonLayout t = CalcCommonLayout(in, label, title);
    EXPECT_EQ(t.plot.bottom, 18 + 5 * 13);
    EXPECT_EQ(t.plot.right, t.plot.left + 35);
}

TEST(CommonWave, MarkersAndSelectionRepair)
{
    const GrpRect client{0, 0, 800, 600};
    const GrpRect plot{150, 20, 700, 520};
    const GrpSize c{6, 12};
    const auto box = MarkerBox(100.0, client, plot, c);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (GrpRect{12 - 5, 100 - 6 - 2, 150 - 30 + 5, 100 + 6 + 2}));
    EXPECT_FALSE(MarkerBox(std::nullopt, client, plot, c));
    EXPECT_FALSE(MarkerBox(10.0, client, plot, c));     // above the plot
    EXPECT_FALSE(MarkerBox(521.0, client, plot, c));    // below
    EXPECT_FALSE(MarkerBox(kNaN, client, plot, c));
    EXPECT_TRUE(MarkerBox(520.0, client, plot, c));     // on the bottom line

    struct Case {
        int selected;
        std::vector<SMarkerLine> lines;
        int expected;
    } cases[] = {
        {5, {{3, true}, {5, true}}, 5},           // kept
        {7, {{9, true}, {3, true}, {1, false}}, 3},   // the smallest line with a box
        {-1, {{4, true}}, 4},
        {2, {{2, false}, {6, false}}, -1},        // no box at all
        {2, {}, -1},
    };
    for (const Case& k : cases) EXPECT_EQ(RepairSelection(k.selected, k.lines), k.expected) << k.selected;
}

TEST(CommonWave, TabAndShiftTab)
{
    const std::vector<int> lines = {4, 12, 12, 20};
    struct Case {
        int selected;
        bool down;
        std::optional<int> next;
    } cases[] = {
        {4, true, 12},  {12, true, 20}, {20, true, std::nullopt},   // the last line: beep
        {20, false, 12}, {4, false, std::nullopt},                    // the first line: beep
        {-1, true, std::nullopt}, {-1, false, std::nullopt},          // nothing selected
        {0, true, 4},   {25, false, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(NextMarkerLine(c.selected, lines, 25, c.down), c.next) << c.selected;
    EXPECT_EQ(NextMarkerLine(3, {}, 25, true), std::nullopt);
    EXPECT_EQ(NextMarkerLine(3, {30}, 25, true), std::nullopt);   // beyond N
}

TEST(CommonWave, DropToTheNearestLine)
{
    // 25 lines over 100 pixels: 4 pixels a line.
    struct Case {
        int y, line;
    } cases[] = {
        {500, 25}, {120, 25}, {-40, 0}, {20, 0}, {28, 2}, {29, 2}, {30, 3},   // 30: 2.5 goes to 3
        {31, 3}, {118, 25}, {117, 24},
    };
    for (const Case& c : cases) EXPECT_EQ(DropGridLine(c.y, 20, 120, 25), c.line) << c.y;
    EXPECT_EQ(DropGridLine(50, 20, 20, 25), 0);   // no plot
}

TEST(CommonWave, BandLines)
{
    using B = SBandLine;
    EXPECT_EQ(BandLines(12, 8, 1, 25),
              (std::vector<B>{{8, true}, {9, false}, {10, false}, {11, false}, {12, false}, {13, false}, {14, false},
                              {15, false}, {16, true}}));
    EXPECT_EQ(BandLines(12, 8, 2, 25), (std::vector<B>{{8, true}, {10, false}, {12, false}, {14, false}, {16, true}}));
    EXPECT_EQ(BandLines(1, 2, 1, 25), (std::vector<B>{{0, true}, {1, false}, {2, true}}));
    // Lines outside 0 .. N are left out, the rest keep their kind.
    EXPECT_EQ(BandLines(26, 8, 2, 25), (std::vector<B>{{22, true}, {24, false}}));
    EXPECT_TRUE(BandLines(3, 2, 0, 25).empty());
}

TEST(CommonWave, AutoScaleBands)
{
    struct Case {
        int visible, n, span;
        std::vector<int> lines;
    } cases[] = {
        {3, 25, 8, {4, 12, 20}},
        {7, 25, 2, {1, 3, 5, 7, 9, 11, 13}},
        {1, 25, 24, {12}},
        {2, 25, 12, {6, 18}},
        {0, 25, 0, {}},
        {3, 1, 2, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const SBandPlan p = AutoScaleBands(c.visible, c.n);
        EXPECT_EQ(p.span, c.span) << c.visible;
        EXPECT_EQ(p.lines, c.lines) << c.visible;
    }
    // 20 visible: b = 2, lines 1, 3, ... 23, then the tail shares line 25.
    const SBandPlan p = AutoScaleBands(20, 25);
    ASSERT_EQ(p.lines.size(), 20u);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(p.lines[static_cast<std::size_t>(k)], 1 + 2 * k);
    for (int k = 12; k < 20; ++k) EXPECT_EQ(p.lines[static_cast<std::size_t>(k)], 25);
}

TEST(CommonWave, AutoScaleDivisionAndZero)
{
    struct Case {
        double mn, mx;
        int b;
        bool ok;
        double d, z;
    } cases[] = {
        {-3.0, 5.0, 8, true, 1.0, 1.0},   {0.0, 0.0, 8, true, 1.0, 0.0},    // flat: 1.0
        {-2.2, 2.2, 2, true, 5.0, 0.0},   {10.0, 13.0, 8, true, 0.5, 11.5},
        {-7.0, -1.0, 2, true, 5.0, -0.0}, {100.0, 101.0, 4, true, 0.5, 100.5},
        // No value yet (a reset table: +inf / -inf, or the ring's int limits).
        {kInf, -kInf, 8, false, 0, 0},    {2147483647.0, -2147483648.0, 8, false, 0, 0},
        {kNaN, 1.0, 8, false, 0, 0},      {-1e308, 1e308, 8, false, 0, 0},
        {0.0, 1.0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = AutoScaleDivZero(c.mn, c.mx, c.b);
        ASSERT_EQ(r.has_value(), c.ok) << c.mn << " " << c.mx;
        if (r) {
            EXPECT_DOUBLE_EQ(r->division, c.d) << c.mn;
            EXPECT_DOUBLE_EQ(r->zeroPos, c.z) << c.mn;
        }
    }
}

TEST(CommonWave, ScrollPlanWithMinimumShift)
{
    SScrollInput in;
    in.xStart = 0.0;
    in.xEnd = 10.0;
    in.pixPerSec = 100.0;   // 1000-pixel plot
    in.plotWidth = 1000;
    in.minShift = 5;
    // Just past the edge: 1 pixel would do, 5 are taken.
    in.newestTime = 10.001;
    in.firstRowTime = 9.99;
    SScrollPlan p = PlanScroll(in);
    ASSERT_EQ(p.kind, ScrollKind::Scroll);
    EXPECT_EQ(p.shift, 5);
    EXPECT_DOUBLE_EQ(p.xStart, 0.05);
    EXPECT_DOUBLE_EQ(p.xEnd, 10.05);
    EXPECT_EQ(p.strip, 5 + 1);
    // The last drawn row beyond the window's end: q = 1.
    in.firstRowTime = 10.0005;
    EXPECT_EQ(PlanScroll(in).strip, 5 + 1);
    // No plot box yet: no infinite step; the window ends at the newest row.
    in.pixPerSec = 0.0;
    in.plotWidth = 0;
    p = PlanScroll(in);
    EXPECT_EQ(p.kind, ScrollKind::FullRedraw);
    EXPECT_DOUBLE_EQ(p.xEnd, 10.001);
    EXPECT_TRUE(std::isfinite(p.xStart));
    in.pixPerSec = kInf;
    in.plotWidth = 1000;
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::FullRedraw);
    // Inside the window: drawn on.
    in.pixPerSec = 100.0;
    in.newestTime = 9.0;
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::DrawInPlace);
}

TEST(CommonWave, XLabelDigits)
{
    struct Case {
        double step;
        int digits;
    } cases[] = {{2.0, 0}, {1.0, 0}, {0.5, 1}, {0.1, 1}, {0.05, 2}, {0.01, 2}, {0.001, 3},
                 {0.0, 3}, {-1.0, 3}, {kNaN, 3}, {kInf, 0}};
    for (const Case& c : cases) EXPECT_EQ(XLabelDigits(c.step), c.digits) << c.step;
}

TEST(CommonWave, HintsChangeTheViewState)
{
    SCommonSettings s;
    s.xWidth = 20;
    s.xGrid = 0.5;
    s.gridCount = 99;   // clamped
    s.decimals = 4;
    CCommonViewState st;
    unsigned a = st.OnHint(1, s);
    EXPECT_TRUE(a & CommonBuildChannels);
    EXPECT_TRUE(a & CommonLoadTestInfo);
    EXPECT_TRUE(a & CommonStatusText);
    EXPECT_TRUE(a & CommonRepaint);
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Min, 0.0);
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Max, 20.0);
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Step, 0.5);
    EXPECT_EQ(st.m_XDigits, 1);
    EXPECT_EQ(st.m_GridCount, 64);
    EXPECT_EQ(st.m_YDigits, 4);
    // Width: the end moves from the current start.
    st.m_XWindow.m_Min = 30.0;
    s.xWidth = 5;
    a = st.OnHint(4, s);
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Max, 35.0);
    EXPECT_TRUE(a & CommonRefreshPanes);
    // Reset of the time axis: grid count and y digits stay.
    s.gridCount = 10;
    s.decimals = 1;
    s.xGrid = 0.05;
    a = st.OnHint(10, s);
    EXPECT_EQ(a, static_cast<unsigned>(CommonRepaint));
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Min, 0.0);
    EXPECT_DOUBLE_EQ(st.m_XWindow.m_Max, 5.0);
    EXPECT_EQ(st.m_XDigits, 2);
    EXPECT_EQ(st.m_GridCount, 64);
    EXPECT_EQ(st.OnHint(11, s), static_cast<unsigned>(CommonRepaint));
    EXPECT_EQ(st.m_GridCount, 10);
    EXPECT_EQ(st.m_YDigits, 1);
    s.gridCount = 0;
    st.OnHint(11, s);
    EXPECT_EQ(st.m_GridCount, 1);
    EXPECT_EQ(st.OnHint(2, s), static_cast<unsigned>(CommonNewData));
    EXPECT_EQ(st.OnHint(3, s), static_cast<unsigned>(CommonRepaint));
    EXPECT_EQ(st.OnHint(12, s), static_cast<unsigned>(CommonStatusText));
    EXPECT_EQ(st.OnHint(13, s), static_cast<unsigned>(CommonLoadTestInfo));
    EXPECT_EQ(st.OnHint(14, s), static_cast<unsigned>(CommonLastFileName));
    for (int ignored : {0, 6, 7, 8, 9, 15, 17}) EXPECT_EQ(st.OnHint(ignored, s), 0u) << ignored;
    // A width of 0 from the profile keeps a usable window.
    s.xWidth = 0;
    st.OnHint(10, s);
    EXPECT_GT(st.m_XWindow.m_Max, st.m_XWindow.m_Min);
}

TEST(CommonWave, AutoScaleEnableRule)
{
    EXPECT_FALSE(CommonAutoScaleEnabled(false, 0, 3));
    EXPECT_FALSE(CommonAutoScaleEnabled(true, 0, 3));   // before the first transfer
    EXPECT_TRUE(CommonAutoScaleEnabled(true, 1, 3));
    EXPECT_FALSE(CommonAutoScaleEnabled(true, 5, 0));
}
