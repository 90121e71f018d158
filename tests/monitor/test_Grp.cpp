// Plot mapping, 1-2-5 steps, grid positions and label layout.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <limits>

#include "model/Helpers.h"
#include "monitor/logic/CGrp.h"
#include "tests/support/NonFinite.h"

namespace {

using qvtest::kNaN;
using qvtest::kInf;

// With flipY left at 1, ymax lands on the top edge of the rectangle. Tests that need ymin at the
// top pass 0.
CGrp MakeGrp(GrpRect r, double xmin, double ymin, double xmax, double ymax, int flipY = 1) {
    CGrp g;
    g.SetPlotRect(r);
    g.SetScale(xmin, ymin, xmax, ymax, flipY, 0);
    return g;
}

// Every character 6 x 10 pixels.
GrpSize FixedExtent(const std::string& s) { return {static_cast<int>(s.size()) * 6, 10}; }

} // namespace

// The flag picks the direction: true gives the smallest 1-2-5 member not below the value, false
// the largest not above it. With k = -3, 0.003 goes up to 0.005 and down to 0.002. The tolerance
// scales with p, because pow and the product round.
TEST(GrpSteps, CalcNiceStepAcrossDecades) {
    for (int k = -6; k <= 6; ++k) {
        const double p = std::pow(10.0, k);
        struct Case {
            double m, ceil, floor;
        } cases[] = {{1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {3, 5, 2}, {7, 10, 5}, {1.5, 2, 1}};
        for (const Case& c : cases) {
            EXPECT_NEAR(CGrp::CalcNiceStep(c.m * p, true), c.ceil * p, 1e-9 * p) << c.m << "e" << k;
            EXPECT_NEAR(CGrp::CalcNiceStep(c.m * p, false), c.floor * p, 1e-9 * p) << c.m << "e" << k;
        }
    }
    // log10 landing just beside the decade must not turn 0.001 into 0.0005 or 0.002.
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(0.001, false), 0.001);
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(0.001, true), 0.001);
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(0.3, true), 0.5);
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(7, false), 5);
    // Input without a usable magnitude gives exactly 0 in both directions, so callers can test for
    // 0 as "no step".
    for (double bad : {0.0, -1.0, kNaN, kInf, -kInf}) {
        EXPECT_EQ(CGrp::CalcNiceStep(bad, true), 0.0) << bad;
        EXPECT_EQ(CGrp::CalcNiceStep(bad, false), 0.0) << bad;
    }
}

// The results match range / count rounded up to a 1-2-5 member: 7 / 10 = 0.7 gives 1, and 3 / 10 =
// 0.3 gives 0.5. A zero range, a NaN range or a zero count gives 0.
TEST(GrpSteps, CalcGridStep) {
    EXPECT_DOUBLE_EQ(CGrp::CalcGridStep(10, 10), 1);
    EXPECT_DOUBLE_EQ(CGrp::CalcGridStep(7, 10), 1);
    EXPECT_DOUBLE_EQ(CGrp::CalcGridStep(3, 10), 0.5);
    EXPECT_EQ(CGrp::CalcGridStep(0, 10), 0);
    EXPECT_EQ(CGrp::CalcGridStep(kNaN, 10), 0);
    EXPECT_EQ(CGrp::CalcGridStep(10, 0), 0);
}

// The three 1-2-5 functions differ on purpose.
TEST(GrpSteps, TheThreeStepFunctionsStayApart) {
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(3, false), 2); // floor within the decade
    EXPECT_DOUBLE_EQ(GetScaleStep(3, false), 1);       // next member below the one under it
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(3, true), 5);
    EXPECT_DOUBLE_EQ(GetScaleStep(3, true), 5);
    EXPECT_DOUBLE_EQ(CGrp::CalcNiceStep(5, true), 5); // ceiling keeps a member
    EXPECT_DOUBLE_EQ(GetScaleStep(5, true), 10);      // up always moves
    // 30 / 10 is 3, and 3 goes up to 5 as in CalcNiceStep(3, true).
    EXPECT_DOUBLE_EQ(CGrp::CalcGridStep(30, 10), 5);
}

