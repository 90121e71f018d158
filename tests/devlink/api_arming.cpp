// Open, status, arming, recording and online control through the shared library, against
// simulated recorders (127.0.0.42 - 127.0.0.49, 127.0.0.240); wire transcripts compared to literal texts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devlink/qv580dll.h"
#include "tests/devlink/sim_fixture.h"

using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;
using strings = std::vector<std::string>;
using clk = std::chrono::steady_clock;

namespace {

// Commands sent after the mark.
class transcript {
public:
    // The mark starts at the number of commands already received, so those sent while opening do
    // not appear. The recorder is held by reference and has to outlive this object.
    explicit transcript(const qvsim::SimRecorder& r) : rec(r), mark(r.commands(0).size()) {}
    // Returns what came since the last take and moves the mark on. The list is fetched once, so a
    // command arriving meanwhile is left for the next call and is neither lost nor returned twice.
    strings take()
    {
        strings all = rec.commands(0);
        // The min keeps the start within the list: should it be shorter than the mark, the result
        // is empty.
        strings out(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
        mark = all.size();
        return out;
    }

private:
    const qvsim::SimRecorder& rec;
    size_t mark;
};

} // namespace

TEST(ApiArming, WireTranscriptsOfArmingRecordingAndDisarming)
{
    auto rec = simtest::start_recorder("127.0.0.42");
    QvHandle h = KbtOpenQv580("127.0.0.42", 5);
    ASSERT_NE(h, 0u);
    transcript t(*rec);

    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_EQ(t.take(), strings{"GST"});
    EXPECT_EQ(KbtStopArmed(h), 0);  // idle: nothing to disarm
    EXPECT_EQ(t.take(), strings{"GST"});
    EXPECT_EQ(KbtStopAcq(h), 0);
    EXPECT_EQ(t.take(), strings{"GST"});
    EXPECT_EQ(KbtStartAcq(h, nullptr, 0), 0);  // not armed
    EXPECT_EQ(t.take(), strings{"GST"});

    EXPECT_EQ(KbtGotoArmed(h, 100000), 1);
    // The first GST finds the recorder idle, RMT 80 arms it, the second GST sees it armed, and GDI
    // follows only then.
    EXPECT_EQ(t.take(), (strings{"GST", "RMT 80", "GST", "GDI"}));
    EXPECT_EQ(KbtGotoArmed(h, 100000), 0);  // already armed: no RMT
    EXPECT_EQ(t.take(), strings{"GST"});
    EXPECT_EQ(KbtStopAcq(h), 0);  // armed, not recording
    EXPECT_EQ(t.take(), strings{"GST"});

    // Names that would add fields to the command are refused before anything is sent.
    EXPECT_EQ(KbtStartAcq(h, "A,B", 0), 0);
    EXPECT_EQ(KbtStartAcq(h, "A\nB", 0), 0);
    EXPECT_EQ(KbtStartAcq(h, "A\tB", 0), 0);
    EXPECT_TRUE(t.take().empty());

    EXPECT_EQ(KbtStartAcq(h, nullptr, 0), 1);
    // A null name leaves the name field empty, but its comma stays.
    EXPECT_EQ(t.take(), (strings{"GST", "SFN ,3", "RMT 40"}));
    EXPECT_EQ(KbtGetStatus(h), 2);
    EXPECT_EQ(KbtStartAcq(h, "TEST0001", 0), 0);  // already recording
    // One GST belongs to KbtGetStatus and the other to the refused start, which goes no further
    // than its status read.
    EXPECT_EQ(t.take(), (strings{"GST", "GST"}));
    EXPECT_EQ(KbtStopAcq(h), 1);
    EXPECT_EQ(t.take(), (strings{"GST", "RMT 20"}));
    // The last argument does not show on the wire: 0 and 7 both give ",3".
    EXPECT_EQ(KbtStartAcq(h, "TEST0001", 7), 1);
    EXPECT_EQ(t.take(), (strings{"GST", "SFN TEST0001,3", "RMT 40"}));
    EXPECT_EQ(KbtStopAcq(h), 1);
    // Throws away the commands of the stop, so that the next comparison begins with the disarming.
    t.take();

    EXPECT_EQ(KbtStopArmed(h), 1);
    // The same RMT 80 that arms also disarms. The status read before it is therefore what keeps a
    // call from switching the recorder the wrong way.
    EXPECT_EQ(t.take(), (strings{"GST", "RMT 80"}));
    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_EQ(KbtCloseQv580(h), 1);
    EXPECT_EQ(KbtGetStatus(h), -1);  // a closed handle is no handle
    EXPECT_EQ(KbtCloseQv580(h), 0);
}

TEST(ApiArming, StatusWordsMapToStates)
{
    auto rec = simtest::start_recorder("127.0.0.43");
    QvHandle h = KbtOpenQv580("127.0.0.43", 1);
    ASSERT_NE(h, 0u);
    // One word answers one status read, in order: 13 gives 2, 11 gives 20, 1 gives 1, 10 and 0
    // give 0, 10000 gives -99. The reply NG is no error here but gives 0.
    rec->faults().add(SimFault::On(SimFaultKind::StatusScript).WithText("13,11,1,10,0,10000,NG"));
    for (int want : {2, 20, 1, 0, 0, -99, 0})
        EXPECT_EQ(KbtGetStatus(h), want);
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "GST"));
    EXPECT_EQ(KbtGetStatus(h), -99);  // no reply
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ApiArming, ErrorStatusWordsNameNoStateForArmingOrRecording)
{
    auto rec = simtest::start_recorder("127.0.0.240");
    QvHandle h = KbtOpenQv580("127.0.0.240", 2);
    ASSERT_NE(h, 0u);
    transcript t(*rec);
    // Words that KbtGetStatus reports as -99: whatever their low bits, nothing is sent.
    for (std::string word : {"10000", "10001", "10003", "10011", "FFFFFFFF"}) {
        SCOPED_TRACE(word);
        // Five copies, because each of the five calls below reads the status once. The sixth read
        // finds the script used up and gets the recorder's own state.
        rec->faults().add(SimFault::On(SimFaultKind::StatusScript).WithText(word + "," + word + "," + word + "," + word + "," + word));
        EXPECT_EQ(KbtGetStatus(h), -99);
        EXPECT_EQ(KbtGotoArmed(h, 100000), 0);
        EXPECT_EQ(KbtStopArmed(h), 0);
        EXPECT_EQ(KbtStartAcq(h, nullptr, 0), 0);
        EXPECT_EQ(KbtStopAcq(h), 0);
        EXPECT_EQ(t.take(), (strings{"GST", "GST", "GST", "GST", "GST"}));  // no RMT, SFN nor GDI
        EXPECT_EQ(KbtGetStatus(h), 0);  // the recorder itself is idle
        t.take();
    }
    // An error word while waiting for ARMED ends the wait with failure.
    rec->faults().add(SimFault::On(SimFaultKind::StatusScript).WithText("0,10001"));
    EXPECT_EQ(KbtGotoArmed(h, 100000), 0);
    EXPECT_EQ(t.take(), (strings{"GST", "RMT 80", "GST"}));
    EXPECT_EQ(KbtStopArmed(h), 1);  // the recorder did arm
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ApiArming, DelayedArmingIsAwaitedByPolling)
{
    auto rec = simtest::start_recorder("127.0.0.44");
    rec->setArmDelay(350ms);
    QvHandle h = KbtOpenQv580("127.0.0.44", 5);
    ASSERT_NE(h, 0u);
    transcript t(*rec);
    auto t0 = clk::now();
    EXPECT_EQ(KbtGotoArmed(h, 100000), 1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count();
    // Ten milliseconds less than the delay, as a margin for the clocks.
    EXPECT_GE(ms, 340);
    EXPECT_LT(ms, 10000);  // the recorder's delay, not the arming wait's limit
    strings w = t.take();
    // The least there can be: the first GST, RMT 80, one poll and GDI.
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], "GST");
    EXPECT_EQ(w[1], "RMT 80");
    size_t polls = 0;
    // Adds one for each GST. Counting starts at index 2, as the GST at index 0 came before the
    // arming command and is no poll.
    for (size_t i = 2; i < w.size(); ++i)
        polls += w[i] == "GST";
    // Polled about every 100 ms until armed: more than once, and never faster.
    EXPECT_GE(polls, 2u);
    // Dividing by 90 instead of 100 leaves some slack: a wait of 400 ms allows 400 / 90 + 1 = 5
    // polls.
    EXPECT_LE(polls, static_cast<size_t>(ms / 90 + 1));
    EXPECT_EQ(w.back(), "GDI");
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ApiArming, OnlineControlSwitchesAndStreams)
{
    auto rec = simtest::start_recorder("127.0.0.45");
    QvHandle h = KbtOpenQv580("127.0.0.45", 5);
    ASSERT_NE(h, 0u);
    transcript t(*rec);
    EXPECT_EQ(KbtSetOnlineCtrl(h, 1, 1 << 20), 1);
    // The number on the wire is the reverse of the argument: switching on sends SOL 0, switching
    // off sends SOL 1.
    EXPECT_EQ(t.take(), (strings{"GST", "SOL 0"}));
    // The recorder waits, idle, for its remote inputs. Once one arms it, the next status
    // read sees the edge and starts the stream.
    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_TRUE(rec->remote_arm());
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetStatus(h) == 1; }));
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 0; }));
    EXPECT_TRUE(rec->remote_start());
    EXPECT_EQ(KbtGetStatus(h), 2);
    EXPECT_TRUE(rec->remote_stop());
    EXPECT_EQ(KbtGetStatus(h), 1);
    // The waiting above sent a varying number of GST, which could not be compared with a literal
    // list.
    t.take();
    EXPECT_EQ(KbtSetOnlineCtrl(h, 0, 0), 1);
    EXPECT_EQ(t.take(), (strings{"GST", "SOL 1"}));
    // Switching off brought the armed recorder back to idle, with no RMT among the commands sent.
    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ApiArming, AnyReplyToRemoteCommandsCountsAsSuccess)
{
    auto rec = simtest::start_recorder("127.0.0.46");
    QvHandle h = KbtOpenQv580("127.0.0.46", 5);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(KbtGotoArmed(h, 100000), 1);
    // A fault added this way spoils a single reply. The recorder stays armed through the NG and
    // the empty reply, since the last KbtStopArmed below returns 1, and on an idle recorder it
    // would return 0.
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "RMT"));
    EXPECT_EQ(KbtStopArmed(h), 1);  // "NG" is a reply
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "SOL"));
    EXPECT_EQ(KbtSetOnlineCtrl(h, 0, 0), 1);
    rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "RMT"));
    EXPECT_EQ(KbtStopArmed(h), 0);  // the empty reply is none
    EXPECT_EQ(KbtStopArmed(h), 1);

    // An arming or start command without a reply fails at once: no polling, no "RMT 40".
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetStatus(h) == 0; }));
    // Made after the wait above, so that its status reads are not part of the transcript.
    transcript t(*rec);
    rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "RMT"));
    EXPECT_EQ(KbtGotoArmed(h, 100000), 0);
    EXPECT_EQ(t.take(), (strings{"GST", "RMT 80"}));
    // A result of 1 shows that the command with the empty reply did not arm the recorder, as an
    // armed one would give 0.
    EXPECT_EQ(KbtGotoArmed(h, 100000), 1);
    t.take();
    rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "SFN"));
    EXPECT_EQ(KbtStartAcq(h, "T1", 0), 0);
    EXPECT_EQ(t.take(), (strings{"GST", "SFN T1,3"}));
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(ApiArming, ClosingOneHandleLeavesTheOtherStreaming)
{
    auto a = simtest::start_recorder("127.0.0.47");
    auto b = simtest::start_recorder("127.0.0.48");
    QvHandle ha = KbtOpenQv580("127.0.0.47", 5);
    QvHandle hb = KbtOpenQv580("127.0.0.48", 5);
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    ASSERT_NE(ha, hb);
    char flags_a[256] = {0}, flags_b[256] = {0};
    // The 2 is no count of open handles: it is the same further down, after the other handle has
    // been closed.
    EXPECT_EQ(KbtQv580Exist(hb, flags_b), 2);
    EXPECT_EQ(KbtGotoArmed(ha, 1 << 20), 1);
    EXPECT_EQ(KbtGotoArmed(hb, 1 << 20), 1);
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(ha) > 0 && KbtGetRealDataCount(hb) > 0; }));
    EXPECT_EQ(KbtStopArmed(ha), 1);
    EXPECT_EQ(KbtCloseQv580(ha), 1);
    EXPECT_EQ(KbtQv580Exist(ha, flags_a), 0);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    const int before = KbtGetRealDataCount(hb);
    // Waits until the count has grown since the other handle was closed, so the data checked below
    // includes some that arrived after it.
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(hb) > before; }));
    // Reads until nothing is left or the call fails; both end the loop, as neither is above 0.
    for (int n; (n = KbtGetRealData(hb, buf.data(), static_cast<int>(buf.size()))) > 0;)
        check.feed(buf.data(), static_cast<size_t>(n));
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtQv580Exist(hb, flags_b), 2);
    EXPECT_EQ(KbtGetStatus(hb), 1);
    // A new handle never repeats the closed one.
    QvHandle hc = KbtOpenQv580("127.0.0.47", 5);
    EXPECT_NE(hc, 0u);
    // The address is the same as that of the closed handle, but the handle value is a new one.
    EXPECT_NE(hc, ha);
    EXPECT_NE(hc, hb);
    EXPECT_EQ(KbtCloseQv580(hc), 1);
    EXPECT_EQ(KbtStopArmed(hb), 1);
    EXPECT_EQ(KbtCloseQv580(hb), 1);
}

