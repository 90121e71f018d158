// The external inputs (the pair table, the input worker over the stand-in library), the
// NI-6525 relay placeholder with its device check, Watch Dog Start, the relay commands that
// stay disabled, and the Advanced Trigger Setting flow with a stand-in dialog.
#include "app/logic/AppSettings.h"
#include "app/logic/CDocCore.h"
#include "app/logic/CExtInputWorker.h"
#include "app/logic/CNI6525Ctrl.h"
#include "app/logic/CTusbsInLib.h"
#include "app/logic/DocDialogs.h"
#include "app/logic/ExtInputRules.h"
#include "res/resource.h"
#include "tests/app/FakeUsbLib.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qvres;
using namespace std::chrono_literals;

namespace {

using A = ExtInputAction;

// Collects what a worker posts and logs (worker thread) for the test thread.
struct Collected {
    std::mutex mutex;
    std::vector<A> actions;
    std::vector<std::string> log;
    std::vector<A> Actions()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return actions;
    }
    CExtInputWorker::Post PostFn()
    {
        return [this](A a) {
            std::lock_guard<std::mutex> lock(mutex);
            actions.push_back(a);
        };
    }
    CExtInputWorker::Log LogFn()
    {
        return [this](std::string text) {
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(std::move(text));
        };
    }
};

// Waits (bounded) until the library has seen `target` reads in all.
bool ReadsReach(const FakeUsbLib& fake, long target)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (fake.Calls(FakeUsbLib::Read) < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits (bounded) until the library has seen `more` reads beyond now: every read before
// that has had its action posted.
bool ReadsAdvance(const FakeUsbLib& fake, long more)
{
    return ReadsReach(fake, fake.Calls(FakeUsbLib::Read) + more);
}

class ExtInputDoc : public CDocCore {
public:
    void LogLine(const std::string& text) override { log.push_back(text); }
    std::vector<std::string> log;
};

// A relay that records its calls; Open returns `openResult`.
class RelaySpy : public CNI6525Ctrl {
public:
    struct OpenCall {
        std::string device;
        double period;
        int flag;
        bool notify;
        int message;
    };
    int Open(const std::string& device, double periodSec, int flag, Notify notify, int message) override
    {
        opens.push_back({device, periodSec, flag, static_cast<bool>(notify), message});
        lastNotify = std::move(notify);
        return openResult;
    }
    int Write(int value) override
    {
        writes.push_back(value);
        return 0;
    }
    void Close() override { ++closes; }
    int openResult = 0;
    std::vector<OpenCall> opens;
    std::vector<int> writes;
    int closes = 0;
    Notify lastNotify;
};

// A document with one condition and an acquisition context without recorders or worker.
void InstallContext(ExtInputDoc& doc, std::shared_ptr<CNI6525Ctrl> relay)
{
    if (doc.m_Conds.empty()) doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(5, AcqMode::Armed, doc.GetSink());
    doc.m_pThreadInfo->m_pRelay = std::move(relay);
}

// Restores the installed dialogs and settings a test changes.
struct Restore {
    SDocDialogs dialogs = DocDialogs();
    std::string device = Settings().NI6525_DeviceName;
    ~Restore()
    {
        DocDialogs() = dialogs;
        Settings().NI6525_DeviceName = device;
    }
};

} // namespace

// ---- the pair table ---------------------------------------------------------------------------

TEST(ExtInputRules, PairTransitions)
{
    struct Case {
        SExtInputPair prev, now;
        A expected;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, A::StartHdd},   // input 1 rising alone
        {{0, 0}, {0, 1}, A::StopAcq},    // input 2 rising alone
        {{0, 0}, {1, 1}, A::Pause},      // both in one poll
        {{1, 0}, {1, 1}, A::Pause},
        {{1, 1}, {0, 1}, A::StopAcq},
        {{1, 1}, {1, 0}, A::StartHdd},
        {{0, 1}, {1, 0}, A::StartHdd},
        {{1, 0}, {0, 0}, A::None},       // both clear
        {{1, 1}, {0, 0}, A::None},
        {{0, 0}, {0, 0}, A::None},       // unchanged
        {{1, 0}, {1, 0}, A::None},
        {{1, 1}, {1, 1}, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtInputTransition(c.prev, c.now), c.expected)
            << c.prev.in1 << c.prev.in2 << " -> " << c.now.in1 << c.now.in2;
    EXPECT_EQ(ExtInputCommandId(A::Pause), ID_COMM_PAUSE);
    EXPECT_EQ(ExtInputCommandId(A::StartHdd), ID_COMM_START_HDD_ACQ);
    EXPECT_EQ(ExtInputCommandId(A::StopAcq), ID_COMM_STOP_ACQ);
    EXPECT_EQ(ExtInputCommandId(A::None), 0);
}

