// The acquisition stream against simulated recorders (127.0.0.27 - 127.0.0.38, 127.0.0.100 -
// 127.0.0.107): geometry, counter-pattern runs without loss, stream faults and how the stream
// state tells them, ring overflow and close during a stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "devlink/link_table.h"
#include "devlink/qv580ctrl.h"
#include "devlink/qv580dll.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"
#include "tests/devlink/scripted_peer.h"
#include "tests/devlink/sim_fixture.h"

using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

devlink::tunables quick_stream(int data_timeout_s = 3)
{
    devlink::tunables t;
    t.arm_wait_ms = 5000;
    t.join_wait_ms = 500;
    t.data_timeout_s = data_timeout_s;
    return t;
}

// Reads everything waiting into the check; returns the bytes read.
int64_t drain(QvHandle h, simtest::counter_check& check, std::vector<char>& buf)
{
    int64_t total = 0;
    for (;;) {
        int n = KbtGetRealData(h, buf.data(), static_cast<int>(buf.size()));
        if (n <= 0)
            return total;
        check.feed(buf.data(), static_cast<size_t>(n));
        total += n;
    }
}

// Stops the arming and waits for the thread to read the end block; drains on the way.
void stop_and_drain(QvHandle h, simtest::counter_check& check, std::vector<char>& buf)
{
    ASSERT_EQ(KbtStopArmed(h), 1);
    auto link = devlink::find_link(h);
    ASSERT_TRUE(link);
    ASSERT_TRUE(simtest::eventually([&] {
        drain(h, check, buf);
        return !link->stream_running();
    }));
    drain(h, check, buf);
}

} // namespace

