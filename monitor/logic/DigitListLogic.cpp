/*
 * Turns the texts of list cells into checked values and back, colours limits, orders rows and
 * splits or joins clipboard text. Every function here is stateless and works only on its
 * arguments. The number validators report a refused text as an empty optional instead of a
 * default, so a caller can tell a bad text from a real 0. ParseCellNumber is the common base: the
 * limit colours, DIV and ZeroP go through it, while GridNo has its own whole-number parse with the
 * same blank and sign handling.
 */
#include "monitor/logic/DigitListLogic.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/NumText.h"

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<double> ParseCellNumber(std::string_view text)
{
    std::string_view t = TrimBlanks(text);
    // std::from_chars takes a leading minus but no plus, so the plus is removed here. The second
    // test is needed because "+-5" would otherwise be read as -5.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-')
            return std::nullopt;
    }
    if (t.empty())
        return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The end pointer must reach the end of the text, which refuses "12abc". from_chars also
    // accepts "inf" and "nan", hence the finite test.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

LimitColour MinMaxColour(double min, double max, const std::string& upperText, const std::string& lowerText)
{
    const std::optional<double> upper = ParseCellNumber(upperText);
    const std::optional<double> lower = ParseCellNumber(lowerText);
    if (!upper && !lower)
        return LimitColour::Default;
    // Touching a limit counts as reaching it: with an upper limit of 5, a max of 5 gives Red and
    // 4.9 gives Green.
    const bool reached = (upper && *upper <= max) || (lower && *lower >= min);
    return reached ? LimitColour::Red : LimitColour::Green;
}

std::optional<int> ValidateGridNo(std::string_view text)
{
    std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-')
            return std::nullopt;
    }
    int v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The integer parse stops at a decimal point, so "2.5" fails the end test rather than becoming
    // 2.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || v < 0 || v > 63)
        return std::nullopt;
    return v;
}

std::optional<double> ValidateDiv(std::string_view text)
{
    const std::optional<double> v = ParseCellNumber(text);
    if (!v || !(*v > 0.0))
        return std::nullopt;
    return v;
}

std::optional<double> ValidateZeroP(std::string_view text)
{
    return ParseCellNumber(text);
}

std::string GridNoText(int gridNo)
{
    return FormatC("%d", gridNo);
}

std::string DivText(double value)
{
    return FormatC("%5.3f", value);
}

std::vector<int> SortOrder(const std::vector<SSortRow>& rows, bool checkedFirst)
{
    std::vector<SSortRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [checkedFirst](const SSortRow& a, const SSortRow& b) {
        // The check decides only when the two rows differ in it. Rows 0 (unchecked, 1), 1
        // (checked, 7) and 2 (checked, 3) give 2, 1, 0 with checkedFirst and 0, 2, 1 without.
        if (checkedFirst && a.checked != b.checked)
            return a.checked;
        return a.number < b.number;
    });
    std::vector<int> order;
    order.reserve(sorted.size());
    for (const SSortRow& r : sorted)
        order.push_back(r.row);
    return order;
}

std::vector<int> PropagateCheck(int clicked, const std::vector<int>& selectedRows)
{
    const bool inSelection = std::find(selectedRows.begin(), selectedRows.end(), clicked) != selectedRows.end();
    if (inSelection && selectedRows.size() > 1)
        return selectedRows;
    return {clicked};
}

std::vector<std::vector<std::string>> ParseClipboardCells(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    // True while the current line holds something not yet stored. It keeps a final line break from
    // adding a row, yet lets "a\tb" without one still give its row.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            row.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            // CR LF is taken as one break; without the skip the LF would add a row with one empty
            // cell.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

std::string FormatClipboardCells(const std::vector<std::vector<std::string>>& cells)
{
    std::string out;
    for (const auto& row : cells) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                out += '\t';
            out += row[i];
        }
        out += "\r\n";
    }
    return out;
}
