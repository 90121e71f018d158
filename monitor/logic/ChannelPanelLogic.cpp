/*
 * Computes what a chart panel shows as plain rectangles, points, font heights and strings, and
 * leaves the drawing to the caller. A panel cell is narrowed to its plot first, and the title,
 * digit and label boxes are placed from that plot. For a trace, the row from TraceFirstRow serves
 * as the first row of EnvelopePoints, which maps ring rows to pixels through the CGrp. No state is
 * kept between calls; the point functions clear their output, while the box functions append to
 * theirs.
 */
#include "monitor/logic/ChannelPanelLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/CChCnd.h"
#include "model/NumText.h"

// The margins left here are the pixels that EdgeBoxes fills, so both must change together. A cell
// of (0, 0, 100, 50) gives (1, 1, 97, 47). Nothing is clamped: a cell under 4 pixels gives
// inverted edges.
GrpRect PlotRectOf(const GrpRect& panel)
{
    return GrpRect{panel.left + 1, panel.top + 1, panel.right - 3, panel.bottom - 3};
}

namespace {

// Only the right edge is cut to the plot. The bottom may lie below a low plot, so
// DigitPanelGeometry and LabelBox limit it themselves.
GrpRect TitleBox(const GrpRect& plot, GrpSize extent)
{
    GrpRect t{plot.left + 2, plot.top + 2, plot.left + 2 + std::max(extent.cx, 0),
              plot.top + 2 + std::max(extent.cy, 0)};
    t.right = std::min(t.right, plot.right);
    return t;
}

} // namespace

SPanelGeometry WavePanelGeometry(const GrpRect& panel, GrpSize titleExtent, GrpSize digitsExtent)
{
    SPanelGeometry g;
    g.plot = PlotRectOf(panel);
    g.title = TitleBox(g.plot, titleExtent);
    // The measured text has 11 characters: an extent 66 wide gives c = 6 and a digit box of 216
    // pixels before the cut.
    const int c = std::max(digitsExtent.cx, 0) / 11;
    const int k = std::max(digitsExtent.cy, 0);
    g.digit.left = g.plot.left;
    g.digit.right = std::min(g.plot.left + 36 * c, g.plot.right);
    g.digit.top = std::max(g.plot.top, g.plot.bottom - 4 * k);
    g.digit.bottom = g.plot.bottom;
    return g;
}

SPanelGeometry DigitPanelGeometry(const GrpRect& panel, GrpSize titleExtent)
{
    SPanelGeometry g;
    g.plot = PlotRectOf(panel);
    g.title = TitleBox(g.plot, titleExtent);
    g.digit = g.plot;
    g.digit.top = std::min(g.title.bottom + 2, g.plot.bottom);
    return g;
}

std::string WavePanelTitle(const std::string& name, const CChCnd& ch, const CDataFormat& format)
{
    return name + "," + ch.GetRangeText() + ",(" + format.Format(ch.SEPCHART.m_Min) + "," +
           format.Format(ch.SEPCHART.m_Max) + ")" + ch.GetPhyUnit();
}

std::string DigitPanelTitle(const std::string& name, const CChCnd& ch)
{
    return name + "  " + ch.GetPhyUnit();
}

SPanelFontSizes FixedFontSizes(int layout, GrpSize panel, GrpSize screen)
{
    // Multiplying instead of dividing avoids rounding: on a 1920 x 1080 screen the panel must be
    // at least 480 x 135. A screen size of 0 counts as not large.
    const bool large = screen.cy > 0 && screen.cx > 0 && panel.cy * 8 >= screen.cy && panel.cx * 4 >= screen.cx;
    const int d = large ? 12 : 10;
    SPanelFontSizes f;
    f.small = d;
    switch (layout) {
    case 1: f.value = d; f.limits = d * 3 / 2; break;
    case 2: f.value = 3 * d; f.limits = d; break;
    default: f.value = d * 3 / 2; f.limits = d; break;
    }
    return f;
}

// Integer steps for a height of 160: h = 20; layout 1 gives limits 70 * 7 / 8 = 61, layout 2 a
// value height of 140 * 7 / 8 = 122, other layouts 100 * 7 / 8 = 87. valueWidth is not raised to 1
// at the end, because 0 there means the font's own width.
SPanelFontSizes RelativeFontSizes(int layout, GrpSize panel)
{
    const int H = std::max(panel.cy, 0);
    const int h = H / 8;
    SPanelFontSizes f;
    f.small = h;
    switch (layout) {
    case 1: f.limits = ((H - h) / 2) * 7 / 8; f.value = h; break;
    case 2: f.limits = h; f.value = (H - h) * 7 / 8; break;
    default: f.limits = h; f.value = (H - 3 * h) * 7 / 8; break;
    }
    f.valueWidth = std::max(panel.cx, 0) / 12;
    // A font needs at least one pixel.
    f.small = std::max(f.small, 1);
    f.value = std::max(f.value, 1);
    f.limits = std::max(f.limits, 1);
    return f;
}

