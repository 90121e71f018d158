// HDD recording of simulated recorders through the real library, proven by the recording
// verifier: every streamed frame once, in order, aligned across recorders; pre-trigger
// rows running on; parts joining; pauses honoured; calculated words right. Faults of the
// stream, the disk and the worker's pace lose none of the rows already recorded; a full
// disk and a program killed while it records leave a header that names right rows.
#include "HddSimFixture.h"

#include "app/logic/HddRecovery.h"
#include "datafiles/AcqFileList.h"
#include "datafiles/Attribute.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <optional>
#include <random>

using namespace hddsim;
using namespace qvres;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

std::vector<int> Roles(std::size_t n)
{
    std::vector<int> r(n, CRecCnd::SyncSlave);
    if (n == 1) r[0] = CRecCnd::SyncSingle;
    else r[0] = CRecCnd::SyncMaster;
    return r;
}

} // namespace

TEST_F(HddSim, OneRecorderEightChannelsAt1kHz)
{
    Sim("127.0.0.101", 8);
    HddSimDoc& doc = Open({"127.0.0.101"}, {CRecCnd::SyncSingle}, "1kHz");
    ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
    PumpFor(300ms);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(Pump([&] { return doc.Logged("Start HDD Record"); }));
    EXPECT_FALSE(doc.paneTexts.empty());
    EXPECT_EQ(doc.paneTexts.back(), "ACQ ... (T_00001.hdr)");
    ASSERT_TRUE(WaitRows(doc, 2000));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    EXPECT_TRUE(doc.Logged("Stopped HDD Record"));
    EXPECT_EQ(doc.paneTexts.back(), "ACQ OK ! (T_00001.hdr)");
    EXPECT_EQ(doc.m_NextBaseName, "T_00002");
    EXPECT_EQ(doc.m_MaxMinPending, 1);
    doc.OnCommStopArmed();
    EXPECT_EQ(Files(".hdr"), std::vector<std::string>{"T_00001.hdr"});
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_GE(r.rows, 2000u);
    EXPECT_EQ(r.preRows, 0);
    EXPECT_EQ(ui.MessageCount(), 1u) << ::testing::PrintToString(ui.Texts());
}

// Four recorders of 32 channels: at 12.8 kHz (0.82 MB/s each) and at 51.2 kHz (3.3 MB/s
// each, above the recorders' streaming budget: the warning is answered). Nothing is lost.
// Under ThreadSanitizer, which slows the reading side several times over, the recorders
// stream at a quarter of real time: there the test is about the four streams' threads,
// and the instrumented build on a loaded machine cannot keep up with 13 MB/s.
TEST_F(HddSim, FourRecordersOf32ChannelsAt12k8And51k2)
{
#if defined(__SANITIZE_THREAD__)
    constexpr double kSpeed = 0.25;
#else
    constexpr double kSpeed = 1.0;
#endif
    const std::vector<std::string> addresses = {"127.0.0.111", "127.0.0.112", "127.0.0.113", "127.0.0.114"};
    for (const auto& a : addresses) Sim(a, 32, 0, kSpeed);
    HddSimDoc& doc = Open(addresses, Roles(4), "12.8kHz");
    for (const char* rate : {"12.8kHz", "51.2kHz"}) {
        SCOPED_TRACE(rate);
        for (auto& c : doc.m_Conds) {
            c->RATE = rate;
            c->m_Modified = 1;
        }
        ui.ClearMessages();
        ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
        const bool fast = std::string(rate) == "51.2kHz";
        EXPECT_EQ(ui.Saw("Warning:Memory Overflow!"), fast);
        ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
        ASSERT_TRUE(WaitRows(doc, fast ? 150000 : 38400));
        ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
        doc.OnCommStopArmed();
        const SVerifyResult r = Verify(doc, FirstHeader(doc));
        ExpectClean(r);
        for (const auto& s : sims)
            for (const auto& a : s->armings()) EXPECT_FALSE(a.streamFailed);
    }
    for (const auto& d : doc.m_Devices) EXPECT_EQ(KbtGetRealDataLost(d->m_Handle), 0);
}

TEST_F(HddSim, TenthOfAHertzWithSubSampling)
{
    Sim("127.0.0.121", 8, 0, 50.0);
    HddSimDoc& doc = Open({"127.0.0.121"}, {CRecCnd::SyncSingle}, "0.1Hz");
    doc.m_Conds[0]->SUB_SAMP = 2;
    ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 6));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    const SVerifyResult r = Verify(doc, FirstHeader(doc), 6);
    ExpectClean(r);
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(FirstHeader(doc), lines), "");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INTERVAL 60.000"), lines.end());
}

