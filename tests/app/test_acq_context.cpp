// The acquisition context, the sink that carries the worker's messages to the document,
// and the document's acquisition rules that need no recorder.
#include "app/logic/AppSettings.h"
#include "app/logic/CDocCore.h"
#include "model/KbtApi.h"
#include "res/resource.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace qvres;
using namespace std::chrono_literals;

namespace {

// A reset value has min at kInf and max at -kInf, so the first sample replaces both whatever its
// sign.
const double kInf = std::numeric_limits<double>::infinity();

// A document that records what it sends to its views.
class AcqContextDoc : public CDocCore {
public:
    // Each call is appended in order instead of drawing anything. The tests compare whole lists,
    // so a surplus or repeated message fails just as a lost one does.
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override { log.push_back(text); }
    void NotifyMonitorData(const CUpdateDataInfo& info) override { monitor.push_back(info); }
    void RefreshStatusPanes() override { ++paneRefreshes; }
    void OnHddProgress(std::uint64_t frames) override { progress.push_back(frames); }
    void SetMonitorPaneText(const std::string& text) override { paneTexts.push_back(text); }
    std::vector<int> hints;
    std::vector<std::string> log;
    std::vector<CUpdateDataInfo> monitor;
    std::vector<std::uint64_t> progress;
    std::vector<std::string> paneTexts;
    int paneRefreshes = 0;
};

// A context of acquisition acqNo installed without recorders or worker, with buffers for
// values one-channel rows in cells of pointsPerCell.
CThreadInfo& InstallContext(AcqContextDoc& doc, std::uint64_t acqNo, int values, int pointsPerCell = 1)
{
    // The document must own the context before the queue runs, because messages are accepted only
    // for the acquisition it holds at that moment.
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(acqNo, AcqMode::Armed, doc.GetSink());
    CThreadInfo& ctx = *doc.m_pThreadInfo;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a reference.
    EXPECT_TRUE(ctx.m_CpsBuf.Create(pointsPerCell, 10, values));
    ctx.m_MinMax.assign(static_cast<std::size_t>(values), SCurValue{});
    // Takes the same count as m_MinMax above: UpdateMaxMin copies the current values only when
    // both tables have the same length.
    EXPECT_TRUE(doc.AllocMonitorBuffer(100, values, 0.0, 0.1));
    return ctx;
}

// A 10V channel with the given switches. The defaults leave GRP and DIGIT clear, so a test names
// them only where they matter.
std::unique_ptr<CChCnd> Channel(int slot, int ch, int on, int grp = 0, int digit = 0)
{
    auto p = std::make_unique<CChCnd>();
    p->m_Slot = static_cast<std::int16_t>(slot);
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->ON = on;
    p->GRP = grp;
    p->DIGIT = digit;
    p->RANGE = "10V";
    return p;
}

} // namespace

// ---- events --------------------------------------------------------------------------------

TEST(AcqEvents, AutoResetWaitsAreBoundedAndConsume)
{
    CEventSet ev(3);
    // Nothing is set, so the wait ends at its time limit and returns -1 rather than an event
    // number.
    EXPECT_EQ(ev.WaitAny({0, 2}, 10ms), -1);
    ev.Set(2);
    // IsSet only looks. The event is still there for the WaitAny that follows, and it is that wait
    // which clears it.
    EXPECT_TRUE(ev.IsSet(2));
    EXPECT_EQ(ev.WaitAny({0, 2}, 10ms), 2);
    EXPECT_FALSE(ev.IsSet(2));   // consumed
    ev.Set(0);
    ev.Set(2);
    // One wait consumes one event: 0 is taken here and 2 stays set for the next call. A limit of
    // 0ms still sees events that are already set.
    EXPECT_EQ(ev.WaitAny({0, 2}, 0ms), 0);   // first in the order given
    EXPECT_EQ(ev.WaitAny({0, 2}, 0ms), 2);
    ev.Set(1);
    ev.Reset(1);
    EXPECT_FALSE(ev.Wait(1, 1ms));
    // Here the wait begins before the event is set, so it has to be woken by another thread. The
    // 10s is only an upper bound; the wait should end after about 20ms.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        ev.Set(1);
    });
    EXPECT_TRUE(ev.Wait(1, 10s));
    // A std::thread that is still joinable when destroyed ends the program. The check above is an
    // EXPECT so that a failure still reaches this join.
    setter.join();
    ev.Set(0);
    ev.ResetAll();
    EXPECT_FALSE(ev.IsSet(0));
}

