// Recorder object logic with a small stand-in library for the answers the
// real library cannot give, and the parsing that needs no recorder.
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "model/NumText.h"
#include "model/KbtApi.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- stand-in library -----------------------------------------------------------

struct FakeRecorder {
    std::vector<int> slotsPresent;                        // flag positions (1-based)
    std::map<std::pair<int, std::string>, std::string> inq; // (slot, items) -> reply
    // Each inquiry is logged here before the lookup, so one that finds no reply still counts. That
    // lets a test prove that a slot was not asked at all.
    std::vector<std::pair<int, std::string>> inqCalls;
    std::vector<int> scCalls;
    // Any value other than 1 makes FakeGetSc return it at once and leave the caller's record
    // unfilled.
    int scResult = 1;
    int acqSetResult = 1;
    int syncSetResult = 1;
    // Shared by the slots that have no entry in `slotItems`. SetUp switches these four items on
    // and gives them the range "10V".
    std::vector<SSigConChInfo> items = std::vector<SSigConChInfo>(4);
    // Per-slot answers of the condition read: card type and items (else `items`, type 1).
    std::map<int, std::pair<int, std::vector<SSigConChInfo>>> slotItems;
    // What each condition write sent: slot, record and a copy of its items.
    struct Sent {
        int slot;
        SSigConInfo info;
        std::vector<SSigConChInfo> items;
    };
    std::vector<Sent> sent;
};

FakeRecorder* g_Fake = nullptr;

QvHandle FakeOpen(const char*, uint32_t) { return 7; }
int FakeClose(QvHandle) { return 1; }
int FakeStatus(QvHandle) { return 0; }
// Turns 1-based slot numbers into 0-based flags: slots {1, 3} set flags[0] and flags[2]. Other
// flags keep what the caller put there. With no slots it returns 0, which is how the empty
// inventory test provokes a failure.
int FakeExist(QvHandle, char* flags)
{
    for (int s : g_Fake->slotsPresent) flags[s - 1] = 1;
    return static_cast<int>(g_Fake->slotsPresent.size());
}
// The item text is part of the key and must match exactly, including its order. An unknown pair
// returns 0 and leaves `out` untouched, so a device that asks with another item list gets no data
// and the test shows it.
int FakeInq(QvHandle, int slot, const char* items, char* out)
{
    g_Fake->inqCalls.emplace_back(slot, items);
    auto it = g_Fake->inq.find({slot, items});
    if (it == g_Fake->inq.end()) return 0;
    std::snprintf(out, 256, "%s", it->second.c_str());
    return 1;
}
int FakeGetSc(QvHandle, int slot, SSigConInfo* info)
{
    // Logged ahead of the result check, so refused reads are recorded too.
    g_Fake->scCalls.push_back(slot);
    if (g_Fake->scResult != 1) return g_Fake->scResult;
    // Gives each slot its own recognisable id, for example 103 for slot 3, so a test can tell
    // which record ended up where.
    info->slot_id = static_cast<int16_t>(100 + slot);
    info->valid = 1;
    auto own = g_Fake->slotItems.find(slot);
    if (own != g_Fake->slotItems.end()) {
        info->card_type = static_cast<int16_t>(own->second.first);
        info->channel_count = static_cast<uint16_t>(own->second.second.size());
        info->channels = own->second.second.data();
        return 1;
    }
    info->card_type = 1;
    info->channel_count = static_cast<uint16_t>(g_Fake->items.size());
    info->channels = g_Fake->items.data();
    return 1;
}
// The item array belongs to the caller and may be gone after the call, so the items are copied.
// Tests should read `Sent::items`; the `channels` pointer inside the copied `info` still refers to
// the caller's memory.
int FakeSetSc(QvHandle, int slot, SSigConInfo* info)
{
    FakeRecorder::Sent s{slot, *info, {}};
    if (info->channels) s.items.assign(info->channels, info->channels + info->channel_count);
    g_Fake->sent.push_back(std::move(s));
    return 1;
}
int FakeGetAcq(QvHandle, SAcqInfo* info)
{
    info->valid = 1;
    std::strcpy(info->rate, "1kHz");
    return 1;
}
int FakeSetAcq(QvHandle, SAcqInfo*) { return g_Fake->acqSetResult; }
int FakeGetSync(QvHandle, int& mode)
{
    mode = 10;
    return 1;
}
int FakeSetSync(QvHandle, int) { return g_Fake->syncSetResult; }
int FakeCardExist(QvHandle) { return 0; }
int FakeDataStatus(QvHandle, SDataInfo*) { return 0; }
int FakeBal(QvHandle, char*, int) { return 0; }
int FakeBalSel(QvHandle, const char*, char*, int) { return 0; }
int FakeRtc(QvHandle, struct tm*) { return 0; }
int FakeSetCmd(QvHandle, const char*, int, unsigned char&) { return 0; }
int FakeGetCmd(QvHandle, const char*, int, char*, int&) { return 0; }