TEST(ExtInputRules, LibraryOnlyByAbsolutePathInTheProgramFolder)
{
    EXPECT_EQ(UsbInputLibraryPath("/opt/qv/"), "/opt/qv/libtusbsin.so");
    EXPECT_EQ(UsbInputLibraryPath("/opt/qv"), "/opt/qv/libtusbsin.so");
    EXPECT_TRUE(CTusbsInLib::Probe(FakeUsbLib::Path()));
    EXPECT_FALSE(CTusbsInLib::Probe("/nonexistent-folder/libtusbsin.so"));
    CTusbsInLib lib;
    // A bare or relative name is never handed to the loader's search.
    EXPECT_EQ(lib.Load("libtusbsin.so"), UsbLibLoad::NotAbsolute);
    EXPECT_EQ(lib.Load(""), UsbLibLoad::NotAbsolute);
    EXPECT_EQ(lib.Load("/nonexistent-folder/libtusbsin.so"), UsbLibLoad::NotLoaded);
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.Load(FakeUsbLib::Path()), UsbLibLoad::Loaded);
    EXPECT_TRUE(lib.IsLoaded());
}

TEST(ExtInputRules, StartUpProbeFindsTheLibraryInTheProgramFolder)
{
    const std::string withLib = std::filesystem::path(FakeUsbLib::Path()).parent_path().string() + "/";
    struct Case {
        std::string folder;
        int expected;
    };
    for (const Case& c : {Case{withLib, 1}, Case{"/nonexistent-folder/", 0}}) {
        CMemorySettingsStore store;
        store.WriteInt("External_Signal", 1);
        AppSettings s;
        int warned = 0;
        s.Read(
            store, c.folder, [&] { return CTusbsInLib::Probe(UsbInputLibraryPath(c.folder)); }, [&] { ++warned; });
        EXPECT_EQ(s.External_Signal, c.expected) << c.folder;
        EXPECT_EQ(warned, 1 - c.expected) << c.folder;
    }
}

// ---- the worker over the stand-in library ----------------------------------------------------

TEST(ExtInputWorker, PostsOnlyWhenThePairChanges)
{
    FakeUsbLib fake;
    Collected got;
    CExtInputWorker worker(FakeUsbLib::Path(), 1ms, got.PostFn(), got.LogFn());
    worker.Start();
    ASSERT_TRUE(ReadsAdvance(fake, 5));
    EXPECT_TRUE(got.Actions().empty());   // both clear from the start
    struct Step {
        int in1, in2;
        std::vector<A> expected;   // everything posted so far
    };
    const Step steps[] = {
        {1, 0, {A::StartHdd}},
        {1, 0, {A::StartHdd}},                              // unchanged: nothing more
        {2, 0, {A::StartHdd}},                              // another non-zero byte: still set
        {1, 1, {A::StartHdd, A::Pause}},
        {0, 1, {A::StartHdd, A::Pause, A::StopAcq}},
        {0, 0, {A::StartHdd, A::Pause, A::StopAcq}},
        {1, 1, {A::StartHdd, A::Pause, A::StopAcq, A::Pause}},
    };
    for (const Step& s : steps) {
        fake.SetInputs(s.in1, s.in2);
        ASSERT_TRUE(ReadsAdvance(fake, 10));
        EXPECT_EQ(got.Actions(), s.expected) << s.in1 << s.in2;
    }
    worker.Stop();
    EXPECT_EQ(worker.GetEnd(), ExtInputEnd::Stopped);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 1);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
    EXPECT_TRUE(got.log.empty());
}

TEST(ExtInputWorker, AFailingReadIsIgnored)
{
    FakeUsbLib fake;
    Collected got;
    fake.SetReadResult(3);
    fake.SetInputs(1, 0);
    CExtInputWorker worker(FakeUsbLib::Path(), 1ms, got.PostFn());
    worker.Start();
    ASSERT_TRUE(ReadsAdvance(fake, 5));
    EXPECT_TRUE(got.Actions().empty());
    fake.SetReadResult(0);
    ASSERT_TRUE(ReadsAdvance(fake, 3));
    EXPECT_EQ(got.Actions(), std::vector<A>{A::StartHdd});
    worker.Stop();
}

