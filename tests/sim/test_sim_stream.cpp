// The data stream of the simulated recorder: pacing, the counter pattern, 2-word channels,
// the end block, data reconnects and the stream faults.
#include "sim/SimFrames.h"
#include "sim/SimRecorder.h"
#include "sim/SimSyncGroup.h"
#include "tests/sim/sim_test_client.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qvsim;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// One slot with n default channels, a word each. With framesPerBlock left at 0 the recorder picks
// the block size itself: 100 frames at rate code 9, 25600 at code 45.
SimRecorderConfig Channels(int n, int rateCode, int framesPerBlock = 0) {
    SimRecorderConfig c;
    SimSlot s;
    s.channels.resize(static_cast<size_t>(n));
    c.slots.push_back(s);
    c.rateCode = rateCode;
    c.framesPerBlock = framesPerBlock;
    return c;
}

// A client's command and data connections, opened in that order because members are initialised as
// declared. The constructor returns once the recorder has paired them, so that a test can arm
// right away.
struct Session {
    RawConn cmd;
    RawConn data;
    Session(SimRecorder& rec, const std::string& addr) : cmd(addr, kSimCommandPort), data(addr, kSimDataPort) {
        // The newest link is the one to wait for: a second Session on the same recorder must not
        // be satisfied by the pairing of an earlier one. ASSERT macros cannot be used here, as
        // they return from the function and a constructor does not allow that.
        EXPECT_TRUE(rec.waitFor([&] { return rec.isPaired(rec.totalLinks()); }, kReplyWait));
    }
};

bool Feed(SimCounterChecker& ck, const std::string& s) {
    return ck.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Reads blocks up to and including the end block; false when the stream broke first.
bool DrainToEnd(RawConn& d, SimCounterChecker* ck = nullptr) {
    for (;;) {
        auto b = d.readBlock(3s);
        if (!b) return false;
        if (b->length == 0) return true;
        // Clearing bit 0 rounds an odd size down, 41 to 40, so that the checker gets whole 16-bit
        // words. Without a checker the blocks are read and dropped.
        if (ck) Feed(*ck, b->data.substr(0, b->data.size() & ~size_t(1)));
    }
}

}  // namespace

TEST(SimStream, PacedBlocksCarryAContinuousCounterAndEndWithTheEndBlock) {
    SimRecorder rec("127.0.0.109", Channels(3, 9));  // 1 kHz: 100 frames per 100 ms
    rec.start();
    Session s(rec, "127.0.0.109");
    // The fields are words a frame, words a block and the rate code: 3 words times 100 frames
    // gives 300.
    EXPECT_EQ(s.cmd.exchange("GDI"), "3,300,9");
    auto t0 = Clock::now();
    // RMT 80 is a toggle: it arms an idle recorder and disarms an armed one. One call too many or
    // too few turns round the meaning of those that follow, so the calls have to stay paired.
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    SimCounterChecker ck(3);
    int blocks = 0;
    while (Clock::now() - t0 < 650ms) {
        auto b = s.data.readBlock();
        ASSERT_TRUE(b);
        // 100 frames of 3 words of 2 bytes; the length field itself is not counted.
        ASSERT_EQ(b->length, 600u);
        ASSERT_TRUE(Feed(ck, b->data)) << ck.error();
        ++blocks;
    }
    // Real-time pacing: about one block per 100 ms.
    EXPECT_GE(blocks, 3);
    // In 650 ms about 7 blocks are due. The limits are wide so that a loaded machine does not fail
    // the test, yet an unpaced stream would still exceed them.
    EXPECT_LE(blocks, 10);
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // Blocks sent before the disarm took effect are still on their way. They go through the same
    // checker, or its frame total would fall short of the recorder's.
    ASSERT_TRUE(DrainToEnd(s.data, &ck));
    EXPECT_TRUE(ck.ok()) << ck.error();
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 1 && rec.armings()[0].finished; }, 2s));
    auto a = rec.armings()[0];
    EXPECT_EQ(a.frames, ck.frames());
    EXPECT_EQ(a.blocks * 100, a.frames);
    EXPECT_TRUE(a.endBlockSent);
    EXPECT_FALSE(a.streamFailed);
    // The connection stays for the next arming, whose counter starts again at frame 0.
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // A new checker is needed: the old one would expect the count to go on from the last arming.
    SimCounterChecker ck2(3);
    auto b = s.data.readBlock();
    ASSERT_TRUE(b);
    EXPECT_TRUE(Feed(ck2, b->data)) << ck2.error();
}

