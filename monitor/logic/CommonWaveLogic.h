// The window-free part of the common waveform view: the layout around the plot, the
// label step of the grid numbers, where the channel markers go and which grid line is
// selected, the labelled bands, the automatic bands and scales, the drop of a dragged
// marker, Tab over the marker lines, the x-label digits and the view's state under the
// update hints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/CScale.h"
#include "monitor/logic/CGrp.h"

// Grid counts the view draws: a count from the profile outside this range is clamped.
constexpr int kMinGridCount = 1;
constexpr int kMaxGridCount = 64;
int ClampGridCount(int n);

// ---- layout ------------------------------------------------------------------------------------

// The text whose extent gives the average character size; its first 52 characters are
// measured.
extern const char* const kAvgCharText;
// Average character width (extent width / 52) and line height of a font.
GrpSize AvgCharSize(const CGrp::TextExtentFn& extent);

struct SCommonLayoutIn {
    GrpRect client;
    std::string xMinText;        // the x window's ends in the x label format
    std::string xMaxText;
    std::string gridCountText;   // the grid count in the y label format
    std::size_t longestName = 0; // characters of the longest visible channel name
};

struct SCommonLayout {
    GrpRect plot;
    GrpRect xLabelStrip;
    GrpSize labelChar;   // average width and line height of the label font
};

// Margins in average label characters: left max(w / 2, s + 1, m + 2) + 5, right
// max(w / 2, 10) + 2 (w: the longer x end text, s: the grid count text, m: the longest
// name); top one title line below the client top, bottom two label lines above the
// client bottom (at least five lines below the top); the plot at least five characters
// wide. The x label strip runs below the plot over the client's width.
SCommonLayout CalcCommonLayout(const SCommonLayoutIn& in, const CGrp::TextExtentFn& labelExtent,
                               const CGrp::TextExtentFn& titleExtent);

// Base font height: 10 when the client is less than half the screen in either
// direction, else 12.
int CommonFontHeight(GrpSize client, GrpSize screen);

// Grid numbers are written on every f-th line: k = 9/10 of the line height, p = plot
// height / N; f = k / p + 1 when p < k, else 1. p = 0 gives k + 1.
int LabelStep(int lineHeight, int plotHeight, int gridCount);

// ---- markers and selection -------------------------------------------------------------------------

// The marker box of a channel whose grid line lies at pixel height y (none: no marker):
// from two characters right of the client's left edge to five left of the plot, one
// line high around y, grown by 5 pixels left and right and 2 up and down. None when y
// lies outside the plot's height.
std::optional<GrpRect> MarkerBox(std::optional<double> y, const GrpRect& client, const GrpRect& plot,
                                 GrpSize labelChar);

struct SMarkerLine {
    int gridNo = 0;
    bool hasBox = false;
};
// A selection that no channel with a marker box has moves to the smallest grid number
// among those; none at all gives -1.
int RepairSelection(int selected, const std::vector<SMarkerLine>& lines);

// Tab (down = true) goes to the smallest marker line below the selection (at most N),
// Shift+Tab to the largest above it (at least 0). None: nothing selected, no such line.
std::optional<int> NextMarkerLine(int selected, const std::vector<int>& markerLines, int gridCount, bool down);

// The grid line a marker dropped with its centre at y lands on: y limited to the plot,
// the nearest line, a half going to the larger number; within 0 .. N.
int DropGridLine(int y, int plotTop, int plotBottom, int gridCount);

// ---- labelled bands ---------------------------------------------------------------------------------

struct SBandLine {
    int line = 0;
    bool boundary = false;
    bool operator==(const SBandLine&) const = default;
};
// The labelled lines around a channel on line g: g - span/2 + j for j = 0, f, 2f, ...
// while j <= span, the first and the last of them boundaries; only those within 0 .. N.
std::vector<SBandLine> BandLines(int g, int span, int f, int gridCount);

// ---- automatic bands ---------------------------------------------------------------------------------

struct SBandPlan {
    int span = 0;             // b, the divisions of one band (the label span)
    std::vector<int> lines;   // the grid line of each visible channel in order
};
// b = N / visible (below 4: 2; odd: one less); lines from b / 2 on in steps of b while
// the band's end stays within N, the rest sharing the last one. No lines for none.
SBandPlan AutoScaleBands(int visible, int gridCount);

struct SDivZero {
    double division = 1.0;
    double zeroPos = 0.0;
};
// Division = the 1-2-5 ceiling of (mx - mn) / b (1 for a flat signal), zero = the
// division's multiple nearest below the middle. None when there is no value yet
// (mn > mx), b < 1 or the result is not finite.
std::optional<SDivZero> AutoScaleDivZero(double mn, double mx, int b);

// ---- x labels and hints -------------------------------------------------------------------------------

// Decimals of the x labels: 0 for a step of 1 or more, 1 from 0.1, 2 from 0.01, else 3.
int XLabelDigits(double step);

struct SCommonSettings {
    int xWidth = 10;        // seconds
    double xGrid = 2.0;     // seconds
    int gridCount = 25;
    int decimals = 3;
};

enum CommonAction : unsigned {
    CommonNone = 0,
    CommonBuildChannels = 1u << 0,
    CommonLoadTestInfo = 1u << 1,
    CommonStatusText = 1u << 2,
    CommonRepaint = 1u << 3,
    CommonNewData = 1u << 4,
    CommonLastFileName = 1u << 5,
    CommonRefreshPanes = 1u << 6,   // the frame's chart-width pane
};

class CCommonViewState {
public:
    // The actions of a hint; the x window, grid count and label digits change here.
    unsigned OnHint(int hint, const SCommonSettings& s);

    CScale m_XWindow{0.0, 100.0, 20.0, 1};
    int m_GridCount = 25;
    int m_XDigits = 0;
    int m_YDigits = 2;
};

// AutoScale is offered once the ring holds a row and there are traces.
bool CommonAutoScaleEnabled(bool hasRing, long long rows, std::size_t traces);
