// Geometry of the live calibration dialog, without windows: the panel grid for 1-12
// channels with its buttons and client size, the bar area and scale of one panel, the
// bars of a record in drawing order, their XOR on the panel's pixels, and the 1-2-5
// rescale of double-clicks. Panel coordinates have the panel's top-left at 0, 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/CalChannelStat.h"
#include "monitor/logic/CGrp.h"

struct SCalLayout {
    int rows = 0;
    int cols = 0;
    std::vector<GrpRect> panels;       // one per channel
    std::vector<GrpRect> dataAreas;    // the panels without their button strip
    std::vector<GrpRect> resetButtons;
    std::vector<GrpRect> startButtons;
    std::optional<GrpRect> allBox;     // only with more than one channel
    GrpRect ok, cancel;
    GrpSize client;                    // the dialog's client size
};

// Panel size and the height of a panel's button strip.
constexpr int kCalPanelWidth = 150;
constexpr int kCalPanelHeight = 330;
constexpr int kCalButtonStrip = 30;

// rows x columns for n channels: 1-6 one row of n; 7-8 2 x 4; 9-10 2 x 5; 11-12 2 x 6.
void CalGrid(int n, int& rows, int& cols);
SCalLayout CalcCalLayout(int n);

// The dialog's title for a mode ("Calibration --- PCal ", "... MCal ", "... Cal2").
std::string CalDialogTitle(int mode);

// One panel's drawing geometry for a text height cy and width cx (of "0").
struct SCalPanelGeometry {
    GrpRect name;        // the signal name's line
    GrpRect area;        // the bar area (framed)
    int mid = 0;         // the centre line's x
    GrpRect meanText;    // the mean, under the area
    GrpRect unitText;    // its unit
    CGrp scale;          // over the area (modes 0, 1) or its right half (mode 2)
    CGrp leftScale;      // mode 2: the left half
    double gridStep = 0.0;
};
SCalPanelGeometry CalcCalPanel(const GrpSize& panel, int mode, double range, int cx, int cy);

// One bar: a rectangle XORed with its colour (0x00BBGGRR).
struct SCalBar {
    GrpRect rect;
    std::uint32_t colour = 0;
};
constexpr std::uint32_t kCalYellow = 0x0000FFFF;   // mean and block (left half)
constexpr std::uint32_t kCalGreen = 0x0050FF50;    // block (right half)
constexpr std::uint32_t kCalDarkGrey = 0x001E1E1E; // overall minimum to maximum
constexpr std::uint32_t kCalGrey = 0x00808080;     // centre and grid lines
// The bars of a record in drawing order (none while its count is 0), limited to the area.
std::vector<SCalBar> CalBars(const SCalPanelGeometry& g, int mode, const CalChannelStat& s);

// XORs a rectangle of an RGB image (3 bytes per pixel, rows of width pixels) with a
// colour; the part outside the image is left out.
void XorRect(unsigned char* rgb, int width, int height, const GrpRect& r, std::uint32_t colour);

// Double-click rescale: a point inside a panel changes that record's range, elsewhere
// every record's; the range becomes the next smaller (left button) or larger 1-2-5 value.
// Returns the indexes changed (caller holds the calibration lock).
std::vector<int> CalRescale(std::vector<CalChannelStat>& table, const std::vector<GrpRect>& panels, GrpPoint p,
                            bool smaller);