// The initialiser is positional, so the order must follow the members of SKbtApi. FakeBal and
// FakeRtc each fill two entries that share a signature. A test that needs one of the null entries
// has to supply a function first.
const SKbtApi kFake = {FakeOpen,   FakeClose,     FakeStatus,  FakeExist,  FakeInq,   FakeGetSc,
                       FakeSetSc,  FakeGetAcq,    FakeSetAcq,  FakeGetSync, FakeSetSync, FakeCardExist,
                       FakeDataStatus, FakeBal,   FakeBalSel,  FakeBal,    FakeRtc,   FakeRtc,
                       FakeSetCmd, FakeGetCmd,
                       // arming and samples: not used by these tests
                       nullptr,    nullptr,       nullptr,     nullptr,    nullptr,   nullptr,
                       nullptr,    nullptr,
                       nullptr,    // no unlisted card entries
                       nullptr,    // stream status
                       // discovery, IP setting and card files: not used by these tests
                       nullptr,    nullptr,       nullptr,     nullptr,    nullptr,
                       nullptr};   // reply time-outs: none counted

// Replaces the library table for the length of one test. Each test gets a fresh recorder, and the
// earlier table is put back afterwards so that tests outside this fixture are not affected.
class DeviceWithFakeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Fake = &fake;
        previous = SetKbtApi(&kFake);
        for (auto& item : fake.items) {
            std::strcpy(item.range, "10V");
            item.on = 1;
        }
    }
    void TearDown() override
    {
        SetKbtApi(previous);
        g_Fake = nullptr;
    }
    FakeRecorder fake;
    const SKbtApi* previous = nullptr;
    CScriptedUi ui;
};

} // namespace

TEST_F(DeviceWithFakeLibrary, SlotsWithoutFlagAreNeitherAskedNorLoaded)
{
    fake.slotsPresent = {1, 3};
    // Items in a reply are separated by the byte 0x01, and each is a key, a blank and a value.
    fake.inq[{1, "PN,TY,NCH"}] = "PN V8\x01TY 01\x01NCH 4";
    fake.inq[{3, "PN,TY,NCH"}] = "PN V8B\x01TY 1\x01NCH 4";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    for (const auto& call : fake.inqCalls) EXPECT_NE(call.first, 2) << call.second;
    EXPECT_TRUE(dev.m_Slots[1].IsEmpty());
    EXPECT_EQ(dev.m_Slots[2].m_PartNo, "V8B");

    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    // Compares the whole call list: one read per present slot, in ascending order, and none for
    // slot 2.
    EXPECT_EQ(fake.scCalls, (std::vector<int>{1, 3}));
    // Two present slots with four items each give eight channels.
    EXPECT_EQ(cnd.m_Channels.size(), 8u);
    EXPECT_EQ(cnd.m_Slots[0].m_SlotId, 101);
    EXPECT_EQ(cnd.m_Slots[2].m_SlotId, 103);
}

TEST_F(DeviceWithFakeLibrary, InventoryItemsInAnyOrder)
{
    fake.slotsPresent = {1};
    // Covers several rules at once: blanks before a key are skipped, the type is hexadecimal (0B
    // is 11), and the first PN wins over a later one.
    fake.inq[{1, "PN,TY,NCH"}] = "  TY 0B\x01 PN CANP-16\x01NCH 16\x01PN ignored";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    EXPECT_EQ(dev.m_Slots[0].m_Type, 11);
    EXPECT_EQ(dev.m_Slots[0].m_PartNo, "CANP-16");
    EXPECT_EQ(dev.m_Slots[0].m_ChCount, 16);
}

