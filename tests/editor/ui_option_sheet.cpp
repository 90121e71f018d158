// The option sheet of the Setting command shown for real: its three pages, the checks
// that keep it open on a page, the settings after OK and Cancel, the USB library probe,
// and what the documents hear afterwards.
#include "SettingDialogsFixture.h"

#include "monitor/CMoniChartFrame.h"
#include "editor/COptionSheet.h"
#include "model/CChCnd.h"
#include "tests/support/TestPaths.h"

#include <wx/bookctrl.h>

#include <filesystem>

using namespace setdlgtest;

namespace {

wxBookCtrlBase* Book(COptionSheet& s)
{
    // The book control holds the sheet's three pages as tabs, so the tests read page titles and
    // the current selection through it.
    return s.GetBookCtrl();
}

// The page shown, as the user changes it (a page that does not read keeps the sheet there).
void ShowPage(COptionSheet& s, int page)
{
    // SetSelection sends the page changing event, which a page can veto; ChangeSelection would
    // send none and would pass over the check under test.
    Book(s)->SetSelection(static_cast<size_t>(page));
    guitest::ProcessEvents();
}

// The balance warning limit sits in CChCnd as a class-wide value that outlives a test. It is put
// back to the default here, so that a limit such as 0 or 90 does not reach the next test.
class OptionSheetTest : public SettingDialogsTest {
protected:
    void TearDown() override
    {
        CChCnd::SetBalWarnPercent(AppSettings::kDefBalWarnPercent);
        SettingDialogsTest::TearDown();
    }
};

} // namespace

