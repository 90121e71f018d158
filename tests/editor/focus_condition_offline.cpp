// The condition frame over an offline condition file: what the grid and the bars show,
// the bar's rules, a Memo edit saved with Save As, the commands not built yet, the
// calibration check without a recorder, and closing while armed.
#include "ConditionFrameFixture.h"

#include "app/logic/CThreadInfo.h"
#include "model/CCalcChCnd.h"
#include "res/resource.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

using namespace condtest;
using namespace setframe;
using namespace condgrid;

namespace {

// Each test opens a condition fixture, acts on the real grid, bar controls or handlers, and then
// compares the fields of doc->m_Conds[0] with what the controls show. Two flags are checked apart
// from each other: IsModified() says the document differs from its file, m_Modified says the
// condition has something to send to the recorder. Tests set m_Modified back to 0 before a step
// whose effect on it matters. A dialog's answer is queued with ExpectDialog before the action that
// raises it, because the action does not return until the dialog is answered. PendingDialogs() at
// 0 afterwards shows that the dialog did come up.
class OfflineFrameTest : public ConditionFrameTest {};

} // namespace

TEST_F(OfflineFrameTest, FullFixtureShowsItsConditionAndStaysUnmodified)
{
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    CMZ640SetView* view = View(doc);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(doc->IsModified());   // filling the bar wrote nothing back
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 0);
    EXPECT_EQ(Frame(doc)->GetTitle(), "cond_full.c2d--- Setting");

    CMyGridCtrl* grid = Grid(doc);
    const CRecCnd& cnd = *doc->m_Conds[0];
    // The four extra rows are the calculated channels, present because this fixture has CALC on
    // (checked below with IDC_CALC).
    ASSERT_EQ(grid->GetNumberRows(), static_cast<int>(cnd.m_Channels.size()) + 4);
    EXPECT_EQ(grid->GetNumberCols(), 20);
    EXPECT_EQ(grid->GetColLabelValue(7), "H_TRG");   // the fixture records with the HDD trigger
    EXPECT_EQ(grid->GetCellValue(0, ColName), "Load");
    EXPECT_EQ(grid->GetCellValue(0, ColChannel), "Ch1");
    EXPECT_EQ(grid->GetCellValue(0, ColTrg), "UP");
    EXPECT_EQ(grid->GetCellValue(0, ColMemo), "front");
    // The channel cell has two values: its text is the number, its bool the state of the box that
    // switches the channel.
    EXPECT_TRUE(grid->GetTable()->GetValueAsBool(0, ColChannel));
    for (int c = 0; c < 20; ++c)
        EXPECT_GT(grid->GetColSize(c), 10) << c;

    // The bar.
    EXPECT_EQ(Control<wxStaticBox>(doc, IDC_TIME_GROUP)->GetLabel(), "HDD Recording Time ( seconds ):");
    // With the HDD trigger on, these two edits show the HDD times, as the group's title says, so 2
    // and 120 are not PRE_TIME and POST_TIME.
    EXPECT_EQ(Control<wxTextCtrl>(doc, IDC_PRE)->GetValue(), "2");
    EXPECT_EQ(Control<wxTextCtrl>(doc, IDC_POST)->GetValue(), "120");
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SERIES_A)->GetValue());
    EXPECT_EQ(Control<wxChoice>(doc, IDC_RATE)->GetStringSelection(), "10kHz");
    EXPECT_EQ(Control<wxChoice>(doc, IDC_SYNC)->GetStringSelection(), "MASTER");
    EXPECT_EQ(Control<wxTextCtrl>(doc, IDC_FILE_NAME)->GetValue(), "Run_A");
    EXPECT_EQ(Control<wxTextCtrl>(doc, IDC_CARD_FOLDER)->GetValue(), "");
    EXPECT_TRUE(Control<wxCheckBox>(doc, IDC_HDD_LVL_TRG)->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>(doc, IDC_CALC)->GetValue());
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_EXT_COUNT)->GetValue());
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SUBSAMP_60)->GetValue());
    // Sub sampling is offered at 0.1 Hz only. The stored choice of 60 still shows as selected
    // while the group is disabled.
    EXPECT_FALSE(Control<wxRadioButton>(doc, IDC_SUBSAMP_10)->IsEnabled());   // 10 kHz
    EXPECT_FALSE(Frame(doc)->GetUnitTabs()->IsShown());                          // one condition
    // Only the fixed prefix, 15 characters with its trailing space, is compared; the file name
    // after it is left out.
    EXPECT_EQ(Control<wxStaticText>(doc, IDC_NEXT_FILE)->GetLabel().Left(15), "HDD Rec File : ");

    // Furniture: 13 tools, a bold status bar of four panes, the material pane closed.
    EXPECT_EQ(Frame(doc)->GetFrameToolBar()->GetToolsCount(), 13u + 5u);   // with separators
    wxStatusBar* status = Frame(doc)->GetFrameStatusBar();
    EXPECT_EQ(status->GetId(), IDC_STATUS_BAR);
    EXPECT_EQ(status->GetFieldsCount(), 4);
    EXPECT_EQ(status->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    // The material pane starts closed, and its sash drags it open.
    EXPECT_TRUE(Frame(doc)->GetSplitter()->IsFirstPaneClosed());
    DragSash(Frame(doc)->GetSplitter(), 200);
    EXPECT_EQ(Frame(doc)->GetSplitter()->GetSashPosition(), 200);
    EXPECT_EQ(Frame(doc)->GetMatPane()->GetSize().x, 200);
    EXPECT_EQ(view->GetMatPane(), Frame(doc)->GetMatPane());
}