// ---- sink ------------------------------------------------------------------------------------

TEST(AcqSink, MessagesReachTheDocumentsEntryPoints)
{
    // Declared before the document, so it is destroyed after it.
    CScriptedUi ui;
    AcqContextDoc doc;
    CThreadInfo& ctx = InstallContext(doc, 7, 2);
    for (int i = 0; i < 3; ++i) {
        const double row[2] = {1.0 * i, -1.0 * i};
        // With one point per cell the three rows added here become three rows in the monitor
        // buffer, counted below.
        ctx.m_CpsBuf.Add(row, 2);
    }
    {
        // The block releases the lock before the queue is run further down on this same thread,
        // since a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(ctx.m_MinMaxLock);
        // The order is min, max, current value, as the checks on m_CurValues[1] show.
        ctx.m_MinMax[1] = SCurValue{-2.0, 5.0, 4.0};
    }
    ctx.m_Poster.MonitorData();
    ctx.m_Poster.CurrentValues();
    ctx.m_Poster.HddProgress(1234);
    ctx.m_Poster.Log("from the worker");
    ctx.m_Poster.PaneRefresh({1, 0});
    EXPECT_TRUE(doc.monitor.empty());   // nothing runs before the UI thread takes the queue
    // Five messages of different kinds make five calls; merging applies to repeated monitor
    // notices.
    EXPECT_EQ(ui.RunPendingCalls(), 5u);
    ASSERT_EQ(doc.monitor.size(), 1u);
    EXPECT_EQ(doc.monitor[0].startRow, 0);
    EXPECT_EQ(doc.monitor[0].wraps, 0);
    EXPECT_EQ(doc.m_pMonitorBuf->GetCount(), 3);
    ASSERT_EQ(doc.m_CurValues.size(), 2u);
    EXPECT_EQ(doc.m_CurValues[1].min, -2.0);
    EXPECT_EQ(doc.m_CurValues[1].max, 5.0);
    EXPECT_EQ(doc.m_CurValues[1].cur, 4.0);
    // Only the current values go through NotifyViews. The monitor notice arrives by
    // NotifyMonitorData and must not add a second hint here.
    EXPECT_EQ(doc.hints, std::vector<int>{CDocCore::kHintCurrentValues});
    EXPECT_EQ(doc.progress, std::vector<std::uint64_t>{1234});
    EXPECT_EQ(doc.log, std::vector<std::string>{"from the worker"});
    EXPECT_EQ(doc.m_nRecorderState, 1);
    // The whole list is kept, one state per entry, beside the single m_nRecorderState.
    EXPECT_EQ(doc.m_RecorderStates, (std::vector<int>{1, 0}));
    EXPECT_EQ(doc.paneRefreshes, 1);
    EXPECT_EQ(doc.GetSink()->GetDropped(), 0u);
    doc.m_pThreadInfo.reset();
}

TEST(AcqSink, MonitorNoticesAreCoalescedUntilTheDocumentTakesThem)
{
    CScriptedUi ui;
    AcqContextDoc doc;
    CThreadInfo& ctx = InstallContext(doc, 3, 1);
    const double v = 1.0;
    ctx.m_CpsBuf.Add(&v, 1);
    // A notice carries no rows itself; the document fetches them from the context when it runs.
    // One queued call therefore serves all 1000 notices, and a slow UI thread does not pile up
    // calls.
    for (int i = 0; i < 1000; ++i) ctx.m_Poster.MonitorData();
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    EXPECT_EQ(doc.monitor.size(), 1u);
    // Taken: the next notice is queued again.
    ctx.m_CpsBuf.Add(&v, 1);
    ctx.m_Poster.MonitorData();
    ctx.m_Poster.MonitorData();
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    ASSERT_EQ(doc.monitor.size(), 2u);
    // Row 0 was already moved by the first notice and the new row is row 1, so the reported start
    // lies one row before the new data.
    EXPECT_EQ(doc.monitor[1].startRow, 0);
    // A notice with nothing to move sends no hint.
    ctx.m_Poster.MonitorData();
    // The call is queued and run, but it finds no new row and the document is not notified, so the
    // count stays at 2.
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    EXPECT_EQ(doc.monitor.size(), 2u);
    doc.m_pThreadInfo.reset();
}