TEST(SimStream, UnpacedHighRateStreamLosesNothing) {
    SimRecorder rec("127.0.0.110", Channels(8, 45));  // 256 kHz, unpaced
    rec.setPaced(false);
    rec.start();
    Session s(rec, "127.0.0.110");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    SimCounterChecker ck(8);
    size_t total = 0;
    // 16 MiB at 25600 * 16 = 409600 bytes a block takes 41 blocks. Sixteen is the frame size, 8
    // channels of 2 bytes.
    while (total < (16u << 20)) {
        auto b = s.data.readBlock();
        ASSERT_TRUE(b);
        ASSERT_EQ(b->length, 25600u * 16);
        ASSERT_TRUE(Feed(ck, b->data)) << ck.error();
        total += b->data.size();
    }
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(DrainToEnd(s.data, &ck));
    EXPECT_TRUE(ck.ok()) << ck.error();
    ASSERT_TRUE(rec.waitFor([&] { return !rec.armings().empty() && rec.armings()[0].finished; }, 2s));
    EXPECT_EQ(rec.armings()[0].frames, ck.frames());
}

TEST(SimStream, TwoWordChannelsFollowTheCardSet) {
    SimRecorderConfig cfg = Channels(4, 9, 5);
    auto& ch = cfg.slots[0].channels;
    ch[0].signal = {SimSignal::Kind::Constant, 1234, 0, 1};
    ch[1].kind = SimWordKind::Int32;
    ch[1].signal = {SimSignal::Kind::Constant, 100000, 0, 1};
    // A channel that is off takes no room in the frame. The words are 1 + 2 + 0 + 2 = 5, and with
    // 5 frames a block GDI reports 25 words.
    ch[2].on = false;
    ch[3].kind = SimWordKind::Float32;
    ch[3].signal = {SimSignal::Kind::Constant, 2.5, 0, 1};
    cfg.pattern = SimPattern::Signals;
    SimRecorder rec("127.0.0.111", cfg);
    rec.start();
    Session s(rec, "127.0.0.111");
    EXPECT_EQ(s.cmd.exchange("GDI"), "5,25,9");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    auto b = s.data.readBlock();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->length, 5u * 5 * 2);
    const auto* p = reinterpret_cast<const uint8_t*>(b->data.data());
    // Ten bytes a frame: the Int16 at offset 0, the Int32 at 2 and the Float32 at 6. Channel 2
    // leaves no gap between them.
    for (int f = 0; f < 5; ++f, p += 10) {
        EXPECT_EQ(p[0] | p[1] << 8, 1234);
        uint32_t i32 = static_cast<uint32_t>(p[2] | p[3] << 8 | p[4] << 16 | p[5] << 24);
        EXPECT_EQ(i32, 100000u);  // low half first
        uint32_t u = static_cast<uint32_t>(p[6] | p[7] << 8 | p[8] << 16 | p[9] << 24);
        float fv;
        // Copying the bits avoids reading an integer through a float pointer. The exact comparison
        // works because 2.5 has an exact binary form.
        std::memcpy(&fv, &u, 4);
        EXPECT_EQ(fv, 2.5f);
    }
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(DrainToEnd(s.data));

    // A family switching channels and word kinds changes the next arming's geometry.
    {
        std::lock_guard lk(rec.state().mutex());
        // Slots are numbered from 1 and channels from 0 here. The call for slot 2 must fail, as
        // the configuration has just one slot.
        EXPECT_TRUE(rec.state().setChannelOn(1, 2, true));
        EXPECT_TRUE(rec.state().setChannelKind(1, 3, SimWordKind::Int16));
        EXPECT_FALSE(rec.state().setChannelOn(2, 0, true));
        auto on = rec.state().enabledChannels();
        ASSERT_EQ(on.size(), 4u);
        EXPECT_EQ(on[1].words(), 2);
        // The sum is 1 + 2 + 1 + 1 = 5, the same as before the change, so GDI answers as it did.
        // The channel count of 4 is what shows the switch.
        EXPECT_EQ(rec.state().frameWords(), 5);
    }
    EXPECT_EQ(s.cmd.exchange("GDI"), "5,25,9");
    rec.setPattern(SimPattern::Counter);
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // The checker is given the words of a frame, not its channels: 5 words come from 4 channels.
    SimCounterChecker ck(5);
    auto b2 = s.data.readBlock();
    ASSERT_TRUE(b2);
    EXPECT_TRUE(Feed(ck, b2->data)) << ck.error();
}

