// The monitor frame's recorder-state and mode panes: the table of bitmaps and texts, the
// elapsed text, and that working them out calls no recorder.
#include "app/logic/CDocCore.h"
#include "app/logic/StatusPanes.h"
#include "model/KbtApi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// An online recorder in the given state with an acquisition running at 100 Hz and no file open;
// the cases below change single fields of it.
SStatePaneInput Armed(int state)
{
    SStatePaneInput in;
    in.valid = true;
    in.state = state;
    in.acquiring = true;
    in.rate = 100.0;
    return in;
}

TEST(StatusPanes, StateTable)
{
    struct Case {
        const char* what;
        SStatePaneInput in;
        int bitmap;
        const char* text;
    };
    SStatePaneInput offline;
    // The state is left at 1 to show that an invalid input reads as offline whatever its state
    // says.
    offline.valid = false;
    offline.state = 1;
    SStatePaneInput idle = Armed(0);
    idle.acquiring = false;
    SStatePaneInput hdd = Armed(1);
    hdd.fileOpen = true;
    // 1500 rows at 100 Hz are 15 seconds, shown as "15/60" with the limit and as "15" when the
    // limit is 0.
    hdd.samplesWritten = 1500;
    hdd.limitSec = 60;
    SStatePaneInput hddNoLimit = hdd;
    hddNoLimit.limitSec = 0;
    SStatePaneInput paused = hdd;
    paused.paused = true;
    SStatePaneInput both = hdd;
    both.state = 2;
    SStatePaneInput bothPaused = both;
    bothPaused.paused = true;
    SStatePaneInput noRate = hdd;
    noRate.rate = 0;
    // A ".dat" is only open with an acquisition context.
    SStatePaneInput stale = hdd;
    stale.acquiring = false;
    // Pause wins over both recording states. An open file changes the look of states 1 and 2 only
    // while acquiring, so the stale case falls back to armed. Bitmap 0 means the pane shows text
    // alone, and a state without a name puts its number in the text.
    const Case cases[] = {
        {"offline", offline, 0, " Offline"},
        {"idle", idle, IDB_STATE_IDLE, "IDLE"},
        {"armed", Armed(1), IDB_STATE_ARMED, "ARMED"},
        {"hdd", hdd, IDB_STATE_HDD, "HDD ACQ... 15/60 sec"},
        {"hdd without limit", hddNoLimit, IDB_STATE_HDD, "HDD ACQ... 15 sec"},
        {"hdd at rate 0", noRate, IDB_STATE_HDD, "HDD ACQ..."},
        {"paused", paused, IDB_STATE_PAUSE, "Pause..."},
        {"card", Armed(2), IDB_STATE_CARD, "CARD ACQ..."},
        {"hdd and card", both, IDB_STATE_HDD_CARD, "HDD+CARD ACQ... 15/60 sec"},
        {"hdd and card paused", bothPaused, IDB_STATE_PAUSE, "Pause..."},
        {"stale", stale, IDB_STATE_ARMED, "ARMED"},
        {"balance", Armed(10), IDB_STATE_BALANCE, "BAL"},
        {"card operation", Armed(20), 0, "CARDOP"},
        {"busy", Armed(-100), 0, "MZBUSY"},
        {"error", Armed(-99), 0, "MZERROR"},
        {"no handle", Armed(-1), 0, "Unknown STS(-1)!"},
        {"unknown", Armed(7), 0, "Unknown STS(7)!"},
    };
    for (const Case& c : cases) {
        const SPaneLook look = StatePane(c.in);
        EXPECT_EQ(look.bitmap, c.bitmap) << c.what;
        EXPECT_EQ(look.text, c.text) << c.what;
    }
}

TEST(StatusPanes, ElapsedText)
{
    EXPECT_EQ(ElapsedText(100.0, 1500, 1, 60), " 15/60 sec");
    // Part seconds are cut off, not rounded: 15.99 shows as 15.
    EXPECT_EQ(ElapsedText(100.0, 1599, 1, 0), " 15 sec");
    // 0.1 Hz with SUB_SAMP 2: each row stands for six times the interval.
    EXPECT_EQ(ElapsedText(0.1, 10, 6, 0), " 600 sec");
    EXPECT_EQ(ElapsedText(0.1, 10, 3, 3600), " 300/3600 sec");
    // A rate of 0 gives no elapsed time to work out, so the text is empty, unlike zero rows at a
    // real rate, which show 0 sec.
    EXPECT_EQ(ElapsedText(0.0, 10, 1, 0), "");
    EXPECT_EQ(ElapsedText(1000.0, 0, 1, 0), " 0 sec");
}

TEST(StatusPanes, ModeBitmap)
{
    // The first argument decides whether there is a mode at all; after that remote wins over
    // voice, and monitor is what remains.
    EXPECT_EQ(ModePaneBitmap(false, true, true), 0);
    EXPECT_EQ(ModePaneBitmap(true, true, true), IDB_MODE_REMOTE);
    EXPECT_EQ(ModePaneBitmap(true, false, false), IDB_MODE_MONITOR);
    EXPECT_EQ(ModePaneBitmap(true, false, true), IDB_MODE_VOICE);
}