// `items` is the exact inquiry text expected for the card type. If the device asks for anything
// else, FakeInq finds no reply and the lists stay empty, so the rows with non-empty lists also
// check the inquiry itself.
struct RangeCase {
    int type;
    const char* items;
    const char* reply;
    std::vector<std::string> ranges;
    std::vector<std::string> filters;
    std::vector<std::string> bof;
};

TEST_F(DeviceWithFakeLibrary, RangeInquiriesByCardType)
{
    // The rows show that type 3 values are scaled by 1000 (2 becomes "2000uST"), a voltage with a
    // leading blank gets no unit, and a list starting with 0 or 0.5 comes out empty. For type 5,
    // 12 and 3579 stay without a unit. Type 18 marks RV1 values with ICP_ and RV2 values with DC_.
    // Unknown keys are skipped and a repeated key is ignored. Some literals are split after \x01
    // because a following C or B would be read as another hex digit.
    const std::vector<RangeCase> cases = {
        {3, "RS,CF", "RS 2,5\x01" "CF 100,10", {"2000uST", "5000uST"}, {"100", "10"}, {}},
        {1, "RV,CF", "RV 10,100m,1k, 5\x01" "CF 0,1", {"10V", "100mV", "1kV", " 5"}, {}, {}},
        {18, "RV1,RV2,CF", "RV1 10,5\x01RV2 2\x01" "CF 1k", {"ICP_10V", "ICP_5V", "DC_2V"}, {"1k"}, {}},
        {4, "RG", "RG 180,90", {"180DEG", "90DEG"}, {}, {}},
        {5, "RF", "RF 12,10,100,3579,1k,10k", {"12", "10Hz", "100Hz", "3579", "1kHz", "10kHz"}, {}, {}},
        {5, "RF", "RF 0.5,10", {}, {}, {}},
        {7, "RV,CF,BOF", "RV 0,5\x01" "CF 10\x01" "BOF 120,350", {}, {"10"}, {"120", "350"}},
        {9, "RV,RS,CF", "RV 10\x01RS 1\x01" "CF 5\x01RV 99", {"10V", "1000uST"}, {"5"}, {}},
        {6, "RV", "XX 1\x01RV 5", {"5V"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        fake.slotsPresent = {1};
        // The cases share one recorder, so replies of the previous case must go before the next
        // inquiry.
        fake.inq.clear();
        char ty[8];
        // The type is sent in hexadecimal, as the device parses it: 18 goes out as "12".
        std::snprintf(ty, sizeof ty, "%X", c.type);
        fake.inq[{1, "PN,TY,NCH"}] = std::string("PN P\x01TY ") + ty + "\x01NCH 2";
        fake.inq[{1, c.items}] = c.reply;
        CDevice dev("127.0.0.219");
        ASSERT_TRUE(dev.GetScInfo());
        EXPECT_EQ(dev.m_Slots[0].m_RangeList, c.ranges);
        EXPECT_EQ(dev.m_Slots[0].m_FilterList, c.filters);
        EXPECT_EQ(dev.m_Slots[0].m_BofList, c.bof);
    }
}

// A text that fills its record field without a NUL may end in the first byte
// of a double-byte character: the model keeps only whole characters.
TEST_F(DeviceWithFakeLibrary, TextsFillingTheirFieldKeepWholeCharacters)
{
    // Thirty filler bytes leave exactly two bytes of the 32-byte field for the characters under
    // test.
    const std::string a30(30, 'a');
    // The byte 0x81 starts a pair, so it is dropped when it is the last byte but kept when 0x40
    // follows it. 0xB1 is a complete character by itself and stays, although its high bit is set.
    struct Case {
        std::string field;   // the 32 bytes of the record field
        std::string loaded;
    } cases[] = {
        {a30 + "a\x81", a30 + "a"},
        {a30 + "\x81\x40", a30 + "\x81\x40"},
        {a30 + "\x95\xFC", a30 + "\x95\xFC"},
        {a30 + "a\xB1", a30 + "a\xB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        fake.slotsPresent = {1};
        fake.inq[{1, "PN,TY,NCH"}] = "PN V\x01TY 1\x01NCH 4";
        // memcpy fills all 32 bytes and leaves no NUL. A string copy would write its terminator
        // past the end of the field.
        std::memcpy(fake.items[0].filter, c.field.data(), sizeof fake.items[0].filter);
        CDevice dev("127.0.0.219");
        ASSERT_TRUE(dev.GetScInfo());
        CRecCnd cnd;
        ASSERT_TRUE(dev.LoadCondition(cnd));
        ASSERT_FALSE(cnd.m_Channels.empty());
        EXPECT_EQ(cnd.m_Channels[0]->FILTER, c.loaded);
    }
}

TEST_F(DeviceWithFakeLibrary, RefusedConditionWritesShowTheLibraryResult)
{
    fake.slotsPresent = {1};
    fake.inq[{1, "PN,TY,NCH"}] = "PN V\x01TY 1\x01NCH 4";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));

    fake.acqSetResult = 0;
    EXPECT_FALSE(dev.WriteCondition(cnd));
    EXPECT_TRUE(ui.Saw("KbtSetAcqCondition failed! ( Error = 0 )"));
    // The first refusal is lifted so that the next write can be refused for the sync mode alone.
    fake.acqSetResult = 1;
    fake.syncSetResult = 0;
    EXPECT_FALSE(dev.WriteCondition(cnd));
    EXPECT_TRUE(ui.Saw("KbtSetSyncMode failed! ( Error = 0 )"));
}

TEST_F(DeviceWithFakeLibrary, FailedSlotReadEndsTheLoadQuietly)
{
    fake.slotsPresent = {1};
    fake.inq[{1, "PN,TY,NCH"}] = "PN V\x01TY 1\x01NCH 4";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    // Changed after the inventory has succeeded, so the failure comes from the condition read.
    // Unlike a refused write, it must show no message.
    fake.scResult = 0;
    CRecCnd cnd;
    EXPECT_FALSE(dev.LoadCondition(cnd));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

namespace {

// Builds one item from a zeroed record. Texts that are too long are cut and still end in a NUL,
// and the defaults leave the fields a test does not care about empty or zero.
SSigConChInfo Item(int on, const char* range, const char* filter = "", const char* p1 = "", const char* p2 = "",
                   int p3 = 0, int p4 = 0, int trgType = 0, int32_t level = 0, int diMask = 0)
{
    SSigConChInfo it{};
    it.in_use = 1;
    it.on = static_cast<int16_t>(on);
    std::snprintf(it.range, sizeof it.range, "%s", range);
    std::snprintf(it.filter, sizeof it.filter, "%s", filter);
    std::snprintf(it.param1, sizeof it.param1, "%s", p1);
    std::snprintf(it.param2, sizeof it.param2, "%s", p2);
    it.param3 = static_cast<uint16_t>(p3);
    it.param4 = static_cast<uint16_t>(p4);
    it.trigger_type = trgType;
    it.trigger_level = level;
    it.di_mask = static_cast<int16_t>(diMask);
    return it;
}

// Copies a field into a string so that the comparisons check characters and not addresses. The
// field must end in a NUL.
std::string Text(const char* field) { return field; }

} // namespace

TEST_F(DeviceWithFakeLibrary, ChannelsOfEveryCardTypeLoadByTheirRules)
{
    fake.slotsPresent = {1, 2, 3, 4, 5};
    fake.inq[{1, "PN,TY,NCH"}] = "PN DI\x01TY 6\x01NCH 2";
    // The inventory type is hexadecimal, so 12 here belongs to the card type 18 used for slot 2
    // below.
    fake.inq[{2, "PN,TY,NCH"}] = "PN ICP\x01TY 12\x01NCH 2";
    fake.inq[{3, "PN,TY,NCH"}] = "PN BR\x01TY 7\x01NCH 1";
    fake.inq[{4, "PN,TY,NCH"}] = "PN FV\x01TY 5\x01NCH 10";
    fake.inq[{5, "PN,TY,NCH"}] = "PN V\x01TY 1\x01NCH 1";
    fake.slotItems[1] = {6, {Item(1, "10V", "", "", "", 0, 0, 2, 0x7FFFFFFB, 0xF0), Item(0, "10V")}};
    fake.slotItems[2] = {18, {Item(1, "ICP_10V", "1kHz", "", "", 0), Item(1, "DC_5V", "", "", "", 1)}};
    fake.slotItems[3] = {7, {Item(1, "20mV", "", "350", "", 1, 1)}};
    std::vector<SSigConChInfo> fv;
    // param3 is ten times the item number, so a loaded FV_FDV tells which item a channel came
    // from: 40 means item 4 and 80 means item 8.
    for (int i = 0; i < 10; ++i) fv.push_back(Item(1, "10Hz", "", "MG", "FR", 10 * i, i));
    // Lower-case names check that the input and mode texts are matched without regard to case.
    fv[0] = Item(1, "10Hz", "", "ttl", "pw", 3, 4);
    fv[1] = Item(1, "X", "", "MG", "pl");
    fv[2] = Item(1, "10Hz", "", "ac", "bogus");
    fake.slotItems[4] = {5, fv};
    fake.slotItems[5] = {1, {Item(1, "5V", "", "", "", 0, 0, 3, 0x00012345)}};

    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    // The ten F/V items give six channels: items 0 and 1 hold one channel each, and from item 2 on
    // each channel takes two items.
    ASSERT_EQ(cnd.m_Channels.size(), 2u + 2u + 1u + 6u + 1u);

    const CChCnd* di = cnd.FindChannel(1, 0);
    EXPECT_EQ(di->AMP_CODE, 6);
    EXPECT_EQ(di->LVL_ST_TRG, 2);
    EXPECT_DOUBLE_EQ(di->LVL_ST_TRG_VAL, -50.0); // low word -5, in percent of 10 V
    EXPECT_EQ(di->DIMASK, 0xF0);
    EXPECT_EQ(di->PHYUNIT, "V");
    EXPECT_EQ(cnd.FindChannel(1, 1)->ON, 0);

    const CChCnd* icp = cnd.FindChannel(2, 0);
    // The ICP_ prefix is removed from the range on loading; the ICP state is kept separately in
    // m_Icp.
    EXPECT_EQ(icp->RANGE, "10V");
    EXPECT_EQ(icp->FILTER, "1kHz");
    EXPECT_EQ(icp->m_Icp, 0); // the card's flag wins over the range prefix
    EXPECT_EQ(cnd.FindChannel(2, 1)->m_Icp, 1);

    const CChCnd* br = cnd.FindChannel(3, 0);
    EXPECT_EQ(br->m_BofText, "350");
    EXPECT_EQ(br->m_BisIndex, 1);
    EXPECT_EQ(br->m_ExvIndex, 1);
    EXPECT_EQ(br->PHYUNIT, "mV");

    // F/V: items 0, 1, 2, 4, 6, 8.
    const CChCnd* f0 = cnd.FindChannel(4, 0);
    EXPECT_EQ(f0->FV_FIN, 1);
    EXPECT_EQ(f0->FV_FME, 1);
    EXPECT_EQ(f0->DataType, 1);
    EXPECT_EQ(f0->m_Words, 1);
    EXPECT_EQ(f0->FV_FDV, 3);
    EXPECT_EQ(f0->FV_FSM, 4);
    const CChCnd* f1 = cnd.FindChannel(4, 1);
    EXPECT_EQ(f1->FV_FME, 2);
    // The "pl" mode gives data type 3 and two words per value, whereas "pw" above gives type 1 and
    // one word.
    EXPECT_EQ(f1->DataType, 3);
    EXPECT_EQ(f1->m_Words, 2);
    const CChCnd* f2 = cnd.FindChannel(4, 2);
    EXPECT_EQ(f2->FV_FIN, 2);
    EXPECT_EQ(f2->FV_FME, 0); // unknown mode: unchanged
    EXPECT_EQ(f2->DataType, 0);
    EXPECT_EQ(cnd.FindChannel(4, 3)->FV_FDV, 40);
    EXPECT_EQ(cnd.FindChannel(4, 5)->FV_FDV, 80);
    EXPECT_EQ(cnd.FindChannel(4, 6), nullptr);

    const CChCnd* v = cnd.FindChannel(5, 0);
    EXPECT_EQ(v->LVL_ST_TRG, 3);
    EXPECT_DOUBLE_EQ(v->LVL_ST_TRG_VAL, 0x2345); // the low 16 bits
}

TEST_F(DeviceWithFakeLibrary, ItemsOfEveryCardTypeAreWrittenByTheirRules)
{
    CRecCnd cnd;
    // Slot numbers are 1-based here, as in the library calls, while m_Slots is indexed from 0.
    auto slot = [&](int s, int type, int count) {
        CSlotInfo& x = cnd.m_Slots[static_cast<std::size_t>(s - 1)];
        x.m_PartNo = "P";
        x.m_Type = type;
        x.m_ChCount = static_cast<uint16_t>(count);
    };
    // The returned reference stays valid when more channels are added, because the vector moves
    // only the unique_ptrs and not the channels they own.
    auto add = [&](int s, int c, int code, const char* range) -> CChCnd& {
        auto ch = std::make_unique<CChCnd>();
        ch->AMP_CODE = code;
        ch->m_Slot = static_cast<int16_t>(s);
        ch->m_Ch = static_cast<int16_t>(c);
        ch->ON = 1;
        ch->SetRange(range);
        cnd.m_Channels.push_back(std::move(ch));
        return *cnd.m_Channels.back();
    };
    slot(1, 6, 2);
    CChCnd& di = add(1, 0, 6, "10V");
    di.LVL_ST_TRG = 2;
    di.LVL_ST_TRG_VAL = 50; // percent of the range
    di.DIMASK = 0xF0;
    add(1, 1, 6, "10V").ON = 0;
    slot(2, 18, 2);
    add(2, 0, 18, "ICP_10V").FILTER = "1kHz";
    add(2, 1, 18, "DC_5V");
    slot(3, 7, 1);
    CChCnd& br = add(3, 0, 7, "20mV");
    br.m_BofText = "350";
    br.m_BisIndex = 1;
    br.m_ExvIndex = 1;
    slot(4, 5, 6);
    CChCnd& f0 = add(4, 0, 5, "10Hz");
    f0.FV_FIN = 1;
    f0.FV_FDV = 3;
    f0.FV_FSM = 4;
    add(4, 1, 5, "10Hz");
    CChCnd& f2 = add(4, 2, 5, "10Hz");
    f2.FV_FME = 2;
    f2.m_Words = 2;
    add(4, 3, 5, "100Hz");
    // A CAN slot whose condition holds more items than the inventory count.
    slot(5, 11, 2);
    // Four items are available but the inventory count is 2. The 32-bit signal takes items 0 and 1
    // and the second signal takes item 2, so three items are expected to be sent.
    fake.slotItems[5] = {11, std::vector<SSigConChInfo>(4)};
    add(5, 0, 11, "10.0rpm").m_Words = 2;
    add(5, 1, 11, "10.0rpm").ON = 0;
    // Two 32-bit signals on a card of two items: only the first fits.
    slot(6, 11, 2);
    // No items come back for this slot, so the inventory count of 2 is the limit. The first signal
    // fills both items and the second has no room left.
    fake.slotItems[6] = {11, {}};
    add(6, 0, 11, "10.0rpm").m_Words = 2;
    add(6, 1, 11, "10.0rpm").m_Words = 2;
    slot(7, 1, 2);
    add(7, 0, 1, "5V").LVL_ST_TRG_VAL = -3.7;
    add(7, 1, 1, "5V").LVL_ST_TRG_VAL = 2.9;

    CDevice dev("127.0.0.219");
    // The inventory is not read in this test; the slots to write and their card types come from
    // the condition.
    ASSERT_TRUE(dev.WriteCondition(cnd));
    ASSERT_EQ(fake.sent.size(), 7u);
    for (std::size_t k = 0; k < fake.sent.size(); ++k) {
        const auto& s = fake.sent[k];
        EXPECT_EQ(s.slot, static_cast<int>(k) + 1);
        EXPECT_EQ(s.info.slot_id, 0);
        EXPECT_EQ(s.info.valid, 1);
        EXPECT_EQ(s.info.card_type, cnd.m_Slots[k].m_Type);
    }

    const auto& d = fake.sent[0].items;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Text(d[0].range), "10V");
    EXPECT_EQ(d[0].trigger_type, 2);
    // The level was set as 50 percent of the 10 V range, which is 5.0 V before the conversion.
    EXPECT_EQ(d[0].trigger_level, static_cast<int32_t>(di.AmpToPhysical(5.0)));
    EXPECT_EQ(d[0].di_mask, 0xF0);
    EXPECT_EQ(d[1].on, 0);

    const auto& icp = fake.sent[1].items;
    ASSERT_EQ(icp.size(), 2u);
    EXPECT_EQ(Text(icp[0].range), "10V");
    EXPECT_EQ(Text(icp[0].filter), "1kHz");
    // Loading and writing use the same meaning: param3 is 1 for an ICP_ range and 0 for a DC_
    // range, and the prefix itself is not sent.
    EXPECT_EQ(icp[0].param3, 1);
    EXPECT_EQ(Text(icp[1].filter), ""); // an empty filter is not sent
    EXPECT_EQ(icp[1].param3, 0);

    const auto& b = fake.sent[2].items;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(Text(b[0].param1), "350");
    EXPECT_EQ(b[0].param3, 1);
    EXPECT_EQ(b[0].param4, 1);

    // F/V: channels on items 0, 1, 2 and 4; channels 2 and up take two items.
    const auto& fv = fake.sent[3].items;
    ASSERT_EQ(fv.size(), 6u);
    EXPECT_EQ(Text(fv[0].param1), "TTL");
    EXPECT_EQ(Text(fv[0].param2), "FR");
    EXPECT_EQ(fv[0].param3, 3);
    EXPECT_EQ(fv[0].param4, 4);
    // Channel 2 was given the range "10Hz", but in the PL mode the text "X" is sent in its place.
    EXPECT_EQ(Text(fv[2].range), "X");
    EXPECT_EQ(Text(fv[2].param2), "PL");
    // The second item of an F/V channel is sent switched off, unlike the second word of a CAN
    // signal, which must be on.
    EXPECT_EQ(fv[3].on, 0);
    EXPECT_EQ(Text(fv[4].range), "100Hz");
    EXPECT_EQ(fv[5].on, 0);

    const auto& can = fake.sent[4].items;
    ASSERT_EQ(can.size(), 3u);
    EXPECT_EQ(can[0].on, 1);
    EXPECT_EQ(can[1].on, 1); // second word of the 32-bit signal
    EXPECT_EQ(can[2].on, 0);

    const auto& small = fake.sent[5].items;
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].on, 1);
    EXPECT_EQ(small[1].on, 1);

    const auto& v = fake.sent[6].items;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].trigger_level, -3); // truncated toward zero
    EXPECT_EQ(v[1].trigger_level, 2);
}