TEST(StreamGeometry, GdiAnswerAndItsFailures)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.27");
    QvHandle h = KbtOpenQv580("127.0.0.27", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);

    rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText("8,800,12"));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    data_geometry g = link->geometry();
    EXPECT_EQ(g.channel_count, 8);
    EXPECT_EQ(g.samples_per_block, 800);
    EXPECT_EQ(g.samples_per_channel, 100);
    EXPECT_EQ(g.rate_code, 12);
    EXPECT_EQ(link->threads_started(), 1);
    EXPECT_EQ(link->ring_size(), 1u << 20);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);  // blocks longer than the announced geometry arrive whole

    // A failing answer starts no thread and is not latched: the next status read retries.
    int started = link->threads_started();
    for (const char* bad : {"NG", "0,800,9", "8,0,9", "", "-3,800,9"}) {
        devlink::trace_capture cap;
        if (*bad)
            rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText(bad));
        else
            rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "GDI"));
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1) << bad;
        EXPECT_EQ(link->threads_started(), started) << bad;
        EXPECT_FALSE(link->previous_armed()) << bad;
        EXPECT_EQ(KbtGetRealDataCount(h), 0) << bad;
        EXPECT_TRUE(cap.contains("get_data_info() ")) << bad;
        EXPECT_EQ(KbtGetStatus(h), 1) << bad;  // retried here
        EXPECT_EQ(link->threads_started(), ++started) << bad;
        EXPECT_TRUE(link->previous_armed()) << bad;
        stop_and_drain(h, check, buf);
    }
    // The data time-out covers two blocks at the reported rate, and never less than 20 s.
    {
        devlink::tunables t = quick_stream();
        t.data_timeout_s = 0;
        devlink::scoped_tunables computed(t);
        // A slow rate is never taken for a stall: 0.1 Hz with one frame a block waits 25 s.
        for (auto [gdi, want] : {std::pair{"1,100,24", 2005}, std::pair{"12,1200,9", 20}, std::pair{"2,200,99", 20},
                                 std::pair{"8,8,24", 25}, std::pair{"8,8,0", 20}}) {
            rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText(gdi));
            ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1) << gdi;
            EXPECT_EQ(link->data_timeout(), want) << gdi;
            stop_and_drain(h, check, buf);
        }
    }
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRun, ShortUnpacedRunLosesNothing)
{
    // 12 words a frame, 100 frames a block: 24 MiB and a little, as fast as the socket
    // takes them, into a ring that holds them all whatever the reader's speed.
    constexpr uint64_t kBlocks = 10500;
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.28", [](qvsim::SimRecorderConfig& c) {
        c.paced = false;
        c.blockLimit = kBlocks;
    });
    QvHandle h = KbtOpenQv580("127.0.0.28", 2);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(KbtGotoArmed(h, 32u << 20), 1);
    simtest::counter_check check;
    std::vector<char> buf(1 << 20);
    ASSERT_TRUE(simtest::eventually(
        [&] {
            drain(h, check, buf);
            return simtest::last_arming(*rec).blocks == kBlocks && KbtGetRealDataCount(h) == 0 &&
                   check.bytes == simtest::last_arming(*rec).bytes;
        },
        60s));
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtGetRealDataLost(h), 0);
    auto arm = simtest::last_arming(*rec);
    EXPECT_EQ(arm.blocks, kBlocks);
    EXPECT_EQ(check.bytes, arm.bytes);
    int code = 1;
    std::string end = devlink::find_link(h)->last_acquire_end(&code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(end.rfind("acquire thread terminated. length:", 0), 0u) << end;
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRun, SixtySecondsAtAboutOneMegabytePerSecond)
{
    // 12 channels at 50 kHz: 1.2 MB/s, read every 100 ms as the program does.
    devlink::scoped_tunables st(quick_stream(25));
    auto rec = simtest::start_recorder("127.0.0.29", [](qvsim::SimRecorderConfig& c) { c.rateCode = 14; });
    QvHandle h = KbtOpenQv580("127.0.0.29", 5);
    ASSERT_NE(h, 0u);
    const uint32_t ring = 2u * 12u * 50000u * 10u;  // ten seconds
    ASSERT_EQ(KbtGotoArmed(h, ring), 1);
    simtest::counter_check check;
    std::vector<char> buf(1 << 20);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        drain(h, check, buf);
        ASSERT_NE(KbtGetStatus(h), -99);
    }
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtGetRealDataLost(h), 0);
    EXPECT_EQ(check.bytes, simtest::last_arming(*rec).bytes);
    EXPECT_GT(check.bytes, 50u * 1000 * 1000);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRun, EndTextCountsBytesAndWholeSeconds)
{
    std::atomic<bool> gdi{false};
    testpeer::fake_recorder peer(
        "127.0.0.30",
        [&](const std::string& c) {
            if (c == "GDI")
                gdi = true;
            return testpeer::fake_recorder::nul(c == "GDI" ? "1,500,9" : "1");
        },
        [&](int& fd) {
            while (!gdi.load())
                testpeer::sleep_ms(1);
            std::string block(1000, 'b');
            for (int i = 0; i < 3; ++i) {
                testpeer::send_u32le(fd, 1000);
                testpeer::send_text(fd, block);
                testpeer::sleep_ms(i < 2 ? 1000 : 500);  // about 2.5 s in all: whole seconds 2
            }
            testpeer::send_u32le(fd, 0);
            char b[16];
            while (::recv(fd, b, sizeof b, 0) > 0) {
            }
        });
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.30", 2));
    link.set_ring_size(1 << 16);
    devlink::trace_capture cap;
    EXPECT_EQ(link.get_status(), 1u);
    ASSERT_TRUE(link.wait_stream_end(10000));
    int code = -5;
    EXPECT_EQ(link.last_acquire_end(&code),
              "acquire thread terminated. length:3000 bytes time:2 sec\n1500 bytes/sec\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(link.real_data_count(), 3000u);
    EXPECT_TRUE(cap.contains("acquiring() C _dtsize:500 pbuf:"));
    EXPECT_TRUE(cap.contains(" nbytes:1000\n"));
    EXPECT_TRUE(cap.contains("target notified armed terminated.\n"));
    const auto lines = cap.lines();
    const std::vector<std::string> order{"acquiring() A\n", "acquiring() B\n", "acquiring() D\n",
                                         "acquiring() E\n", "acquiring() F\n", "acquiring() G\n"};
    size_t at = 0;
    for (const auto& l : lines)
        if (at < order.size() && l == order[at] + "\n")
            ++at;
    EXPECT_EQ(at, order.size());
}

TEST(StreamFaults, TruncatedBlockEndsTheStreamAndTheNextArmingReconnects)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.31");
    QvHandle h = KbtOpenQv580("127.0.0.31", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    for (SimFaultKind k : {SimFaultKind::TruncateThenFin, SimFaultKind::TruncateThenRst}) {
        rec->faults().add(SimFault::On(k).Nth(3));
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
        ASSERT_TRUE(link->wait_stream_end(10000));
        int code = 0;
        EXPECT_EQ(link->last_acquire_end(&code), "Data transefer error");
        EXPECT_EQ(code, -1);
        simtest::counter_check part;
        drain(h, part, buf);
        EXPECT_EQ(part.bytes, simtest::last_arming(*rec).bytes);  // the two whole blocks
        EXPECT_EQ(part.jumps, 0u);
        EXPECT_EQ(simtest::last_arming(*rec).blocks, 2u);
        EXPECT_TRUE(simtest::last_arming(*rec).streamFailed);
        EXPECT_EQ(KbtStopArmed(h), 1);
    }
    // The next arming opens the data connection again and streams normally.
    const int before = rec->dataConnections();
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    EXPECT_EQ(rec->dataConnections(), before + 1);
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 20000; }))
        << "paired " << rec->isPaired(1) << " links " << rec->totalLinks() << " failed "
        << simtest::last_arming(*rec).streamFailed << " armings " << rec->armings().size() << " blocks "
        << simtest::last_arming(*rec).blocks << " log " << ::testing::PrintToString(rec->commands(0));
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamFaults, OddAndOverlongBlocksKeepTheSamplesInStep)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.32");
    QvHandle h = KbtOpenQv580("127.0.0.32", 2);
    ASSERT_NE(h, 0u);
    rec->faults().add(SimFault::On(SimFaultKind::OddLength).Nth(2));
    rec->faults().add(SimFault::On(SimFaultKind::BlockLonger).Nth(4).WithCount(2500));
    ASSERT_EQ(KbtGotoArmed(h, 8u << 20), 1);
    ASSERT_TRUE(simtest::eventually([&] { return simtest::last_arming(*rec).blocks >= 6; }));
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(check.bytes % 2, 0u);
    EXPECT_EQ(check.bytes, simtest::last_arming(*rec).bytes - 1);  // the odd byte is dropped
    EXPECT_EQ(KbtGetRealDataLost(h), 0);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamFaults, SilenceBeyondTheDataTimeOutEndsTheStream)
{
    devlink::scoped_tunables st(quick_stream(1));
    auto rec = simtest::start_recorder("127.0.0.33");
    QvHandle h = KbtOpenQv580("127.0.0.33", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    // A stall between blocks.
    rec->faults().add(SimFault::On(SimFaultKind::StallBefore).Nth(3).After(2500ms));
    devlink::trace_capture cap;
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(link->wait_stream_end(10000));
    EXPECT_EQ(link->last_acquire_end(), "Data transefer error");
    EXPECT_TRUE(cap.contains("timeout in watch_timeout\n"));
    EXPECT_TRUE(cap.contains("getting data size failed.\n"));
    EXPECT_EQ(KbtStopArmed(h), 1);
    // The recorder ends its stalled arming only after the stall.
    auto finished = [&] { return simtest::last_arming(*rec).finished; };
    ASSERT_TRUE(simtest::eventually(finished));
    // A disarm without its end block.
    rec->faults().add(SimFault::On(SimFaultKind::NoEndBlock));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 0; }));
    EXPECT_EQ(KbtStopArmed(h), 1);
    ASSERT_TRUE(link->wait_stream_end(10000));
    EXPECT_EQ(link->last_acquire_end(), "Data transefer error");
    ASSERT_TRUE(simtest::eventually(finished));
    // A stall in the middle of a block.
    rec->faults().add(SimFault::On(SimFaultKind::StallMid).Nth(3).After(2500ms));
    cap.clear();
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 0; }));
    ASSERT_TRUE(link->wait_stream_end(10000));
    EXPECT_TRUE(cap.contains("getting actual data failed. _dtsize:"));
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamFaults, HugeLengthIsNeverAllocatedNorStored)
{
    devlink::scoped_tunables st(quick_stream(1));
    auto rec = simtest::start_recorder("127.0.0.34");
    QvHandle h = KbtOpenQv580("127.0.0.34", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    rec->faults().add(SimFault::On(SimFaultKind::HugeLength).Nth(2));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(link->wait_stream_end(10000));
    EXPECT_EQ(link->last_acquire_end(), "Data transefer error");
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    drain(h, check, buf);
    EXPECT_EQ(check.bytes, simtest::last_arming(*rec).bytes);  // only the first block
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

// Every end of a stream that the link did not ask for is told with its cause, after every
// block the recorder sent in full is in the ring; the end after a disarm is the normal one.
TEST(StreamStatus, EveryEndIsToldWithItsCause)
{
    devlink::scoped_tunables st(quick_stream(1));
    struct Case {
        const char* name;
        SimFault fault;
        int state;
        const char* text;
    };
    const Case cases[] = {
        {"FIN", SimFault::On(SimFaultKind::TruncateThenFin).Nth(3), QV_STREAM_CLOSED,
         "data connection closed by the recorder"},
        {"RST", SimFault::On(SimFaultKind::TruncateThenRst).Nth(3), QV_STREAM_FAILED,
         "data connection reset by the recorder"},
        {"stall", SimFault::On(SimFaultKind::StallBefore).Nth(3).After(60s), QV_STREAM_TIMEOUT, "no data for 1 s"},
        {"end block while armed", SimFault::On(SimFaultKind::EndBlockWithoutDisarm).Nth(3),
         QV_STREAM_END_WHILE_ARMED, "end block although the recorder was not disarmed"},
        {"vanished", SimFault::On(SimFaultKind::Vanish).Nth(3), QV_STREAM_TIMEOUT, "no data for 1 s"},
        {"huge block of whole frames", SimFault::On(SimFaultKind::HugeLength).Nth(3).WithCount(0x7FFFFFF8),
         QV_STREAM_BAD_BLOCK, "block of 2147483640 bytes, longer than the largest of 16777216 bytes"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.0." + std::to_string(100 + i++);
        auto rec = simtest::start_recorder(address);
        QvHandle h = KbtOpenQv580(address.c_str(), 1);
        ASSERT_NE(h, 0u);
        auto link = devlink::find_link(h);
        char text[128] = "x";
        EXPECT_EQ(KbtGetStreamStatus(h, text, sizeof text), QV_STREAM_NONE);
        EXPECT_STREQ(text, "");
        rec->faults().add(c.fault);
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
        const auto armed = std::chrono::steady_clock::now();
        ASSERT_TRUE(link->wait_stream_end(10000));
        // The cause is known when the end is: a huge block at once, a silence after the
        // data time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - armed, 5s);
        EXPECT_EQ(KbtGetStreamStatus(h, text, sizeof text), c.state);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(KbtGetStreamStatus(h, nullptr, 0), c.state);
        simtest::counter_check check;
        std::vector<char> buf(1 << 16);
        drain(h, check, buf);
        EXPECT_EQ(check.jumps, 0u);
        EXPECT_EQ(check.bytes, simtest::last_arming(*rec).bytes);
        EXPECT_GE(simtest::last_arming(*rec).blocks, 2u);
        EXPECT_EQ(KbtCloseQv580(h), 1);
    }

    // Disarmed by the link: the normal end, with no text; a new arming runs again.
    auto rec = simtest::start_recorder("127.0.0.107");
    QvHandle h = KbtOpenQv580("127.0.0.107", 1);
    ASSERT_NE(h, 0u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
        char text[8] = "x";
        EXPECT_EQ(KbtGetStreamStatus(h, text, sizeof text), QV_STREAM_RUNNING);
        EXPECT_STREQ(text, "");
        simtest::counter_check check;
        std::vector<char> buf(1 << 16);
        stop_and_drain(h, check, buf);
        EXPECT_EQ(KbtGetStreamStatus(h, text, sizeof text), QV_STREAM_ENDED);
        EXPECT_STREQ(text, "");
    }
    // An end the recorder chose, with its text cut to the buffer.
    rec->faults().add(SimFault::On(SimFaultKind::EndBlockWithoutDisarm).Nth(2));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(devlink::find_link(h)->wait_stream_end(10000));
    char small[5] = "xxxx";
    EXPECT_EQ(KbtGetStreamStatus(h, small, sizeof small), QV_STREAM_END_WHILE_ARMED);
    EXPECT_STREQ(small, "end ");
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRing, OverflowDropsWholeBlocksAndCountsThem)
{
    // 2000 blocks of 2,400 bytes, as fast as the socket takes them, into a ring of 100,000
    // bytes that nobody reads until the recorder has sent them all.
    constexpr uint64_t kBlocks = 2000;
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.35", [](qvsim::SimRecorderConfig& c) {
        c.paced = false;
        c.blockLimit = kBlocks;
    });
    QvHandle h = KbtOpenQv580("127.0.0.35", 2);
    ASSERT_NE(h, 0u);
    devlink::trace_capture cap;
    ASSERT_EQ(KbtGotoArmed(h, 100000), 1);
    ASSERT_TRUE(simtest::eventually(
        [&] {
            const auto arm = simtest::last_arming(*rec);
            return arm.blocks == kBlocks &&
                   static_cast<uint64_t>(KbtGetRealDataCount(h)) + static_cast<uint64_t>(KbtGetRealDataLost(h)) ==
                       arm.bytes;
        },
        60s));
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    stop_and_drain(h, check, buf);
    const auto arm = simtest::last_arming(*rec);
    EXPECT_GT(KbtGetRealDataLost(h), 0);
    EXPECT_EQ(check.bytes + static_cast<uint64_t>(KbtGetRealDataLost(h)), arm.bytes);
    // Every jump in the counter is a whole dropped block, never a torn one.
    const uint64_t block_bytes = 2ull * arm.frameWords * arm.framesPerBlock;
    EXPECT_EQ(check.bytes % block_bytes, 0u);
    EXPECT_TRUE(cap.contains("ring overflow"));
    // A dropped block is traced like a stored one.
    const size_t blocks = cap.count("acquiring() D\n");
    EXPECT_EQ(blocks, kBlocks);
    EXPECT_EQ(cap.count("acquiring() E\n"), blocks);
    EXPECT_EQ(cap.count("acquiring() F\n"), blocks);
    EXPECT_EQ(cap.count("acquiring() G\n"), blocks);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamClose, CloseWhileStreamingAndReading)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.36", [](qvsim::SimRecorderConfig& c) { c.paced = false; });
    for (int round = 0; round < 3; ++round) {
        QvHandle h = KbtOpenQv580("127.0.0.36", 2);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> got{0};
        std::thread reader([&] {
            std::vector<char> b(1 << 16);
            while (!stop.load()) {
                int n = KbtGetRealData(h, b.data(), static_cast<int>(b.size()));
                if (n < 0)
                    break;  // closed
                got += n;
                KbtGetStatus(h);
            }
        });
        ASSERT_TRUE(simtest::eventually([&] { return got.load() > (1 << 20); }));
        EXPECT_EQ(KbtCloseQv580(h), 1);
        stop = true;
        reader.join();
        EXPECT_EQ(KbtGetRealDataCount(h), -1);
        EXPECT_EQ(KbtGetStatus(h), -1);
        EXPECT_EQ(KbtCloseQv580(h), 0);
        // The recorder is still armed: disarm it through a short link of its own.
        QvHandle h2 = KbtOpenQv580("127.0.0.36", 2);
        ASSERT_NE(h2, 0u);
        EXPECT_EQ(KbtStopArmed(h2), 1);
        EXPECT_EQ(KbtCloseQv580(h2), 1);
        ASSERT_TRUE(simtest::eventually([&] { return simtest::last_arming(*rec).finished; }));
    }
}

