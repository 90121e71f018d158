// The calculated-channel, F/V-amplifier and bridge dialogs shown for real: their lists,
// enable states and checks, what they return after OK and after Cancel, and the channel
// grid's cells opening them.
#include "SettingDialogsFixture.h"

#include "GridTestConds.h"
#include "editor/CCalcChSetDlg.h"
#include "editor/CChannelDialogs.h"
#include "editor/CFVAmpSetDlg.h"
#include "editor/CQT27SettingDlg.h"

#include <wx/statbox.h>

using namespace setdlgtest;
using namespace condgrid;

// Each dialog is opened through CChannelDialogs with a data structure that sets its fields and
// takes the result: OK writes it back, Cancel leaves it as it was. Drive only queues a handler for
// a dialog title; the handler runs later, inside the Edit call that opens the dialog, so it must
// be queued first. Refusals are tested by pressing OK and seeing the dialog stay open. The last
// test takes the same route from the grid's cells and checks what arrives in the condition.
TEST_F(SettingDialogsTest, CalcDialogChecksItsFieldsAndRange)
{
    // Has to exist before the dialog runs, so that the beep of the refused range is counted.
    condtest::CBeepCounter beeps;
    CChannelDialogs dialogs;
    SCalcDialogData data;
    data.number = 14;
    data.name = "Sum";
    data.unit = "V";
    // An index of -1 selects no function, and until one is chosen OK and the first argument stay
    // disabled.
    data.func = -1;
    data.params = {1, 2, 3, 4};
    // Set inside the handler and checked after the Edit call, to which they carry the outcome of
    // the refused presses.
    bool stayedOnEqual = false, stayedOnBadArg = false;
    Drive<CCalcChSetDlg>("Calc Ch Setting", [&](CCalcChSetDlg& d) {
        EXPECT_EQ(Ctrl<wxStaticBox>(&d, CCalcChSetDlg::IDC_GROUP)->GetLabel(), "Ch14");
        EXPECT_EQ(ChoiceTexts(d.GetFuncList()), (std::vector<std::string>{"DTQ", "ABS_V", "REV=CH x (-1)"}));
        EXPECT_EQ(d.GetFuncList()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(Text(&d, CCalcChSetDlg::IDC_NAME), "Sum");
        EXPECT_EQ(Text(&d, CCalcChSetDlg::IDC_ARG3), "3");
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));   // no function yet
        EXPECT_FALSE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG1));
        // The chosen function decides which arguments can be edited: REV takes only the first,
        // while ABS_V also opens the second.
        dlgsupport::PickChoice(d.GetFuncList(), 2);   // REV=CH x (-1)
        EXPECT_TRUE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG1));
        EXPECT_FALSE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG2));
        EXPECT_FALSE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG3));
        EXPECT_FALSE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG4));
        dlgsupport::PickChoice(d.GetFuncList(), 1);   // ABS_V
        EXPECT_TRUE(IsEnabled(&d, CCalcChSetDlg::IDC_ARG2));
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        Shot(&d, "calc_ch_setting.png");
        // MAX equal to MIN: refused with a beep, the dialog stays.
        SetText(&d, CCalcChSetDlg::IDC_MAX, "5");
        SetText(&d, CCalcChSetDlg::IDC_MIN, "5");
        // OK opens the box from within the press, so its answer has to be queued before.
        ExpectBox("Error : Max <= Min ");
        stayedOnEqual = PressAndStays(d, wxID_OK);
        EXPECT_EQ(beeps.beeps, 1);
        // A negative argument is no unsigned number.
        SetText(&d, CCalcChSetDlg::IDC_MIN, "-5.5");
        SetText(&d, CCalcChSetDlg::IDC_ARG1, "-1");
        // The range is valid by now, 5 above -5.5, so the refusal can only come from the argument.
        ExpectBox("Please enter a positive integer.");
        stayedOnBadArg = PressAndStays(d, wxID_OK);
        SetText(&d, CCalcChSetDlg::IDC_ARG1, "7");
        SetText(&d, CCalcChSetDlg::IDC_NAME, "Abs");
        dlgsupport::Press(&d, wxID_OK);
    });
    ASSERT_TRUE(dialogs.EditCalcChannel(m_app->GetMainFrame(), data));
    EXPECT_TRUE(stayedOnEqual);
    EXPECT_TRUE(stayedOnBadArg);
    EXPECT_EQ(data.func, 1);
    EXPECT_EQ(data.name, "Abs");
    EXPECT_EQ(data.unit, "V");
    EXPECT_EQ(data.max, 5.0);
    EXPECT_EQ(data.min, -5.5);
    // Only the first argument was edited, from 1 to 7; the others come back as they went in.
    EXPECT_EQ(data.params, (std::array<std::uint32_t, 4>{7, 2, 3, 4}));
}

