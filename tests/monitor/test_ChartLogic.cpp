// Per-channel chart logic without windows: panel table, panel list, scale operations,
// scroll plan, the view's hint state, and the channel panel's geometry, rows, envelope,
// out-of-scale rule, digit texts and automatic scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "monitor/logic/CCommonWaveChInfo.h"
#include "monitor/logic/ChannelPanelLogic.h"
#include "monitor/logic/MoniChartLogic.h"
#include "tests/monitor/MonitorTestConds.h"
#include "tests/support/NonFinite.h"

using namespace montest;

namespace {

using qvtest::kInf;
using qvtest::kNaN;

// Recorder() interleaves ON and OFF channels from position 0, so a has a0, a2, a4 ON and b has b0,
// b2. The calculated channels are flagged ON whatever calc is; calc only sets the recorder's CALC.
// The slave stands first, so a list sorted by role instead of by position would show.
CondList TwoRecorders(bool calc)
{
    CondList conds;
    conds.push_back(Recorder("a", 3, 2, CRecCnd::SyncSlave, calc, {1, 3}));
    conds.push_back(Recorder("b", 2, 1, CRecCnd::SyncMaster, calc, {0}));
    return conds;
}

} // namespace

// ---- layout --------------------------------------------------------------------------------

TEST(PanelLayout, TableAndFallback)
{
    // The expected grid is rows, then columns. 37 panels get 8 x 5 at both widths, while 9 panels
    // depend on the shape: at height 800 a width of 1040 (ratio 1.3) still gives 8 x 2 and one
    // pixel more gives 3 x 3.
    struct Case {
        int n, w, h;
        SPanelGrid grid;
    } cases[] = {
        {9, 1920, 1000, {3, 3}},  {13, 1920, 1000, {7, 2}}, {26, 1920, 1000, {7, 4}},
        {37, 1920, 1000, {8, 5}}, {37, 500, 1000, {8, 5}},  {9, 1000, 800, {8, 2}},
        {7, 1000, 800, {7, 1}},   {1, 1920, 1000, {1, 1}},  {36, 1920, 1000, {6, 6}},
        {0, 1920, 1000, {0, 0}},  {9, 1040, 800, {8, 2}},   {9, 1041, 800, {3, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelGridFor(c.n, c.w, c.h), c.grid) << c.n << " panels in " << c.w << "x" << c.h;
}

TEST(PanelLayout, PanelsFillAColumnBeforeTheNext)
{
    // Nine panels leave one for the second column, so both the step down a column and the wrap to
    // the next are covered.
    const SPanelGrid g = PanelGridFor(9, 1000, 800);   // 8 rows x 2 columns
    ASSERT_EQ(g, (SPanelGrid{8, 2}));
    for (int k = 0; k < 9; ++k) {
        const GrpRect r = PanelCell(k, g, 1000, 800);
        // The cells are 500 x 100 and start one pixel in. Panel 7 is at left 1, top 701; panel 8
        // wraps to left 501, top 1.
        EXPECT_EQ(r.left, 500 * (k / 8) + 1) << k;
        EXPECT_EQ(r.top, 100 * (k % 8) + 1) << k;
        EXPECT_EQ(r.right - r.left, 500);
        EXPECT_EQ(r.bottom - r.top, 100);
    }
}

// ---- panel list ----------------------------------------------------------------------------

// Data indices are the monitor ring's columns: recorders in order, ON channels, then the
// ON calculated channels while CALC is on; names carry (M)/(S) with two recorders.
TEST(PanelList, OrderNamesAndDataIndices)
{
    for (bool calc : {false, true}) {
        CondList conds = TwoRecorders(calc);
        const std::vector<SPanelSpec> panels = BuildPanelList(conds, {});
        // The total comes from the conditions themselves: 5 with CALC off and 8 with it on. The
        // ASSERT stops the test before a wrong count could index past the expected names.
        int total = 0;
        for (const auto& c : conds) total += c->CountOnChannels(true);
        ASSERT_EQ(static_cast<int>(panels.size()), total) << calc;
        std::vector<std::string> expected = {"(S)a0", "(S)a2", "(S)a4"};
        if (calc) expected.insert(expected.end(), {"(S)acalc1", "(S)acalc3"});
        expected.insert(expected.end(), {"(M)b0", "(M)b2"});
        if (calc) expected.push_back("(M)bcalc0");
        for (std::size_t i = 0; i < panels.size(); ++i) {
            // The data index has no gaps for OFF channels: (M)b0 is column 3 with CALC off and
            // column 5 with it on, after the two calculated channels of a.
            EXPECT_EQ(panels[i].dataIndex, static_cast<int>(i));
            EXPECT_EQ(panels[i].name, expected[i]);
            // The reference has to lead back to an ON channel; an index that counted only ON
            // channels would land on an OFF one, such as a1.
            const CChCnd* ch = ResolveChannel(conds, panels[i].ref);
            ASSERT_NE(ch, nullptr);
            EXPECT_TRUE(ch->ON);
        }
        // The common view's traces follow the same order.
        const auto traces = BuildTraceList(&conds);
        ASSERT_EQ(traces.size(), panels.size());
        for (std::size_t i = 0; i < traces.size(); ++i) {
            EXPECT_EQ(traces[i]->GetNumber(), panels[i].dataIndex);
            EXPECT_EQ(traces[i]->GetName(), panels[i].name);
            EXPECT_EQ(traces[i]->GetRef(), panels[i].ref);
        }
    }
}

TEST(PanelList, OneRecorderNoPrefixScalesResetLayoutsByPosition)
{
    // The channels are x0 ON, x1 OFF, x2 ON, x3 OFF, and calculated channel 2 is ON, which makes
    // three panels.
    CondList conds;
    conds.push_back(Recorder("x", 2, 2, CRecCnd::SyncSingle, true, {2}));
    conds[0]->m_Channels[1]->SEPCHART = CScale(-1, 1, 0.5, 1);   // an OFF channel, zoomed
    conds[0]->m_Channels[2]->SEPCHART = CScale(-2, 2, 1, 1);     // an ON one
    const auto panels = BuildPanelList(conds, {1, 2, 2, 1});
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].name, "x0");
    EXPECT_EQ(panels[0].layout, 1);   // list position 0
    EXPECT_EQ(panels[1].layout, 2);   // list position 2
    EXPECT_EQ(panels[2].layout, 2);   // calculated channel 2
    // BuildPanelList also writes to the conditions: it puts SEPCHART back to SEPCHART_SCALE, for
    // OFF channels too, so a zoom does not outlive a rebuild of the panels.
    for (const auto& ch : conds[0]->m_Channels) {
        EXPECT_EQ(ch->SEPCHART.m_Min, ch->SEPCHART_SCALE.m_Min);
        EXPECT_EQ(ch->SEPCHART.m_Max, ch->SEPCHART_SCALE.m_Max);
    }
    EXPECT_EQ(BuildPanelList(conds, {7})[0].layout, 3);   // a stored layout outside 1..3
}

