// Recorder commands in the running program while the recorder has stopped answering. The
// window's event loop keeps running (a timer keeps firing), each command shows one progress
// window whose count of seconds goes on, the other windows take no input meanwhile, a
// silent recorder costs a command one time-out and is named in its messages. A recorder left
// armed is disarmed from the program, and a close or a typed command that meets a wait is
// carried out after it.
#include "RecorderWaitUiFixture.h"

#include "editor/CMZ640SetFrame.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace qvres;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace ui_recorder_waits {

void TypeKey(wxWindow* target, int code)
{
    wxKeyEvent ev(wxEVT_CHAR_HOOK);
    ev.m_keyCode = code;
    ev.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(ev);
}

} // namespace ui_recorder_waits

using namespace ui_recorder_waits;

// Opening a recorder that accepts the link but answers nothing: the opening's window stays up
// with the seconds waited while the event loop runs on; the opening fails after one time-out
// with a message that names the recorder, and no document stays.
TEST_F(RecorderWaitUiTest, OpeningASilentRecorderKeepsTheWindowAlive)
{
    CCommandTimeout timeout(2);
    BridgeRecorder("127.0.0.91").faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    CTickWatch watch(20);
    SWaitSeen seen;
    Watch(watch, seen);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Connect("127.0.0.91", {{"Connection to QV580 failed !\n127.0.0.91 did not answer within 2 s", wxID_OK}}),
              nullptr);
    const auto took = std::chrono::steady_clock::now() - t0;
    watch.Stop();
    std::printf("Opening a silent recorder: %.1f s\n", Seconds(took));
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(4500));
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_GT(seen.pumpingTicks, 3);
    EXPECT_EQ(seen.mainEnabledTicks, 0);
    EXPECT_EQ(seen.windows.size(), 1u);
    EXPECT_TRUE(Showed(seen, "Connecting to 127.0.0.91 ... (1 s)")) << Texts(seen);
    EXPECT_FALSE(CRecorderCommand::IsRunning());
}

// Load Condition, File Transfer's card listing and the card status on a recorder that
// stopped answering after it was opened: each waits behind one window whose count goes on
// while the event loop runs, costs one time-out, and names the recorder instead of blaming
// the condition or the card. The document stays and closes normally.
TEST_F(RecorderWaitUiTest, CommandsToARecorderThatStoppedAnsweringNameIt)
{
    CCommandTimeout timeout(2);
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.92");
    CMZ640SetDoc* doc = Connect("127.0.0.92");
    ASSERT_TRUE(doc);
    sim.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());

    struct SCase {
        const char* name;
        int command;
        std::vector<std::string> messages;   // the messages the command ends with
        const char* progress;                // what the window shows meanwhile
    };
    const SCase cases[] = {
        {"Load Condition", ID_COMM_LOAD_CND,
         {"KbtGetAcqCondition failed! ( Error = 0 )\nRead Condition failed !\n127.0.0.92 did not answer within 2 s"},
         kRecorderAnswerWaitText},
        // Offered while the card status is valid: before the card status fails.
        {"File Transfer listing", ID_COMM_FILE_TRANSFER, {"127.0.0.92 did not answer within 2 s"}, "Scaning card ... "},
        {"Card status", ID_COMM_CARD_INFO, {"127.0.0.92 did not answer within 2 s"}, "Scaning card ... "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        int waitUnderMessage = 0;
        for (const std::string& m : c.messages)
            guitest::ExpectDialog(
                [&waitUnderMessage](wxDialog*) {
                    const CProgressDlg* wait = ActiveProgressWindow();
                    waitUnderMessage += wait && wait->IsShown() ? 1 : 0;
                    return wxID_OK;
                },
                m);
        CTickWatch watch(20);
        SWaitSeen seen;
        Watch(watch, seen);
        const auto t0 = std::chrono::steady_clock::now();
        MenuCommand(c.command);
        const auto took = std::chrono::steady_clock::now() - t0;
        watch.Stop();
        std::printf("%s with a silent recorder: %.1f s\n", c.name, Seconds(took));
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
        // One time-out (the link given up by the command before is opened again first,
        // which is bounded a second later).
        EXPECT_GE(took, std::chrono::milliseconds(1900));
        EXPECT_LT(took, std::chrono::milliseconds(4500));
        EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
        EXPECT_GT(seen.pumpingTicks, 3);
        EXPECT_EQ(seen.mainEnabledTicks, 0);
        EXPECT_EQ(seen.windows.size(), 1u) << Texts(seen);
        EXPECT_TRUE(std::is_sorted(seen.seconds.begin(), seen.seconds.end())) << Texts(seen);
        EXPECT_TRUE(Showed(seen, c.progress)) << Texts(seen);
        EXPECT_EQ(waitUnderMessage, 0);
        EXPECT_FALSE(CRecorderCommand::IsRunning());
        ASSERT_EQ(Documents().size(), 1u);
        EXPECT_EQ(Documents()[0], doc);
    }
    EXPECT_TRUE(m_app->GetMainFrame()->IsEnabled());
}

