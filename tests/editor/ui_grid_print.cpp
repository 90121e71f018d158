// Printing the channel grid without a printer: the printout of a 40-channel condition is
// rendered page by page to SVG files (page count, the header on every page, the first
// column on the pages of further columns) and its first page to a PNG kept as an
// artifact; Print Preview opens a preview frame with those pages.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CGridPrintout.h"
#include "editor/logic/PrintLayout.h"
#include "tests/support/TestPaths.h"

#include <wx/dcsvg.h>
#include <wx/print.h>
#include <wx/utils.h>

#include <cstring>
#include <regex>

using namespace condtest;
using namespace condgrid;

namespace {

constexpr int kA4WidthMM = 210, kA4HeightMM = 297;

class GridPrintTest : public ConditionFrameTest {
protected:
    // An offline document whose condition has 40 channels on seven cards.
    CMZ640SetDoc* OpenForty()
    {
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        auto cond = gridtest::MakeCond({{1, 1, 8}, {2, 1, 8}, {3, 3, 4}, {4, 7, 4}, {5, 6, 4}, {6, 1, 8}, {7, 18, 4}});
        cond->RATE = "2kHz";
        cond->PRE_TIME = 3;
        cond->POST_TIME = 120;
        cond->SYNC = CRecCnd::SyncSingle;
        cond->BASE_FILE_NAME = "\\QV580\\ROAD & RIG";
        cond->TESTINFO1 = "rig 4";
        cond->TESTINFO2 = "axle";
        cond->TESTINFO3 = "run 7";
        cond->MEMO = "front";
        cond->MEMO2 = "rear";
        for (std::size_t i = 0; i < cond->m_Channels.size(); ++i)
            cond->m_Channels[i]->NAME = "Signal " + std::to_string(i + 1);
        *doc->m_Conds[0] = std::move(*cond);
        doc->SendHint(HINT_COND_CHANGED);
        doc->Modify(false);
        guitest::ProcessEvents();
        return doc;
    }

    // A printout given a page of widthPx x heightPx at dpi on dc.
    static void SetPage(wxPrintout& p, wxDC& dc, int widthPx, int heightPx, int dpi)
    {
        p.SetDC(&dc);
        p.SetPPIScreen(96, 96);
        p.SetPPIPrinter(dpi, dpi);
        p.SetPageSizePixels(widthPx, heightPx);
        p.SetPaperRectPixels(wxRect(0, 0, widthPx, heightPx));
        p.SetPageSizeMM(kA4WidthMM, kA4HeightMM);
    }

    // Every page of the printout as SVG text (A4 at 72 dpi).
    std::vector<std::string> RenderToSvg(CGridPrintout& p)
    {
        const int w = 595, h = 842;
        std::vector<std::string> pages;
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        {
            const fs::path file = m_folder / "prepare.svg";
            wxSVGFileDC dc(wxString::FromUTF8(file.string()), w, h, 72);
            SetPage(p, dc, w, h, 72);
            p.OnPreparePrinting();
            p.GetPageInfo(&minPage, &maxPage, &from, &to);
        }
        for (int page = minPage; page <= maxPage && page >= 1; ++page) {
            const fs::path file = m_folder / ("page" + std::to_string(page) + ".svg");
            {
                wxSVGFileDC dc(wxString::FromUTF8(file.string()), w, h, 72);
                SetPage(p, dc, w, h, 72);
                p.OnBeginPrinting();
                EXPECT_TRUE(p.OnBeginDocument(minPage, maxPage));
                EXPECT_TRUE(p.OnPrintPage(page)) << page;
                p.OnEndDocument();
                p.OnEndPrinting();
                p.SetDC(nullptr);
            }
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            pages.push_back(text.str());
        }
        return pages;
    }

    // The texts an SVG file draws, with its character references resolved.
    static std::string SvgText(const std::string& svg)
    {
        std::string out;
        static const std::regex text("<text[^>]*>([^<]*)</text>");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
            std::string t = (*it)[1].str();
            static const std::pair<const char*, const char*> refs[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#160;", " "},
                {"&#xA0;", " "}, {"&#32;", " "}};
            for (const auto& [from, to] : refs)
                for (std::size_t pos; (pos = t.find(from)) != std::string::npos;)
                    t.replace(pos, std::strlen(from), to);
            out += t + "\n";
        }
        return out;
    }

