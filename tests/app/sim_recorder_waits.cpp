// The document's recorder commands with a recorder that stops answering, without windows:
// every command waits for its exchanges behind one window of its own whose count of seconds
// never starts again, the user-interface thread's queued calls (the window events of the
// program) keep running meanwhile, a recorder that did not answer costs the command one
// time-out and is named in its messages, Cancel ends the command at once, and the recorder
// works again once it answers. Recorders left armed are disarmed from the program. Each
// test has recorders of its own on 127.0.19.x.
#include "CommandTimeout.h"

#include "app/logic/CAcqSink.h"
#include "app/logic/CDocCore.h"
#include "app/logic/CThreadInfo.h"
#include "app/logic/DocDialogs.h"
#include "datafiles/CFileTransferCtl.h"
#include "datafiles/ICardOps.h"
#include "model/KbtApi.h"
#include "model/ProgrammingError.h"
#include "model/RecorderCommand.h"
#include "res/resource.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace fs = std::filesystem;
using namespace qvres;
using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace recorder_waits {

class WaitDoc : public CDocCore {
public:
    void LogLine(const std::string& text) override { log.push_back(text); }
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void RefreshStatusPanes() override {}
    bool Logged(const std::string& start) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    std::vector<std::string> log;
    std::vector<int> hints;
};

// Stands in for a timer of the window's event loop: a thread of its own posts a call every
// period; the calls run when the user-interface thread runs its queued calls (which the
// command's window does while it pumps). Counts the calls that ran and measures the longest
// time the user-interface thread ran none.
class CQueuedTicks {
public:
    CQueuedTicks(CScriptedUi& ui, std::chrono::milliseconds period) : m_Ui(ui), m_Period(period) {}
    ~CQueuedTicks() { End(); }

    void Begin()
    {
        m_Last = std::chrono::steady_clock::now();
        m_Thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            while (!m_Stop) {
                m_Ui.CallAfter([this] { Ran(); });
                m_Cv.wait_for(lock, m_Period, [this] { return m_Stop; });
            }
        });
    }
    // Stops posting; the time since the last call that ran counts too.
    void End()
    {
        if (!m_Thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Cv.notify_all();
        m_Thread.join();
        Gap();
        m_Ui.RunPendingCalls();
    }
    int ran = 0;
    std::chrono::milliseconds longestGap{0};

private:
    void Ran()
    {
        ++ran;
        Gap();
    }
    void Gap()
    {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_Last));
        m_Last = now;
    }
    CScriptedUi& m_Ui;
    std::chrono::milliseconds m_Period;
    std::chrono::steady_clock::time_point m_Last;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Stop = false;
    std::thread m_Thread;
};

// The window-free File Transfer.
class CNoView : public IFileTransferView {
public:
    void SetBusy(bool) override {}
    void* Owner() override { return nullptr; }
};

// The seconds a window counted, in the order shown ("... (3 s)").
std::vector<int> CountedSeconds(const SUiProgressLog& p)
{
    std::vector<int> out;
    for (const std::string& m : p.messages) {
        const std::size_t open = m.rfind(" (");
        if (open == std::string::npos || m.size() < 4 || m.compare(m.size() - 3, 3, " s)") != 0) continue;
        out.push_back(std::atoi(m.c_str() + open + 2));
    }
    return out;
}

class RecorderWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("recwaits_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        savedDialogs = DocDialogs();
        DocDialogs() = SDocDialogs{};
    }
    void TearDown() override
    {
        doc.reset();
        if (sim) sim->stop();
        // As the program at its end: no opening a command gave up outlives the test.
        EXPECT_TRUE(JoinRecorderOpenings(std::chrono::seconds(10)));
        DocDialogs() = savedDialogs;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void StartSim(const std::string& address)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset("bridge");
        sim = std::make_unique<qvsim::SimRecorder>(address, cfg);
        sim->start();
    }
    std::unique_ptr<WaitDoc> NewDoc()
    {
        auto d = std::make_unique<WaitDoc>();
        d->m_DataFolder = folder.string();
        d->m_nStopSettleMs = 20;
        return d;
    }
    // A recorder with bridge cards and its document, as the program opens them.
    void Open(const std::string& address)
    {
        StartSim(address);
        doc = NewDoc();
        ASSERT_TRUE(doc->OpenRecorders({address}));
        doc->GetCond(0)->HDD_Rec_Folder = (folder / "rec").string();
        ui.ClearMessages();
    }
    // Every progress window made so far.
    std::size_t Windows() const { return ui.Progresses().size(); }

    fs::path folder;
    SDocDialogs savedDialogs;
    CScriptedUi ui;
    CCommandTimeout timeout{2};
    std::unique_ptr<qvsim::SimRecorder> sim;
    std::unique_ptr<WaitDoc> doc;
};