// Every library function counted, forwarded to the real library.
std::atomic<int> g_Calls{0};
// The specialization takes the signature apart from the member pointer. Every table entry thus
// gets its own static Call with exactly the type of that entry, which can be stored in the table
// in its place.
template <auto M> struct Counted;
template <typename R, typename... A, R (*SKbtApi::*M)(A...)> struct Counted<M> {
    static R Call(A... a)
    {
        ++g_Calls;
        return (RealKbtApi().*M)(a...);
    }
};

SKbtApi CountingKbt()
{
    // Starting from a full copy means an entry without a QV_COUNT line still works but is not
    // counted, so a new library function needs its own line here.
    SKbtApi t = RealKbtApi();
#define QV_COUNT(f) t.f = &Counted<&SKbtApi::f>::Call
    QV_COUNT(OpenQv580);
    QV_COUNT(CloseQv580);
    QV_COUNT(GetStatus);
    QV_COUNT(Qv580Exist);
    QV_COUNT(GetINQ);
    QV_COUNT(GetScCondition);
    QV_COUNT(SetScCondition);
    QV_COUNT(GetAcqCondition);
    QV_COUNT(SetAcqCondition);
    QV_COUNT(GetSyncMode);
    QV_COUNT(SetSyncMode);
    QV_COUNT(CardExist);
    QV_COUNT(GetDataStatus);
    QV_COUNT(DoBalanceAll);
    QV_COUNT(DoBalanceSpecifyCh);
    QV_COUNT(GetBalanceAll);
    QV_COUNT(SetRtc);
    QV_COUNT(GetRtc);
    QV_COUNT(SetCommand);
    QV_COUNT(GetCommand);
    QV_COUNT(GotoArmed);
    QV_COUNT(StopArmed);
    QV_COUNT(StartAcq);
    QV_COUNT(StopAcq);
    QV_COUNT(SetOnlineCtrl);
    QV_COUNT(GetRealDataCount);
    QV_COUNT(GetRealData);
#undef QV_COUNT
    return t;
}

// Lets the test switch voice capturing on and off without capturing any sound.
class PaneDoc : public CDocCore {
public:
    bool IsVoiceCapturing() const override { return voice; }
    bool voice = false;
};

TEST(StatusPanes, TheDocumentsPanesCallNoRecorder)
{
    const SKbtApi counting = CountingKbt();
    // The table is installed by address and lives on this test's stack, so the previous one has to
    // be put back before the test ends.
    const SKbtApi* previous = SetKbtApi(&counting);
    PaneDoc doc;
    EXPECT_EQ(doc.GetStatePane().text, " Offline");
    EXPECT_EQ(doc.GetModePaneBitmap(), 0);
    doc.m_Devices.push_back(std::make_unique<CDevice>("127.0.0.1"));
    // The pane is worked out from the state stored in the document, which is set by hand here.
    doc.m_nRecorderState = 1;
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc.GetSink());
    CThreadInfo& ctx = *doc.m_pThreadInfo;
    ctx.m_dRate = 100.0;
    ctx.m_nTimeLimit = 60;
    ctx.m_SamplesWritten = 1500;
    const fs::path dat = fs::temp_directory_path() / ("panes_" + std::to_string(::getpid()) + ".dat");
    fs::remove(dat);
    // The open data file is what turns the armed state into the HDD one.
    ASSERT_TRUE(ctx.m_DatFile.Create(COwnFolder(dat.parent_path().string()), dat.filename().string()));

    // Cleared after the setup, so that only calls made from the panes are counted.
    g_Calls = 0;
    for (int i = 0; i < 100; ++i) {
        const SPaneLook look = doc.GetStatePane();
        EXPECT_EQ(look.bitmap, IDB_STATE_HDD);
        EXPECT_EQ(look.text, "HDD ACQ... 15/60 sec");
        EXPECT_EQ(doc.GetModePaneBitmap(), IDB_MODE_MONITOR);
    }
    doc.voice = true;
    EXPECT_EQ(doc.GetModePaneBitmap(), IDB_MODE_VOICE);
    ctx.m_bPaused = true;
    EXPECT_EQ(doc.GetStatePane().text, "Pause...");
    EXPECT_EQ(g_Calls.load(), 0);

    // The file is closed and removed while its context still exists; after the reset below, ctx
    // refers to a destroyed object and must not be used.
    ctx.m_DatFile.Close();
    fs::remove(dat);
    doc.m_pThreadInfo.reset();
    // The remote mode comes from the new context and wins although voice is still true.
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(2, AcqMode::Remote, doc.GetSink());
    EXPECT_EQ(doc.GetModePaneBitmap(), IDB_MODE_REMOTE);
    EXPECT_EQ(g_Calls.load(), 0);
    doc.m_pThreadInfo.reset();
    SetKbtApi(previous);
}

} // namespace
