// The device link against simulated recorders (127.0.0.14 - 127.0.0.26) and scripted peers:
// open, command channel, status reads and the armed edge.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <clocale>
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
using clk = std::chrono::steady_clock;

namespace {

long ms_since(clk::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count());
}

devlink::tunables quick_link()
{
    devlink::tunables t;
    t.arm_wait_ms = 5000;
    t.join_wait_ms = 300;
    t.data_timeout_s = 3;
    return t;
}

} // namespace

TEST(LinkOpen, NothingListeningFailsWithinAboutOneSecond)
{
    devlink::trace_capture cap;
    qv580ctrldll link;
    auto t0 = clk::now();
    EXPECT_FALSE(link.open_qv580("127.0.0.14", 60));
    EXPECT_LT(ms_since(t0), 1500);
    EXPECT_FALSE(link.is_connected());
    EXPECT_EQ(link.command_base_qv580("GST"), "");
    EXPECT_TRUE(cap.contains("connecting to [127.0.0.14]\n"));
    EXPECT_TRUE(cap.contains("open_qv580() failed.\n"));
    EXPECT_EQ(KbtOpenQv580("127.0.0.14", 1), 0u);
}

TEST(LinkOpen, CommandPortAloneIsAFailureAndItsConnectionIsClosed)
{
    auto rec = simtest::start_recorder("127.0.0.15");
    rec->faults().add(SimFault::On(SimFaultKind::RefuseData).Permanent());
    qv580ctrldll link;
    EXPECT_FALSE(link.open_qv580("127.0.0.15", 1));
    EXPECT_FALSE(link.is_connected());
    EXPECT_TRUE(simtest::eventually([&] { return rec->totalLinks() == 1; }));
    EXPECT_TRUE(simtest::eventually([&] { return rec->linkCount() == 0; }));
    EXPECT_TRUE(rec->commands(0).empty());  // nothing is sent before both are up
}

TEST(LinkOpen, PerByteReplyTimeOutFollowsTheOpen)
{
    auto rec = simtest::start_recorder("127.0.0.16");
    {
        qv580ctrldll link;
        ASSERT_TRUE(link.open_qv580("127.0.0.16", 0));
        EXPECT_EQ(link.reply_timeout(), 5);
    }
    {
        qv580ctrldll link;
        ASSERT_TRUE(link.open_qv580("127.0.0.16", 7));
        EXPECT_EQ(link.reply_timeout(), 7);
    }
    // The wait is per byte: six bytes dripped every 500 ms (3 s in all) arrive whole with 2 s.
    // The margins are wide so that a loaded machine does not change the outcome.
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.16", 2));
    rec->setHandler("GSN", [](qvsim::SimContext&) { return qvsim::SimReply::Text("ABCDE"); });
    rec->faults().add(SimFault::On(SimFaultKind::DripReply, "GSN").After(500ms));
    EXPECT_EQ(link.command_base_qv580("GSN"), "ABCDE");
    // A whole reply later than the time-out is a failure.
    rec->faults().add(SimFault::On(SimFaultKind::DelayReply, "GSN").After(6000ms));
    EXPECT_EQ(link.command_base_qv580("GSN"), "");
}

TEST(LinkCommand, ExchangeIsTracedWithCommandAndReply)
{
    auto rec = simtest::start_recorder("127.0.0.17");
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.17", 2));
    devlink::trace_capture cap;
    EXPECT_EQ(link.command_qv580("GSI %d", 0).empty(), false);
    EXPECT_EQ(link.command_base_qv580("GST"), "0");
    EXPECT_TRUE(cap.contains("command_base_qv580() [GST] [0]\n"));
    EXPECT_EQ(rec->commands(0), (std::vector<std::string>{"GSI 0", "GST"}));
}