// A level trigger at a chosen frame: the pre-trigger second first, the trigger frame its
// last row, then the recording.
TEST_F(HddSim, LevelTriggerStartsAtTheChosenFrameWithPreTriggerRows)
{
    Sim("127.0.0.131", 8);
    HddSimDoc& doc = Open({"127.0.0.131"}, {CRecCnd::SyncSingle}, "1kHz");
    CRecCnd& c = *doc.m_Conds[0];
    c.HDD_LVL_TRG = 1;
    c.HDD_PRE_TIME = 1;
    CChCnd& ch = *c.m_Channels[0];
    ch.HDD_LVLTRG = CTrgCh::UP;
    ch.HDD_LVLVAL = ch.RawToPhysical(3000);
    ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
    ASSERT_TRUE(Pump([&] { return doc.Logged("Start HDD Record"); }));
    ASSERT_TRUE(WaitRows(doc, 500));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_EQ(r.preRows, 1000);
    EXPECT_EQ(r.firstK, 3000u - 999u);
    EXPECT_EQ(doc.m_nPreTrgCount, 1000);
}

TEST_F(HddSim, RemoteStateTwoRecordsAndStateOneStops)
{
    qvsim::SimRecorder& master = Sim("127.0.0.141", 8);
    qvsim::SimRecorder& slave = Sim("127.0.0.142", 8);
    HddSimDoc& doc = Open({"127.0.0.141", "127.0.0.142"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}, "1kHz");
    ui.Answer("may be modified", MsgResult::Yes);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_REMOTE_CONTROL));
    // One remote start input wired to both recorders: START arms and records.
    ASSERT_TRUE(slave.remote_start());
    ASSERT_TRUE(master.remote_start());
    ASSERT_TRUE(Pump([&] { return doc.IsDataFileOpen(); }));
    ASSERT_TRUE(WaitRows(doc, 1500));
    ASSERT_TRUE(master.remote_stop());
    ASSERT_TRUE(slave.remote_stop());
    ASSERT_TRUE(Pump([&] { return !doc.IsDataFileOpen() && doc.Logged("Stopped HDD Record"); }));
    ASSERT_TRUE(master.remote_disarm());
    ASSERT_TRUE(slave.remote_disarm());
    ASSERT_TRUE(Pump([&] { return doc.IsCommandEnabled(ID_COMM_STOP_ARMED); }));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    ExpectClean(Verify(doc, FirstHeader(doc)));
}

// The remote inputs disarm the recorders and arm them again within one Remote Control
// session: the second arming's streams start afresh and are recorded as such, no gap is
// made of the counters the library starts again.
TEST_F(HddSim, RemoteDisarmAndArmAgainWithinOneSession)
{
    qvsim::SimRecorder& master = Sim("127.0.0.143", 8);
    qvsim::SimRecorder& slave = Sim("127.0.0.144", 8);
    HddSimDoc& doc = Open({"127.0.0.143", "127.0.0.144"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}, "1kHz");
    ui.Answer("may be modified", MsgResult::Yes);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_REMOTE_CONTROL));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(slave.remote_start());
        ASSERT_TRUE(master.remote_start());
        const std::string name = round == 0 ? "T_00001" : "T_00002";
        ASSERT_TRUE(Pump([&] { return doc.IsDataFileOpen() && doc.m_RecBasePath.find(name) != std::string::npos; }));
        ASSERT_TRUE(WaitRows(doc, 800)) << doc.m_pThreadInfo->m_SamplesWritten.load() << " rows; "
                                        << ::testing::PrintToString(doc.log);
        ASSERT_TRUE(master.remote_stop());
        ASSERT_TRUE(slave.remote_stop());
        ASSERT_TRUE(Pump([&] { return !doc.IsDataFileOpen(); }));
        ASSERT_TRUE(master.remote_disarm());
        ASSERT_TRUE(slave.remote_disarm());
        // As the user sees it on the panes: both recorders idle before they are armed again
        // (an arming the status reads never saw end is no new arming to the library).
        ASSERT_TRUE(Pump([&] {
            return doc.IsCommandEnabled(ID_COMM_STOP_ARMED) && doc.m_RecorderStates.size() == 2 &&
                   doc.m_RecorderStates[0] == 0 && doc.m_RecorderStates[1] == 0;
        }));
    }
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(doc.LoggedStart("DATA LOST: ")) << ::testing::PrintToString(doc.log);
    ASSERT_EQ(Files(".hdr"), (std::vector<std::string>{"T_00001.hdr", "T_00002.hdr"}));
    for (const char* name : {"T_00001.hdr", "T_00002.hdr"}) {
        const SVerifyResult r = Verify(doc, (folder / "rec" / name).string());
        ExpectClean(r);
        EXPECT_GE(r.rows, 800u);
    }
}