TEST(GrpMapping, FlipYMapsMaxToTheTop) {
    // The rectangle is left, top, right, bottom. Its 100 pixels of height cover y from -1 to 1, so
    // y = 0 lies 50 pixels below the top, at 20 + 50 = 70.
    CGrp g = MakeGrp({10, 20, 110, 120}, 0, -1, 1, 1, 1);
    ASSERT_TRUE(g.IsValid());
    EXPECT_EQ(g.ToPoint(0, 1), (GrpPoint{10, 20}));
    EXPECT_EQ(g.ToPoint(0, -1), (GrpPoint{10, 120}));
    EXPECT_EQ(g.ToPoint(0, 0), (GrpPoint{10, 70}));
    // xmax maps onto the right edge itself, so 100 pixels of width span columns 10 to 110.
    EXPECT_EQ(g.ToPoint(1, 0).x, 110);
    CGrp h = MakeGrp({10, 20, 110, 120}, 0, -1, 1, 1, 0);
    EXPECT_EQ(h.ToPoint(0, -1).y, 20); // without flip ymin is at the top
    EXPECT_EQ(h.ToPoint(0, 1).y, 120);
    // Truncation toward zero.
    CGrp t = MakeGrp({0, 0, 10, 10}, 0, 0, 10, 10, 0);
    // One unit is one pixel here, so the raw position is (0.9, -0.9). Rounding down would give y =
    // -1, and rounding to nearest would give (1, -1).
    EXPECT_EQ(t.ToPoint(0.9, -0.9), (GrpPoint{0, 0}));
}

TEST(GrpMapping, InvalidMappingsDrawNothing) {
    // In order: no x range, no y range, a NaN ymin and an infinite xmax. Each one alone makes the
    // mapping invalid.
    for (auto r : {std::array<double, 4>{0, 0, 0, 1}, {0, 0, 1, 0}, {0, kNaN, 1, 1}, {0, 0, kInf, 1}}) {
        CGrp g = MakeGrp({0, 0, 100, 100}, r[0], r[1], r[2], r[3]);
        EXPECT_FALSE(g.IsValid());
        EXPECT_EQ(g.ToPoint(5, 5), (GrpPoint{0, 0}));
        GrpPoint a, b;
        EXPECT_FALSE(g.SegmentPixels(0, 0, 1, 1, a, b));
        EXPECT_TRUE(g.XGridPositions(0).empty());
        EXPECT_TRUE(g.LayoutYLabels(CDataFormat(), 3, 0, "", false, nullptr, nullptr, FixedExtent).empty());
    }
    // The scale is fine here, but a plot of zero width is enough to make the mapping invalid.
    CGrp empty = MakeGrp({0, 0, 0, 100}, 0, 0, 1, 1);
    EXPECT_FALSE(empty.IsValid());
}

TEST(GrpMapping, HugeValuesAreClippedInDouble) {
    CGrp g = MakeGrp({0, 0, 100, 100}, 0, 0, 1, 1, 0);
    GrpPoint a, b;
    // The far end would lie at pixel 1e14, which no int can hold, and converting such a double is
    // undefined. Clipping therefore has to come before the conversion.
    ASSERT_TRUE(g.SegmentPixels(0, 0, 1e12, 1e12, a, b));
    for (GrpPoint p : {a, b}) {
        EXPECT_GE(p.x, -1);
        EXPECT_LE(p.x, 101);
        EXPECT_GE(p.y, -1);
        EXPECT_LE(p.y, 101);
    }
    EXPECT_EQ(a, (GrpPoint{0, 0}));
    // The clip window reaches one pixel beyond the plot, hence 101 and not 100.
    EXPECT_EQ(b, (GrpPoint{101, 101}));
    // A spike far outside keeps its direction inside the plot.
    ASSERT_TRUE(g.SegmentPixels(0.5, 0.5, 0.5, -1e300, a, b));
    EXPECT_EQ(a, (GrpPoint{50, 50}));
    EXPECT_EQ(b, (GrpPoint{50, -1}));
    // Entirely outside, NaN and a single pixel give nothing.
    EXPECT_FALSE(g.SegmentPixels(5, 5, 6, 6, a, b));
    EXPECT_FALSE(g.SegmentPixels(kNaN, 0, 1, 1, a, b));
    // 50.1 and 50.2 both truncate to column 50, so the segment has no length in pixels.
    EXPECT_FALSE(g.SegmentPixels(0.501, 0.5, 0.502, 0.5, a, b));
    // Either return value is accepted; the check fails only if a segment is reported with an end
    // beyond 101. The call stands left of && so that a and b are filled before they are read.
    EXPECT_FALSE(g.SegmentPixels(0, 0, kInf, kInf, a, b) && (a.x > 101 || b.x > 101));
    // ToPoint stays within the X11 coordinate range.
    GrpPoint p = g.ToPoint(1e300, -1e300);
    EXPECT_LT(p.x, 32767);
    EXPECT_GT(p.y, -32768);
}

