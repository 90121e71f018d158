// The acquisition worker's pass step, recording start and status step behind a scripted
// data source (the library's real-data calls replaced): frame counts, sub-sampling,
// triggers and pre-trigger rows, time limit, conversions, stream errors, gaps, parts,
// names, open and write failures, the remote road; the header that follows an open
// recording and the room made for it on a full disk.
#include "app/logic/AcqThread.h"
#include "app/logic/CAcqPass.h"
#include "app/logic/CDocCore.h"
#include "app/logic/HddRecovery.h"
#include "datafiles/Attribute.h"
#include "model/CFileChange.h"
#include "model/KbtApi.h"
#include "model/NumText.h"
#include "res/resource.h"
#include "sim/SimFrames.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/TestFiles.h"
#include "tests/support/RecordingVerifier.h"
#include "tests/support/SmallDisk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using namespace qvres;

namespace {

// ---- scripted source ----------------------------------------------------------------------

// One recorder's stream as the library would hold it: a ring of bytes that drops a whole
// block when it does not fit, the dropped count and the recorder's state.
struct SStream {
    std::deque<std::uint8_t> bytes;
    std::size_t capacity = std::size_t(1) << 30;
    std::uint64_t lost = 0;
    int status = 1;
    int shortBy = 0;          // the next read returns this many bytes fewer
    int stream = QV_STREAM_RUNNING;  // the library's stream state and its text
    std::string streamText;
    std::uint64_t nextK = 0;  // next frame number of the frame-hash pattern
    int words = 0;
    int hashId = 0;
};

std::mutex g_Lock;
std::map<QvHandle, SStream> g_Streams;

SStream& Stream(QvHandle h) { return g_Streams[h]; }

const SKbtApi& ScriptApi()
{
    static const SKbtApi api = [] {
        SKbtApi a = RealKbtApi();
        a.CloseQv580 = [](QvHandle) { return 1; };
        a.GetStatus = [](QvHandle h) {
            std::lock_guard<std::mutex> lock(g_Lock);
            return Stream(h).status;
        };
        a.GotoArmed = [](QvHandle, uint32_t) { return 1; };
        a.StopArmed = [](QvHandle) { return 1; };
        a.SetOnlineCtrl = [](QvHandle, char, uint32_t) { return 1; };
        a.GetRealDataCount = [](QvHandle h) {
            std::lock_guard<std::mutex> lock(g_Lock);
            return static_cast<int>(Stream(h).bytes.size());
        };
        a.GetStreamStatus = [](QvHandle h, char* text, int size) {
            std::lock_guard<std::mutex> lock(g_Lock);
            const SStream& s = Stream(h);
            if (text && size > 0) {
                const std::size_t n = std::min(s.streamText.size(), static_cast<std::size_t>(size) - 1);
                std::memcpy(text, s.streamText.data(), n);
                text[n] = '\0';
            }
            return s.stream;
        };
        a.GetRealDataLost = [](QvHandle h) {
            std::lock_guard<std::mutex> lock(g_Lock);
            return static_cast<int>(Stream(h).lost);
        };
        a.GetRealData = [](QvHandle h, char* buffer, int size) {
            std::lock_guard<std::mutex> lock(g_Lock);
            SStream& s = Stream(h);
            int n = std::min<int>(size, static_cast<int>(s.bytes.size()));
            n = std::max(0, n - s.shortBy);
            s.shortBy = 0;
            std::copy(s.bytes.begin(), s.bytes.begin() + n, buffer);
            s.bytes.erase(s.bytes.begin(), s.bytes.begin() + n);
            return n;
        };
        return a;
    }();
    return api;
}

// Appends frames of the frame-hash pattern in blocks; a block that does not fit is dropped.
void PushFrames(QvHandle h, std::uint64_t frames, std::uint64_t perBlock = 10)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    SStream& s = Stream(h);
    while (frames > 0) {
        const std::uint64_t n = std::min(frames, perBlock);
        std::vector<std::uint8_t> block;
        for (std::uint64_t k = s.nextK; k < s.nextK + n; ++k)
            for (int w = 0; w < s.words; ++w) {
                const std::uint16_t v = qvsim::SimFrameSource::FrameHashWord(s.hashId, s.words, w, k);
                block.push_back(static_cast<std::uint8_t>(v & 0xFF));
                block.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        if (s.bytes.size() + block.size() > s.capacity)
            s.lost += block.size();
        else
            s.bytes.insert(s.bytes.end(), block.begin(), block.end());
        s.nextK += n;
        frames -= n;
    }
}

void PushWords(QvHandle h, const std::vector<std::uint16_t>& words)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    for (std::uint16_t w : words) {
        Stream(h).bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        Stream(h).bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
}

// ---- document ---------------------------------------------------------------------------

class AcqPassDoc : public CDocCore {
public:
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override { log.push_back(text); }
    void SetMonitorPaneText(const std::string& text) override { paneTexts.push_back(text); }
    void OnAcquisitionEnded(AcqEndReason reason) override { ended.push_back(reason); }
    bool LoggedStart(const std::string& start) const
    {
        for (const auto& l : log)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
    std::size_t CountLog(const std::string& text) const { return std::count(log.begin(), log.end(), text); }
    std::vector<int> hints;
    std::vector<std::string> log;
    std::vector<std::string> paneTexts;
    std::vector<AcqEndReason> ended;
};

// A voltage channel (slot 1) of 10 V range.
std::unique_ptr<CChCnd> Channel(int ch, int dataType = 0)
{
    auto p = std::make_unique<CChCnd>();
    p->AMP_CODE = 1;
    p->m_Slot = 1;
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->m_ChNo = static_cast<std::int16_t>(ch + 1);
    p->ON = 1;
    p->RANGE = "10V";
    p->DataType = dataType;
    p->m_Words = (dataType >= 2 && dataType <= 4) ? 2 : 1;
    return p;
}

class AcqPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("acqpass_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        {
            std::lock_guard<std::mutex> lock(g_Lock);
            g_Streams.clear();
        }
        previous = SetKbtApi(&ScriptApi());
    }
    void TearDown() override
    {
        pass.reset();
        doc.reset();
        SetKbtApi(previous);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A document of `recorders` recorders with `channels` INT16 channels each at `rate`.
    AcqPassDoc& MakeDoc(int recorders, int channels, const std::string& rate)
    {
        pass.reset();
        doc.reset();
        {
            std::lock_guard<std::mutex> lock(g_Lock);
            g_Streams.clear();
        }
        doc = std::make_unique<AcqPassDoc>();
        doc->m_DataFolder = folder.string();
        doc->m_nStopSettleMs = 0;
        for (int r = 0; r < recorders; ++r) {
            auto dev = std::make_unique<CDevice>();
            dev->m_Handle = static_cast<QvHandle>(r + 1);
            dev->m_Address = "127.0.9." + std::to_string(r + 1);
            doc->m_Devices.push_back(std::move(dev));
            auto c = std::make_unique<CRecCnd>();
            for (int i = 0; i < channels; ++i) c->m_Channels.push_back(Channel(i));
            c->RATE = rate;
            c->HDD_Rec_Folder = (folder / "rec").string();
            c->BASE_FILE_NAME = "T";
            c->HDD_RecFile_Ext = 1;
            c->SYNC = recorders == 1 ? CRecCnd::SyncSingle : (r == 0 ? CRecCnd::SyncMaster : CRecCnd::SyncSlave);
            c->m_Modified = 0;
            doc->m_Conds.push_back(std::move(c));
        }
        doc->MakeNextFileName();
        return *doc;
    }
    // The context and the pass step, without recorders and without the worker thread.
    CThreadInfo& Arm(AcqMode mode = AcqMode::Armed)
    {
        EXPECT_TRUE(doc->CreateAcqContext(mode, true)) << ::testing::PrintToString(ui.Texts());
        CThreadInfo& ctx = *doc->m_pThreadInfo;
        std::lock_guard<std::mutex> lock(g_Lock);
        for (std::size_t i = 0; i < ctx.m_Devices.size(); ++i) {
            SStream& s = Stream(ctx.m_Devices[i].handle);
            s.words = static_cast<int>(ctx.m_Devices[i].frameWords);
            s.hashId = static_cast<int>(i + 1);
        }
        pass = std::make_unique<CAcqPass>(ctx);
        EXPECT_TRUE(pass->IsReady());
        return ctx;
    }
    void Push(std::uint64_t frames, std::uint64_t perBlock = 10)
    {
        for (const auto& d : doc->m_Devices) PushFrames(d->m_Handle, frames, perBlock);
    }
    SVerifyResult Verify(const std::string& hdr, int step = 1)
    {
        SVerifyInput in;
        in.headerPath = hdr;
        in.step = step;
        for (std::size_t i = 0; i < doc->m_Conds.size(); ++i)
            in.recorders.push_back(VerifyRecorderOf(*doc->m_Conds[i], static_cast<int>(i + 1)));
        const SVerifyResult r = VerifyRecording(in);
        for (const auto& n : r.notes) ADD_FAILURE() << n;
        return r;
    }
    std::vector<std::string> Header(const std::string& path)
    {
        std::vector<std::string> lines;
        EXPECT_EQ(CTextFile::ReadLines(path, lines), "");
        return lines;
    }
    static std::string Line(const std::vector<std::string>& lines, const std::string& key)
    {
        for (const auto& l : lines)
            if (l.rfind(key, 0) == 0) return l;
        return "";
    }
    std::string Rec(const std::string& name) const { return (folder / "rec" / name).string(); }

    fs::path folder;
    CScriptedUi ui;
    const SKbtApi* previous = nullptr;
    std::unique_ptr<AcqPassDoc> doc;
    std::unique_ptr<CAcqPass> pass;
};

} // namespace