// A command that waited and then went well: its wait window is gone before its message
// ("Write Condition OK!") is shown.
TEST_F(RecorderWaitUiTest, TheWaitWindowClosesBeforeTheMessageOfACommandThatWentWell)
{
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.97");
    CMZ640SetDoc* doc = Connect("127.0.0.97");
    ASSERT_TRUE(doc);
    sim.faults().add(SimFault::On(SimFaultKind::DelayReply, "SDC").After(std::chrono::milliseconds(1500)));
    int waitUnderMessage = -1;
    guitest::ExpectDialog(
        [&waitUnderMessage](wxDialog*) {
            const CProgressDlg* wait = ActiveProgressWindow();
            waitUnderMessage = wait && wait->IsShown() ? 1 : 0;
            return wxID_OK;
        },
        "Write Condition OK!");
    CTickWatch watch(20);
    SWaitSeen seen;
    Watch(watch, seen);
    MenuCommand(ID_COMM_WRITE_CND);
    watch.Stop();
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(seen.windows.size(), 1u) << Texts(seen);
    EXPECT_EQ(waitUnderMessage, 0);
}

// Opening a recorder that answers its first card inquiry and then hangs: one time-out for
// the whole opening (not one per slot).
TEST_F(RecorderWaitUiTest, OpeningARecorderThatHangsAfterItsFirstAnswerCostsOneTimeOut)
{
    CCommandTimeout timeout(2);
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.93");
    // How many commands an opening sends up to its first card inquiry's answer.
    ASSERT_TRUE(Connect("127.0.0.93"));
    const std::vector<std::string> sent = sim.commands();
    const auto inquiry =
        std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.find("INQ ") != std::string::npos; });
    ASSERT_NE(inquiry, sent.end());
    const int answered = static_cast<int>(inquiry - sent.begin()) + 1;
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(false));
    sim.faults().add(SimFault::On(SimFaultKind::Silence).FromNth(answered + 1));
    CTickWatch watch(20);
    SWaitSeen seen;
    Watch(watch, seen);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Connect("127.0.0.93", {{"KbtGetAcqCondition failed! ( Error = 0 )\nReading Condition failed !\n"
                                      "127.0.0.93 did not answer within 2 s",
                                      wxID_OK}}),
              nullptr);
    const auto took = std::chrono::steady_clock::now() - t0;
    watch.Stop();
    std::printf("Opening a recorder that hangs after its first answer: %.1f s\n", Seconds(took));
    EXPECT_LT(took, std::chrono::milliseconds(4500));
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_EQ(seen.windows.size(), 1u) << Texts(seen);
    EXPECT_TRUE(std::is_sorted(seen.seconds.begin(), seen.seconds.end())) << Texts(seen);
}

// A recorder that a Stop ARMED or an Exit could not reach stays armed. Stop ARMED stays
// offered and disarms it once it answers; after an Exit, the next start opens it, says so
// and disarms it on Yes.
TEST_F(RecorderWaitUiTest, ARecorderLeftArmedIsDisarmedFromTheProgram)
{
    CCommandTimeout timeout(2);
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.94");
    CMZ640SetDoc* doc = Connect("127.0.0.94");
    ASSERT_TRUE(doc);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());

    // Stop ARMED while it does not answer.
    sim.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; },
                          "Stop ARMED failed! 0\n127.0.0.94 did not answer within 2 s\n127.0.0.94 may still be armed: "
                          "Stop ARMED stays offered.");
    auto t0 = std::chrono::steady_clock::now();
    MenuCommand(ID_COMM_STOP_ARMED);
    std::printf("Stop ARMED with a silent recorder: %.1f s\n", Seconds(std::chrono::steady_clock::now() - t0));
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_NE(sim.statusWord() & 1u, 0u);
    EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    sim.faults().clear();
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_EQ(sim.statusWord() & 1u, 0u);
    EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));

    // Exit while it does not answer: one time-out, then the program is done; it stays armed,
    // and one message names it before the program ends.
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    sim.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    // The wait has ended when the message comes; closing the windows after it is not waiting.
    std::chrono::steady_clock::time_point told{};
    guitest::ExpectDialog(
        [&told](wxDialog*) {
            told = std::chrono::steady_clock::now();
            return wxID_OK;
        },
        "127.0.0.94 did not answer within 2 s\n127.0.0.94 may still be armed: opening it again offers "
        "to disarm it.");
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(false));
    const auto exitTook = std::chrono::steady_clock::now() - t0;
    ASSERT_NE(told, std::chrono::steady_clock::time_point{});
    std::printf("Exit with a silent recorder: %.1f s, its wait %.1f s\n", Seconds(exitTook), Seconds(told - t0));
    EXPECT_LT(told - t0, std::chrono::milliseconds(3500));
    EXPECT_TRUE(Documents().empty());
    EXPECT_NE(sim.statusWord() & 1u, 0u);

    // The next start, the recorder answering again.
    sim.faults().clear();
    doc = Connect("127.0.0.94", {{"127.0.0.94 (ARMED) is armed", wxID_YES}});
    ASSERT_TRUE(doc);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(sim.statusWord() & 1u, 0u);
    EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    MenuCommand(ID_COMM_GOTO_ARMED);
    EXPECT_TRUE(doc->IsAcquiring());
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_EQ(sim.statusWord() & 1u, 0u);
}

