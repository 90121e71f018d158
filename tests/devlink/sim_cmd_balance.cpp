// Bridge balance against simulated recorders (addresses 127.0.0.63-66). Card set "bridge":
// slot 1 bridge (7), slot 2 voltage/strain (19), slot 3 voltage (1), slot 4 bridge, all off.
#include <cstring>

#include "devlink/command_tunables.h"
#include "devlink/trace.h"
#include "sim/SimBalance.h"
#include "tests/devlink/cmd_test_support.h"

using cmdtest::Recorder;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

devlink::command_tunables quick(int wait_ms)
{
    devlink::command_tunables t;
    t.balance_wait_ms = wait_ms;
    t.balance_poll_ms = 20;
    return t;
}

TEST(CmdBalanceSim, BalanceAllQualifyingSlotsAndWait)
{
    Recorder r("127.0.0.63", "bridge");
    devlink::scoped_command_tunables tune(quick(10000));
    qvsim::SimSetBalanceOptions(r.sim(), {0, 3, false});  // busy for three polls
    ASSERT_NE(r.open(), 0u);
    r.clear_log();
    char out[3000];
    ASSERT_EQ(KbtDoBalanceAll(r.handle, out, sizeof out), 1);
    auto cmds = r.commands();
    ASSERT_GE(cmds.size(), 6u);
    EXPECT_EQ(cmds[0], "00001BAL ALL");
    EXPECT_EQ(cmds[1], "00002BAL ALL");
    EXPECT_EQ(cmds[2], "00001STS");
    EXPECT_EQ(cmds[3], "00002STS");
    EXPECT_EQ(cmds[cmds.size() - 2], "00001BLR ALL");
    EXPECT_EQ(cmds.back(), "00002BLR ALL");
    EXPECT_GE(r.count_starting("00001STS"), 2u);
    EXPECT_EQ(r.count_starting("00003"), 0u);  // a voltage card is never balanced
    EXPECT_EQ(r.count_starting("00004"), 0u);  // a bridge card with every channel off neither
    std::string text(out);
    EXPECT_EQ(text.rfind("1-1:", 0), 0u) << text;
    EXPECT_NE(text.find(",1-4:"), std::string::npos) << text;
    EXPECT_NE(text.find(",2-1:"), std::string::npos) << text;
    EXPECT_EQ(text.back(), ',');

    // The stored values read back without balancing, as the recorder's hex texts.
    qvsim::SimSetBalanceResidual(r.sim(), 1, 0, -16);
    qvsim::SimSetBalanceResidual(r.sim(), 1, 1, 3);
    r.clear_log();
    char vals[3000];
    ASSERT_EQ(KbtGetBalanceAll(r.handle, vals, sizeof vals), 1);
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"00001BLR ALL", "00002BLR ALL"}));
    text = vals;
    EXPECT_EQ(text.rfind("1-1:FFF0,1-2:0003,", 0), 0u) << text;
    devlink::trace_capture trace;
    ASSERT_EQ(KbtGetBalanceAllFromMem(r.handle, vals, 10), 1);
    EXPECT_STREQ(vals, "1-1:FFF0,");  // cut to the buffer
    EXPECT_TRUE(trace.contains("KbtGetBalanceAllFromMem()\n"));
    EXPECT_TRUE(trace.contains("KbtGetBalanceAll()\n"));
}

