// The condition frame with two simulated recorders (every card type, and a mixed set):
// the recorder tabs, roles per tab, rate series, a refused file name, screenshots of
// both tabs, grid edits written to the recorder and read back, the tabs after a load that
// changed the roles, and the bar locked while a command runs and while armed.
#include "ConditionFrameFixture.h"

#include "app/CNestedProgress.h"
#include "model/RecorderCommand.h"
#include "res/resource.h"
#include "sim/SimFaults.h"
#include "tests/app/TickWatch.h"

#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/statbox.h>

#include <algorithm>
#include <chrono>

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
    // The tabs' texts as the user reads them.
    static std::vector<std::string> TabTexts(CMZ640SetDoc* doc)
    {
        std::vector<std::string> out;
        wxNotebook* tabs = Frame(doc)->GetUnitTabs();
        for (std::size_t i = 0; i < tabs->GetPageCount(); ++i)
            out.push_back(tabs->GetPageText(i).utf8_string());
        return out;
    }
};

// How light the text of a control with a label is drawn: the brightest pixel right of its
// indicator in the toolkit's drawing of the control alone (on black). A disabled control's
// text is drawn greyed, lighter than an enabled one's.
int LabelLightness(wxWindow* control)
{
    const wxImage image = guitest::WindowImage(control);
    int light = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = image.GetHeight(); x < image.GetWidth(); ++x)
            light = std::max(light, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    return light;
}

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

// Load Cnd brings the recorders' own roles (SINGLE) into a document set up as MASTER and
// SLAVE: the tabs then name the loaded roles, as the Sync Mode does, and Go to ARMED is
// not offered until the roles fit again (one MASTER, the other SLAVE), which the tabs show.
TEST_F(RecorderFrameTest, TabsNameTheRolesOfTheLoadedConditions)
{
    CMZ640SetDoc* doc = OpenRecorders({{"127.0.0.233", "all"}, {"127.0.0.234", "mixed"}});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetDeviceCount(), 2);
    wxNotebook* tabs = Frame(doc)->GetUnitTabs();
    auto* sync = Control<wxChoice>(doc, IDC_SYNC);
    auto setRoles = [&](const wxString& first, const wxString& second) {
        tabs->SetSelection(0);
        guitest::ProcessEvents();
        Choose(sync, first);
        tabs->SetSelection(1);
        guitest::ProcessEvents();
        Choose(sync, second);
    };
    setRoles("MASTER", "SLAVE");
    EXPECT_EQ(TabTexts(doc), (std::vector<std::string>{"MASTER - 127.0.0.233", "SLAVE - 127.0.0.234"}));
    EXPECT_TRUE(Enabled(qvres::ID_COMM_GOTO_ARMED));

    Command(doc, qvres::ID_COMM_LOAD_CND);
    EXPECT_EQ(doc->m_Conds[0]->SYNC, CRecCnd::SyncSingle);
    EXPECT_EQ(doc->m_Conds[1]->SYNC, CRecCnd::SyncSingle);
    EXPECT_EQ(TabTexts(doc), (std::vector<std::string>{"SINGLE - 127.0.0.233", "SINGLE - 127.0.0.234"}));
    for (int tab : {0, 1}) {
        tabs->SetSelection(static_cast<std::size_t>(tab));
        guitest::ProcessEvents();
        EXPECT_EQ(sync->GetStringSelection(), "SINGLE") << tab;
    }
    EXPECT_FALSE(Enabled(qvres::ID_COMM_GOTO_ARMED));   // two SINGLE recorders do not fit

    setRoles("SLAVE", "MASTER");
    EXPECT_EQ(TabTexts(doc), (std::vector<std::string>{"SLAVE - 127.0.0.233", "MASTER - 127.0.0.234"}));
    EXPECT_TRUE(Enabled(qvres::ID_COMM_GOTO_ARMED));
}

// Every control of the bar is locked while a recorder command runs (its window up) and while
// the recorders are armed, the Sub Samp group as well, and drawn so: greyed as the other
// radio buttons of the bar. It is free again after the command and after Stop ARMED.
TEST_F(RecorderFrameTest, SubSampLockedWithTheBarWhileACommandRunsAndWhileArmed)
{
    CMZ640SetDoc* doc = OpenRecorders({{"127.0.0.235", "all"}});
    ASSERT_NE(doc, nullptr);
    Click(Control<wxRadioButton>(doc, IDC_SERIES_A));
    Choose(Control<wxChoice>(doc, IDC_RATE), "0.1Hz");   // Sub Samp is offered at 0.1 Hz only
    auto* subSamp = Control<wxRadioButton>(doc, IDC_SUBSAMP_30);
    auto* series = Control<wxRadioButton>(doc, IDC_SERIES_B);
    guitest::PumpFor(100);
    ASSERT_TRUE(subSamp->IsEnabled());
    ASSERT_TRUE(series->IsEnabled());
    const int freeSubSamp = LabelLightness(subSamp), freeSeries = LabelLightness(series);
    auto expectLocked = [&](const char* when) {
        EXPECT_FALSE(subSamp->IsEnabled()) << when;
        EXPECT_FALSE(series->IsEnabled()) << when;
        const int lockedSubSamp = LabelLightness(subSamp), lockedSeries = LabelLightness(series);
        EXPECT_GT(lockedSeries, freeSeries + 40) << when;   // the bar's radio buttons greyed
        EXPECT_GT(lockedSubSamp, freeSubSamp + 40) << when;
        EXPECT_LE(std::abs(lockedSubSamp - lockedSeries), 10) << when;
    };
    auto expectFree = [&](const char* when) {
        EXPECT_TRUE(subSamp->IsEnabled()) << when;
        EXPECT_LE(std::abs(LabelLightness(subSamp) - freeSubSamp), 10) << when;
    };

    // Write Cnd with the recorder's first reply late: its window comes up and the bar is
    // looked at while it waits.
    guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    struct SFactoryBack {
        ~SFactoryBack() { guitest::WxUi().SetProgressFactory(nullptr); }
    } factoryBack;
    m_sims[0]->faults().add(qvsim::SimFault::On(qvsim::SimFaultKind::DelayReply).After(std::chrono::milliseconds(1500)));
    bool seen = false;
    CTickWatch watch(50);
    watch.onTick = [&] {
        if (seen || !ActiveProgressWindow() || !CRecorderCommand::IsPumping())
            return;
        seen = true;
        guitest::PumpFor(100);   // drawn as it is now
        expectLocked("while Write Cnd waits");
    };
    watch.Begin();
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Write Condition OK!");
    Command(doc, qvres::ID_COMM_WRITE_CND);
    watch.Stop();
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_TRUE(seen) << "the command's window did not come up";
    guitest::PumpFor(100);
    expectFree("after Write Cnd");

    // Armed: locked, also when the bar is filled again (a condition change), until Stop ARMED.
    for (auto& c : doc->m_Conds)
        c->m_Modified = 0;
    Command(doc, qvres::ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    Command(doc, qvres::ID_WINDOW_CONDITION_SETTING);
    guitest::PumpFor(100);
    expectLocked("armed");
    doc->SendHint(HINT_COND_CHANGED);
    guitest::PumpFor(100);
    expectLocked("armed, the bar filled again");
    Command(doc, qvres::ID_COMM_STOP_ARMED);
    ASSERT_FALSE(doc->IsAcquiring());
    Command(doc, qvres::ID_WINDOW_CONDITION_SETTING);
    guitest::PumpFor(100);
    expectFree("after Stop ARMED");
}