// What one command does, and the messages it ends with when its recorder does not answer
// ("%a" stands for the recorder's address).
struct SWaitCase {
    const char* name;
    const char* logName;                                   // what its log calls it
    std::function<void(WaitDoc&)> prepare;                 // before the recorder falls silent
    std::function<void(WaitDoc&, fs::path&)> run;
    std::vector<std::string> silentMessages;
    std::vector<std::string> cancelMessages;               // after a Cancel
    std::function<bool(WaitDoc&, qvsim::SimRecorder&)> worksAgain;   // the command once it answers
};

constexpr const char* kMixed =
    "%a may hold a condition that is neither the old one nor the new one: the next Write Cnd or Go to ARMED sends it whole.";

std::string WithAddress(std::string text, const std::string& address)
{
    for (std::size_t at = text.find("%a"); at != std::string::npos; at = text.find("%a"))
        text.replace(at, 2, address);
    return text;
}

void FileTransferListing(WaitDoc& d, fs::path&)
{
    CDeviceCardOps ops(*d.GetCurDevice());
    CFileTransferCtl ctl(ops);
    CNoView view;
    ctl.SetView(&view);
    ctl.SetLog([&d](const std::string& text) { d.LogLine(text); });
    (void)ctl.Open();
}

const std::vector<SWaitCase>& WaitCases()
{
    static const std::vector<SWaitCase> cases = {
        {"LoadCnd", "Load Cnd", nullptr, [](WaitDoc& d, fs::path&) { (void)d.LoadCnd(); },
         {"KbtGetAcqCondition failed! ( Error = 0 )\nRead Condition failed !\n%a did not answer within 2 s"},
         {"Read Condition failed !\nLoad Cnd was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder&) { return d.LoadCnd(); }},
        {"WriteCnd", "Write Cnd", nullptr, [](WaitDoc& d, fs::path&) { (void)d.WriteCnd(); },
         {"KbtSetAcqCondition failed! ( Error = 0 )\nWrite Condition failed !\n" + std::string(kMixed) +
          "\n%a did not answer within 2 s"},
         {"KbtSetAcqCondition failed! ( Error = 0 )\nWrite Condition failed !\n" + std::string(kMixed) +
          "\nWrite Cnd was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder&) { return d.WriteCnd(); }},
        {"GoToArmed", "Go to ARMED", nullptr, [](WaitDoc& d, fs::path&) { d.OnCommGotoArmed(); },
         {"Start ARMED failed! 0\n%a did not answer within 2 s"},
         {"Start ARMED failed! 0\nGo to ARMED was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder& r) {
             d.OnCommGotoArmed();
             const bool armed = d.IsAcquiring() && (r.statusWord() & 1u) != 0;
             d.OnCommStopArmed();
             return armed && (r.statusWord() & 1u) == 0;
         }},
        {"StopArmed", "Stop ARMED", [](WaitDoc& d) { d.OnCommGotoArmed(); },
         [](WaitDoc& d, fs::path&) { d.OnCommStopArmed(); },
         {"Stop ARMED failed! 0\n%a did not answer within 2 s\n%a may still be armed: Stop ARMED stays offered."},
         {"Stop ARMED failed! 0\n%a may still be armed: Stop ARMED stays offered.\nStop ARMED was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder& r) {
             // Offered still, and it disarms the recorder now.
             if (!d.IsCommandEnabled(ID_COMM_STOP_ARMED) || (r.statusWord() & 1u) == 0) return false;
             d.OnCommStopArmed();
             return (r.statusWord() & 1u) == 0 && !d.IsCommandEnabled(ID_COMM_STOP_ARMED) &&
                    d.m_RecorderStates == std::vector<int>{0};
         }},
        {"BalanceAll", "Balance All", [](WaitDoc& d) { d.OnCommGotoArmed(); },
         [](WaitDoc& d, fs::path&) { d.OnCommBalanceAll(); },
         // The disarm before the balance is where it waits: one message tells both.
         {"Stop ARMED failed! 0\n%a did not answer within 2 s\n%a may still be armed: Stop ARMED stays offered.\n"
          "Do Balance failed!"},
         {"Stop ARMED failed! 0\n%a may still be armed: Stop ARMED stays offered.\nDo Balance failed!\n"
          "Balance All was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder& r) {
             d.OnCommStopArmed();   // the recorder left armed
             d.OnCommGotoArmed();
             if (!d.IsAcquiring()) return false;
             d.OnCommBalanceAll();   // re-arms after the balance
             const bool ok = d.IsAcquiring();
             d.OnCommStopArmed();
             return ok && (r.statusWord() & 1u) == 0;
         }},
        {"CardInfo", "Card Info", nullptr, [](WaitDoc& d, fs::path&) { d.OnCardInfo(); },
         {"%a did not answer within 2 s"},
         {},
         [](WaitDoc& d, qvsim::SimRecorder&) {
             d.OnCardInfo();
             return d.GetCurDevice()->IsCardStatusValid();
         }},
        {"FileTransferListing", "File Transfer", nullptr, FileTransferListing,
         // The card is not blamed for a recorder that did not answer, nor for a Cancel.
         {"%a did not answer within 2 s"},
         {"File Transfer was cancelled while waiting for %a."},
         [](WaitDoc& d, qvsim::SimRecorder&) {
             CDeviceCardOps ops(*d.GetCurDevice());
             CFileTransferCtl ctl(ops);
             CNoView view;
             ctl.SetView(&view);
             return ctl.Open();
         }},
        {"Clock", "RTC", nullptr,
         [](WaitDoc& d, fs::path&) {
             CRecorderCommand command("RTC", nullptr, [&d](const std::string& text) { d.LogLine(text); });
             command.AddRecorders({d.GetCurDevice()->m_Address});
             std::string date, time;
             (void)d.GetCurDevice()->GetRtc(date, time);
         },
         {"%a did not answer within 2 s"},
         {},
         [](WaitDoc& d, qvsim::SimRecorder&) {
             CRecorderCommand command("RTC");
             std::string date, time;
             return d.GetCurDevice()->GetRtc(date, time);
         }},
    };
    return cases;
}

// The command's wait window was closed before each of its messages was shown.
void ExpectNoWaitUnderMessages(const CScriptedUi& ui)
{
    for (const SUiMessage& m : ui.Messages())
        EXPECT_EQ(m.progressesOpen, 0) << "a wait window under \"" << m.text << "\"";
}

class RecorderWaitsCommand : public RecorderWaits, public ::testing::WithParamInterface<int> {
protected:
    // The case's recorder on 127.0.19.<host> with its document, prepared on the
    // user-interface thread; the case.
    const SWaitCase& Prepare(int host)
    {
        const SWaitCase& c = WaitCases()[static_cast<std::size_t>(GetParam())];
        address = "127.0.19." + std::to_string(host);
        Open(address);
        ui.SetUiThread();
        ui.SetPumpInProgress(true);
        if (c.prepare) {
            c.prepare(*doc);
            ui.ClearMessages();
        }
        doc->log.clear();
        return c;
    }
    std::string address;
};

} // namespace recorder_waits

using namespace recorder_waits;

// Each command with a recorder that has stopped answering, run on the user-interface
// thread: the queued calls keep running, the command shows one window whose count goes on,
// it costs one time-out of the recorder (not one per exchange), its messages name the
// recorder that did not answer, and once the recorder answers the same command works.
TEST_P(RecorderWaitsCommand, ASilentRecorderCostsOneTimeOutAndIsNamed)
{
    const SWaitCase& c = Prepare(1 + GetParam());
    const std::size_t windowsBefore = Windows();
    sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    CQueuedTicks ticks(ui, 20ms);
    ticks.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    c.run(*doc, folder);
    const auto took = std::chrono::steady_clock::now() - t0;
    ticks.End();
    std::printf("%s with a silent recorder: %.1f s\n", c.name, std::chrono::duration<double>(took).count());
    // One time-out of 2 s, not one per exchange.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 3500ms);
    EXPECT_LT(ticks.longestGap, 1000ms) << ticks.longestGap.count();
    EXPECT_GT(ticks.ran, 3);
    std::vector<std::string> expected;
    for (const std::string& m : c.silentMessages) expected.push_back(WithAddress(m, address));
    EXPECT_EQ(ui.Texts(), expected);
    ExpectNoWaitUnderMessages(ui);
    // One window, with Cancel, whose count of seconds never starts again.
    const std::vector<SUiProgressLog> windows = ui.Progresses();
    ASSERT_EQ(windows.size(), windowsBefore + 1);
    const SUiProgressLog& w = windows.back();
    EXPECT_TRUE(w.cancelShown);
    const std::vector<int> counted = CountedSeconds(w);
    ASSERT_FALSE(counted.empty());
    EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end())) << ::testing::PrintToString(w.messages);
    EXPECT_GE(counted.back(), 1);

    // The recorder answers again: the next command opens the link again and works.
    sim->faults().clear();
    ui.ClearMessages();
    EXPECT_TRUE(c.worksAgain(*doc, *sim)) << ::testing::PrintToString(ui.Texts());
}

// Cancel during each command's wait (the recorder silent for far longer): the command ends
// at once with its usual message, the log says it was cancelled, and once the recorder
// answers the command works again over a link opened anew.
TEST_P(RecorderWaitsCommand, CancelEndsTheCommandAtOnce)
{
    CCommandTimeout longTimeout(30);
    const SWaitCase& c = Prepare(21 + GetParam());
    sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    const int linksBefore = sim->totalLinks();
    // The fifth look at Cancel (a tick is 50 ms) finds it pressed.
    ui.CancelOnCheck(5);
    const auto t0 = std::chrono::steady_clock::now();
    c.run(*doc, folder);
    const auto took = std::chrono::steady_clock::now() - t0;
    std::printf("%s cancelled after %.1f s\n", c.name, std::chrono::duration<double>(took).count());
    EXPECT_LT(took, 2s);
    std::vector<std::string> expected;
    for (const std::string& m : c.cancelMessages) expected.push_back(WithAddress(m, address));
    EXPECT_EQ(ui.Texts(), expected);
    ExpectNoWaitUnderMessages(ui);
    EXPECT_TRUE(doc->Logged(std::string(c.logName) + " was cancelled while waiting for " + address))
        << ::testing::PrintToString(doc->log);

    sim->faults().clear();
    ui.ClearMessages();
    EXPECT_TRUE(c.worksAgain(*doc, *sim)) << ::testing::PrintToString(ui.Texts());
    // The exchange given up went with its link: a new one was opened.
    EXPECT_GT(sim->totalLinks(), linksBefore);
}

INSTANTIATE_TEST_SUITE_P(Commands, RecorderWaitsCommand,
                         ::testing::Range(0, static_cast<int>(WaitCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(WaitCases()[static_cast<std::size_t>(info.param)].name);
                         });

// Opening a recorder that answers its first inventory question and then hangs: one
// time-out for the whole opening (not one per slot), and the message names the recorder.
TEST_F(RecorderWaits, OpeningARecorderThatHangsAfterItsFirstAnswerCostsOneTimeOut)
{
    StartSim("127.0.19.41");
    // The commands an opening sends before its first card inquiry has been answered.
    {
        auto probe = NewDoc();
        ASSERT_TRUE(probe->OpenRecorders({"127.0.19.41"}));
    }
    const std::vector<std::string> sent = sim->commands();
    const auto inquiry =
        std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.find("INQ ") != std::string::npos; });
    ASSERT_NE(inquiry, sent.end());
    const int answered = static_cast<int>(inquiry - sent.begin()) + 1;
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    ui.ClearMessages();
    const std::size_t windowsBefore = Windows();
    sim->faults().add(SimFault::On(SimFaultKind::Silence).FromNth(answered + 1));
    doc = NewDoc();
    CQueuedTicks ticks(ui, 20ms);
    ticks.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(doc->OpenRecorders({"127.0.19.41"}));
    const auto took = std::chrono::steady_clock::now() - t0;
    ticks.End();
    std::printf("Opening a recorder that hangs after its first answer: %.1f s\n",
                std::chrono::duration<double>(took).count());
    EXPECT_LT(took, 4s);
    EXPECT_LT(ticks.longestGap, 1000ms);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"KbtGetAcqCondition failed! ( Error = 0 )\nReading Condition failed !\n"
                                                    "127.0.19.41 did not answer within 2 s"}));
    EXPECT_EQ(Windows(), windowsBefore + 1);
}