TEST_F(SettingDialogsTest, CalcDialogShowsFifteenDigitsAndCancelReturnsNothing)
{
    CChannelDialogs dialogs;
    SCalcDialogData data;
    data.number = 3;
    data.func = 0;
    // One third needs more digits than are shown and is cut to fifteen: 0.333333333333333. The
    // small negative number below shows the exponent written with three digits, -2e-007.
    data.max = 1.0 / 3.0;
    data.min = -2e-7;
    Drive<CCalcChSetDlg>("Calc Ch Setting", [&](CCalcChSetDlg& d) {
        EXPECT_EQ(Text(&d, CCalcChSetDlg::IDC_MAX), "0.333333333333333");
        EXPECT_EQ(Text(&d, CCalcChSetDlg::IDC_MIN), "-2e-007");
        EXPECT_EQ(d.GetFuncList()->GetStringSelection(), "DTQ");
        // Left in the field on purpose: Cancel closes without checking the fields, so no message
        // box is expected.
        SetText(&d, CCalcChSetDlg::IDC_MAX, "nan");
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    // Taken after Drive but before the dialog opens, so it still holds the values that went in.
    const SCalcDialogData before = data;
    EXPECT_FALSE(dialogs.EditCalcChannel(m_app->GetMainFrame(), data));
    EXPECT_EQ(data.max, before.max);
    EXPECT_EQ(data.func, 0);
}

TEST_F(SettingDialogsTest, FvDialogOffersWhatTheChannelAllows)
{
    CChannelDialogs dialogs;
    // Channel 0: MG and TTL, only FR and that list fixed.
    SFvDialogData first{0, true, 0, 0, 10, 20};
    // 0 and 101 lie just outside the permitted 1 to 100 on either side. The 100 and 255 entered
    // afterwards are the upper limits themselves and are accepted.
    bool refused0 = false, refused101 = false;
    Drive<CFVAmpSetDlg>("FV Amp Setting", [&](CFVAmpSetDlg& d) {
        EXPECT_EQ(ChoiceTexts(d.GetFinList()), (std::vector<std::string>{"MG", "TTL"}));
        EXPECT_EQ(ChoiceTexts(d.GetFmeList()), (std::vector<std::string>{"FR"}));
        EXPECT_FALSE(d.GetFmeList()->IsEnabled());
        EXPECT_EQ(d.GetFinList()->GetStringSelection(), "MG");
        EXPECT_EQ(Text(&d, CFVAmpSetDlg::IDC_FDV), "10");
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        Shot(&d, "fv_amp_setting.png");
        dlgsupport::PickChoice(d.GetFinList(), 1);
        SetText(&d, CFVAmpSetDlg::IDC_FSM, "0");
        ExpectBox("Please enter an integer between 1 and 100.");
        refused0 = PressAndStays(d, wxID_OK);
        SetText(&d, CFVAmpSetDlg::IDC_FSM, "101");
        ExpectBox("Please enter an integer between 1 and 100.");
        refused101 = PressAndStays(d, wxID_OK);
        SetText(&d, CFVAmpSetDlg::IDC_FSM, "100");
        SetText(&d, CFVAmpSetDlg::IDC_FDV, "255");
        dlgsupport::Press(&d, wxID_OK);
    });
    ASSERT_TRUE(dialogs.EditFvAmp(m_app->GetMainFrame(), first));
    EXPECT_TRUE(refused0);
    EXPECT_TRUE(refused101);
    // The second entry, TTL, was picked, and its code is also 1. For this channel list position
    // and code agree; for channel 2 below they do not.
    EXPECT_EQ(first.fin, 1);
    EXPECT_EQ(first.fme, 0);
    EXPECT_EQ(first.fdv, 255);
    EXPECT_EQ(first.fsm, 100);

    // Channel 1: TTL and AC, only FR. Channel 2: all three fme; a fin the list lacks leaves
    // it without a selection and OK is not offered until one is chosen.
    SFvDialogData second{1, true, 1, 0, 1, 1};
    Drive<CFVAmpSetDlg>("FV Amp Setting", [&](CFVAmpSetDlg& d) {
        EXPECT_EQ(ChoiceTexts(d.GetFinList()), (std::vector<std::string>{"TTL", "AC"}));
        EXPECT_EQ(ChoiceTexts(d.GetFmeList()), (std::vector<std::string>{"FR"}));
        SetText(&d, CFVAmpSetDlg::IDC_FDV, "0");
        ExpectBox("Please enter an integer between 1 and 255.");
        EXPECT_TRUE(PressAndStays(d, wxID_OK));
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    EXPECT_FALSE(dialogs.EditFvAmp(m_app->GetMainFrame(), second));
    // The refused 0 was still in the field at Cancel, yet the structure keeps its 1.
    EXPECT_EQ(second.fdv, 1);

    // The fin of 0 is MG, which this channel's list does not offer, so nothing is selected there.
    // The fme of 2 is the third entry, PL.
    SFvDialogData third{2, false, 0, 2, 1, 1};
    Drive<CFVAmpSetDlg>("FV Amp Setting", [&](CFVAmpSetDlg& d) {
        EXPECT_EQ(ChoiceTexts(d.GetFmeList()), (std::vector<std::string>{"FR", "PW", "PL"}));
        EXPECT_TRUE(d.GetFmeList()->IsEnabled());
        EXPECT_EQ(d.GetFmeList()->GetStringSelection(), "PL");
        EXPECT_EQ(d.GetFinList()->GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        dlgsupport::PickChoice(d.GetFinList(), 1);   // AC
        dlgsupport::PickChoice(d.GetFmeList(), 1);   // PW
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        dlgsupport::Press(&d, wxID_OK);
    });
    ASSERT_TRUE(dialogs.EditFvAmp(m_app->GetMainFrame(), third));
    // fin is a code and not a list position: MG is 0, TTL 1 and AC 2. AC was the entry at position
    // 1 here but is returned as 2.
    EXPECT_EQ(third.fin, 2);
    // fme is returned as the position in its list, so PW gives 1.
    EXPECT_EQ(third.fme, 1);
}

TEST_F(SettingDialogsTest, BridgeDialogNeedsAllThreeSelections)
{
    CChannelDialogs dialogs;
    SBridgeDialogData data;
    data.bofChoices = {"120", "350", "1000"};
    data.bof = "500";   // not among the card's choices
    data.bis = 1;
    data.exv = 0;
    Drive<CQT27SettingDlg>("BW_QT27 Setting", [&](CQT27SettingDlg& d) {
        wxChoice* bof = d.GetList(CQT27SettingDlg::IDC_BOF);
        EXPECT_EQ(ChoiceTexts(bof), data.bofChoices);
        EXPECT_EQ(ChoiceTexts(d.GetList(CQT27SettingDlg::IDC_BIS)), (std::vector<std::string>{"EXT", "INT"}));
        EXPECT_EQ(ChoiceTexts(d.GetList(CQT27SettingDlg::IDC_EXV)), (std::vector<std::string>{"5V", "10V"}));
        EXPECT_EQ(bof->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(d.GetList(CQT27SettingDlg::IDC_BIS)->GetStringSelection(), "INT");
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        // OK that arrives anyway (Enter, a posted command) stores nothing.
        EXPECT_TRUE(PressAndStays(d, wxID_OK));
        // Only this list kept OK disabled, because 500 is not among the choices; bis 1 already
        // showed INT. The pick below merely changes the voltage to 10V.
        dlgsupport::PickChoice(bof, 1);
        dlgsupport::PickChoice(d.GetList(CQT27SettingDlg::IDC_EXV), 1);
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        Shot(&d, "bw_qt27_setting.png");
        dlgsupport::Press(&d, wxID_OK);
    });
    ASSERT_TRUE(dialogs.EditBridge(m_app->GetMainFrame(), data));
    // bof comes back as the chosen text, bis and exv as list positions.
    EXPECT_EQ(data.bof, "350");
    EXPECT_EQ(data.bis, 1);
    EXPECT_EQ(data.exv, 1);

    // Indexes that name no entry (a stored 65535) show no selection either.
    data.bis = 65535;
    // bof and exv still hold the valid 350 and 1 from the first round, so the missing bis
    // selection alone keeps OK disabled.
    Drive<CQT27SettingDlg>("BW_QT27 Setting", [&](CQT27SettingDlg& d) {
        EXPECT_EQ(d.GetList(CQT27SettingDlg::IDC_BIS)->GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    EXPECT_FALSE(dialogs.EditBridge(m_app->GetMainFrame(), data));
    // After Cancel the stored value stays as it was, even though the list could not show it.
    EXPECT_EQ(data.bis, 65535);
}

// The application's dialogs behind the grid: the F/V, bridge and calculated cells open
// them and the grid takes what they return.
TEST_F(SettingDialogsTest, GridCellsOpenTheInstalledDialogs)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 5, 4}, {2, 7, 6}, {3, 1, 1}}));
    // Switches the calculated channels on, which gives the grid the row edited at the end of this
    // test.
    doc->m_Conds[0]->CALC = 1;
    // The condition was changed directly, so the grid has to be told before its rows are used.
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    // Has to come before the first RequestEdit, so that the cells open the application's real
    // dialogs.
    m_app->InstallSettingDialogs();
    CMyGridCtrl* grid = Grid(doc);
    CRecCnd& cond = *doc->m_Conds[0];

    Drive<CFVAmpSetDlg>("FV Amp Setting", [](CFVAmpSetDlg& d) {
        EXPECT_EQ(ChoiceTexts(d.GetFmeList()), (std::vector<std::string>{"FR", "PW", "PL"}));
        dlgsupport::PickChoice(d.GetFinList(), 0);   // TTL
        dlgsupport::PickChoice(d.GetFmeList(), 2);   // PL
        dlgsupport::Press(&d, wxID_OK);
    });
    grid->RequestEdit(2, ColFilter, gridcell::kStartMouse);
    // Events are processed before the channel is read, so that whatever the edit request left
    // queued has been done.
    guitest::ProcessEvents();
    // TTL is at position 0 in this list but is stored as its code 1; PL is stored as its position
    // 2.
    EXPECT_EQ(cond.m_Channels[2]->FV_FIN, 1);
    EXPECT_EQ(cond.m_Channels[2]->FV_FME, 2);
    EXPECT_EQ(cond.m_Channels[2]->m_Words, 2);

    Drive<CQT27SettingDlg>("BW_QT27 Setting", [](CQT27SettingDlg& d) {
        EXPECT_EQ(d.GetList(CQT27SettingDlg::IDC_BOF)->GetStringSelection(), "350");
        dlgsupport::PickChoice(d.GetList(CQT27SettingDlg::IDC_BOF), 2);
        dlgsupport::Press(&d, wxID_OK);
    });
    grid->RequestEdit(4, ColBalance, gridcell::kStartMouse);
    guitest::ProcessEvents();
    // The third choice arrives in the channel as text, not as a position.
    EXPECT_EQ(cond.m_Channels[4]->m_BofText, "1000");

    // Calculated rows follow the recorder channels. With rows counted from 0, the number of
    // channels is therefore the row of the first calculated channel, m_CalcCh[0].
    const int calcRow = static_cast<int>(cond.m_Channels.size());
    Drive<CCalcChSetDlg>("Calc Ch Setting", [](CCalcChSetDlg& d) {
        dlgsupport::PickChoice(d.GetFuncList(), 0);
        SetText(&d, CCalcChSetDlg::IDC_NAME, "Ratio");
        // The maximum has to lie above the minimum, otherwise OK would be refused and the dialog
        // would stay open.
        SetText(&d, CCalcChSetDlg::IDC_MAX, "2");
        SetText(&d, CCalcChSetDlg::IDC_MIN, "-2");
        dlgsupport::Press(&d, wxID_OK);
    });
    grid->RequestEdit(calcRow, ColMemo, gridcell::kStartMouse);
    guitest::ProcessEvents();
    EXPECT_EQ(cond.m_CalcCh[0].NAME, "Ratio");
    EXPECT_EQ(cond.m_CalcCh[0].FUNC, 0);
    EXPECT_EQ(cond.m_CalcCh[0].m_ScaleMax, 2.0);
    EXPECT_TRUE(doc->IsModified());
}