TEST_F(OptionSheetTest, GeneralAndChartPagesCheckTheirFields)
{
    // These values differ from the ones entered below wherever a change is expected, so the checks
    // after OK can tell a stored field from an untouched one.
    m_app->Multi_MZ640 = 1;
    m_app->CalRef = 0;
    m_app->CalFileRef = "/tmp/ref.cal";
    m_app->BalWarnPercent = 50;
    m_app->ChartType = 0;
    m_app->YGridCnt = 25;
    m_app->XWidth = 60;
    m_app->XGrid = 10.0;
    m_app->Decimal_Digit = 3;
    // Set inside the driver and checked after the sequence. Both start false, so the test also
    // fails if the sheet never opens or an ASSERT ends the driver early, since that leaves only
    // the lambda.
    bool stayedOnGeneral = false, stayedOnChart = false;
    // The driver is set up before the sequence is started, because the sheet is modal:
    // OptionSettingSequence returns only after the driver has closed it.
    Drive<COptionSheet>("Option Setting", [&](COptionSheet& s) {
        ASSERT_EQ(Book(s)->GetPageCount(), 3u);
        EXPECT_EQ(Book(s)->GetPageText(0), "General");
        EXPECT_EQ(Book(s)->GetPageText(1), "Chart");
        EXPECT_EQ(Book(s)->GetPageText(2), "ACQ Mode");
        wxWindow* general = s.GetPage(COptionSheet::PageGeneral);
        EXPECT_TRUE(Ctrl<wxCheckBox>(general, CGeneralPage::IDC_MULTI)->GetValue());
        EXPECT_EQ(Text(general, CGeneralPage::IDC_CAL_FILE), "/tmp/ref.cal");
        // The file button follows the calibration check box: CalRef starts at 0, so it is
        // disabled, and the click below must enable it at once, before any OK.
        EXPECT_FALSE(IsEnabled(general, CGeneralPage::IDC_CAL_FILE_BUTTON));
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(general, CGeneralPage::IDC_CAL_REF), true);
        EXPECT_TRUE(IsEnabled(general, CGeneralPage::IDC_CAL_FILE_BUTTON));
        EXPECT_EQ(Text(general, CGeneralPage::IDC_BAL_WARN), "50");
        Shot(&s, "option_general.png");
        // One above the upper limit of 100. The message box has to be announced before the press,
        // because it comes up while the press is still being handled.
        SetText(general, CGeneralPage::IDC_BAL_WARN, "101");
        ExpectBox("Please enter an integer between 0 and 100.");
        stayedOnGeneral = PressAndStays(s, wxID_OK) && Book(s)->GetSelection() == COptionSheet::PageGeneral;
        // Leaving the page is refused as well.
        ExpectBox("Please enter an integer between 0 and 100.");
        // Needs its own announced box, as the first one was used up by OK. The selection must
        // still be the General page afterwards.
        ShowPage(s, COptionSheet::PageChart);
        EXPECT_EQ(Book(s)->GetSelection(), COptionSheet::PageGeneral);
        // The lowest value allowed. It frees the page, so the same page change now succeeds, and
        // it is the value expected in the settings after OK.
        SetText(general, CGeneralPage::IDC_BAL_WARN, "0");

        ShowPage(s, COptionSheet::PageChart);
        wxWindow* chart = s.GetPage(COptionSheet::PageChart);
        // An ASSERT, since the presses below are judged by the page on show; with the sheet still
        // on General they would say nothing about the chart page.
        ASSERT_EQ(Book(s)->GetSelection(), COptionSheet::PageChart);
        auto* width = Ctrl<wxChoice>(chart, CChartPage::IDC_X_WIDTH);
        EXPECT_EQ(width->GetCount(), 14u);
        // The width is kept in seconds and shown as a table row: 60 selects " 1 min", whose
        // leading blank is part of the text.
        EXPECT_EQ(width->GetStringSelection(), " 1 min");
        EXPECT_EQ(Text(chart, CChartPage::IDC_X_GRID), "10");
        EXPECT_EQ(ChoiceTexts(Ctrl<wxChoice>(chart, CChartPage::IDC_DECIMAL)),
                  (std::vector<std::string>{"0", "1", "2", "3", "4"}));
        EXPECT_EQ(Ctrl<wxChoice>(chart, CChartPage::IDC_DECIMAL)->GetSelection(), 3);
        EXPECT_TRUE(Ctrl<wxRadioButton>(chart, CChartPage::IDC_SEPARATE)->GetValue());
        // Chart type 0 is the separate kind, for which the Y grid count has no use and stays
        // disabled, although 25 is a valid count.
        EXPECT_FALSE(IsEnabled(chart, CChartPage::IDC_Y_GRID));
        Shot(&s, "option_chart.png");
        // The X grid lies within a hundredth of the width and the width.
        SetText(chart, CChartPage::IDC_X_GRID, "0.5");
        ExpectBox("Please enter a number between 0.6 and 60.");
        stayedOnChart = PressAndStays(s, wxID_OK) && Book(s)->GetSelection() == COptionSheet::PageChart;
        SetText(chart, CChartPage::IDC_X_GRID, "61");
        ExpectBox("Please enter a number between 0.6 and 60.");
        EXPECT_TRUE(PressAndStays(s, wxID_OK));
        // The lower limit itself is accepted: the next refusals name the Y grid range, not this
        // one. The value is never stored, because the width picked later replaces it.
        SetText(chart, CChartPage::IDC_X_GRID, "0.6");
        // Common: the Y grid count is edited and checked.
        dlgsupport::ClickRadio(Ctrl<wxRadioButton>(chart, CChartPage::IDC_COMMON));
        EXPECT_TRUE(IsEnabled(chart, CChartPage::IDC_Y_GRID));
        // The nearest values outside 8 to 64, one on each side; 64 itself is then taken and
        // stored.
        for (const char* bad : {"7", "65"}) {
            SetText(chart, CChartPage::IDC_Y_GRID, bad);
            ExpectBox("Please enter an integer between 8 and 64.");
            EXPECT_TRUE(PressAndStays(s, wxID_OK)) << bad;
        }
        SetText(chart, CChartPage::IDC_Y_GRID, "64");
        // A width row brings its grid step.
        dlgsupport::PickChoice(width, 7);   // " 5 min"
        EXPECT_EQ(Text(chart, CChartPage::IDC_X_GRID), "60");
        dlgsupport::PickChoice(Ctrl<wxChoice>(chart, CChartPage::IDC_DECIMAL), 1);
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    EXPECT_TRUE(stayedOnGeneral);
    EXPECT_TRUE(stayedOnChart);
    EXPECT_EQ(m_app->Multi_MZ640, 1);
    EXPECT_EQ(m_app->CalRef, 1);
    // Ticking the calibration box must leave the file name as it was.
    EXPECT_EQ(m_app->CalFileRef, "/tmp/ref.cal");
    EXPECT_EQ(m_app->BalWarnPercent, 0);
    EXPECT_EQ(CChCnd::GetBalWarnPercent(), 0);   // the channel model judges by it at once
    EXPECT_EQ(m_app->ChartType, 1);
    EXPECT_EQ(m_app->YGridCnt, 64);
    EXPECT_EQ(m_app->XWidth, 300);
    EXPECT_EQ(m_app->XGrid, 60.0);
    EXPECT_EQ(m_app->Decimal_Digit, 1);

    // Cancel changes nothing.
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        // 77 is a valid percentage, so only Cancel can be the reason that the setting is still 0
        // afterwards.
        SetText(s.GetPage(COptionSheet::PageGeneral), CGeneralPage::IDC_BAL_WARN, "77");
        dlgsupport::Press(&s, wxID_CANCEL);
    });
    m_app->OptionSettingSequence();
    EXPECT_EQ(m_app->BalWarnPercent, 0);
}

