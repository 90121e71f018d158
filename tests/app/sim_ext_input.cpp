// The external inputs during an acquisition of one simulated recorder, through the stand-in
// USB input library: input 1 starts recording, both pause, input 2 stops; unchanged inputs
// post nothing; a failing read or open, or no library, leaves the acquisition running;
// Stop ARMED wakes the input worker from a long period; two documents stop apart. And the
// relay attached at arming with Watch Dog Start.
#include "app/logic/AppSettings.h"
#include "tests/app/FakeUsbLib.h"
#include "tests/app/HddSimFixture.h"

#include <algorithm>

using namespace qvres;
using namespace std::chrono_literals;

namespace {

using A = ExtInputAction;

// A document that records the external-input actions it receives (then runs them).
class ExtDoc : public hddsim::HddSimDoc {
public:
    void OnExtInput(ExtInputAction action) override
    {
        actions.push_back(action);
        CDocCore::OnExtInput(action);
    }
    std::vector<A> actions;
};

class ExtSim : public hddsim::HddSim {
protected:
    void SetUp() override
    {
        HddSim::SetUp();
        saved = Settings();
        Settings().External_Signal = 1;
    }
    void TearDown() override
    {
        extDocs.clear();
        Settings().External_Signal = saved.External_Signal;
        Settings().NI6525_Enabled = saved.NI6525_Enabled;
        Settings().NI6525_DeviceName = saved.NI6525_DeviceName;
        HddSim::TearDown();
    }

    // A document of one recorder at 1 kHz reading the stand-in library every 2 ms.
    ExtDoc& OpenExt(const std::string& address)
    {
        Sim(address);
        extDocs.push_back(std::make_unique<ExtDoc>());
        ExtDoc& doc = *extDocs.back();
        doc.m_DataFolder = folder.string();
        doc.m_nStopSettleMs = 20;
        doc.m_ExtInputLibPath = FakeUsbLib::Path();
        doc.m_ExtInputPeriod = 2ms;
        EXPECT_TRUE(doc.OpenRecorders({address}));
        for (auto& c : doc.m_Conds) {
            c->HDD_Rec_Folder = (folder / "rec").string();
            c->BASE_FILE_NAME = "T";
            c->HDD_RecFile_Ext = 1;
            c->RATE = "1kHz";
            c->SYNC = CRecCnd::SyncSingle;
            c->m_Modified = 1;
        }
        doc.MakeNextFileName();
        return doc;
    }

    // The library has been read `reads` more times, and what those reads posted has reached
    // the documents.
    bool Settle(long reads = 4)
    {
        const long target = fake.Calls(FakeUsbLib::Read) + reads;
        const bool ok = Pump([&] { return fake.Calls(FakeUsbLib::Read) >= target; });
        ui.RunPendingCalls();
        return ok;
    }

    static bool Recording(const CDocCore& doc) { return doc.IsDataFileOpen(); }

    FakeUsbLib fake;
    AppSettings saved;
    std::vector<std::unique_ptr<ExtDoc>> extDocs;
};

} // namespace

TEST_F(ExtSim, Input1StartsBothPauseInput2Stops)
{
    ExtDoc& doc = OpenExt("127.0.0.2");
    ASSERT_TRUE(Arm(doc));
    ASSERT_NE(doc.m_pThreadInfo->GetExtInput(), nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(doc.actions.empty());

    fake.SetInputs(1, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(doc.actions, std::vector<A>{A::StartHdd});
    ASSERT_TRUE(Pump([&] { return Recording(doc); }));
    ASSERT_TRUE(WaitRows(doc, 100));
    // Inputs that stay as they are post nothing, however long.
    ASSERT_TRUE(Settle(40));
    EXPECT_EQ(doc.actions.size(), 1u);
    EXPECT_FALSE(doc.m_pThreadInfo->m_bPaused.load());

    fake.SetInputs(1, 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(doc.actions, (std::vector<A>{A::StartHdd, A::Pause}));
    EXPECT_TRUE(doc.m_pThreadInfo->m_bPaused.load());
    EXPECT_TRUE(doc.Logged("Pause"));

    fake.SetInputs(0, 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(doc.actions, (std::vector<A>{A::StartHdd, A::Pause, A::StopAcq}));
    EXPECT_FALSE(Recording(doc));
    EXPECT_TRUE(doc.Logged("Stopped HDD Record"));
    EXPECT_EQ(Files(".hdr").size(), 1u);

    fake.SetInputs(0, 0);
    ASSERT_TRUE(Settle(10));
    EXPECT_EQ(doc.actions.size(), 3u);
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 1);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
}

TEST_F(ExtSim, AFailingReadIsIgnored)
{
    ExtDoc& doc = OpenExt("127.0.0.3");
    fake.SetReadResult(1);
    fake.SetInputs(1, 0);
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(Settle(10));
    EXPECT_TRUE(doc.actions.empty());
    EXPECT_FALSE(Recording(doc));
    fake.SetReadResult(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(doc.actions, std::vector<A>{A::StartHdd});
    ASSERT_TRUE(Pump([&] { return Recording(doc); }));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
}

TEST_F(ExtSim, AFailingOpenEndsTheWorkerAndTheAcquisitionRuns)
{
    ExtDoc& doc = OpenExt("127.0.0.4");
    fake.SetOpenResult(7);
    ASSERT_TRUE(Arm(doc));
    CExtInputWorker* worker = doc.m_pThreadInfo->GetExtInput();
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitEnded(20s));
    EXPECT_EQ(worker->GetEnd(), ExtInputEnd::OpenFailed);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 1);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Read), 0);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 0);
    ASSERT_TRUE(Pump([&] { return doc.Logged("USB input device not opened! (7)"); }));
    // Said once in the log, no message box; the acquisition goes on.
    EXPECT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(Pump([&] { return Recording(doc); }));
    ASSERT_TRUE(WaitRows(doc, 100));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "USB input device not opened! (7)"), 1);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 0);
    EXPECT_EQ(ui.MessageCount(), 1u);   // only the question about sending the condition
}