// Pause and Restart by the Pause command and by Start HDDACQ during the recording; a mark
// by the memo dialog's OK, none by its Cancel.
TEST_F(HddSim, PausesAndMarksAreInTheHeaderAndHonoured)
{
    Sim("127.0.0.151", 8);
    HddSimDoc& doc = Open({"127.0.0.151"}, {CRecCnd::SyncSingle}, "1kHz");
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 500));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_PAUSE));
    PumpFor(400ms);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_PAUSE));
    ASSERT_TRUE(WaitRows(doc, doc.m_pThreadInfo->m_SamplesWritten.load() + 300));
    doc.memoAnswer = "valve open";
    ASSERT_TRUE(doc.RunCommand(ID_COMM_MARK));
    doc.memoAnswer.clear();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_MARK));   // Cancel
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));   // pauses
    EXPECT_TRUE(doc.m_pThreadInfo->m_bPaused.load());
    PumpFor(400ms);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));   // restarts
    ASSERT_TRUE(WaitRows(doc, doc.m_pThreadInfo->m_SamplesWritten.load() + 300));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    EXPECT_TRUE(doc.Logged("MARK: valve open"));
    EXPECT_EQ(std::count_if(doc.log.begin(), doc.log.end(), [](const std::string& l) { return l.rfind("MARK: ", 0) == 0; }), 1);
    EXPECT_EQ(doc.asked.size(), 2u);
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_EQ(r.pausesHonoured, 2u);
    ASSERT_EQ(r.pauses.size(), 2u);
    ASSERT_EQ(r.marks.size(), 1u);
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(FirstHeader(doc), lines), "");
    bool markLine = false;
    for (const auto& l : lines) markLine = markLine || (l.rfind("MARK ", 0) == 0 && l.find(",,valve open") != std::string::npos);
    EXPECT_TRUE(markLine);
}

// HDD_POST_TIME 2 at 1 kHz: exactly 2000 rows, then the recording stops by itself.
TEST_F(HddSim, TimeLimitGivesExactlyItsRows)
{
    Sim("127.0.0.161", 8);
    HddSimDoc& doc = Open({"127.0.0.161"}, {CRecCnd::SyncSingle}, "1kHz");
    doc.m_Conds[0]->HDD_POST_TIME = 2;
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(Pump([&] { return doc.Logged("Stopped HDD Record"); }));
    EXPECT_FALSE(doc.IsDataFileOpen());
    doc.OnCommStopArmed();
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_EQ(r.rows, 2000u);
    EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), "Stopped HDD Record"), 1);
}

// Parts of 1 MiB: each with its header, joining without a gap.
TEST_F(HddSim, SplitIntoPartsAtAThreshold)
{
    Sim("127.0.0.171", 32);
    HddSimDoc& doc = Open({"127.0.0.171"}, {CRecCnd::SyncSingle}, "12.8kHz");
    doc.m_nSplitBytes = 1u << 20;
    doc.m_Conds[0]->HDD_PRE_TIME = 1;
    ASSERT_TRUE(Arm(doc));
    PumpFor(1200ms);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 40000));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_GE(r.parts, 3u);
    EXPECT_EQ(r.preRows, 12800);
    for (const auto& e : fs::directory_iterator(folder / "rec")) {
        if (e.path().extension() == ".dat") {
            EXPECT_LE(fs::file_size(e.path()), 1u << 20) << e.path();
        }
    }
    EXPECT_EQ(doc.m_nRecParts, static_cast<int>(r.parts));
}

// The UI thread takes no message for 3 s: the file has no gap, and the compression buffer
// (seconds of display rows) kept every monitor row, so none is logged as dropped (a buffer
// that runs full counts and logs them: Acq.SingleArmsMonitorsAndStops).
TEST_F(HddSim, BlockedUiLosesNoRecordedRow)
{
    Sim("127.0.0.181", 8);
    HddSimDoc& doc = Open({"127.0.0.181"}, {CRecCnd::SyncSingle}, "1kHz");
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 300));
    std::this_thread::sleep_for(3s);
    PumpFor(500ms);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    EXPECT_FALSE(doc.LoggedStart("Monitor rows dropped: "));
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_GE(r.rows, 3300u);
}

// Blocks of odd length (a pad byte the library drops) keep every frame in step.
TEST_F(HddSim, OddLengthBlocks)
{
    qvsim::SimRecorder& rec = Sim("127.0.0.191", 8);
    rec.faults().add(SimFault::On(SimFaultKind::OddLength).Permanent());
    HddSimDoc& doc = Open({"127.0.0.191"}, {CRecCnd::SyncSingle}, "1kHz");
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 1500));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    ExpectClean(Verify(doc, FirstHeader(doc)));
}

