// Balance values, clock and card parameters of a simulated recorder.
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "sim/SimBalance.h"
#include "tests/model/device_sim_support.h"

#include <ctime>

using namespace devtest;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Holds what a test needs for one recorder. Members are destroyed in reverse order, so the device
// goes before the simulated recorder it talks to.
struct Opened {
    std::unique_ptr<qvsim::SimRecorder> rec;
    CDevice dev;
    CRecCnd cnd;
};

// Starts a recorder with the given card set, connects a device to it and loads the condition from
// it. Each test passes an address of its own, so no two share a recorder. The checks inside are
// EXPECTs, because ASSERT cannot be used in a function that returns a value.
std::unique_ptr<Opened> Open(const std::string& address, const std::string& preset)
{
    auto o = std::make_unique<Opened>();
    // The recorder has to be running before the device asks it for its cards below.
    o->rec = StartRecorder(address, preset);
    o->dev.m_Address = address;
    EXPECT_TRUE(o->dev.GetScInfo());
    EXPECT_TRUE(o->dev.LoadCondition(o->cnd));
    // Drops the commands of the connection itself, so that a test sees only what its own calls
    // send.
    o->rec->clearLog();
    return o;
}

} // namespace

// Covers a negative, a positive and the lowest signed 16-bit value. Read without its sign, -16
// would come out as 65520, since its 16-bit hex form is FFF0.
TEST(DeviceBalance, ResidualsAreReadAsSignedHex)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.195", "bridge");
    qvsim::SimSetBalanceResidual(*o->rec, 1, 0, -16);
    qvsim::SimSetBalanceResidual(*o->rec, 1, 1, 18);
    qvsim::SimSetBalanceResidual(*o->rec, 1, 3, -32768);
    ASSERT_TRUE(o->dev.ReadBalanceValues(o->cnd));
    EXPECT_EQ(o->cnd.FindChannel(1, 0)->m_BalResidual, -16);
    EXPECT_EQ(o->cnd.FindChannel(1, 1)->m_BalResidual, 18);
    EXPECT_EQ(o->cnd.FindChannel(1, 3)->m_BalResidual, -32768);
    // A voltage card is not balanced: no residual.
    EXPECT_EQ(o->cnd.FindChannel(3, 0)->m_BalResidual, CChCnd::kNoBalance);
    EXPECT_FALSE(CommandsStarting(*o->rec, "00001BLR").empty());
    // Reading must only ask with BLR. A BAL would carry out a balance and change the very values
    // being read.
    EXPECT_TRUE(CommandsStarting(*o->rec, "00001BAL").empty());
    EXPECT_EQ(ui.MessageCount(), 0u);
}

// Runs DoBalance with one channel selected and then with none, and tells by the marker 77 which
// residuals were touched.
TEST(DeviceBalance, SelectionBalancesAndClearsOnlyTheChosenChannels)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.196", "bridge");
    qvsim::SimSetBalanceOptions(*o->rec, {/*busyMs*/ 0, /*busyPolls*/ 1, false});
    // 77 is a marker: a channel that still has it afterwards was neither cleared nor filled from a
    // reply.
    for (auto& ch : o->cnd.m_Channels) ch->m_BalResidual = 77;
    // One entry for each channel, in the order of m_Channels.
    std::vector<int> sel(o->cnd.m_Channels.size(), 0);
    sel[1] = 1; // slot 1 channel 2
    ASSERT_TRUE(o->dev.DoBalance(o->cnd, &sel));
    // Channels count from 1 in the command but from 0 in FindChannel, so "BAL 2" fills channel (1,
    // 1). Slot 2 has no selected channel and gets no command at all.
    EXPECT_EQ(CommandsStarting(*o->rec, "00001BAL"), (std::vector<std::string>{"00001BAL 2"}));
    EXPECT_TRUE(CommandsStarting(*o->rec, "00002BAL").empty());
    EXPECT_EQ(o->cnd.FindChannel(1, 0)->m_BalResidual, 77); // not selected, not in the reply
    // The new value itself is left open. It only has to differ from the marker and from
    // kNoBalance, which shows that a residual arrived.
    EXPECT_NE(o->cnd.FindChannel(1, 1)->m_BalResidual, 77);
    EXPECT_NE(o->cnd.FindChannel(1, 1)->m_BalResidual, CChCnd::kNoBalance);

    // Nothing selected: every slot is balanced, nothing cleared first.
    o->rec->clearLog();
    // A selection of full length with only zeros means all channels, not none.
    std::vector<int> none(o->cnd.m_Channels.size(), 0);
    ASSERT_TRUE(o->dev.DoBalance(o->cnd, &none));
    EXPECT_EQ(CommandsStarting(*o->rec, "00001BAL"), (std::vector<std::string>{"00001BAL ALL"}));
    EXPECT_EQ(CommandsStarting(*o->rec, "00002BAL"), (std::vector<std::string>{"00002BAL ALL"}));
    EXPECT_EQ(o->cnd.FindChannel(3, 0)->m_BalResidual, 77); // voltage card: not in the reply
}

// An empty reply must make each of the two calls fail, the balance itself and the reading of its
// values.
TEST(DeviceBalance, FailedBalanceReturnsFalse)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.197", "bridge");
    o->rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "00001BAL"));
    EXPECT_FALSE(o->dev.DoBalance(o->cnd));
    o->rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "00001BLR"));
    EXPECT_FALSE(o->dev.ReadBalanceValues(o->cnd));
}