// With t0 = 0, dt = 0.5 and t = 3.2 the quotient 6.4 becomes row 6, and row 5 is returned so that
// the line into the first visible row is drawn too.
std::int64_t TraceFirstRow(double t, double t0, double dt, std::int64_t newest)
{
    if (newest < 0 || !(dt > 0.0) || !std::isfinite(dt) || !std::isfinite(t) || !std::isfinite(t0))
        return 0;
    const double r = std::trunc((t - t0) / dt);
    if (!(r > 0.0))
        return 0;
    // Compared as double before the cast, because converting a value beyond the int64 range is
    // undefined.
    const std::int64_t row = r >= static_cast<double>(newest) ? newest : static_cast<std::int64_t>(r);
    return std::max<std::int64_t>(row - 1, 0);
}

namespace {

bool RowsUsable(const CGrp& map, const CMonitorRingBuf& ring, int dataIndex, std::int64_t first)
{
    return map.IsValid() && dataIndex >= 0 && dataIndex < ring.GetChannels() && first >= 0 &&
           first <= ring.GetNewestIndex();
}

} // namespace

void RowPolyline(const CGrp& map, const CMonitorRingBuf& ring, int dataIndex, std::int64_t first,
                 std::vector<GrpPoint>& out)
{
    out.clear();
    if (!RowsUsable(map, ring, dataIndex, first))
        return;
    const std::int64_t newest = ring.GetNewestIndex();
    out.reserve(static_cast<std::size_t>(2 * (newest - first + 1)));
    for (std::int64_t i = first; i <= newest; ++i) {
        const SMinMax& v = ring.GetRow(i)[dataIndex];
        const double x = ring.GetRowTime(i);
        out.push_back(map.ToPoint(x, v.min));
        out.push_back(map.ToPoint(x, v.max));
    }
}

// Rows are folded into the open column until the pixel x changes, then flush writes that column.
// Rows with pixel heights (min 50, max 40) and (min 60, max 45) in one column give 50, 60, 40, 45.
// Entry and exit are kept so that the lines to the neighbouring columns match the per-row
// polyline.
void EnvelopePoints(const CGrp& map, const CMonitorRingBuf& ring, int dataIndex, std::int64_t first,
                    std::vector<GrpPoint>& out)
{
    out.clear();
    if (!RowsUsable(map, ring, dataIndex, first))
        return;
    const std::int64_t newest = ring.GetNewestIndex();
    // One column: the entry (first row's minimum), the two extremes, the exit (last
    // row's maximum). Pixel y grows downward; which extreme comes first does not matter
    // for the pixels, both lie on the column's vertical line.
    int colX = 0;
    int entryY = 0, exitY = 0, lowY = 0, highY = 0;
    bool open = false;
    auto flush = [&] {
        auto add = [&](int y) {
            const GrpPoint p{colX, y};
            if (out.empty() || !(out.back() == p))
                out.push_back(p);
        };
        add(entryY);
        add(lowY);
        add(highY);
        add(exitY);
    };
    ring.ForEachRow(first, newest, [&](const SMinMax* row, std::int64_t i) {
        const SMinMax& v = row[dataIndex];
        const int px = map.PixelX(ring.GetRowTime(i));
        const GrpPoint a{px, map.PixelY(v.min)};
        const GrpPoint b{px, map.PixelY(v.max)};
        // colX starts at 0, which can be a real column, so without open the first row could be
        // merged with unset extremes.
        if (!open || a.x != colX) {
            if (open)
                flush();
            open = true;
            colX = a.x;
            entryY = a.y;
            lowY = std::max(a.y, b.y);
            highY = std::min(a.y, b.y);
        } else {
            lowY = std::max({lowY, a.y, b.y});
            highY = std::min({highY, a.y, b.y});
        }
        exitY = b.y;
    });
    if (open)
        flush();
    // A single point draws nothing; keep the pair so that the caller's polyline has a
    // segment, as the per-row polyline would.
    if (out.size() == 1)
        out.push_back(out.front());
}

bool OutOfScale(const SMinMax& running, const CScale& configured)
{
    // Fails for min > max and for NaN alike. Values equal to a limit are in scale: against 0 to
    // 10, a running range of 0 to 10 passes and 0 to 10.1 is out.
    if (!(running.min <= running.max))
        return false;
    return running.max > configured.m_Max || !(running.min >= configured.m_Min);
}

SDigitTexts DigitTexts(const std::optional<SValueEntry>& entry, const CDataFormat& format)
{
    SDigitTexts t;
    if (!entry)
        return t;
    if (entry->min <= entry->max) {
        t.max = format.Format(entry->max);
        t.min = format.Format(entry->min);
    }
    t.cur = format.Format(entry->cur);
    return t;
}

