// The window-free part of one channel panel of the per-channel chart: where the plot,
// title and digit box go, the font sizes, the rows a repaint needs, the envelope's
// points after the per-pixel-column reduction, the out-of-scale rule, the digit texts
// and the automatic scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/CDataFormat.h"
#include "model/CScale.h"
#include "monitor/logic/CGrp.h"
#include "monitor/logic/CMonitorRingBuf.h"

class CChCnd;

// The boxes of a panel.
struct SPanelGeometry {
    GrpRect plot;
    GrpRect title;
    GrpRect digit;
};

// The plot inside a panel cell: one pixel in at the top left, three at the bottom right.
GrpRect PlotRectOf(const GrpRect& panel);

// Wave panel: the title's extent placed at (plot left + 2, plot top + 2) and cut at the
// plot's right edge; the digit box 36 average digits wide (cut at the plot's right edge)
// and four digit lines high (cut at the plot's top), at the plot's lower left.
// digitsExtent is the extent of "0123456789." in the small font.
SPanelGeometry WavePanelGeometry(const GrpRect& panel, GrpSize titleExtent, GrpSize digitsExtent);
// Digit-only panel: the title as above, the digit box the plot below it (2 pixels under
// the title box).
SPanelGeometry DigitPanelGeometry(const GrpRect& panel, GrpSize titleExtent);

// "name,range,(min,max)unit" with the chart scale's limits through the format.
std::string WavePanelTitle(const std::string& name, const CChCnd& ch, const CDataFormat& format);
// "name  unit".
std::string DigitPanelTitle(const std::string& name, const CChCnd& ch);

// Pixel heights of the three fonts (and the value font's width; 0 = the font's own).
struct SPanelFontSizes {
    int small = 10;
    int value = 15;
    int limits = 10;
    int valueWidth = 0;
};
// Fixed sizes of wave panels: 12 when the panel is at least 1/8 of the screen's height
// and 1/4 of its width, else 10; scaled by the digit layout.
SPanelFontSizes FixedFontSizes(int layout, GrpSize panel, GrpSize screen);
// Sizes relative to a digit-only panel's height (and its width for the value font).
SPanelFontSizes RelativeFontSizes(int layout, GrpSize panel);

// The first row to draw for a repaint whose left edge is at time t: one row before the
// first visible one, within 0 .. newest. 0 for a row interval that is not positive or
// not finite, and for a t before t0.
std::int64_t TraceFirstRow(double t, double t0, double dt, std::int64_t newest);

// The envelope of one value from row `first` to the newest row as a polyline in pixels.
// Rows that fall into one pixel column are reduced to (first minimum, lowest, highest,
// last maximum), which sets the same pixels as the per-row polyline (down and up at
// every row). Nothing for a data index outside the ring's values, a first row outside
// its rows or an invalid mapping. `out` is cleared first.
void EnvelopePoints(const CGrp& map, const CMonitorRingBuf& ring, int dataIndex, std::int64_t first,
                    std::vector<GrpPoint>& out);
// The per-row polyline itself, unreduced (the reference the reduction is held to).
void RowPolyline(const CGrp& map, const CMonitorRingBuf& ring, int dataIndex, std::int64_t first,
                 std::vector<GrpPoint>& out);

// The running minimum or maximum left the configured scale. No value yet (min > max)
// is never out of scale.
bool OutOfScale(const SMinMax& running, const CScale& configured);

// The digit box's texts: "-" until there is a value; the limits while min <= max.
struct SDigitTexts {
    std::string max = "-";
    std::string min = "-";
    std::string cur = "-";
};
// entry: the value table's {min, max, cur} at the panel's index, or none when the table
// has no such index.
struct SValueEntry {
    double min = 0.0;
    double max = 0.0;
    double cur = 0.0;
};
SDigitTexts DigitTexts(const std::optional<SValueEntry>& entry, const CDataFormat& format);

// The automatic scale of one value over every row of the ring: the smallest minimum to
// the largest maximum (non-finite values skipped), +-5 around a flat signal, step the
// 1-2-5 ceiling of a fifth of the range, count 1. None when the ring holds no finite
// value of that index.
std::optional<CScale> AutoScaleRows(const CMonitorRingBuf& ring, int dataIndex);

// ---- boxes ----------------------------------------------------------------------------
// Panels are drawn as filled pixel boxes (right and bottom exclusive), which can be
// gathered over every panel and filled in one call per colour.

// The grid lines of a plot inside area: one-pixel columns at the x grid positions and
// one-pixel rows at the y grid positions, each cut to the plot and to area.
void GridBoxes(const CGrp& map, double xStep, double yStep, const GrpRect& area, std::vector<GrpRect>& out);
// Only the columns (x grid) or only the rows (y grid).
void XGridBoxes(const CGrp& map, double xStep, const GrpRect& area, std::vector<GrpRect>& out);
void YGridBoxes(const CGrp& map, double yStep, const GrpRect& area, std::vector<GrpRect>& out);

// A panel's bump edge around the plot (one pixel at the top and left, three at the
// bottom and right): light outside at the top and left, shade outside at the bottom and
// right, a light and a face ring inside at the bottom and right.
struct SEdgeBoxes {
    std::vector<GrpRect> light;
    std::vector<GrpRect> shade;
    std::vector<GrpRect> face;
};
void EdgeBoxes(const GrpRect& panel, SEdgeBoxes& out);

// A one-pixel frame around a rectangle (the out-of-scale frame).
void FrameBoxes(const GrpRect& r, std::vector<GrpRect>& out);

// The opaque label at the plot's top left: from the plot's corner to the title box's
// right and bottom edges.
GrpRect LabelBox(const GrpRect& plot, const GrpRect& title);