TEST(SimStreamFaults, BlockShapeFaultsAreVisibleToACounterCheck) {
    SimRecorder rec("127.0.0.112", Channels(2, 12, 10));  // 10 kHz, 10 frames per 1 ms block
    rec.start();
    Session s(rec, "127.0.0.112");
    struct Case {
        SimFaultKind kind;
        bool patternHolds;
        uint32_t faultLength;
    } cases[] = {
        {SimFaultKind::BlockLonger, true, 80},
        {SimFaultKind::OddLength, true, 41},
        {SimFaultKind::DuplicateFrames, false, 40},
        {SimFaultKind::SkipFrames, false, 40},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(SimFaultKindName(k.kind));
        // Added before the arming, so that it counts from the arming's first block and hits the
        // third. Blocks 4 to 6 must be back at 40 bytes, which shows that it acts once.
        rec.faults().add(SimFault::On(k.kind).Nth(3));
        ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
        SimCounterChecker ck(2);
        for (int i = 1; i <= 6; ++i) {
            auto b = s.data.readBlock();
            ASSERT_TRUE(b);
            EXPECT_EQ(b->length, i == 3 ? k.faultLength : 40u) << "block " << i;
            // The result is ignored because two of the cases are meant to break the pattern; ok()
            // gives the verdict after the loop. The drain below gets no checker for the same
            // reason.
            Feed(ck, b->data.substr(0, b->data.size() & ~size_t(1)));  // an odd byte is dropped
        }
        EXPECT_EQ(ck.ok(), k.patternHolds) << ck.error();
        ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
        ASSERT_TRUE(DrainToEnd(s.data));
    }
}

TEST(SimStreamFaults, TruncatedBlockThenFinAndADataReconnect) {
    SimRecorder rec("127.0.0.113", Channels(2, 12, 10));
    rec.start();
    Session s(rec, "127.0.0.113");
    rec.faults().add(SimFault::On(SimFaultKind::TruncateThenFin).Nth(2));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    auto b1 = s.data.readBlock();
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->length, 40u);
    std::string rest = s.data.readAll(kReplyWait);
    EXPECT_EQ(rest.size(), 4u + 20u);  // length field, half the data, FIN
    EXPECT_TRUE(s.data.closed());
    ASSERT_TRUE(rec.waitFor([&] { return !rec.isPaired(1); }, kReplyWait));
    // Losing the data connection ends the stream but not the arming: GST still says 1. The next
    // RMT 80 therefore disarms, and only then is the arming expected to finish.
    EXPECT_EQ(s.cmd.exchange("GST"), "1");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings()[0].finished; }, 2s));
    EXPECT_TRUE(rec.armings()[0].streamFailed);
    EXPECT_FALSE(rec.armings()[0].endBlockSent);
    // Only the first, complete block counts; the 10 frames of the truncated one are left out.
    EXPECT_EQ(rec.armings()[0].frames, 10u);

    // The client reconnects its data port; the next arming streams there from frame 0.
    ASSERT_TRUE(s.data.open("127.0.0.113", kSimDataPort));
    // The command connection stayed open, so the new data connection pairs with the same link 1.
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    SimCounterChecker ck(2);
    for (int i = 0; i < 3; ++i) {
        auto b = s.data.readBlock();
        ASSERT_TRUE(b);
        EXPECT_TRUE(Feed(ck, b->data)) << ck.error();
    }
}

TEST(SimStreamFaults, TruncatedBlockThenReset) {
    SimRecorder rec("127.0.0.114", Channels(2, 12, 10));
    rec.start();
    Session s(rec, "127.0.0.114");
    rec.faults().add(SimFault::On(SimFaultKind::TruncateThenRst));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    std::string got = s.data.readAll(kReplyWait);
    // An upper limit, not an exact size: a reset can discard bytes the client has not read yet, so
    // fewer than 4 + 20 may arrive.
    EXPECT_LE(got.size(), 24u);
    // closed() stands for an orderly FIN, so it must be false here while the error reports the
    // reset.
    EXPECT_FALSE(s.data.closed());
    EXPECT_EQ(s.data.error(), ECONNRESET);
    EXPECT_EQ(s.cmd.exchange("GST"), "1");
}