// The stuck armed recorder of a Stop ARMED that did not reach it, with a library whose disarm
// times out once and whose next status read says armed: the message says it may still be
// armed, Stop ARMED stays offered and, once the recorder answers, disarms it.
TEST_F(RecorderWaits, AFailedDisarmLeavesStopArmedOfferedUntilItDisarms)
{
    Open("127.0.19.42");
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    doc->OnCommGotoArmed();
    ASSERT_TRUE(doc->IsAcquiring());

    // The library under the table: its disarm times out once, then its status says armed.
    static std::atomic<QvHandle> s_TimedOut{0};
    static std::atomic<int> s_DisarmsToFail{1};
    static std::atomic<int> s_ArmedReads{0};
    static const SKbtApi* s_Real = nullptr;
    s_TimedOut = 0;
    s_DisarmsToFail = 1;
    s_ArmedReads = 0;
    const SKbtApi* real = SetKbtLibrary(nullptr);
    s_Real = real;
    SKbtApi scripted = *real;
    scripted.StopArmed = [](QvHandle h) -> int {
        if (s_DisarmsToFail.fetch_sub(1) > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(CDevice::GetOpenTimeout()));
            s_TimedOut = h;
            s_ArmedReads = 1;
            return 0;
        }
        return s_Real->StopArmed(h);
    };
    scripted.GetStatus = [](QvHandle h) -> int {
        if (s_ArmedReads.fetch_sub(1) > 0) return 1;
        return s_Real->GetStatus(h);
    };
    scripted.GetReplyTimeouts = [](QvHandle h) -> int {
        const int n = s_Real->GetReplyTimeouts(h);
        return n < 0 ? n : n + (h == s_TimedOut.load() ? 1 : 0);
    };
    SetKbtLibrary(&scripted);

    doc->OnCommStopArmed();
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Stop ARMED failed! 0\n127.0.19.42 did not answer within 2 s\n"
                                                   "127.0.19.42 may still be armed: Stop ARMED stays offered."});
    EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_GOTO_ARMED));
    EXPECT_NE(sim->statusWord() & 1u, 0u);

    // The recorder answers: the state is read again (armed), and the disarm goes through.
    ui.ClearMessages();
    doc->OnCommStopArmed();
    SetKbtLibrary(real);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(sim->statusWord() & 1u, 0u);
    EXPECT_EQ(doc->m_RecorderStates, std::vector<int>{0});
    EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
}

