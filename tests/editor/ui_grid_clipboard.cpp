// The channel grid's clipboard in the running program: the Edit commands and their
// offers, Ctrl+X/C/V on the grid, and pasted settings written to a simulated recorder
// and read back.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"

using namespace condtest;
using namespace condgrid;
using qvres::ID_EDIT_COPY;
using qvres::ID_EDIT_CUT;
using qvres::ID_EDIT_PASTE;

namespace {

class GridClipboardUiTest : public ConditionFrameTest {
protected:
    static void CtrlKey(CMyGridCtrl* grid, int key)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = key;
        e.SetControlDown(true);
        e.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(e);
        guitest::ProcessEvents();
    }
};

} // namespace

TEST_F(GridClipboardUiTest, EditCommandsAndKeysUseTheGridsClipboard)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 1, 10}}));
    CRecCnd& c = *doc->m_Conds[0];
    c.m_Channels[0]->NAME = "front";
    c.m_Channels[0]->PhyVal1 = 2.0;
    c.m_Channels[0]->MAT = {"Steel", "S1", "500", "-500"};
    c.m_Channels[1]->NAME = "rear";
    doc->SendHint(HINT_COND_CHANGED);
    doc->Modify(false);
    guitest::ProcessEvents();
    CMyGridCtrl* grid = Grid(doc);

    // Copy rows 1-2 by the command, paste on 5-9 by the command.
    grid->SelectBlock(0, ColName, 1, ColMemo);
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    Command(doc, ID_EDIT_COPY);
    grid->SelectBlock(4, ColName, 8, ColMemo);
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(Enabled(ID_EDIT_CUT));   // columns 2 to 19: neither 9 to 17 nor ending in 18
    Command(doc, ID_EDIT_PASTE);
    for (int r = 4; r <= 8; ++r)
        EXPECT_EQ(grid->GetCellValue(r, ColName), r % 2 == 0 ? "front" : "rear") << r;
    EXPECT_EQ(c.m_Channels[6]->PhyVal1, 2.0);
    EXPECT_EQ(grid->GetCellValue(6, ColPhyVal1), "2.000");
    EXPECT_TRUE(c.m_Channels[4]->MAT[0].empty());   // materials are not pasted
    EXPECT_TRUE(doc->IsModified());
    // The selection is kept.
    EXPECT_TRUE(grid->IsInSelection(8, ColMemo));

    // Cut of the material column by Ctrl+X; then a paste is not offered where the copied
    // columns are not.
    doc->Modify(false);
    grid->ClearSelection();
    grid->SetGridCursor(0, ColMaterial);
    EXPECT_TRUE(Enabled(ID_EDIT_CUT));
    CtrlKey(grid, 'X');
    EXPECT_EQ(grid->GetCellValue(0, ColMaterial), "-");   // as the cut shows it until the grid is rebuilt
    EXPECT_TRUE(c.m_Channels[0]->MAT[0].empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));           // column 18 lies in the copied 2..19

    // Ctrl+C of one name, Ctrl+V onto another row.
    grid->SetGridCursor(1, ColName);
    CtrlKey(grid, 'C');
    EXPECT_EQ(grid->Clipboard().CopyCount(), 1u);
    grid->SetGridCursor(7, ColName);
    CtrlKey(grid, 'V');
    EXPECT_EQ(c.m_Channels[7]->NAME, "rear");
    grid->SetGridCursor(7, ColMemo);
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(Enabled(ID_EDIT_CUT));

    // While an acquisition runs nothing is offered.
    doc->m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc->GetSink());
    grid->SetGridCursor(7, ColName);
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    doc->m_pThreadInfo.reset();
}

TEST_F(GridClipboardUiTest, PastedSettingsAreWrittenToTheRecorderAndReadBack)
{
    CMZ640SetDoc* doc = OpenRecorders({{"127.0.0.171", "mixed"}});
    ASSERT_NE(doc, nullptr);
    CRecCnd& c = *doc->m_Conds[0];
    ASSERT_GE(c.m_Channels.size(), 12u);
    ASSERT_EQ(c.GetSlot(c.m_Channels[7]->m_Slot).m_Type, 1);
    ASSERT_EQ(c.GetSlot(c.m_Channels[8]->m_Slot).m_Type, 3);
    // Rows 1 and 2: settings the recorder holds.
    CChCnd& a = *c.m_Channels[0];
    a.SetRange("5V");
    a.FILTER = "100Hz";
    a.LVL_ST_TRG = 1;
    a.LVL_ST_TRG_VAL = 40.0;   // 2 V
    CChCnd& b = *c.m_Channels[1];
    b.SetRange("2V");
    b.FILTER = "10Hz";
    b.LVL_ST_TRG = 0;
    b.LVL_ST_TRG_VAL = 25.0;   // 0.5 V
    doc->SendHint(HINT_COND_CHANGED);
    c.m_Modified = 0;
    doc->Modify(false);
    guitest::ProcessEvents();
    CMyGridCtrl* grid = Grid(doc);

    grid->SelectBlock(0, ColName, 1, ColMemo);
    Command(doc, ID_EDIT_COPY);
    grid->SelectBlock(4, ColName, 8, ColMemo);
    Command(doc, ID_EDIT_PASTE);
    EXPECT_EQ(c.m_Modified, 1);
    struct Expected {
        std::string range, filter;
        int trg;
        double level, levelRead;   // the recorder keeps whole percents
    };
    // Rows 5-8 are voltage channels; row 9 a strain channel without the voltage ranges,
    // where 2 V are 0.1 % of 2000 uST.
    const Expected expected[] = {
        {"5V", "100Hz", 1, 40.0, 40.0}, {"2V", "10Hz", 0, 25.0, 25.0}, {"5V", "100Hz", 1, 40.0, 40.0},
        {"2V", "10Hz", 0, 25.0, 25.0},  {"2000uST", "100Hz", 1, 0.1, 0.0},
    };
    auto check = [&](const char* when, bool read) {
        for (int k = 0; k < 5; ++k) {
            const CChCnd& ch = *c.m_Channels[static_cast<std::size_t>(4 + k)];
            SCOPED_TRACE(std::string(when) + ", row " + std::to_string(5 + k));
            EXPECT_EQ(ch.RANGE, expected[k].range);
            EXPECT_EQ(ch.FILTER, expected[k].filter);
            EXPECT_EQ(ch.LVL_ST_TRG, expected[k].trg);
            EXPECT_NEAR(ch.LVL_ST_TRG_VAL, read ? expected[k].levelRead : expected[k].level, 0.01);
        }
    };
    check("pasted", false);

    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Write Condition OK!");
    ASSERT_TRUE(doc->WriteCnd());
    EXPECT_EQ(c.m_Modified, 0);
    // The document forgets them; Load Cnd brings back what the recorder holds.
    for (int k = 4; k <= 8; ++k) {
        CChCnd& ch = *c.m_Channels[static_cast<std::size_t>(k)];
        ch.SetRange(k == 8 ? "1000uST" : "10V");
        ch.FILTER = "OFF";
        ch.LVL_ST_TRG = 0;
        ch.LVL_ST_TRG_VAL = 0.0;
    }
    ASSERT_TRUE(doc->LoadCnd());
    guitest::ProcessEvents();
    check("read back", true);
    EXPECT_EQ(grid->GetCellValue(4, ColRange), "5V");
    EXPECT_EQ(grid->GetCellValue(5, ColFilter), "10Hz");
}
