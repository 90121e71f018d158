// The condition frame under the X server's own pointer, on a desktop with a window
// manager: the material pane dragged open from the frame's left edge, closed and opened
// again as often as the user likes, and its columns all in view beside a long name.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CMatView.h"
#include "tests/support/gui/OwnDesktop.h"
#include "tests/support/gui/RealPointer.h"
#include "tests/support/gui/WindowPixels.h"

#include <wx/choice.h>
#include <wx/grid.h>

#include <fstream>
#include <string>

using namespace condtest;
using namespace condgrid;

namespace {

class PointerConditionFrameTest : public ConditionFrameTest {
protected:
    // The screen point at the middle of a cell.
    static wxPoint CellCentre(CMyGridCtrl* grid, int row, int col)
    {
        grid->MakeCellVisible(row, col);
        guitest::ProcessEvents();
        const wxRect r = grid->CellToRect(row, col);
        return guitest::ScreenPoint(grid->GetGridWindow(),
                                    grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    }
    // Whether the list control shows its text whole: the ink left of its button is as
    // wide as the text in its font.
    static bool ShowsWhole(wxChoice* list, wxString* why)
    {
        const wxImage image = guitest::ScreenImage(list);
        const wxSize size = list->GetSize();
        const int button = size.y;   // the drop-down button is about as wide as the list is high
        const guitest::SInk ink = guitest::InkColumns(image, wxRect(4, 4, size.x - button - 8, size.y - 8));
        const int text = list->GetTextExtent(list->GetStringSelection()).x;
        *why = wxString::Format("\"%s\" %d pixels, ink %d..%d in a list %d wide", list->GetStringSelection(), text,
                                ink.left, ink.right, size.x);
        return ink.Width() >= text - 3;
    }
    guitest::CRealPointer m_pointer;
};

} // namespace

// The pane starts closed. Grabbed on the sash at the left edge (its first, middle and
// last pixel) and dragged to the right, it opens where the pointer is let go; the sash dragged back to the edge
// closes it; and it opens again, three times over.
TEST_F(PointerConditionFrameTest, MaterialPaneOpensClosesAndOpensAgainFromTheLeftEdge)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}});
    ASSERT_NE(doc, nullptr);
    CPaneSplitter* splitter = Frame(doc)->GetSplitter();
    CMatView* mat = Frame(doc)->GetMatView();
    ASSERT_TRUE(guitest::PumpUntil([&] { return splitter->IsFirstPaneClosed(); }));
    const int y = splitter->GetClientSize().y / 2;
    const int sash = splitter->GetSashSize();
    ASSERT_GT(sash, 0);
    for (int round = 0; round < 3; ++round) {
        for (int grab : {0, sash / 2, sash - 1}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", grabbed at x = " + std::to_string(grab));
            const int open = 300 + 20 * grab;
            m_pointer.Drag(guitest::ScreenPoint(splitter, {grab, y}), guitest::ScreenPoint(splitter, {open, y}));
            EXPECT_TRUE(guitest::PumpUntil([&] { return splitter->GetSashPosition() == open - grab; }))
                << "sash at " << splitter->GetSashPosition();
            EXPECT_TRUE(guitest::PumpUntil([&] { return mat->IsShownOnScreen() && mat->GetSize().x == open - grab; }));
            // What lies under the pointer now is the sash (the splitter), not a pane.
            EXPECT_EQ(guitest::WindowUnderPointer(), splitter);

            const int from = splitter->GetSashPosition() + sash / 2;
            m_pointer.Drag(guitest::ScreenPoint(splitter, {from, y}), guitest::ScreenPoint(splitter, {3, y}));
            EXPECT_TRUE(guitest::PumpUntil([&] { return splitter->IsFirstPaneClosed(); }))
                << "sash at " << splitter->GetSashPosition();
            EXPECT_TRUE(splitter->IsSplit());
        }
    }
}

