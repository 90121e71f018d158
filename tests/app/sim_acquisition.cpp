// Arming, disarming, card recording and remote control of simulated recorders through
// the real library: the order of the commands between MASTER and SLAVEs, refusals that
// leave nothing armed, the worker's messages and their end with the document, the chart's
// rows through a stall of the window's thread.
#include "app/logic/CDocCore.h"
#include "res/resource.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace qvres;
using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

class AcqSimDoc : public CDocCore {
public:
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override { log.push_back(text); }
    void EnableConditionEditing(bool enable) override { editing.push_back(enable); }
    void OnMonitorChart() override { ++monitorCharts; }
    void SetMonitorPaneText(const std::string& text) override { paneTexts.push_back(text); }
    void RefreshStatusPanes() override { ++paneRefreshes; }
    void OnAcquisitionEnded(AcqEndReason) override { ++ended; }
    bool AskMarkMemo(const std::string& fileName, std::int64_t point, std::string& memo) override
    {
        asked.push_back(fileName + " " + std::to_string(point));
        if (memoAnswer.empty()) return false;
        memo = memoAnswer;
        return true;
    }
    bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    std::vector<int> hints;
    std::vector<std::string> log;
    std::vector<bool> editing;
    std::vector<std::string> paneTexts;
    std::vector<std::string> asked;
    std::string memoAnswer;
    int monitorCharts = 0;
    int paneRefreshes = 0;
    int ended = 0;
};

class Acq : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("acq_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        savedTimeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
    }
    void TearDown() override
    {
        docs.clear();
        sims.clear();
        CDevice::SetOpenTimeout(savedTimeout);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    qvsim::SimRecorder& Sim(const std::string& address)
    {
        sims.push_back(std::make_unique<qvsim::SimRecorder>(address));
        sims.back()->start();
        return *sims.back();
    }

    // A document of the recorders with the roles given, ready to arm without questions.
    AcqSimDoc& Open(const std::vector<std::string>& addresses, const std::vector<int>& roles)
    {
        docs.push_back(std::make_unique<AcqSimDoc>());
        AcqSimDoc& doc = *docs.back();
        doc.m_DataFolder = folder.string();
        doc.m_nStopSettleMs = 20;
        EXPECT_TRUE(doc.OpenRecorders(addresses));
        for (std::size_t i = 0; i < doc.m_Conds.size(); ++i) {
            CRecCnd& c = *doc.m_Conds[i];
            c.HDD_Rec_Folder = (folder / "rec").string();
            c.SYNC = roles[i];
            c.m_Modified = 0;
        }
        return doc;
    }

    // Runs the queued calls until pred holds (bounded).
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            ui.RunPendingCalls();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    static bool Armed(const qvsim::SimRecorder& r) { return (r.statusWord() & 1u) != 0; }

    // Receive time of the nth (1-based) command equal to text; max() when there is none.
    static std::chrono::steady_clock::time_point When(const qvsim::SimRecorder& r, const std::string& text, int nth)
    {
        for (const qvsim::SimLogEntry& e : r.log())
            if (e.command == text && --nth == 0) return e.received;
        return std::chrono::steady_clock::time_point::max();
    }
    static int Count(const qvsim::SimRecorder& r, const std::string& text)
    {
        const auto c = r.commands();
        return static_cast<int>(std::count(c.begin(), c.end(), text));
    }

    fs::path folder;
    std::uint32_t savedTimeout = 60;
    CScriptedUi ui;
    std::vector<std::unique_ptr<qvsim::SimRecorder>> sims;
    std::vector<std::unique_ptr<AcqSimDoc>> docs;
};

} // namespace