TEST_F(OptionSheetTest, AWidthOutsideTheTableShowsTheFirstRow)
{
    // No row stands for 15 seconds. The page falls back to row 0 and takes that row's step of 0.1
    // as well, since a step of 3.0 would not fit a width of 1.
    m_app->XWidth = 15;
    m_app->XGrid = 3.0;
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        wxWindow* chart = s.GetPage(COptionSheet::PageChart);
        EXPECT_EQ(Ctrl<wxChoice>(chart, CChartPage::IDC_X_WIDTH)->GetStringSelection(), "1  sec");
        EXPECT_EQ(Text(chart, CChartPage::IDC_X_GRID), "0.1");
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    // OK stores what the page shows, so opening the sheet and confirming it untouched turns 15
    // into 1 and 3.0 into 0.1.
    EXPECT_EQ(m_app->XWidth, 1);
    EXPECT_DOUBLE_EQ(m_app->XGrid, 0.1);
}

TEST_F(OptionSheetTest, ControlCodesNeedTwoDigitsWhileControlInputIsOn)
{
    m_app->CTRL_Input = 1;
    m_app->RealTimeMark = 0;
    m_app->RTM_START_CODE = "70";
    m_app->RTM_STOP_CODE = "71";
    m_app->RTM_PAUSE_CODE = "80";
    const std::string twoFigures = "Please input 2 figures digit number (0~9)!";
    bool stayedOnAcq = false;
    Drive<COptionSheet>("Option Setting", [&](COptionSheet& s) {
        ShowPage(s, COptionSheet::PageAcqMode);
        wxWindow* acq = s.GetPage(COptionSheet::PageAcqMode);
        EXPECT_EQ(Text(acq, CACQModePage::IDC_START_CODE), "70");
        EXPECT_TRUE(IsEnabled(acq, CACQModePage::IDC_START_CODE));
        // The relay controls exist on the page but are hidden; FindWindow finds them by id all the
        // same.
        EXPECT_FALSE(acq->FindWindow(CACQModePage::IDC_RELAY)->IsShown());
        EXPECT_FALSE(acq->FindWindow(CACQModePage::IDC_RELAY_DEVICE)->IsShown());
        Shot(&s, "option_acq_mode.png");
        SetText(acq, CACQModePage::IDC_START_CODE, "7");
        ExpectBox(twoFigures);
        stayedOnAcq = PressAndStays(s, wxID_OK) && Book(s)->GetSelection() == COptionSheet::PageAcqMode;
        // OK pressed while another page is on show comes back to this one.
        ExpectBox(twoFigures);
        // Changing the page runs the same check as OK: the one-digit code brings the message again
        // and the ACQ Mode page stays selected.
        ShowPage(s, COptionSheet::PageGeneral);
        EXPECT_EQ(Book(s)->GetSelection(), COptionSheet::PageAcqMode);
        // Control input off: the codes are taken as they are.
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(acq, CACQModePage::IDC_CTRL_INPUT), false);
        EXPECT_FALSE(IsEnabled(acq, CACQModePage::IDC_START_CODE));
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(acq, CACQModePage::IDC_MARK_INPUT), true);
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    EXPECT_TRUE(stayedOnAcq);
    EXPECT_EQ(m_app->CTRL_Input, 0);
    EXPECT_EQ(m_app->RealTimeMark, 1);
    EXPECT_EQ(m_app->RTM_START_CODE, "7");
    EXPECT_EQ(m_app->RTM_STOP_CODE, "71");
}