TEST_F(OfflineFrameTest, CommandsOfferedOffline)
{
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    using namespace qvres;
    for (int id : std::initializer_list<int>{ID_COMM_CARD_INFO, ID_COMM_FILE_TRANSFER, ID_COMM_CALIBRATION})
        EXPECT_FALSE(Enabled(id)) << id;
    // The CAL files, the card script and View ACQ need no recorder.
    for (int id : std::initializer_list<int>{ID_FILE_IMPORT_CAL, ID_FILE_EXPORT_CAL, ID_FILE_SAVE_AS_CND, ID_FILE_VIEW_ACQ})
        EXPECT_TRUE(Enabled(id)) << id;
    // The grid prints; its clipboard offers Copy of the cursor cell, Cut only from the
    // unit column on and Paste only after a Copy.
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    // The cursor has not been moved since the document opened, so it still stands left of the unit
    // column. A step that moves it further right would turn this expectation round.
    EXPECT_FALSE(Enabled(ID_EDIT_CUT));
    // Copy was only found enabled above, not run, so there is nothing to paste yet.
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    // Offline: no recorder commands.
    EXPECT_FALSE(Enabled(ID_COMM_WRITE_CND));
    EXPECT_TRUE(Enabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(Enabled(ID_WINDOW_SWITCH));
    EXPECT_TRUE(Enabled(ID_OPTION_REG_PHYUNIT));
}

TEST_F(OfflineFrameTest, MemoEditSavedAsChangesOnlyItsLine)
{
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    EditCell(Grid(doc), 1, ColMemo, "rear axle");
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[1]->MEMO, "rear axle");
    EXPECT_EQ(Grid(doc)->GetCellValue(1, ColMemo), "rear axle");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 0);   // a memo is not the recorder's

    const fs::path saved = m_folder / "saved.c2d";
    // The path is captured by value, so the queued answer holds its own copy when the dialog runs
    // inside SaveAs.
    guitest::ExpectDialog([saved](wxDialog* d) {
        guitest::AnswerPath(d, saved.string());
        return wxID_OK;
    });
    ASSERT_TRUE(doc->SaveAs());
    EXPECT_FALSE(doc->IsModified());
    const auto before = ReadLines(FixturePath("cond_full.c2d"));
    const auto after = ReadLines(saved);
    // Lines are compared by index, so the counts must match first: one inserted line would make
    // nearly everything after it count as different.
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            differ.push_back(i);
    ASSERT_EQ(differ.size(), 1u);
    // Grid row 1 counts from zero, the file's channel numbers from one, so the edited row is
    // CHAN1-2. The comma in the search text keeps a longer number such as CHAN1-20 from matching.
    EXPECT_NE(after[differ[0]].find("CHAN1-2,"), std::string::npos);
    EXPECT_NE(after[differ[0]].find(",MEMO=rear axle,"), std::string::npos);
    EXPECT_EQ(Frame(doc)->GetTitle(), "saved.c2d--- Setting");
}