TEST_F(Acq, SingleArmsMonitorsAndStops)
{
    qvsim::SimRecorder& rec = Sim("127.0.0.229");
    AcqSimDoc& doc = Open({"127.0.0.229"}, {CRecCnd::SyncSingle});
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));
    rec.clearLog();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    ASSERT_TRUE(doc.IsAcquiring());
    EXPECT_EQ(doc.monitorCharts, 1);
    EXPECT_TRUE(Armed(rec));
    EXPECT_EQ(Count(rec, "RMT 80"), 1);
    EXPECT_EQ(doc.m_nRecorderState, 1);
    EXPECT_EQ(doc.editing, std::vector<bool>{false});
    EXPECT_NE(std::find(doc.hints.begin(), doc.hints.end(), CDocCore::kHintResetTimeAxis), doc.hints.end());
    // Monitor buffer sized for the master's rate (1 kHz), 10 s chart width, 1920 pixels.
    ASSERT_NE(doc.m_pMonitorBuf, nullptr);
    EXPECT_EQ(doc.m_pMonitorBuf->GetCapacity(), 4000);
    EXPECT_EQ(doc.m_pMonitorBuf->GetChannels(), doc.GetTotalChCount(true));
    EXPECT_EQ(doc.m_CurValues.size(), static_cast<std::size_t>(doc.GetTotalChCount(true)));
    EXPECT_EQ(doc.m_pThreadInfo->m_CpsBuf.GetPointsPerCell(), 5);
    // The worker reports the state every 500 ms.
    EXPECT_TRUE(Pump([&] { return doc.paneRefreshes >= 3; }));
    EXPECT_EQ(doc.m_nRecorderState, 1);
    // Armed: a second Go to ARMED is disabled and does nothing.
    EXPECT_FALSE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    EXPECT_EQ(Count(rec, "RMT 80"), 1);

    // Rows the monitor could not take are counted and logged at Stop ARMED: the buffer is
    // filled to the last row and 7 more, which it drops. The worker's rows that come after
    // them until the stop are dropped as well, so the log is checked against the buffer's
    // own count once the worker has ended: taken when the stop reads the recorder's state
    // (after the worker was joined, while the acquisition's context is still there).
    std::atomic<std::int64_t> droppedAtStop{-1};
    std::uint64_t droppedAfterFill = 0;
    {
        CThreadInfo& ctx = *doc.m_pThreadInfo;
        // The recorder's status word, as it answers it itself.
        rec.setHandler("GST", [&ctx, &droppedAtStop](qvsim::SimContext& c) {
            if (droppedAtStop.load() < 0 && ctx.m_Events.IsSet(CThreadInfo::EvDone)) {
                std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
                droppedAtStop = static_cast<std::int64_t>(ctx.m_CpsBuf.GetDroppedRows());
            }
            return qvsim::SimReply::Text(qvsim::ext::Hex(c.state.statusWord()));
        });
        // The recorder's own handler again however this block is left.
        struct SRestore {
            qvsim::SimRecorder& rec;
            ~SRestore() { rec.setHandler("GST", nullptr); }
        } restore{rec};
        {
            std::vector<double> values(static_cast<std::size_t>(doc.GetTotalChCount(true)), 0.5);
            std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
            CMyCpsBuf_double& buf = ctx.m_CpsBuf;
            const std::int64_t room =
                (buf.GetCells() - buf.GetFilledCells()) * buf.GetPointsPerCell() - buf.GetPointsInCell();
            const std::uint64_t before = buf.GetDroppedRows();
            for (std::int64_t i = 0; i < room + 7; ++i) buf.Add(values.data(), static_cast<int>(values.size()));
            EXPECT_EQ(buf.GetDroppedRows() - before, 7u);
            droppedAfterFill = buf.GetDroppedRows();
        }
        ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    }
    ASSERT_GE(droppedAtStop.load(), static_cast<std::int64_t>(droppedAfterFill));
    EXPECT_TRUE(doc.Logged("Monitor rows dropped: " + std::to_string(droppedAtStop.load())))
        << ::testing::PrintToString(doc.log);
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_FALSE(Armed(rec));
    EXPECT_EQ(Count(rec, "RMT 80"), 2);
    EXPECT_EQ(doc.m_nRecorderState, 0);
    EXPECT_EQ(doc.editing, (std::vector<bool>{false, true}));
    EXPECT_FALSE(doc.RunCommand(ID_COMM_STOP_ARMED));
    // What the worker sent after the stop is dropped.
    const std::uint64_t droppedBefore = doc.GetSink()->GetDropped();
    ui.RunPendingCalls();
    EXPECT_GT(doc.GetSink()->GetDropped(), droppedBefore);
    EXPECT_EQ(doc.ended, 0);
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());

    // Armed again keeping the time axis: the new buffer starts at the old newest row.
    std::vector<SMinMax> row(static_cast<std::size_t>(doc.m_pMonitorBuf->GetChannels()), SMinMax{1, 2});
    for (int i = 0; i < 7; ++i) doc.m_pMonitorBuf->Add(row.data(), static_cast<int>(row.size()));
    const double newest = doc.m_pMonitorBuf->GetNewestTime();
    // The streamed rows the monitor took, then the 7 added here; no row was pushed out.
    EXPECT_GE(doc.m_pMonitorBuf->GetCount(), 7);
    EXPECT_DOUBLE_EQ(doc.m_pMonitorBuf->GetStartTime(), 0.0);
    EXPECT_DOUBLE_EQ(newest, static_cast<double>(doc.m_pMonitorBuf->GetCount() - 1) * 0.005);
    doc.hints.clear();
    ASSERT_TRUE(doc.StartAcquisition(AcqMode::Armed, false));
    EXPECT_DOUBLE_EQ(doc.m_pMonitorBuf->GetStartTime(), newest);
    EXPECT_EQ(doc.m_pMonitorBuf->GetCount(), 0);
    EXPECT_EQ(std::find(doc.hints.begin(), doc.hints.end(), CDocCore::kHintResetTimeAxis), doc.hints.end());
    doc.OnCommStopArmed();
    EXPECT_FALSE(Armed(rec));
}

