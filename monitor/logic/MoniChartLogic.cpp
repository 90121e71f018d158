/*
 * Does the arithmetic behind the chart view and leaves the drawing to its caller. BuildPanelList
 * fixes which channels get a panel and resets their chart scales, then PanelGridFor and PanelCell
 * place the panels. The scale operations change a CScale in place and return false, with the scale
 * untouched, when its limits are unusable. CMoniChartState turns an update hint into a set of
 * ChartAction flags after adjusting its time axis, and PlanScroll works out how far that axis must
 * move for new rows.
 */
#include "monitor/logic/MoniChartLogic.h"

#include <algorithm>
#include <cmath>

#include "model/CRecCnd.h"
#include "model/Helpers.h"

// ---- layout ------------------------------------------------------------------------

namespace {

// rows, columns for 1..36 panels in a wide client area.
constexpr SPanelGrid kPanelTable[36] = {
    {1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {3, 2}, {4, 2}, {4, 2}, {3, 3}, {5, 2}, {4, 3}, {4, 3},
    {7, 2}, {7, 2}, {5, 3}, {8, 2}, {6, 3}, {6, 3}, {5, 4}, {5, 4}, {7, 3}, {6, 4}, {6, 4}, {6, 4},
    {5, 5}, {7, 4}, {7, 4}, {7, 4}, {8, 4}, {8, 4}, {8, 4}, {8, 4}, {7, 5}, {7, 5}, {7, 5}, {6, 6},
};

} // namespace

SPanelGrid PanelGridFor(int n, int width, int height)
{
    if (n < 1)
        return {};
    // Integer form of width <= 1.3 x height, widened so the product cannot overflow. An area of
    // 1300 x 1000 still counts as narrow, 1301 x 1000 does not.
    const bool narrow = static_cast<long long>(width) <= static_cast<long long>(height) * 13 / 10;
    if (narrow || n > 36) {
        if (n < 8)
            return {n, 1};
        // Columns are rounded up: 37 panels give (37 + 7) / 8 = 5 columns of 8 rows.
        return {8, (n + 7) / 8};
    }
    // n is within 1..36 here, because smaller values returned at the top and larger ones took the
    // branch above.
    return kPanelTable[n - 1];
}

GrpRect PanelCell(int k, const SPanelGrid& grid, int width, int height)
{
    if (grid.rows < 1 || grid.cols < 1 || k < 0)
        return {};
    // Whole-pixel division, so up to cols - 1 pixels at the right and rows - 1 at the bottom stay
    // unused. With 3 rows, k = 4 lands in column 1, row 1.
    const int colW = width / grid.cols;
    const int rowH = height / grid.rows;
    const int col = k / grid.rows;
    const int row = k % grid.rows;
    const int left = colW * col + 1;
    const int top = rowH * row + 1;
    return GrpRect{left, top, left + colW, top + rowH};
}

// ---- panel list -----------------------------------------------------------------------

std::string RecorderPrefix(const CondList& conds, int rec)
{
    if (conds.size() < 2 || rec < 0 || rec >= static_cast<int>(conds.size()) || !conds[static_cast<std::size_t>(rec)])
        return std::string();
    return conds[static_cast<std::size_t>(rec)]->SYNC == CRecCnd::SyncMaster ? "(M)" : "(S)";
}

std::vector<SPanelSpec> BuildPanelList(const CondList& conds, const std::vector<int>& oldLayouts)
{
    std::vector<SPanelSpec> out;
    auto layoutAt = [&](std::size_t position) {
        if (position < oldLayouts.size()) {
            const int k = oldLayouts[position];
            if (k >= 1 && k <= 3)
                return k;
        }
        return 3;
    };
    // Counts ON channels only and runs on across recorders, so it has no gaps. The channel index
    // in SChRef is instead the position in the full list, OFF channels included.
    int dataIndex = 0;
    for (std::size_t r = 0; r < conds.size(); ++r) {
        CRecCnd* cnd = conds[r].get();
        if (!cnd)
            continue;
        const std::string prefix = RecorderPrefix(conds, static_cast<int>(r));
        for (std::size_t i = 0; i < cnd->m_Channels.size(); ++i) {
            CChCnd& ch = *cnd->m_Channels[i];
            // Done before the ON test, so a channel that is off now does not keep an old zoom for
            // when it is switched on. The calculated channels below follow the same order.
            ch.SEPCHART = ch.SEPCHART_SCALE;
            if (!ch.ON)
                continue;
            out.push_back(SPanelSpec{SChRef{static_cast<int>(r), static_cast<int>(i), false}, dataIndex++,
                                     prefix + ch.GetChName(), layoutAt(i)});
        }
        for (std::size_t k = 0; k < cnd->m_CalcCh.size(); ++k) {
            CCalcChCnd& calc = cnd->m_CalcCh[k];
            calc.SEPCHART = calc.SEPCHART_SCALE;
            if (!cnd->CALC || !calc.ON)
                continue;
            out.push_back(SPanelSpec{SChRef{static_cast<int>(r), static_cast<int>(k), true}, dataIndex++,
                                     prefix + calc.GetChName(), layoutAt(k)});
        }
    }
    return out;
}

// ---- scale operations -----------------------------------------------------------------

namespace {

bool Finite(const CScale& s)
{
    // The difference is tested as well, since two finite limits far apart can overflow when
    // subtracted.
    return std::isfinite(s.m_Min) && std::isfinite(s.m_Max) && std::isfinite(s.m_Max - s.m_Min);
}

} // namespace

bool ZoomScale(CScale& s, bool in)
{
    if (!Finite(s))
        return false;
    const double half = (s.m_Max - s.m_Min) / 2.0;
    // Each limit is halved before the addition, because the sum of two large limits could
    // overflow.
    const double middle = s.m_Max / 2.0 + s.m_Min / 2.0;
    const double h = GetScaleStep(half, !in);
    // All results are tested before the first assignment, so a refused zoom leaves the scale as it
    // was.
    if (!std::isfinite(h) || !std::isfinite(middle + h) || !std::isfinite(middle - h))
        return false;
    s.m_Max = middle + h;
    s.m_Min = middle - h;
    s.m_Step = CGrp::CalcGridStep(2.0 * h, 5);
    return true;
}

bool ShiftScale(CScale& s, bool up)
{
    if (!Finite(s))
        return false;
    // A scale of 0..10 becomes 1..11 going up. The range stays the same, so the grid step needs no
    // change.
    const double d = (s.m_Max - s.m_Min) * 0.1 * (up ? 1.0 : -1.0);
    s.m_Min += d;
    s.m_Max += d;
    return true;
}

bool OffsetScale(CScale& s, bool on)
{
    if (!Finite(s))
        return false;
    // Holds no state of its own: on turns 0..10 into 5..15 and off brings it back, but two calls
    // with on move it twice. The caller has to alternate them.
    const double half = (s.m_Max - s.m_Min) / 2.0 * (on ? 1.0 : -1.0);
    s.m_Min += half;
    s.m_Max += half;
    return true;
}

int NextDigitLayout(int k)
{
    return k == 1 ? 2 : k == 2 ? 3 : 1;
}

int ClampDisplayMode(long stored)
{
    return stored == 1 ? 1 : 0;
}

// ---- new rows -------------------------------------------------------------------------

SScrollPlan PlanScroll(const SScrollInput& in)
{
    SScrollPlan p;
    p.xStart = in.xStart;
    p.xEnd = in.xEnd;
    if (!std::isfinite(in.newestTime) || !std::isfinite(in.xStart) || !std::isfinite(in.xEnd))
        return p;
    if (in.newestTime <= in.xEnd) {
        p.kind = ScrollKind::DrawInPlace;
        return p;
    }
    const double s = in.pixPerSec;
    const double late = in.newestTime - in.xEnd;
    // Written as !(s > 0.0) so that NaN is caught too.
    if (!(s > 0.0) || !std::isfinite(s) || in.plotWidth < 1) {
        p.kind = ScrollKind::FullRedraw;
        p.xStart = in.xStart + late;
        p.xEnd = in.newestTime;
        return p;
    }
    // The shift is a whole number of pixels and the axis moves by exactly that many, which keeps
    // plotted pixels and time in step. With xEnd 10, newest row 10.25 and 10 pixels per second,
    // 2.5 rounds up to 3 pixels and the axis end becomes 10.3.
    const double d = std::max(std::ceil(late * s), static_cast<double>(std::max(in.minShift, 1)));
    double move = d / s;
    if (!std::isfinite(move))
        move = late;
    p.xStart = in.xStart + move;
    p.xEnd = in.xEnd + move;
    // Must come before the cast to int below, as a long gap can make d larger than an int holds.
    if (!std::isfinite(d) || d >= in.plotWidth) {
        p.kind = ScrollKind::FullRedraw;
        p.shift = in.plotWidth;
        p.strip = in.plotWidth;
        return p;
    }
    p.kind = ScrollKind::Scroll;
    p.shift = static_cast<int>(d);
    // Uses the old axis end, since this is the stretch between the last drawn row and the old
    // right edge. Continuing the example with a last drawn row at 9.5, that is 5 pixels, and the
    // strip is 3 + 5 = 8.
    const double eD = std::ceil((in.xEnd - in.firstRowTime) * s);
    double e = eD > 0.0 && std::isfinite(eD) ? eD : 1.0;
    e = std::min(e, static_cast<double>(in.plotWidth));
    p.strip = std::min(p.shift + static_cast<int>(e), in.plotWidth);
    return p;
}

// ---- hints ------------------------------------------------------------------------------

unsigned CMoniChartState::OnHint(int hint, int xWidth, double xGrid)
{
    // Hints 1 and 10 both restart the axis at 0, but only 1 rebuilds the panels. Hint 4 keeps the
    // start, so an axis from 20 with a width of 10 ends at 30, and hint 5 changes the grid step
    // alone.
    switch (hint) {
    case 1:
        m_Axis.m_Min = 0.0;
        m_Axis.m_Max = xWidth;
        m_Axis.m_Step = xGrid;
        m_OffsetOn = false;   // the scales go back to the configured ones
        return ChartBuildPanels | ChartLoadTestInfo | ChartStatusLine | ChartPanelRefresh;
    case 2: return ChartNewData;
    case 3:
    case 6: return ChartRepaint;
    case 4:
        m_Axis.m_Max = m_Axis.m_Min + xWidth;
        m_Axis.m_Step = xGrid;
        return ChartPanelRefresh;
    case 5:
        m_Axis.m_Step = xGrid;
        return ChartPanelRefresh;
    case 10:
        m_Axis.m_Min = 0.0;
        m_Axis.m_Max = xWidth;
        m_Axis.m_Step = xGrid;
        return ChartRepaint;
    case 12: return ChartStatusLine;
    case 13: return ChartLoadTestInfo;
    case 14: return ChartLastFileName;
    case 16: return ChartPanelRefresh;
    case 17: return m_Mode == 1 ? ChartRepaint : ChartNone;
    default: return ChartNone;
    }
}
