// The document's recorder commands with a recorder that stops answering, without windows:
// every exchange waits off the user-interface thread, whose queued calls (the window
// events of the program, pumped by its progress window) keep running; the wait shows its
// progress window; the command ends with the message it gives when the recorder answers
// wrongly, and nothing else changes. Each test has recorders of its own on 127.0.19.x.
#include "CommandTimeout.h"

#include "app/logic/CAcqSink.h"
#include "app/logic/CDocCore.h"
#include "app/logic/CThreadInfo.h"
#include "app/logic/DocDialogs.h"
#include "datafiles/CFileTransferCtl.h"
#include "datafiles/ICardOps.h"
#include "model/KbtApi.h"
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
#include <filesystem>
#include <functional>
#include <mutex>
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
    std::vector<std::string> log;
    std::vector<int> hints;
};

// Stands in for a timer of the window's event loop: a thread of its own posts a call every
// period; the calls run when the user-interface thread runs its queued calls (which the
// progress window does while it pumps). Counts the calls that ran and measures the longest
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
        DocDialogs() = savedDialogs;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A recorder with bridge cards and its document, as the program opens them.
    void Open(const std::string& address)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset("bridge");
        sim = std::make_unique<qvsim::SimRecorder>(address, cfg);
        sim->start();
        doc = std::make_unique<WaitDoc>();
        doc->m_DataFolder = folder.string();
        doc->m_nStopSettleMs = 20;
        ASSERT_TRUE(doc->OpenRecorders({address}));
        doc->GetCond(0)->HDD_Rec_Folder = (folder / "rec").string();
        ui.ClearMessages();
    }
    // The wait's own progress windows, with what they showed.
    std::vector<SUiProgressLog> WaitWindows() const
    {
        std::vector<SUiProgressLog> out;
        for (const SUiProgressLog& p : ui.Progresses())
            if (!p.messages.empty() && p.messages.front() == kRecorderAnswerWaitText) out.push_back(p);
        return out;
    }

    fs::path folder;
    SDocDialogs savedDialogs;
    CScriptedUi ui;
    CCommandTimeout timeout{1};
    std::unique_ptr<qvsim::SimRecorder> sim;
    std::unique_ptr<WaitDoc> doc;
};

} // namespace recorder_waits

using namespace recorder_waits;

namespace recorder_waits {

// What one command does on a recorder that stops answering, and how it ends.
struct SWaitCase {
    const char* name;
    std::function<bool(WaitDoc&)> run;   // false: the command reports a failure
    const char* lastMessage;             // the message the command ends with ("" for none)
};

const std::vector<SWaitCase>& WaitCases()
{
    static const std::vector<SWaitCase> cases = {
        {"LoadCondition", [](WaitDoc& d) { return d.LoadCnd(); }, "Read Condition failed !"},
        {"WriteCondition", [](WaitDoc& d) { return d.WriteCnd(); }, "Write Condition failed !"},
        {"Balance", [](WaitDoc& d) { d.OnCommBalanceAll(); return false; }, "Do Balance failed!"},
        {"CardFormat", [](WaitDoc& d) { CDeviceCardOps ops(*d.GetCurDevice()); return ops.Format(); }, ""},
        {"Clock", [](WaitDoc& d) { std::string date, time; return d.GetCurDevice()->GetRtc(date, time); }, ""},
    };
    return cases;
}

class RecorderWaitsCommand : public RecorderWaits, public ::testing::WithParamInterface<int> {};

} // namespace recorder_waits

// Each command with a silent recorder, called on the user-interface thread: the queued
// calls keep running (no gap near the command time-out), the library's waits show their
// progress and pump, and the command ends with its usual message.
TEST_P(RecorderWaitsCommand, ASilentRecorderKeepsTheQueuedCallsRunning)
{
    const SWaitCase& c = WaitCases()[static_cast<std::size_t>(GetParam())];
    Open("127.0.19." + std::to_string(1 + GetParam()));
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    CQueuedTicks ticks(ui, 20ms);
    ticks.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.run(*doc));
    const auto took = std::chrono::steady_clock::now() - t0;
    ticks.End();
    // One command time-out (1 s) is far longer than any gap: the calls ran meanwhile.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(ticks.longestGap, 700ms) << ticks.longestGap.count();
    EXPECT_GT(ticks.ran, 10);
    const std::vector<std::string> texts = ui.Texts();
    if (*c.lastMessage) {
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.lastMessage);
    } else {
        EXPECT_TRUE(texts.empty()) << texts.front();
    }
    // The waits showed their progress and pumped the queued calls.
    int pumping = 0;
    for (const SUiProgressLog& p : ui.Progresses())
        if (!p.messages.empty() && p.positions.size() > 2) ++pumping;
    EXPECT_GE(pumping, 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, RecorderWaitsCommand,
                         ::testing::Range(0, static_cast<int>(WaitCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(WaitCases()[static_cast<std::size_t>(info.param)].name);
                         });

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

} // namespace recorder_waits