TEST_F(OfflineFrameTest, RateSeriesAndSubSampling)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    CRecCnd& cnd = *doc->m_Conds[0];
    cnd.RATE = "51.2Hz";
    cnd.m_Modified = 0;
    // The rate was set behind the bar's back; the hint makes the bar fill itself from the
    // condition. Filling must not count as an edit, or showing a condition would mark its document
    // modified.
    doc->SendHint(HINT_COND_CHANGED);
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SERIES_B)->GetValue());
    EXPECT_EQ(Control<wxChoice>(doc, IDC_RATE)->GetStringSelection(), "51.2Hz");
    EXPECT_FALSE(doc->IsModified());

    Click(Control<wxRadioButton>(doc, IDC_SERIES_A));
    // Changing the series does not keep the old rate: 51.2Hz belongs to B, so the first rate of A
    // is written to the condition, which makes the click a real edit.
    EXPECT_EQ(cnd.RATE, "0.1Hz");
    EXPECT_EQ(cnd.m_Modified, 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Control<wxChoice>(doc, IDC_RATE)->GetStringSelection(), "0.1Hz");
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SUBSAMP_10)->IsEnabled());

    Choose(Control<wxChoice>(doc, IDC_RATE), "1kHz");
    EXPECT_EQ(cnd.RATE, "1kHz");
    EXPECT_FALSE(Control<wxRadioButton>(doc, IDC_SUBSAMP_10)->IsEnabled());

    // A rate of no series: list C without a selection, the radios as they were.
    cnd.RATE = "0Hz";
    doc->SendHint(HINT_COND_CHANGED);
    wxChoice* rate = Control<wxChoice>(doc, IDC_RATE);
    EXPECT_EQ(rate->GetCount(), 4u);
    EXPECT_EQ(rate->GetString(0), "3Hz");
    EXPECT_EQ(rate->GetSelection(), wxNOT_FOUND);
    // The radios and the list disagree here on purpose: the list holds series C while the radio
    // stays on A from the earlier click.
    EXPECT_TRUE(Control<wxRadioButton>(doc, IDC_SERIES_A)->GetValue());
}

TEST_F(OfflineFrameTest, TimesAndSwitchesWriteTheirFields)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    CRecCnd& cnd = *doc->m_Conds[0];
    // Precondition for the steps below: the switch decides which fields the time edits write, and
    // with it off they go to PRE_TIME and POST_TIME.
    ASSERT_EQ(cnd.HDD_LVL_TRG, 0);

    Type(Control<wxTextCtrl>(doc, IDC_PRE), "12");
    EXPECT_EQ(cnd.PRE_TIME, 12);
    EXPECT_EQ(cnd.m_Modified, 1);
    Type(Control<wxTextCtrl>(doc, IDC_POST), "99999999999999");
    // The typed number has 14 digits and does not fit an int; it is held at the upper limit and
    // does not wrap to a wrong or negative time.
    EXPECT_EQ(cnd.POST_TIME, INT_MAX);

    // The HDD trigger: the grid's trigger titles change, times go to the HDD fields.
    cnd.m_Modified = 0;
    Click(Control<wxCheckBox>(doc, IDC_HDD_LVL_TRG), true);
    EXPECT_EQ(cnd.HDD_LVL_TRG, 1);
    EXPECT_EQ(cnd.m_Modified, 1);
    EXPECT_EQ(Grid(doc)->GetColLabelValue(8), "H_TRG_V");
    EXPECT_EQ(Control<wxStaticBox>(doc, IDC_TIME_GROUP)->GetLabel(), "HDD Recording Time ( seconds ):");
    cnd.m_Modified = 0;
    Type(Control<wxTextCtrl>(doc, IDC_PRE), "7");
    EXPECT_EQ(cnd.HDD_PRE_TIME, 7);
    // The 12 typed before the switch survives: the two pairs of times are kept side by side, and
    // an edit reaches only the pair on show. The HDD time also leaves m_Modified at 0, unlike
    // PRE_TIME above.
    EXPECT_EQ(cnd.PRE_TIME, 12);
    EXPECT_EQ(cnd.m_Modified, 0);

    // CALC: four more rows, the document's flag only.
    const int rows = Grid(doc)->GetNumberRows();
    Click(Control<wxCheckBox>(doc, IDC_CALC), true);
    EXPECT_EQ(cnd.CALC, 1);
    EXPECT_EQ(Grid(doc)->GetNumberRows(), rows + 4);
    EXPECT_EQ(cnd.m_Modified, 0);

    Click(Control<wxRadioButton>(doc, IDC_EXT_COUNT));
    EXPECT_EQ(cnd.HDD_RecFile_Ext, 1);
    EXPECT_NE(Control<wxStaticText>(doc, IDC_NEXT_FILE)->GetLabel().Find("_00001"), wxNOT_FOUND);

    // Memo text goes to the condition and to the other views as hint 13.
    CHintSpy* spy = AddSpy(doc);
    Type(Control<wxTextCtrl>(doc, IDC_MEMO2), "second memo");
    EXPECT_EQ(cnd.MEMO2, "second memo");
    // A lower bound, because typing may send the hint more than once.
    EXPECT_GE(spy->Count(HINT_TEST_INFO), 1);
    Type(Control<wxTextCtrl>(doc, IDC_TESTINFO3), "t3");
    EXPECT_EQ(cnd.TESTINFO3, "t3");
    EXPECT_EQ(cnd.m_Modified, 0);
}