TEST(PanelList, ReferencesSurviveAReloadOnlyThroughTheirBounds)
{
    // Panel 5 is (M)b0, after three channels and two calculated ones of a. Its reference holds
    // indices, not a pointer, so it can be kept over a reload but has to be resolved and checked
    // for null at each use.
    CondList conds = TwoRecorders(true);
    const auto panels = BuildPanelList(conds, {});
    conds[1]->m_Channels.clear();   // the condition was read again with fewer channels
    EXPECT_EQ(ResolveChannel(conds, panels[5].ref), nullptr);
    // Now the recorder index itself is past the end, not just the channel index.
    conds.pop_back();
    EXPECT_EQ(ResolveChannel(conds, panels[5].ref), nullptr);
    // A calculated channel number out of range and a negative recorder index are refused as well,
    // while the reference into the untouched first recorder still resolves.
    EXPECT_EQ(ResolveChannel(conds, SChRef{0, 9, true}), nullptr);
    EXPECT_EQ(ResolveChannel(conds, SChRef{-1, 0, false}), nullptr);
    EXPECT_NE(ResolveChannel(conds, panels[0].ref), nullptr);
}

// ---- scale operations ------------------------------------------------------------------------

TEST(ScaleOps, ZoomShiftAndOffset)
{
    // Zoom keeps the centre and moves half the span along a 1-2-5 series: 10 to 5 to 2 going in,
    // and 2 back to 5 going out. The grid step stays as it was.
    CScale s(-10, 10, 2, 1);
    ASSERT_TRUE(ZoomScale(s, true));
    EXPECT_DOUBLE_EQ(s.m_Min, -5);
    EXPECT_DOUBLE_EQ(s.m_Max, 5);
    EXPECT_DOUBLE_EQ(s.m_Step, 2);
    ASSERT_TRUE(ZoomScale(s, true));
    EXPECT_DOUBLE_EQ(s.m_Min, -2);
    EXPECT_DOUBLE_EQ(s.m_Max, 2);
    ASSERT_TRUE(ZoomScale(s, false));
    EXPECT_DOUBLE_EQ(s.m_Min, -5);
    EXPECT_DOUBLE_EQ(s.m_Max, 5);

    // A scale without a span can still be zoomed: it opens to half a unit on each side of its
    // centre 3.
    CScale flat(3, 3, 1, 1);
    ASSERT_TRUE(ZoomScale(flat, true));
    EXPECT_DOUBLE_EQ(flat.m_Min, 2.5);
    EXPECT_DOUBLE_EQ(flat.m_Max, 3.5);

    // A half span between two members of the series acts like the member below it: 3 counts as 2,
    // so it goes in to 1 and out to 5.
    CScale odd(0, 6, 1, 1);   // half 3: in to 1, out to 5
    CScale oddOut = odd;
    ZoomScale(odd, true);
    ZoomScale(oddOut, false);
    EXPECT_DOUBLE_EQ(odd.m_Max - odd.m_Min, 2);
    EXPECT_DOUBLE_EQ(oddOut.m_Max - oddOut.m_Min, 10);

    // Both ends move by the same amount, here 1 on a span of 10, so that a shift down undoes a
    // shift up.
    CScale sh(0, 10, 2, 1);
    ShiftScale(sh, true);
    EXPECT_DOUBLE_EQ(sh.m_Min, 1);
    EXPECT_DOUBLE_EQ(sh.m_Max, 11);
    ShiftScale(sh, false);
    EXPECT_DOUBLE_EQ(sh.m_Min, 0);

    // The offset moves the scale by half its span: -4..6 spans 10, so on adds 5 and gives 1..11.
    // The span does not change, so off subtracts the same 5 and restores the ends.
    CScale off(-4, 6, 2, 1);
    OffsetScale(off, true);
    EXPECT_DOUBLE_EQ(off.m_Min, 1);
    EXPECT_DOUBLE_EQ(off.m_Max, 11);
    OffsetScale(off, false);
    EXPECT_DOUBLE_EQ(off.m_Min, -4);
    EXPECT_DOUBLE_EQ(off.m_Max, 6);

    // Not only NaN and infinite ends are refused: -1e308..1e308 has finite ends, but its span of
    // 2e308 overflows a double. A refused operation returns false.
    for (CScale bad : {CScale(kNaN, 1, 1, 1), CScale(-kInf, 1, 1, 1), CScale(-1e308, 1e308, 1, 1)}) {
        const CScale before = bad;
        EXPECT_FALSE(ZoomScale(bad, false));
        EXPECT_FALSE(ShiftScale(bad, true));
        EXPECT_FALSE(OffsetScale(bad, true));
        // NaN is unequal to itself, so an EXPECT_EQ of the values would fail even on an untouched
        // scale; the test compares whether each is NaN.
        EXPECT_EQ(std::isnan(bad.m_Min), std::isnan(before.m_Min));
    }
}

