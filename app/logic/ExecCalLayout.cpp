/*
 * Computes pixel rectangles, scales and bars for the calibration dialog as plain data, and does no
 * drawing except an XOR on a caller's RGB buffer. CalcCalLayout places panels and buttons from the
 * grid CalGrid picks. CalcCalPanel then works out one panel's areas and value scale, and CalBars
 * maps a record's statistics through that geometry into coloured rectangles that XorRect can
 * apply. CalRescale goes the other way, from a clicked point through the panel rectangles to the
 * ranges in the table. Rectangles are half-open: right and bottom lie just outside.
 */
#include "app/logic/ExecCalLayout.h"

#include <algorithm>
#include <cmath>

#include "model/Helpers.h"

void CalGrid(int n, int& rows, int& cols)
{
    n = std::clamp(n, 1, 12);
    if (n <= 6) {
        rows = 1;
        cols = n;
    } else {
        rows = 2;
        // Rounds up, so an odd count leaves the last cell of the second row empty: 7 gives (7 + 1)
        // / 2 = 4 columns.
        cols = (n + 1) / 2;
    }
}

SCalLayout CalcCalLayout(int n)
{
    SCalLayout l;
    // Repeats CalGrid's clamp because n also bounds the loop. At least one panel always exists,
    // which panels.back() relies on.
    n = std::clamp(n, 1, 12);
    CalGrid(n, l.rows, l.cols);
    for (int i = 0; i < n; ++i) {
        // Panels fill row by row inside a 5 pixel margin. With n = 7 there are 4 columns, so panel
        // 5 is in column 1, row 1, at left 155, top 335.
        const int left = 5 + kCalPanelWidth * (i % l.cols);
        const int top = 5 + kCalPanelHeight * (i / l.cols);
        const GrpRect p{left, top, left + kCalPanelWidth, top + kCalPanelHeight};
        l.panels.push_back(p);
        l.dataAreas.push_back({p.left, p.top, p.right, p.bottom - kCalButtonStrip});
        l.resetButtons.push_back({p.left + 5, p.bottom - 25, p.left + 70, p.bottom - 5});
        l.startButtons.push_back({p.right - 70, p.bottom - 25, p.right - 5, p.bottom - 5});
    }
    // OK and Cancel align with the last panel, not the dialog edge: with n = 7 that panel ends at
    // x = 455, while the client is 610 wide.
    const GrpRect& last = l.panels.back();
    const int y = last.bottom + 10;
    if (n == 1) {
        l.ok = {last.left, y, last.left + 50, y + 20};
        l.cancel = {last.right - 50, y, last.right, y + 20};
    } else {
        l.cancel = {last.right - 70, y, last.right, y + 20};
        l.ok = {last.right - 150, y, last.right - 80, y + 20};
        // Index of the bottom row's first panel: 0 for a single row, 4 for n = 7.
        const GrpRect& first = l.panels[static_cast<std::size_t>((l.rows - 1) * l.cols)];
        l.allBox = GrpRect{first.left + 5, first.bottom + 5, first.left + 70, first.bottom + 25};
    }
    // The extra 40 in height covers the top margin of 5, a gap of 10, the 20 pixel buttons and 5
    // below them.
    l.client = {kCalPanelWidth * l.cols + 10, kCalPanelHeight * l.rows + 40};
    return l;
}

std::string CalDialogTitle(int mode)
{
    switch (mode) {
    case 0: return "Calibration --- PCal ";
    case 2: return "Calibration --- Cal2";
    default: return "Calibration --- MCal ";
    }
}