// A pass waits for a tenth of a second of frames (a fifth from 2000 Hz, at least one) and
// takes at most one second.
TEST_F(AcqPass, FramesPerPass)
{
    struct Case {
        const char* rate;
        std::uint64_t minFrames;
        std::uint64_t perSecond;
    };
    for (const Case& c : {Case{"1kHz", 100, 1000}, Case{"5kHz", 1000, 5000}, Case{"0.5Hz", 1, 1}, Case{"100Hz", 10, 100}}) {
        SCOPED_TRACE(c.rate);
        pass.reset();
        MakeDoc(1, 2, c.rate);
        Arm();
        Push(c.minFrames - 1, 1);
        ASSERT_TRUE(pass->Run());
        EXPECT_EQ(pass->GetPosition(), 0u);
        Push(1, 1);
        ASSERT_TRUE(pass->Run());
        EXPECT_EQ(pass->GetPosition(), c.minFrames);
        Push(c.perSecond * 5 / 2, c.perSecond);
        ASSERT_TRUE(pass->Run());
        EXPECT_EQ(pass->GetPosition(), c.minFrames + c.perSecond);
        // Minimum, maximum and current of every value.
        std::lock_guard<std::mutex> lock(doc->m_pThreadInfo->m_MinMaxLock);
        for (const SCurValue& v : doc->m_pThreadInfo->m_MinMax) EXPECT_TRUE(v.HasMinMax());
    }
}

// 0.1 Hz with SUB_SAMP 2: a pass waits for 6 frames and keeps the first as one row.
TEST_F(AcqPass, SubSamplingWaitsForSixFramesAndWritesOneRow)
{
    MakeDoc(1, 8, "0.1Hz").m_Conds[0]->SUB_SAMP = 2;
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    Push(5, 1);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(pass->GetPosition(), 0u);
    Push(7, 1);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(pass->GetPosition(), 6u);
    EXPECT_EQ(ctx.m_SamplesWritten.load(), 1u);
    Push(5, 1);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(ctx.m_SamplesWritten.load(), 2u);
    doc->OnCommStopAcq();
    const SVerifyResult r = Verify(Rec("T_00001.hdr"), 6);
    EXPECT_EQ(r.rows, 2u);
    EXPECT_EQ(r.firstK, 0u);
    EXPECT_EQ(r.lastK, 6u);
    EXPECT_EQ(Line(Header(Rec("T_00001.hdr")), "INTERVAL "), "INTERVAL 60.000");
}

// A start trigger in frame t of a 100-frame pass: the ring (frames up to t) first, then
// frames t + 1 .. 99; without a ring the trigger frame is the first row.
TEST_F(AcqPass, StartTriggerAndPreTriggerRows)
{
    struct Case {
        int t;
        bool ring;
    };
    for (const Case& c : {Case{40, true}, Case{0, true}, Case{99, true}, Case{40, false}, Case{0, false}}) {
        SCOPED_TRACE(std::to_string(c.t) + (c.ring ? " with ring" : " without ring"));
        pass.reset();
        fs::remove_all(folder / "rec");
        fs::create_directories(folder / "rec");
        CRecCnd& cnd = *MakeDoc(1, 4, "100Hz").m_Conds[0];
        cnd.HDD_LVL_TRG = 1;
        cnd.HDD_PRE_TIME = c.ring ? 1 : 0;
        // Channel 0 carries the low half of the frame number.
        cnd.m_Channels[0]->HDD_LVLTRG = CTrgCh::ABS;
        cnd.m_Channels[0]->HDD_LVLVAL = cnd.m_Channels[0]->RawToPhysical(c.t);
        CThreadInfo& ctx = Arm();
        Push(100, 100);
        ASSERT_TRUE(pass->Run());
        ASSERT_TRUE(ctx.IsDataFileOpen());
        EXPECT_EQ(ctx.m_PreTrgCount.load(), c.ring ? c.t + 1 : 0);
        EXPECT_EQ(ctx.m_SamplesWritten.load(), static_cast<std::uint64_t>(c.ring ? 99 - c.t : 100 - c.t));
        doc->OnCommStopAcq();
        const SVerifyResult r = Verify(Rec("T_00001.hdr"));
        EXPECT_EQ(r.mismatches + r.gaps, 0u);
        EXPECT_EQ(r.firstK, c.ring ? 0u : static_cast<std::uint64_t>(c.t));
        EXPECT_EQ(r.lastK, 99u);
        EXPECT_EQ(r.preRows, c.ring ? c.t + 1 : 0);
        const std::string x = Line(Header(Rec("T_00001.hdr")), "X_OFFSET ");
        EXPECT_EQ(x, c.ring ? FormatC("X_OFFSET -%5.3f,%d", c.t / 100.0, c.t) : std::string("X_OFFSET 0"));
    }
}

