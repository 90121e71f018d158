// The condition frame with two simulated recorders (every card type, and a mixed set):
// the recorder tabs, roles per tab, rate series, a refused file name, screenshots of
// both tabs, and grid edits written to the recorder and read back.
#include "ConditionFrameFixture.h"

#include "res/resource.h"

#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/statbox.h>

using namespace condtest;
using namespace setframe;
using namespace condgrid;

namespace {

class RecorderFrameTest : public ConditionFrameTest {
protected:
    // The first row of a card type in the grid of the current condition.
    static int RowOfType(CMyGridCtrl* grid, int type)
    {
        for (int r = 0; r < grid->GetNumberRows(); ++r)
            if (grid->Model().SlotType(r) == type)
                return r;
        return -1;
    }
    // The list cell opened, the choice picked and the list closed, as the user does.
    static void PickInList(CMyGridCtrl* grid, int row, int col, const wxString& choice)
    {
        grid->RequestEdit(row, col, gridcell::kStartMouse);
        guitest::ProcessEvents();
        ASSERT_TRUE(grid->IsCellEditControlShown()) << row << "," << col;
        wxGridCellEditor* editor = grid->GetCellEditor(row, col);
        auto* list = dynamic_cast<wxChoice*>(editor->GetWindow());
        editor->DecRef();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->SetStringSelection(choice)) << choice;
        wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
        picked.SetEventObject(list);
        picked.SetInt(list->GetSelection());
        list->GetEventHandler()->ProcessEvent(picked);
        guitest::ProcessEvents();
        SendKeyDown(list, WXK_RETURN);   // Enter ends the edit
        guitest::ProcessEvents();
        ASSERT_FALSE(grid->IsCellEditControlShown());
    }
};

} // namespace

TEST_F(RecorderFrameTest, TabsRolesSeriesAndScreenshots)
{
    CMZ640SetDoc* doc = OpenRecorders({{"127.0.0.227", "all"}, {"127.0.0.228", "mixed"}});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetDeviceCount(), 2);
    EXPECT_FALSE(doc->IsModified());
    CMyGridCtrl* grid = Grid(doc);
    wxNotebook* tabs = Frame(doc)->GetUnitTabs();
    ASSERT_TRUE(tabs->IsShown());
    ASSERT_EQ(tabs->GetPageCount(), 2u);
    EXPECT_EQ(tabs->GetPageText(0), "SINGLE - 127.0.0.227");
    EXPECT_EQ(tabs->GetPageText(1), "SINGLE - 127.0.0.228");
    EXPECT_EQ(tabs->GetSelection(), 0);
    EXPECT_EQ(grid->GetNumberRows(), static_cast<int>(doc->m_Conds[0]->m_Channels.size()));
    // Every card type of the first recorder is in the grid.
    for (int type : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19})
        EXPECT_GE(RowOfType(grid, type), 0) << type;
    EXPECT_TRUE(Screenshot(Frame(doc), "condition_tab1.png"));

    // The second tab shows the second recorder; its numbers follow the first's channels.
    tabs->SetSelection(1);
    guitest::ProcessEvents();
    EXPECT_EQ(doc->m_nCurUnit, 1);
    ASSERT_EQ(grid->GetNumberRows(), static_cast<int>(doc->m_Conds[1]->m_Channels.size()));
    EXPECT_EQ(grid->GetCellValue(0, ColChannel),
              wxString::Format("Ch%d", static_cast<int>(doc->m_Conds[0]->m_Channels.size()) + 1));
    EXPECT_TRUE(Screenshot(Frame(doc), "condition_tab2.png"));

    // MASTER on tab 2: that recorder only, no question with two recorders.
    const int modified0 = doc->m_Conds[0]->m_Modified;
    Choose(Control<wxChoice>(doc, IDC_SYNC), "MASTER");
    EXPECT_EQ(doc->m_Conds[1]->SYNC, CRecCnd::SyncMaster);
    EXPECT_EQ(doc->m_Conds[0]->SYNC, CRecCnd::SyncSingle);
    EXPECT_EQ(doc->m_Conds[1]->m_Modified, 1);
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, modified0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(tabs->GetPageText(1), "MASTER - 127.0.0.228");
    EXPECT_EQ(tabs->GetPageText(0), "SINGLE - 127.0.0.227");

    // Series B and C write the first rate of the series into both conditions.
    Click(Control<wxRadioButton>(doc, IDC_SERIES_B));
    EXPECT_EQ(doc->m_Conds[0]->RATE, "12.8Hz");
    EXPECT_EQ(doc->m_Conds[1]->RATE, "12.8Hz");
    Choose(Control<wxChoice>(doc, IDC_RATE), "51.2Hz");
    EXPECT_EQ(doc->m_Conds[0]->RATE, "51.2Hz");
    Click(Control<wxRadioButton>(doc, IDC_SERIES_C));
    EXPECT_EQ(doc->m_Conds[1]->RATE, "3Hz");
    Click(Control<wxRadioButton>(doc, IDC_SERIES_A));
    EXPECT_EQ(doc->m_Conds[0]->RATE, "0.1Hz");
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SUBSAMP_30)->IsEnabled());
    Click(Control<wxRadioButton>(doc, IDC_SUBSAMP_30));
    EXPECT_EQ(doc->m_Conds[0]->SUB_SAMP, 1);
    EXPECT_EQ(doc->m_Conds[1]->SUB_SAMP, 1);

    // A refused file name stores nothing and stops Write Cnd.
    const std::string base = doc->m_Conds[1]->BASE_FILE_NAME;
    Type(Control<wxTextCtrl>(doc, IDC_FILE_NAME), "run/1");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Bad File Name !");
    LoseFocus(Control<wxTextCtrl>(doc, IDC_FILE_NAME));
    EXPECT_EQ(doc->m_Conds[1]->BASE_FILE_NAME, base);
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Bad File Name !");
    m_sims[1]->clearLog();
    Command(doc, qvres::ID_COMM_WRITE_CND);
    EXPECT_TRUE(m_sims[1]->commands().empty());
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    Type(Control<wxTextCtrl>(doc, IDC_FILE_NAME), "run1");
    LoseFocus(Control<wxTextCtrl>(doc, IDC_FILE_NAME));
    EXPECT_EQ(doc->m_Conds[0]->BASE_FILE_NAME, doc->m_Conds[1]->BASE_FILE_NAME);
    EXPECT_EQ(doc->m_Conds[1]->BASE_FILE_NAME.substr(doc->m_Conds[1]->BASE_FILE_NAME.size() - 4), "run1");

    // Back on tab 1 the bar shows the first condition again.
    tabs->SetSelection(0);
    guitest::ProcessEvents();
    EXPECT_EQ(Control<wxChoice>(doc, IDC_SYNC)->GetStringSelection(), "SINGLE");
    EXPECT_EQ(grid->GetNumberRows(), static_cast<int>(doc->m_Conds[0]->m_Channels.size()));
}