TEST(SimStreamFaults, StallsAndMissingEndBlock) {
    SimRecorder rec("127.0.0.115", Channels(2, 12, 10));
    rec.start();
    Session s(rec, "127.0.0.115");
    rec.faults().add(SimFault::On(SimFaultKind::StallBefore).Nth(2).After(300ms));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(s.data.readBlock());
    auto t0 = Clock::now();
    ASSERT_TRUE(s.data.readBlock());
    // The limit is below the 300 ms of the fault because the stall may have begun before t0 was
    // taken.
    EXPECT_GE(Clock::now() - t0, 250ms);
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(DrainToEnd(s.data));

    rec.faults().add(SimFault::On(SimFaultKind::StallMid).Nth(1).After(300ms));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    auto head = s.data.readExact(4 + 20);
    ASSERT_TRUE(head);
    EXPECT_EQ(s.data.readAll(150ms), "");  // the rest of the block waits
    auto tail = s.data.readExact(20, 2s);
    ASSERT_TRUE(tail);
    SimCounterChecker ck(2);
    // The length field is cut off and the halves are joined, 20 + 20 bytes, so the checker sees
    // the 10 frames as one piece.
    EXPECT_TRUE(Feed(ck, head->substr(4) + *tail));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(DrainToEnd(s.data));

    rec.faults().add(SimFault::On(SimFaultKind::NoEndBlock));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(s.data.readBlock());
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // Without an end block the client has nothing to read up to, so the test waits for the
    // recorder's own record. This is the third arming, index 2.
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 3 && rec.armings()[2].finished; }, 2s));
    std::string rest = s.data.readAll(200ms);
    // A whole block is 4 + 40 bytes on the wire; a stray end block would leave a remainder of 4.
    EXPECT_EQ(rest.size() % 44, 0u);  // whole blocks only, no 4-byte end block
    EXPECT_FALSE(rec.armings()[2].endBlockSent);
}

TEST(SimStreamFaults, EndBlockWithoutDisarmAndHugeLength) {
    SimRecorder rec("127.0.0.116", Channels(2, 12, 10));
    rec.start();
    Session s(rec, "127.0.0.116");
    rec.faults().add(SimFault::On(SimFaultKind::EndBlockWithoutDisarm).Nth(2));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(s.data.readBlock());
    ASSERT_TRUE(s.data.readBlock());
    auto end = s.data.readBlock();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->length, 0u);
    EXPECT_EQ(s.data.readAll(150ms), "");
    // The end block came without a disarm, so the recorder is still armed and the next RMT 80
    // disarms it.
    EXPECT_EQ(s.cmd.exchange("GST"), "1");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    EXPECT_EQ(s.data.readAll(150ms), "");  // no second end block

    rec.faults().add(SimFault::On(SimFaultKind::HugeLength));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // Only the length field is read, since no data follow it.
    auto h = s.data.readExact(4);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_EQ(s.data.readAll(200ms), "");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    EXPECT_EQ(s.data.readAll(150ms), "");
}

// A recorder that vanishes: no block after the nth, no reply to any command, its
// connections stay open and new ones are closed at once.
TEST(SimStreamFaults, VanishedRecorderSendsAndAnswersNothing) {
    SimRecorder rec("127.0.0.150", Channels(2, 12, 10));
    rec.start();
    Session s(rec, "127.0.0.150");
    rec.faults().add(SimFault::On(SimFaultKind::Vanish).Nth(3));
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(s.data.readBlock());
    ASSERT_TRUE(s.data.readBlock());
    EXPECT_EQ(s.data.readAll(300ms), "");
    EXPECT_FALSE(s.data.closed());
    EXPECT_EQ(s.cmd.exchange("GST", 300ms), std::nullopt);
    EXPECT_FALSE(s.cmd.closed());
    // The third block triggers the fault and is not sent, so the arming's count stays at 2.
    EXPECT_EQ(rec.armings().back().blocks, 2u);
    RawConn again("127.0.0.150", kSimCommandPort);
    // Closed (or reset) at once, not left to time out.
    EXPECT_EQ(again.exchange("GST", 1000ms), std::nullopt);
    // A missing reply alone could also mean silence; this check tells a closed connection from one
    // that was left hanging.
    EXPECT_FALSE(again.timedOut());
    const auto log = rec.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().command, "GST");
    // A command that gets no answer is still logged, with the name of the fault and nothing sent.
    EXPECT_EQ(log.back().fault, "vanish");
    EXPECT_EQ(log.back().sent, "");
}