// HDD_POST_TIME 10 at 100 Hz: exactly 1000 rows, the last block cut; a stop trigger in the
// same pass asks only once more for the same recording, and one close results.
TEST_F(AcqPass, TimeLimitCutsTheLastBlockAndStopsOnce)
{
    CRecCnd& cnd = *MakeDoc(1, 4, "100Hz").m_Conds[0];
    cnd.HDD_POST_TIME = 10;
    cnd.HDD_LVL_TRG = 1;
    auto stop = std::make_unique<CMonitorCh>(1, "stop", -1, 3, cnd.m_Channels[0]->RawToPhysical(1000), 0.0, 0, 0);
    cnd.m_AdvStopList.push_back(std::move(stop));
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    for (int i = 0; i < 11; ++i) {
        Push(95, 95);
        ASSERT_TRUE(pass->Run());
    }
    EXPECT_EQ(ctx.m_SamplesWritten.load(), 1000u);
    ui.RunPendingCalls();
    EXPECT_FALSE(doc->IsDataFileOpen());
    EXPECT_EQ(doc->CountLog("Stopped HDD Record"), 1u);
    const SVerifyResult r = Verify(Rec("T_00001.hdr"));
    EXPECT_EQ(r.rows, 1000u);
    EXPECT_EQ(Line(Header(Rec("T_00001.hdr")), "NUM_SAMPS "), "NUM_SAMPS 1000");
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
}

// Raw words by DataType, the low word first, through the channel's conversion.
TEST_F(AcqPass, ConversionByDataType)
{
    MakeDoc(1, 0, "10Hz");
    CRecCnd& cnd = *doc->m_Conds[0];
    for (int type : {0, 1, 2, 3, 4}) cnd.m_Channels.push_back(Channel(static_cast<int>(cnd.m_Channels.size()), type));
    CThreadInfo& ctx = Arm();
    float f = -2.5f;
    std::uint32_t fbits;
    std::memcpy(&fbits, &f, 4);
    // INT16 -2, UINT16 65534, INT32 -70000, UINT32 4000000000, FLOAT32 -2.5
    const std::uint32_t i32 = static_cast<std::uint32_t>(-70000);
    const std::uint32_t u32 = 4000000000u;
    const std::vector<std::uint16_t> frame = {0xFFFE, 0xFFFE, static_cast<std::uint16_t>(i32 & 0xFFFF),
                                              static_cast<std::uint16_t>(i32 >> 16), static_cast<std::uint16_t>(u32 & 0xFFFF),
                                              static_cast<std::uint16_t>(u32 >> 16), static_cast<std::uint16_t>(fbits & 0xFFFF),
                                              static_cast<std::uint16_t>(fbits >> 16)};
    ASSERT_EQ(static_cast<int>(frame.size()), cnd.GetFrameWords(false));
    PushWords(1, frame);
    ASSERT_TRUE(pass->Run());
    const double raws[] = {-2.0, 65534.0, -70000.0, 4000000000.0, -2.5};
    std::lock_guard<std::mutex> lock(ctx.m_MinMaxLock);
    ASSERT_EQ(ctx.m_MinMax.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const double want = cnd.m_Channels[static_cast<std::size_t>(i)]->RawToPhysical(raws[i]);
        EXPECT_DOUBLE_EQ(ctx.m_MinMax[static_cast<std::size_t>(i)].cur, want);
        EXPECT_DOUBLE_EQ(ctx.m_MinMax[static_cast<std::size_t>(i)].min, want);
        EXPECT_DOUBLE_EQ(ctx.m_MinMax[static_cast<std::size_t>(i)].max, want);
    }
}

// Stream errors: a recorder that falls more than 2 s behind, a short read, and dropped data
// that is not whole frames. An open recording is closed for its header.
TEST_F(AcqPass, StreamErrors)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* text;
    };
    const Case cases[] = {
        {"behind", [] { PushFrames(1, 2500, 100); }, "Data stream of 127.0.9.2 stopped: "},
        {"short read", [] { Stream(2).shortBy = 2; }, "Data stream of 127.0.9.2: "},
        {"not whole frames", [] { Stream(2).lost += 3; }, "Data stream of 127.0.9.2 lost data that is not whole frames."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pass.reset();
        fs::remove_all(folder / "rec");
        fs::create_directories(folder / "rec");
        MakeDoc(2, 3, "1kHz");
        CThreadInfo& ctx = Arm();
        ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
        Push(300, 100);
        ASSERT_TRUE(pass->Run());
        Push(300, 100);
        c.fault();
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) ok = pass->Run();
        EXPECT_FALSE(ok);
        EXPECT_EQ(pass->GetEndReason(), AcqEndReason::StreamError);
        EXPECT_EQ(pass->GetEndText().rfind(c.text, 0), 0u) << pass->GetEndText();
        // As the worker ends: the recording waits for its header.
        ctx.CloseAfterFailure();
        ctx.m_Poster.Ended(pass->GetEndReason(), pass->GetEndText());
        ui.RunPendingCalls();
        EXPECT_FALSE(doc->IsAcquiring());
        EXPECT_EQ(doc->ended, std::vector<AcqEndReason>{AcqEndReason::StreamError});
        EXPECT_TRUE(ui.Saw(c.text));
        EXPECT_TRUE(fs::exists(Rec("T_00001.hdr")));
        const SVerifyResult r = Verify(Rec("T_00001.hdr"));
        EXPECT_GE(r.rows, 300u);
        EXPECT_EQ(r.gaps + r.mismatches, 0u);
        ui.ClearMessages();
    }
}