TEST(StreamFaults, EndWithoutDisarmAndFramesOutOfOrderAreSeen)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.37");
    QvHandle h = KbtOpenQv580("127.0.0.37", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    // Duplicated and skipped frames pass the library unchanged and show in the pattern.
    rec->faults().add(SimFault::On(SimFaultKind::DuplicateFrames).Nth(2));
    rec->faults().add(SimFault::On(SimFaultKind::SkipFrames).Nth(3));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(simtest::eventually([&] { return simtest::last_arming(*rec).blocks >= 4; }));
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 2u);
    // An end block while the recorder stays armed ends the thread normally.
    rec->faults().add(SimFault::On(SimFaultKind::EndBlockWithoutDisarm).Nth(2));
    ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1);
    ASSERT_TRUE(link->wait_stream_end(10000));
    int code = -1;
    link->last_acquire_end(&code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(KbtGetStatus(h), 1);
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRun, QuickRearmWaitsForThePreviousThread)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.38");
    QvHandle h = KbtOpenQv580("127.0.0.38", 2);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    simtest::counter_check total;
    std::vector<char> buf(1 << 16);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(KbtGotoArmed(h, 1 << 20), 1) << i;
        ASSERT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(h) > 0; })) << i;
        simtest::counter_check check;
        ASSERT_EQ(KbtStopArmed(h), 1);
        // Arm again at once: the ring is reset only after the previous thread ended.
        drain(h, check, buf);
        EXPECT_EQ(check.jumps, 0u);
    }
    EXPECT_EQ(link->threads_started(), 5);
    EXPECT_EQ(rec->dataConnections(), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamRun, LateStatusReplyWhileArmedKeepsTheStreamAndThePairing)
{
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.235");
    QvHandle h = KbtOpenQv580("127.0.0.235", 1);
    ASSERT_NE(h, 0u);
    auto link = devlink::find_link(h);
    ASSERT_EQ(KbtGotoArmed(h, 8u << 20), 1);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    ASSERT_TRUE(simtest::eventually([&] { return drain(h, check, buf) > 0; }));

    // The status reply comes 1.5 s late (the link waits 1 s per byte); later commands at once.
    devlink::trace_capture cap;
    rec->faults().add(SimFault::On(SimFaultKind::DelayReply, "GST").After(1500ms));
    EXPECT_EQ(KbtGetStatus(h), QV_STATE_ERROR);
    char out[64];
    int size = sizeof out;
    ASSERT_EQ(KbtGetCommand(h, "GSN", 0, out, size), 1);
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(KbtGetStatus(h), 1);
    size = sizeof out;
    ASSERT_EQ(KbtGetCommand(h, "GDI", 0, out, size), 1);
    const data_geometry g = link->geometry();
    EXPECT_EQ(std::string(out), std::to_string(g.channel_count) + "," + std::to_string(g.samples_per_block) + "," +
                                    std::to_string(g.rate_code));
    EXPECT_TRUE(cap.contains("command_base_qv580() late reply [1] discarded before [GSN]\n"));
    EXPECT_EQ(rec->totalLinks(), 1);
    EXPECT_EQ(link->threads_started(), 1);

    // The stream went on meanwhile, without a gap or a loss.
    stop_and_drain(h, check, buf);
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(KbtGetRealDataLost(h), 0);
    const auto arm = simtest::last_arming(*rec);
    EXPECT_FALSE(arm.streamFailed);
    EXPECT_EQ(check.bytes, arm.bytes);
    int code = -1;
    link->last_acquire_end(&code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(StreamGeometry, SmallGeometryStillReadsLargeBlocksInLargePieces)
{
    // "GDI" reports one sample per block; the recorder sends 256 blocks of 64 KiB (8 words
    // a frame, 4096 frames) as fast as the socket takes them. Each block is read in one piece.
    constexpr uint64_t kBlocks = 256;
    constexpr uint64_t kBlockBytes = 65536;
    devlink::scoped_tunables st(quick_stream());
    auto rec = simtest::start_recorder("127.0.0.239", [](qvsim::SimRecorderConfig& c) {
        c.slots = {qvsim::SimRecorderConfig::DefaultCardSet().front()};
        c.framesPerBlock = 4096;
        c.paced = false;
        c.blockLimit = kBlocks;
    });
    QvHandle h = KbtOpenQv580("127.0.0.239", 2);
    ASSERT_NE(h, 0u);
    rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GDI").WithText("1,1,9"));
    devlink::trace_capture cap;
    // A ring smaller than the stream: a reader slower than the socket loses whole blocks.
    ASSERT_EQ(KbtGotoArmed(h, 4u << 20), 1);
    simtest::counter_check check;
    std::vector<char> buf(1 << 20);
    ASSERT_TRUE(simtest::eventually(
        [&] {
            drain(h, check, buf);
            return check.bytes + static_cast<uint64_t>(KbtGetRealDataLost(h)) >= kBlocks * kBlockBytes;
        },
        60s));
    stop_and_drain(h, check, buf);
    ASSERT_EQ(simtest::last_arming(*rec).frameWords, 8);
    ASSERT_EQ(simtest::last_arming(*rec).bytes, kBlocks * kBlockBytes);
    EXPECT_EQ(check.bytes % kBlockBytes, 0u);
    // Every block is read in one piece, also the ones dropped for lack of ring space, which
    // are traced like the stored ones.
    const uint64_t lost = static_cast<uint64_t>(KbtGetRealDataLost(h));
    EXPECT_EQ(lost % kBlockBytes, 0u);
    EXPECT_EQ(cap.count("acquiring() E\n"), kBlocks);
    EXPECT_EQ(check.bytes + lost, kBlocks * kBlockBytes);
    if (lost == 0) {
        EXPECT_EQ(check.jumps, 0u);
    }
    EXPECT_EQ(KbtCloseQv580(h), 1);
}