// Offset on, then a condition change (hint 1: scales back to the configured ones and the
// offset state cleared), then Offset twice: the scales are the configured ones again.
TEST(ScaleOps, OffsetTwiceAcrossAConditionChange)
{
    CondList conds;
    conds.push_back(Recorder("x", 2, 0));
    CMoniChartState state;
    auto panels = BuildPanelList(conds, {});
    // The lambda holds panels by reference, so presses after the rebuild go through the new list.
    // The state is toggled first, because OffsetScale takes the new state as its direction.
    auto press = [&] {
        state.m_OffsetOn = !state.m_OffsetOn;
        for (const auto& p : panels) OffsetScale(ResolveChannel(conds, p.ref)->SEPCHART, state.m_OffsetOn);
    };
    press();
    // -10..10 spans 20, so the offset adds 10 and the scale becomes 0..20.
    EXPECT_DOUBLE_EQ(conds[0]->m_Channels[0]->SEPCHART.m_Min, 0.0);
    // OnHint only clears the state and returns flags for the work to do; the scales go back when
    // the caller acts on ChartBuildPanels and builds the list again.
    const unsigned actions = state.OnHint(1, 10, 2.0);
    EXPECT_TRUE(actions & ChartBuildPanels);
    panels = BuildPanelList(conds, {});
    EXPECT_FALSE(state.m_OffsetOn);
    // With the state cleared but the scales left at 0..20, these two presses would end at 0..20
    // again. Only when both are reset do they end at the configured -10..10.
    press();
    press();
    for (const auto& ch : conds[0]->m_Channels) {
        EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Min, -10.0);
        EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 10.0);
    }
}

TEST(ScaleOps, DigitLayoutCycleAndStoredMode)
{
    EXPECT_EQ(NextDigitLayout(1), 2);
    EXPECT_EQ(NextDigitLayout(2), 3);
    EXPECT_EQ(NextDigitLayout(3), 1);
    // A layout outside the cycle enters it at 1.
    EXPECT_EQ(NextDigitLayout(0), 1);
    EXPECT_EQ(ClampDisplayMode(1), 1);
    EXPECT_EQ(ClampDisplayMode(0), 0);
    // This is not a clamp to the nearest end: 2 becomes 0, not 1, as every tested value other than
    // 1 does.
    EXPECT_EQ(ClampDisplayMode(2), 0);
    EXPECT_EQ(ClampDisplayMode(-5), 0);
}