// The condition frame's close, asked for just before a command waits for the recorder: the
// close (with its "Save changes?") comes after the command, not in the middle of it and not
// never.
TEST_F(RecorderWaitUiTest, ACloseThatMeetsAWaitIsCarriedOutAfterIt)
{
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.95");
    CMZ640SetDoc* doc = Connect("127.0.0.95");
    ASSERT_TRUE(doc);
    doc->Modify(true);
    sim.faults().add(SimFault::On(SimFaultKind::DelayReply, "GDC").After(std::chrono::milliseconds(1500)));
    bool askedInsideTheCommand = true;
    guitest::ExpectDialog(
        [&](wxDialog*) {
            askedInsideTheCommand = CRecorderCommand::IsRunning();
            return wxID_NO;
        },
        "Do you want to save changes");
    int closedDuringTheWait = 0;
    CTickWatch watch(20);
    watch.onTick = [&] {
        if (CRecorderCommand::IsPumping() && Documents().empty()) ++closedDuringTheWait;
    };
    watch.Begin();
    // The frame's close handler defers the close; the command starts before it runs.
    wxWindow* frame = doc->GetConditionFrame();
    ASSERT_TRUE(frame);
    frame->Close();
    MenuCommand(ID_COMM_LOAD_CND);
    PumpUntil([&] { return Documents().empty(); }, 3000);
    watch.Stop();
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(closedDuringTheWait, 0);
    EXPECT_FALSE(askedInsideTheCommand);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

// Codes typed in the monitor frame just before a command waits for the recorder: each is
// carried out once the wait has ended, or, when it is not offered then, said in the log.
TEST_F(RecorderWaitUiTest, TypedCommandsThatMeetAWaitAreCarriedOutAfterIt)
{
    qvsim::SimRecorder& sim = BridgeRecorder("127.0.0.96");
    CMZ640SetDoc* doc = Connect("127.0.0.96");
    ASSERT_TRUE(doc);
    m_app->CTRL_Input = 1;
    m_app->RTM_START_CODE = "70";
    m_app->RTM_STOP_CODE = "71";
    MenuCommand(ID_WINDOW_MONITOR_CHART);
    CMoniChartFrame* frame = doc->FindMonitorFrame();
    ASSERT_TRUE(frame);
    // The arming waits a second and a half for the recorder.
    sim.faults().add(SimFault::On(SimFaultKind::DelayReply, "RMT").After(std::chrono::milliseconds(1500)));
    bool recordingDuringTheWait = false;
    CTickWatch watch(20);
    watch.onTick = [&] {
        if (CRecorderCommand::IsPumping() && doc->IsDataFileOpen()) recordingDuringTheWait = true;
    };
    watch.Begin();
    // 71 (Stop ACQ) and 70 (Start HDDACQ), typed before Go to ARMED.
    for (int key : {int{'7'}, int{'1'}, int{WXK_RETURN}, int{'7'}, int{'0'}, int{WXK_RETURN}}) TypeKey(frame, key);
    MenuCommand(ID_COMM_GOTO_ARMED);
    EXPECT_TRUE(doc->IsAcquiring());
    EXPECT_TRUE(PumpUntil([&] { return doc->IsDataFileOpen(); }, 3000));
    watch.Stop();
    EXPECT_FALSE(recordingDuringTheWait);
    EXPECT_TRUE(LogShows(doc, "Typed STOP (Stop ACQ) not carried out: not offered now."));
    MenuCommand(ID_COMM_STOP_ACQ);
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(doc->IsAcquiring());
}