// One recorder's stream ends while the other goes on: the recording is closed with its
// header, the acquisition stopped with a message naming the recorder.
TEST_F(HddSim, AStreamThatEndsStopsTheAcquisition)
{
    Sim("127.0.0.201", 8);
    qvsim::SimRecorder& slave = Sim("127.0.0.202", 8);
    HddSimDoc& doc = Open({"127.0.0.201", "127.0.0.202"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}, "1kHz");
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 500));
    slave.faults().add(SimFault::On(SimFaultKind::EndBlockWithoutDisarm));
    ASSERT_TRUE(Pump([&] { return !doc.IsAcquiring(); }));
    ASSERT_EQ(doc.ended, std::vector<AcqEndReason>{AcqEndReason::StreamError});
    EXPECT_TRUE(ui.Saw("127.0.0.202")) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(doc.LoggedStart("Stopped HDD Record"));
    ASSERT_FALSE(doc.m_HdrPath.empty());
    ExpectClean(Verify(doc, FirstHeader(doc)));
    EXPECT_EQ(slave.statusWord() & 1u, 0u);
}

// The faults of a single recorder's stream, armed only and while recording, are told within
// 30 s: one log line and one message naming the recorder and the cause; the recording is
// closed with its header and holds every frame the recorder sent before the fault; the
// state pane shows HDD ACQ no more. The recorders run side by side (the progress window
// keeps the other documents' messages going, as the program's does).
class HddStreamFault : public HddSim {
protected:
    struct SFaultCase {
        const char* name;
        std::function<void(qvsim::SimRecorder&)> inject;
        std::uint32_t commandTimeout;
        const char* cause;   // after the recorder's address
    };
    static std::function<void(qvsim::SimRecorder&)> AddFault(SimFault f)
    {
        return [f](qvsim::SimRecorder& r) { r.faults().add(f); };
    }

    void ExpectEveryFaultTold(const std::vector<SFaultCase>& faults)
    {
        ui.SetPumpInProgress(true);
        struct SRun {
            std::string name;
            std::string address;
            bool recording = false;
            const SFaultCase* fault = nullptr;
            qvsim::SimRecorder* sim = nullptr;
            HddSimDoc* doc = nullptr;
        };
        std::vector<SRun> runs;
        int host = 10;
        for (const SFaultCase& f : faults)
            for (bool recording : {false, true}) {
                SRun r;
                r.name = std::string(f.name) + (recording ? ", recording" : ", armed only");
                r.address = "127.0.1." + std::to_string(host++);
                r.recording = recording;
                r.fault = &f;
                r.sim = &Sim(r.address, 8, 0, 1.0, false);
                CDevice::SetOpenTimeout(f.commandTimeout);
                r.doc = &Open({r.address}, {CRecCnd::SyncSingle}, "1kHz");
                // A folder of its own, so that its files are its own.
                const fs::path own = folder / "rec" / std::to_string(host);
                fs::create_directories(own);
                r.doc->m_Conds[0]->HDD_Rec_Folder = own.string();
                r.doc->MakeNextFileName();
                runs.push_back(r);
            }
        CDevice::SetOpenTimeout(5);
        for (SRun& r : runs) {
            SCOPED_TRACE(r.name);
            ASSERT_TRUE(Arm(*r.doc)) << ::testing::PrintToString(ui.Texts());
            if (r.recording) {
                ASSERT_TRUE(r.doc->RunCommand(ID_COMM_START_HDD_ACQ));
            }
        }
        for (SRun& r : runs) {
            SCOPED_TRACE(r.name);
            if (r.recording) {
                ASSERT_TRUE(WaitRows(*r.doc, 300));
            }
        }
        const auto faultAt = std::chrono::steady_clock::now();
        for (SRun& r : runs) r.fault->inject(*r.sim);
        const auto stopped = [](const SRun& r) { return !r.doc->IsAcquiring(); };
        EXPECT_TRUE(Pump([&] { return std::all_of(runs.begin(), runs.end(), stopped); }, 40s));

        for (const SRun& r : runs) {
            SCOPED_TRACE(r.name);
            HddSimDoc& doc = *r.doc;
            const std::string cause = r.fault->cause;
            const std::string text = (cause.rfind("ended:", 0) == 0 ? "Data stream of " : "Recorder ") + r.address + " " + cause;
            EXPECT_LT(doc.LoggedAt(text) - faultAt, 30s) << ::testing::PrintToString(doc.log);
            std::printf("%s: told after %.1f s\n", r.name.c_str(),
                        std::chrono::duration<double>(doc.LoggedAt(text) - faultAt).count());
            EXPECT_EQ(std::count(doc.log.begin(), doc.log.end(), text), 1) << ::testing::PrintToString(doc.log);
            std::size_t messages = 0;
            for (const std::string& t : ui.Texts()) messages += t.find(r.address + " ") != std::string::npos ? 1 : 0;
            EXPECT_EQ(messages, 1u) << ::testing::PrintToString(ui.Texts());
            EXPECT_TRUE(ui.Saw(text));
            EXPECT_FALSE(doc.IsAcquiring());
            EXPECT_EQ(doc.GetStatePane().text.rfind("HDD ACQ", 0), std::string::npos) << doc.GetStatePane().text;
            EXPECT_EQ(doc.ended, std::vector<AcqEndReason>{AcqEndReason::StreamError});
            if (!r.recording) {
                EXPECT_TRUE(doc.m_HdrPath.empty());
                continue;
            }
            ASSERT_FALSE(doc.m_HdrPath.empty());
            EXPECT_TRUE(doc.LoggedStart("Stopped HDD Record"));
            EXPECT_EQ(doc.paneTexts.back(),
                      "ACQ stopped by an error ! (" + fs::path(doc.m_HdrPath).filename().string() + ")");
            const SVerifyResult v = Verify(doc, FirstHeader(doc));
            ExpectClean(v);
            // Complete up to the fault: the last frame sent whole is the last row.
            ASSERT_FALSE(r.sim->armings().empty());
            EXPECT_EQ(v.lastK + 1, r.sim->armings().back().frames);
        }
    }
};