// The same against the simulator: Stop ARMED while the recorder does not answer leaves it
// armed; once it answers, Stop ARMED disarms it. A recorder that its inputs disarmed
// meanwhile is taken as disarmed by the state read.
TEST_F(RecorderWaits, TheSimulatorLeftArmedIsDisarmedFromTheProgram)
{
    Open("127.0.19.43");
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    for (bool disarmedMeanwhile : {false, true}) {
        SCOPED_TRACE(disarmedMeanwhile ? "disarmed meanwhile" : "still armed");
        doc->OnCommGotoArmed();
        ASSERT_TRUE(doc->IsAcquiring());
        sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
        ui.ClearMessages();
        doc->OnCommStopArmed();
        ASSERT_EQ(ui.Texts().size(), 1u);
        EXPECT_NE(ui.Texts()[0].find("127.0.19.43 may still be armed"), std::string::npos);
        // The state pane: not read (MZERROR), not mistaken for a missing link.
        EXPECT_EQ(doc->m_RecorderStates, std::vector<int>{QV_STATE_ERROR});
        EXPECT_NE(sim->statusWord() & 1u, 0u);
        EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
        sim->faults().clear();
        if (disarmedMeanwhile) {
            const QvHandle own = KbtOpenQv580("127.0.19.43", 2);
            ASSERT_NE(own, 0u);
            EXPECT_EQ(KbtStopArmed(own), 1);
            KbtCloseQv580(own);
        }
        ui.ClearMessages();
        doc->OnCommStopArmed();
        EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(sim->statusWord() & 1u, 0u);
        EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    }
}

