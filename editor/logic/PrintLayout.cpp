/*
 * Builds the header texts of the printed grid and plans which cells go on which page.
 * PlanPrintPages cuts the columns into bands and the rows into bands independently, then combines
 * them into pages. Both cuts are greedy: a band grows until the next column or row would overflow
 * the space.
 */
#include "editor/logic/PrintLayout.h"

#include "model/CRecCnd.h"
#include "model/NumText.h"

#include <utility>

namespace condgrid {

std::array<std::string, 4> PrintHeaderLines(const CRecCnd& cond)
{
    const bool hdd = cond.HDD_LVL_TRG != 0;
    const int pre = hdd ? cond.HDD_PRE_TIME : cond.PRE_TIME;
    const int post = hdd ? cond.HDD_POST_TIME : cond.POST_TIME;
    return {
        FormatC("Recording Time (seconds) : Pre = %d, Post = %d       Samping Rate : %s      SYNC : %s", pre, post,
                cond.RATE.c_str(), cond.GetSyncName().c_str()),
        "FileName : " + cond.BASE_FILE_NAME,
        "TestInfo1: " + cond.TESTINFO1 + "," + cond.TESTINFO2 + "," + cond.TESTINFO3,
        "Memo     : " + cond.MEMO + "," + cond.MEMO2,
    };
}

std::vector<SPrintPage> PlanPrintPages(const SPrintGeometry& g)
{
    // Column bands: the first band starts at column 0; later ones repeat column 0 and go on
    // with the next columns.
    std::vector<std::pair<int, int>> bands;
    const int cols = static_cast<int>(g.colWidths.size());
    if (cols > 0) {
        int c = 0;
        int width = 0;
        // The c == 0 test admits the first column even if it is wider than the page.
        while (c < cols && (c == 0 || width + g.colWidths[static_cast<std::size_t>(c)] <= g.pageWidth)) {
            width += g.colWidths[static_cast<std::size_t>(c)];
            ++c;
        }
        bands.emplace_back(0, c - 1);
        const int first = g.colWidths[0];
        while (c < cols) {
            const int start = c;
            // Later bands start with column 0's width already used. With widths 50, 40, 40, 40 and
            // a page of 100, the bands are 0-1, 2-2 and 3-3.
            width = first;
            // Without c == start an oversized column would never be taken and the outer loop would
            // not end; the row loop below uses r == start likewise.
            while (c < cols && (c == start || width + g.colWidths[static_cast<std::size_t>(c)] <= g.pageWidth)) {
                width += g.colWidths[static_cast<std::size_t>(c)];
                ++c;
            }
            bands.emplace_back(start, c - 1);
        }
    } else {
        // An empty band, last before first, keeps the page loop producing pages for a grid without
        // columns.
        bands.emplace_back(0, -1);
    }

    // Row bands below the title row.
    std::vector<std::pair<int, int>> rowBands;
    const int rows = static_cast<int>(g.rowHeights.size());
    // The title row repeats on the pages, so its height comes off first: 100 less 20 leaves 80,
    // room for two rows of 30.
    const int room = g.pageHeight - g.titleHeight;
    for (int r = 0; r < rows;) {
        const int start = r;
        int height = 0;
        while (r < rows && (r == start || height + g.rowHeights[static_cast<std::size_t>(r)] <= room)) {
            height += g.rowHeights[static_cast<std::size_t>(r)];
            ++r;
        }
        rowBands.emplace_back(start, r - 1);
    }
    // Without rows there is still one page for each column band.
    if (rowBands.empty())
        rowBands.emplace_back(0, -1);

    std::vector<SPrintPage> pages;
    pages.reserve(rowBands.size() * bands.size());
    // Columns vary fastest, so all bands across are printed before the next rows.
    for (const auto& [top, bottom] : rowBands)
        for (const auto& [left, right] : bands)
            pages.push_back(SPrintPage{top, bottom, left, right});
    return pages;
}

} // namespace condgrid