// The data connection closed (FIN, RST, the recorder's program gone), an end block while
// armed and a block far longer than the recorder can send: told at once.
TEST_F(HddStreamFault, EndsOfTheDataConnectionAreToldAtOnce)
{
    ExpectEveryFaultTold({
        {"FIN", AddFault(SimFault::On(SimFaultKind::TruncateThenFin)), 5, "ended: data connection closed by the recorder."},
        {"RST", AddFault(SimFault::On(SimFaultKind::TruncateThenRst)), 5, "ended: data connection reset by the recorder."},
        {"end block while armed", AddFault(SimFault::On(SimFaultKind::EndBlockWithoutDisarm)), 5,
         "ended: end block although the recorder was not disarmed."},
        {"stopped", [](qvsim::SimRecorder& r) { r.stop(); }, 5, "ended: data connection closed by the recorder."},
        {"huge block of whole frames", AddFault(SimFault::On(SimFaultKind::HugeLength).WithCount(0x7FFFFFF8)), 5,
         "ended: block of 2147483640 bytes, longer than the largest of 16777216 bytes."},
    });
}

// A stall with both connections open and a recorder that vanishes are told when the data
// connection's time-out (20 s) runs out, the latter also with a command time-out longer than
// that; a vanished recorder whose status request times out first is told then.
TEST_F(HddStreamFault, SilencesAreToldWithinThirtySeconds)
{
    ExpectEveryFaultTold({
        {"stall", AddFault(SimFault::On(SimFaultKind::StallBefore).After(300s)), 5, "ended: no data for 20 s."},
        {"vanished", AddFault(SimFault::On(SimFaultKind::Vanish)), 25, "ended: no data for 20 s."},
        {"vanished, status request timing out first", AddFault(SimFault::On(SimFaultKind::Vanish)), 5,
         "reports MZERROR: no answer to its status request, or an error status."},
    });
}

// INT16, INT32 and FLOAT32 channels and two calculated channels on two recorders.
TEST_F(HddSim, WordTypesAndCalculatedChannels)
{
    qvsim::SimRecorder& a = Sim("127.0.0.211", 8);
    qvsim::SimRecorder& b = Sim("127.0.0.212", 8);
    for (qvsim::SimRecorder* r : {&a, &b}) {
        std::lock_guard<std::mutex> lock(r->state().mutex());
        ASSERT_TRUE(r->state().setChannelKind(1, 2, qvsim::SimWordKind::Int32));
        ASSERT_TRUE(r->state().setChannelKind(1, 5, qvsim::SimWordKind::Float32));
    }
    HddSimDoc& doc = Open({"127.0.0.211", "127.0.0.212"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}, "1kHz");
    // The recorders' own condition (1 kHz) stays: sending it would name the 32-bit
    // channels of a voltage card, which no recorder has.
    for (auto& c : doc.m_Conds) {
        c->m_Modified = 0;
        c->m_Channels[2]->DataType = 2;
        c->m_Channels[2]->m_Words = 2;
        c->m_Channels[5]->DataType = 4;
        c->m_Channels[5]->m_Words = 2;
    }
    CRecCnd& c0 = *doc.m_Conds[0];
    c0.CALC = 1;
    c0.m_CalcCh[0].ON = 1;
    c0.m_CalcCh[0].FUNC = CCalcChCnd::FuncNegate;
    c0.m_CalcCh[0].PARAM[0] = 1;
    c0.m_CalcCh[0].m_ScaleMax = 20.0;
    c0.m_CalcCh[0].m_ScaleMin = -20.0;
    c0.m_CalcCh[2].ON = 1;
    c0.m_CalcCh[2].FUNC = CCalcChCnd::FuncRootSquares;
    c0.m_CalcCh[2].PARAM[0] = 2;
    c0.m_CalcCh[2].PARAM[1] = 3;
    c0.m_CalcCh[2].m_ScaleMax = 1.0e6;
    c0.m_CalcCh[2].m_ScaleMin = 0.0;
    ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(doc.GetTotalSampleWords(true), 2 * 10 + 2);
    ASSERT_TRUE(Pump([&] { return !a.armings().empty() && !b.armings().empty(); }));
    EXPECT_EQ(a.armings().back().frameWords, 10);
    EXPECT_EQ(b.armings().back().frameWords, 10);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 1500));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    ExpectClean(Verify(doc, FirstHeader(doc)));
}