TEST_F(OfflineFrameTest, FileNamesAreCheckedWhenTheEditLosesTheFocus)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    CRecCnd& cnd = *doc->m_Conds[0];
    const std::string before = cnd.BASE_FILE_NAME;
    for (const char* bad : {"a\\b", "a/b"}) {
        Type(Control<wxTextCtrl>(doc, IDC_FILE_NAME), bad);
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Bad File Name !");
        LoseFocus(Control<wxTextCtrl>(doc, IDC_FILE_NAME));
        EXPECT_EQ(guitest::PendingDialogs(), 0u) << bad;
        // The refused text is not stored, but it stays in the edit. The save attempt after the
        // loop relies on that: it meets the last "a/b" again.
        EXPECT_EQ(cnd.BASE_FILE_NAME, before);
    }
    // A refused name also stops Save: the command does not run.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Bad File Name !");
    EXPECT_FALSE(doc->SaveCurrentCondition((m_folder / "x.c2d").string()));
    EXPECT_FALSE(fs::exists(m_folder / "x.c2d"));

    cnd.m_Modified = 0;
    Type(Control<wxTextCtrl>(doc, IDC_CARD_FOLDER), "CARD\\");
    Type(Control<wxTextCtrl>(doc, IDC_FILE_NAME), "T1");
    LoseFocus(Control<wxTextCtrl>(doc, IDC_CARD_FOLDER));
    // Folder and name come from two edits but are stored as one string: "CARD\" and "T1" give
    // "CARD\T1". Leaving either edit checks and stores both.
    EXPECT_EQ(cnd.BASE_FILE_NAME, "CARD\\T1");
    EXPECT_EQ(cnd.m_Modified, 1);
    EXPECT_TRUE(doc->IsModified());
    // rfind with start 0 is a prefix test. The next file name begins with the bare name, without
    // the card folder.
    EXPECT_EQ(doc->m_NextBaseName.rfind("T1_", 0), 0u);

    // A name typed and not yet stored goes in before a save.
    Type(Control<wxTextCtrl>(doc, IDC_FILE_NAME), "T2");
    EXPECT_TRUE(doc->SaveCurrentCondition((m_folder / "y.c2d").string()));
    // The name edit never lost the focus here, so the save itself must have fetched the text; the
    // folder part typed earlier is kept.
    EXPECT_EQ(cnd.BASE_FILE_NAME, "CARD\\T2");
}