TEST_F(DeviceWithFakeLibrary, EmptyInventoryShowsTheLibraryFunction)
{
    fake.slotsPresent = {};
    CDevice dev("127.0.0.219");
    EXPECT_FALSE(dev.GetScInfo());
    // Shown through the message box's conversion, the text is the Japanese message.
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // The literal has the element type char8_t, so it is copied into a std::string byte by byte
    // for the comparison.
    const std::u8string shown = u8"関数：KbtQv580Exist に失敗しました！";
    EXPECT_EQ(NarrowToUtf8(texts[0]), std::string(shown.begin(), shown.end()));
}

// ---- balance replies ----------------------------------------------------------------

namespace {

// A condition with slots 3 (channels 0, 1) and 9 (channel 0).
void ThreeChannels(CRecCnd& cnd)
{
    // The order matters: the `expected` and `selection` lists of the balance table refer to the
    // channels by this position.
    for (auto [s, c] : {std::pair{3, 0}, std::pair{3, 1}, std::pair{9, 0}}) {
        auto ch = std::make_unique<CChCnd>();
        ch->m_Slot = static_cast<int16_t>(s);
        ch->m_Ch = static_cast<int16_t>(c);
        // A marker that differs from kNoBalance, so the table can tell a channel left alone (5)
        // from one that was cleared.
        ch->m_BalResidual = 5;
        cnd.m_Channels.push_back(std::move(ch));
    }
}

} // namespace