// A disarm whose reply comes too late has reached the recorder all the same: its end block
// on the data connection says so. Stop ARMED names the recorder that did not answer, and
// says nothing of it being armed; Go to ARMED arms it again without a question.
TEST_F(RecorderWaits, ADisarmWhoseReplyIsLateButWhoseEndBlockCameIsNotLeftArmed)
{
    Open("127.0.19.45");
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    doc->OnCommGotoArmed();
    ASSERT_TRUE(doc->IsAcquiring());
    sim->faults().add(SimFault::On(SimFaultKind::DelayReply, "RMT").After(3s));
    ui.ClearMessages();
    doc->OnCommStopArmed();
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(sim->statusWord() & 1u, 0u);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"127.0.19.45 did not answer within 2 s"});
    EXPECT_FALSE(doc->Logged("127.0.19.45 may still be armed"));
    EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    sim->faults().clear();
    ui.ClearMessages();
    doc->OnCommGotoArmed();
    EXPECT_TRUE(doc->IsAcquiring());
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    doc->OnCommStopArmed();
    EXPECT_EQ(sim->statusWord() & 1u, 0u);
}

// Closing while the recorder does not answer leaves it armed; the next start opens it, says
// so and disarms it first when asked. Go to ARMED that finds a recorder armed does the same:
// No leaves it (and nothing is armed), Yes disarms it and arms.
TEST_F(RecorderWaits, ARecorderFoundArmedIsOfferedADisarm)
{
    Open("127.0.19.44");
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    doc->OnCommGotoArmed();
    ASSERT_TRUE(doc->IsAcquiring());
    sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    const auto t0 = std::chrono::steady_clock::now();
    doc.reset();   // closing: one time-out, then the links go
    const auto closing = std::chrono::steady_clock::now() - t0;
    std::printf("Closing with a silent recorder: %.1f s\n", std::chrono::duration<double>(closing).count());
    EXPECT_LT(closing, 3500ms);
    EXPECT_NE(sim->statusWord() & 1u, 0u);
    sim->faults().clear();

    // A new start.
    ui.Answer("127.0.19.44 (ARMED) is armed", MsgResult::Yes);
    doc = NewDoc();
    ASSERT_TRUE(doc->OpenRecorders({"127.0.19.44"}));
    EXPECT_EQ(sim->statusWord() & 1u, 0u);
    EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    doc->GetCond(0)->HDD_Rec_Folder = (folder / "rec").string();

    // Armed behind the program's back (an input, another program).
    const QvHandle own = KbtOpenQv580("127.0.19.44", 2);
    ASSERT_NE(own, 0u);
    ASSERT_EQ(KbtGotoArmed(own, 1 << 16), 1);
    KbtCloseQv580(own);
    ui.Answer("127.0.19.44 (ARMED) is armed", MsgResult::No);
    doc->OnCommGotoArmed();
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    EXPECT_NE(sim->statusWord() & 1u, 0u);
    ui.Answer("127.0.19.44 (ARMED) is armed", MsgResult::Yes);
    doc->OnCommGotoArmed();
    EXPECT_TRUE(doc->IsAcquiring());
    doc->OnCommStopArmed();
    EXPECT_EQ(sim->statusWord() & 1u, 0u);
    EXPECT_EQ(ui.UnusedAnswers(), 0u);
}