TEST(GrpGrid, Positions) {
    auto v = CGrp::GridPositions(0.35, 1, 0.1, false, 1000);
    // The first line is the first multiple of the step inside the range, 0.4, and the last is the
    // upper end: 0.4, 0.5 and so on to 1.0 make seven.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_NEAR(v.front(), 0.4, 1e-12);
    EXPECT_NEAR(v.back(), 1.0, 1e-12);

    v = CGrp::GridPositions(-1, 1, 0.2, false, 1000);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_NEAR(v.front(), -1.0, 1e-12);
    EXPECT_NEAR(v.back(), 1.0, 1e-12);
    // Zero must appear exactly once where the range crosses it. The comparison allows for a
    // rounding remainder instead of an exact 0.
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](double g) { return std::fabs(g) < 1e-12; }), 1);

    v = CGrp::GridPositions(-1, 0, 1, false, 1000); // both ends of a negative range
    EXPECT_EQ(v, (std::vector<double>{-1, 0}));
    EXPECT_TRUE(CGrp::GridPositions(-1, 0, 1, true, 1000).empty()); // y: range == step
    // At twice the step the y rule no longer applies, and both ends are included.
    EXPECT_EQ(CGrp::GridPositions(0, 2, 1, true, 1000), (std::vector<double>{0, 1, 2}));

    for (double bad : {0.0, -0.1, kNaN, kInf})
        EXPECT_TRUE(CGrp::GridPositions(0, 1, bad, false, 1000).empty()) << bad;
    // Never more lines than allowed, and the loop ends for a step lost in rounding.
    EXPECT_EQ(CGrp::GridPositions(0, 1e9, 1, false, 100).size(), 100u);
    // Doubles near 1e20 are 16384 apart, so adding 1 changes nothing. A loop that waits for its
    // position to pass the end would never stop; the limit of 100 has to hold here too.
    EXPECT_LE(CGrp::GridPositions(1e20, 1e20 + 10, 1, false, 100).size(), 100u);
}

TEST(GrpGrid, StepZeroTakesTheGridStepAndPixelsCapTheCount) {
    CGrp g = MakeGrp({0, 0, 50, 40}, 0, 0, 10, 1);
    // Step 0 means "choose one": 10 / 10 gives 1 for x and 1 / 10 gives 0.1 for y, and each makes
    // 11 lines with both ends.
    auto xs = g.XGridPositions(0);
    EXPECT_EQ(xs.size(), 11u);
    auto ys = g.YGridPositions(0);
    EXPECT_EQ(ys.size(), 11u);
    // A step of 1e-6 would ask for ten million lines. The cap is one line per pixel plus one: 51
    // for the width of 50, 41 for the height of 40.
    EXPECT_LE(g.XGridPositions(1e-6).size(), 51u);
    EXPECT_LE(g.YGridPositions(1e-9).size(), 41u);
}

TEST(GrpLabels, LabelFitsTestsOnlyTheFirstTwo) {
    GrpRect first, second;
    // The calls build on each other: index 0 stores its box in first and index 1 in second, and
    // later indices are compared with these two.
    EXPECT_TRUE(CGrp::LabelFits(0, first, second, {0, 0, 10, 10}));
    EXPECT_TRUE(CGrp::LabelFits(1, first, second, {20, 0, 30, 10}));
    EXPECT_FALSE(CGrp::LabelFits(2, first, second, {5, 5, 15, 15}));   // meets label 0
    EXPECT_FALSE(CGrp::LabelFits(2, first, second, {25, 5, 35, 15}));  // meets label 1
    EXPECT_TRUE(CGrp::LabelFits(2, first, second, {40, 0, 50, 10}));
    // The box of label 2 was not remembered, so overlapping it does not matter.
    EXPECT_TRUE(CGrp::LabelFits(3, first, second, {45, 0, 55, 10}));   // meets only label 2
    // This box shares the edge x = 10 with label 0 and x = 20 with label 1.
    EXPECT_TRUE(CGrp::LabelFits(3, first, second, {10, 0, 20, 10}));   // touching is not meeting
    EXPECT_EQ(first, (GrpRect{0, 0, 10, 10}));
}