// ---- scroll plan ---------------------------------------------------------------------------------

TEST(ScrollPlan, Cases)
{
    // 100 px per second, plot 500 px wide, axis 0..10.
    SScrollInput in;
    // The first new row lies 0.1 s before x end; the cases below change the newest time and, where
    // they say so, the pixel scale or the plot width.
    in.xStart = 0;
    in.xEnd = 10;
    in.pixPerSec = 100;
    in.plotWidth = 500;
    in.firstRowTime = 9.9;

    in.newestTime = 9.95;   // fits: no scroll
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::DrawInPlace);
    in.newestTime = 10.0;
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::DrawInPlace);

    // The excess of 0.001 s is 0.1 pixel and is rounded up to one. The axis moves by that whole
    // pixel, 0.01 s, so that the scrolled picture and the axis stay in step.
    in.newestTime = 10.001;   // one row past x end: at least one pixel
    SScrollPlan p = PlanScroll(in);
    EXPECT_EQ(p.kind, ScrollKind::Scroll);
    EXPECT_EQ(p.shift, 1);
    EXPECT_NEAR(p.xStart, 0.01, 1e-12);
    EXPECT_NEAR(p.xEnd, 10.01, 1e-12);
    // The strip to draw again is the one column uncovered by the shift plus the ten columns
    // between the first new row and the old x end.
    EXPECT_EQ(p.strip, 1 + 10);   // e = ceil((10 - 9.9) x 100)

    in.newestTime = 10.25;
    p = PlanScroll(in);
    EXPECT_EQ(p.shift, 25);
    EXPECT_GE(p.xEnd, in.newestTime);

    // 990 s would be 99000 pixels on a plot of 500, so none of the old picture can be reused.
    in.newestTime = 1000;   // a long stall: shift clamped, axis moves by the whole time
    p = PlanScroll(in);
    EXPECT_EQ(p.kind, ScrollKind::FullRedraw);
    EXPECT_LE(p.shift, in.plotWidth);
    EXPECT_GE(p.xEnd, 1000);
    EXPECT_NEAR(p.xEnd - p.xStart, 10, 1e-9);

    // Without a usable pixel scale the shift cannot be worked out in pixels, so x end is set to
    // the newest time itself and the width of 10 s is kept.
    in.newestTime = 12;   // no layout yet: pixel scale 0
    in.pixPerSec = 0;
    p = PlanScroll(in);
    EXPECT_EQ(p.kind, ScrollKind::FullRedraw);
    EXPECT_DOUBLE_EQ(p.xEnd, 12);
    EXPECT_DOUBLE_EQ(p.xStart, 2);
    in.pixPerSec = kNaN;
    EXPECT_DOUBLE_EQ(PlanScroll(in).xEnd, 12);
    // The pixel scale is valid again here, so the zero width alone has to cause the full redraw.
    in.pixPerSec = 100;
    in.plotWidth = 0;   // minimised
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::FullRedraw);

    in.plotWidth = 500;
    in.newestTime = kInf;   // infinite row time: nothing moves
    p = PlanScroll(in);
    EXPECT_EQ(p.kind, ScrollKind::Nothing);
    EXPECT_DOUBLE_EQ(p.xStart, 0);
    EXPECT_DOUBLE_EQ(p.xEnd, 10);
    in.newestTime = kNaN;
    EXPECT_EQ(PlanScroll(in).kind, ScrollKind::Nothing);
}

// ---- hint state --------------------------------------------------------------------------------------

TEST(ChartState, Hints)
{
    CMoniChartState s;
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Min, 0);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Max, 10);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Step, 2);
    // A start other than 0 shows which hints keep the position: 30 with a new width of 60 must
    // give 30..90.
    s.m_Axis = CScale(30, 40, 2, 1);
    EXPECT_EQ(s.OnHint(4, 60, 10.0), ChartPanelRefresh);   // chart width keeps x start
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Min, 30);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Max, 90);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Step, 10);
    EXPECT_EQ(s.OnHint(5, 60, 5.0), ChartPanelRefresh);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Step, 5);
    s.m_OffsetOn = true;
    EXPECT_EQ(s.OnHint(1, 10, 2.0), ChartBuildPanels | ChartLoadTestInfo | ChartStatusLine | ChartPanelRefresh);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Min, 0);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Max, 10);
    EXPECT_FALSE(s.m_OffsetOn);
    // Hint 10 also takes the axis back to 0, but unlike hint 1 it asks only for a repaint and no
    // new panels.
    s.m_Axis = CScale(5, 15, 2, 1);
    EXPECT_EQ(s.OnHint(10, 10, 2.0), ChartRepaint);
    EXPECT_DOUBLE_EQ(s.m_Axis.m_Min, 0);
    EXPECT_EQ(s.OnHint(2, 10, 2.0), ChartNewData);
    EXPECT_EQ(s.OnHint(3, 10, 2.0), ChartRepaint);
    EXPECT_EQ(s.OnHint(6, 10, 2.0), ChartRepaint);
    EXPECT_EQ(s.OnHint(12, 10, 2.0), ChartStatusLine);
    EXPECT_EQ(s.OnHint(13, 10, 2.0), ChartLoadTestInfo);
    EXPECT_EQ(s.OnHint(14, 10, 2.0), ChartLastFileName);
    EXPECT_EQ(s.OnHint(16, 10, 2.0), ChartPanelRefresh);
    EXPECT_EQ(s.OnHint(17, 10, 2.0), ChartNone);
    // Hint 17 counts only in display mode 1. The mode stays 1 for the loop below, so the hints
    // listed there are ignored in that mode too.
    s.m_Mode = 1;
    EXPECT_EQ(s.OnHint(17, 10, 2.0), ChartRepaint);
    for (int other : {0, 7, 8, 9, 11, 15, 99}) EXPECT_EQ(s.OnHint(other, 10, 2.0), ChartNone) << other;
}