    // The printed column widths measured from every cell on dc, as the printout sizes them.
    static std::vector<int> MeasuredEveryCell(CMyGridCtrl& grid, wxDC& dc)
    {
        std::vector<int> out;
        for (int c = 0; c < grid.GetNumberCols(); ++c) {
            dc.SetFont(grid.GetLabelFont());
            int printed = dc.GetTextExtent(grid.GetColLabelValue(c)).x;
            int screen = 0;
            dc.SetFont(grid.GetDefaultCellFont());
            for (int r = 0; r < grid.GetNumberRows(); ++r) {
                const wxString text = grid.GetCellValue(r, c);
                printed = std::max(printed, dc.GetTextExtent(text).x);
                screen = std::max(screen, grid.TextWidth(FromWx(text)));
            }
            const int size = grid.GetColSize(c);
            out.push_back(std::max(size, printed + std::max(size - screen, 8)));
        }
        return out;
    }
};

} // namespace

TEST_F(GridPrintTest, FortyChannelsGiveTheExpectedPagesEachWithTheHeader)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    ASSERT_EQ(grid->GetNumberRows(), 40);
    std::unique_ptr<wxPrintout> printout(View(doc)->OnCreatePrintout());
    auto* p = dynamic_cast<CGridPrintout*>(printout.get());
    ASSERT_NE(p, nullptr);
    const std::vector<std::string> pages = RenderToSvg(*p);

    // Pages down: the rows that fit below the header and the title row.
    const wxRect area = p->GridArea();
    const int rowHeight = grid->GetRowSize(0);
    const int perPage = (area.height - grid->GetColLabelSize()) / rowHeight;
    ASSERT_GT(perPage, 0);
    const int down = (40 + perPage - 1) / perPage;
    // Pages across: whole columns, the first one repeated on the further pages.
    int across = 0;
    std::vector<int> seen(static_cast<std::size_t>(kColCount), 0);
    for (const SPrintPage& page : p->Pages()) {
        if (page.firstRow != 0)
            continue;
        ++across;
        int width = page.firstCol > 0 ? grid->GetColSize(0) : 0;
        for (int c = page.firstCol; c <= page.lastCol; ++c) {
            width += grid->GetColSize(c);
            ++seen[static_cast<std::size_t>(c)];
        }
        if (page.lastCol > page.firstCol) {
            EXPECT_LE(width, area.width);
        }
    }
    EXPECT_EQ(seen, std::vector<int>(kColCount, 1));
    EXPECT_GE(down, 2);
    EXPECT_GE(across, 2);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(down * across));
    EXPECT_EQ(p->Pages().size(), pages.size());

    const std::array<std::string, 4> lines = PrintHeaderLines(*doc->m_Conds[0]);
    EXPECT_EQ(lines[0], "Recording Time (seconds) : Pre = 3, Post = 120       Samping Rate : 2kHz      SYNC : SINGLE");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string text = SvgText(pages[i]);
        for (const std::string& line : lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
        EXPECT_NE(text.find("QV580CTL"), std::string::npos);
        EXPECT_NE(text.find(FromWx(doc->GetUserReadableName())), std::string::npos);
        // Every page has the title row and the first column.
        EXPECT_NE(text.find("ModuleType"), std::string::npos);
        const SPrintPage& page = p->Pages()[i];
        EXPECT_NE(text.find(FromWx(grid->GetCellValue(page.firstRow, ColModule))), std::string::npos);
    }
    // Rows continue from one page down to the next.
    EXPECT_NE(SvgText(pages[static_cast<std::size_t>(across)]).find(FromWx(grid->GetCellValue(perPage, ColModule))),
              std::string::npos);

    // Page 1 on a bitmap (A4 at 100 dpi) for the reviewer.
    wxBitmap bmp(827, 1169);
    {
        wxMemoryDC mem(bmp);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        SetPage(*p, mem, 827, 1169, 100);
        p->OnPreparePrinting();
        EXPECT_TRUE(p->OnPrintPage(1));
        p->SetDC(nullptr);
    }
    std::error_code ec;
    fs::create_directories(QV_ARTIFACT_DIR, ec);
    EXPECT_TRUE(bmp.SaveFile(wxString::FromUTF8((fs::path(QV_ARTIFACT_DIR) / "print_page1.png").string()),
                             wxBITMAP_TYPE_PNG));
}