TEST(DeviceClock, SetThenReadTheRecorderClock)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.198", "default");
    ASSERT_TRUE(o->dev.SetRtc());
    const auto stm = CommandsStarting(*o->rec, "STM ");
    ASSERT_EQ(stm.size(), 1u);
    std::string date, time;
    ASSERT_TRUE(o->dev.GetRtc(date, time));
    const std::time_t now = std::time(nullptr);
    // The expected date is built from this computer's local time, the same clock SetRtc is
    // expected to send.
    struct tm t {};
    localtime_r(&now, &t);
    char expect[48];
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900.
    std::snprintf(expect, sizeof expect, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    EXPECT_EQ(date, expect); // (fails only across midnight)
    // Only the length and the colons are checked, because the seconds may move on between setting
    // and reading.
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');

    // The reply carries the date in the same form as struct tm: 124 + 1900 = 2024, and month 2 is
    // March. The last number appears in neither result.
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GTM").WithText("124,2,15,10,20,30,5"));
    ASSERT_TRUE(o->dev.GetRtc(date, time));
    EXPECT_EQ(date, "03-15-2024");
    EXPECT_EQ(time, "10:20:30");
}

TEST(DeviceCardParams, AckReadWithBlanksAndLowerCase)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.199", "can");
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "3ACK").WithText(" on, 500k, off"));
    // Both flags start as the opposite of what is expected, so the checks fail if GetAck leaves
    // them untouched.
    bool ack = false, term = true;
    std::string rate;
    ASSERT_TRUE(o->dev.GetAck(3, ack, rate, term));
    EXPECT_TRUE(ack);
    EXPECT_EQ(rate, "500K");
    EXPECT_FALSE(term);

    // The scripted reply has been used up by the first GetAck, so the read after this one returns
    // what the recorder stored.
    ASSERT_TRUE(o->dev.SetAck(3, false, "250K", true));
    EXPECT_TRUE(Contains(o->rec->commands(), "3ACK OFF,250K,ON"));
    ASSERT_TRUE(o->dev.GetAck(3, ack, rate, term));
    EXPECT_FALSE(ack);
    EXPECT_EQ(rate, "250K");
    EXPECT_TRUE(term);
}

TEST(DeviceCardParams, RefusedAckShowsTheCommand)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.200", "can");
    // The fault refuses the command, and the message must then be the full command text followed
    // by ":NAK!".
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "3ACK "));
    EXPECT_FALSE(o->dev.SetAck(3, true, "500K", false));
    EXPECT_TRUE(ui.Saw("3ACK ON,500K,OFF:NAK!"));
    // No reply at all: FALSE without a message.
    ui.ClearMessages();
    o->rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "3ACK "));
    EXPECT_FALSE(o->dev.SetAck(3, true, "500K", false));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

// The longest command that goes out has 51 characters. A longer one fails before anything reaches
// the recorder.
TEST(DeviceCardParams, OverlongCommandsAreNotSent)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.201", "can");
    const std::string rate(40, '9'); // "3ACK ON," + 40 + ",OFF" = 52 characters
    EXPECT_FALSE(o->dev.SetAck(3, true, rate, false));
    EXPECT_FALSE(o->dev.SetBbInfo(3, std::string(45, '1'), "M"));
    EXPECT_TRUE(o->rec->commands().empty());
    // 51 characters still go.
    const std::string fits(39, '9');
    // 8 + 39 + 4 = 51 characters. The result is not checked, only that the command arrived.
    o->dev.SetAck(3, true, fits, false);
    EXPECT_EQ(o->rec->commands().size(), 1u);
}

TEST(DeviceCardParams, BbInformation)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.202", "mixed");
    ASSERT_TRUE(o->dev.SetBbInfo(4, "0123", "m"));
    std::string blocks, mode;
    ASSERT_TRUE(o->dev.GetBbInfo(4, blocks, mode));
    EXPECT_EQ(blocks, "0123");
    EXPECT_EQ(mode, "M");
    // A reply without a comma has no mode, so the read fails. The next reply shows that leading
    // blanks and lower case are accepted and that the results come back in upper case.
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "4CAL").WithText("CAL 0123"));
    EXPECT_FALSE(o->dev.GetBbInfo(4, blocks, mode));
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "4CAL").WithText("  cal 7,x"));
    ASSERT_TRUE(o->dev.GetBbInfo(4, blocks, mode));
    EXPECT_EQ(blocks, "7");
    EXPECT_EQ(mode, "X");
}

TEST(DeviceCardParams, CardStatusReadAndScan)
{
    CScriptedUi ui;
    auto o = Open("127.0.0.203", "default");
    EXPECT_TRUE(o->dev.IsCardStatusValid());
    // A bare "0" is not a usable card status. The scan must then mark the status invalid and set
    // the size to -1 instead of keeping the values read at the start.
    o->rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GCF").WithText("0"));
    o->dev.ScanCard();
    EXPECT_FALSE(o->dev.IsCardStatusValid());
    EXPECT_EQ(o->dev.m_CardStatus.card_size_kb, -1);
    const auto progresses = ui.Progresses();
    // Guards back() below, which must not be called on an empty list.
    ASSERT_FALSE(progresses.empty());
    EXPECT_FALSE(progresses.back().barShown);
    EXPECT_FALSE(progresses.back().cancelShown);
    // The text is compared exactly, with its spelling and the blank at the end.
    EXPECT_EQ(progresses.back().messages.back(), "Scaning card ... ");
}