TEST(AcqSink, MessagesOfAnotherAcquisitionOrAGoneDocumentAreDropped)
{
    CScriptedUi ui;
    // Held by pointer so that the document can be destroyed in mid-test while calls are still
    // queued.
    auto doc = std::make_unique<AcqContextDoc>();
    CThreadInfo& first = InstallContext(*doc, 1, 1);
    first.m_Poster.Log("old");
    first.m_Poster.PaneRefresh({1, 0});
    // The acquisition ends and a new one starts before the UI thread runs the queue.
    doc->m_pThreadInfo.reset();
    // The reference first dangles from here on. Its messages are still queued and are told apart
    // by acquisition number 1 against the 2 installed now.
    CThreadInfo& second = InstallContext(*doc, 2, 1);
    second.m_Poster.Log("new");
    // All three calls run. Stale ones are discarded when they are delivered, not taken out of the
    // queue.
    EXPECT_EQ(ui.RunPendingCalls(), 3u);
    EXPECT_EQ(doc->log, std::vector<std::string>{"new"});
    // Still the value from before any pane refresh: the states {1, 0} of acquisition 1 were not
    // applied.
    EXPECT_EQ(doc->m_nRecorderState, -1);
    // The log line and the pane refresh of acquisition 1 count as one drop each.
    EXPECT_EQ(doc->GetSink()->GetDropped(), 2u);
    // No acquisition at all.
    second.m_Poster.Log("after");
    // The message has to be posted before this line, as second refers to the context destroyed
    // here. The number it carries then matches no acquisition when the queue runs.
    doc->m_pThreadInfo.reset();
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    EXPECT_EQ(doc->log.size(), 1u);
    // The document is gone: the queued calls find no sink.
    CThreadInfo& third = InstallContext(*doc, 3, 1);
    // A context that the document does not own, so it outlives the document and is destroyed only
    // at the end of the test. Its number is the current one, 3, so the number alone would not get
    // its message dropped.
    auto orphan = std::make_unique<CThreadInfo>(3, AcqMode::Armed, doc->GetSink());
    third.m_Poster.Log("lost");
    third.m_Poster.PaneRefresh({2});
    orphan->m_Poster.Log("lost too");
    doc.reset();
    // With the document gone the number of calls run is all that can be checked. The calls must
    // end without touching the destroyed object.
    EXPECT_EQ(ui.RunPendingCalls(), 3u);
}

// ---- current values ---------------------------------------------------------------------------

TEST(AcqDoc, CurrentValuesAreCopiedAndReset)
{
    CScriptedUi ui;
    AcqContextDoc doc;
    // Three values, of which number 1 is never filled, so it must come through as having no min
    // and max.
    CThreadInfo& ctx = InstallContext(doc, 5, 3);
    ctx.m_MinMax[0] = SCurValue{1, 2, 1.5};
    ctx.m_MinMax[2] = SCurValue{-7, 7, 0};
    doc.UpdateMaxMin();
    EXPECT_EQ(doc.m_CurValues[0].max, 2.0);
    EXPECT_EQ(doc.m_CurValues[2].min, -7.0);
    EXPECT_FALSE(doc.m_CurValues[1].HasMinMax());
    // The reset has to clear the worker's table as well as the document's copy; otherwise the next
    // UpdateMaxMin would bring the old extremes back.
    doc.OnResetMaxMin();
    for (const auto* table : {&doc.m_CurValues, &ctx.m_MinMax})
        for (const SCurValue& v : *table) {
            EXPECT_EQ(v.min, kInf);
            EXPECT_EQ(v.max, -kInf);
        }
    EXPECT_EQ(doc.m_CurValues[0].cur, 1.5);   // the current value stays
    // One hint from UpdateMaxMin and one from the reset.
    EXPECT_EQ(doc.hints, (std::vector<int>{CDocCore::kHintCurrentValues, CDocCore::kHintCurrentValues}));
    // Tables of different lengths are not copied.
    ctx.m_MinMax.resize(2);
    // If the two values were copied despite the length of 3 on the document's side, min would
    // become 3 instead of staying at kInf.
    ctx.m_MinMax[0] = SCurValue{3, 4, 3};
    doc.UpdateMaxMin();
    EXPECT_EQ(doc.m_CurValues[0].min, kInf);
    doc.m_pThreadInfo.reset();
    // Without an acquisition no hint.
    doc.hints.clear();
    // Both calls must cope with a null m_pThreadInfo, as they can come when no acquisition is
    // installed.
    doc.UpdateMaxMin();
    doc.UpdateMonitorData();
    EXPECT_TRUE(doc.hints.empty());
}