// ---- channel panel ---------------------------------------------------------------------------------

TEST(ChannelPanel, Geometry)
{
    const GrpRect panel{0, 0, 400, 200};
    const SPanelGeometry g = WavePanelGeometry(panel, GrpSize{120, 12}, GrpSize{66, 12});
    // The plot lies one pixel inside the panel at left and top and three at right and bottom.
    EXPECT_EQ(g.plot, (GrpRect{1, 1, 397, 197}));
    // The title starts two pixels inside the plot and takes the measured text size of 120 x 12.
    EXPECT_EQ(g.title, (GrpRect{3, 3, 123, 15}));
    // The digit box stands on the plot's bottom left corner, 216 wide and 48 high, which is four
    // text heights of 12.
    EXPECT_EQ(g.digit, (GrpRect{1, 197 - 48, 1 + 36 * 6, 197}));
    // A narrow panel: title and digit box cut at the plot's right edge; a low one at its top.
    const SPanelGeometry n = WavePanelGeometry(GrpRect{10, 10, 110, 40}, GrpSize{300, 12}, GrpSize{66, 12});
    // Unclipped, the title would reach x = 313 and the digit box would be 48 high, both more than
    // a panel of 100 x 30 can hold.
    EXPECT_EQ(n.title.right, n.plot.right);
    EXPECT_EQ(n.digit.right, n.plot.right);
    EXPECT_EQ(n.digit.top, n.plot.top);
    // In the digit panel the box takes the rest of the plot, from two pixels below the title.
    const SPanelGeometry d = DigitPanelGeometry(panel, GrpSize{100, 20});
    EXPECT_EQ(d.digit.top, d.title.bottom + 2);
    EXPECT_EQ(d.digit.left, d.plot.left);
    EXPECT_EQ(d.digit.bottom, d.plot.bottom);
}

TEST(ChannelPanel, FontSizes)
{
    const GrpSize screen{1920, 1080};
    // The larger small font needs a panel of at least a quarter of the screen's width and an
    // eighth of its height, 480 x 135 here; one pixel less in either direction gives 10.
    EXPECT_EQ(FixedFontSizes(3, GrpSize{480, 135}, screen).small, 12);
    EXPECT_EQ(FixedFontSizes(3, GrpSize{479, 135}, screen).small, 10);
    EXPECT_EQ(FixedFontSizes(3, GrpSize{480, 134}, screen).small, 10);
    SPanelFontSizes f = FixedFontSizes(3, GrpSize{100, 100}, screen);
    EXPECT_EQ(f.value, 15);
    EXPECT_EQ(f.limits, 10);
    f = FixedFontSizes(1, GrpSize{100, 100}, screen);
    EXPECT_EQ(f.value, 10);
    EXPECT_EQ(f.limits, 15);
    f = FixedFontSizes(2, GrpSize{100, 100}, screen);
    EXPECT_EQ(f.value, 30);
    EXPECT_EQ(f.limits, 10);
    f = RelativeFontSizes(3, GrpSize{240, 160});   // h = 20
    EXPECT_EQ(f.small, 20);
    EXPECT_EQ(f.limits, 20);
    // Three line heights of 20 come off the 160, and the integer division makes 100 x 7 / 8 = 87.
    // Layouts 1 and 2 below take off only one line and start from 140.
    EXPECT_EQ(f.value, (160 - 60) * 7 / 8);
    EXPECT_EQ(f.valueWidth, 20);
    f = RelativeFontSizes(1, GrpSize{240, 160});
    EXPECT_EQ(f.limits, (140 / 2) * 7 / 8);
    EXPECT_EQ(f.value, 20);
    f = RelativeFontSizes(2, GrpSize{240, 160});
    EXPECT_EQ(f.value, 140 * 7 / 8);
    // A panel without any size still gets font sizes of at least 1.
    f = RelativeFontSizes(3, GrpSize{0, 0});
    EXPECT_GE(f.small, 1);
    EXPECT_GE(f.value, 1);
}

