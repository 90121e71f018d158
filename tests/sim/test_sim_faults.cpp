// Fault plan of the simulated recorder: reply, connection, status and geometry faults, each
// observed with raw sockets.
#include "sim/SimRecorder.h"
#include "tests/sim/sim_test_client.h"

#include <gtest/gtest.h>

using namespace qvsim;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// Each test puts faults into the plan of a running recorder, sends commands over a raw socket and
// checks what a client would see: the reply bytes, the way the connection ends, the status and the
// stream blocks. A fault has to be in the plan before the command or connection it is meant for.
// Most are used up by one hit, after which the test checks that the recorder behaves normally
// again. Every recorder has its own loopback address, because the port numbers are the same for
// all. With the slot built here and one channel, the normal GDI reply is "1,100,9".
SimRecorderConfig OneSlot(int channels) {
    SimRecorderConfig c;
    SimSlot s;
    s.channels.resize(static_cast<size_t>(channels));
    c.slots.push_back(s);
    c.rateCode = 9;
    return c;
}

}  // namespace

// All cases share one connection, so a fault that left bytes behind or upset the link would also
// spoil the case after it.
TEST(SimReplyFaults, EachFaultShapesTheReplyBytes) {
    SimRecorder rec("127.0.0.98", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.98", kSimCommandPort);
    struct Case {
        SimFault fault;
        const char* cmd;
        std::string bytes;  // exactly what arrives within the quiet time
    } cases[] = {
        {SimFault::On(SimFaultKind::Silence, "GST"), "GST", ""},
        {SimFault::On(SimFaultKind::ReplyNg, "GST"), "GST", Nul("NG")},
        {SimFault::On(SimFaultKind::ReplyText, "GST").WithText("A,B"), "GST", Nul("A,B")},
        {SimFault::On(SimFaultKind::FewerFields, "GDI"), "GDI", Nul("1,100")},
        {SimFault::On(SimFaultKind::FewerFields, "GDI").WithCount(1), "GDI", Nul("1")},
        {SimFault::On(SimFaultKind::LongReply, "GST"), "GST", Nul("0" + std::string(1499, 'X'))},
        {SimFault::On(SimFaultKind::LongReply, "GST").WithCount(1024), "GST", Nul("0" + std::string(1023, 'X'))},
        {SimFault::On(SimFaultKind::NoNulThenSilence, "GDI"), "GDI", "1,100,9"},
        {SimFault::On(SimFaultKind::StrayBytes, "GST"), "GST", Nul("0") + "STRAY"},
        {SimFault::On(SimFaultKind::StrayBytes, "GST").WithText(Nul("OK")), "GST", Nul("0") + Nul("OK")},
        {SimFault::On(SimFaultKind::EmptyReply, "GST"), "GST", Nul("")},
        {SimFault::On(SimFaultKind::DelayReply, "GST").After(100ms), "GST", Nul("0")},
        {SimFault::On(SimFaultKind::DripReply, "GDI").After(20ms), "GDI", Nul("1,100,9")},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(SimFaultKindName(k.fault.kind));
        rec.faults().add(k.fault);
        ASSERT_TRUE(c.sendCommand(k.cmd));
        // The wait must stay longer than the 100 ms of the DelayReply case, or the read would give
        // up before the reply comes.
        EXPECT_EQ(c.readAll(150ms), k.bytes);
        EXPECT_EQ(rec.faults().size(), 0u);  // one-shot
        // The link carries on normally.
        EXPECT_EQ(c.exchange("GST"), "0");
        auto log = rec.log();
        ASSERT_GE(log.size(), 2u);
        // The plain GST just above is the last log entry, so the command with the fault is the one
        // before it.
        EXPECT_EQ(log[log.size() - 2].command, k.cmd);
        // The log keeps the bytes as they went out, not the reply as it was meant: empty for
        // Silence, without the NUL for NoNulThenSilence.
        EXPECT_EQ(log[log.size() - 2].sent, k.bytes);
        EXPECT_EQ(log[log.size() - 2].fault, SimFaultKindName(k.fault.kind));
    }
}

TEST(SimReplyFaults, DelayAndDripPaceTheBytes) {
    SimRecorder rec("127.0.0.107", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.107", kSimCommandPort);
    rec.faults().add(SimFault::On(SimFaultKind::DelayReply, "GST").After(200ms));
    auto t0 = Clock::now();
    EXPECT_EQ(c.exchange("GST"), "0");
    // The bound is 20 ms below the set delay to allow for timer slack. There is no upper bound, so
    // a slow machine does not fail the test.
    EXPECT_GE(Clock::now() - t0, 180ms);

    rec.faults().add(SimFault::On(SimFaultKind::DripReply, "GDI").After(40ms));
    ASSERT_TRUE(c.sendCommand("GDI"));
    t0 = Clock::now();
    std::vector<Clock::duration> at;
    std::string got;
    // "1,100,9" and its NUL make 8 bytes. They are read one at a time to note when each arrives.
    for (int i = 0; i < 8; ++i) {
        auto b = c.readByte(1s);
        ASSERT_TRUE(b);
        got.push_back(static_cast<char>(*b));
        at.push_back(Clock::now() - t0);
    }
    EXPECT_EQ(got, Nul("1,100,9"));
    // Only the span from first to last byte counts, so the moment t0 was taken cancels out. Eight
    // bytes have 7 gaps, nominally 280 ms; 210 ms is asked for, because a late read of the first
    // byte shortens the span.
    EXPECT_GE(at.back() - at.front(), 7 * 30ms);  // one byte every 40 ms
}

TEST(SimReplyFaults, ReplacedRepliesDoNotExecuteTheCommand) {
    SimRecorder rec("127.0.0.105", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.105", kSimCommandPort);
    rec.faults().add(SimFault::On(SimFaultKind::ReplyNg, "RMT"));
    EXPECT_EQ(c.exchange("RMT 80"), "NG");
    // Had the recorder carried out RMT 80 behind the NG, the status would be 1 here.
    EXPECT_EQ(c.exchange("GST"), "0");
    // A delayed or silent reply still executes it.
    rec.faults().add(SimFault::On(SimFaultKind::Silence, "RMT"));
    ASSERT_TRUE(c.sendCommand("RMT 80"));
    // Waiting out the silence first makes sure that the next reply read belongs to GST and is not
    // a late one to RMT 80.
    EXPECT_EQ(c.readAll(200ms), "");
    EXPECT_EQ(c.exchange("GST"), "1");
}

TEST(SimReplyFaults, NthOccurrenceAndPermanentFaults) {
    SimRecorder rec("127.0.0.108", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.108", kSimCommandPort);
    // Only commands that match the prefix count: the first two GST pass, the third gets NG and
    // uses the fault up, and the fourth is normal again.
    rec.faults().add(SimFault::On(SimFaultKind::ReplyNg, "GST").Nth(3));
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) got.push_back(*c.exchange("GST"));
    EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "NG", "0", "0"}));

    // From the nth on: the recorder answers n - 1 commands, then hangs.
    rec.faults().add(SimFault::On(SimFaultKind::ReplyNg, "GDI").FromNth(2));
    // The GST commands sent before do not count for a GDI fault, so this is occurrence 1 and still
    // gets the real reply.
    EXPECT_NE(c.exchange("GDI"), "NG");
    EXPECT_EQ(c.exchange("GDI"), "NG");
    EXPECT_EQ(c.exchange("GDI"), "NG");
    EXPECT_EQ(c.exchange("GST"), "0");
    // A fault set with FromNth stays in the plan after its hits, until it is cleared.
    EXPECT_EQ(rec.faults().size(), 1u);
    rec.faults().clear();

    rec.faults().add(SimFault::On(SimFaultKind::ReplyText).WithText("E").Permanent());  // any command
    EXPECT_EQ(c.exchange("GST"), "E");
    EXPECT_EQ(c.exchange("GDI"), "E");
    EXPECT_EQ(c.exchange("RMT 80"), "E");
    EXPECT_EQ(rec.faults().size(), 1u);
    rec.faults().clear();
    // ReplyText also replaces the command, so the RMT 80 answered with "E" has not armed the
    // recorder.
    EXPECT_EQ(c.exchange("GST"), "0");
}

