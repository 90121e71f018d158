// Opening a simulated recorder, reading its inventory and loading its
// condition through the real device library.
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "model/NumText.h"
#include "tests/model/device_sim_support.h"

#include <chrono>

using namespace devtest;

namespace {

// Slots count from 1 and channels from 0. The channel number is the position among the card's
// channels, not the item it sits on. Null means the loaded condition has no such channel.
const CChCnd* Channel(const CRecCnd& cnd, int slot, int ch)
{
    return cnd.FindChannel(slot, ch);
}

// Builds a whole list, so that one comparison covers the length, the texts and their order.
std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

} // namespace

TEST(DeviceOpen, MixedCardSetInventoryAndCondition)
{
    // Declared before dev, so dev is destroyed first, while the recorder still exists.
    auto rec = StartRecorder("127.0.0.180", "mixed");
    CScriptedUi ui;
    CDevice dev("127.0.0.180");
    ASSERT_TRUE(dev.Open());
    ASSERT_TRUE(dev.GetScInfo());

    // Inventory: part numbers, types, channel items, choices by type.
    EXPECT_EQ(dev.m_Slots[0].m_PartNo, "QV580-VA8");
    // m_Slots is indexed from 0: index 0 is the slot that the channel lookups further down call 1.
    EXPECT_EQ(dev.m_Slots[0].m_Type, 1);
    EXPECT_EQ(dev.m_Slots[0].m_ChCount, 8);
    EXPECT_EQ(dev.m_Slots[0].m_RangeList, V({"10V", "5V", "2V", "1V", "500mV", "200mV", "100mV"}));
    EXPECT_EQ(dev.m_Slots[0].m_FilterList, V({"1kHz", "100Hz", "10Hz", "OFF"}));
    EXPECT_EQ(dev.m_Slots[1].m_Type, 3);
    EXPECT_EQ(dev.m_Slots[1].m_RangeList, V({"20000uST", "10000uST", "5000uST", "2000uST", "1000uST"}));
    EXPECT_EQ(dev.m_Slots[2].m_Type, 5);
    // This counts items, not channels: the card has ten items but gives only six channels, as the
    // count for slot 3 shows below.
    EXPECT_EQ(dev.m_Slots[2].m_ChCount, 10);
    // The choices are not in numeric order and the comparison is ordered, so sorting them anywhere
    // would fail here.
    EXPECT_EQ(dev.m_Slots[2].m_RangeList, V({"1", "10Hz", "100Hz", "2", "1kHz", "10kHz", "100kHz"}));
    EXPECT_EQ(dev.m_Slots[3].m_Type, 7);
    EXPECT_EQ(dev.m_Slots[3].m_BofList, V({"120", "350", "1000"}));
    EXPECT_EQ(dev.m_Slots[3].m_RangeList, V({"20mV", "10mV", "5mV", "2mV"}));
    EXPECT_EQ(dev.m_Slots[4].m_Type, 18);
    EXPECT_EQ(dev.m_Slots[4].m_RangeList, V({"ICP_10V", "ICP_5V", "ICP_1V", "DC_10V", "DC_5V", "DC_1V"}));
    EXPECT_EQ(dev.m_Slots[5].m_Type, 19);
    EXPECT_EQ(dev.m_Slots[5].m_RangeList, V({"10V", "1V", "5000uST", "2000uST"}));
    // The cards fill slots 1 to 6, and the remaining ones up to 18 must be reported as empty, not
    // left out.
    for (int s = 7; s <= 18; ++s) EXPECT_TRUE(dev.m_Slots[s - 1].IsEmpty()) << s;

    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    EXPECT_EQ(cnd.RATE, "1kHz");
    EXPECT_EQ(cnd.SYNC, 10);
    // 8 + 4 + 6 (F/V: items 0,1,2,4,6,8) + 4 + 4 + 4
    ASSERT_EQ(cnd.m_Channels.size(), 30u);
    EXPECT_EQ(cnd.m_Slots[2].m_PartNo, "QV580-FV6");
    EXPECT_EQ(cnd.m_Slots[3].m_SlotId, 407);
    // After the load the same ID must be found in the condition's slot 4 and in the device's own.
    EXPECT_EQ(dev.m_Slots[3].m_SlotId, 407);

    const CChCnd* v = Channel(cnd, 1, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->AMP_CODE, 1);
    EXPECT_EQ(v->ON, 1);
    EXPECT_EQ(v->RANGE, "10V");
    EXPECT_EQ(v->FILTER, "OFF");
    EXPECT_EQ(v->PHYUNIT, "V");
    EXPECT_DOUBLE_EQ(v->SEPCHART.m_Max, 10.0);

    const CChCnd* st = Channel(cnd, 2, 3);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->RANGE, "2000uST");
    EXPECT_EQ(st->PHYUNIT, "uST");

    // F/V: six channels, the last from item 8.
    int fv = 0;
    for (const auto& ch : cnd.m_Channels)
        if (ch->m_Slot == 3) ++fv;
    EXPECT_EQ(fv, 6);
    const CChCnd* f0 = Channel(cnd, 3, 0);
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(f0->AMP_CODE, 5);
    EXPECT_EQ(f0->FV_FIN, 0);
    EXPECT_EQ(f0->FV_FME, 0);
    EXPECT_EQ(f0->DataType, 0);
    EXPECT_EQ(f0->m_Words, 1);
    EXPECT_NE(Channel(cnd, 3, 5), nullptr);
    // Item 6 is in use, but as channel 4 (items 0, 1, 2, 4, 6, 8 become channels 0 to 5). A lookup
    // by item would wrongly find something here.
    EXPECT_EQ(Channel(cnd, 3, 6), nullptr);

    const CChCnd* br = Channel(cnd, 4, 1);
    ASSERT_NE(br, nullptr);
    EXPECT_EQ(br->m_BofText, "120");
    EXPECT_EQ(br->RANGE, "10mV");

    const CChCnd* icp = Channel(cnd, 5, 0);
    ASSERT_NE(icp, nullptr);
    EXPECT_EQ(icp->m_Icp, 1);

    // A true result is not enough: no message containing this word may have reached the user
    // interface on the way.
    EXPECT_FALSE(ui.Saw("failed"));
}