// A list cell whose text its list does not offer ("kHz", an unregistered unit): the user
// double-clicks it; the list shows "kHz" while it is open, the entry under the pointer
// is that text, so the second click changes nothing, and after the list closes the cell
// and the channel still say "kHz" and the scale is unchanged.
TEST_F(PointerConditionFrameTest, ListCellKeepsAndShowsATextItDoesNotOffer)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 3}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CChCnd& ch = *doc->m_Conds[0]->m_Channels[0];
    ch.PHYUNIT = "kHz";
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    const wxString scaleMax = grid->GetCellValue(0, ColScaleMax);
    const wxPoint at = CellCentre(grid, 0, ColPhyUnit);
    m_pointer.Click(at);   // the current cell
    m_pointer.DoubleClick(at);
    ASSERT_TRUE(guitest::PumpUntil([&] { return OpenList(grid) != nullptr; })) << "no list opened";
    CGridCellCombo* list = OpenList(grid);
    guitest::PumpFor(300);
    EXPECT_EQ(list->GetList()->GetStringSelection(), "kHz");
    // A further click where the pointer is: on the list's entry under it, if it dropped down.
    m_pointer.Click(at);
    guitest::PumpFor(300);
    if (OpenList(grid)) {
        EXPECT_EQ(OpenList(grid)->GetList()->GetStringSelection(), "kHz");
    }
    m_pointer.Key(WXK_ESCAPE);
    guitest::PumpUntil([&] { return !grid->IsCellEditControlShown(); });
    if (grid->IsCellEditControlShown())
        m_pointer.Key(WXK_ESCAPE);
    EXPECT_TRUE(guitest::PumpUntil([&] { return !grid->IsCellEditControlShown(); }));
    EXPECT_EQ(grid->GetCellValue(0, ColPhyUnit), "kHz");
    EXPECT_EQ(ch.PHYUNIT, "kHz");
    EXPECT_EQ(grid->GetCellValue(0, ColScaleMax), scaleMax);
}

// The in-place lists of narrow columns (Range, H_TRG, Filter, the unit) show their
// text whole while they are open.
TEST_F(PointerConditionFrameTest, InPlaceListsShowTheirTextWhole)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 3}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    for (int col : {int(ColRange), int(ColTrg), int(ColFilter), int(ColPhyUnit)}) {
        SCOPED_TRACE(col);
        // The cell clicked, its list opened without dropping down (whose grab would hold
        // the toolkit's drawing), so the control itself is seen.
        m_pointer.Click(CellCentre(grid, 1, col));
        grid->RequestEdit(1, col, gridcell::kStartMouse);
        ASSERT_TRUE(guitest::PumpUntil([&] { return OpenList(grid) != nullptr; })) << "no list opened";
        wxChoice* list = OpenList(grid)->GetList();
        guitest::PumpUntil([&] { return list->IsShownOnScreen() && IsLaidOutByToolkit(list); });
        guitest::PumpFor(200);
        wxString why;
        EXPECT_GE(list->GetSize().x, list->GetBestSize().x);
        EXPECT_TRUE(ShowsWhole(list, &why)) << why;
        while (grid->IsCellEditControlShown()) {
            m_pointer.Key(WXK_ESCAPE);
            guitest::PumpFor(100);
        }
    }
}