TEST_F(GridPrintTest, HddTimesWhileTheHddLevelTriggerIsOn)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    doc->m_Conds[0]->HDD_LVL_TRG = 1;
    doc->m_Conds[0]->HDD_PRE_TIME = 8;
    doc->m_Conds[0]->HDD_POST_TIME = 9;
    doc->SendHint(HINT_COND_CHANGED);
    std::unique_ptr<wxPrintout> printout(View(doc)->OnCreatePrintout());
    const std::vector<std::string> pages = RenderToSvg(*dynamic_cast<CGridPrintout*>(printout.get()));
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(SvgText(pages[0]).find("Pre = 8, Post = 9"), std::string::npos);
}

TEST_F(GridPrintTest, APrintoutWhoseGridIsGoneHasNoPages)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    std::unique_ptr<wxPrintout> printout(View(doc)->OnCreatePrintout());
    doc->Modify(false);
    m_app->GetDocManager()->CloseDocuments(true);
    guitest::ProcessEvents();
    EXPECT_TRUE(RenderToSvg(*dynamic_cast<CGridPrintout*>(printout.get())).empty());
}

TEST_F(GridPrintTest, PrintPreviewOpensAFrameWithThePages)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Enabled(qvres::ID_FILE_PRINT_PREVIEW));
    auto previews = [] {
        std::vector<wxPreviewFrame*> out;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wxPreviewFrame*>(w))
                out.push_back(f);
        return out;
    };
    ASSERT_TRUE(previews().empty());
    Command(doc, qvres::ID_FILE_PRINT_PREVIEW);
    ASSERT_EQ(previews().size(), 1u);
    wxPreviewFrame* frame = previews()[0];
    ASSERT_NE(frame->GetControlBar(), nullptr);
    wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsOk());
    PumpUntil([&] { return preview->GetMaxPage() > 0; }, 3000);
    EXPECT_GE(preview->GetMaxPage(), 2);
    EXPECT_EQ(preview->GetMinPage(), 1);
    EXPECT_TRUE(preview->SetCurrentPage(2));
    guitest::ProcessEvents();
    frame->Close(true);
    guitest::ProcessEvents();
    EXPECT_TRUE(previews().empty());
}

