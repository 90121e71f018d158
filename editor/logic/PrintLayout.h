// The printed channel grid: the condition lines of the page header and the division of
// the grid into pages. Every page shows the header, the title row and the first column;
// whole columns are fitted to the page width (more columns give further pages across),
// and the rows that fit below the title row give the pages down. Pages run across, then
// down.
#pragma once

#include <array>
#include <string>
#include <vector>

class CRecCnd;

namespace condgrid {

// Header height in lines of the printing font.
constexpr int kPrintHeaderLines = 6;

// The four lines under the header's rule: recording times (the HDD times while the HDD
// level trigger is on), rate and sync role; the card file name; the test information;
// the memos.
std::array<std::string, 4> PrintHeaderLines(const CRecCnd& cond);

struct SPrintGeometry {
    std::vector<int> colWidths;   // every column, the first one included
    std::vector<int> rowHeights;  // every data row
    int pageWidth = 0;            // the area the grid may use, header excluded
    int pageHeight = 0;
    int titleHeight = 0;          // the title row
};

struct SPrintPage {
    int firstRow = 0;             // data rows [firstRow, lastRow]; lastRow < firstRow: none
    int lastRow = -1;
    int firstCol = 0;             // columns [firstCol, lastCol], after column 0
    int lastCol = 0;              // when firstCol > 0
};

// The pages in printing order. A grid without rows gives one page (header and titles);
// a column or row larger than the page still gets a page of its own.
std::vector<SPrintPage> PlanPrintPages(const SPrintGeometry& g);

} // namespace condgrid