TEST(DeviceOpen, FrequencyCardsInCountingModes)
{
    auto rec = StartRecorder("127.0.0.181", "fv");
    CScriptedUi ui;
    CDevice dev("127.0.0.181");
    ASSERT_TRUE(dev.GetScInfo()); // opens the link itself
    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    ASSERT_EQ(cnd.m_Channels.size(), 12u);
    // Second card: channels 2-5 count pulses on 32-bit samples.
    const CChCnd* pl = cnd.FindChannel(2, 3);
    ASSERT_NE(pl, nullptr);
    // Mode 2 goes together with data type 3 and two words per sample. Mode 0, checked on the mixed
    // card set, gives type 0 and one word.
    EXPECT_EQ(pl->FV_FME, 2);
    EXPECT_EQ(pl->DataType, 3);
    EXPECT_EQ(pl->m_Words, 2);
    EXPECT_EQ(pl->GetRangeText(), "25000");
    const CChCnd* fr = cnd.FindChannel(2, 1);
    ASSERT_NE(fr, nullptr);
    // Channel 1 sits on the same card as the pulse channels but keeps one-word samples, so the
    // sample size must be worked out per channel and not per card.
    EXPECT_EQ(fr->FV_FME, 0);
    EXPECT_EQ(fr->m_Words, 1);
}