TEST(CmdBalanceSim, BalanceChosenChannels)
{
    Recorder r("127.0.0.64", "bridge");
    devlink::scoped_command_tunables tune(quick(10000));
    qvsim::SimSetBalanceOptions(r.sim(), {0, 0, false});
    ASSERT_NE(r.open(), 0u);
    r.clear_log();
    char out[3000];
    ASSERT_EQ(KbtDoBalanceSpecifyCh(r.handle, "1-2,1-1", out, sizeof out), 1);
    auto cmds = r.commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], "00001BAL 2,1");
    EXPECT_EQ(cmds[1], "00001STS");
    EXPECT_EQ(cmds[2], "00001BLR 2,1");
    std::string text(out);
    EXPECT_NE(text.find("1-1:"), std::string::npos) << text;
    EXPECT_NE(text.find("1-2:"), std::string::npos) << text;
    EXPECT_EQ(text.find("1-3:"), std::string::npos) << text;

    // Channels of slots that do not qualify are left out; the empty selection is "all".
    r.clear_log();
    ASSERT_EQ(KbtDoBalanceSpecifyCh(r.handle, "3-1,1-1", out, sizeof out), 1);
    EXPECT_EQ(r.count_starting("00003"), 0u);
    r.clear_log();
    ASSERT_EQ(KbtDoBalanceSpecifyCh(r.handle, "", out, sizeof out), 1);
    EXPECT_EQ(r.count_starting("00001BAL ALL"), 1u);
    EXPECT_EQ(r.count_starting("00002BAL ALL"), 1u);

    // Caller text goes out as text.
    r.clear_log();
    EXPECT_EQ(KbtStartDoBalanceSpecifyCh(r.handle, "1-%s%n"), 2);  // "NG" from the recorder
    EXPECT_EQ(r.commands(), std::vector<std::string>{"00001BAL %s%n"});

    // The start functions return the length of the last reply.
    EXPECT_EQ(KbtStartDoBalanceAll(r.handle), 2);  // "OK"
    EXPECT_EQ(KbtStartDoBalanceSpecifyCh(r.handle, "4-1"), 0);  // slot 4 does not qualify
    EXPECT_EQ(KbtDoBalanceSpecifyCh(r.handle, nullptr, out, sizeof out), 0);
    EXPECT_EQ(KbtDoBalanceAll(r.handle, nullptr, 10), 0);
}

TEST(CmdBalanceSim, BalanceFaults)
{
    Recorder r("127.0.0.65", "bridge");
    devlink::scoped_command_tunables tune(quick(600));
    ASSERT_NE(r.open(), 0u);
    char out[3000];
    std::strcpy(out, "untouched");

    // Never finishes: the bounded wait gives up.
    devlink::trace_capture trace;
    qvsim::SimSetBalanceOptions(r.sim(), {0, -1, true});
    EXPECT_EQ(KbtDoBalanceAll(r.handle, out, sizeof out), 0);
    EXPECT_TRUE(trace.contains("balance did not end"));
    EXPECT_STREQ(out, "untouched");
    qvsim::SimSetBalanceOptions(r.sim(), {0, 2, false});

    // "STS" refused: a non-digit fails the balance.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "00002STS"));
    r.clear_log();
    EXPECT_EQ(KbtDoBalanceAll(r.handle, out, sizeof out), 0);
    EXPECT_EQ(r.count_starting("00001BLR"), 0u);

    // One slot silent on "BAL", on "STS", on "BLR".
    for (const char* silent : {"00002BAL", "00002STS", "00002BLR"}) {
        SCOPED_TRACE(silent);
        r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, silent));
        EXPECT_EQ(KbtDoBalanceAll(r.handle, out, sizeof out), 0);
        EXPECT_STREQ(out, "untouched");
    }
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "00002BLR"));
    EXPECT_EQ(KbtGetBalanceAll(r.handle, out, sizeof out), 0);
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "00001BAL"));
    EXPECT_EQ(KbtStartDoBalanceAll(r.handle), 0);
    // Sent by the refused "STS" round and the three silent rounds, not after the silent slot 1.
    EXPECT_EQ(r.count_starting("00002BAL"), 4u);
}

TEST(CmdBalanceSim, NothingToBalance)
{
    Recorder r("127.0.0.66");  // voltage and strain card
    {
        std::lock_guard<std::mutex> g(r.sim().state().mutex());
        for (auto& ch : r.sim().state().slotAt(2)->channels) ch.on = false;
    }
    ASSERT_NE(r.open(), 0u);
    r.clear_log();
    char out[100];
    std::strcpy(out, "x");
    EXPECT_EQ(KbtDoBalanceAll(r.handle, out, sizeof out), 0);
    ASSERT_EQ(KbtGetBalanceAll(r.handle, out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(KbtStartDoBalanceAll(r.handle), 0);
    EXPECT_TRUE(r.commands().empty());
}

}  // namespace
