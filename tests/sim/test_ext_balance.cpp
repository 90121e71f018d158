// Bridge balance: BAL, STS, BLR with the busy model and its faults.
#include "sim/SimBalance.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/sim/ext_client.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qvsim;
using exttest::Client;
using namespace std::chrono_literals;

// BLR is read before and after a BAL on slot 1, with STS polled in between until the 150 ms of
// busy time are over. Slot 2 then shows that balancing one channel leaves its neighbour alone.
TEST(SimExtBalance, BalanceAllThenResidualsAreSmall) {
    auto rec = exttest::StartRecorder("127.0.0.125", *SimCardSetPreset("bridge"));
    SimBalanceOptions o;
    o.busyMs = 150;
    SimSetBalanceOptions(*rec, o);
    Client c("127.0.0.125");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("00001BLR ALL"), "CH1=0305,CH2=0316,CH3=0327,CH4=0338");
    EXPECT_EQ(c.q("00001STS"), "0");
    EXPECT_EQ(c.q("00001BAL ALL"), "OK");
    EXPECT_EQ(c.q("00001STS"), "1");
    // The poll loop needs its own limit, as an STS stuck at 1 would otherwise keep it going for
    // good.
    auto until = std::chrono::steady_clock::now() + 3s;
    std::string sts;
    while ((sts = c.q("00001STS")) == "1" && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sts, "0");
    // Residuals are 16-bit two's complement in hex, so FFFD is -3 and the row reads -3, 0, 3, 6.
    EXPECT_EQ(c.q("00001BLR ALL"), "CH1=FFFD,CH2=0000,CH3=0003,CH4=0006");
    EXPECT_EQ(c.q("00001BLR 4,2"), "CH2=0000,CH4=0006");
    // Type 19: only its strain channels balance.
    EXPECT_EQ(c.q("00002BLR ALL"), "CH1=030A,CH2=031B");
    EXPECT_EQ(c.q("00002BAL 1"), "OK");
    EXPECT_EQ(c.q("00002BLR 1,2"), "CH1=0004,CH2=031B");
    // These calls count slots from 1 but channels from 0, so 2, 1 is CH2 of slot 2, and -16 reads
    // back as FFF0.
    SimSetBalanceResidual(*rec, 2, 1, -16);
    EXPECT_EQ(c.q("00002BLR 2"), "CH2=FFF0");
    EXPECT_EQ(SimBalanceResidual(*rec, 2, 0), 4);
    EXPECT_EQ(SimBalanceSnapshot(*rec).balCount, 2);
}

TEST(SimExtBalance, RefusesCardsAndChannelsThatCannotBalance) {
    auto rec = exttest::StartRecorder("127.0.0.139", *SimCardSetPreset("bridge"));
    Client c("127.0.0.139");
    ASSERT_TRUE(c.ok());
    // The bridge set has four cards: slot 3 holds type 1, slots 5 and 0 do not exist, and slot 1
    // has channels 1 to 4.
    const char* bad[] = {"00003BAL ALL", "00003STS", "00003BLR ALL", "00005BAL ALL", "00000BAL ALL",
                         "00001BAL 5",   "00001BAL 0", "00001BAL",   "00001BAL x", "BAL ALL",
                         "00001STS 1"};
    for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
    // A type-19 card whose channels all measure voltage has nothing to balance.
    rec->setCardSet({SimMakeCard(1, 19, 2)});
    {
        std::lock_guard lk(rec->state().mutex());
        for (auto& ch : rec->state().config.slots[0].channels) ch.range = "10V";
    }
    EXPECT_EQ(c.q("00001BAL ALL"), "NG");
    // A channel named by number is accepted even though it measures voltage; it is ALL that needs
    // a strain channel.
    EXPECT_EQ(c.q("00001BAL 1"), "OK");
}

TEST(SimExtBalance, BusyForPollsNeverFinishingAndFaults) {
    auto rec = exttest::StartRecorder("127.0.0.126", *SimCardSetPreset("bridge"));
    SimBalanceOptions o;
    o.busyPolls = 3;
    SimSetBalanceOptions(*rec, o);
    Client c("127.0.0.126");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("00001BAL 1,2"), "OK");
    EXPECT_EQ(c.q("00002BAL ALL"), "OK");
    std::string seq;
    for (int i = 0; i < 5; ++i) seq += c.q("00001STS") + c.q("00002STS");
    // A round adds slot 1's digit and then slot 2's: three rounds of 11, then two of 00, so each
    // slot counts its own three polls.
    EXPECT_EQ(seq, "1111110000");

    // Three polls follow, and a count left at 3 would answer 1 to all of them by itself, so it is
    // withdrawn to make neverFinish the cause of the busy reply.
    o.busyPolls = -1;
    o.neverFinish = true;
    SimSetBalanceOptions(*rec, o);
    EXPECT_EQ(c.q("00001BAL ALL"), "OK");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.q("00001STS"), "1");

    // Faults of the plan: an STS answered NG, a slot silent on BLR.
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "00001STS"));
    EXPECT_EQ(c.q("00001STS"), "NG");
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "00002BLR"));
    EXPECT_FALSE(c.ask("00002BLR ALL", 300ms).has_value());
}