TEST(AcqDoc, MonitorBufferAllocation)
{
    AcqContextDoc doc;
    ASSERT_TRUE(doc.AllocMonitorBuffer(20, 4, 2.5, 0.5));
    EXPECT_EQ(doc.m_pMonitorBuf->GetCapacity(), 20);
    EXPECT_EQ(doc.m_CurValues.size(), 4u);
    EXPECT_DOUBLE_EQ(doc.m_pMonitorBuf->GetStartTime(), 2.5);
    // A refused size also removes the earlier buffer and its values, so no buffer of the wrong
    // size is left in use.
    EXPECT_FALSE(doc.AllocMonitorBuffer(0, 4, 0.0, 1.0));
    EXPECT_EQ(doc.m_pMonitorBuf, nullptr);
    EXPECT_TRUE(doc.m_CurValues.empty());
    // The row count is 2^60 - 1, and times 64 channels it no longer fits in 64 bits. The size must
    // be refused before a wrapped product is used for an allocation.
    EXPECT_FALSE(doc.AllocMonitorBuffer(std::numeric_limits<std::int64_t>::max() / 8, 64, 0.0, 1.0));
    EXPECT_EQ(doc.m_pMonitorBuf, nullptr);
}

// ---- arming refused before any recorder is asked ----------------------------------------------

class AcqRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep the folders apart when tests run in parallel.
        folder = fs::temp_directory_path() /
                 ("acqrefusal_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // Must come before Prepare, which writes savedWidth back into the shared settings.
        savedWidth = Settings().XWidth;
        Prepare();
    }
    // One recorder that was never connected (handle 0: every library call fails) and a
    // condition with two channels on.
    void Prepare()
    {
        // Builds everything anew, as Table calls it before each case and a case may have changed
        // the width, the devices or the condition.
        Settings().XWidth = savedWidth;
        doc.m_Devices.clear();
        doc.m_Conds.clear();
        doc.hints.clear();
        doc.m_Devices.push_back(std::make_unique<CDevice>("127.0.0.1"));
        doc.m_Conds.push_back(std::make_unique<CRecCnd>());
        CRecCnd& c = *doc.m_Conds[0];
        // A folder that exists, so the folder check passes unless a case spoils the path.
        c.HDD_Rec_Folder = folder.string();
        c.m_Modified = 0;
        c.RATE = "1kHz";
        for (int ch = 0; ch < 4; ++ch) c.m_Channels.push_back(Channel(1, ch, ch < 2));
    }
    void TearDown() override
    {
        Settings().XWidth = savedWidth;
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // tear-down.
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    int savedWidth = 10;
    CScriptedUi ui;
    AcqContextDoc doc;
};

