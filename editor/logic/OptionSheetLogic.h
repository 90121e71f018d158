// Rules of the option sheet's pages: the limits of their numbers, the chart-width row a
// stored width selects, and the check of the typed control codes.
#pragma once

#include <string>

namespace optsheet {

constexpr int kBalWarnMin = 0;
constexpr int kBalWarnMax = 100;
constexpr int kYGridMin = 8;
constexpr int kYGridMax = 64;
constexpr int kDecimalDigits = 5;   // list entries "0" to "4"

// The X grid lies between a hundredth of the chart width and the width.
double XGridMin(int width);
double XGridMax(int width);
// The Y grid count is edited only for the common chart (type 1).
bool YGridEnabled(int chartType);

struct SChartWidthPick {
    int row = 0;          // row of the chart-width table
    int width = 1;
    double grid = 0.1;
    bool matched = false; // false: the width was not in the table
};
// The row whose width equals width, keeping grid; when none matches, the first row with
// its width and grid step.
SChartWidthPick PickChartWidth(int width, double grid);
// Choosing a row: its width and grid step (row outside the table: the first).
SChartWidthPick ChooseChartRow(int row);

// The codes are checked only with control code input on: each of START, STOP, PAUSE
// must be two digits. Returns the first that is not (0, 1, 2), or -1.
int FirstBadCode(int ctrlInput, const std::string& start, const std::string& stop, const std::string& pause);
bool IsTwoDigitCode(const std::string& code);

} // namespace optsheet