// Columns print as wide as their texts need on the page (the bridge summaries of the
// BAL(%) column included), never narrower than on the screen, and the titles in black;
// the screen grid keeps its widths and title colour.
TEST_F(GridPrintTest, ColumnsHoldTheirPrintedTextsAndTitlesAreBlack)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    std::vector<int> screen;
    for (int c = 0; c < kColCount; ++c)
        screen.push_back(grid->GetColSize(c));
    const wxColour screenTitles = grid->GetLabelTextColour();
    std::unique_ptr<wxPrintout> printout(View(doc)->OnCreatePrintout());
    auto* p = dynamic_cast<CGridPrintout*>(printout.get());
    ASSERT_NE(p, nullptr);

    // Page 1 on A4 at 300 dpi, as a printer or the preview draws it.
    const int w = 2480, h = 3508;
    wxBitmap bmp(w, h);
    wxMemoryDC mem(bmp);
    mem.SetBackground(*wxWHITE_BRUSH);
    mem.Clear();
    SetPage(*p, mem, w, h, 300);
    p->OnPreparePrinting();
    ASSERT_EQ(p->ColumnWidths().size(), static_cast<std::size_t>(kColCount));
    mem.SetFont(grid->GetDefaultCellFont());
    bool sawBridge = false;
    for (int c = 0; c < kColCount; ++c) {
        const int width = p->ColumnWidths()[static_cast<std::size_t>(c)];
        EXPECT_GE(width, screen[static_cast<std::size_t>(c)]) << c;
        for (int r = 0; r < grid->GetNumberRows(); ++r) {
            const wxString text = grid->GetCellValue(r, c);
            sawBridge = sawBridge || text.StartsWith("BOF:");
            EXPECT_GE(width, mem.GetTextExtent(text).x + 4) << r << "," << c << " " << text;
        }
    }
    EXPECT_TRUE(sawBridge);
    {
        // As under the print dialog or the preview: the program's windows are disabled.
        wxWindowDisabler disabled;
        ASSERT_FALSE(grid->IsEnabled());
        ASSERT_TRUE(p->OnPrintPage(1));
    }

    // The title of the first column: its darkest pixels are black.
    const wxRect area = p->GridArea();
    const int x0 = mem.LogicalToDeviceX(area.x), x1 = mem.LogicalToDeviceX(area.x + p->ColumnWidths()[0]);
    const int y0 = mem.LogicalToDeviceY(area.y), y1 = mem.LogicalToDeviceY(area.y + grid->GetColLabelSize());
    p->SetDC(nullptr);
    mem.SelectObject(wxNullBitmap);
    const wxImage img = bmp.ConvertToImage();
    int darkest = 255;
    for (int y = std::max(y0 + 2, 0); y < std::min(y1 - 2, h); ++y)
        for (int x = std::max(x0 + 2, 0); x < std::min(x1 - 2, w); ++x)
            darkest = std::min(darkest, (img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y)) / 3);
    EXPECT_LT(darkest, 40);

    for (int c = 0; c < kColCount; ++c)
        EXPECT_EQ(grid->GetColSize(c), screen[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(grid->GetLabelTextColour(), screenTitles);
}

// The grid keeps its texts' widths on the page for the next printout: a printout on the
// same kind of page, one at another resolution and one after a memo was typed each
// get the widths of all their cells measured on their own page.
TEST_F(GridPrintTest, ColumnWidthsKeptBetweenPrintoutsFollowTheTextsAndThePage)
{
    CMZ640SetDoc* doc = OpenForty();
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    auto widthsOn = [&](int w, int h, int dpi, std::vector<int>* expected) {
        std::unique_ptr<wxPrintout> printout(View(doc)->OnCreatePrintout());
        auto* p = dynamic_cast<CGridPrintout*>(printout.get());
        wxBitmap bmp(w, h);
        wxMemoryDC mem(bmp);
        SetPage(*p, mem, w, h, dpi);
        p->OnPreparePrinting();
        *expected = MeasuredEveryCell(*grid, mem);
        const std::vector<int> widths = p->ColumnWidths();
        p->SetDC(nullptr);
        return widths;
    };
    struct SCase {
        const char* what;
        int w, h, dpi;
        const char* memo;   // the first row's memo typed before, or nullptr
    };
    const SCase cases[] = {
        {"first printout at 300 dpi", 2480, 3508, 300, nullptr},
        {"again at 300 dpi", 2480, 3508, 300, nullptr},
        {"at 100 dpi", 827, 1169, 100, nullptr},
        {"a longer memo at 100 dpi", 827, 1169, 100, "a memo much longer than every other text of its column"},
        {"that memo at 300 dpi", 2480, 3508, 300, nullptr},
        {"a short memo at 300 dpi", 2480, 3508, 300, "m"},
    };
    std::vector<int> previous;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.memo)
            grid->OnEndEditCell(0, ColMemo, c.memo, WXK_RETURN);
        std::vector<int> expected;
        const std::vector<int> widths = widthsOn(c.w, c.h, c.dpi, &expected);
        ASSERT_EQ(widths.size(), static_cast<std::size_t>(kColCount));
        EXPECT_EQ(widths, expected);
        if (c.memo && std::string(c.memo).size() > 10) {
            EXPECT_GT(widths[ColMemo], previous[ColMemo]);
        }
        previous = widths;
    }
}