namespace recorder_waits {

// Stands in for one library function: notes the thread it ran on; onCall runs in it.
std::mutex g_StubMutex;
std::vector<std::pair<std::string, std::thread::id>> g_StubCalls;
std::function<void(const char*)> g_StubOnCall;

template <auto Member>
struct SStub;

template <class R, class... A, R (*SKbtApi::*Member)(A...)>
struct SStub<Member> {
    static inline const char* name = "";
    static R Call(A...)
    {
        {
            std::lock_guard<std::mutex> lock(g_StubMutex);
            g_StubCalls.emplace_back(name, std::this_thread::get_id());
        }
        if (g_StubOnCall) g_StubOnCall(name);
        return R{};
    }
    // Calls the installed table's function with empty arguments.
    static void Invoke()
    {
        std::tuple<std::decay_t<A>...> args{};
        std::apply([](auto&... a) { (void)(Kbt().*Member)(a...); }, args);
    }
};

struct STableRow {
    const char* name;
    void (*invoke)();
    void (*install)(SKbtApi&);
    bool waits;
};

template <auto Member>
STableRow Row(const char* name, bool waits)
{
    SStub<Member>::name = name;
    return {name, &SStub<Member>::Invoke, [](SKbtApi& t) { t.*Member = &SStub<Member>::Call; }, waits};
}

std::vector<STableRow> TableRows()
{
    return {
        Row<&SKbtApi::OpenQv580>("OpenQv580", true),
        Row<&SKbtApi::CloseQv580>("CloseQv580", false),
        Row<&SKbtApi::GetStatus>("GetStatus", true),
        Row<&SKbtApi::Qv580Exist>("Qv580Exist", true),
        Row<&SKbtApi::GetINQ>("GetINQ", true),
        Row<&SKbtApi::GetScCondition>("GetScCondition", true),
        Row<&SKbtApi::SetScCondition>("SetScCondition", true),
        Row<&SKbtApi::GetAcqCondition>("GetAcqCondition", true),
        Row<&SKbtApi::SetAcqCondition>("SetAcqCondition", true),
        Row<&SKbtApi::GetSyncMode>("GetSyncMode", true),
        Row<&SKbtApi::SetSyncMode>("SetSyncMode", true),
        Row<&SKbtApi::CardExist>("CardExist", true),
        Row<&SKbtApi::GetDataStatus>("GetDataStatus", true),
        Row<&SKbtApi::DoBalanceAll>("DoBalanceAll", true),
        Row<&SKbtApi::DoBalanceSpecifyCh>("DoBalanceSpecifyCh", true),
        Row<&SKbtApi::GetBalanceAll>("GetBalanceAll", true),
        Row<&SKbtApi::SetRtc>("SetRtc", true),
        Row<&SKbtApi::GetRtc>("GetRtc", true),
        Row<&SKbtApi::SetCommand>("SetCommand", true),
        Row<&SKbtApi::GetCommand>("GetCommand", true),
        Row<&SKbtApi::GotoArmed>("GotoArmed", true),
        Row<&SKbtApi::StopArmed>("StopArmed", true),
        Row<&SKbtApi::StartAcq>("StartAcq", true),
        Row<&SKbtApi::StopAcq>("StopAcq", true),
        Row<&SKbtApi::SetOnlineCtrl>("SetOnlineCtrl", true),
        Row<&SKbtApi::GetRealDataCount>("GetRealDataCount", false),
        Row<&SKbtApi::GetRealData>("GetRealData", false),
        Row<&SKbtApi::GetRealDataLost>("GetRealDataLost", false),
        Row<&SKbtApi::GetUnlistedCardEntry>("GetUnlistedCardEntry", false),
        Row<&SKbtApi::GetStreamStatus>("GetStreamStatus", false),
        Row<&SKbtApi::FindQv580>("FindQv580", true),
        Row<&SKbtApi::SetQv580IP>("SetQv580IP", true),
        Row<&SKbtApi::Copy>("Copy", true),
        Row<&SKbtApi::Delete>("Delete", true),
        Row<&SKbtApi::Format>("Format", true),
    };
}

// The library replaced by the stubs of every row for the test's scope.
class CStubLibrary {
public:
    explicit CStubLibrary(const std::vector<STableRow>& rows)
    {
        for (const STableRow& r : rows) r.install(m_Table);
        m_Saved = SetKbtLibrary(&m_Table);
        g_StubCalls.clear();
    }
    ~CStubLibrary()
    {
        SetKbtLibrary(m_Saved);
        g_StubOnCall = nullptr;
    }
    CStubLibrary(const CStubLibrary&) = delete;
    CStubLibrary& operator=(const CStubLibrary&) = delete;

private:
    SKbtApi m_Table{};
    const SKbtApi* m_Saved = nullptr;
};

// The thread each row's function ran on, in the order called.
std::vector<std::pair<std::string, std::thread::id>> StubCalls()
{
    std::lock_guard<std::mutex> lock(g_StubMutex);
    return g_StubCalls;
}

// The programming errors reported in its scope, instead of failing the test.
class CNotedErrors {
public:
    CNotedErrors()
    {
        m_Saved = SetProgrammingErrorHandler([this](const std::string& text) { texts.push_back(text); });
    }
    ~CNotedErrors() { SetProgrammingErrorHandler(m_Saved); }
    CNotedErrors(const CNotedErrors&) = delete;
    CNotedErrors& operator=(const CNotedErrors&) = delete;
    std::vector<std::string> texts;

private:
    std::function<void(const std::string&)> m_Saved;
};

} // namespace recorder_waits