// The window's thread held still for 3 s at 256 kHz (a modal wait, a slow repaint): the
// worker goes on filling the compression buffer with the chart's rows, more than a second
// of them, and once the thread runs again the chart takes them all; no monitor row is
// dropped.
TEST_F(Acq, AThreeSecondStallOfTheWindowsThreadDropsNoMonitorRow)
{
    Sim("127.0.0.233");
    AcqSimDoc& doc = Open({"127.0.0.233"}, {CRecCnd::SyncSingle});
    doc.m_Conds[0]->RATE = "256kHz";
    doc.m_Conds[0]->m_Modified = 1;
    ui.Answer("The recording condition may be modified.", MsgResult::Yes);
    std::atomic<int> passes{0};
    doc.m_AcqPassHook = [&] { ++passes; };
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    ASSERT_TRUE(doc.IsAcquiring());
    CThreadInfo& ctx = *doc.m_pThreadInfo;
    const std::int64_t perSecond = ctx.m_nCellsPerSecond;
    ASSERT_GT(perSecond, 100);   // 256 kHz on a 10-s chart of 1920 pixels: 192 rows a second
    auto filled = [&] {
        std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
        return ctx.m_CpsBuf.GetFilledCells();
    };
    auto dropped = [&] {
        std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
        return ctx.m_CpsBuf.GetDroppedRows();
    };
    // Running: the chart takes rows as they come.
    ASSERT_TRUE(Pump([&] { return doc.m_pMonitorBuf->GetCount() > 0; }));
    ASSERT_EQ(dropped(), 0u);
    const std::int64_t taken = doc.m_pMonitorBuf->GetCount();
    const int passesBefore = passes.load();
    // The window's thread stands still: nothing takes rows out of the buffer.
    std::this_thread::sleep_for(3s);
    const std::int64_t waiting = filled();
    const std::uint64_t droppedRows = dropped();
    EXPECT_GT(passes.load(), passesBefore);
    // Display rows the worker made meanwhile, those it could not keep included.
    const std::int64_t made =
        waiting + static_cast<std::int64_t>(droppedRows) / std::max<std::int64_t>(ctx.m_CpsBuf.GetPointsPerCell(), 1);
    if (made <= perSecond)
        GTEST_SKIP() << "the worker made " << made << " display rows in 3 s, not more than a second (" << perSecond
                     << "): the machine is too slow for the stall to matter";
    EXPECT_EQ(droppedRows, 0u);
    // Running again: every row reaches the chart.
    ASSERT_TRUE(Pump([&] { return filled() < perSecond; }));
    EXPECT_EQ(dropped(), 0u);
    EXPECT_GE(doc.m_pMonitorBuf->GetCount() - taken, waiting);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_TRUE(std::none_of(doc.log.begin(), doc.log.end(),
                             [](const std::string& l) { return l.rfind("Monitor rows dropped", 0) == 0; }))
        << ::testing::PrintToString(doc.log);
}