TEST(ExtInputWorker, AFailingOpenMakesNoReadOrCloseAndEnds)
{
    FakeUsbLib fake;
    Collected got;
    fake.SetOpenResult(-2);
    CExtInputWorker worker(FakeUsbLib::Path(), 1ms, got.PostFn(), got.LogFn());
    worker.Start();
    ASSERT_TRUE(worker.WaitEnded(20s));
    EXPECT_EQ(worker.GetEnd(), ExtInputEnd::OpenFailed);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 1);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Read), 0);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 0);
    EXPECT_EQ(got.log, std::vector<std::string>{"USB input device not opened! (-2)"});
    worker.Stop();
}

TEST(ExtInputWorker, NoLibraryEndsSilently)
{
    FakeUsbLib fake;
    for (const std::string path : {"/nonexistent-folder/libtusbsin.so", "libtusbsin.so"}) {
        Collected got;
        CExtInputWorker worker(path, 1ms, got.PostFn(), got.LogFn());
        worker.Start();
        ASSERT_TRUE(worker.WaitEnded(20s)) << path;
        EXPECT_EQ(worker.GetEnd(), ExtInputEnd::NoLibrary) << path;
        EXPECT_TRUE(got.log.empty());
    }
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 0);
}

// With a period far beyond the test's own time-out, Stop must wake the worker: one that
// slept out its period would make this test time out.
TEST(ExtInputWorker, StopWakesTheWorkerFromItsWait)
{
    FakeUsbLib fake;
    Collected got;
    CExtInputWorker worker(FakeUsbLib::Path(), std::chrono::hours(2), got.PostFn());
    worker.Start();
    // The first read comes at once (it may be done before this line runs), the next in 2 h.
    ASSERT_TRUE(ReadsReach(fake, 1));
    worker.Stop();
    EXPECT_EQ(worker.GetEnd(), ExtInputEnd::Stopped);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
    // A stop that comes before the worker runs is kept too.
    CExtInputWorker early(FakeUsbLib::Path(), std::chrono::hours(2), got.PostFn());
    early.Stop();
    early.Start();
    early.Stop();
    EXPECT_EQ(early.GetEnd(), ExtInputEnd::Stopped);
}