TEST(SimStream, ClientsVanishingMidStreamAreSurvived) {
    SimRecorder rec("127.0.0.117", Channels(8, 45));
    rec.setPaced(false);
    rec.start();
    {
        Session s(rec, "127.0.0.117");
        ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
        ASSERT_TRUE(s.data.readBlock());
        // The data connection goes with a reset and the command connection with a normal close,
        // both in the middle of the stream.
        s.data.resetClose();
        s.cmd.close();
    }
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 1 && rec.armings()[0].streamFailed; }, 3s));
    Session s(rec, "127.0.0.117");
    // The arming outlives the clients that made it, and a new client finds the recorder armed.
    EXPECT_EQ(s.cmd.exchange("GST"), "1");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");  // disarm the orphaned arming
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    SimCounterChecker ck(8);
    for (int i = 0; i < 20; ++i) {
        auto b = s.data.readBlock();
        ASSERT_TRUE(b);
        ASSERT_TRUE(Feed(ck, b->data)) << ck.error();
    }
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_TRUE(DrainToEnd(s.data, &ck));
    EXPECT_TRUE(ck.ok()) << ck.error();
    // Stopped while a client is streaming and not reading: stop() joins everything.
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    // Gives the unpaced stream, at 409600 bytes a block, time to fill the socket buffers, so that
    // stop() is likely to meet a blocked send.
    std::this_thread::sleep_for(100ms);
    rec.stop();
    EXPECT_FALSE(rec.running());
}

TEST(SimStream, ArmingRightAfterADataReconnectStreamsOnTheNewConnection) {
    const std::string addr = "127.0.0.149";
    SimRecorder rec(addr, Channels(2, 12, 10));
    rec.start();
    RawConn cmd(addr, kSimCommandPort);
    auto data = std::make_unique<RawConn>(addr, kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, 5s));
    // Each way of losing the data connection runs on the same command connection. ClientFin comes
    // again at the end to show that an ordinary reconnect still works after a reset by the
    // recorder.
    enum class Break { ClientFin, ReconnectBeforeFin, ClientRst, RecorderFin, RecorderRst };
    for (Break k : {Break::ClientFin, Break::ReconnectBeforeFin, Break::ClientRst, Break::RecorderFin,
                    Break::RecorderRst, Break::ClientFin}) {
        SCOPED_TRACE(static_cast<int>(k));
        auto fresh = std::make_unique<RawConn>();
        switch (k) {
            case Break::ClientFin:
                data->close();
                ASSERT_TRUE(fresh->open(addr, kSimDataPort));
                break;
            case Break::ReconnectBeforeFin:  // as the device library does it
                ASSERT_TRUE(fresh->open(addr, kSimDataPort));
                data->close();
                break;
            case Break::ClientRst:
                data->resetClose();
                ASSERT_TRUE(fresh->open(addr, kSimDataPort));
                break;
            case Break::RecorderFin:
            case Break::RecorderRst:
                // The recorder breaks the connection only while sending, so this case needs an
                // arming of its own: arm, read until the break, then disarm before the reconnect.
                rec.faults().add(SimFault::On(k == Break::RecorderFin ? SimFaultKind::TruncateThenFin
                                                                     : SimFaultKind::TruncateThenRst));
                ASSERT_EQ(cmd.exchange("RMT 80"), "OK");
                data->readAll(10s);
                ASSERT_TRUE(data->closed() || data->error() == ECONNRESET);
                ASSERT_EQ(cmd.exchange("RMT 80"), "OK");
                ASSERT_TRUE(fresh->open(addr, kSimDataPort));
                break;
        }
        // No waiting for the recorder: the client arms at once.
        const size_t armings = rec.armings().size();
        ASSERT_EQ(cmd.exchange("RMT 80"), "OK");
        SimCounterChecker ck(2);
        for (int i = 0; i < 3; ++i) {
            auto b = fresh->readBlock(10s);
            ASSERT_TRUE(b);
            ASSERT_EQ(b->length, 40u);
            ASSERT_TRUE(Feed(ck, b->data)) << ck.error();
        }
        ASSERT_EQ(cmd.exchange("RMT 80"), "OK");
        ASSERT_TRUE(DrainToEnd(*fresh, &ck));
        ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == armings + 1 && rec.armings().back().finished; }, 5s));
        EXPECT_FALSE(rec.armings().back().streamFailed);
        EXPECT_TRUE(rec.armings().back().endBlockSent);
        EXPECT_TRUE(rec.isPaired(1));
        // The fresh connection becomes the one that the next round breaks; the old one is
        // destroyed here.
        data = std::move(fresh);
    }
    // The reconnects all joined the existing link and none opened a second one.
    EXPECT_EQ(rec.totalLinks(), 1);
}