// Each case changes one thing in a setup that would otherwise get as far as the recorder, so the
// message seen belongs to that change.
TEST_F(AcqRefusal, Table)
{
    struct Case {
        const char* name;
        std::function<void(AcqContextDoc&)> setup;
        const char* message;
    };
    const Case cases[] = {
        {"no channel on",
         [](AcqContextDoc& d) {
             for (auto& ch : d.m_Conds[0]->m_Channels) ch->ON = 0;
         },
         "No Device || iRecChCnt <= 0!"},
        {"no recorder", [](AcqContextDoc& d) { d.m_Devices.clear(); }, "No Device || iRecChCnt <= 0!"},
        {"a library ring over 2 GiB",
         [](AcqContextDoc& d) {
             CRecCnd& c = *d.m_Conds[0];
             c.RATE = "200kHz";
             // With the two channels from Prepare 1102 are on, which at 200 kHz makes 220.4
             // million values a second.
             for (int ch = 4; ch < 4 + 1100; ++ch) c.m_Channels.push_back(Channel(2, ch, 1));
         },
         "Ring buffer too large! ("},
        {"a chart width of no rows", [](AcqContextDoc&) { Settings().XWidth = 0; }, "Monitor buffer too small! (0 rows)"},
        {"a missing HDD folder",
         [](AcqContextDoc& d) { d.m_Conds[0]->HDD_Rec_Folder += "/missing"; },
         "Folder does not exist!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        c.setup(doc);
        // The first two cases expect the same text, so a message left from the one before would
        // hide a missing one.
        ui.ClearMessages();
        EXPECT_FALSE(doc.StartAcquisition(AcqMode::Armed, true));
        EXPECT_TRUE(ui.Saw(c.message)) << ::testing::PrintToString(ui.Texts());
        EXPECT_FALSE(doc.IsAcquiring());
        // A refused start must not reset the time axis of the chart. Other hints are not checked.
        EXPECT_TRUE(std::find(doc.hints.begin(), doc.hints.end(), CDocCore::kHintResetTimeAxis) == doc.hints.end());
    }
}

TEST_F(AcqRefusal, ArmingThatTheRecorderRefusesLeavesNoContext)
{
    // The setup from Prepare passes every check made beforehand, so this failure comes from the
    // recorder call itself.
    EXPECT_FALSE(doc.StartAcquisition(AcqMode::Armed, true));
    EXPECT_TRUE(ui.Saw("Start ARMED failed! 0"));
    EXPECT_FALSE(doc.IsAcquiring());
    // The sizes were worked out: the monitor buffer is there for the next try.
    ASSERT_NE(doc.m_pMonitorBuf, nullptr);
    // Counts the two channels that are on, not the four in the list.
    EXPECT_EQ(doc.m_pMonitorBuf->GetChannels(), 2);
    ui.ClearMessages();
    // A second start on the same document, which also shows that the refused one left nothing
    // behind that blocks it.
    EXPECT_FALSE(doc.StartAcquisition(AcqMode::Remote, true));
    EXPECT_TRUE(ui.Saw("Set Remote failed! 0"));
}

TEST_F(AcqRefusal, IndicesAreResolvedBeforeTheRecordersAreAsked)
{
    CRecCnd& c = *doc.m_Conds[0];   // slot 1 channels 0-3, the first two on
    // Position 4 in the list. Data indices count only channels that are on, so positions 0, 1 and
    // 4 get 0, 1 and 2, while 2 and 3 have none.
    c.m_Channels.push_back(Channel(1, 4, 1));
    // Numbers 10 to 14 differ from both position and data index, so mixing up any two of them
    // shows in the checks.
    for (std::size_t i = 0; i < c.m_Channels.size(); ++i) c.m_Channels[i]->m_ChNo = static_cast<std::int16_t>(10 + i);
    c.HDD_LVL_TRG = 1;
    c.m_Channels[1]->HDD_LVLTRG = CTrgCh::UP;
    c.m_Channels[1]->HDD_LVLVAL = 1.5;
    c.m_Channels[2]->HDD_LVLTRG = CTrgCh::ABS;   // off: no trigger
    c.m_Channels[4]->HDD_LVLTRG = CTrgCh::DOWN;
    c.m_Channels[4]->HDD_LVLVAL = -2.0;
    // Channel number 11 is position 1, which is on and resolves to data index 1. The stop entry's
    // number 12 is position 2, which is off and resolves to -1.
    c.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(11, "", 99, 0, 0.0, 0.0, 0, 0));
    c.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(12, "", 99, 0, 0.0, 0.0, 0, 0));
    // Stands for state left from an earlier run. Arming must put the latch back to 0 and the run
    // count to -1.
    c.m_AdvStartList[0]->m_Latch = 1;
    c.m_AdvStartList[0]->m_RunCount = 5;
    c.m_MonitorList.push_back(std::make_unique<CMonitorCh>(14, "", 99, 0, 0.0, 0.0, 0, 0));
    c.CALC = 1;
    c.m_CalcCh[0].ON = 1;
    // PARAM holds positions counted from 1: 2 means list position 1 with data index 1, and 3 means
    // position 2, which is off and gives -1.
    c.m_CalcCh[0].PARAM = {2, 3, 0, 0};    // channel 2 (on) and channel 3 (off)
    c.m_CalcCh[1].ON = 1;
    // Positions run from 1 to 5 here, so 0 and 99 both resolve to -1 instead of reading outside
    // the list.
    c.m_CalcCh[1].PARAM = {0, 99, 0, 0};   // positions outside the list
    c.m_CalcCh[2].PARAM = {1, 1, 0, 0};    // off: left as it is
    c.m_CalcCh[2].m_DataIndex1 = 7;
    const int savedRelay = Settings().NI6525_Enabled;
    Settings().NI6525_Enabled = 1;

    // The start fails only at the recorder, after the indices were written into the condition, so
    // they can be checked without a recorder.
    EXPECT_FALSE(doc.StartAcquisition(AcqMode::Armed, true));
    EXPECT_TRUE(ui.Saw("Start ARMED failed! 0"));
    // Three channels carry a trigger setting, but the one at position 2 is off and is skipped.
    ASSERT_EQ(c.m_TrgList.size(), 2u);
    EXPECT_EQ(c.m_TrgList[0]->m_DataIndex, 1);
    EXPECT_EQ(c.m_TrgList[0]->m_Kind, CTrgCh::UP);
    EXPECT_EQ(c.m_TrgList[0]->m_Level, 1.5);
    EXPECT_EQ(c.m_TrgList[1]->m_DataIndex, 2);
    EXPECT_EQ(c.m_TrgList[1]->m_Kind, CTrgCh::DOWN);
    EXPECT_EQ(c.m_AdvStartList[0]->m_DataIndex, 1);
    EXPECT_EQ(c.m_AdvStartList[0]->m_Latch, 0);
    EXPECT_EQ(c.m_AdvStartList[0]->m_RunCount, -1);
    EXPECT_EQ(c.m_AdvStopList[0]->m_DataIndex, -1);
    // Number 14 is list position 4 and the third channel that is on, hence 2.
    EXPECT_EQ(c.m_MonitorList[0]->m_DataIndex, 2);
    EXPECT_EQ(c.m_CalcCh[0].m_DataIndex1, 1);
    EXPECT_EQ(c.m_CalcCh[0].m_DataIndex2, -1);
    EXPECT_EQ(c.m_CalcCh[1].m_DataIndex1, -1);
    EXPECT_EQ(c.m_CalcCh[1].m_DataIndex2, -1);
    EXPECT_EQ(c.m_CalcCh[2].m_DataIndex1, 7);

    // Remote control builds no level triggers.
    EXPECT_FALSE(doc.StartAcquisition(AcqMode::Remote, true));
    // The two triggers from the armed attempt must be removed too, not merely left unbuilt.
    EXPECT_TRUE(c.m_TrgList.empty());
    Settings().NI6525_Enabled = savedRelay;
}