// A stream that ended without the program's disarm, and a first recorder whose state cannot
// be read, end the acquisition with one or two recorders: every frame all recorders had
// delivered before the fault is recorded first (frames that come after it are not), and
// the message names the recorder and the cause.
TEST_F(AcqPass, StreamEndsEndTheAcquisitionAfterTheFramesBeforeThem)
{
    struct Case {
        const char* name;
        int state;           // the library's stream state of the faulty recorder; 0: status -99
        const char* why;
    };
    const Case cases[] = {
        {"FIN", QV_STREAM_CLOSED, "data connection closed by the recorder"},
        {"RST", QV_STREAM_FAILED, "data connection reset by the recorder"},
        {"stall", QV_STREAM_TIMEOUT, "no data for 20 s"},
        {"end block while armed", QV_STREAM_END_WHILE_ARMED, "end block although the recorder was not disarmed"},
        {"huge block", QV_STREAM_BAD_BLOCK, "block of 2147483640 bytes, longer than the largest of 16777216 bytes"},
        {"no status", 0, ""},
    };
    for (int recorders : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", recorders " + std::to_string(recorders));
            pass.reset();
            fs::remove_all(folder / "rec");
            fs::create_directories(folder / "rec");
            MakeDoc(recorders, 3, "1kHz");
            CThreadInfo& ctx = Arm();
            ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
            Push(300, 100);
            ASSERT_TRUE(pass->Run());
            // The fault on the first recorder (the one whose state is read), with 250 frames
            // delivered before it; the second recorder goes on.
            Push(250, 50);
            const QvHandle faulty = 1;
            if (c.state != 0) {
                std::lock_guard<std::mutex> lock(g_Lock);
                Stream(faulty).stream = c.state;
                Stream(faulty).streamText = c.why;
            } else {
                Stream(faulty).status = -99;
                ASSERT_TRUE(AcqStatusStep(ctx, *pass, {-99}));
            }
            if (recorders == 2) PushFrames(2, 100, 50);
            ASSERT_TRUE(pass->Run());   // the frames before the fault
            EXPECT_TRUE(pass->IsDraining());
            EXPECT_EQ(pass->GetPosition(), 550u);
            if (recorders == 2) PushFrames(2, 100, 50);
            EXPECT_FALSE(pass->Run());
            EXPECT_EQ(pass->GetEndReason(), AcqEndReason::StreamError);
            const std::string text = c.state != 0
                                         ? "Data stream of 127.0.9.1 ended: " + std::string(c.why) + "."
                                         : "Recorder 127.0.9.1 reports MZERROR: no answer to its status request, or an "
                                           "error status.";
            EXPECT_EQ(pass->GetEndText(), text);
            // As the worker ends: the recording closed, the cause told at once.
            ctx.CloseAfterFailure();
            ctx.m_Poster.Ended(pass->GetEndReason(), pass->GetEndText());
            ui.RunPendingCalls();
            EXPECT_FALSE(doc->IsAcquiring());
            EXPECT_EQ(doc->ended, std::vector<AcqEndReason>{AcqEndReason::StreamError});
            EXPECT_EQ(ui.Texts(), std::vector<std::string>{text});
            EXPECT_EQ(doc->CountLog(text), 1u);
            const SVerifyResult r = Verify(Rec("T_00001.hdr"));
            EXPECT_EQ(r.rows, 550u);
            EXPECT_EQ(r.lastK, 549u);
            EXPECT_EQ(r.gaps + r.mismatches, 0u);
            ui.ClearMessages();
        }
    }
}

// In remote mode an end block is the recorder going idle by its input: the acquisition
// goes on; the other ends are faults there too. A stream that ended as asked is no fault.
TEST_F(AcqPass, RemoteModeTakesAnEndBlockAsTheRecorderGoingIdle)
{
    for (int state : {QV_STREAM_END_WHILE_ARMED, QV_STREAM_ENDED, QV_STREAM_NONE}) {
        SCOPED_TRACE(state);
        pass.reset();
        MakeDoc(1, 3, "100Hz");
        Arm(AcqMode::Remote);
        Stream(1).stream = state;
        Push(50, 10);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(pass->Run());
        EXPECT_FALSE(pass->IsDraining());
        EXPECT_EQ(pass->GetPosition(), 50u);
        doc->StopAcquisition();
    }
    pass.reset();
    MakeDoc(1, 3, "100Hz");
    Arm(AcqMode::Remote);
    Stream(1).stream = QV_STREAM_CLOSED;
    Push(50, 10);
    EXPECT_TRUE(pass->Run());
    EXPECT_FALSE(pass->Run());
    EXPECT_EQ(pass->GetEndReason(), AcqEndReason::StreamError);
}

// The library drops data while recording: the frames counted before the drop are kept,
// the file ends at the gap with its header, the recording goes on in the next name from
// the first whole frame after it, on both recorders alike; the log names the gap.
TEST_F(AcqPass, GapEndsTheFileAndTheRecordingGoesOn)
{
    MakeDoc(2, 3, "100Hz");
    CThreadInfo& ctx = Arm();
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        Stream(1).capacity = 600;   // 100 frames of 6 bytes
        Stream(2).capacity = 600;
    }
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    Push(50);
    ASSERT_TRUE(pass->Run());
    // The worker falls behind: the rings fill, then blocks are dropped (more on the second).
    PushFrames(1, 130, 10);
    PushFrames(2, 150, 10);
    PushFrames(1, 10, 10);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pass->Run());
        Push(10);
    }
    ui.RunPendingCalls();
    ASSERT_TRUE(doc->LoggedStart("DATA LOST: ")) << ::testing::PrintToString(doc->log);
    EXPECT_TRUE(fs::exists(Rec("T_00001.hdr")));
    ASSERT_TRUE(ctx.IsDataFileOpen());
    EXPECT_EQ(ctx.GetDataFileName(), "T_00002.dat");
    doc->OnCommStopAcq();
    const SVerifyResult first = Verify(Rec("T_00001.hdr"));
    const SVerifyResult second = Verify(Rec("T_00002.hdr"));
    EXPECT_EQ(first.firstK, 0u);
    EXPECT_EQ(first.lastK, 149u);   // every frame that waited before the drop
    EXPECT_EQ(first.gaps + first.mismatches + second.gaps + second.mismatches, 0u);
    EXPECT_GT(second.firstK, first.lastK + 1);
    EXPECT_GT(second.rows, 0u);
    EXPECT_EQ(pass->GetLostFrames(), second.firstK - first.lastK - 1);
}

// Outside a recording a drop is only logged, and the recorders come back in step.
TEST_F(AcqPass, GapOutsideARecordingIsLogged)
{
    MakeDoc(2, 3, "100Hz");
    CThreadInfo& ctx = Arm();
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        Stream(2).capacity = 600;
    }
    Push(250);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pass->Run());
    ui.RunPendingCalls();
    EXPECT_TRUE(doc->LoggedStart("DATA LOST: "));
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    Push(100);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pass->Run());
    EXPECT_GT(ctx.m_SamplesWritten.load(), 0u);
    doc->OnCommStopAcq();
    const SVerifyResult r = Verify(Rec("T_00001.hdr"));
    EXPECT_EQ(r.gaps + r.mismatches, 0u);
}