TEST_F(OptionSheetTest, ExternalSignalOfferedOnlyWhenTheUsbLibraryLoads)
{
    namespace fs = std::filesystem;
    const fs::path program = m_folder / "program";
    fs::create_directories(program);
    // The program folder carries its closing slash, and the library path expected below has
    // exactly one slash before the file name.
    m_app->ProgramFolder = program.string() + "/";
    m_app->External_Signal = 1;
    EXPECT_EQ(m_app->GetUsbLibraryPath(), program.string() + "/libtusbsin.so");
    // The probe is called four times on this one path while the file changes: missing, stub, USB
    // library, plain text. The answers must be false, false, true, false, so a remembered result
    // would fail.
    EXPECT_FALSE(m_app->m_usbProbe());
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        wxWindow* acq = s.GetPage(COptionSheet::PageAcqMode);
        EXPECT_FALSE(IsEnabled(acq, CACQModePage::IDC_EXTERNAL));
        // The box is greyed but keeps its tick. OK therefore writes 1 back, and a PC without the
        // library does not lose the setting.
        EXPECT_TRUE(Ctrl<wxCheckBox>(acq, CACQModePage::IDC_EXTERNAL)->GetValue());
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    EXPECT_EQ(m_app->External_Signal, 1);   // kept

    // A library of that name that loads but lacks the library's functions is not offered.
    fs::copy_file(QV_LOADABLE_STUB, program / "libtusbsin.so");
    EXPECT_FALSE(m_app->m_usbProbe());

    // The USB input library: the box is offered.
    fs::copy_file(QV_FAKE_USB_LIB, program / "libtusbsin.so", fs::copy_options::overwrite_existing);
    // The same path as before, now holding a library with the expected functions; the sheet opened
    // next enables the box, and clearing it reaches the setting.
    EXPECT_TRUE(m_app->m_usbProbe());
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        wxWindow* acq = s.GetPage(COptionSheet::PageAcqMode);
        EXPECT_TRUE(IsEnabled(acq, CACQModePage::IDC_EXTERNAL));
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(acq, CACQModePage::IDC_EXTERNAL), false);
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    EXPECT_EQ(m_app->External_Signal, 0);

    // A file of that name that is no library is not offered.
    fs::remove(program / "libtusbsin.so");
    { std::ofstream(program / "libtusbsin.so") << "not a library"; }
    EXPECT_FALSE(m_app->m_usbProbe());
}