TEST(DeviceOpen, GpsChannelsFollowTheSignalTable)
{
    auto rec = StartRecorder("127.0.0.182", "gps");
    CScriptedUi ui;
    CDevice dev("127.0.0.182");
    ASSERT_TRUE(dev.GetScInfo());
    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    const CChCnd* c57 = cnd.FindChannel(1, 57);
    ASSERT_NE(c57, nullptr);
    EXPECT_EQ(c57->NAME, "In_Stddev_Pitch");
    EXPECT_EQ(c57->RANGE, "2.55deg");
    EXPECT_DOUBLE_EQ(c57->m_Coeff, 0.01);
    EXPECT_EQ(cnd.FindChannel(1, 0)->NAME, "In_Stddev_Yaw");
    // Range texts must match exactly: this one has a space before its unit, while the one of
    // channel 57 has none.
    EXPECT_EQ(cnd.FindChannel(1, 13)->RANGE, "3000 km");
}

TEST(DeviceOpen, CanCardsTakeTheirChannelsFromTheDatabases)
{
    auto rec = StartRecorder("127.0.0.183", "can");
    CScriptedUi ui;
    CDevice dev("127.0.0.183");
    ASSERT_TRUE(dev.GetScInfo());
    // GetScInfo already fills the databases, one entry per CAN card here, and LoadCondition later
    // takes the channel names and scaling from them.
    ASSERT_EQ(dev.m_CanPDB.size(), 1u);
    ASSERT_EQ(dev.m_CanQDB.size(), 1u);
    ASSERT_EQ(dev.m_CanQ12DB.size(), 1u);
    const CDBCData& p = *dev.m_CanPDB[0];
    EXPECT_EQ(p.m_Slot, 2);
    ASSERT_EQ(p.m_Items.size(), 6u);
    EXPECT_EQ(p.m_Items[0]->m_Name, "EngineSpeed");
    EXPECT_DOUBLE_EQ(p.m_Items[0]->m_Factor, 0.125);
    EXPECT_DOUBLE_EQ(p.m_Items[1]->m_Offset, -40.0);
    // Type 3 is a 32-bit signal. It is the reason why Odometer, channel 2 below, has two words.
    EXPECT_EQ(p.m_Items[2]->m_DataType, 3);
    const CDBCData_Q& q = *dev.m_CanQDB[0];
    EXPECT_EQ(q.m_Slot, 3);
    // The CAN-Q database keeps its offset as text. It becomes the number -40.0 only in the
    // channel, checked below for slot 3.
    EXPECT_EQ(q.m_Items[1]->m_Offset, "-40");
    EXPECT_EQ(q.m_BitRate, "500K"); // read with the card's ACK setting
    EXPECT_EQ(q.m_Ack, 1);
    EXPECT_EQ(dev.m_CanQ12DB[0]->m_Slot, 4);
    // The ACK query follows the CAN-Q database reads only.
    EXPECT_TRUE(Contains(CommandsStarting(*rec, "3ACK"), "3ACK"));
    // The leading digit of the command is the slot number, so this is the CAN-P card in slot 2.
    EXPECT_TRUE(CommandsStarting(*rec, "2ACK").empty());

    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    const CChCnd* speed = cnd.FindChannel(2, 0);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->AMP_CODE, 11);
    EXPECT_EQ(speed->NAME, "EngineSpeed");
    EXPECT_EQ(speed->PHYUNIT, "rpm");
    EXPECT_EQ(speed->RANGE, "10.0rpm"); // card records keep the default limits -10..10
    EXPECT_DOUBLE_EQ(speed->m_Coeff, 0.125);
    const CChCnd* odo = cnd.FindChannel(2, 2);
    ASSERT_NE(odo, nullptr);
    EXPECT_EQ(odo->NAME, "Odometer");
    EXPECT_EQ(odo->m_Words, 2);
    // Odometer covers items 2 and 3, so Torque starts at item 4 but is still channel 3. Channel
    // numbers advance by one per signal, however many items it takes.
    EXPECT_EQ(cnd.FindChannel(2, 3)->NAME, "Torque"); // the 32-bit signal took two items
    const CChCnd* temp = cnd.FindChannel(3, 1);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->AMP_CODE, 10);
    EXPECT_DOUBLE_EQ(temp->m_Offset, -40.0);
    EXPECT_EQ(cnd.FindChannel(4, 0)->AMP_CODE, 12);
}