TEST(SimConnectionFaults, CloseResetAndCloseMidReply) {
    SimRecorder rec("127.0.0.99", OneSlot(1));
    rec.start();
    {
        RawConn c("127.0.0.99", kSimCommandPort);
        rec.faults().add(SimFault::On(SimFaultKind::CloseBeforeReply, "GST"));
        ASSERT_TRUE(c.sendCommand("GST"));
        EXPECT_EQ(c.readAll(kReplyWait), "");
        // closed() tells an orderly end of the connection from a reset, which shows up as an error
        // in the next block.
        EXPECT_TRUE(c.closed());
    }
    {
        RawConn c("127.0.0.99", kSimCommandPort);
        rec.faults().add(SimFault::On(SimFaultKind::ResetBeforeReply, "GST"));
        ASSERT_TRUE(c.sendCommand("GST"));
        EXPECT_EQ(c.readAll(kReplyWait), "");
        EXPECT_FALSE(c.closed());
        EXPECT_EQ(c.error(), ECONNRESET);
    }
    {
        RawConn c("127.0.0.99", kSimCommandPort);
        rec.faults().add(SimFault::On(SimFaultKind::CloseMidReply, "GDI"));
        ASSERT_TRUE(c.sendCommand("GDI"));
        // The whole reply is 8 bytes with its NUL; the connection ends after the first 4.
        EXPECT_EQ(c.readAll(kReplyWait), "1,10");
        EXPECT_TRUE(c.closed());
    }
    // The recorder survives and takes new links.
    RawConn c("127.0.0.99", kSimCommandPort);
    EXPECT_EQ(c.exchange("GST"), "0");
    // A count of 1 means that the three links ended by faults have been let go and only this one
    // is left.
    EXPECT_TRUE(rec.waitFor([&] { return rec.linkCount() == 1; }, kReplyWait));
}