// Every function of the real table: those that wait for a recorder run on a thread of their
// own when called on the user-interface thread, and directly when called on any other;
// those that never wait always run directly.
TEST(RecorderWaitsTable, WaitingFunctionsLeaveTheUserInterfaceThreadOnlyFromIt)
{
    CScriptedUi ui;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    const std::thread::id uiThread = std::this_thread::get_id();
    for (const STableRow& r : rows) r.invoke();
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
    // Every one answered at once: no progress window.
    EXPECT_TRUE(ui.Progresses().empty());
}

// A library call made by a queued call that runs while another call waits behind its
// progress window (the window events pumped) runs directly: one window, no second wait.
TEST(RecorderWaitsTable, ACallFromInsideAWaitRunsDirectly)
{
    CScriptedUi ui;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool nestedDone = false;
    g_StubOnCall = [&](const char* name) {
        if (std::string(name) != "GetStatus") return;
        // Holds the first call until the queued one has run (bounded).
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 5s, [&] { return nestedDone; });
    };
    ui.CallAfter([&] {
        EXPECT_TRUE(IsProgressWaitRunning());
        (void)Kbt().CardExist(0);
        std::lock_guard<std::mutex> lock(m);
        nestedDone = true;
        cv.notify_all();
    });
    EXPECT_FALSE(IsProgressWaitRunning());
    (void)Kbt().GetStatus(0);
    EXPECT_FALSE(IsProgressWaitRunning());
    const auto calls = StubCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, "GetStatus");
    EXPECT_NE(calls[0].second, uiThread);
    EXPECT_EQ(calls[1].first, "CardExist");
    EXPECT_EQ(calls[1].second, uiThread);
    ASSERT_EQ(ui.Progresses().size(), 1u);
    EXPECT_EQ(ui.Progresses()[0].messages.front(), kRecorderAnswerWaitText);
}

// While a command waits for a recorder, the acquisition's messages are held and the
// document's commands refused; the messages are handed over once the wait has ended.
TEST(RecorderWaitsTable, AcquisitionMessagesWaitUntilTheWaitHasEnded)
{
    CScriptedUi ui;
    const std::vector<STableRow> rows = TableRows();
    CStubLibrary stubs(rows);
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    WaitDoc doc;
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(7, AcqMode::Armed, doc.GetSink());
    std::mutex m;
    std::condition_variable cv;
    bool delivered = false;
    g_StubOnCall = [&](const char*) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 5s, [&] { return delivered; });
    };
    bool refused = false;
    ui.CallAfter([&] {
        SAcqMessage msg(AcqMsg::Log);
        msg.text = "a line from the acquisition";
        doc.GetSink()->Deliver(7, msg);
        refused = doc.IsInDeviceWait() && !doc.CommandUi(ID_COMM_LOAD_CND).enabled;
        std::lock_guard<std::mutex> lock(m);
        delivered = true;
        cv.notify_all();
    });
    (void)Kbt().GetStatus(0);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(refused);
    EXPECT_EQ(doc.GetSink()->GetHeld(), 1u);
    EXPECT_TRUE(std::find(doc.log.begin(), doc.log.end(), "a line from the acquisition") == doc.log.end());
    // Queued for after the wait.
    ui.RunPendingCalls();
    EXPECT_EQ(doc.GetSink()->GetHeld(), 0u);
    EXPECT_TRUE(std::find(doc.log.begin(), doc.log.end(), "a line from the acquisition") != doc.log.end());
    doc.m_pThreadInfo.reset();
}