TEST_F(Acq, MasterAndSlavesArmSlavesFirstAndStopMasterFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        std::vector<int> roles;
    };
    const Case cases[] = {
        {"MASTER + SLAVE", {"127.0.0.230", "127.0.0.231"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}},
        {"SLAVE + MASTER + SLAVE", {"127.0.0.232", "127.0.0.79", "127.0.0.80"}, {CRecCnd::SyncSlave, CRecCnd::SyncMaster, CRecCnd::SyncSlave}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qvsim::SimRecorder*> recs;
        for (const auto& a : c.addresses) recs.push_back(&Sim(a));
        AcqSimDoc& doc = Open(c.addresses, c.roles);
        EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));
        for (auto* r : recs) r->clearLog();
        ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED)) << ::testing::PrintToString(ui.Texts());
        ASSERT_TRUE(doc.IsAcquiring());
        std::size_t master = 0;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            EXPECT_TRUE(Armed(*recs[i])) << i;
            if (c.roles[i] == CRecCnd::SyncMaster) master = i;
        }
        EXPECT_EQ(doc.m_RecorderStates, std::vector<int>(recs.size(), 1));
        // While armed the worker reads the first recorder's state every 500 ms, and no
        // other's (their streams tell when they stop); the others keep the state read at
        // arming.
        std::vector<int> gst;
        for (auto* r : recs) gst.push_back(Count(*r, "GST"));
        const int refreshes = doc.paneRefreshes;
        EXPECT_TRUE(Pump([&] { return doc.paneRefreshes >= refreshes + 3; }));
        EXPECT_EQ(doc.m_RecorderStates, std::vector<int>(recs.size(), 1));
        EXPECT_GE(Count(*recs[0], "GST") - gst[0], 3);
        for (std::size_t i = 1; i < recs.size(); ++i) EXPECT_EQ(Count(*recs[i], "GST"), gst[i]) << i;
        ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
        EXPECT_EQ(doc.m_RecorderStates, std::vector<int>(recs.size(), 0));
        for (std::size_t i = 0; i < recs.size(); ++i) {
            EXPECT_FALSE(Armed(*recs[i])) << i;
            EXPECT_EQ(Count(*recs[i], "RMT 80"), 2) << i;
            if (i == master) continue;
            EXPECT_LT(When(*recs[i], "RMT 80", 1), When(*recs[master], "RMT 80", 1)) << "armed after the MASTER: " << i;
            EXPECT_GT(When(*recs[i], "RMT 80", 2), When(*recs[master], "RMT 80", 2)) << "disarmed before the MASTER: " << i;
        }
        // The slaves are armed in list order.
        if (recs.size() == 3) {
            EXPECT_LT(When(*recs[0], "RMT 80", 1), When(*recs[2], "RMT 80", 1));
        }
        EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    }
}

