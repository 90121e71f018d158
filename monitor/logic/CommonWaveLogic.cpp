/*
 * Does the arithmetic of a view in which several channels share one plot and one numbered grid.
 * CalcCommonLayout yields the plot and the label character size that MarkerBox needs, and the
 * plot's height decides in LabelStep how far apart the lines of BandLines lie. For automatic
 * scaling, AutoScaleBands sets the band span over which AutoScaleDivZero spreads a channel's
 * range. Only CCommonViewState holds state, which changes through OnHint; the other functions
 * depend on their arguments alone.
 */
#include "monitor/logic/CommonWaveLogic.h"

#include <algorithm>
#include <cmath>

int ClampGridCount(int n)
{
    return std::clamp(n, kMinGridCount, kMaxGridCount);
}

// ---- layout ------------------------------------------------------------------------------------

const char* const kAvgCharText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";

// The count passed to the string must equal the divisor, as the constant itself is longer than 52
// characters. The minimum of 1 keeps the layout from collapsing.
GrpSize AvgCharSize(const CGrp::TextExtentFn& extent)
{
    const GrpSize sz = extent(std::string(kAvgCharText, 52));
    return GrpSize{std::max(sz.cx / 52, 1), std::max(sz.cy, 1)};
}

// With 7-pixel characters, end texts of 4, a count text of 3 and a longest name of 8, left is
// max(2, 4, 10) + 5 = 15 characters and right is 10 + 2 = 12. A client from 0 to 800 then has its
// plot from 105 to 716.
SCommonLayout CalcCommonLayout(const SCommonLayoutIn& in, const CGrp::TextExtentFn& labelExtent,
                               const CGrp::TextExtentFn& titleExtent)
{
    SCommonLayout out;
    const GrpSize c = AvgCharSize(labelExtent);
    const int titleLine = AvgCharSize(titleExtent).cy;
    out.labelChar = c;
    const int w = static_cast<int>(std::max(in.xMinText.size(), in.xMaxText.size()));
    const int s = static_cast<int>(in.gridCountText.size());
    // The cap keeps the cast and the later pixel products in range for an absurdly long name.
    const int m = static_cast<int>(std::min<std::size_t>(in.longestName, 1000));
    int left = std::max(w / 2, s + 1);
    int right = w / 2;
    left = std::max(left, m + 2);
    right = std::max(right, 10);
    left += 5;
    right += 2;
    const GrpRect& cl = in.client;
    const int top = cl.top + titleLine;
    const int bottom = std::max(cl.bottom - 2 * c.cy, top + 5 * c.cy);
    const int l = cl.left + c.cx * left;
    const int r = std::max(cl.right - c.cx * right, l + 5 * c.cx);
    out.plot = GrpRect{l, top, r, bottom};
    out.xLabelStrip = GrpRect{cl.left, bottom + 1, cl.right, bottom + 2 * c.cy};
    return out;
}

int CommonFontHeight(GrpSize client, GrpSize screen)
{
    return (2 * client.cy < screen.cy || 2 * client.cx < screen.cx) ? 10 : 12;
}

// A line height of 14 gives k = 12; 250 pixels over 50 divisions give p = 5, so every 12 / 5 + 1 =
// 3rd line is numbered, 15 pixels apart.
int LabelStep(int lineHeight, int plotHeight, int gridCount)
{
    const int k = lineHeight * 9 / 10;
    const int p = gridCount > 0 ? plotHeight / gridCount : 0;
    if (p <= 0)
        return std::max(k + 1, 1);
    return p < k ? k / p + 1 : 1;
}

// ---- markers and selection -------------------------------------------------------------------------

std::optional<GrpRect> MarkerBox(std::optional<double> y, const GrpRect& client, const GrpRect& plot,
                                 GrpSize labelChar)
{
    // The range is checked in double, before the cast to int; both plot edges count as inside.
    if (!y || !std::isfinite(*y) || *y < plot.top || *y > plot.bottom)
        return std::nullopt;
    const int yi = static_cast<int>(*y);
    const int c = labelChar.cx, h = labelChar.cy;
    return GrpRect{client.left + 2 * c - 5, yi - h / 2 - 2, plot.left - 5 * c + 5, yi + h / 2 + 2};
}

int RepairSelection(int selected, const std::vector<SMarkerLine>& lines)
{
    int smallest = -1;
    for (const SMarkerLine& l : lines) {
        if (!l.hasBox)
            continue;
        if (l.gridNo == selected)
            return selected;
        if (smallest < 0 || l.gridNo < smallest)
            smallest = l.gridNo;
    }
    return smallest;
}