TEST_F(ExtSim, WithoutTheLibraryTheAcquisitionRuns)
{
    ExtDoc& doc = OpenExt("127.0.0.5");
    doc.m_ExtInputLibPath = (folder / "libtusbsin.so").string();   // not there
    ASSERT_TRUE(Arm(doc));
    CExtInputWorker* worker = doc.m_pThreadInfo->GetExtInput();
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitEnded(20s));
    EXPECT_EQ(worker->GetEnd(), ExtInputEnd::NoLibrary);
    EXPECT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(Pump([&] { return Recording(doc); }));
    ASSERT_TRUE(WaitRows(doc, 100));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    EXPECT_EQ(Files(".hdr").size(), 1u);
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 0);
}

// The period is far longer than the test's time-out: Stop ARMED returns only because the
// worker wakes on its acquisition's stop flag.
TEST_F(ExtSim, StopArmedWakesTheInputWorker)
{
    ExtDoc& doc = OpenExt("127.0.0.6");
    doc.m_ExtInputPeriod = std::chrono::hours(2);
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(Pump([&] { return fake.Calls(FakeUsbLib::Read) >= 1; }));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
}

TEST_F(ExtSim, TwoDocumentsStopApart)
{
    ExtDoc& a = OpenExt("127.0.0.7");
    ExtDoc& b = OpenExt("127.0.0.8");
    ASSERT_TRUE(Arm(a));
    ASSERT_TRUE(Arm(b));
    ASSERT_TRUE(Pump([&] { return fake.Calls(FakeUsbLib::Open) == 2; }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(a.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(a.IsAcquiring());
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 1);
    // The other document's worker still reads, and its inputs still reach it alone.
    CExtInputWorker* worker = b.m_pThreadInfo->GetExtInput();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->GetEnd(), ExtInputEnd::Running);
    fake.SetInputs(1, 0);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(a.actions.empty());
    EXPECT_EQ(b.actions, std::vector<A>{A::StartHdd});
    ASSERT_TRUE(Pump([&] { return Recording(b); }));
    EXPECT_TRUE(b.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_EQ(fake.Calls(FakeUsbLib::Close), 2);
}

TEST_F(ExtSim, RelayIsAttachedAtArmingForWatchDogStart)
{
    Settings().External_Signal = 0;
    ExtDoc& doc = OpenExt("127.0.0.9");
    CRecCnd& c = *doc.m_Conds[0];
    const auto on = std::find_if(c.m_Channels.begin(), c.m_Channels.end(), [](const auto& ch) { return ch->ON; });
    ASSERT_NE(on, c.m_Channels.end());
    c.m_MonitorList.push_back(
        std::make_unique<CMonitorCh>(static_cast<std::uint16_t>((*on)->GetDispChNo()), "", -1, 0, 0.0, 0.0, 0, 0));
    c.DOG_TIMER = {4000, 0, 7};

    // Relay not enabled: nothing attached.
    Settings().NI6525_Enabled = 0;
    ASSERT_TRUE(Arm(doc));
    EXPECT_EQ(doc.m_pThreadInfo->GetExtInput(), nullptr);   // External_Signal off
    EXPECT_FALSE(doc.m_pThreadInfo->IsRelayAttached());
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_WATCHDOG_START));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));

    Settings().NI6525_Enabled = 1;
    Settings().NI6525_DeviceName = "Dev1";
    ASSERT_TRUE(Arm(doc));
    EXPECT_EQ(doc.m_pThreadInfo->m_pRelay, Settings().NI6525);
    EXPECT_EQ(doc.m_pThreadInfo->m_nRelayValue, 7);
    EXPECT_TRUE(doc.RunCommand(ID_COMM_WATCHDOG_START));
    EXPECT_TRUE(doc.Logged("NI-6525 (Dev1) does not exist!"));
    EXPECT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_EQ(fake.Calls(FakeUsbLib::Open), 0);
}