// The verifier sees frames the stream skipped or repeated.
TEST_F(HddSim, VerifierReportsSkippedAndRepeatedFrames)
{
    struct Case {
        const char* name;
        SimFaultKind kind;
    };
    for (const Case& c : {Case{"skip", SimFaultKind::SkipFrames}, Case{"duplicate", SimFaultKind::DuplicateFrames}}) {
        SCOPED_TRACE(c.name);
        // The recorder of the case before leaves the sync group.
        for (auto& s : sims) s->stop();
        const std::string address = c.kind == SimFaultKind::SkipFrames ? "127.0.0.221" : "127.0.0.222";
        qvsim::SimRecorder& rec = Sim(address, 8);
        HddSimDoc& doc = Open({address}, {CRecCnd::SyncSingle}, "1kHz");
        ASSERT_TRUE(Arm(doc));
        ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
        ASSERT_TRUE(WaitRows(doc, 300));
        rec.faults().add(SimFault::On(c.kind).WithCount(7));
        ASSERT_TRUE(WaitRows(doc, 1500));
        ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
        doc.OnCommStopArmed();
        const SVerifyResult r = Verify(doc, FirstHeader(doc));
        EXPECT_EQ(r.mismatches, 0u);
        if (c.kind == SimFaultKind::SkipFrames) {
            EXPECT_EQ(r.gaps, 1u);
            EXPECT_EQ(r.skipped, 7u);
            EXPECT_EQ(r.repeated, 0u);
        } else {
            EXPECT_EQ(r.gaps, 0u);
            EXPECT_EQ(r.repeated, 7u);
        }
    }
}

// The disk refuses more bytes: the error is shown once, the rows written keep their
// header, the acquisition stops.
TEST_F(HddSim, WriteFailureKeepsTheRowsWritten)
{
    Sim("127.0.0.231", 8);
    HddSimDoc& doc = Open({"127.0.0.231"}, {CRecCnd::SyncSingle}, "1kHz");
    ASSERT_TRUE(Arm(doc));
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 40000;   // 2500 rows of 16 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    const bool ended = Pump([&] { return !doc.IsAcquiring(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_TRUE(ended);
    ASSERT_EQ(doc.ended, std::vector<AcqEndReason>{AcqEndReason::WriteError});
    ASSERT_EQ(ui.MessageCount(), 2u) << ::testing::PrintToString(ui.Texts());   // the question, the error
    EXPECT_EQ(ui.Messages()[1].icon, MsgIcon::Error);
    EXPECT_NE(doc.paneTexts.back().find("T_00001.hdr"), std::string::npos);
    const SVerifyResult r = Verify(doc, FirstHeader(doc));
    ExpectClean(r);
    EXPECT_EQ(r.rows, 2500u);
}

// The worker stalls 12 s, past the library's 10-s ring: two recordings, each without a
// gap in itself, and a log line that names the gap.
TEST_F(HddSim, StalledWorkerEndsTheRecordingAtTheGap)
{
    Sim("127.0.0.241", 8);
    Sim("127.0.0.242", 8);
    HddSimDoc& doc = Open({"127.0.0.241", "127.0.0.242"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave}, "1kHz");
    auto stall = std::make_shared<std::atomic<bool>>(false);
    doc.m_AcqPassHook = [stall] {
        if (stall->exchange(false)) std::this_thread::sleep_for(12s);
    };
    ASSERT_TRUE(Arm(doc));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    ASSERT_TRUE(WaitRows(doc, 1000));
    *stall = true;
    ASSERT_TRUE(Pump([&] { return doc.LoggedStart("DATA LOST: "); }, 40s));
    ASSERT_TRUE(Pump([&] { return doc.m_RecBasePath.find("T_00002") != std::string::npos; }));
    ASSERT_TRUE(WaitRows(doc, 1000));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    doc.OnCommStopArmed();
    EXPECT_EQ(Files(".hdr"), (std::vector<std::string>{"T_00001.hdr", "T_00002.hdr"}));
    const SVerifyResult first = Verify(doc, (folder / "rec" / "T_00001.hdr").string());
    const SVerifyResult second = Verify(doc, (folder / "rec" / "T_00002.hdr").string());
    ExpectClean(first);
    ExpectClean(second);
    EXPECT_GT(second.firstK, first.lastK + 1);
    for (const auto& l : doc.log)
        if (l.rfind("DATA LOST: ", 0) == 0) std::printf("log: %s\n", l.c_str());
}

