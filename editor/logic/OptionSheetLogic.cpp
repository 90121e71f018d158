/*
 * Supplies the option pages' X grid limits, maps a chart width to its table row and checks the
 * control codes.
 */
#include "editor/logic/OptionSheetLogic.h"

#include "app/logic/AppSettings.h"

namespace optsheet {

double XGridMin(int width)
{
    // Divided, not multiplied by 0.01: the bound is then the double a typed "0.6" reads as.
    return width / 100.0;
}

double XGridMax(int width)
{
    return static_cast<double>(width);
}

bool YGridEnabled(int chartType)
{
    return chartType == 1;
}

SChartWidthPick PickChartWidth(int width, double grid)
{
    const auto& table = ChartWidthTable();
    // The first matching row wins, and the caller's grid is kept instead of the row's own step.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].width == width)
            return SChartWidthPick{static_cast<int>(i), width, grid, true};
    SChartWidthPick pick = ChooseChartRow(0);
    // ChooseChartRow reports matched as true, so it is cleared here to tell the caller that the
    // width was replaced.
    pick.matched = false;
    return pick;
}

SChartWidthPick ChooseChartRow(int row)
{
    const auto& table = ChartWidthTable();
    // Row 0 is the fallback for a bad index, which relies on the table having at least one entry.
    if (row < 0 || static_cast<std::size_t>(row) >= table.size())
        row = 0;
    const ChartWidthEntry& e = table[static_cast<std::size_t>(row)];
    return SChartWidthPick{row, e.width, e.grid, true};
}

bool IsTwoDigitCode(const std::string& code)
{
    return code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
}

int FirstBadCode(int ctrlInput, const std::string& start, const std::string& stop, const std::string& pause)
{
    if (!ctrlInput)
        return -1;
    const std::string* codes[] = {&start, &stop, &pause};
    // Checked in argument order: "01", "2", "x" returns 1, the first failure.
    for (int i = 0; i < 3; ++i)
        if (!IsTwoDigitCode(*codes[i]))
            return i;
    return -1;
}

} // namespace optsheet
