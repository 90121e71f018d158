// The window-free rules of the digit lists: the colour of the MIN and MAX cells against
// the channel's limits, the validation of edited and pasted GridNo, DIV and ZeroP
// texts, the sort order, check propagation over selected rows and the clipboard text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LimitColour { Default, Red, Green };

// A number written in the whole text (blanks around it allowed, '.' as decimal point,
// any locale), finite. None otherwise.
std::optional<double> ParseCellNumber(std::string_view text);

// Colour of MIN/MAX for a channel that has a value (min <= max): red when a set limit
// is reached (upper u: u <= max; lower l: l >= min), green when limits are set and none
// is reached, default without limits. A limit text that is not a number is no limit.
LimitColour MinMaxColour(double min, double max, const std::string& upperText, const std::string& lowerText);

// GridNo: a whole number 0..63.
std::optional<int> ValidateGridNo(std::string_view text);
// DIV: a finite number above 0.
std::optional<double> ValidateDiv(std::string_view text);
// ZeroP: a finite number.
std::optional<double> ValidateZeroP(std::string_view text);
// "%d" and "%5.3f" as the cells show them.
std::string GridNoText(int gridNo);
std::string DivText(double value);

// One row for sorting: its place now, its check and its channel number.
struct SSortRow {
    int row = 0;
    bool checked = false;
    int number = 0;
};
// The rows in their new order, ascending by channel number; with checkedFirst the
// checked rows come first. Rows of equal keys keep their order.
std::vector<int> SortOrder(const std::vector<SSortRow>& rows, bool checkedFirst);

// The process-wide alternation of a list's sort: checked first, then plain, ...
class CSortToggle {
public:
    bool Next()
    {
        const bool v = m_CheckedFirst;
        m_CheckedFirst = !v;
        return v;
    }

private:
    bool m_CheckedFirst = true;
};

// The rows a check click changes: every selected row when the clicked row is one of
// several selected, otherwise the clicked row alone.
std::vector<int> PropagateCheck(int clicked, const std::vector<int>& selectedRows);

// Cells of clipboard text: lines (CR LF, LF or CR) of tab-separated cells. A final line
// break adds no row.
std::vector<std::vector<std::string>> ParseClipboardCells(std::string_view text);
// Lines of tab-separated cells, each line ended by CR LF.
std::string FormatClipboardCells(const std::vector<std::vector<std::string>>& cells);