// The SLAVE's stream fails and it answers nothing more: the disarm after the failure (the
// worker's, which the stop's command then waits for) costs one time-out of it in all, not one
// for the worker and another for the command.
TEST_F(Acq, AStreamFailureOfASilentRecorderCostsOneTimeOut)
{
    CDevice::SetOpenTimeout(2);
    ui.SetUiThread();
    ui.SetPumpInProgress(true);
    Sim("127.0.0.233");
    qvsim::SimRecorder& slave = Sim("127.0.0.234");
    AcqSimDoc& doc = Open({"127.0.0.233", "127.0.0.234"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave});
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED)) << ::testing::PrintToString(ui.Texts());
    ASSERT_TRUE(doc.IsAcquiring());
    const int endedBefore = doc.ended;
    const auto t0 = std::chrono::steady_clock::now();
    slave.faults().add(SimFault::On(SimFaultKind::TruncateThenFin));
    slave.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    ASSERT_TRUE(Pump([&] { return doc.ended > endedBefore && !doc.IsAcquiring(); }, 20s));
    const auto took = std::chrono::steady_clock::now() - t0;
    std::printf("A stream failure of a silent recorder ended after %.1f s\n", std::chrono::duration<double>(took).count());

    // One time-out of 2 s (and the second the MASTER's answer is waited for), not two.
    EXPECT_LT(took, 3800ms);
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_STOP_ARMED));   // the SLAVE may still be armed
}

TEST_F(Acq, RolesThatDoNotFitDisableArmingButNotRemoteControl)
{
    Sim("127.0.0.253");
    Sim("127.0.0.254");
    AcqSimDoc& doc = Open({"127.0.0.253", "127.0.0.254"}, {CRecCnd::SyncSingle, CRecCnd::SyncSingle});
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_REMOTE_CONTROL));
    EXPECT_FALSE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    EXPECT_FALSE(doc.IsAcquiring());
    doc.m_Conds[0]->SYNC = CRecCnd::SyncMaster;
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));   // a SINGLE beside a MASTER
    doc.m_Conds[1]->SYNC = CRecCnd::SyncSlave;
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));
}

TEST_F(Acq, ARecorderRefusingToArmLeavesNothingArmed)
{
    std::vector<qvsim::SimRecorder*> recs = {&Sim("127.0.0.242"), &Sim("127.0.0.243"), &Sim("127.0.0.244")};
    AcqSimDoc& doc = Open({"127.0.0.242", "127.0.0.243", "127.0.0.244"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave, CRecCnd::SyncSlave});
    struct Case {
        const char* name;
        std::size_t refusing;
    };
    for (const Case& c : {Case{"the second SLAVE", 2}, Case{"the MASTER", 0}}) {
        SCOPED_TRACE(c.name);
        for (auto* r : recs) r->clearLog();
        ui.ClearMessages();
        recs[c.refusing]->faults().add(SimFault::On(SimFaultKind::EmptyReply, "RMT"));
        EXPECT_FALSE(doc.RunCommand(ID_COMM_GOTO_ARMED) && doc.IsAcquiring());
        EXPECT_FALSE(doc.IsAcquiring());
        EXPECT_TRUE(ui.Saw("Start ARMED failed! 0")) << ::testing::PrintToString(ui.Texts());
        for (std::size_t i = 0; i < recs.size(); ++i) EXPECT_FALSE(Armed(*recs[i])) << i;
        // The first SLAVE was armed and disarmed again; the ones after the refusal never.
        EXPECT_EQ(Count(*recs[1], "RMT 80"), 2);
        // The recorders after the refusing one are never asked.
        const std::size_t other = c.refusing == 2 ? 0 : 2;
        EXPECT_EQ(Count(*recs[other], "RMT 80"), c.refusing == 2 ? 0 : 2);
        EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_GOTO_ARMED));
    }
    // Nothing left over: arming works now.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    for (auto* r : recs) EXPECT_TRUE(Armed(*r));
    doc.OnCommStopArmed();
    for (auto* r : recs) EXPECT_FALSE(Armed(*r));
}