TEST(SimConnectionFaults, DataPortRefusedWhileCommandPortAccepts) {
    SimRecorder rec("127.0.0.100", OneSlot(1));
    rec.start();
    ASSERT_TRUE(rec.dataPortListening());
    rec.faults().add(SimFault::On(SimFaultKind::RefuseData));
    // The recorder closes its listener some time after add returns. A connection made before that
    // could still be accepted, so the test waits.
    ASSERT_TRUE(rec.waitFor([&] { return !rec.dataPortListening(); }, kReplyWait));
    RawConn c("127.0.0.100", kSimCommandPort);
    EXPECT_TRUE(c.ok());
    RawConn d;
    EXPECT_FALSE(d.open("127.0.0.100", kSimDataPort));
    EXPECT_EQ(d.error(), ECONNREFUSED);
    // Only the data port is shut; the command link that is already open goes on working.
    EXPECT_EQ(c.exchange("GST"), "0");
    // This fault holds until it is removed, and removing it opens the port again.
    rec.faults().remove(SimFaultKind::RefuseData);
    ASSERT_TRUE(rec.waitFor([&] { return rec.dataPortListening(); }, kReplyWait));
    EXPECT_TRUE(d.open("127.0.0.100", kSimDataPort));
    EXPECT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));

    // Refuse a reconnect: the first data connection is taken, the next is refused.
    SimRecorder rec2("127.0.0.101", OneSlot(1));
    // Put in before start, so that it is already in force when the first data connection arrives.
    rec2.faults().add(SimFault::On(SimFaultKind::RefuseDataReconnect));
    rec2.start();
    RawConn c2("127.0.0.101", kSimCommandPort);
    RawConn d2("127.0.0.101", kSimDataPort);
    ASSERT_TRUE(d2.ok());
    ASSERT_TRUE(rec2.waitFor([&] { return rec2.isPaired(1); }, kReplyWait));
    // The port stopped listening before the pairing showed.
    EXPECT_FALSE(rec2.dataPortListening());
    d2.close();
    // The link must have lost its data connection first, so that d3 is a real attempt to
    // reconnect.
    ASSERT_TRUE(rec2.waitFor([&] { return !rec2.isPaired(1); }, kReplyWait));
    RawConn d3;
    EXPECT_FALSE(d3.open("127.0.0.101", kSimDataPort));
    EXPECT_EQ(d3.error(), ECONNREFUSED);
    // This counts the connections taken since the start, not the open ones: d2 is gone but still
    // counts, and the refused d3 was never added.
    EXPECT_EQ(rec2.dataConnections(), 1);
}

TEST(SimConnectionFaults, AcceptThenCloseAtOnce) {
    SimRecorder rec("127.0.0.102", OneSlot(1));
    rec.start();
    rec.faults().add(SimFault::On(SimFaultKind::AcceptThenCloseCommand));
    {
        RawConn c("127.0.0.102", kSimCommandPort);
        ASSERT_TRUE(c.ok());
        // The result is not checked, since the recorder may already have closed its end and the
        // send may fail.
        c.sendCommand("GST");
        EXPECT_EQ(c.readAll(kReplyWait), "");
    }
    RawConn c("127.0.0.102", kSimCommandPort);
    EXPECT_EQ(c.exchange("GST"), "0");
    rec.faults().add(SimFault::On(SimFaultKind::AcceptThenCloseData));
    RawConn d("127.0.0.102", kSimDataPort);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.readAll(kReplyWait), "");
    EXPECT_TRUE(d.closed());
    // Link 1 was there to pair with, as its GST has been answered, yet a data connection dropped
    // at once must not pair.
    EXPECT_FALSE(rec.isPaired(1));
    // The command connection closed on accept did not become a link, so only the second one
    // counts.
    EXPECT_EQ(rec.totalLinks(), 1);
}