// `withSelection` decides whether a null pointer or the list is passed, since the two differ:
// without a selection every channel is cleared first. `message` says whether the reply text must
// be shown to the user.
struct BalanceCase {
    const char* reply;
    bool withSelection;
    std::vector<int> selection;
    std::vector<int> expected;
    bool message;
};

TEST(DeviceBalanceParse, Table)
{
    constexpr int kNone = CChCnd::kNoBalance;
    // The number after the dash is 1-based, so "3-1" is channel 0 of slot 3. Values are 16-bit
    // two's complement in hex: FFF0 is -16 and 8000 is -32768. A malformed item ends the parsing,
    // but values read before it are kept. The last item needs no comma, and a selection shorter
    // than the channel list leaves the remaining channels unselected.
    const std::vector<BalanceCase> cases = {
        {"3-1:FFF0,3-2:0012,", false, {}, {-16, 18, kNone}, false},
        {"3-1:FFF0,9-3:0001,3-2:8000,", false, {}, {-16, -32768, kNone}, false}, // 9-3 does not exist
        {"3-1:FFF0,3-2,9-1:0001,", false, {}, {-16, kNone, kNone}, true},          // no ':' stops
        {"3-1:0001,-2:0002,", false, {}, {1, kNone, kNone}, true},                  // empty slot part
        {"3-1:,", false, {}, {kNone, kNone, kNone}, true},                          // empty value
        {"3-2:0007,", true, {0, 1}, {5, 7, 5}, false},      // only the selected channel is cleared
        {"3-1:0003,", true, {0, 1}, {3, kNone, 5}, false},  // an unselected channel still takes its item
        {"3-1:0003,9-1:0004", true, {0, 0, 0}, {3, 5, 4}, false},
        {"", false, {}, {kNone, kNone, kNone}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        CScriptedUi ui;
        CRecCnd cnd;
        ThreeChannels(cnd);
        CDevice dev;
        // The result is true even for the malformed replies; the message is the only sign of them.
        EXPECT_TRUE(dev.ParseBalanceValues(c.reply, cnd, c.withSelection ? &c.selection : nullptr));
        std::vector<int> got;
        for (const auto& ch : cnd.m_Channels) got.push_back(ch->m_BalResidual);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(ui.Saw(c.reply), c.message && *c.reply);
    }
}

// Codes without a name must still give a text that contains the number, negative ones included.
TEST(DeviceStatusName, Table)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "IDLE"},      {1, "ARMED"},     {2, "ACQ"},       {10, "BALANCE"}, {20, "CARDOP"},
        {-100, "MZBUSY"}, {-99, "MZERROR"}, {-1, "Unknown STS(-1)!"}, {3, "Unknown STS(3)!"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(CDevice::GetStatusName(code), name) << code;
}

TEST(DeviceLink, ClosedDeviceAnswersFalse)
{
    CScriptedUi ui;
    CDevice dev; // no address: opening fails, no recorder is asked
    std::string date, time;
    EXPECT_FALSE(dev.GetRtc(date, time));
    EXPECT_FALSE(dev.SetRtc());
    bool ack = false, term = false;
    std::string rate;
    EXPECT_FALSE(dev.GetAck(1, ack, rate, term));
    CRecCnd cnd;
    EXPECT_FALSE(dev.ReadBalanceValues(cnd));
    EXPECT_FALSE(dev.DoBalance(cnd));
    // All of the calls above must fail without a message box.
    EXPECT_EQ(ui.MessageCount(), 0u);
}