// Every function of the real table: those that wait for a recorder run on a thread of their
// own when a command calls them on the user-interface thread, and directly when called on
// any other; those that never wait always run directly.
TEST(RecorderWaitsTable, WaitingFunctionsLeaveTheUserInterfaceThreadOnlyFromIt)
{
    CScriptedUi ui;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    const std::thread::id uiThread = std::this_thread::get_id();
    {
        const CRecorderCommand command("test");
        for (const STableRow& r : rows) r.invoke();
    }
    std::thread::id other;
    std::thread([&] {
        other = std::this_thread::get_id();
        for (const STableRow& r : rows) r.invoke();
    }).join();
    const auto calls = StubCalls();
    ASSERT_EQ(calls.size(), 2 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(calls[i].first, rows[i].name);
        EXPECT_EQ(calls[i].second != uiThread, rows[i].waits);
        EXPECT_EQ(calls[rows.size() + i].second, other);
    }
}

// A device call of the user-interface thread from an event handler that runs inside a wait
// (the queued calls the window pumps), or outside any command, is a programming error: the
// one inside the wait is refused at once, not waited for.
TEST(RecorderWaitsTable, ACallFromInsideAWaitIsAProgrammingError)
{
    CScriptedUi ui;
    CNotedErrors errors;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    std::mutex m;
    std::condition_variable cv;
    bool nestedDone = false;
    g_StubOnCall = [&](const char* name) {
        if (std::string(name) != "GetStatus") return;
        // Holds the first call until the queued one has run (bounded).
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 5s, [&] { return nestedDone; });
    };
    int nested = -1;
    ui.CallAfter([&] {
        EXPECT_TRUE(CRecorderCommand::IsPumping());
        nested = Kbt().CardExist(7);
        std::lock_guard<std::mutex> lock(m);
        nestedDone = true;
        cv.notify_all();
    });
    {
        const CRecorderCommand command("test");
        (void)Kbt().GetStatus(7);
    }
    EXPECT_FALSE(CRecorderCommand::IsPumping());
    const auto calls = StubCalls();
    ASSERT_EQ(calls.size(), 1u);   // the nested one never reached the library
    EXPECT_EQ(calls[0].first, "GetStatus");
    EXPECT_EQ(nested, 0);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_NE(errors.texts[0].find("from inside a wait's event loop"), std::string::npos) << errors.texts[0];
    // One window, the command's.
    ASSERT_EQ(ui.Progresses().size(), 1u);
    EXPECT_EQ(ui.Progresses()[0].messages.front(), kRecorderAnswerWaitText);

    // Outside any command: reported, and given a command of its own.
    (void)Kbt().CardExist(7);
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_NE(errors.texts[1].find("outside a recorder command"), std::string::npos) << errors.texts[1];
    EXPECT_EQ(StubCalls().size(), 2u);
}