// ---- display commands ----------------------------------------------------------------------

TEST(AcqDoc, ChartSlotAndDigitWave)
{
    CScriptedUi ui;
    AcqContextDoc doc;
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    CRecCnd& c = *doc.m_Conds[0];
    c.m_Channels.push_back(Channel(1, 0, 1, 1, 1));
    c.m_Channels.push_back(Channel(1, 1, 1, 0, 0));
    c.m_Channels.push_back(Channel(3, 0, 1, 1, 0));
    c.m_Channels.push_back(Channel(4, 0, 0, 1, 0));   // off: not touched
    EXPECT_TRUE(doc.CommandUi(ID_CHART_SLOT1).enabled);
    // One channel of the slot with GRP set is enough for the check mark; the other has GRP 0.
    EXPECT_TRUE(doc.CommandUi(ID_CHART_SLOT1).checked);
    EXPECT_FALSE(doc.CommandUi(ID_CHART_SLOT1 + 1).enabled);
    EXPECT_FALSE(doc.CommandUi(ID_CHART_SLOT1 + 3).enabled);   // slot 4 has no ON channel
    // The slot counts as shown, so the first run clears it and the second sets it: GRP goes from
    // 1, 0 to 0, 0 and then to 1, 1.
    EXPECT_TRUE(doc.RunCommand(ID_CHART_SLOT1));
    EXPECT_EQ(c.m_Channels[0]->GRP, 0);
    EXPECT_EQ(c.m_Channels[1]->GRP, 0);
    EXPECT_TRUE(doc.RunCommand(ID_CHART_SLOT1));
    EXPECT_EQ(c.m_Channels[0]->GRP, 1);
    EXPECT_EQ(c.m_Channels[1]->GRP, 1);
    EXPECT_FALSE(doc.RunCommand(ID_CHART_SLOT1 + 1));
    // The refused command for slot 2 adds no hint, so there are two and not three.
    EXPECT_EQ(doc.hints, (std::vector<int>{CDocCore::kHintChannelDisplay, CDocCore::kHintChannelDisplay}));

    // Digit && Wave: mixed flags become all clear; twice gives all set, not the mix.
    doc.hints.clear();
    // Called directly because RunCommand refuses this command without a chart view, as checked
    // below. The flags of the channels that are on go from 1, 0, 0 to all 0, then to all 1.
    doc.OnDigitWave();
    EXPECT_EQ(c.m_Channels[0]->DIGIT, 0);
    EXPECT_EQ(c.m_Channels[2]->DIGIT, 0);
    doc.OnDigitWave();
    EXPECT_EQ(c.m_Channels[0]->DIGIT, 1);
    EXPECT_EQ(c.m_Channels[1]->DIGIT, 1);
    EXPECT_EQ(c.m_Channels[2]->DIGIT, 1);
    EXPECT_EQ(c.m_Channels[3]->DIGIT, 0);
    doc.OnDigitWave();
    EXPECT_EQ(c.m_Channels[0]->DIGIT, 0);
    EXPECT_EQ(doc.hints, std::vector<int>(3, CDocCore::kHintDigitWave));
    // Without a chart view the command stays disabled, also when run as a command.
    EXPECT_FALSE(doc.RunCommand(ID_DIGIT_WAVE));

    // With two recorders Chart Slot is disabled and does nothing.
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    EXPECT_FALSE(doc.CommandUi(ID_CHART_SLOT1).enabled);
    // A direct call bypasses the enabled check of RunCommand, so the handler needs its own. Had it
    // toggled, GRP would now be 0.
    doc.OnChartSlot(ID_CHART_SLOT1);
    EXPECT_EQ(c.m_Channels[0]->GRP, 1);
}