namespace {

// The first frame of a counter-pattern block of `words` words a frame (small frame numbers).
uint64_t BlockFirstFrame(const RawConn::Block& b, int words) {
    uint16_t w0 = 0;
    std::memcpy(&w0, b.data.data(), sizeof w0);
    return w0 / static_cast<uint64_t>(words);
}

}  // namespace

// Members armed before the group's clock starts start with it at frame 0, however late
// their stream thread sees the start; a member armed while the clock runs joins it; the
// clock stops with the last disarm.
TEST(SimSyncGroup, MembersArmedBeforeTheStartStartWithItLaterOnesJoin) {
    auto group = SimSyncGroup::Get("sync-group-start");
    // The group tells its members apart by address; the values of these two variables play no
    // part.
    int master = 0, slave = 0;
    group->join(&master);
    group->join(&slave);
    group->arm(&slave);
    // One joined member is still not armed, so there is no clock yet and start() gives nothing.
    EXPECT_FALSE(group->start(&slave));
    group->arm(&master);
    const auto s = group->start(&slave);
    const auto m = group->start(&master);
    ASSERT_TRUE(s && m);
    EXPECT_EQ(s->epoch, m->epoch);
    EXPECT_FALSE(s->joined);
    EXPECT_FALSE(m->joined);
    group->disarm(&slave);
    EXPECT_FALSE(group->start(&slave));
    group->arm(&slave);
    // The master stayed armed and kept the clock running, so the slave comes back on the old epoch
    // and is marked as joined.
    ASSERT_TRUE(group->start(&slave));
    EXPECT_TRUE(group->start(&slave)->joined);
    EXPECT_EQ(group->start(&slave)->epoch, m->epoch);
    group->disarm(&slave);
    group->disarm(&master);
    group->arm(&slave);
    EXPECT_FALSE(group->start(&slave));  // the clock stopped with the last disarm
    group->arm(&master);
    ASSERT_TRUE(group->start(&slave));
    EXPECT_FALSE(group->start(&slave)->joined);
    // A new clock may not lie before the old one; an equal epoch is accepted.
    EXPECT_GE(group->start(&slave)->epoch, m->epoch);
    group->leave(&slave);
    group->leave(&master);
}

// A member disarmed while its stream thread still sends (a stalled block) is no longer
// armed to its group: the group's next arming starts every member at frame 0 together,
// not on the old clock.
TEST(SimSyncGroup, ArmingAgainWhileAnOldArmingStillSendsStartsANewClock) {
    SimRecorderConfig cfg = Channels(2, 9);  // 1 kHz, 100 frames a block
    cfg.syncGroup = "sync-group-rearm";
    SimRecorder master("127.0.23.1", cfg);
    SimRecorder slave("127.0.23.2", cfg);
    master.start();
    slave.start();
    Session m(master, "127.0.23.1");
    Session s(slave, "127.0.23.2");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_EQ(m.cmd.exchange("RMT 80"), "OK");
    for (Session* x : {&s, &m}) {
        auto b = x->data.readBlock();
        ASSERT_TRUE(b);
        EXPECT_EQ(BlockFirstFrame(*b, 2), 0u);
    }
    // The slave's next block stalls; both are disarmed and armed again meanwhile.
    slave.faults().add(SimFault::On(SimFaultKind::StallBefore).Nth(1).After(1500ms));
    // The fault leaves the list when the stream thread takes it up, so an empty list means that
    // the slave is now in its 1500 ms stall. The four commands below have to fall within that
    // time.
    ASSERT_TRUE(slave.waitFor([&] { return slave.faults().size() == 0; }, 3s));
    ASSERT_EQ(m.cmd.exchange("RMT 80"), "OK");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_EQ(m.cmd.exchange("RMT 80"), "OK");
    for (Session* x : {&s, &m}) {
        // The old arming's remaining blocks and its end block come first on the same connection;
        // the block after them is the first of the new arming.
        ASSERT_TRUE(DrainToEnd(x->data));
        auto b = x->data.readBlock();
        ASSERT_TRUE(b);
        EXPECT_EQ(BlockFirstFrame(*b, 2), 0u) << (x == &s ? "slave" : "master");
    }
    ASSERT_EQ(s.cmd.exchange("RMT 80"), "OK");
    ASSERT_EQ(m.cmd.exchange("RMT 80"), "OK");
}