std::optional<CScale> AutoScaleRows(const CMonitorRingBuf& ring, int dataIndex)
{
    if (dataIndex < 0 || dataIndex >= ring.GetChannels() || ring.GetCount() <= 0)
        return std::nullopt;
    // The inverted start values mean nothing found yet: without a finite value mn stays above mx,
    // and the check after the loop returns none.
    double mn = std::numeric_limits<double>::infinity();
    double mx = -std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i <= ring.GetNewestIndex(); ++i) {
        const SMinMax& v = ring.GetRow(i)[dataIndex];
        for (double d : {v.min, v.max}) {
            if (!std::isfinite(d))
                continue;
            mn = std::min(mn, d);
            mx = std::max(mx, d);
        }
    }
    if (!(mn <= mx))
        return std::nullopt;
    // A signal constant at 3 gets the range -2 to 8, since a zero range has no usable step.
    if (mx == mn) {
        mx += 5.0;
        mn -= 5.0;
    }
    return CScale(mn, mx, CGrp::CalcGridStep(mx - mn, 5), 1);
}

// ---- boxes ----------------------------------------------------------------------------

namespace {

// Rectangles that do not meet give one of zero width or height, never an inverted one.
GrpRect Cut(const GrpRect& a, const GrpRect& b)
{
    GrpRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool HasArea(const GrpRect& r) { return r.right > r.left && r.bottom > r.top; }

} // namespace

void XGridBoxes(const CGrp& map, double xStep, const GrpRect& area, std::vector<GrpRect>& out)
{
    if (!map.IsValid())
        return;
    const GrpRect a = Cut(GrpRect{map.m_Left, map.m_Top, map.m_Left + map.m_Width, map.m_Top + map.m_Height}, area);
    if (!HasArea(a))
        return;
    for (double x : map.XGridPositions(xStep)) {
        const int px = map.ToPoint(x, map.m_YMin).x;
        if (px >= a.left && px < a.right)
            out.push_back(GrpRect{px, a.top, px + 1, a.bottom});
    }
}

void YGridBoxes(const CGrp& map, double yStep, const GrpRect& area, std::vector<GrpRect>& out)
{
    if (!map.IsValid())
        return;
    const GrpRect a = Cut(GrpRect{map.m_Left, map.m_Top, map.m_Left + map.m_Width, map.m_Top + map.m_Height}, area);
    if (!HasArea(a))
        return;
    for (double y : map.YGridPositions(yStep)) {
        const int py = map.ToPoint(map.m_XMin, y).y;
        if (py >= a.top && py < a.bottom)
            out.push_back(GrpRect{a.left, py, a.right, py + 1});
    }
}

void GridBoxes(const CGrp& map, double xStep, double yStep, const GrpRect& area, std::vector<GrpRect>& out)
{
    XGridBoxes(map, xStep, area, out);
    YGridBoxes(map, yStep, area, out);
}

// Each edge pixel belongs to exactly one box, so the colours can be filled in any order. The top
// right and bottom left corners go to light, the bottom right to shade. The face ring at right - 3
// and bottom - 3 starts where PlotRectOf ends. Under 4 pixels the rings would overlap.
void EdgeBoxes(const GrpRect& p, SEdgeBoxes& out)
{
    if (p.right - p.left < 4 || p.bottom - p.top < 4)
        return;
    // Outer ring.
    out.light.push_back(GrpRect{p.left, p.top, p.right, p.top + 1});
    out.light.push_back(GrpRect{p.left, p.top + 1, p.left + 1, p.bottom});
    out.shade.push_back(GrpRect{p.left + 1, p.bottom - 1, p.right, p.bottom});
    out.shade.push_back(GrpRect{p.right - 1, p.top + 1, p.right, p.bottom - 1});
    // Inner ring at the right and bottom.
    out.light.push_back(GrpRect{p.left + 1, p.bottom - 2, p.right - 1, p.bottom - 1});
    out.light.push_back(GrpRect{p.right - 2, p.top + 1, p.right - 1, p.bottom - 2});
    out.face.push_back(GrpRect{p.left + 1, p.bottom - 3, p.right - 2, p.bottom - 2});
    out.face.push_back(GrpRect{p.right - 3, p.top + 1, p.right - 2, p.bottom - 3});
}

// The horizontal boxes own the corners and the vertical ones run between them, so no pixel is
// filled twice.
void FrameBoxes(const GrpRect& r, std::vector<GrpRect>& out)
{
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    out.push_back(GrpRect{r.left, r.top, r.right, r.top + 1});
    out.push_back(GrpRect{r.left, r.bottom - 1, r.right, r.bottom});
    out.push_back(GrpRect{r.left, r.top + 1, r.left + 1, r.bottom - 1});
    out.push_back(GrpRect{r.right - 1, r.top + 1, r.right, r.bottom - 1});
}

// A title box that ends before the plot's corner gives an empty label; Cut keeps a tall title
// inside the plot.
GrpRect LabelBox(const GrpRect& plot, const GrpRect& title)
{
    GrpRect r{plot.left, plot.top, std::max(title.right, plot.left), std::max(title.bottom, plot.top)};
    return Cut(r, plot);
}