TEST_F(Acq, AnIdleMasterAtStopArmedStillDisarmsTheSlaves)
{
    qvsim::SimRecorder& master = Sim("127.0.0.245");
    qvsim::SimRecorder& slave = Sim("127.0.0.246");
    AcqSimDoc& doc = Open({"127.0.0.245", "127.0.0.246"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave});
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    // The MASTER goes idle by itself.
    ASSERT_EQ(KbtStopArmed(doc.m_Devices[0]->m_Handle), 1);
    EXPECT_FALSE(Armed(master));
    ASSERT_TRUE(Armed(slave));
    doc.OnCommStopArmed();
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_FALSE(Armed(slave));
    // The MASTER's refusal is logged, not shown.
    EXPECT_TRUE(doc.Logged("Stop ARMED failed! 0"));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(Acq, CardRecordingStartsAndStops)
{
    qvsim::SimRecorder& rec = Sim("127.0.0.247");
    AcqSimDoc& doc = Open({"127.0.0.247"}, {CRecCnd::SyncSingle});
    ASSERT_TRUE(doc.m_Devices[0]->IsCardStatusValid());
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_START_CARD_ACQ));   // not armed
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_STOP_ACQ));
    rec.clearLog();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_CARD_ACQ));
    const auto c = rec.commands();
    EXPECT_NE(std::find(c.begin(), c.end(), "SFN ,3"), c.end());
    EXPECT_EQ(Count(rec, "RMT 40"), 1);
    EXPECT_LT(When(rec, "SFN ,3", 1), When(rec, "RMT 40", 1));
    // The worker's status step shows the card recording.
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 2; }));
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_START_CARD_ACQ));
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    EXPECT_EQ(Count(rec, "RMT 20"), 1);
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 1; }));
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    // No header was written: there was no ".dat".
    EXPECT_TRUE(fs::is_empty(folder / "rec"));

    // A refused stop: both messages; the recorders stay armed.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_CARD_ACQ));
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 2; }));
    rec.faults().add(SimFault::On(SimFaultKind::EmptyReply, "RMT 20"));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Stop ACQ failed! 0");
    EXPECT_EQ(texts[1], "StopAcq failed!");
    EXPECT_TRUE(doc.IsAcquiring());
    ui.ClearMessages();
    // Stop ARMED with the card still recording stops the card first.
    rec.clearLog();
    doc.OnCommStopArmed();
    EXPECT_EQ(Count(rec, "RMT 20"), 1);
    EXPECT_LT(When(rec, "RMT 20", 1), When(rec, "RMT 80", 1));
    EXPECT_FALSE(Armed(rec));

    // A refused start names its cause.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    rec.faults().add(SimFault::On(SimFaultKind::EmptyReply, "SFN"));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_CARD_ACQ));
    EXPECT_TRUE(ui.Saw("Start ACQ failed! 0"));
    EXPECT_EQ(Count(rec, "RMT 40"), 0);
    doc.OnCommStopArmed();
}

TEST_F(Acq, MarkAndPauseNeedAnOpenRecordingThatStartHddOpens)
{
    Sim("127.0.0.248");
    AcqSimDoc& doc = Open({"127.0.0.248"}, {CRecCnd::SyncSingle});
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    // Mark and Pause find no open ".dat".
    EXPECT_FALSE(doc.RunCommand(ID_COMM_MARK));
    EXPECT_FALSE(doc.RunCommand(ID_COMM_PAUSE));
    doc.AddMark(23);
    doc.OnCommPause();
    EXPECT_EQ(doc.m_RecMarks.MarkCount(), 0u);
    EXPECT_EQ(doc.m_RecMarks.PauseCount(), 0u);
    EXPECT_TRUE(doc.asked.empty());
    EXPECT_TRUE(fs::is_empty(folder / "rec"));
    // Start HDDACQ: the worker opens the recording.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    EXPECT_TRUE(Pump([&] { return doc.Logged("Start HDD Record"); }));
    EXPECT_TRUE(doc.IsDataFileOpen());
    doc.AddMark(23);
    EXPECT_EQ(doc.m_RecMarks.MarkCount(), 1u);
    // Stop ARMED closes it with its header first.
    doc.OnCommStopArmed();
    EXPECT_TRUE(doc.Logged("Stopped HDD Record"));
    ASSERT_FALSE(doc.m_HdrPath.empty());
    EXPECT_TRUE(fs::exists(doc.m_HdrPath));
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
}