// The lines may come unsorted and repeated: from 4, Tab over {12, 4, 8, 4} goes to 8. There is no
// wrap-around at either end.
std::optional<int> NextMarkerLine(int selected, const std::vector<int>& markerLines, int gridCount, bool down)
{
    if (selected < 0)
        return std::nullopt;
    std::optional<int> best;
    for (int line : markerLines) {
        if (down ? (line > selected && line <= gridCount && (!best || line < *best))
                 : (line < selected && line >= 0 && (!best || line > *best)))
            best = line;
    }
    return best;
}

int DropGridLine(int y, int plotTop, int plotBottom, int gridCount)
{
    const int n = std::max(gridCount, 0);
    if (plotBottom <= plotTop)
        return 0;
    const int yc = std::clamp(y, plotTop, plotBottom);
    const double v = static_cast<double>(yc - plotTop) * n / (plotBottom - plotTop);
    return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, n);
}

// ---- labelled bands ---------------------------------------------------------------------------------

std::vector<SBandLine> BandLines(int g, int span, int f, int gridCount)
{
    std::vector<SBandLine> out;
    if (f < 1 || span < 0)
        return out;
    for (int j = 0; j <= span; j += f) {
        const int i = g - span / 2 + j;
        if (i < 0 || i > gridCount)
            continue;
        out.push_back(SBandLine{i, j == 0 || j + f > span});
    }
    return out;
}

// ---- automatic bands ---------------------------------------------------------------------------------

SBandPlan AutoScaleBands(int visible, int gridCount)
{
    SBandPlan plan;
    if (visible <= 0)
        return plan;
    int b = gridCount / visible;
    if (b < 4)
        b = 2;
    if (b % 2)
        --b;
    plan.span = b;
    int u = b / 2;
    int end = b + b / 2;
    for (int k = 0; k < visible; ++k) {
        plan.lines.push_back(u);
        if (end <= gridCount) {
            u += b;
            end += b;
        }
    }
    return plan;
}

std::optional<SDivZero> AutoScaleDivZero(double mn, double mx, int b)
{
    if (b < 1 || !(mn <= mx) || !std::isfinite(mn) || !std::isfinite(mx))
        return std::nullopt;
    const double r = (mx - mn) / b;
    const double d = r == 0.0 ? 1.0 : CGrp::CalcNiceStep(r, true);
    if (!(d > 0.0) || !std::isfinite(d))
        return std::nullopt;
    // A range of 2.1 to 9.3 over 4 divisions gives d = 2 and 5.7 / 2 = 2.85, so z = 4. The small
    // addend keeps a quotient that rounding left just under a whole number from losing a full
    // division.
    const double z = d * std::trunc((mn + mx) / 2.0 / d + 1e-10);
    if (!std::isfinite(z))
        return std::nullopt;
    return SDivZero{d, z};
}

// ---- x labels and hints -------------------------------------------------------------------------------

int XLabelDigits(double step)
{
    if (step >= 1.0)
        return 0;
    if (step >= 0.1)
        return 1;
    if (step >= 0.01)
        return 2;
    return 3;
}

unsigned CCommonViewState::OnHint(int hint, const SCommonSettings& s)
{
    const double width = s.xWidth > 0 ? s.xWidth : 10.0;
    auto chartGrid = [&] {
        m_XWindow.m_Step = s.xGrid;
        m_XDigits = XLabelDigits(s.xGrid);
    };
    unsigned actions = CommonNone;
    // The order of the first four cases matters: each hint enters the chain at its own depth and
    // runs the rest. Hint 4 therefore keeps the window's start, so 30 with a width of 10 ends at
    // 40, while hints 1 and 10 go back to 0.
    switch (hint) {
    case 1:
        actions |= CommonBuildChannels | CommonLoadTestInfo | CommonStatusText;
        m_XWindow.m_Min = 0.0;
        [[fallthrough]];
    case 4:
        m_XWindow.m_Max = m_XWindow.m_Min + width;
        [[fallthrough]];
    case 5:
        chartGrid();
        m_GridCount = ClampGridCount(s.gridCount);
        [[fallthrough]];
    case 16:
        m_YDigits = std::clamp(s.decimals, 0, 10);
        actions |= CommonRepaint;
        if (hint == 4 || hint == 5)
            actions |= CommonRefreshPanes;
        return actions;
    case 2: return CommonNewData;
    case 3: return CommonRepaint;
    case 10:
        m_XWindow.m_Min = 0.0;
        m_XWindow.m_Max = width;
        chartGrid();
        return CommonRepaint;
    case 11:
        m_GridCount = ClampGridCount(s.gridCount);
        m_YDigits = std::clamp(s.decimals, 0, 10);
        return CommonRepaint;
    case 12: return CommonStatusText;
    case 13: return CommonLoadTestInfo;
    case 14: return CommonLastFileName;
    default: return CommonNone;
    }
}

bool CommonAutoScaleEnabled(bool hasRing, long long rows, std::size_t traces)
{
    return hasRing && rows > 0 && traces > 0;
}
