// The UI services facade: the headless default, installing services, the
// scripted double.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/IUiServices.h"
#include "model/RecorderCommand.h"
#include "tests/support/CScriptedUi.h"

// Checks the object that Ui() returns: first the headless default, then CScriptedUi doubles that
// take its place while they live and give it back when they go out of scope. The tests speak to
// Ui() as calling code would and read the outcome from the double, which must get its scripted
// answers before the question comes. Some of its checks run only when it is destroyed, so scopes
// matter here. The last test drives a CRecorderCommand through the same double and uses thread ids
// to show where each piece of work ran.
TEST(UiServices, HeadlessDefaultNeverBlocks) {
    ASSERT_NE(dynamic_cast<CHeadlessUi*>(&Ui()), nullptr);
    EXPECT_EQ(Ui().MessageBox("q", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(Ui().MessageBox("i"), MsgResult::Ok);
    // With nobody there to answer, the declining choice is given: No for YesNo, Cancel for
    // RetryCancel, Abort for AbortRetryIgnore.
    EXPECT_EQ(DefaultAnswer(MsgButtons::RetryCancel), MsgResult::Cancel);
    EXPECT_EQ(DefaultAnswer(MsgButtons::AbortRetryIgnore), MsgResult::Abort);
    auto p = Ui().MakeProgress();
    ASSERT_NE(p, nullptr);
    p->SetPos(50);
    EXPECT_FALSE(p->CheckCancel());
    { CBusyCursor busy; }

    auto& headless = dynamic_cast<CHeadlessUi&>(Ui());
    int ran = 0;
    // CallAfter on another thread may only queue the call. The join makes the later reads of ran
    // well ordered without an atomic, and ran still being 0 shows that the worker did not run it.
    std::thread worker([&] { Ui().CallAfter([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(headless.RunPendingCalls(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(UiServices, InstallAndRestore) {
    // Addresses are compared, so the end of the inner double must bring back the outer one, not
    // the headless default.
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
    // This answer waits for a box whose text contains "Overwrite"; the next one fits any question.
    // The RetryCancel box therefore takes Retry, though the Overwrite answer was queued first.
    ui.Answer("Overwrite", MsgResult::Yes);
    ui.Answer(MsgResult::Retry);
    // A plain OK box takes no scripted answer: it returns Ok and Retry stays queued for the next
    // question.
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
    // The double is built and destroyed inside the statement, so that failures it raises on the
    // way are caught by the macro instead of failing this test.
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            EXPECT_EQ(Ui().MessageBox("Really?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
        },
        "unexpected message box");
    // Nothing asks a question here; the failure comes from the destructor, which finds the answer
    // still unused.
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedUi ui;
            ui.Answer("never asked", MsgResult::Yes);
        },
        "never used");
    // Strict mode extends the check to boxes that ask nothing; without it a plain box passes, as
    // in ScriptedAnswersAndRecords.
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
    // Only the second check reports a cancel; the third is false again.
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
    // A call queued by a running call is taken in the same RunPendingCalls, so one drain counts 2.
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
    // This test never calls RunPendingCalls, so the call queued during the wait has to be run by
    // the progress window's own pumping.
    ui.SetPumpInProgress(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> log;
    std::atomic<int> logged{0};
    // The text is stored before the counter goes up. The worker polls only the atomic counter, and
    // the vector is read after the waits are over.
    CRecorderCommand command("Test", nullptr, [&](const std::string& text) {
        log.push_back(text);
        ++logged;
    });
    std::thread::id worker;
    command.Wait("quick", [&] { worker = std::this_thread::get_id(); });
    EXPECT_NE(worker, caller);
    EXPECT_TRUE(ui.Progresses().empty());

    // Each work lasts until the window has shown the count it is meant to reach (bounded), so
    // a waiter the scheduler starves does not make it miss that count.
    const auto reached = [&](const std::string& message, int seconds, int checks) {
        const auto now = ui.Progresses();
        if (now.empty() || now[0].cancelChecks < checks) return false;
        // The rfind at position 0 is a test for the start of the text. Adding 2 to the length
        // skips the blank and the bracket, and atoi then reads the seconds up to the first
        // non-digit.
        for (const auto& m : now[0].messages)
            if (m.rfind(message + " (", 0) == 0 && std::atoi(m.c_str() + message.size() + 2) >= seconds)
                return true;
        return false;
    };
    const auto until = [](const std::function<bool()>& done) {
        // The limit of 20 s turns a count that never comes into failed expectations below instead
        // of a hanging test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::thread::id queuedRanOn;
    command.Wait(
        "Disarming the recorders...",
        [&] {
            Ui().CallAfter([&] { queuedRanOn = std::this_thread::get_id(); });
            until([&] { return reached("Disarming the recorders...", 1, 15) && logged > 0; });
        },
        std::chrono::milliseconds(600));
    command.Wait("Reading the recorders' states...",
                 [&] { until([&] { return reached("Reading the recorders' states...", 2, 0); }); });
    const auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].caption, CRecorderCommand::kCaption);
    EXPECT_TRUE(p[0].cancelShown);
    EXPECT_FALSE(p[0].barShown);
    EXPECT_GE(p[0].cancelChecks, 15);
    ASSERT_FALSE(p[0].messages.empty());
    // The window opens with the bare text; the seconds in brackets come in later messages.
    EXPECT_EQ(p[0].messages.front(), "Disarming the recorders...");
    EXPECT_TRUE(reached("Disarming the recorders...", 1, 15));
    EXPECT_TRUE(reached("Reading the recorders' states...", 2, 0));
    // The bound of 600 ms is reported as 1 s, and once only, although a second wait follows.
    EXPECT_EQ(std::count(log.begin(), log.end(), "No answer within 1 s: the recorders' links are closed."), 1);
    EXPECT_EQ(queuedRanOn, caller);
    EXPECT_FALSE(command.IsCancelled());
}