TEST_F(Acq, RemoteControlOrderAndTheRecordersState)
{
    qvsim::SimRecorder& master = Sim("127.0.0.249");
    qvsim::SimRecorder& slave = Sim("127.0.0.250");
    AcqSimDoc& doc = Open({"127.0.0.249", "127.0.0.250"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave});
    master.clearLog();
    slave.clearLog();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_REMOTE_CONTROL));
    ASSERT_TRUE(doc.IsAcquiring());
    EXPECT_EQ(doc.m_pThreadInfo->m_Mode, AcqMode::Remote);
    EXPECT_LT(When(slave, "SOL 0", 1), When(master, "SOL 0", 1));
    // In remote mode the recorders' inputs decide: the program's commands are off. The
    // recorders wait, idle, for their inputs, so Stop ARMED is offered.
    ASSERT_TRUE(Pump([&] { return doc.paneRefreshes >= 2; }));
    for (int id : {ID_COMM_START_HDD_ACQ, ID_COMM_START_CARD_ACQ, ID_COMM_STOP_ACQ, ID_COMM_GOTO_ARMED})
        EXPECT_FALSE(doc.IsCommandEnabled(id)) << id;
    EXPECT_EQ(doc.m_nRecorderState, 0);
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_STOP_ARMED));
    // The remote inputs arm the set (Stop ARMED goes off), start a recording (once) and
    // stop it again.
    ASSERT_TRUE(slave.remote_arm());
    ASSERT_TRUE(master.remote_arm());
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 1; }));
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_STOP_ARMED));
    ASSERT_TRUE(slave.remote_start());
    ASSERT_TRUE(master.remote_start());
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 2; }));
    ASSERT_TRUE(Pump([&] { return doc.IsDataFileOpen(); }));
    const int seen = doc.paneRefreshes;
    ASSERT_TRUE(Pump([&] { return doc.paneRefreshes >= seen + 2; }));
    EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "Start HDD Record"), 1);
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_STOP_ARMED));
    ASSERT_TRUE(master.remote_stop());
    ASSERT_TRUE(slave.remote_stop());
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 1; }));
    ASSERT_TRUE(Pump([&] { return !doc.IsDataFileOpen(); }));
    EXPECT_TRUE(doc.Logged("Stopped HDD Record"));
    EXPECT_TRUE(fs::exists(doc.m_HdrPath));
    // Disarmed by their inputs, the recorders give Stop ARMED back, and it ends the mode.
    ASSERT_TRUE(master.remote_disarm());
    ASSERT_TRUE(slave.remote_disarm());
    ASSERT_TRUE(Pump([&] { return doc.m_nRecorderState == 0 && doc.IsCommandEnabled(ID_COMM_STOP_ARMED); }));
    master.clearLog();
    slave.clearLog();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    EXPECT_LT(When(master, "SOL 1", 1), When(slave, "SOL 1", 1));
    EXPECT_FALSE(Armed(master));
    EXPECT_FALSE(Armed(slave));
    // Remote Control is offered again.
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_REMOTE_CONTROL));
}

TEST_F(Acq, DocumentDestroyedWhileArmedDisarmsAndDropsQueuedCalls)
{
    qvsim::SimRecorder& rec = Sim("127.0.0.251");
    AcqSimDoc& doc = Open({"127.0.0.251"}, {CRecCnd::SyncSingle});
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    // Let the worker queue messages nobody has taken yet.
    std::this_thread::sleep_for(1200ms);
    doc.m_pThreadInfo->m_Poster.MonitorData();
    docs.clear();
    EXPECT_FALSE(Armed(rec));
    // The queued calls find no document and are dropped.
    EXPECT_GE(ui.RunPendingCalls(), 3u);
}

