// Real key presses and mouse clicks through the X server on the channel grid: typing
// into a filtered in-place editor, and presses inside and outside a check box. Skipped
// with a message where the display does not deliver synthetic input to the window.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"

#include <wx/uiaction.h>

using namespace condtest;
using namespace condgrid;

namespace {

class GridInputTest : public ConditionFrameTest {
protected:
    CMZ640SetDoc* OpenWith(const std::vector<gridtest::SCard>& cards)
    {
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        *doc->m_Conds[0] = std::move(*gridtest::MakeCond(cards));
        doc->SendHint(HINT_COND_CHANGED);
        guitest::ProcessEvents();
        FocusFrame();
        return doc;
    }
    // The screen point of a logical grid point.
    static wxPoint ScreenPoint(CMyGridCtrl* grid, const wxPoint& logical)
    {
        const wxPoint device = grid->CalcScrolledPosition(logical) - grid->GetGridWindow()->GetPosition() +
                               wxPoint(grid->GetRowLabelSize(), grid->GetColLabelSize());
        return grid->GetGridWindow()->ClientToScreen(device);
    }
    // Whether a real click reaches the grid window on this display.
    bool ClicksReach(CMyGridCtrl* grid, const wxPoint& screen)
    {
        int downs = 0;
        auto count = [&](wxMouseEvent& e) {
            ++downs;
            e.Skip();
        };
        grid->GetGridWindow()->Bind(wxEVT_LEFT_DOWN, count);
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        PumpUntil([] { return false; }, 100);
        sim.MouseClick();
        PumpUntil([&] { return downs > 0; }, 2000);
        grid->GetGridWindow()->Unbind(wxEVT_LEFT_DOWN, count);
        return downs > 0;
    }
};

} // namespace

TEST_F(GridInputTest, TypedCharactersAreFilteredByTheCellsMode)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    grid->RequestEdit(0, ColTrgVal, gridcell::kStartMouse);
    guitest::ProcessEvents();
    CGridCellEdit* editor = grid->GetOpenTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->GetTextCtrl()->SetFocus();
    editor->GetTextCtrl()->SelectAll();
    PumpUntil([] { return false; }, 200);

    int chars = 0;
    auto count = [&](wxKeyEvent& e) {
        ++chars;
        e.Skip();
    };
    editor->GetTextCtrl()->Bind(wxEVT_KEY_DOWN, count);
    wxUIActionSimulator sim;
    sim.Text("1e3");
    PumpUntil([&] { return chars >= 3; }, 3000);
    editor->GetTextCtrl()->Unbind(wxEVT_KEY_DOWN, count);
    if (chars == 0) {
        SendKeyDown(editor->GetTextCtrl(), WXK_ESCAPE);
        GTEST_SKIP() << "synthetic key presses do not reach the editor on this X server";
    }
    PumpUntil([&] { return editor->GetTextCtrl()->GetValue() == "13"; }, 2000);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "13");
    sim.Char(WXK_RETURN);
    PumpUntil([&] { return !grid->IsCellEditControlShown(); }, 2000);
    EXPECT_FALSE(grid->IsCellEditControlShown());
    // 13 V on a 10 V range: the level is kept at the range's limit.
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->LVL_ST_TRG_VAL, 100.0);
}

TEST_F(GridInputTest, ClicksToggleOnlyInsideTheBox)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CChCnd& ch = *doc->m_Conds[0]->m_Channels[1];
    const int on = ch.ON;
    const wxRect cell = grid->CellToRect(1, ColChannel);
    const wxPoint outside = ScreenPoint(grid, wxPoint(cell.GetRight() - 3, cell.y + cell.height / 2));
    if (!ClicksReach(grid, outside))
        GTEST_SKIP() << "synthetic clicks do not reach the grid on this X server";
    EXPECT_EQ(ch.ON, on);   // a press beside the box

    wxUIActionSimulator sim;
    sim.MouseMove(ScreenPoint(grid, BoxCentre(grid, 1, ColChannel)));
    PumpUntil([] { return false; }, 100);
    sim.MouseClick();
    PumpUntil([&] { return ch.ON != on; }, 3000);
    EXPECT_NE(ch.ON, on);
    EXPECT_EQ(grid->GetTable()->GetValueAsBool(1, ColChannel), ch.ON != 0);
    EXPECT_TRUE(doc->IsModified());
}