TEST(ChannelPanel, TraceFirstRow)
{
    // The row before the first visible one is included so that the line entering at the left edge
    // is drawn.
    EXPECT_EQ(TraceFirstRow(5.0, 0.0, 0.5, 100), 9);    // row 10, one before
    EXPECT_EQ(TraceFirstRow(-3.0, 0.0, 0.5, 100), 0);   // before t0
    EXPECT_EQ(TraceFirstRow(500.0, 0.0, 0.5, 100), 99); // beyond the newest
    EXPECT_EQ(TraceFirstRow(0.2, 0.0, 0.5, 100), 0);
    // A zero, infinite or NaN input falls back to row 0; a non-finite quotient must not be
    // converted to an integer, which is undefined in C++.
    EXPECT_EQ(TraceFirstRow(5.0, 0.0, 0.0, 100), 0);
    EXPECT_EQ(TraceFirstRow(5.0, 0.0, kInf, 100), 0);
    EXPECT_EQ(TraceFirstRow(kNaN, 0.0, 0.5, 100), 0);
    EXPECT_EQ(TraceFirstRow(5.0, 0.0, 0.5, -1), 0);
}

namespace {

void FillRing(CMonitorRingBuf& ring, const std::vector<SMinMax>& rows)
{
    for (const SMinMax& r : rows) ring.Add(&r, 1);
}

} // namespace

TEST(ChannelPanel, EnvelopeReductionKeepsEveryColumnsSpan)
{
    // 40 rows over a 10-pixel plot: four rows per column, a spike in row 13.
    CMonitorRingBuf ring;
    // 40 rows of 0.25 s fill the axis of 0..10 exactly, which gives one second and four rows to
    // each pixel column.
    ASSERT_TRUE(ring.Create(100, 1, 0.0, 0.25));
    std::vector<SMinMax> rows;
    // The span narrows from row to row, so the first row of a column sets its extremes. Row 13, at
    // 3.25 s in column 3, is not a first row, and a reduction that took just one row per column
    // would lose its spike.
    for (int i = 0; i < 40; ++i) rows.push_back({-1.0 + 0.01 * i, 1.0 - 0.01 * i});
    rows[13] = {-1.0, 9.5};
    FillRing(ring, rows);
    CGrp map;
    map.SetPlotRect({0, 0, 10, 100});
    map.SetScale(0, -10, 10, 10, 1, 0);
    std::vector<GrpPoint> reduced, full;
    EnvelopePoints(map, ring, 0, 0, reduced);
    RowPolyline(map, ring, 0, 0, full);
    // The full polyline has a minimum and a maximum point for each of the 40 rows; the reduced one
    // may have up to four points per column, 40 in all.
    EXPECT_EQ(full.size(), 80u);
    EXPECT_LE(reduced.size(), 40u);
    // Per column: the same lowest and highest pixel, entered and left at the same pixels.
    for (int x = 0; x < 10; ++x) {
        // Pixel y grows downwards, so the lowest value is the largest y. The start values lie
        // outside the plot and stay if a column has no point, so a column missing from one list
        // alone is noticed.
        int fLo = -1, fHi = 1000, rLo = -1, rHi = 1000;
        for (GrpPoint p : full)
            if (p.x == x) { fLo = std::max(fLo, p.y); fHi = std::min(fHi, p.y); }
        for (GrpPoint p : reduced)
            if (p.x == x) { rLo = std::max(rLo, p.y); rHi = std::min(rHi, p.y); }
        EXPECT_EQ(fLo, rLo) << x;
        EXPECT_EQ(fHi, rHi) << x;
    }
    EXPECT_EQ(reduced.front(), full.front());
    EXPECT_EQ(reduced.back(), full.back());
    EXPECT_EQ(map.ToPoint(0, 9.5).y, std::min_element(reduced.begin(), reduced.end(), [](auto a, auto b) {
                                         return a.y < b.y;
                                     })->y);   // the spike is kept

    // Bad indices and rows draw nothing.
    EnvelopePoints(map, ring, 1, 0, reduced);
    // The vector still held the points of the call before, so a refused call has to empty it, not
    // just return.
    EXPECT_TRUE(reduced.empty());
    EnvelopePoints(map, ring, -1, 0, reduced);
    EXPECT_TRUE(reduced.empty());
    // The newest row is 39, so 40 is one past the end.
    EnvelopePoints(map, ring, 0, 40, reduced);
    EXPECT_TRUE(reduced.empty());
    CGrp invalid;
    EnvelopePoints(invalid, ring, 0, 0, reduced);
    EXPECT_TRUE(reduced.empty());
    CMonitorRingBuf empty;
    ASSERT_TRUE(empty.Create(10, 1, 0.0, 1.0));
    EnvelopePoints(map, empty, 0, 0, reduced);
    EXPECT_TRUE(reduced.empty());
}

