/*
 * Maps world values to pixels for one plot area and works out clipped segments, grid positions,
 * label boxes and dotted-line pixels without drawing. SetPlotRect and SetScale may come in either
 * order; each recomputes the scale factors and the valid flag, and the mapping stays invalid until
 * both have given usable values. The segment, grid and label methods check that flag first and
 * return nothing when it is unset. Label layout takes its values from the grid positions and
 * measures text through a callback, so it needs no device context.
 */
#include "monitor/logic/CGrp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

void CGrp::SetPlotRect(const GrpRect& r) {
    m_Left = r.left;
    m_Top = r.top;
    m_Width = r.right - r.left;
    m_Height = r.bottom - r.top;
    m_Area = r;
    UpdateValid();
}

void CGrp::SetScale(double xmin, double ymin, double xmax, double ymax, int flipY, int flipX) {
    m_XMin = xmin;
    m_YMin = ymin;
    m_XMax = xmax;
    m_YMax = ymax;
    m_FlipY = flipY;
    m_FlipX = flipX;
    // A flipped axis is mapped by negating its values, so the origin becomes the negated maximum.
    // For 0 to 10 flipped, the origin is -10: value 10 maps to offset 0 and value 0 to the far
    // edge.
    m_XOrg = flipX ? -xmax : xmin;
    m_YOrg = flipY ? -ymax : ymin;
    UpdateValid();
}

void CGrp::UpdateValid() {
    // Both cases come to maximum minus minimum; flipped, it is -min - (-max).
    double xr = (m_FlipX ? -m_XMin : m_XMax) - m_XOrg;
    double yr = (m_FlipY ? -m_YMin : m_YMax) - m_YOrg;
    m_XScale = xr != 0.0 ? std::fabs(m_Width / xr) : 0.0;
    m_YScale = yr != 0.0 ? std::fabs(m_Height / yr) : 0.0;
    m_Valid = std::isfinite(m_XMin) && std::isfinite(m_XMax) && std::isfinite(m_YMin) &&
              std::isfinite(m_YMax) && std::isfinite(m_XScale) && std::isfinite(m_YScale) &&
              m_XScale > 0.0 && m_YScale > 0.0 && m_Width > 0 && m_Height > 0;
    // An infinite or NaN factor is zeroed because the scale fields are public and MapX and MapY
    // use them without checking validity.
    if (!m_Valid) {
        if (!std::isfinite(m_XScale)) m_XScale = 0.0;
        if (!std::isfinite(m_YScale)) m_YScale = 0.0;
    }
}

bool CGrp::ClipSegment(double& x1, double& y1, double& x2, double& y2) const {
    // NaN would fail every comparison below and pass through as if inside.
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return false;
    const double xmin = m_Left - 1.0, xmax = m_Left + m_Width + 1.0;
    const double ymin = m_Top - 1.0, ymax = m_Top + m_Height + 1.0;
    double dx = x2 - x1, dy = y2 - y1;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        // infinite ends: bring them into a finite band first
        x1 = std::clamp(x1, -1e300, 1e300);
        x2 = std::clamp(x2, -1e300, 1e300);
        y1 = std::clamp(y1, -1e300, 1e300);
        y2 = std::clamp(y2, -1e300, 1e300);
        dx = (x2 / 2 - x1 / 2) * 2;
        dy = (y2 / 2 - y1 / 2) * 2;
    }
    // t0 and t1 bound the visible part of the segment as fractions of its length. For a plot from
    // 0 to 100 and a level line from x = -50 to 150, the grown left edge -1 gives t0 = 49/200 and
    // the right edge 101 gives t1 = 151/200, so the ends become -1 and 101.
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and dividing would be by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double r = q[i] / p[i];
        // A negative p means the segment enters across this edge, which can raise t0; a positive
        // one means it leaves, which can lower t1. Once the two cross, nothing is visible.
        if (p[i] < 0.0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
    }
    double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    double nx2 = x1 + t1 * dx, ny2 = y1 + t1 * dy;
    // Rounding in the products can put an end slightly past the edge, so the ends are clamped once
    // more.
    x1 = std::clamp(nx1, xmin, xmax);
    y1 = std::clamp(ny1, ymin, ymax);
    x2 = std::clamp(nx2, xmin, xmax);
    y2 = std::clamp(ny2, ymin, ymax);
    return true;
}

bool CGrp::SegmentPixels(double x1, double y1, double x2, double y2, GrpPoint& a, GrpPoint& b) const {
    if (!m_Valid)
        return false;
    // MapX and MapY are used because they do not clamp; clamping the ends one by one, as ToPoint
    // does, would change the slope of a line that leaves the plot.
    double ax = MapX(x1), ay = MapY(y1), bx = MapX(x2), by = MapY(y2);
    if (!ClipSegment(ax, ay, bx, by))
        return false;
    // Truncating the offset from the plot edge, not the absolute position, matches PixelX and
    // PixelY. Clipping has already made the values small enough for int.
    a = {m_Left + static_cast<int>(ax - m_Left), m_Top + static_cast<int>(ay - m_Top)};
    b = {m_Left + static_cast<int>(bx - m_Left), m_Top + static_cast<int>(by - m_Top)};
    return !(a == b);
}