TEST(AcqDoc, DisabledCommandsDoNothing)
{
    CScriptedUi ui;
    AcqContextDoc doc;   // offline, nothing loaded
    for (int id : {ID_COMM_GOTO_ARMED, ID_COMM_STOP_ARMED, ID_COMM_REMOTE_CONTROL, ID_COMM_START_HDD_ACQ,
                   ID_COMM_START_CARD_ACQ, ID_COMM_START_HDD_CARD_ACQ, ID_COMM_STOP_ACQ, ID_COMM_MARK, ID_COMM_PAUSE,
                   ID_RESET_MAXMIN, ID_COMM_LOAD_CND, ID_COMM_WRITE_CND, ID_COMM_BALANCE_ALL, ID_COMM_RTC})
        EXPECT_FALSE(doc.RunCommand(id)) << id;
    EXPECT_TRUE(doc.hints.empty());
    // A disabled command is refused silently, with no message to the user.
    EXPECT_EQ(ui.MessageCount(), 0u);
    // Opening this window needs no recorder, so it still runs. It also shows that RunCommand does
    // not simply refuse everything.
    EXPECT_TRUE(doc.RunCommand(ID_WINDOW_CONDITION_SETTING));
}

// ---- disarming a set of recorders ----------------------------------------------------------

namespace acqcontext_stop {

// A library whose disarm of recorder h takes g_StopMs[h - 1] and notes when it began.
std::mutex g_Mutex;
// Indexed by handle - 1, like g_Began, and filled anew for each case. Both are guarded by g_Mutex
// because the disarm calls come from several threads.
std::vector<int> g_StopMs;
std::vector<std::chrono::steady_clock::time_point> g_Began;

// A copy of the real table with only StopArmed replaced. It is static because SetKbtApi is given
// its address, which must stay valid while the test runs.
const SKbtApi& SlowStopApi()
{
    static const SKbtApi api = [] {
        SKbtApi a = RealKbtApi();
        a.StopArmed = [](QvHandle h) {
            int ms = 0;
            {
                // The lock ends before the sleep. Held through it, the disarms would run one after
                // another and the timing checks would fail.
                std::lock_guard<std::mutex> lock(g_Mutex);
                g_Began[h - 1] = std::chrono::steady_clock::now();
                ms = g_StopMs[h - 1];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            // Recorder 3 refuses, which is the one failure the test expects, at index 2.
            return h == 3 ? 0 : 1;
        };
        return a;
    }();
    return api;
}

} // namespace acqcontext_stop

// Several recorders are disarmed together, the MASTER first: the others are asked when it
// has answered, or after kMasterFirstWait when it does not; the refusals come in the
// MASTER-first order.
TEST(StopDeviceList, RecordersAreDisarmedTogetherTheMasterFirst)
{
    using namespace acqcontext_stop;
    const SKbtApi* previous = SetKbtApi(&SlowStopApi());
    std::vector<SAcqDevice> devices(4);
    // Handles start at 1, so that handle - 1 gives the place in the list and in the two tables.
    for (std::size_t i = 0; i < devices.size(); ++i) devices[i].handle = static_cast<QvHandle>(i + 1);
    // The MASTER is not the first in the list, so going first has to come from the flag and not
    // from the position.
    devices[1].master = true;
    struct Case {
        const char* name;
        int masterMs;
        int otherMs;
    };
    for (const Case& c : {Case{"a MASTER that answers", 200, 600}, Case{"a MASTER that does not", 1800, 600}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(g_Mutex);
            g_StopMs = {c.otherMs, c.masterMs, c.otherMs, c.otherMs};
            g_Began.assign(4, {});
        }
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<SDeviceFailure> failures = StopDeviceList(devices, DeviceCmd::Arm);
        const auto took = std::chrono::steady_clock::now() - t0;
        // Only the refusal of handle 3 is reported. A MASTER that answers late is still a success,
        // not a failure.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].index, 2);
        std::lock_guard<std::mutex> lock(g_Mutex);
        // Worked out from the noted start plus the set delay, since the disarm does not record its
        // end.
        const auto masterDone = g_Began[1] + std::chrono::milliseconds(c.masterMs);
        for (std::size_t i : {0u, 2u, 3u}) {
            // (the wait for the MASTER starts a moment before its thread notes its start)
            EXPECT_GE(g_Began[i] + 50ms, std::min(masterDone, g_Began[1] + kMasterFirstWait)) << i;
            // The 500ms allows for slow thread starts on a loaded machine.
            EXPECT_LT(g_Began[i], g_Began[1] + kMasterFirstWait + 500ms) << i;
        }
        // Together: the time of the slowest, not the sum.
        const auto slowest = std::max(std::chrono::milliseconds(c.masterMs),
                                      std::min(std::chrono::milliseconds(c.masterMs), kMasterFirstWait) +
                                          std::chrono::milliseconds(c.otherMs));
        // In the first case the others start at about 200ms and take 600ms, so the slowest ends
        // near 800ms and the limit is 1500ms. One after another, the four would need 2000ms.
        EXPECT_LT(took, slowest + 700ms);
    }
    SetKbtApi(previous);
}