// While a command waits for a recorder, the acquisition's messages are held and the
// document's commands refused; the held messages are handed over after the command in the
// order they were posted, before a message posted later that was queued ahead of them.
TEST(RecorderWaitsTable, HeldAcquisitionMessagesComeInOrder)
{
    CScriptedUi ui;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    WaitDoc doc;
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(7, AcqMode::Armed, doc.GetSink());
    const auto post = [&](const std::string& text) {
        ui.CallAfter([&doc, text] {
            SAcqMessage msg(AcqMsg::Log);
            msg.text = text;
            doc.GetSink()->Deliver(7, msg);
        });
    };
    std::mutex m;
    std::condition_variable cv;
    bool delivered = false;
    g_StubOnCall = [&](const char*) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 5s, [&] { return delivered; });
    };
    bool refused = false;
    post("line 1");
    post("line 2");
    ui.CallAfter([&] {
        refused = doc.IsInDeviceWait() && !doc.CommandUi(ID_COMM_LOAD_CND).enabled;
        std::lock_guard<std::mutex> lock(m);
        delivered = true;
        cv.notify_all();
    });
    {
        const CRecorderCommand command("test");
        (void)Kbt().GetStatus(0);
        // Posted after the window's last pump: queued ahead of what the command's end queues.
        post("line 3");
    }
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(refused);
    EXPECT_EQ(doc.GetSink()->GetHeld(), 2u);
    EXPECT_TRUE(doc.log.empty());
    ui.RunPendingCalls();
    EXPECT_EQ(doc.GetSink()->GetHeld(), 0u);
    EXPECT_EQ(doc.log, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
    doc.m_pThreadInfo.reset();
}

namespace {

// The recorder's switched-on channels and the condition's (slot position, channel).
std::set<std::pair<int, int>> RecorderOnChannels(qvsim::SimRecorder& r)
{
    std::set<std::pair<int, int>> out;
    std::lock_guard<std::mutex> lock(r.state().mutex());
    for (const qvsim::SimStreamChannel& c : r.state().enabledChannels()) out.insert({c.slotPosition, c.channel});
    return out;
}

std::set<std::pair<int, int>> ConditionOnChannels(const CRecCnd& cnd)
{
    std::set<std::pair<int, int>> out;
    for (const auto& ch : cnd.m_Channels)
        if (ch->ON && ch->m_Slot >= 1 && ch->m_Slot <= 18) out.insert({ch->m_Slot, ch->m_Ch});
    return out;
}

} // namespace

// Write Cnd cancelled while the second recorder has taken part of its condition: the one
// message names that recorder as one that may hold neither condition, its condition stays
// marked, and the next Write Cnd or Go to ARMED sends it whole: read back, the recorder
// holds every channel as the condition says.
TEST_F(RecorderWaits, AWriteCndCancelledHalfWayIsSentWholeAgain)
{
    CCommandTimeout longTimeout(30);
    for (const bool byArming : {false, true}) {
        SCOPED_TRACE(byArming ? "Go to ARMED" : "Write Cnd");
        const std::string master = byArming ? "127.0.19.61" : "127.0.19.63";
        const std::string slave = byArming ? "127.0.19.62" : "127.0.19.64";
        StartSim(master);
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset("bridge");
        qvsim::SimRecorder second(slave, cfg);
        second.start();
        doc = NewDoc();
        ASSERT_TRUE(doc->OpenRecorders({master, slave}));
        for (auto& c : doc->m_Conds) c->HDD_Rec_Folder = (folder / "rec").string();
        CRecCnd& cnd = *doc->m_Conds[1];
        // Every channel of the second recorder switched off in the document.
        for (auto& ch : cnd.m_Channels) ch->ON = 0;
        const auto before = RecorderOnChannels(second);
        ASSERT_FALSE(before.empty());
        ui.SetUiThread();
        ui.SetPumpInProgress(true);
        ui.ClearMessages();
        // The second recorder takes two commands of its condition, then answers nothing;
        // the user cancels the wait.
        second.faults().add(SimFault::On(SimFaultKind::Silence).FromNth(static_cast<int>(second.commands().size()) + 3));
        ui.CancelOnCheck(5);
        EXPECT_FALSE(doc->WriteCnd());
        const auto half = RecorderOnChannels(second);
        EXPECT_NE(half, before);
        EXPECT_NE(half, ConditionOnChannels(cnd));   // neither the old condition nor the new one
        ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
        const std::string text = ui.Texts()[0];
        EXPECT_NE(text.find("Write Condition failed !"), std::string::npos) << text;
        EXPECT_NE(text.find(slave + " may hold a condition that is neither the old one nor the new one"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Write Cnd was cancelled while waiting for " + slave), std::string::npos) << text;
        EXPECT_EQ(cnd.m_Modified, 1);

        // The recorder answers again: the next command sends the whole condition.
        second.faults().clear();
        ui.ClearMessages();
        if (byArming) {
            ui.Answer(qvres::LoadResString(qvres::IDS_SEND_CONDITION_ASK), MsgResult::Yes);
            doc->OnCommGotoArmed();
            EXPECT_TRUE(doc->IsAcquiring()) << ::testing::PrintToString(ui.Texts());
            doc->OnCommStopArmed();
        } else {
            EXPECT_TRUE(doc->WriteCnd()) << ::testing::PrintToString(ui.Texts());
        }
        EXPECT_EQ(cnd.m_Modified, 0);
        EXPECT_EQ(RecorderOnChannels(second), ConditionOnChannels(cnd));
        doc.reset();
        second.stop();
        sim->stop();
    }
}