// From 3 to 12 with step 5, p runs 3, 8, 13 and gives 0, 5, 10; 0 lies below the minimum, so 5 and
// 10 remain. The next p, 18, is past the limit of 17.
std::vector<double> CGrp::GridPositions(double min, double max, double step, bool yRule, std::size_t maxLines) {
    std::vector<double> out;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(min) || !std::isfinite(max) || maxLines == 0)
        return out;
    if (yRule && max - min == step)
        return out;
    const double limit = max + step;
    // The count limit also ends the walk when the step is too small to change p at all.
    for (std::size_t k = 0; k <= maxLines + 2; ++k) {
        // Each p is computed from k, so rounding errors do not add up along the axis.
        double p = min + static_cast<double>(k) * step;
        if (!(p <= limit))
            break;
        // The small addend saves multiples that divide to just under an integer: 0.3 / 0.1 comes
        // out slightly below 3 and would otherwise floor to 2.
        double g = step * std::floor(p / step + 1e-10);
        if (min <= g && g <= max && (out.empty() || out.back() != g)) {
            out.push_back(g);
            if (out.size() >= maxLines)
                break;
        }
    }
    return out;
}

std::vector<double> CGrp::XGridPositions(double step) const {
    if (!m_Valid)
        return {};
    // A step of 0 asks for an automatic one: a range of 37 gives 3.7 per division, rounded up to
    // 5.
    if (step == 0.0)
        step = CalcGridStep(m_XMax - m_XMin, 10);
    return GridPositions(m_XMin, m_XMax, step, false, static_cast<std::size_t>(m_Width) + 1);
}

std::vector<double> CGrp::YGridPositions(double step) const {
    if (!m_Valid)
        return {};
    if (step == 0.0)
        step = CalcGridStep(m_YMax - m_YMin, 10);
    return GridPositions(m_YMin, m_YMax, step, true, static_cast<std::size_t>(m_Height) + 1);
}

// The index counts the labels of one side, so callers start again at 0 with fresh boxes for each
// side.
bool CGrp::LabelFits(int index, GrpRect& first, GrpRect& second, const GrpRect& box) {
    if (index == 0) {
        first = box;
        return true;
    }
    if (index == 1) {
        second = box;
        return true;
    }
    return !box.Intersects(first) && !box.Intersects(second);
}

double CGrp::SecondValue(double v, const CGrp& second) const {
    double range = m_YMax - m_YMin;
    if (range == 0.0 || !std::isfinite(range))
        return second.m_YMin;
    double sr = second.m_YMax - second.m_YMin;
    // Scales flipped alike are matched from their minimum, opposite ones from this scale's
    // maximum. For 0 to 10 against 0 to 100, v = 3 gives 30 in the first case and 70 in the
    // second.
    if ((m_FlipY != 0) == (second.m_FlipY != 0))
        return second.m_YMin + sr / range * (v - m_YMin);
    return second.m_YMin + std::fabs(v - m_YMax) * sr / range;
}

std::vector<GrpLabel> CGrp::LayoutXLabels(const CDataFormat& format, int sides, double step,
                                          const std::string& endText, std::optional<std::time_t> startTime,
                                          bool signedValues, bool endLabels, const TextExtentFn& extent) const {
    std::vector<GrpLabel> out;
    if (!m_Valid || !extent)
        return out;
    if (step == 0.0)
        step = CalcGridStep(m_XMax - m_XMin, 10);
    std::vector<double> values;
    // The ends go in first so that they take index 0 and 1 in LabelFits; grid labels then give way
    // to them. Without end labels the first two grid values take that role.
    if (endLabels) {
        values.push_back(m_XMin);
        values.push_back(m_XMax);
    }
    for (double g : GridPositions(m_XMin, m_XMax, step, false, static_cast<std::size_t>(m_Width) + 1))
        values.push_back(g);

    const int t = extent("0").cy / 3;
    const int bottom = m_Top + m_Height;
    for (int side = 0; side < 2; ++side) {
        if (!(sides & (1 << side)))
            continue;
        GrpRect first, second;
        int index = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            double v = values[i];
            if (!(m_XMin <= v && v <= m_XMax))
                continue;
            GrpLabel l;
            l.value = v;
            l.text = format.Format(signedValues ? v : std::fabs(v), startTime, v == m_XMin);
            // Position 1 is the axis maximum because of the push order above, so the end text
            // joins that label on both sides.
            if (endLabels && i == 1) {
                l.text += ' ';
                l.text += endText;
            }
            int px = ToPoint(v, m_YMin).x;
            GrpSize sz = extent(l.text);
            int lx = px - sz.cx / 2;
            if (side == 0) {
                // With a digit height of 12 the tick is 4 long, and the text starts 8 below the
                // plot: gap 2, tick 4, gap 2.
                l.tickFrom = {px, bottom + 2};
                l.tickTo = {px, bottom + 2 + t};
                int ly = bottom + 2 + t + 2;
                l.box = {lx, ly, lx + sz.cx, ly + sz.cy};
            } else {
                l.tickFrom = {px, m_Top - 2};
                l.tickTo = {px, m_Top - 2 - t};
                int lb = m_Top - 2 - t - 2;
                l.box = {lx, lb - sz.cy, lx + sz.cx, lb};
            }
            // A refused label is still returned with its tick filled in and drawn set to false.
            l.drawn = LabelFits(index, first, second, l.box);
            ++index;
            out.push_back(std::move(l));
        }
    }
    return out;
}

