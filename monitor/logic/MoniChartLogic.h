// The window-free part of the per-channel chart view: the panel table and the panel
// cells, the panel list built from the conditions, zoom, shift and offset of a chart
// scale, the digit-layout cycle, the scroll arithmetic for new rows and the view's
// state under the update hints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/CScale.h"
#include "monitor/logic/CGrp.h"
#include "monitor/logic/SChRef.h"

// ---- layout ------------------------------------------------------------------------

struct SPanelGrid {
    int rows = 0;
    int cols = 0;
    bool operator==(const SPanelGrid&) const = default;
};

// Rows and columns for n shown panels in a client area: the fixed table for 1..36 panels
// when the area is wider than 1.3 times its height; otherwise (and above 36) one column
// of n rows below 8 panels, else 8 rows in as many columns as needed. {0, 0} for n < 1.
SPanelGrid PanelGridFor(int n, int width, int height);
// The cell of the k-th shown panel: column k / rows, row k % rows (panels fill a column
// from the top before the next), at (column width x column + 1, row height x row + 1).
GrpRect PanelCell(int k, const SPanelGrid& grid, int width, int height);

// ---- panel list -----------------------------------------------------------------------

struct SPanelSpec {
    SChRef ref;
    int dataIndex = -1;   // column in the monitor ring and the current-value table
    std::string name;     // channel name, "(M)"/"(S)" first with several recorders
    int layout = 3;       // digit layout 1, 2 or 3
};

// One panel per ON channel in the monitor ring's column order: recorders in list order,
// each with its ON channels, then, with CALC on, its ON calculated channels. Every
// channel's chart scale goes back to its configured scale. A channel at position p of
// its recorder's list (0..3 among the calculated ones) takes the layout at p of
// oldLayouts when there is one.
std::vector<SPanelSpec> BuildPanelList(const CondList& conds, const std::vector<int>& oldLayouts);

// Prefix of a trace or panel name: "(M)" for a MASTER recorder, "(S)" otherwise, nothing
// with a single recorder.
std::string RecorderPrefix(const CondList& conds, int rec);

// ---- scale operations -----------------------------------------------------------------

// Zoom in or out around the middle: the half range moves one 1-2-5 step down or up
// (a flat scale zooms to +-0.5 or +-1), step = the 1-2-5 ceiling of a fifth of the new
// range. False (scale unchanged) when the scale is not finite.
bool ZoomScale(CScale& s, bool in);
// Both limits up (or down) by 10 % of the range. False when not finite.
bool ShiftScale(CScale& s, bool up);
// Offset on: both limits up by half the range; off: down by half.
bool OffsetScale(CScale& s, bool on);

// Digit layout after k: 1 -> 2 -> 3 -> 1 (anything else goes to 1).
int NextDigitLayout(int k);
// A stored display mode: 1 stays 1, everything else is 0.
int ClampDisplayMode(long stored);

// ---- new rows -------------------------------------------------------------------------

struct SScrollInput {
    double newestTime = 0.0;   // time of the newest row
    double firstRowTime = 0.0; // time of the last row already drawn
    double xStart = 0.0;
    double xEnd = 10.0;
    double pixPerSec = 0.0;    // of the first shown panel's mapping
    int plotWidth = 0;         // of the first shown panel
    int minShift = 1;          // smallest shift in pixels
};

enum class ScrollKind {
    Nothing,       // no usable time: leave everything as it is
    DrawInPlace,   // the new rows fit before x end: draw them on
    Scroll,        // shift the plots `shift` pixels left, repaint the right `strip` pixels
    FullRedraw,    // the axis moved by more than a plot or the mapping is unusable
};

struct SScrollPlan {
    ScrollKind kind = ScrollKind::Nothing;
    int shift = 0;
    int strip = 0;
    double xStart = 0.0;
    double xEnd = 0.0;
};

// d = ceil((t - x end) x s) pixels, at least the minimum shift (and 1); the axis moves by d / s. The repainted
// strip is e + d pixels, e = ceil((x end - time of the last drawn row) x s) or 1. Shift
// and strip never pass the plot width (a full redraw then). With no usable pixel scale
// the axis moves so that it ends at the newest row, and the view is redrawn whole.
SScrollPlan PlanScroll(const SScrollInput& in);

// ---- view state under the hints ----------------------------------------------------------

enum ChartAction : unsigned {
    ChartNone = 0,
    ChartBuildPanels = 1u << 0,
    ChartLoadTestInfo = 1u << 1,
    ChartStatusLine = 1u << 2,
    ChartPanelRefresh = 1u << 3,   // new decimals, new layout, repaint whole
    ChartRepaint = 1u << 4,        // repaint whole
    ChartNewData = 1u << 5,        // draw or scroll the new rows
    ChartLastFileName = 1u << 6,
};

class CMoniChartState {
public:
    // The actions of a hint; the time axis and the offset state change here.
    unsigned OnHint(int hint, int xWidth, double xGrid);

    CScale m_Axis{0.0, 10.0, 2.0, 1};   // x start, x end, x grid step
    bool m_OffsetOn = false;
    int m_Mode = 0;                      // 0 waves, 1 digits only
};
