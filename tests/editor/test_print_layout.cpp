// The printed grid: the condition lines of the page header, the division into pages
// (across, then down, with the first column repeated) and the material view's layout.
#include "editor/logic/MatViewLayout.h"
#include "editor/logic/PrintLayout.h"
#include "model/CRecCnd.h"

#include <gtest/gtest.h>

using namespace condgrid;

TEST(PrintHeader, FourLinesOfTheCondition)
{
    CRecCnd c;
    c.Reset();
    c.PRE_TIME = 5;
    c.POST_TIME = 60;
    c.HDD_PRE_TIME = 2;
    c.HDD_POST_TIME = 30;
    c.RATE = "1kHz";
    c.SYNC = CRecCnd::SyncMaster;
    c.BASE_FILE_NAME = "\\DATA\\TEST";
    c.TESTINFO1 = "rig 4";
    c.TESTINFO2 = "";
    c.TESTINFO3 = "run 7";
    c.MEMO = "front";
    c.MEMO2 = "rear";
    std::array<std::string, 4> l = PrintHeaderLines(c);
    EXPECT_EQ(l[0], "Recording Time (seconds) : Pre = 5, Post = 60       Samping Rate : 1kHz      SYNC : MASTER");
    EXPECT_EQ(l[1], "FileName : \\DATA\\TEST");
    // An empty TESTINFO2 keeps its comma, so the position of each text stays readable.
    EXPECT_EQ(l[2], "TestInfo1: rig 4,,run 7");
    EXPECT_EQ(l[3], "Memo     : front,rear");

    // The HDD times while the HDD level trigger is on; no name for an unknown role.
    c.HDD_LVL_TRG = 1;
    c.SYNC = 99;
    l = PrintHeaderLines(c);
    EXPECT_EQ(l[0], "Recording Time (seconds) : Pre = 2, Post = 30       Samping Rate : 1kHz      SYNC : ");
    c.SYNC = CRecCnd::SyncSlave;
    EXPECT_NE(PrintHeaderLines(c)[0].find("SYNC : SLAVE"), std::string::npos);
}

namespace {

// Turns a page list into one comparable string. Both ends are inclusive: "[0-17 c0-2]" is rows 0
// to 17 with columns 0 to 2.
std::string Describe(const std::vector<SPrintPage>& pages)
{
    std::string s;
    for (const SPrintPage& p : pages)
        s += "[" + std::to_string(p.firstRow) + "-" + std::to_string(p.lastRow) + " c" + std::to_string(p.firstCol) +
             "-" + std::to_string(p.lastCol) + "]";
    return s;
}

} // namespace

TEST(PrintPages, AcrossThenDownWithTheFirstColumnRepeated)
{
    struct Case {
        const char* what;
        std::vector<int> cols;
        int rows;
        int pageWidth, pageHeight;
        const char* pages;
    };
    // The title takes 20 of the height, so 200 leaves 180, or 18 rows of 10. Across, 50 + 60 + 60
    // = 170 fits 180, and the fourth column moves to a second page behind the repeated first one.
    // The column range there reads c3-3, since the repeated column is not counted in it. An
    // oversized row or column still gets a page of its own, so planning moves forward. An empty
    // grid gives one page whose last row is -1.
    const Case cases[] = {
        {"everything fits", {50, 40, 40}, 5, 200, 200, "[0-4 c0-2]"},
        {"rows over two pages", {50, 40, 40}, 25, 200, 200, "[0-17 c0-2][18-24 c0-2]"},
        {"columns over two pages", {50, 60, 60, 60}, 3, 180, 200, "[0-2 c0-2][0-2 c3-3]"},
        {"both: across first", {50, 60, 60, 60}, 20, 180, 200,
         "[0-17 c0-2][0-17 c3-3][18-19 c0-2][18-19 c3-3]"},
        {"a column wider than the page", {50, 300, 40}, 2, 200, 200, "[0-1 c0-0][0-1 c1-1][0-1 c2-2]"},
        {"no rows", {50, 40}, 0, 200, 200, "[0--1 c0-1]"},
        {"rows higher than the page", {50}, 3, 200, 5, "[0-0 c0-0][1-1 c0-0][2-2 c0-0]"},
    };
    for (const Case& c : cases) {
        SPrintGeometry g;
        g.colWidths = c.cols;
        g.rowHeights.assign(static_cast<std::size_t>(c.rows), 10);
        g.pageWidth = c.pageWidth;
        g.pageHeight = c.pageHeight;
        g.titleHeight = 20;
        EXPECT_EQ(Describe(PlanPrintPages(g)), c.pages) << c.what;
    }
}

TEST(PrintPages, ThousandsOfRows)
{
    SPrintGeometry g;
    g.colWidths = {120, 60, 80};
    g.rowHeights.assign(2300, 18);
    g.pageWidth = 700;
    g.pageHeight = 900;
    g.titleHeight = 24;
    const std::vector<SPrintPage> pages = PlanPrintPages(g);
    // 876 / 18 gives 48 whole rows a page. Rounding up, 2300 rows need 48 pages: 47 full ones and
    // a last one with 44 rows. The columns total 260 of 700, so there is no split across.
    const int perPage = (900 - 24) / 18;
    ASSERT_EQ(pages.size(), static_cast<std::size_t>((2300 + perPage - 1) / perPage));
    int next = 0;
    for (const SPrintPage& p : pages) {
        // Each page must start right after the previous one ends, which rules out both skipped and
        // repeated rows.
        EXPECT_EQ(p.firstRow, next);
        next = p.lastRow + 1;
    }
    EXPECT_EQ(next, 2300);
}

TEST(MatViewLayout, PathButtonAndGrid)
{
    const SMatViewLayout l = MatViewLayout(300, 400, 18);
    EXPECT_EQ(l.path.x, 0);
    // The button is twice the line height wide, 36, and the path takes the remaining 300 - 36 =
    // 264.
    EXPECT_EQ(l.path.width, 264);
    EXPECT_EQ(l.path.height, 18);
    EXPECT_EQ(l.button.x, 264);
    EXPECT_EQ(l.button.width, 36);
    EXPECT_EQ(l.button.height, 18);
    EXPECT_EQ(l.grid.y, 20);   // 10 x 18 / 9
    EXPECT_EQ(l.grid.width, 300);
    EXPECT_EQ(l.grid.height, 380);

    // A closed pane gives empty controls, never negative sizes.
    const SMatViewLayout closed = MatViewLayout(0, 10, 17);
    // The width left for the path would be 0 - 34, and the grid would start at 18 in a height of
    // 10, so both sizes are held at 0. The button's x is a position, not a size, and may go
    // negative.
    EXPECT_EQ(closed.path.width, 0);
    EXPECT_EQ(closed.grid.height, 0);
    EXPECT_EQ(closed.button.x, -34);
}