TEST_F(OfflineFrameTest, MasterOnOneConditionAsksFirst)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    CRecCnd& cnd = *doc->m_Conds[0];
    ASSERT_EQ(cnd.SYNC, CRecCnd::SyncSingle);
    guitest::ExpectDialog([](wxDialog*) { return wxID_NO; }, "Sync Mode will be changed");
    Choose(Control<wxChoice>(doc, IDC_SYNC), "MASTER");
    EXPECT_EQ(cnd.SYNC, CRecCnd::SyncSingle);
    // After No the list has to be put back as well, or it would show MASTER over a condition that
    // is still SINGLE.
    EXPECT_EQ(Control<wxChoice>(doc, IDC_SYNC)->GetStringSelection(), "SINGLE");
    EXPECT_EQ(cnd.m_Modified, 0);
    EXPECT_FALSE(doc->IsModified());
    guitest::ExpectDialog([](wxDialog*) { return wxID_YES; }, "Sync Mode will be changed");
    Choose(Control<wxChoice>(doc, IDC_SYNC), "SLAVE");
    EXPECT_EQ(cnd.SYNC, CRecCnd::SyncSlave);
    EXPECT_EQ(cnd.m_Modified, 1);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(OfflineFrameTest, CalibrationWithoutARecorderTouchesNothing)
{
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    doc->m_Conds[0]->m_Modified = 1;   // would be sent first
    CMyGridCtrl* grid = Grid(doc);
    grid->SetGridCursor(0, ColCalVal1);
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "No MZ640  or dbSampRate <= 0 !");
    // The menu command is disabled offline, so the handler is called directly to reach its own
    // checks.
    wxCommandEvent ev(wxEVT_MENU, qvres::ID_COMM_CALIBRATION);
    View(doc)->OnCalibration(ev);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    // Still 1 means nothing was sent, since a successful write to the recorder clears this flag.
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 1);
    // A switched-off channel and a calculated one are refused first.
    doc->m_Conds[0]->m_Channels[1]->ON = 0;
    grid->SetGridCursor(1, ColCalVal1);
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Please set the channels' to be ON!");
    View(doc)->OnCalibration(ev);
    grid->SetGridCursor(grid->GetNumberRows() - 1, ColMinusCal);
    // The last grid row is the fourth calculated channel, index 3. It is switched on so that the
    // refusal comes from its kind and not from the check for channels that are off.
    doc->m_Conds[0]->m_CalcCh[3].ON = 1;
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Calc channel can not execute CAL!");
    View(doc)->OnCalibration(ev);
}

TEST_F(OfflineFrameTest, WhileArmedClosingAndEditingOnlyBeep)
{
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    CBeepCounter beeps;
    // An acquisition context without a worker: the document acquires.
    doc->m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc->GetSink());
    // The controls are not locked by the assignment itself; the lock follows when events are
    // processed, and so does the release after the reset below.
    guitest::ProcessEvents();
    EXPECT_FALSE(Grid(doc)->IsEnabled());                              // locked while it runs
    EXPECT_FALSE(Control<wxTextCtrl>(doc, IDC_PRE)->IsEnabled());
    EXPECT_TRUE(Control<wxTextCtrl>(doc, IDC_MEMO1)->IsEnabled());

    // Close() returns false when the frame refuses it. The beep count runs on through the test,
    // each refused action adding exactly one, from 1 here to 4 at the refused cell edit.
    EXPECT_FALSE(Frame(doc)->Close());
    guitest::ProcessEvents();
    EXPECT_EQ(beeps.beeps, 1);
    EXPECT_EQ(Documents().size(), 1u);

    wxCommandEvent button(wxEVT_BUTTON, IDC_HDD_FOLDER_BUTTON);
    Control<wxButton>(doc, IDC_HDD_FOLDER_BUTTON)->HandleWindowEvent(button);
    EXPECT_EQ(beeps.beeps, 2);

    // A press on the grid outside the MON column is refused.
    CMyGridCtrl* grid = Grid(doc);
    // Kept as a bool before the press, to show that a refused press leaves the channel's switch
    // alone.
    const bool on = doc->m_Conds[0]->m_Channels[0]->ON != 0;
    EXPECT_FALSE(grid->PressAt(0, ColChannel, BoxCentre(grid, 0, ColChannel)));
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->ON != 0, on);
    EXPECT_EQ(beeps.beeps, 3);
    grid->RequestEdit(0, ColName, 'x');
    EXPECT_EQ(beeps.beeps, 4);
    EXPECT_FALSE(grid->IsCellEditControlShown());
    const int grp = doc->m_Conds[0]->m_Channels[0]->GRP;
    // The MON column stays usable while armed: the press is accepted and changes the channel's
    // GRP.
    EXPECT_TRUE(grid->PressAt(0, ColMon, BoxCentre(grid, 0, ColMon)));
    EXPECT_NE(doc->m_Conds[0]->m_Channels[0]->GRP, grp);

    // The acquisition context has to go before the final close, which would otherwise be refused
    // like the first one.
    doc->m_pThreadInfo.reset();
    guitest::ProcessEvents();
    EXPECT_TRUE(Grid(doc)->IsEnabled());
    EXPECT_TRUE(Control<wxTextCtrl>(doc, IDC_PRE)->IsEnabled());
    // Not armed: closing the frame closes the document.
    doc->Modify(false);
    // The modified flag was cleared just before, because a modified wxDocument asks about saving
    // when it closes and no answer is queued here.
    Frame(doc)->Close();
    guitest::ProcessEvents();
    EXPECT_TRUE(Documents().empty());
}