// A read the library does not return from holds Stop only for its bounded wait: the worker
// is left behind, posts nothing more and ends (closing the device) once the read returns.
TEST(ExtInputWorker, AReadThatDoesNotReturnIsLeftBehind)
{
    FakeUsbLib fake;
    Collected got;
    auto worker = std::make_unique<CExtInputWorker>(FakeUsbLib::Path(), 1ms, got.PostFn(), got.LogFn());
    worker->Start();
    ASSERT_TRUE(ReadsAdvance(fake, 2));
    fake.SetReadHold(true);
    ASSERT_TRUE(fake.WaitHeldRead(20s));
    fake.SetInputs(1, 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Stop(200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(worker->GetEnd(), ExtInputEnd::Running);
    worker.reset();
    fake.SetReadHold(false);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (fake.Calls(FakeUsbLib::Close) < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
    // The held read saw (1, 0), after the stop: nothing is posted.
    EXPECT_TRUE(got.Actions().empty());
    EXPECT_TRUE(got.log.empty());
}

// ---- the relay ----------------------------------------------------------------------------------

TEST(NI6525, PlaceholderOpensNothing)
{
    CNI6525Ctrl relay;
    EXPECT_EQ(relay.Open("Dev1", 10.0, 0, [](int, const std::string&) {}, 42), 0);
    EXPECT_TRUE(relay.HasNotify());
    EXPECT_EQ(relay.GetMessage(), 42);
    EXPECT_EQ(relay.Write(1), 0);
    EXPECT_FALSE(relay.OpenAndWrite("Dev1", 1.0, 1, {}, kRelayLogMessage));
    EXPECT_EQ(relay.GetMessage(), kRelayLogMessage);
    relay.Close();
}

TEST(NI6525, OpenAndWriteInvertsTheFlagAndWritesOnlyAfterAGoodOpen)
{
    struct Case {
        int value;
        int openResult;
        int expectedFlag;
        bool expectWrite;
    };
    const Case cases[] = {{0, 1, 1, true}, {1, 1, 0, true}, {5, 1, 0, true}, {0, 0, 1, false}, {1, 0, 0, false}};
    for (const Case& c : cases) {
        RelaySpy spy;
        spy.openResult = c.openResult;
        const bool opened = spy.OpenAndWrite("Dev3", 2.5, c.value, [](int, const std::string&) {}, 77);
        EXPECT_EQ(opened, c.openResult != 0);
        ASSERT_EQ(spy.opens.size(), 1u);
        EXPECT_EQ(spy.opens[0].device, "Dev3");
        EXPECT_DOUBLE_EQ(spy.opens[0].period, 2.5);
        EXPECT_EQ(spy.opens[0].flag, c.expectedFlag) << c.value;
        EXPECT_TRUE(spy.opens[0].notify);
        EXPECT_EQ(spy.opens[0].message, 77);
        EXPECT_EQ(spy.writes, c.expectWrite ? std::vector<int>{c.value} : std::vector<int>{}) << c.value;
    }
}

TEST(NI6525, DeviceCheckMessage)
{
    for (const std::string name : {"", "Dev1"}) {
        CScriptedUi ui;
        CNI6525Ctrl relay;
        EXPECT_FALSE(CheckNI6525Device(relay, name));
        ASSERT_EQ(ui.MessageCount(), 1u);
        EXPECT_EQ(ui.Messages()[0].text, "NI-6525 (" + name + ") does not exist!");
        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    }
    // A device that opens is closed again, and nothing is shown.
    CScriptedUi ui;
    RelaySpy spy;
    spy.openResult = 1;
    EXPECT_TRUE(CheckNI6525Device(spy, "Dev2"));
    ASSERT_EQ(spy.opens.size(), 1u);
    EXPECT_EQ(spy.opens[0].device, "Dev2");
    EXPECT_DOUBLE_EQ(spy.opens[0].period, 10.0);
    EXPECT_EQ(spy.opens[0].flag, 0);
    EXPECT_FALSE(spy.opens[0].notify);
    EXPECT_EQ(spy.opens[0].message, 0);
    EXPECT_EQ(spy.closes, 1);
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST(WatchDog, StartOpensTheAttachedRelayWithTheConditionsPeriod)
{
    CScriptedUi ui;
    Restore restore;
    Settings().NI6525_DeviceName = "Dev7";
    ExtInputDoc doc;
    auto spy = std::make_shared<RelaySpy>();
    InstallContext(doc, spy);
    doc.m_Conds[0]->DOG_TIMER = {2500, 0, 3};
    ASSERT_TRUE(doc.IsCommandEnabled(ID_COMM_WATCHDOG_START));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_WATCHDOG_START));
    ASSERT_EQ(spy->opens.size(), 1u);
    EXPECT_EQ(spy->opens[0].device, "Dev7");
    EXPECT_DOUBLE_EQ(spy->opens[0].period, 2.5);
    EXPECT_EQ(spy->opens[0].flag, 0);   // OpenAndWrite with the value 1
    EXPECT_TRUE(spy->opens[0].notify);
    EXPECT_EQ(spy->opens[0].message, kRelayLogMessage);
    EXPECT_TRUE(spy->writes.empty());
    EXPECT_EQ(doc.log, std::vector<std::string>{"NI-6525 (Dev7) does not exist!"});
    EXPECT_EQ(ui.MessageCount(), 0u);
    // What the relay reports becomes a log line of this acquisition (on the UI thread).
    std::thread([n = spy->lastNotify] { n(kRelayLogMessage, "relay line"); }).join();
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    EXPECT_EQ(doc.log.back(), "relay line");

    // A relay that opens is written the value 1 and nothing is logged.
    doc.log.clear();
    spy->openResult = 1;
    EXPECT_TRUE(doc.RunCommand(ID_COMM_WATCHDOG_START));
    EXPECT_EQ(spy->writes, std::vector<int>{1});
    EXPECT_TRUE(doc.log.empty());
}

TEST(WatchDog, RelayCommandsThatStayDisabled)
{
    CScriptedUi ui;
    ExtInputDoc doc;
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    // Without an acquisition, and with one but no relay attached, Watch Dog Start is off.
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_WATCHDOG_START));
    auto spy = std::make_shared<RelaySpy>();
    InstallContext(doc, nullptr);
    EXPECT_FALSE(doc.RunCommand(ID_COMM_WATCHDOG_START));
    doc.m_pThreadInfo->m_pRelay = spy;
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_WATCHDOG_START));
    doc.m_pThreadInfo->m_nWatchDog = 1;
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_WATCHDOG_START));
    doc.m_pThreadInfo->m_nWatchDog = 0;
    for (int id : {ID_OPTION_RELAY_CONTROL, ID_COMM_WATCHDOG_STOP}) {
        EXPECT_FALSE(doc.IsCommandEnabled(id)) << id;
        EXPECT_FALSE(doc.RunCommand(id)) << id;
    }
    EXPECT_TRUE(spy->opens.empty());
}