TEST(ApiArming, CloseInTheMiddleOfAStream)
{
    auto rec = simtest::start_recorder("127.0.0.49", [](qvsim::SimRecorderConfig& c) { c.paced = false; });
    for (int round = 0; round < 3; ++round) {
        QvHandle h = KbtOpenQv580("127.0.0.49", 5);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
        std::atomic<bool> closed{false};
        std::thread reader([&] {
            std::vector<char> b(1 << 16);
            // The reader keeps calls in progress on the handle while the main thread closes it. It
            // ends on a negative result, which a closed handle gives, or on the flag, whichever it
            // sees first.
            while (KbtGetRealData(h, b.data(), static_cast<int>(b.size())) >= 0 && !closed.load())
                KbtGetStatus(h);
        });
        // More than 4 MiB, four times the number given to KbtGotoArmed, so the close falls well
        // into a running stream.
        ASSERT_TRUE(simtest::eventually([&] { return simtest::last_arming(*rec).bytes > (4u << 20); }));
        EXPECT_EQ(KbtCloseQv580(h), 1);
        closed = true;
        reader.join();
        EXPECT_EQ(KbtGetRealDataCount(h), -1);
        QvHandle h2 = KbtOpenQv580("127.0.0.49", 5);
        ASSERT_NE(h2, 0u);
        // Closing does not disarm the recorder, so a new handle has to do it; the result 1 shows
        // it was still armed. Without this step KbtGotoArmed would return 0 in the next round.
        EXPECT_EQ(KbtStopArmed(h2), 1);
        EXPECT_EQ(KbtCloseQv580(h2), 1);
        // Lets this arming finish on the recorder's side before the next round looks at the last
        // arming again.
        ASSERT_TRUE(simtest::eventually([&] { return simtest::last_arming(*rec).finished; }));
    }
}