TEST(LinkCommand, OverLongReplyIsCutAndTheChannelStaysInStep)
{
    auto rec = simtest::start_recorder("127.0.0.18");
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.18", 2));
    rec->faults().add(SimFault::On(SimFaultKind::LongReply, "GSN").WithCount(1500));
    std::string r = link.command_base_qv580("GSN");
    EXPECT_EQ(r.size(), 1023u);
    EXPECT_EQ(r.substr(0, 2), "2X");
    EXPECT_EQ(link.command_base_qv580("GST"), "0");
    EXPECT_EQ(link.command_base_qv580("GSN"), "2");
    // The cut at 1023 bytes never leaves the first byte of a double-byte character alone.
    std::string wide = "AB";
    for (int i = 0; i < 700; ++i)
        wide += "\x95\x5C";
    rec->setHandler("XDB", [wide](qvsim::SimContext&) { return qvsim::SimReply::Text(wide); });
    EXPECT_EQ(link.command_base_qv580("XDB"), wide.substr(0, 1022));
    EXPECT_EQ(link.command_base_qv580("GST"), "0");
}

TEST(LinkCommand, LateBytesAreDiscardedBeforeTheNextCommand)
{
    auto rec = simtest::start_recorder("127.0.0.19");
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.19", 1));
    // A reply that comes after the time-out must not be taken for the next command's reply.
    // With no stream running, the command connection is opened again first.
    rec->faults().add(SimFault::On(SimFaultKind::DelayReply, "GSN").After(1300ms));
    EXPECT_EQ(link.command_base_qv580("GSN"), "");
    std::this_thread::sleep_for(600ms);
    devlink::trace_capture cap;
    EXPECT_EQ(link.command_base_qv580("GST"), "0");
    EXPECT_TRUE(cap.contains("command connection to [127.0.0.19] reopened after a reply time-out.\n"));
    EXPECT_EQ(rec->totalLinks(), 2);
    EXPECT_EQ(link.command_base_qv580("GSN"), "2");
    // Stray bytes after a reply are discarded before the next command.
    rec->faults().add(SimFault::On(SimFaultKind::StrayBytes, "GSN").WithText("JUNK"));
    EXPECT_EQ(link.command_base_qv580("GSN"), "2");
    std::this_thread::sleep_for(100ms);
    cap.clear();
    EXPECT_EQ(link.command_base_qv580("GST"), "0");
    EXPECT_TRUE(cap.contains("command_base_qv580() discarded 4 stale bytes before [GST]\n"));
    EXPECT_EQ(rec->totalLinks(), 2);
}

TEST(LinkCommand, TooLongCommandIsRefusedAndNothingIsSent)
{
    auto rec = simtest::start_recorder("127.0.0.20");
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.20", 1));
    const std::string fits(1018, 'a');      // "SFN " + 1018 = 1022 characters
    const std::string too_long(1019, 'a');  // 1023 characters
    devlink::trace_capture cap;
    EXPECT_EQ(link.command_qv580("SFN %s", too_long.c_str()), "");
    EXPECT_TRUE(cap.contains("refused"));
    EXPECT_TRUE(rec->commands(0).empty());
    link.command_qv580("SFN %s", fits.c_str());
    ASSERT_EQ(rec->commands(0).size(), 1u);
    EXPECT_EQ(rec->commands(0)[0], "SFN " + fits);

    // Numbers in commands ignore a decimal-comma process locale.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    link.command_qv580("SCI %04X,%04X %d,%f", 1, 2, 1, 1.5);
    if (set)
        std::setlocale(LC_ALL, "C");
    ASSERT_EQ(rec->commands(0).size(), 2u);
    EXPECT_EQ(rec->commands(0)[1], "SCI 0001,0002 1,1.500000");
}

