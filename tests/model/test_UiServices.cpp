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
#include "model/RunWithProgress.h"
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

// Work that may wait on a recorder runs off the calling thread: done quickly it shows no
// progress; otherwise a progress window without Cancel comes, is pumped every tick (queued
// calls run meanwhile where the progress pumps) and counts the seconds; the deadline's
// callback runs once, on the calling thread, and the wait goes on until the work is done.
TEST(RunWithProgress, WorkRunsOffTheCallingThreadWhileTheProgressIsPumped) {
    CScriptedUi ui;
    ui.SetPumpInProgress(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    SProgressWait quick;
    quick.message = "quick";
    quick.showAfter = std::chrono::seconds(20);   // however loaded the machine, this is quick
    RunWithProgress(quick, [&] { worker = std::this_thread::get_id(); });
    EXPECT_NE(worker, caller);
    EXPECT_TRUE(ui.Progresses().empty());

    SProgressWait slow;
    slow.caption = "Waiting for the recorders";
    slow.message = "Disarming the recorders...";
    slow.deadline = std::chrono::milliseconds(600);
    slow.tick = std::chrono::milliseconds(20);
    slow.showAfter = std::chrono::milliseconds(100);
    int deadlineCalls = 0;
    std::thread::id deadlineThread;
    slow.onDeadline = [&] {
        ++deadlineCalls;
        deadlineThread = std::this_thread::get_id();
    };
    std::thread::id queuedRanOn;
    // The work lasts until the wait has counted a second and been pumped many times (bounded).
    const auto counted = [&] {
        const auto now = ui.Progresses();
        return !now.empty() && now[0].positions.size() >= 15u &&
               std::count(now[0].messages.begin(), now[0].messages.end(), "Disarming the recorders... (1 s)") == 1;
    };
    RunWithProgress(slow, [&] {
        Ui().CallAfter([&] { queuedRanOn = std::this_thread::get_id(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!counted() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].caption, "Waiting for the recorders");
    EXPECT_FALSE(p[0].cancelShown);
    EXPECT_TRUE(p[0].barShown);
    EXPECT_FALSE(p[0].alive);
    EXPECT_GE(p[0].positions.size(), 15u);
    ASSERT_FALSE(p[0].messages.empty());
    EXPECT_EQ(p[0].messages.front(), "Disarming the recorders...");
    EXPECT_EQ(std::count(p[0].messages.begin(), p[0].messages.end(), "Disarming the recorders... (1 s)"), 1);
    EXPECT_EQ(deadlineCalls, 1);
    EXPECT_EQ(deadlineThread, caller);
    EXPECT_EQ(queuedRanOn, caller);
}