TEST(ChannelPanel, OutOfScaleAndDigitTexts)
{
    const CScale configured(-10, 10, 2, 1);
    EXPECT_FALSE(OutOfScale({-5, 5}, configured));
    // The limits themselves are still in scale; only a value beyond them counts.
    EXPECT_FALSE(OutOfScale({-10, 10}, configured));
    EXPECT_TRUE(OutOfScale({-5, 10.5}, configured));
    EXPECT_TRUE(OutOfScale({-10.5, 5}, configured));
    EXPECT_FALSE(OutOfScale({kNaN, 5}, configured));   // not a value
    // Minimum above maximum is a running range that has not taken a value, so its infinite ends
    // must not mark the channel. The reversed pair in the next check is the same case with finite
    // numbers.
    EXPECT_FALSE(OutOfScale({kInf, -kInf}, configured));   // no value yet
    EXPECT_FALSE(OutOfScale({2147483647.0, -2147483648.0}, configured));

    const CDataFormat f(1, 3);
    SDigitTexts t = DigitTexts(std::nullopt, f);
    EXPECT_EQ(t.max, "-");
    EXPECT_EQ(t.min, "-");
    EXPECT_EQ(t.cur, "-");
    // Each text is decided by itself: the unset minimum and maximum show a dash while the current
    // value is formatted.
    t = DigitTexts(SValueEntry{kInf, -kInf, 1.5}, f);
    EXPECT_EQ(t.max, "-");
    EXPECT_EQ(t.min, "-");
    EXPECT_EQ(t.cur, f.Format(1.5));
    t = DigitTexts(SValueEntry{40000.0, 40000.0, 40000.0}, f);
    EXPECT_EQ(t.min, f.Format(40000.0));
    EXPECT_EQ(t.max, f.Format(40000.0));
}

TEST(ChannelPanel, AutoScale)
{
    CMonitorRingBuf ring;
    ASSERT_TRUE(ring.Create(10, 2, 0.0, 1.0));
    EXPECT_FALSE(AutoScaleRows(ring, 0));   // empty ring: unchanged
    for (int i = 0; i < 5; ++i) {
        // Channel 0 is constant; channel 1 widens to -4..12 at i = 4, with a NaN minimum in the
        // middle row.
        const SMinMax row[2] = {{2.0, 2.0}, {i == 2 ? kNaN : -1.0 * i, 3.0 * i}};
        ring.Add(row, 2);
    }
    // A constant 2 has no span of its own and gets 5 on each side, -3..7, with a fifth of that
    // span as the step.
    const auto flat = AutoScaleRows(ring, 0);
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->m_Min, -3.0);
    EXPECT_DOUBLE_EQ(flat->m_Max, 7.0);
    EXPECT_DOUBLE_EQ(flat->m_Step, 2.0);
    EXPECT_EQ(flat->m_Count, 1);
    const auto wide = AutoScaleRows(ring, 1);   // NaN skipped
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->m_Min, -4.0);
    EXPECT_DOUBLE_EQ(wide->m_Max, 12.0);
    // Only channels 0 and 1 exist; an index outside them gives no scale, as the empty ring does.
    EXPECT_FALSE(AutoScaleRows(ring, 2));
    EXPECT_FALSE(AutoScaleRows(ring, -1));
}

// ---- common view traces ------------------------------------------------------------------------------

TEST(CommonTrace, BindingAndScale)
{
    CondList conds;
    conds.push_back(Recorder("c", 2, 0));
    auto traces = BuildTraceList(&conds);
    ASSERT_EQ(traces.size(), 2u);
    CMyCommonWaveChInfo& t = *traces[1];
    CChCnd& ch = *conds[0]->m_Channels[1];
    // While its channel exists the trace writes through to it, so these settings land in the
    // condition.
    t.SetGridNo(7);
    t.SetDivision(2.5);
    t.SetZeroPos(-1.0);
    t.SetColor(0x0000FF);
    t.SetVisible(0);
    EXPECT_EQ(ch.GRID2, 7);
    EXPECT_DOUBLE_EQ(ch.GRID1, 2.5);
    EXPECT_DOUBLE_EQ(ch.GRID4, -1.0);
    EXPECT_EQ(ch.GRID3, 0x0000FFu);
    EXPECT_EQ(ch.GRP, 0);
    // Reading goes to the channel as well, so a change made in the condition shows in the trace
    // without a rebuild.
    ch.GRID2 = 3;
    EXPECT_EQ(t.GetGridNo(), 3);
    const std::optional<CScale> s = t.MakeChScale(25);   // z - d (N - g) .. z + d g
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->m_Min, -1.0 - 2.5 * 22);
    EXPECT_DOUBLE_EQ(s->m_Max, -1.0 + 2.5 * 3);
    // The channel gone: the trace keeps working on its own fields.
    conds[0]->m_Channels.clear();
    // The reference ch dangles once the channels are cleared and must not be used from here on;
    // the trace itself belongs to the list and stays valid.
    EXPECT_EQ(t.GetChannel(), nullptr);
    t.SetGridNo(5);
    EXPECT_EQ(t.GetGridNo(), 5);
    CCommonWaveChInfo plain(4);
    EXPECT_EQ(plain.GetColor(), 0x00FF0000u);
    EXPECT_EQ(plain.GetVisible(), 1);
}