TEST(LinkStatus, NoReplyLeavesWordAndArmedStateAlone)
{
    devlink::scoped_tunables st(quick_link());
    auto rec = simtest::start_recorder("127.0.0.21");
    auto link = std::make_shared<qv580ctrldll>();
    ASSERT_TRUE(link->open_qv580("127.0.0.21", 1));
    rec->faults().add(SimFault::On(SimFaultKind::StatusScript).WithText("1"));
    EXPECT_EQ(link->get_status(), 1u);
    EXPECT_TRUE(link->previous_armed());
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "GST"));
    EXPECT_EQ(link->get_status(), 0x8001u);
    EXPECT_EQ(link->status_word(), 1u);
    EXPECT_TRUE(link->previous_armed());
    // Through the API: -99, and the stored state stays.
    QvHandle h = devlink::register_link(link);
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "GST"));
    EXPECT_EQ(KbtGetStatus(h), -99);
    EXPECT_TRUE(link->previous_armed());
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(LinkStatus, RisingEdgesStartOneThreadEach)
{
    devlink::scoped_tunables st(quick_link());
    auto rec = simtest::start_recorder("127.0.0.22");
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.22", 2));
    link.set_ring_size(1 << 16);
    // The recorder is not armed: it streams nothing, each thread waits on the data connection.
    rec->faults().add(SimFault::On(SimFaultKind::StatusScript).WithText("1,1,0,1"));
    devlink::trace_capture cap;
    EXPECT_EQ(link.get_status(), 1u);
    EXPECT_EQ(link.threads_started(), 1);
    EXPECT_EQ(link.get_status(), 1u);
    EXPECT_EQ(link.threads_started(), 1);
    EXPECT_EQ(link.get_status(), 0u);
    EXPECT_FALSE(link.previous_armed());
    EXPECT_TRUE(link.stream_running());  // a falling edge does not stop it
    EXPECT_EQ(link.get_status(), 1u);
    EXPECT_EQ(link.threads_started(), 2);
    EXPECT_TRUE(cap.contains("set_status() prev_armed:0 armed:1 status:1\n"));
    EXPECT_TRUE(cap.contains("set_status() prev_armed:1 armed:0 status:0\n"));
    EXPECT_TRUE(cap.contains("acquiring() A\n"));
    // The second rising edge found the first stream still running: it was ended and the data
    // connection opened again before the second thread started.
    EXPECT_EQ(rec->dataConnections(), 2);
    EXPECT_EQ(simtest::wire(*rec),
              (std::vector<std::string>{"GST", "GDI", "GST", "GST", "GST", "GDI"}));
}

TEST(LinkStatus, EdgeOnAnUnconnectedLinkStartsNothing)
{
    qv580ctrldll link;
    link.set_status(1);
    EXPECT_FALSE(link.previous_armed());
    EXPECT_EQ(link.threads_started(), 0);
}

TEST(LinkStatus, ConcurrentPollsOnEachRisingEdgeStartExactlyOneThread)
{
    // A scripted recorder whose geometry answer always works and whose data connection holds
    // one end block per arming, so every thread ends on its own.
    constexpr int kEdges = 1000;
    constexpr int kPollers = 8;
    testpeer::fake_recorder peer(
        "127.0.0.23", [](const std::string& c) { return testpeer::fake_recorder::nul(c == "GDI" ? "1,2,9" : "0"); },
        [](int& fd) {
            for (int i = 0; i < kEdges + 1; ++i)
                testpeer::send_u32le(fd, 0);
            char b[16];
            while (::recv(fd, b, sizeof b, 0) > 0) {
            }
        });
    devlink::scoped_tunables st(quick_link());
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.23", 5));
    link.set_ring_size(1024);
    std::barrier sync(kPollers + 1);
    std::vector<std::thread> pollers;
    for (int p = 0; p < kPollers; ++p)
        pollers.emplace_back([&] {
            for (int i = 0; i < kEdges; ++i) {
                sync.arrive_and_wait();  // all pollers see the same rising edge
                link.set_status(1);
                sync.arrive_and_wait();
            }
        });
    int mismatches = 0;
    for (int i = 0; i < kEdges; ++i) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        if (link.threads_started() != i + 1)
            ++mismatches;
        link.set_status(0);
    }
    for (auto& t : pollers)
        t.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(link.threads_started(), kEdges);
    link.close_qv580();
}