SCalPanelGeometry CalcCalPanel(const GrpSize& panel, int mode, double range, int cx, int cy)
{
    SCalPanelGeometry g;
    const int right = panel.cx;
    const int bottom = panel.cy;
    g.name = {5, 10 + cy, right - 5, 10 + 2 * cy};
    const int side = mode == 2 ? 9 * cx : 6 * cx;
    const int sideRight = mode == 2 ? 9 * cx : 10 * cx;
    g.area = {side, g.name.bottom + cy, right - sideRight, bottom - (2 * cy + kCalButtonStrip)};
    // Bar clamps between top + 1 and bottom - 1, and std::clamp needs the lower limit not to
    // exceed the upper one, so the area keeps at least 2 pixels of height.
    if (g.area.bottom < g.area.top + 2)
        g.area.bottom = g.area.top + 2;
    g.mid = (g.area.left + g.area.right) / 2;
    g.meanText = {10, g.area.bottom + 5, right - 5 * cx, g.area.bottom + 5 + 2 * cy};
    g.unitText = {right - 5 * cx, g.meanText.top, right, g.meanText.bottom};
    // A zero, negative, NaN or infinite range falls back to 1.0, so the scale always spans a real
    // interval around zero.
    const double r = range > 0.0 && std::isfinite(range) ? range : 1.0;
    const GrpRect full{g.area.left, g.area.top, g.area.right, g.area.bottom};
    if (mode == 2) {
        g.scale.SetPlotRect({g.mid + 1, full.top, full.right, full.bottom});
        g.leftScale.SetPlotRect({full.left, full.top, g.mid, full.bottom});
        // Must keep the same rows and range as g.scale: Bar maps the left half's values through
        // g.scale too.
        g.leftScale.SetScale(0.0, -r, 1.0, r, 1, 0);
    } else {
        g.scale.SetPlotRect(full);
    }
    g.scale.SetScale(0.0, -r, 1.0, r, 1, 0);
    g.gridStep = CGrp::CalcGridStep(r, 10);
    return g;
}

namespace {

// A bar from value a to value b between x0 and x1, limited to the inside of the frame.
std::optional<GrpRect> Bar(const SCalPanelGeometry& g, int x0, int x1, double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    const double y1 = g.scale.MapY(std::max(a, b));
    const double y2 = g.scale.MapY(std::min(a, b));
    const double lo = g.area.top + 1;
    const double hi = g.area.bottom - 1;
    // A bar wholly outside the frame is dropped here; otherwise the clamps below would pin it to
    // the edge.
    if (y2 < lo || y1 >= hi)
        return std::nullopt;
    GrpRect r;
    r.left = std::max(x0, g.area.left + 1);
    r.right = std::min(x1, g.area.right - 1);
    r.top = static_cast<int>(std::clamp(std::floor(y1), lo, hi));
    // The added 1 makes the bottom exclusive, so equal values still show: y = 100.3 for both gives
    // rows 100 to 101, one pixel high.
    r.bottom = static_cast<int>(std::clamp(std::floor(y2) + 1.0, lo, hi));
    if (r.right <= r.left || r.bottom <= r.top)
        return std::nullopt;
    return r;
}

} // namespace

std::vector<SCalBar> CalBars(const SCalPanelGeometry& g, int mode, const CalChannelStat& s)
{
    std::vector<SCalBar> bars;
    if (s.count <= 0)
        return bars;
    auto add = [&](int x0, int x1, double a, double b, std::uint32_t colour) {
        if (auto r = Bar(g, x0, x1, a, b))
            bars.push_back({*r, colour});
    };
    // The left half ends where the right half begins, at mid + 1, so no column is XORed by both.
    const int l0 = g.area.left + 1, l1 = g.mid + 1;
    const int r0 = g.mid + 1, r1 = g.area.right;
    if (mode == 2) {
        add(l0, l1, s.min, s.max, kCalDarkGrey);
        add(l0, l1, s.blockMin, s.blockMax, kCalYellow);
    } else {
        add(l0, l1, 0.0, s.mean, kCalYellow);
    }
    add(r0, r1, s.min, s.max, kCalDarkGrey);
    add(r0, r1, s.blockMin, s.blockMax, kCalGreen);
    return bars;
}

void XorRect(unsigned char* rgb, int width, int height, const GrpRect& r, std::uint32_t colour)
{
    if (!rgb)
        return;
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, width);
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height);
    const unsigned char red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    for (int y = y0; y < y1; ++y) {
        // The offset is worked out in size_t, so a large image does not overflow int.
        unsigned char* p = rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0)) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] ^= red;
            p[1] ^= green;
            p[2] ^= blue;
        }
    }
}

std::vector<int> CalRescale(std::vector<CalChannelStat>& table, const std::vector<GrpRect>& panels, GrpPoint p,
                            bool smaller)
{
    std::vector<int> changed;
    int hit = -1;
    for (std::size_t i = 0; i < panels.size() && i < table.size(); ++i) {
        const GrpRect& r = panels[i];
        // Adjoining panels share an edge value, and the half-open test gives x = 155 to the
        // right-hand one alone.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            hit = static_cast<int>(i);
            break;
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        // With no hit nothing is skipped, so every record is rescaled.
        if (hit >= 0 && static_cast<int>(i) != hit)
            continue;
        table[i].range = GetScaleStep(table[i].range, !smaller);
        changed.push_back(static_cast<int>(i));
    }
    return changed;
}