TEST(SimStatusFaults, ScriptErrorAndCardOperation) {
    SimRecorder rec("127.0.0.103", OneSlot(2));
    rec.start();
    RawConn c("127.0.0.103", kSimCommandPort);
    // Each GST takes the next entry of the script. After the four entries the fifth GST shows the
    // real status again, which was 0 all along: the 1 is only reported, nothing was armed.
    rec.faults().add(SimFault::On(SimFaultKind::StatusScript).WithText("0,0,0,1"));
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) got.push_back(*c.exchange("GST"));
    EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "0", "1", "0"}));

    rec.faults().add(SimFault::On(SimFaultKind::ErrorStatus).Permanent());
    EXPECT_EQ(c.exchange("GST"), "10000");
    EXPECT_EQ(c.exchange("GST"), "10000");
    rec.faults().remove(SimFaultKind::ErrorStatus);
    EXPECT_EQ(c.exchange("GST"), "0");

    // Here After sets how long the card operation lasts, not a wait before it. During that time
    // GDI is refused as well.
    rec.faults().add(SimFault::On(SimFaultKind::CardOperation).After(300ms));
    EXPECT_EQ(c.exchange("GST"), "11");
    EXPECT_EQ(c.exchange("GDI"), "NG");
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_EQ(c.exchange("GDI"), "2,200,9");
    // Families set the card operation directly (e.g. while formatting).
    {
        // The lock ends with this block, before the next exchange, because the recorder needs its
        // state to answer GST.
        std::lock_guard lk(rec.state().mutex());
        rec.state().setCardOperation(200ms);
    }
    EXPECT_EQ(c.exchange("GST"), "11");
}

TEST(SimStatusFaults, NeverArmAndDropToIdle) {
    SimRecorder rec("127.0.0.104", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.104", kSimCommandPort);
    RawConn d("127.0.0.104", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    rec.faults().add(SimFault::On(SimFaultKind::NeverArm));
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    // RMT 80 was answered with OK, but the status has to stay at 0 for the 200 ms or so of this
    // loop.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.exchange("GST"), "0");
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(c.exchange("RMT 80"), "OK");  // gives up the pending arming
    EXPECT_EQ(d.readAll(150ms), "");
    EXPECT_TRUE(rec.armings().empty());

    // NeverArm is used up by now, so the next RMT 80 does arm, and the recorder falls back to idle
    // by itself about 250 ms later.
    rec.faults().add(SimFault::On(SimFaultKind::DropToIdle).After(250ms));
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("GST"), "1");
    int blocks = 0;
    for (;;) {
        auto b = d.readBlock();
        ASSERT_TRUE(b);
        // A block of length 0 is the end block, so the loop finishes only if the dropped arming
        // still closes its stream properly.
        if (b->length == 0) break;
        ++blocks;
    }
    EXPECT_GE(blocks, 1);
    EXPECT_EQ(c.exchange("GST"), "0");
    // The arming given up earlier left no entry, so this is the only one. It may be marked
    // finished a little after the end block has been read, hence the wait.
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 1 && rec.armings()[0].finished; }, 2s));
    EXPECT_TRUE(rec.armings()[0].endBlockSent);
}

// The raw client here refuses nothing; the test only shows that such replies reach a client
// exactly as written.
TEST(SimGeometryFaults, GdiRepliesThatTheClientMustRefuse) {
    SimRecorder rec("127.0.0.106", OneSlot(1));
    rec.start();
    RawConn c("127.0.0.106", kSimCommandPort);
    RawConn d("127.0.0.106", kSimDataPort);
    rec.faults().add(SimFault::On(SimFaultKind::ReplyNg, "GDI"));
    EXPECT_EQ(c.exchange("GDI"), "NG");
    rec.faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText("0,800,9"));
    EXPECT_EQ(c.exchange("GDI"), "0,800,9");
    rec.faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText("8,0,9"));
    EXPECT_EQ(c.exchange("GDI"), "8,0,9");
    // Geometry that does not match the blocks actually sent.
    rec.faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText("4,400,9"));
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    // The fault names GDI, so the RMT 80 in between did not use it up. The reply claims 4 channels
    // and 400 words.
    EXPECT_EQ(c.exchange("GDI"), "4,400,9");
    auto b = d.readBlock();
    ASSERT_TRUE(b);
    // The length is in bytes, at 2 bytes a word: 100 * 1 * 2 = 200, where the false reply would
    // mean 800.
    EXPECT_EQ(b->length, 200u);  // 100 frames of one word
    // With the fault used up, GDI gives the real geometry again, while the recorder is still
    // armed.
    EXPECT_EQ(c.exchange("GDI"), "1,100,9");
}