TEST_F(Acq, MarksAndPausesOfAnOpenRecording)
{
    Sim("127.0.0.252");
    AcqSimDoc& doc = Open({"127.0.0.252"}, {CRecCnd::SyncSingle});
    ASSERT_TRUE(doc.RunCommand(ID_COMM_GOTO_ARMED));
    CThreadInfo& ctx = *doc.m_pThreadInfo;
    {
        std::lock_guard<std::mutex> lock(ctx.m_FileLock);
        ASSERT_TRUE(ctx.m_DatFile.Create(COwnFolder((folder / "rec").string()), "T_00001.dat"));
    }
    ctx.m_RecordingSeq = 4;
    ctx.m_SamplesWritten = 1234;
    ctx.m_PreTrgCount = 100;
    for (int id : {ID_COMM_MARK, ID_COMM_PAUSE, ID_COMM_STOP_ACQ, ID_COMM_START_HDD_ACQ})
        EXPECT_TRUE(doc.IsCommandEnabled(id)) << id;
    // (HDD+CARD) and CARD need "no file open".
    EXPECT_FALSE(doc.RunCommand(ID_COMM_START_HDD_CARD_ACQ));
    EXPECT_FALSE(doc.RunCommand(ID_COMM_START_CARD_ACQ));

    // Mark from the menu asks for a memo; Cancel adds and logs nothing.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_MARK));
    EXPECT_EQ(doc.asked, std::vector<std::string>{"T_00001.dat 1334"});
    EXPECT_EQ(doc.m_RecMarks.MarkCount(), 0u);
    EXPECT_FALSE(doc.Logged("MARK: "));
    doc.memoAnswer = "valve open";
    ASSERT_TRUE(doc.RunCommand(ID_COMM_MARK));
    ASSERT_EQ(doc.m_RecMarks.MarkCount(), 1u);
    EXPECT_EQ(doc.m_RecMarks.GetMarks()[0].m_Position, 1234u);
    EXPECT_EQ(doc.m_RecMarks.GetMarks()[0].GetMemoText(), "valve open");
    EXPECT_EQ(doc.m_RecMarks.GetMarks()[0].GetFileText(), "");
    EXPECT_FALSE(doc.m_RecMarks.GetMarks()[0].m_TimeText.empty());
    EXPECT_TRUE(doc.Logged("MARK: valve open"));
    // A typed code: the number is the memo, no question.
    doc.AddMark(23);
    doc.AddMark(0x10000 | 0x7FFF);
    ASSERT_EQ(doc.m_RecMarks.MarkCount(), 3u);
    EXPECT_EQ(doc.m_RecMarks.GetMarks()[1].GetMemoText(), "23");
    EXPECT_EQ(doc.m_RecMarks.GetMarks()[2].GetMemoText(), "32767");
    EXPECT_EQ(doc.asked.size(), 2u);

    // Pause, then Start HDDACQ during the recording toggles it back with a PAUSE entry.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_PAUSE));
    EXPECT_TRUE(ctx.m_bPaused);
    EXPECT_TRUE(doc.CommandUi(ID_COMM_PAUSE).checked);
    EXPECT_EQ(doc.m_RecMarks.PauseCount(), 0u);
    ctx.m_SamplesWritten = 2000;
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    EXPECT_FALSE(ctx.m_bPaused);
    ASSERT_EQ(doc.m_RecMarks.PauseCount(), 1u);
    EXPECT_EQ(doc.m_RecMarks.GetPauses()[0].m_Position, 2000u);
    EXPECT_TRUE(doc.Logged("Pause"));
    EXPECT_TRUE(doc.Logged("Restart"));
    // The HDD-record event was not set: nothing to log from the worker.
    EXPECT_FALSE(ctx.m_Events.IsSet(CThreadInfo::EvHddRecord));

    // A stop request for another recording is ignored.
    doc.OnCommStopAcq(3);
    EXPECT_TRUE(doc.IsDataFileOpen());
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    {
        std::lock_guard<std::mutex> lock(ctx.m_FileLock);
        ctx.m_DatFile.Close();
    }
    doc.OnCommStopArmed();
}