// The remote inputs disarm the recorders and arm them again within one session: the
// library starts its dropped count and the rings afresh, which is no gap; the recorders
// stay in step and a recording of the new arming is whole.
TEST_F(AcqPass, ANewArmingStartsTheDroppedCountAfresh)
{
    MakeDoc(2, 3, "100Hz");
    CThreadInfo& ctx = Arm(AcqMode::Remote);
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        Stream(2).capacity = 600;
    }
    Push(250);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pass->Run());
    ui.RunPendingCalls();
    const auto gaps = [&] {
        return std::count_if(doc->log.begin(), doc->log.end(),
                             [](const std::string& l) { return l.rfind("DATA LOST: ", 0) == 0; });
    };
    ASSERT_EQ(gaps(), 1) << ::testing::PrintToString(doc->log);
    const std::uint64_t before = pass->GetPosition();
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        for (QvHandle h : {1u, 2u}) {
            SStream& st = Stream(h);
            st.bytes.clear();
            st.lost = 0;
            st.nextK = 0;
            st.capacity = std::size_t(1) << 30;
        }
    }
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    for (int i = 0; i < 10; ++i) {
        Push(10);
        ASSERT_TRUE(pass->Run());
    }
    ui.RunPendingCalls();
    EXPECT_EQ(gaps(), 1) << ::testing::PrintToString(doc->log);
    EXPECT_EQ(pass->GetPosition(), before + 100);
    EXPECT_EQ(ctx.m_SamplesWritten.load(), 100u);
    doc->OnCommStopAcq();
    const SVerifyResult r = Verify(Rec("T_00001.hdr"));
    EXPECT_EQ(r.rows, 100u);
    EXPECT_EQ(r.firstK, 0u);
    EXPECT_EQ(r.gaps + r.mismatches, 0u);
}

// A part ends where the next block would pass the limit: a block ending exactly at it
// stays; one byte more starts "_1"; a pre-trigger block larger than a part is spread over
// parts. Every part has its header, with the recording's X_OFFSET and marks.
TEST_F(AcqPass, PartsAtTheSplitLimit)
{
    MakeDoc(1, 4, "100Hz").m_Conds[0]->HDD_PRE_TIME = 1;   // rows of 8 bytes
    doc->m_nSplitBytes = 800;                               // 100 rows
    CThreadInfo& ctx = Arm();
    Push(100, 100);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(ctx.m_PreTrgRing.GetRowCount(), 100);
    // 100 pre-trigger rows: exactly one part.
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    EXPECT_EQ(ctx.GetDataFileName(), "T_00001.dat");
    doc->m_RecMarks.AddMark(CMPObject(0, "10:00:00", "", "m"));
    Push(10, 10);
    ASSERT_TRUE(pass->Run());   // 10 more: over the limit, "_1"
    EXPECT_EQ(ctx.GetDataFileName(), "T_00001_1.dat");
    Push(90, 90);
    ASSERT_TRUE(pass->Run());   // exactly 100 rows in "_1"
    EXPECT_EQ(ctx.GetDataFileName(), "T_00001_1.dat");
    Push(10, 10);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(ctx.GetDataFileName(), "T_00001_2.dat");
    doc->OnCommStopAcq();
    EXPECT_EQ(doc->m_nRecParts, 3);
    EXPECT_EQ(fs::file_size(Rec("T_00001.dat")), 800u);
    EXPECT_EQ(fs::file_size(Rec("T_00001_1.dat")), 800u);
    EXPECT_EQ(fs::file_size(Rec("T_00001_2.dat")), 80u);
    const SVerifyResult r = Verify(Rec("T_00001.hdr"));
    EXPECT_EQ(r.parts, 3u);
    EXPECT_EQ(r.rows, 210u);
    EXPECT_EQ(r.gaps + r.mismatches, 0u);
    for (const char* part : {"T_00001.hdr", "T_00001_1.hdr", "T_00001_2.hdr"}) {
        const auto lines = Header(Rec(part));
        EXPECT_EQ(Line(lines, "X_OFFSET "), "X_OFFSET -0.990,99") << part;
        EXPECT_EQ(Line(lines, "MARK "), "MARK 100,10:00:00,,m") << part;
    }
    EXPECT_EQ(Line(Header(Rec("T_00001_1.hdr")), "FILENAME "), "FILENAME T_00001_1.dat");

    // A pre-trigger block of 250 rows goes over three parts of 100.
    pass.reset();
    doc->StopAcquisition();
    doc->m_Conds[0]->HDD_PRE_TIME = 3;
    Arm();
    Push(300, 100);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pass->Run());
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    doc->OnCommStopAcq();
    EXPECT_EQ(fs::file_size(Rec("T_00002.dat")), 800u);
    EXPECT_EQ(fs::file_size(Rec("T_00002_1.dat")), 800u);
    EXPECT_EQ(fs::file_size(Rec("T_00002_2.dat")), 800u);
    const SVerifyResult pre = Verify(Rec("T_00002.hdr"));
    EXPECT_EQ(pre.rows, 300u);
    EXPECT_EQ(pre.preRows, 300);
    EXPECT_EQ(pre.gaps + pre.mismatches, 0u);
}

// Names that are taken are never overwritten: numbered names go on to the next number, and
// the next name after Stop ACQ follows the one used; time-stamped names get "-1".
TEST_F(AcqPass, TakenNamesAreSkipped)
{
    MakeDoc(1, 2, "10Hz");
    CTextFile::WriteLines(Rec("T_00001.hdr"), {"foreign"});
    doc->m_NextBaseName = "T_00001";
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    EXPECT_EQ(ctx.GetDataFileName(), "T_00002.dat");
    // Open already: a second start changes nothing.
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    EXPECT_EQ(ctx.GetDataFileName(), "T_00002.dat");
    doc->OnCommStopAcq();
    EXPECT_EQ(doc->m_NextBaseName, "T_00003");
    EXPECT_EQ(Header(Rec("T_00001.hdr")), std::vector<std::string>{"foreign"});

    // Time-stamped: two starts within one second give two recordings.
    pass.reset();
    doc->StopAcquisition();
    doc->m_Conds[0]->HDD_RecFile_Ext = 0;
    CThreadInfo& ctx2 = Arm();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
        names.push_back(ctx2.GetDataFileName());
        doc->OnCommStopAcq();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    for (const auto& n : names) EXPECT_TRUE(fs::exists(Rec(n))) << n;
}