// A material whose name is longer than the pane is wide: with the pane dragged open with
// the pointer, every column's title is in view and whole (ID, Unit and the limits beside
// the names), the long name is shown shortened with "...", the pointer resting on it
// shows it whole, and a shorter name stays whole; so again with the pane dragged narrower.
TEST_F(PointerConditionFrameTest, MaterialPaneKeepsEveryColumnInViewBesideALongName)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}});
    ASSERT_NE(doc, nullptr);
    std::string name = "Heat-resisting austenitic stainless steel solution treated";
    while (name.size() < 160)
        name += " and aged";
    const fs::path table = m_folder / "materials_long.csv";
    std::ofstream(table) << "Materials with a long name\r\nNo,MATERIAL,ID,UNIT,MAX,MIN\r\n1,SS400 structural steel,"
                            "ST-SS400,MPa,245,-245\r\n2," << name << ",SUS-310S,MPa,205,-205\r\n";
    CMatView* mat = Frame(doc)->GetMatView();
    ASSERT_TRUE(mat->LoadMaterialFile(table.string()));
    wxGrid* grid = mat->GetMatGrid();
    ASSERT_EQ(grid->GetNumberRows(), 2);
    ASSERT_EQ(grid->GetCellValue(1, 1).utf8_string(), name);

    CPaneSplitter* splitter = Frame(doc)->GetSplitter();
    const int y = splitter->GetClientSize().y / 2;
    for (int open : {680, 600}) {
        SCOPED_TRACE("pane " + std::to_string(open) + " wide");
        const int from = splitter->IsFirstPaneClosed() ? 0 : splitter->GetSashPosition() + splitter->GetSashSize() / 2;
        const int before = splitter->GetSashPosition();
        m_pointer.Drag(guitest::ScreenPoint(splitter, {from, y}), guitest::ScreenPoint(splitter, {open, y}));
        ASSERT_TRUE(guitest::PumpUntil([&] { return splitter->GetSashPosition() != before && mat->IsShownOnScreen(); }));
        guitest::PumpFor(300);
        grid->Scroll(0, 0);   // as the pane opens
        guitest::PumpFor(100);

        // Every title inside the grid's width and drawn whole.
        wxWindow* titles = grid->GetGridColLabelWindow();
        const wxImage titleImage = guitest::WindowImage(titles);
        wxClientDC titleDc(titles);
        titleDc.SetFont(grid->GetLabelFont());
        for (int c = 0; c < grid->GetNumberCols(); ++c) {
            const wxRect column = grid->CellToRect(0, c);
            const wxRect r(column.x, 0, column.width, titles->GetClientSize().y);
            EXPECT_LE(r.GetRight(), grid->GetGridWindow()->GetClientSize().x - 1)
                << "column " << c << " ends at " << r.GetRight() << " in a grid "
                << grid->GetGridWindow()->GetClientSize().x << " wide";
            wxRect inside = r;
            inside.Deflate(2, 2);   // not the title's frame
            const guitest::SInk ink = guitest::InkColumns(titleImage, inside);
            const int text = titleDc.GetTextExtent(grid->GetColLabelValue(c)).x;
            EXPECT_GE(ink.Width(), text - 3) << "title of column " << c << ": ink " << ink.left << ".." << ink.right
                                             << ", text " << text << " pixels";
            EXPECT_LT(ink.right, inside.GetRight()) << "title of column " << c;
        }
        // The long name shortened with "...", the short one whole.
        const wxImage cells = guitest::WindowImage(grid->GetGridWindow());
        wxRect cell = grid->CellToRect(1, 1);
        cell.Deflate(1, 1);
        wxString why;
        EXPECT_TRUE(guitest::InkEndsInEllipsis(cells, cell, &why)) << why;
        wxClientDC cellDc(grid->GetGridWindow());
        cellDc.SetFont(grid->GetCellFont(0, 1));
        cell = grid->CellToRect(0, 1);
        const guitest::SInk shortName = guitest::InkColumns(cells, cell);
        EXPECT_GE(shortName.Width(), cellDc.GetTextExtent(grid->GetCellValue(0, 1)).x - 3);

        // The pointer resting on the long name shows it whole; on the short one, nothing.
        cell = grid->CellToRect(1, 1);
        m_pointer.MoveTo(guitest::ScreenPoint(grid->GetGridWindow(), cell.GetTopLeft() + wxPoint(cell.width / 2, cell.height / 2)), 4);
        wxWindow* under = guitest::WindowUnderPointer();
        ASSERT_TRUE(under);
        EXPECT_TRUE(guitest::PumpUntil([&] { return under->GetToolTipText().utf8_string() == name; }))
            << "tool tip \"" << under->GetToolTipText() << "\"";
        cell = grid->CellToRect(0, 1);
        m_pointer.MoveTo(guitest::ScreenPoint(grid->GetGridWindow(), cell.GetTopLeft() + wxPoint(cell.width / 2, cell.height / 2)), 4);
        EXPECT_TRUE(guitest::PumpUntil([&] { return under->GetToolTipText().empty(); }))
            << "tool tip \"" << under->GetToolTipText() << "\"";
    }
}