TEST(DeviceOpen, CanSignalWithoutLimitsGetsThousand)
{
    auto rec = StartRecorder("127.0.0.184", "can");
    CScriptedUi ui;
    CDevice dev("127.0.0.184");
    ASSERT_TRUE(dev.GetScInfo());
    ASSERT_EQ(dev.m_CanPDB.size(), 1u);
    // Changed between the two calls on purpose: LoadCondition works from the databases in memory,
    // so the edit takes effect without another inventory.
    dev.m_CanPDB[0]->m_Items[0]->m_Min = 0.0;
    dev.m_CanPDB[0]->m_Items[0]->m_Max = 0.0;
    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    const CChCnd* ch = cnd.FindChannel(2, 0);
    ASSERT_NE(ch, nullptr);
    // With both limits at 0 the range would have no width, so -1000 to 1000 is used and the range
    // text shows the upper limit.
    EXPECT_EQ(ch->RANGE, "1000.0rpm");
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Min, -1000.0);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 1000.0);
}

TEST(DeviceOpen, SilentRecorderFailsWithinTheOpenTimeOut)
{
    auto rec = StartRecorder("127.0.0.185", "default");
    // The fault must be in place before GetScInfo, which opens the link itself and so meets the
    // silence during opening.
    rec->faults().add(qvsim::SimFault::On(qvsim::SimFaultKind::Silence, "GSN").Permanent());
    CScriptedUi ui;
    // The time-out is static and shared by every CDevice in the process, so the old value has to
    // be put back for the tests that follow.
    const uint32_t saved = CDevice::GetOpenTimeout();
    CDevice::SetOpenTimeout(1);
    CDevice dev("127.0.0.185");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(dev.GetScInfo());
    const auto took = std::chrono::steady_clock::now() - t0;
    CDevice::SetOpenTimeout(saved);
    EXPECT_TRUE(ui.Saw(ProgramText(u8"関数：KbtQv580Exist に失敗しました！")));
    // Only a generous upper bound: it catches a call that hangs without depending on the exact
    // number of attempts or the speed of the machine.
    EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(DeviceOpen, RecorderSilentOnConditionReadFails)
{
    auto rec = StartRecorder("127.0.0.186", "default");
    CScriptedUi ui;
    const uint32_t saved = CDevice::GetOpenTimeout();
    CDevice::SetOpenTimeout(1);
    CDevice dev("127.0.0.186");
    ASSERT_TRUE(dev.GetScInfo());
    // Added only after the inventory has succeeded, so that the condition read is the one step
    // that fails.
    rec->faults().add(qvsim::SimFault::On(qvsim::SimFaultKind::Silence, "GDC").Permanent());
    CRecCnd cnd;
    EXPECT_FALSE(dev.LoadCondition(cnd));
    CDevice::SetOpenTimeout(saved);
    // A recorder that stays silent is reported with error number 0, so callers must go by the
    // false result and not by the number.
    EXPECT_TRUE(ui.Saw("KbtGetAcqCondition failed! ( Error = 0 )"));
}

TEST(DeviceOpen, RefusedConnection)
{
    CScriptedUi ui;
    CDevice dev("127.0.0.187"); // nothing listens here
    EXPECT_FALSE(dev.Open());
    // A failed Open leaves the handle at 0, and the later calls must then return false as well.
    EXPECT_EQ(dev.m_Handle, 0u);
    EXPECT_FALSE(dev.GetScInfo());
    CRecCnd cnd;
    EXPECT_FALSE(dev.LoadCondition(cnd));
}