// A recording that cannot be opened is reported once; a trigger does not retry until it
// stops firing, the user's start always does.
TEST_F(AcqPass, OpenFailureIsReportedOnce)
{
    CRecCnd& cnd = *MakeDoc(1, 2, "100Hz").m_Conds[0];
    cnd.HDD_LVL_TRG = 1;
    cnd.m_Channels[0]->HDD_LVLTRG = CTrgCh::ABS;
    cnd.m_Channels[0]->HDD_LVLVAL = cnd.m_Channels[0]->RawToPhysical(5);
    CThreadInfo& ctx = Arm();
    ctx.m_HddFolder = (folder / "gone" / "").string();
    Push(50, 10);
    ASSERT_TRUE(pass->Run());
    Push(50, 10);
    ASSERT_TRUE(pass->Run());
    ui.RunPendingCalls();
    EXPECT_EQ(ui.MessageCount(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_FALSE(doc->LoggedStart("Start HDD Record"));
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    ui.RunPendingCalls();
    EXPECT_EQ(ui.MessageCount(), 2u);
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_FALSE(ctx.IsDataFileOpen());
}

// The disk refuses the rows: the part keeps whole rows, the error is shown once, the
// header is written for what was written, the acquisition ends.
TEST_F(AcqPass, WriteFailureKeepsWholeRowsWithAHeader)
{
    MakeDoc(1, 3, "100Hz");   // rows of 6 bytes
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    Push(100, 100);
    ASSERT_TRUE(pass->Run());
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;   // 166 whole rows and 4 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Push(100, 100);
    const bool ok = pass->Run();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(pass->GetEndReason(), AcqEndReason::WriteError);
    ctx.m_Poster.Ended(pass->GetEndReason(), pass->GetEndText());
    ui.RunPendingCalls();
    ASSERT_EQ(ui.MessageCount(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(fs::file_size(Rec("T_00001.dat")), 996u);
    const SVerifyResult r = Verify(Rec("T_00001.hdr"));
    EXPECT_EQ(r.rows, 166u);
    EXPECT_EQ(r.gaps + r.mismatches, 0u);
}

// Remote mode: state 2 opens a recording, state 1 asks to stop it, state 0 throws away
// less than a second of waiting frames.
TEST_F(AcqPass, RemoteStates)
{
    MakeDoc(1, 2, "100Hz");
    CThreadInfo& ctx = Arm(AcqMode::Remote);
    Stream(1).status = 2;
    ASSERT_TRUE(AcqStatusStep(ctx, *pass, {Stream(1).status}));
    EXPECT_TRUE(ctx.IsDataFileOpen());
    Push(50, 10);
    ASSERT_TRUE(pass->Run());
    Stream(1).status = 1;
    ASSERT_TRUE(AcqStatusStep(ctx, *pass, {Stream(1).status}));
    ui.RunPendingCalls();
    EXPECT_FALSE(ctx.IsDataFileOpen());
    EXPECT_EQ(doc->CountLog("Stopped HDD Record"), 1u);
    Stream(1).status = 0;
    Push(30, 10);
    ASSERT_TRUE(AcqStatusStep(ctx, *pass, {Stream(1).status}));
    EXPECT_EQ(Kbt().GetRealDataCount(1), 0);
}

// The header is on the disk from the moment the ".dat" opens and follows the recording:
// its first rows at once, then whenever rows would leave it more than a period behind, at every
// mark and pause, after a period of time, and at the end; a reader meeting the longer
// ".dat" of a crash in between reads the rows the header names.
TEST_F(AcqPass, HeaderIsOnTheDiskFromTheStartAndKeptCurrent)
{
    MakeDoc(1, 3, "100Hz");              // rows of 6 bytes
    doc->m_HeaderPeriod = std::chrono::seconds(1);   // 100 rows
    CThreadInfo& ctx = Arm();
    EXPECT_EQ(ctx.m_HeaderPeriod, std::chrono::seconds(1));
    EXPECT_EQ(CThreadInfo::kHeaderPeriod, std::chrono::seconds(10));
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    const std::string hdr = Rec("T_00001.hdr");
    auto numSamps = [&] { return Line(Header(hdr), "NUM_SAMPS "); };
    EXPECT_EQ(numSamps(), "NUM_SAMPS 0");
    EXPECT_EQ(Line(Header(hdr), "FILENAME "), "FILENAME T_00001.dat");
    Push(50, 10);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(numSamps(), "NUM_SAMPS 50");   // the first rows at once
    Push(40, 10);
    ASSERT_TRUE(pass->Run());
    EXPECT_EQ(numSamps(), "NUM_SAMPS 50");   // 40 behind: not yet
    Push(70, 10);
    ASSERT_TRUE(pass->Run());                // 60 of them take it a period behind: it catches up
    EXPECT_EQ(numSamps(), "NUM_SAMPS 150");
    EXPECT_EQ(fs::file_size(Rec("T_00001.dat")), 160u * 6);
    {
        // What a reader sees if the program ended here.
        Attribute a;
        ASSERT_EQ(a.Read(hdr), "");
        EXPECT_TRUE(a.IsValid());
        EXPECT_EQ(a.m_SampleCount, 150);
        SVerifyInput in;
        in.headerPath = hdr;
        in.describedRowsOnly = true;
        in.recorders.push_back(VerifyRecorderOf(*doc->m_Conds[0], 1));
        const SVerifyResult r = VerifyRecording(in);
        EXPECT_EQ(r.rows, 150u);
        EXPECT_EQ(r.undescribed, 10u);
        EXPECT_EQ(r.mismatches + r.gaps, 0u) << r.Line();
    }
    // A mark and a pause are in the header at the worker's next turn.
    doc->AddMark(7);
    EXPECT_TRUE(ctx.m_HeaderDue.load());
    ctx.KeepHeaderCurrent();
    EXPECT_FALSE(ctx.m_HeaderDue.load());
    EXPECT_EQ(numSamps(), "NUM_SAMPS 160");
    const std::string mark = Line(Header(hdr), "MARK ");
    EXPECT_EQ(mark.rfind("MARK 160,", 0), 0u) << mark;
    EXPECT_EQ(mark.substr(mark.size() - 3), ",,7") << mark;
    doc->OnCommPause();
    ctx.KeepHeaderCurrent();
    Push(10, 10);
    ASSERT_TRUE(pass->Run());                // paused: nothing written
    doc->OnCommPause();
    ctx.KeepHeaderCurrent();
    EXPECT_EQ(Line(Header(hdr), "PAUSE ").rfind("PAUSE 160,", 0), 0u) << Line(Header(hdr), "PAUSE ");
    // Rows the header does not name yet are named after the period has passed.
    ctx.m_HeaderPeriod = std::chrono::hours(1);
    Push(20, 10);
    ASSERT_TRUE(pass->Run());
    ctx.KeepHeaderCurrent();
    EXPECT_EQ(numSamps(), "NUM_SAMPS 160");
    ctx.m_HeaderPeriod = std::chrono::milliseconds(0);
    ctx.KeepHeaderCurrent();
    EXPECT_EQ(numSamps(), "NUM_SAMPS 180");
    doc->OnCommStopAcq();
    EXPECT_EQ(numSamps(), "NUM_SAMPS 180");
    EXPECT_EQ(Verify(hdr).rows, 180u);
    // No temporary file is left beside the recording.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder / "rec")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"T_00001.dat", "T_00001.hdr"}));
}

// Someone who can write the recording's folder replaces its header by a link to a file
// outside while it records: the closing header at the stop, at a part switch and the
// periodic refresh replace the link by the header; the file outside stays as it is.
TEST_F(AcqPass, ALinkPlantedAtTheHeadersNameIsNeverWrittenThrough)
{
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    struct Case {
        const char* name;
        std::function<void(CThreadInfo&)> next;   // what comes after the link is planted
        const char* header;                       // the header that must be a regular file
        std::uint64_t rows;                       // the rows it names
    };
    const Case cases[] = {
        {"the stop", [&](CThreadInfo&) { doc->OnCommStopAcq(); }, "T_00001.hdr", 50},
        {"a part switch",
         [&](CThreadInfo& ctx) {
             Push(60, 60);   // over the part's 100 rows: the part is closed with its header
             ASSERT_TRUE(pass->Run());
             EXPECT_EQ(ctx.GetDataFileName(), "T_00001_1.dat");
         },
         "T_00001.hdr", 50},
        {"the header's refresh",
         [&](CThreadInfo& ctx) {
             doc->AddMark(1);
             ctx.KeepHeaderCurrent();
         },
         "T_00001.hdr", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "rec");
        fs::create_directories(folder / "rec");
        MakeDoc(1, 4, "100Hz");            // rows of 8 bytes
        doc->m_nSplitBytes = 800;          // 100 rows
        CThreadInfo& ctx = Arm();
        ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
        Push(50, 10);
        ASSERT_TRUE(pass->Run());
        std::ofstream(outside / "profile", std::ios::binary) << "the user's profile\n";
        fs::rename(Rec(c.header), outside / "moved.hdr");
        fs::create_symlink(outside / "profile", Rec(c.header));
        c.next(ctx);
        EXPECT_EQ(qvtest::ReadWholeFile(outside / "profile"), "the user's profile\n");
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(Rec(c.header))));
        EXPECT_EQ(Line(Header(Rec(c.header)), "NUM_SAMPS "), "NUM_SAMPS " + std::to_string(c.rows));
        pass.reset();
        doc->StopAcquisition();
        fs::remove(outside / "moved.hdr");
    }
}

// A rewrite that fails leaves the header before it (logged once); the next one that
// works brings it up to date.
TEST_F(AcqPass, HeaderRewriteThatFailsKeepsThePreviousHeader)
{
    MakeDoc(1, 3, "100Hz");
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    Push(50, 10);
    ASSERT_TRUE(pass->Run());
    const std::string hdr = Rec("T_00001.hdr");
    const std::vector<std::string> before = Header(hdr);
    ASSERT_EQ(Line(before, "NUM_SAMPS "), "NUM_SAMPS 50");
    {
        // The header with a mark line more cannot be written any more.
        CFileSizeLimit limit(fs::file_size(hdr));
        ASSERT_TRUE(limit.IsSet());
        doc->AddMark(1);
        ctx.KeepHeaderCurrent();
        doc->AddMark(2);
        ctx.KeepHeaderCurrent();
    }
    EXPECT_EQ(Header(hdr), before);
    ui.RunPendingCalls();
    EXPECT_EQ(std::count_if(doc->log.begin(), doc->log.end(),
                            [](const std::string& l) { return l.rfind("Header not updated (T_00001.hdr names 50 rows): ", 0) == 0; }),
              1)
        << ::testing::PrintToString(doc->log);
    doc->AddMark(3);
    ctx.KeepHeaderCurrent();
    int marks = 0;
    for (const auto& l : Header(hdr)) marks += l.rfind("MARK ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(marks, 3);
    doc->OnCommStopAcq();
    EXPECT_EQ(Verify(hdr).rows, 50u);
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
}

// The disk runs full: the header that closes the part needs a block of its own, so the
// part is cut back by whole rows to a block boundary to make room (never below the rows
// the header on the disk names already); the rows it cost are logged and shown with the
// disk-full message. A disk that is full from the start keeps the first header, which
// names no row, beside an empty ".dat".
TEST_F(AcqPass, FullDiskCutsWholeRowsToMakeRoomForTheHeader)
{
    struct SCase {
        const char* name;
        int pages;                          // size of the disk
        std::chrono::milliseconds period;   // how closely the header follows
        bool cut;                           // a cut made room
    };
    const SCase cases[] = {
        {"full in the middle, header named the first rows", 4, std::chrono::seconds(10), true},
        {"full in the middle, header followed every pass", 4, std::chrono::milliseconds(10), true},
        {"full from the start", 1, std::chrono::seconds(10), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDoc(1, 8, "1kHz");   // rows of 16 bytes, 256 to a page
        CSmallDisk disk(folder.string(), "small", static_cast<std::uint64_t>(c.pages) * 4096);
        if (!disk.IsMounted()) GTEST_SKIP() << "needs a full disk: " << disk.WhyNot();
        doc->m_Conds[0]->HDD_Rec_Folder = disk.Path();
        doc->m_HeaderPeriod = c.period;
        CThreadInfo& ctx = Arm();
        ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
        const std::string hdr = disk.Path() + "/T_00001.hdr";
        const std::string dat = disk.Path() + "/T_00001.dat";
        ASSERT_TRUE(fs::exists(hdr));
        std::uint64_t described = 0;
        bool ok = true;
        for (int i = 0; i < 40 && ok; ++i) {
            Push(100, 100);
            ok = pass->Run();
            if (ok) described = static_cast<std::uint64_t>(AtoI64(Line(Header(hdr), "NUM_SAMPS ").substr(10)));
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(pass->GetEndReason(), AcqEndReason::WriteError);
        const std::uint64_t filled = fs::file_size(dat) / 16;
        ctx.m_Poster.Ended(pass->GetEndReason(), pass->GetEndText());
        ui.RunPendingCalls();
        EXPECT_FALSE(doc->IsAcquiring());
        ASSERT_EQ(ui.MessageCount(), 1u) << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
        EXPECT_NE(ui.Messages()[0].text.find("Destination disk drive is full."), std::string::npos);
        const std::uint64_t named = static_cast<std::uint64_t>(AtoI64(Line(Header(hdr), "NUM_SAMPS ").substr(10)));
        const std::uint64_t kept = fs::file_size(dat) / 16;
        EXPECT_EQ(fs::file_size(dat) % 16, 0u);
        EXPECT_EQ(named, kept);
        EXPECT_GE(named, described);
        std::printf("filled %llu rows, the header named %llu of them before the end, %llu kept and named\n",
                    static_cast<unsigned long long>(filled), static_cast<unsigned long long>(described),
                    static_cast<unsigned long long>(kept));
        if (c.cut) {
            const std::string cutLine = "Disk full: " + std::to_string(filled - kept) + " rows (" +
                                        FormatC("%.3f", static_cast<double>(filled - kept) / 1000.0) +
                                        " s) cut from the end of T_00001.dat to make room for T_00001.hdr.";
            EXPECT_LT(kept, filled);
            EXPECT_EQ(kept * 16 % 4096, 0u);   // one block freed, no row more than that
            EXPECT_GE(kept + 256, filled);
            EXPECT_NE(std::find(doc->log.begin(), doc->log.end(), cutLine), doc->log.end())
                << ::testing::PrintToString(doc->log);
            EXPECT_NE(ui.Messages()[0].text.find(cutLine), std::string::npos) << ui.Messages()[0].text;
            EXPECT_EQ(doc->paneTexts.back(), "ACQ stopped by an error ! (T_00001.hdr)");
            Attribute a;
            ASSERT_EQ(a.Read(hdr), "");
            EXPECT_TRUE(a.IsValid());
            SVerifyInput in;
            in.headerPath = hdr;
            in.recorders.push_back(VerifyRecorderOf(*doc->m_Conds[0], 1));
            const SVerifyResult r = VerifyRecording(in);
            EXPECT_EQ(r.rows, named);
            EXPECT_EQ(r.mismatches + r.gaps, 0u) << r.Line();
        } else {
            EXPECT_EQ(filled, 0u);
            EXPECT_TRUE(doc->LoggedStart("T_00001.hdr keeps its last update (0 rows)"))
                << ::testing::PrintToString(doc->log);
            EXPECT_EQ(Line(Header(hdr), "FILENAME "), "FILENAME T_00001.dat");
        }
        pass.reset();
        doc.reset();
        ui.ClearMessages();
    }
}

// No room even for the first header: there is no recording (its ".dat" is taken away
// again), the disk-full message is shown once and the acquisition goes on.
TEST_F(AcqPass, NoRoomForTheFirstHeaderStartsNoRecording)
{
    MakeDoc(1, 8, "1kHz");
    CSmallDisk disk(folder.string(), "small", 4096);
    if (!disk.IsMounted()) GTEST_SKIP() << "needs a full disk: " << disk.WhyNot();
    {
        std::ofstream filler(disk.Path() + "/filler", std::ios::binary);
        filler << std::string(4096, 'x');
    }
    ASSERT_EQ(disk.FreeBytes(), 0u);
    doc->m_Conds[0]->HDD_Rec_Folder = disk.Path();
    CThreadInfo& ctx = Arm();
    ASSERT_TRUE(pass->StartHddRecord(CAcqPass::Origin::User));
    EXPECT_FALSE(ctx.IsDataFileOpen());
    ui.RunPendingCalls();
    ASSERT_EQ(ui.MessageCount(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(ui.Messages()[0].text, "Destination disk drive is full.");
    EXPECT_TRUE(doc->IsAcquiring());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"filler"});
    Push(100, 100);
    EXPECT_TRUE(pass->Run());
    pass.reset();
    doc.reset();
}

// Killed at any file step of a recording's start (its first header, its ".dat", the
// header with the first rows), the next start leaves a recording that opens, every row
// it names right and every whole row of the ".dat" named; a recording of no rows yet
// (its header alone, or with an empty ".dat", as a recording closed before its first row
// is too: nothing is removed); or no file at all.
TEST_F(AcqPass, AKillAtTheStartOfARecordingLeavesARecordingThatOpensOrNothing)
{
    MakeDoc(1, 3, "100Hz");   // rows of 6 bytes
    Arm();
    const std::string recFolder = (folder / "rec").string();
    int pairs = 0, noRows = 0, nothing = 0;
    const int kills = killstep::ForEachKillPoint(
        [&] {
            if (!pass->StartHddRecord(CAcqPass::Origin::User)) return false;
            Push(50, 10);
            if (!pass->Run()) return false;
            // A torn last row: the kill may come in the middle of a write.
            std::ofstream(Rec("T_00001.dat"), std::ios::binary | std::ios::app) << "ab";
            return true;
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            struct SClean {
                std::string folder;
                ~SClean()
                {
                    std::error_code ec;
                    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
                }
            } clean{recFolder};
            const std::string before = qvtest::ReadWholeFile(Rec("T_00001.hdr"));
            // What the next start does in its folders.
            const std::vector<std::string> told = FinishInterruptedRecordings(recFolder);
            RecoverFolder(recFolder);
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(recFolder)) names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            const bool rows = names.size() == 2 && fs::file_size(Rec("T_00001.dat")) >= 6;
            if (names.empty()) {
                ++nothing;
            } else if (!rows) {
                ++noRows;
                EXPECT_TRUE(names == std::vector<std::string>{"T_00001.hdr"} ||
                            names == (std::vector<std::string>{"T_00001.dat", "T_00001.hdr"}))
                    << ::testing::PrintToString(names);
                EXPECT_EQ(Line(Header(Rec("T_00001.hdr")), "NUM_SAMPS "), "NUM_SAMPS 0");
                EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
            } else {
                ++pairs;
                ASSERT_EQ(names, (std::vector<std::string>{"T_00001.dat", "T_00001.hdr"})) << before;
                Attribute a;
                ASSERT_EQ(a.Read(Rec("T_00001.hdr")), "") << before;
                ASSERT_TRUE(a.IsValid()) << ::testing::PrintToString(told);
                EXPECT_EQ(static_cast<std::uint64_t>(a.m_SampleCount), fs::file_size(Rec("T_00001.dat")) / 6);
                SVerifyInput in;
                in.headerPath = Rec("T_00001.hdr");
                in.describedRowsOnly = true;
                in.recorders.push_back(VerifyRecorderOf(*doc->m_Conds[0], 1));
                const SVerifyResult v = VerifyRecording(in);
                EXPECT_TRUE(v.readable);
                EXPECT_GT(v.rows, 0u);
                EXPECT_EQ(v.mismatches + v.gaps + v.skipped + v.repeated, 0u) << v.Line();
            }
            if (r == killstep::EOutcome::Completed) {
                EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
                EXPECT_EQ(names.size(), 2u);
            }
        });
    EXPECT_GE(kills, 8);
    EXPECT_GT(pairs, 0);
    EXPECT_GT(noRows, 0);
    EXPECT_GT(nothing, 0);
}