namespace sim_hdd_recording {

// A child program's first line on its output that starts with prefix (bounded wait);
// "" when none came.
std::string ReadLineStartingWith(int fd, const std::string& prefix, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string buffer;
    for (;;) {
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1))
            if (buffer.compare(0, prefix.size(), prefix) == 0) return buffer.substr(prefix.size(), nl - prefix.size());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace sim_hdd_recording

// The HDD folder on a disk that is full at once or after about two seconds of 1 kHz x 8
// channels: the acquisition ends with the disk-full message, the header is there and
// names exactly the rows of its ".dat"; making room for it cost whole rows from the end,
// logged and told in that message. (Without a mount the files are limited one by one:
// the header fits then, the test shows only that and is reported as skipped.)
TEST_F(HddSim, FullDiskAtTheStartAndInTheMiddleKeepsTheHeader)
{
    struct SCase {
        const char* name;
        const char* address;
        std::uint64_t bytes;
    };
    const SCase cases[] = {{"full at the start", "127.0.0.65", 4096}, {"full in the middle", "127.0.0.66", 32768}};
    std::string notMounted;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& s : sims) s->stop();   // the recorder of the case before leaves the sync group
        Sim(c.address, 8);
        HddSimDoc& doc = Open({c.address}, {CRecCnd::SyncSingle}, "1kHz");
        CSmallDisk disk(folder.string(), "small", c.bytes);
        doc.m_Conds[0]->HDD_Rec_Folder = disk.Path();
        ui.ClearMessages();
        ASSERT_TRUE(Arm(doc)) << ::testing::PrintToString(ui.Texts());
        std::optional<CFileSizeLimit> limit;
        if (!disk.IsMounted()) limit.emplace(c.bytes);
        ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
        const bool ended = Pump([&] { return !doc.IsAcquiring(); });
        limit.reset();
        ASSERT_TRUE(ended);
        EXPECT_EQ(doc.ended, std::vector<AcqEndReason>{AcqEndReason::WriteError});
        ASSERT_EQ(ui.MessageCount(), 2u) << ::testing::PrintToString(ui.Texts());   // the question, the error
        const SUiMessage error = ui.Messages()[1];
        EXPECT_EQ(error.icon, MsgIcon::Error);
        const std::string hdr = disk.Path() + "/T_00001.hdr";
        const std::string dat = disk.Path() + "/T_00001.dat";
        ASSERT_TRUE(fs::exists(hdr)) << ::testing::PrintToString(doc.log);
        std::vector<std::string> lines;
        ASSERT_EQ(CTextFile::ReadLines(hdr, lines), "");
        std::uint64_t named = 0;
        for (const auto& l : lines)
            if (l.rfind("NUM_SAMPS ", 0) == 0) named = static_cast<std::uint64_t>(std::stoull(l.substr(10)));
        const std::uint64_t bytes = fs::file_size(dat);
        EXPECT_EQ(bytes % 16, 0u);
        EXPECT_EQ(named, bytes / 16);
        std::printf("%s: %llu rows kept and named; message: %s\n", c.name, static_cast<unsigned long long>(named),
                    error.text.c_str());
        for (const auto& l : doc.log) std::printf("  log: %s\n", l.c_str());
        if (named > 0) {
            ExpectClean(Verify(doc, hdr));
            Attribute a;
            ASSERT_EQ(a.Read(hdr), "");
            EXPECT_TRUE(a.IsValid());
        }
        if (!disk.IsMounted()) {
            EXPECT_EQ(named, c.bytes / 16);
            notMounted = disk.WhyNot();
            continue;
        }
        EXPECT_NE(error.text.find("Destination disk drive is full."), std::string::npos);
        if (c.bytes == 4096) {
            // The first header took the only block: no row fits, the header names none.
            EXPECT_EQ(named, 0u);
            EXPECT_TRUE(doc.LoggedStart("T_00001.hdr keeps its last update (0 rows)"));
        } else {
            EXPECT_GT(named, 1000u);
            EXPECT_NE(error.text.find("rows ("), std::string::npos);
            EXPECT_TRUE(doc.LoggedStart("Disk full: "));
            EXPECT_NE(error.text.find(" s) cut from the end of T_00001.dat to make room for T_00001.hdr."),
                      std::string::npos);
            EXPECT_EQ(doc.paneTexts.back(), "ACQ stopped by an error ! (T_00001.hdr)");
        }
    }
    if (!notMounted.empty()) GTEST_SKIP() << "needs a full disk (only the limit per file was checked): " << notMounted;
}

