// The UI services facade: the headless default, installing services, the
// scripted double.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "model/IUiServices.h"
#include "model/RecorderCommand.h"
#include "tests/support/CScriptedUi.h"

TEST(UiServices, HeadlessDefaultNeverBlocks) {
    ASSERT_NE(dynamic_cast<CHeadlessUi*>(&Ui()), nullptr);
    EXPECT_EQ(Ui().MessageBox("q", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(Ui().MessageBox("i"), MsgResult::Ok);
    EXPECT_EQ(DefaultAnswer(MsgButtons::RetryCancel), MsgResult::Cancel);
    EXPECT_EQ(DefaultAnswer(MsgButtons::AbortRetryIgnore), MsgResult::Abort);
    auto p = Ui().MakeProgress();
    ASSERT_NE(p, nullptr);
    p->SetPos(50);
    EXPECT_FALSE(p->CheckCancel());
    { CBusyCursor busy; }

    auto& headless = dynamic_cast<CHeadlessUi&>(Ui());
    int ran = 0;
    std::thread worker([&] { Ui().CallAfter([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(headless.RunPendingCalls(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(UiServices, InstallAndRestore) {
    IUiServices* before = &Ui();
    {
        CScriptedUi ui;
        EXPECT_EQ(&Ui(), &ui);
        {
            CScriptedUi inner;
            EXPECT_EQ(&Ui(), &inner);
        }
        EXPECT_EQ(&Ui(), &ui);
    }
    EXPECT_EQ(&Ui(), before);
}

TEST(UiServices, ScriptedAnswersAndRecords) {
    CScriptedUi ui;
    ui.Answer("Overwrite", MsgResult::Yes);
    ui.Answer(MsgResult::Retry);
    EXPECT_EQ(Ui().MessageBox("Write Condition OK!", MsgIcon::Information), MsgResult::Ok);
    EXPECT_EQ(Ui().MessageBox("No QV580 connection!", MsgIcon::Exclamation, MsgButtons::RetryCancel),
              MsgResult::Retry);
    EXPECT_EQ(Ui().MessageBox("Overwrite ?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(ui.UnusedAnswers(), 0u);
    auto msgs = ui.Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(msgs[1].answer, MsgResult::Retry);
    EXPECT_TRUE(msgs[2].scripted);
    EXPECT_TRUE(ui.Saw("OK!"));
    EXPECT_FALSE(ui.Saw("NAK"));

    Ui().Beep();
    { CBusyCursor b1; CBusyCursor b2; EXPECT_EQ(ui.BusyDepth(), 2); }
    EXPECT_EQ(ui.BeepCount(), 1);
    EXPECT_EQ(ui.BusyDepth(), 0);
    EXPECT_EQ(ui.BusyCount(), 2);
}

TEST(UiServices, UnexpectedQuestionFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            EXPECT_EQ(Ui().MessageBox("Really?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
        },
        "unexpected message box");
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            ui.Answer("never asked", MsgResult::Yes);
        },
        "never used");
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            ui.SetStrict(true);
            Ui().MessageBox("plain");
        },
        "unexpected message box");
}

TEST(UiServices, ScriptedProgress) {
    CScriptedUi ui;
    ui.CancelOnCheck(2);
    {
        auto p = Ui().MakeProgress();
        p->ShowCancel(false);
        p->SetMessage("Reading");
        p->SetPos(10);
        p->SetPos(20);
        EXPECT_FALSE(p->CheckCancel());
        EXPECT_TRUE(p->CheckCancel());
        EXPECT_FALSE(p->CheckCancel());
    }
    auto logs = ui.Progresses();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].caption, "Progress Status");
    EXPECT_EQ(logs[0].messages, (std::vector<std::string>{"Reading"}));
    EXPECT_EQ(logs[0].positions, (std::vector<int>{10, 20}));
    EXPECT_FALSE(logs[0].cancelShown);
    EXPECT_FALSE(logs[0].alive);

    int ran = 0;
    Ui().CallAfter([&] { ++ran; Ui().CallAfter([&] { ++ran; }); });
    EXPECT_EQ(ui.RunPendingCalls(), 2u);
    EXPECT_EQ(ran, 2);
}

// A recorder command's wait runs its work off the calling thread: done quickly it shows no
// window; otherwise one window with Cancel comes, is pumped every tick (queued calls run
// meanwhile, on the calling thread) and counts the seconds since the command began, also
// across a second wait; the links of its recorders are closed once, after the bound given.
TEST(RecorderCommand, WaitsRunOffTheCallingThreadBehindOneWindow) {
    CScriptedUi ui;
    ui.SetPumpInProgress(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> log;
    CRecorderCommand command("Test", nullptr, [&](const std::string& text) { log.push_back(text); });
    std::thread::id worker;
    command.Wait("quick", [&] { worker = std::this_thread::get_id(); });
    EXPECT_NE(worker, caller);
    EXPECT_TRUE(ui.Progresses().empty());

    std::thread::id queuedRanOn;
    command.Wait(
        "Disarming the recorders...",
        [&] {
            Ui().CallAfter([&] { queuedRanOn = std::this_thread::get_id(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        },
        std::chrono::milliseconds(600));
    command.Wait("Reading the recorders' states...",
                 [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); });
    const auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].caption, CRecorderCommand::kCaption);
    EXPECT_TRUE(p[0].cancelShown);
    EXPECT_FALSE(p[0].barShown);
    EXPECT_GE(p[0].cancelChecks, 15);
    ASSERT_FALSE(p[0].messages.empty());
    EXPECT_EQ(p[0].messages.front(), "Disarming the recorders...");
    const auto has = [&](const std::string& m) {
        return std::find(p[0].messages.begin(), p[0].messages.end(), m) != p[0].messages.end();
    };
    EXPECT_TRUE(has("Disarming the recorders... (1 s)"));
    EXPECT_TRUE(has("Reading the recorders' states... (2 s)"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "No answer within 1 s: the recorders' links are closed."), 1);
    EXPECT_EQ(queuedRanOn, caller);
    EXPECT_FALSE(command.IsCancelled());
}