TEST(GrpLabels, SecondMapping) {
    CGrp g = MakeGrp({0, 0, 100, 100}, 0, -1, 1, 1, 1);
    CGrp same = MakeGrp({0, 0, 100, 100}, 0, 0, 1, 100, 1);
    CGrp opposite = MakeGrp({0, 0, 100, 100}, 0, 0, 1, 100, 0);
    struct Case {
        double v, same, opposite;
    } cases[] = {{-1, 0, 100}, {0, 50, 50}, {1, 100, 0}, {0.5, 75, 25}};
    // SecondValue finds the value of the other scale at the same height. For 0.5 the fraction is
    // (0.5 + 1) / 2 = 0.75, so 75 on a scale of 0 to 100 running the same way and 25 on one
    // running the opposite way.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(g.SecondValue(c.v, same), c.same) << c.v;
        EXPECT_DOUBLE_EQ(g.SecondValue(c.v, opposite), c.opposite) << c.v;
    }
}

TEST(GrpLabels, XLayout) {
    CGrp g = MakeGrp({100, 50, 300, 150}, 0, 0, 10, 1);
    CDataFormat f(CDataFormat::KindFixed, 0);
    auto labels = g.LayoutXLabels(f, 1, 5, "s", std::nullopt, true, true, FixedExtent);
    // ends 0 and 10, then the multiples 0, 5, 10
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0].text, " 0");
    // The unit is appended to the label of the upper end; the label for 5 goes without it.
    EXPECT_EQ(labels[1].text, " 10 s");
    EXPECT_EQ(labels[3].text, " 5");
    EXPECT_TRUE(labels[0].drawn);
    EXPECT_TRUE(labels[1].drawn);
    EXPECT_FALSE(labels[2].drawn); // 0 again, on top of the first
    EXPECT_TRUE(labels[3].drawn);
    // 10 again, on top of label 1. Hidden labels stay in the result with drawn false, so the
    // indices do not shift.
    EXPECT_FALSE(labels[4].drawn);
    // Tick below the plot, label centred under it.
    const int t = 10 / 3;
    // x = 5 is halfway across, 100 + 100 = 200, and the tick starts 2 pixels below the bottom edge
    // at 150. Its length t is a third of the text height, 3.
    EXPECT_EQ(labels[3].tickFrom, (GrpPoint{200, 152}));
    EXPECT_EQ(labels[3].tickTo, (GrpPoint{200, 152 + t}));
    // " 5" is two characters, 12 pixels wide, so the box reaches 6 to each side of the tick.
    EXPECT_EQ(labels[3].box, (GrpRect{200 - 6, 152 + t + 2, 200 + 6, 152 + t + 12}));
    // Above the plot the label's bottom is 2 pixels above the tick.
    auto top = g.LayoutXLabels(f, 2, 5, "", std::nullopt, true, false, FixedExtent);
    // With the ends flag off only the multiples 0, 5 and 10 remain, so index 1 is the 5.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[1].tickTo, (GrpPoint{200, 48 - t}));
    EXPECT_EQ(top[1].box.bottom, 48 - t - 2);
    // Unsigned labels print magnitudes.
    CGrp n = MakeGrp({0, 0, 200, 100}, -10, 0, 0, 1);
    auto neg = n.LayoutXLabels(f, 1, 10, "", std::nullopt, false, false, FixedExtent);
    ASSERT_EQ(neg.size(), 2u);
    EXPECT_EQ(neg[0].text, " 10");
    // A step <= 0 labels nothing but the ends.
    EXPECT_EQ(g.LayoutXLabels(f, 1, -1, "", std::nullopt, true, true, FixedExtent).size(), 2u);
    EXPECT_TRUE(g.LayoutXLabels(f, 1, -1, "", std::nullopt, true, false, FixedExtent).empty());
}