std::vector<GrpLabel> CGrp::LayoutYLabels(const CDataFormat& format, int sides, double step,
                                          const std::string& unit, bool clamp, const CGrp* second,
                                          const CDataFormat* secondFormat, const TextExtentFn& extent) const {
    std::vector<GrpLabel> out;
    if (!m_Valid || !extent)
        return out;
    if (step == 0.0)
        step = CalcGridStep(m_YMax - m_YMin, 10);
    // A grid multiple equal to an end repeats that label; its box meets the stored one, so
    // LabelFits refuses it.
    std::vector<double> values{m_YMin, m_YMax};
    for (double g : GridPositions(m_YMin, m_YMax, step, true, static_cast<std::size_t>(m_Height) + 1))
        values.push_back(g);

    const GrpSize zero = extent("0");
    const int h = zero.cy / 2;
    const int w = zero.cx / 2;
    const int right = m_Left + m_Width;
    for (int side = 0; side < 2; ++side) {
        if (!(sides & (1 << side)))
            continue;
        GrpRect first, secondBox;
        int index = 0;
        for (double v : values) {
            if (!(m_YMin <= v && v <= m_YMax))
                continue;
            GrpLabel l;
            l.value = v;
            // Tick and box stay at the height of v on this scale; the text alone shows the second
            // scale's value.
            if (side == 1 && second) {
                const CDataFormat& f = secondFormat ? *secondFormat : format;
                l.text = f.Format(SecondValue(v, *second)) + unit;
            } else {
                l.text = format.Format(v) + unit;
            }
            int u = ToPoint(m_XMin, v).y;
            GrpSize sz = extent(l.text);
            int lb = u + h;
            // Keeps the text's lower edge inside the plot area. The max holds the upper bound at
            // or above the lower one, as std::clamp requires, even when the area is shorter than a
            // digit.
            if (clamp)
                lb = std::clamp(lb, m_Area.top + 2 * h, std::max(m_Area.bottom, m_Area.top + 2 * h));
            if (side == 0) {
                l.tickFrom = {m_Left - 2, u};
                l.tickTo = {m_Left - 2 - w, u};
                int lr = m_Left - 2 - w - 2;
                l.box = {lr - sz.cx, lb - sz.cy, lr, lb};
            } else {
                l.tickFrom = {right + 2, u};
                l.tickTo = {right + 2 + w, u};
                int ll = right + 2 + w + 2;
                l.box = {ll, lb - sz.cy, ll + sz.cx, lb};
            }
            l.drawn = LabelFits(index, first, secondBox, l.box);
            ++index;
            out.push_back(std::move(l));
        }
    }
    return out;
}

// Walks in whole steps with an error term (Bresenham). From (0,0) to (4,2) it gives (0,0), (1,1),
// (2,1), (3,2). Leaving out the end lets joined segments share a corner without visiting it twice;
// equal ends give an empty list.
std::vector<GrpPoint> CGrp::LinePixels(GrpPoint a, GrpPoint b) {
    std::vector<GrpPoint> out;
    // 64-bit differences cannot overflow for int coordinates; dy is held negative so that one
    // error term serves both axes.
    long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
    long long dy = -std::llabs(static_cast<long long>(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1;
    int sy = a.y < b.y ? 1 : -1;
    long long err = dx + dy;
    int x = a.x, y = a.y;
    out.reserve(static_cast<std::size_t>(std::max(dx, -dy)));
    while (!(x == b.x && y == b.y)) {
        out.push_back({x, y});
        long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return out;
}

// The count carries on from one call to the next, so a dot pattern continues across segments.
// Starting from 0, the screen sequence is set, skip, set; printing sets one dot and skips seven.
bool CGrp::NextDot(bool printing) {
    static std::atomic<unsigned> counter{0};
    unsigned c = counter.load(std::memory_order_relaxed);
    bool set = c == 0;
    counter.store((c + 1) % (printing ? 8u : 2u), std::memory_order_relaxed);
    return set;
}