TEST_F(RecorderFrameTest, GridEditsWrittenAndLoadedBack)
{
    CMZ640SetDoc* doc = OpenRecorders({{"127.0.0.229", "all"}, {"127.0.0.230", "mixed"}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    const int row = RowOfType(grid, 1);
    ASSERT_GE(row, 0);
    CChCnd& ch = *doc->m_Conds[0]->m_Channels[static_cast<std::size_t>(row)];
    const bool wasOn = ch.ON != 0;

    PickInList(grid, row, ColRange, "5V");
    PickInList(grid, row, ColFilter, "100Hz");
    PickInList(grid, row, ColTrg, "ON");
    EditCell(grid, row, ColTrgVal, "2.5");
    PressAtLogical(grid, BoxCentre(grid, row, ColChannel));
    EXPECT_EQ(ch.RANGE, "5V");
    EXPECT_EQ(ch.FILTER, "100Hz");
    EXPECT_EQ(ch.LVL_ST_TRG, 1);
    EXPECT_EQ(ch.LVL_ST_TRG_VAL, 50.0);
    EXPECT_EQ(ch.ON != 0, !wasOn);
    EXPECT_EQ(grid->GetCellValue(row, ColTrgVal), "2.500(50%)");
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 1);

    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Write Condition OK!");
    Command(doc, qvres::ID_COMM_WRITE_CND);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 0);

    // The document forgets; Load Cnd reads the recorder's settings back.
    ch.SetRange("10V");
    ch.FILTER = "OFF";
    ch.LVL_ST_TRG = 0;
    ch.LVL_ST_TRG_VAL = 0.0;
    ch.ON = wasOn ? 1 : 0;
    Command(doc, qvres::ID_COMM_LOAD_CND);
    CChCnd& back = *doc->m_Conds[0]->m_Channels[static_cast<std::size_t>(row)];
    EXPECT_EQ(back.RANGE, "5V");
    EXPECT_EQ(back.FILTER, "100Hz");
    EXPECT_EQ(back.LVL_ST_TRG, 1);
    EXPECT_DOUBLE_EQ(back.LVL_ST_TRG_VAL, 50.0);
    EXPECT_EQ(back.ON != 0, !wasOn);
    EXPECT_EQ(grid->GetCellValue(row, ColRange), "5V");
    EXPECT_EQ(grid->GetCellValue(row, ColTrgVal), "2.500(50%)");
}