// A recording program killed (SIGKILL) at random moments of its recording: once the next
// start has finished the recording it cut off, its header names every whole row of the
// ".dat" (or, killed before a whole row was written, no row), and every row it names is
// right.
TEST_F(HddSim, KilledAtRandomMomentsTheRecordingOpens)
{
    using namespace sim_hdd_recording;
    constexpr int kKills = 4;
    constexpr int kPeriodMs = 500;
    const unsigned seed = std::random_device{}();
    std::printf("kill moments from seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMs(0, 1600);
    SVerifyRecorder recorder;
    recorder.frameWords = 8;
    int emptyHeaders = 0;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        for (auto& s : sims) s->stop();
        const std::string address = "127.0.0." + std::to_string(61 + i);
        Sim(address, 8);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const std::string log = (folder / ("child" + std::to_string(i) + ".log")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string child = QV_HDD_RECORD_CHILD;
        const std::string recFolder = (folder / "rec").string();
        const std::string period = std::to_string(kPeriodMs);
        char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(address.c_str()),
                        const_cast<char*>(recFolder.c_str()), const_cast<char*>(period.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, child.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(spawned, 0);
        const std::string hdr = ReadLineStartingWith(out[0], "RECORDING ", 30s);
        const int delay = delayMs(rng);
        if (!hdr.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        ASSERT_FALSE(hdr.empty()) << qvtest::ReadWholeFile(log);
        ASSERT_TRUE(WIFSIGNALED(status)) << qvtest::ReadWholeFile(log);

        ASSERT_TRUE(fs::exists(hdr)) << qvtest::ReadWholeFile(log);
        const std::string dat = hdr.substr(0, hdr.size() - 4) + ".dat";
        // The next start finishes a recording cut off before its header named its rows.
        const std::vector<std::string> told = FinishInterruptedRecordings(recFolder);
        ASSERT_TRUE(fs::exists(hdr));
        if (!fs::exists(dat) || fs::file_size(dat) < 16) {
            // Killed before a whole row reached the disk: the recording names no row (as
            // one closed before its first row does); nothing is removed.
            std::vector<std::string> lines;
            ASSERT_EQ(CTextFile::ReadLines(hdr, lines), "");
            EXPECT_NE(std::find(lines.begin(), lines.end(), "NUM_SAMPS 0"), lines.end());
            ++emptyHeaders;
            continue;
        }
        // View ACQ Files lists it.
        bool listed = false;
        for (const SAcqFileInfo& f : ListAcqFiles(recFolder)) listed = listed || f.fileName == fs::path(hdr).filename();
        EXPECT_TRUE(listed);
        const std::uint64_t datRows = fs::file_size(dat) / 16;
        std::vector<std::string> lines;
        ASSERT_EQ(CTextFile::ReadLines(hdr, lines), "");
        std::uint64_t named = 0;
        for (const auto& l : lines)
            if (l.rfind("NUM_SAMPS ", 0) == 0) named = static_cast<std::uint64_t>(std::stoull(l.substr(10)));
        std::printf("killed %d ms into %s: %llu rows in the .dat, %llu named\n", delay,
                    fs::path(hdr).filename().c_str(), static_cast<unsigned long long>(datRows),
                    static_cast<unsigned long long>(named));
        // Every whole row that reached the disk is named.
        EXPECT_EQ(datRows, named) << ::testing::PrintToString(told);
        Attribute a;
        ASSERT_EQ(a.Read(hdr), "");
        EXPECT_TRUE(a.IsValid());
        EXPECT_EQ(static_cast<std::uint64_t>(a.m_SampleCount), named);
        SVerifyInput in;
        in.headerPath = hdr;
        in.describedRowsOnly = true;
        in.recorders = {recorder};
        const SVerifyResult r = VerifyRecording(in);
        std::printf("verifier: %s\n", r.Line().c_str());
        for (const auto& n : r.notes) std::printf("  %s\n", n.c_str());
        EXPECT_TRUE(r.readable);
        EXPECT_EQ(r.rows, named);
        EXPECT_EQ(r.mismatches + r.gaps + r.skipped + r.repeated, 0u);
    }
    EXPECT_LT(emptyHeaders, kKills);
}