TEST(GrpLabels, YLayoutWithClampAndSecondScale) {
    CGrp g = MakeGrp({100, 50, 300, 150}, 0, -1, 1, 1, 1);
    CDataFormat f(CDataFormat::KindFixed, 1);
    auto labels = g.LayoutYLabels(f, 1, 1, "V", false, nullptr, nullptr, FixedExtent);
    // ymin, ymax, then -1, 0, 1
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0].text, "-1.0V");
    EXPECT_EQ(labels[1].text, " 1.0V");
    EXPECT_TRUE(labels[3].drawn);
    EXPECT_EQ(labels[3].text, " 0.0V");
    const int h = 5, w = 3;
    // Index 3 is the value 0, in the middle of the plot at y = 100. The tick starts 2 pixels left
    // of the edge at 100.
    EXPECT_EQ(labels[3].tickFrom, (GrpPoint{98, 100}));
    EXPECT_EQ(labels[3].tickTo, (GrpPoint{98 - w, 100}));
    // Five characters make 30 pixels. The box ends 2 pixels before the tick and runs from 95 to
    // 105, centred on y = 100.
    EXPECT_EQ(labels[3].box, (GrpRect{98 - w - 2 - 30, 100 + h - 10, 98 - w - 2, 100 + h}));
    // Clamped: the bottom label stays within the plot's height.
    auto clamped = g.LayoutYLabels(f, 1, 1, "V", true, nullptr, nullptr, FixedExtent);
    // Unclamped, this box would reach 150 + 5 = 155.
    EXPECT_EQ(clamped[0].box.bottom, 150);
    // The top label is pushed down until its upper edge meets the plot's top: 50 + 10 = 60, where
    // centring would give 55.
    EXPECT_EQ(clamped[1].box.bottom, 50 + 2 * h);
    // Range equal to the step: the ends only.
    CGrp e = MakeGrp({0, 0, 100, 100}, 0, 0, 1, 2, 1);
    EXPECT_EQ(e.LayoutYLabels(f, 1, 2, "", false, nullptr, nullptr, FixedExtent).size(), 2u);
    // Right side with a second scale.
    CGrp second = MakeGrp({100, 50, 300, 150}, 0, 0, 1, 100, 1);
    CDataFormat f0(CDataFormat::KindFixed, 0);
    auto right = g.LayoutYLabels(f, 2, 1, "", false, &second, &f0, FixedExtent);
    ASSERT_EQ(right.size(), 5u);
    // Positions come from the first scale and texts from the second: 0 is the middle of -1 to 1,
    // so the label reads 50, in the second format.
    EXPECT_EQ(right[3].text, " 50");
    EXPECT_EQ(right[3].tickFrom, (GrpPoint{302, 100}));
    EXPECT_EQ(right[3].box.left, 302 + w + 2);
}

TEST(GrpDots, LinePixelsAndTheSharedCounter) {
    auto px = CGrp::LinePixels({0, 0}, {4, 2});
    // The longer axis sets the count: x runs from 0 to 3. Leaving out the end keeps a point shared
    // by two joined segments from being counted twice.
    ASSERT_EQ(px.size(), 4u); // last pixel excluded
    EXPECT_EQ(px.front(), (GrpPoint{0, 0}));
    EXPECT_TRUE(CGrp::LinePixels({3, 3}, {3, 3}).empty());
    EXPECT_EQ(CGrp::LinePixels({0, 5}, {0, 0}).size(), 5u);
    // Screen: every second dot; the counter is shared and never reset.
    while (!CGrp::NextDot(false)) {
    }
    // The loop above stops right after a set dot, whatever earlier calls left in the counter, so
    // the next two results are known.
    EXPECT_FALSE(CGrp::NextDot(false));
    EXPECT_TRUE(CGrp::NextDot(false));
    int set = 0;
    // Aligns the counter again for the printing pattern. Of the 15 calls after a set dot only the
    // eighth is set; a 16th would be set too.
    while (!CGrp::NextDot(true)) {
    }
    for (int i = 0; i < 15; ++i)
        set += CGrp::NextDot(true) ? 1 : 0;
    EXPECT_EQ(set, 1); // printing: every eighth
}