// ---- boxes ----------------------------------------------------------------------------------------

TEST(ChannelPanel, GridEdgeFrameAndLabelBoxes)
{
    CGrp map;
    // This gives 10 pixels per unit in x and 2.5 in y.
    map.SetPlotRect({10, 20, 110, 70});   // 100 x 50
    map.SetScale(0.0, -10.0, 10.0, 10.0, 1, 0);
    std::vector<GrpRect> boxes;
    XGridBoxes(map, 2.0, GrpRect{0, 0, 1000, 1000}, boxes);
    // x = 0, 2, ..., 10: the last one maps onto the plot's right edge, outside it.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[1], (GrpRect{map.ToPoint(2.0, 0).x, 20, map.ToPoint(2.0, 0).x + 1, 70}));
    boxes.clear();
    XGridBoxes(map, 2.0, GrpRect{45, 0, 60, 1000}, boxes);   // a strip
    // The lines lie 20 pixels apart from x = 10, so only the one near 50 falls into the strip of
    // 45..60.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].left, map.ToPoint(4.0, 0).x);
    boxes.clear();
    // The clip starts inside the plot and ends beyond it, so each line is cut to 100..110, by the
    // clip at the left and by the plot at the right.
    YGridBoxes(map, 5.0, GrpRect{100, 0, 200, 1000}, boxes);
    for (const GrpRect& b : boxes) {
        EXPECT_EQ(b.left, 100);
        EXPECT_EQ(b.right, 110);
        EXPECT_EQ(b.bottom - b.top, 1);
    }
    EXPECT_EQ(boxes.size(), 4u);   // 10 at the top row, 5, 0, -5; -10 maps below the plot
    boxes.clear();
    GridBoxes(map, 0.0, 0.0, GrpRect{0, 0, 0, 0}, boxes);
    EXPECT_TRUE(boxes.empty());
    CGrp invalid;
    GridBoxes(invalid, 1.0, 1.0, GrpRect{0, 0, 100, 100}, boxes);
    EXPECT_TRUE(boxes.empty());

    // The edge covers exactly the cell outside the plot, without overlaps.
    const GrpRect cell{0, 0, 40, 30};
    SEdgeBoxes e;
    EdgeBoxes(cell, e);
    const GrpRect plot = PlotRectOf(cell);
    // One counter per pixel of the cell: after painting the three lists, 0 outside the plot would
    // be a gap and 2 an overlap.
    std::vector<int> cover(40 * 30, 0);
    for (const auto* list : {&e.light, &e.shade, &e.face})
        for (const GrpRect& b : *list)
            for (int y = b.top; y < b.bottom; ++y)
                for (int x = b.left; x < b.right; ++x) ++cover[static_cast<std::size_t>(y * 40 + x)];
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inPlot = x >= plot.left && x < plot.right && y >= plot.top && y < plot.bottom;
            EXPECT_EQ(cover[static_cast<std::size_t>(y * 40 + x)], inPlot ? 0 : 1) << x << "," << y;
        }
    std::vector<GrpRect> frame;
    FrameBoxes(cell, frame);
    int framePixels = 0;
    for (const GrpRect& b : frame) framePixels += (b.right - b.left) * (b.bottom - b.top);
    // Two full rows of 40 and two columns of 28 make 136; columns of the full 30 would count the
    // corners twice.
    EXPECT_EQ(framePixels, 2 * 40 + 2 * 28);
    // The label's box is drawn out to the plot's top left corner, so no gap stays beside the text,
    // and a text larger than the plot is cut to it.
    EXPECT_EQ(LabelBox(plot, GrpRect{3, 3, 30, 15}), (GrpRect{1, 1, 30, 15}));
    EXPECT_EQ(LabelBox(plot, GrpRect{3, 3, 300, 150}), plot);
}