// A changed chart type rebuilds an open monitor frame; its document hears hint 1 for the
// balance warning and nothing else, a document without a monitor frame every hint.
TEST_F(OptionSheetTest, HintsAfterOkWithAMonitorFrameOpen)
{
    CMZ640SetDoc* recorder = OpenRecorders({{"127.0.0.61", "default"}});
    ASSERT_NE(recorder, nullptr);
    Command(recorder, qvres::ID_WINDOW_MONITOR_CHART);
    ASSERT_NE(recorder->GetMonitorFrame(), nullptr);
    // The monitor frame's kind (-1: none).
    auto kind = [&] {
        // A dynamic_cast of a null pointer gives null, so a missing frame and a frame of another
        // class both end as -1. The frame is fetched anew on each call, because a rebuild replaces
        // it.
        auto* frame = dynamic_cast<CMoniChartFrame*>(recorder->GetMonitorFrame());
        return frame ? frame->GetKind() : -1;
    };
    EXPECT_EQ(kind(), 0);
    CMZ640SetDoc* offline = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(offline, nullptr);
    condtest::CHintSpy* recorderSpy = AddSpy(recorder);
    // This spy is created by the test itself, so the test also detaches and deletes it at the end.
    auto* offlineSpy = new condtest::CHintSpy;
    offlineSpy->SetDocument(offline);
    // Keeps the order of the remaining hints, as the comparisons below check the sequence and not
    // just the set.
    auto relevant = [](const std::vector<int>& hints) {
        std::vector<int> out;
        for (int h : hints)
            if (h != HINT_LOG_LINE && h != HINT_MONITOR_CHANNELS_BUILT)   // the views' own
                out.push_back(h);
        return out;
    };

    // Starting values for the first round: type 0 matches the frame already open, and the limit,
    // type and width all change in the sheet.
    m_app->ChartType = 0;
    m_app->BalWarnPercent = 100;
    m_app->XWidth = 10;
    m_app->XGrid = 2.0;
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        SetText(s.GetPage(COptionSheet::PageGeneral), CGeneralPage::IDC_BAL_WARN, "90");
        wxWindow* chart = s.GetPage(COptionSheet::PageChart);
        dlgsupport::ClickRadio(Ctrl<wxRadioButton>(chart, CChartPage::IDC_COMMON));
        dlgsupport::PickChoice(Ctrl<wxChoice>(chart, CChartPage::IDC_X_WIDTH), 5);   // 60 s
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    // Pending events are handled before the frame and the hints are looked at.
    guitest::ProcessEvents();
    EXPECT_EQ(kind(), 1);   // rebuilt as the common kind
    EXPECT_EQ(relevant(recorderSpy->hints), (std::vector<int>{HINT_COND_CHANGED}));
    EXPECT_EQ(relevant(offlineSpy->hints), (std::vector<int>{HINT_COND_CHANGED, HINT_CHART_WIDTH}));
    EXPECT_EQ(CChCnd::GetBalWarnPercent(), 90);

    // Only the chart type: the frame is rebuilt again and hint 0 goes out.
    recorderSpy->hints.clear();
    offlineSpy->hints.clear();
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        dlgsupport::ClickRadio(Ctrl<wxRadioButton>(s.GetPage(COptionSheet::PageChart), CChartPage::IDC_SEPARATE));
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    guitest::ProcessEvents();
    EXPECT_EQ(kind(), 0);
    // Unlike the width hint of the first round, hint 0 reaches the document with the monitor frame
    // too.
    EXPECT_EQ(relevant(recorderSpy->hints), (std::vector<int>{HINT_NONE}));
    EXPECT_EQ(relevant(offlineSpy->hints), (std::vector<int>{HINT_NONE}));

    // Without a chart type change every document hears every hint.
    recorderSpy->hints.clear();
    offlineSpy->hints.clear();
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) {
        wxWindow* chart = s.GetPage(COptionSheet::PageChart);
        // The width is still the 60 seconds stored in the first round, so a step of 5 lies within
        // 0.6 to 60 and OK accepts it.
        SetText(chart, CChartPage::IDC_X_GRID, "5");
        dlgsupport::PickChoice(Ctrl<wxChoice>(chart, CChartPage::IDC_DECIMAL), 4);
        dlgsupport::Press(&s, wxID_OK);
    });
    m_app->OptionSettingSequence();
    // No events are pumped first here: the hints must have gone out by the time the sequence
    // returns, the grid before the decimals.
    EXPECT_EQ(relevant(recorderSpy->hints), (std::vector<int>{HINT_CHART_GRID, HINT_DECIMAL_DIGIT}));
    EXPECT_EQ(relevant(offlineSpy->hints), (std::vector<int>{HINT_CHART_GRID, HINT_DECIMAL_DIGIT}));

    // Detached before it is deleted, so that the document is not left with a pointer to a dead
    // view.
    offline->RemoveView(offlineSpy);
    delete offlineSpy;
}

// Setting, Register Phyunit and MAX/MIN Value are offered only while no document acquires;
// arriving anyway they open nothing.
TEST_F(OptionSheetTest, OptionCommandsOnlyWhileNoDocumentAcquires)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    const int ids[] = {qvres::ID_OPTION_SETTING, qvres::ID_OPTION_REG_PHYUNIT, qvres::ID_OPTION_MAXMIN};
    for (int id : ids)
        EXPECT_TRUE(Enabled(id)) << id;
    // Thread info on the document is enough to make it count as acquiring; no recorder is needed.
    // Resetting it below offers the commands again.
    doc->m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc->GetSink());
    for (int id : ids) {
        EXPECT_FALSE(Enabled(id)) << id;
        Command(doc, id);   // no dialog may come
    }
    doc->m_pThreadInfo.reset();
    Drive<COptionSheet>("Option Setting", [](COptionSheet& s) { dlgsupport::Press(&s, wxID_CANCEL); });
    Command(doc, qvres::ID_OPTION_SETTING);
    // Shows that the driver was used, meaning the command really opened the sheet; a command that
    // did nothing would leave it pending.
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}