TEST(LinkStatus, ConcurrentStatusPollsAcrossAnArmingStartOneThread)
{
    devlink::scoped_tunables st(quick_link());
    auto rec = simtest::start_recorder("127.0.0.24");
    auto link = std::make_shared<qv580ctrldll>();
    ASSERT_TRUE(link->open_qv580("127.0.0.24", 5));
    ASSERT_TRUE(link->prepare_arming(1 << 20, false));
    QvHandle h = devlink::register_link(link);
    std::atomic<bool> go{false};
    std::vector<std::thread> pollers;
    for (int p = 0; p < 8; ++p)
        pollers.emplace_back([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 100; ++i)
                EXPECT_NE(KbtGetStatus(h), -99);
        });
    go = true;
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(link->command_qv580("RMT %X", 0x80).empty());  // arms the recorder
    for (auto& t : pollers)
        t.join();
    EXPECT_EQ(KbtGetStatus(h), 1);
    EXPECT_EQ(link->threads_started(), 1);
    EXPECT_EQ(KbtStopArmed(h), 1);
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(LinkStatus, TwoLinksSeeTheirEdgesIndependently)
{
    devlink::scoped_tunables st(quick_link());
    auto a = simtest::start_recorder("127.0.0.25");
    auto b = simtest::start_recorder("127.0.0.26");
    QvHandle ha = KbtOpenQv580("127.0.0.25", 2);
    QvHandle hb = KbtOpenQv580("127.0.0.26", 2);
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    ASSERT_NE(ha, hb);
    EXPECT_EQ(KbtGotoArmed(ha, 1 << 16), 1);
    auto la = devlink::find_link(ha), lb = devlink::find_link(hb);
    EXPECT_EQ(la->threads_started(), 1);
    EXPECT_EQ(lb->threads_started(), 0);
    EXPECT_EQ(KbtGetStatus(hb), 0);
    EXPECT_EQ(KbtGotoArmed(hb, 1 << 16), 1);
    EXPECT_EQ(lb->threads_started(), 1);
    EXPECT_EQ(la->threads_started(), 1);
    EXPECT_EQ(KbtCloseQv580(ha), 1);
    // The other link keeps streaming.
    EXPECT_TRUE(simtest::eventually([&] { return KbtGetRealDataCount(hb) > 0; }));
    EXPECT_EQ(KbtGetStatus(hb), 1);
    EXPECT_EQ(KbtStopArmed(hb), 1);
    EXPECT_EQ(KbtCloseQv580(hb), 1);
}

// The link counts the replies that did not come within its time-out, the late reply
// awaited while a stream runs too; answered commands leave the count alone.
TEST(LinkStatus, RepliesThatDoNotComeAreCounted)
{
    devlink::scoped_tunables st(quick_link());
    auto rec = simtest::start_recorder("127.0.21.1");
    QvHandle h = KbtOpenQv580("127.0.21.1", 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(KbtGetReplyTimeouts(h), 0);
    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_EQ(KbtGetReplyTimeouts(h), 0);
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "GST"));
    EXPECT_EQ(KbtGetStatus(h), -99);
    EXPECT_EQ(KbtGetReplyTimeouts(h), 1);
    // The next exchange opens the command connection again and is answered.
    EXPECT_EQ(KbtGetStatus(h), 0);
    EXPECT_EQ(KbtGetReplyTimeouts(h), 1);
    rec->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    EXPECT_EQ(KbtGetStatus(h), -99);
    EXPECT_EQ(KbtGetStatus(h), -99);
    EXPECT_EQ(KbtGetReplyTimeouts(h), 3);
    EXPECT_EQ(KbtCloseQv580(h), 1);
    EXPECT_EQ(KbtGetReplyTimeouts(h), -1);
}