// ---- Advanced Trigger Setting ----------------------------------------------------------------

TEST(AdvTrigger, DialogEditsCopiesAndOkReplacesBothLists)
{
    CScriptedUi ui;
    Restore restore;
    ExtInputDoc doc;
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    CRecCnd& c = *doc.m_Conds[0];
    c.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(11, "A", 0, 3, 1.5, 0.0, 0, 0));
    c.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(12, "B", 1, 2, -1.0, 0.0, 1, 0));
    const CMonitorCh* oldStart = c.m_AdvStartList[0].get();

    // Not installed (the dialog comes with the setting dialogs): disabled.
    c.HDD_LVL_TRG = 1;
    DocDialogs().advTrigger = nullptr;
    EXPECT_FALSE(doc.IsCommandEnabled(ID_OPTION_ADV_TRIGGER));

    bool answer = false;
    int calls = 0;
    DocDialogs().advTrigger = [&](const CRecCnd& cnd, CRecCnd::MonitorList& start, CRecCnd::MonitorList& stop,
                                  void*) {
        ++calls;
        EXPECT_EQ(&cnd, &c);
        EXPECT_EQ(start.size(), 1u);
        EXPECT_EQ(stop.size(), 1u);
        if (start.size() != 1u || stop.size() != 1u) return false;
        EXPECT_NE(start[0].get(), oldStart);   // a copy, not the condition's entry
        EXPECT_EQ(start[0]->m_ChNo, 11);
        EXPECT_EQ(start[0]->m_Kind, 3);
        EXPECT_EQ(stop[0]->m_Name, "B");
        // The dialog edits its lists whatever it answers.
        start[0]->m_X = 9.0;
        stop.clear();
        stop.push_back(std::make_unique<CMonitorCh>(13, "C", -1, 4, 0.5, 2.0, 0, 0));
        stop.push_back(std::make_unique<CMonitorCh>(14, "D", -1, 0, 0.0, 0.0, 1, 0));
        return answer;
    };
    // Enabled without an acquisition and with HDD level triggering only.
    c.HDD_LVL_TRG = 0;
    EXPECT_FALSE(doc.RunCommand(ID_OPTION_ADV_TRIGGER));
    c.HDD_LVL_TRG = 1;
    InstallContext(doc, nullptr);
    EXPECT_FALSE(doc.RunCommand(ID_OPTION_ADV_TRIGGER));
    doc.m_pThreadInfo.reset();
    EXPECT_EQ(calls, 0);

    // Cancel: nothing changes.
    EXPECT_TRUE(doc.RunCommand(ID_OPTION_ADV_TRIGGER));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(c.m_AdvStartList.size(), 1u);
    EXPECT_EQ(c.m_AdvStartList[0].get(), oldStart);
    EXPECT_EQ(c.m_AdvStartList[0]->m_X, 1.5);
    ASSERT_EQ(c.m_AdvStopList.size(), 1u);
    EXPECT_EQ(c.m_AdvStopList[0]->m_ChNo, 12);
    EXPECT_FALSE(doc.IsDocModified());

    // OK: both lists are the dialog's, and the document is modified.
    answer = true;
    EXPECT_TRUE(doc.RunCommand(ID_OPTION_ADV_TRIGGER));
    ASSERT_EQ(c.m_AdvStartList.size(), 1u);
    EXPECT_EQ(c.m_AdvStartList[0]->m_ChNo, 11);
    EXPECT_EQ(c.m_AdvStartList[0]->m_X, 9.0);
    ASSERT_EQ(c.m_AdvStopList.size(), 2u);
    EXPECT_EQ(c.m_AdvStopList[0]->m_ChNo, 13);
    EXPECT_EQ(c.m_AdvStopList[0]->m_Kind, 4);
    EXPECT_EQ(c.m_AdvStopList[0]->m_Y, 2.0);
    EXPECT_EQ(c.m_AdvStopList[1]->m_Name, "D");
    EXPECT_EQ(c.m_AdvStopList[1]->m_And, 1);
    EXPECT_TRUE(doc.IsDocModified());
    EXPECT_EQ(calls, 2);
}
