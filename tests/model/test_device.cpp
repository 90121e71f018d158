// Recorder object logic with a small stand-in library for the answers the
// real library cannot give, and the parsing that needs no recorder.
#include "model/CDevice.h"
#include "model/CRecCnd.h"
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
    std::vector<std::pair<int, std::string>> inqCalls;
    std::vector<int> scCalls;
    int scResult = 1;
    int acqSetResult = 1;
    int syncSetResult = 1;
    std::vector<SSigConChInfo> items = std::vector<SSigConChInfo>(4);
};

FakeRecorder* g_Fake = nullptr;

QvHandle FakeOpen(const char*, uint32_t) { return 7; }
int FakeClose(QvHandle) { return 1; }
int FakeStatus(QvHandle) { return 0; }
int FakeExist(QvHandle, char* flags)
{
    for (int s : g_Fake->slotsPresent) flags[s - 1] = 1;
    return static_cast<int>(g_Fake->slotsPresent.size());
}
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
    g_Fake->scCalls.push_back(slot);
    if (g_Fake->scResult != 1) return g_Fake->scResult;
    info->slot_id = static_cast<int16_t>(100 + slot);
    info->valid = 1;
    info->card_type = 1;
    info->channel_count = static_cast<uint16_t>(g_Fake->items.size());
    info->channels = g_Fake->items.data();
    return 1;
}
int FakeSetSc(QvHandle, int, SSigConInfo*) { return 1; }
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

const SKbtApi kFake = {FakeOpen,   FakeClose,     FakeStatus,  FakeExist,  FakeInq,   FakeGetSc,
                       FakeSetSc,  FakeGetAcq,    FakeSetAcq,  FakeGetSync, FakeSetSync, FakeCardExist,
                       FakeDataStatus, FakeBal,   FakeBalSel,  FakeBal,    FakeRtc,   FakeRtc,
                       FakeSetCmd, FakeGetCmd};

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
    fake.inq[{1, "PN,TY,NCH"}] = "PN V8\x01TY 01\x01NCH 4";
    fake.inq[{3, "PN,TY,NCH"}] = "PN V8B\x01TY 1\x01NCH 4";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    for (const auto& call : fake.inqCalls) EXPECT_NE(call.first, 2) << call.second;
    EXPECT_TRUE(dev.m_Slots[1].IsEmpty());
    EXPECT_EQ(dev.m_Slots[2].m_PartNo, "V8B");

    CRecCnd cnd;
    ASSERT_TRUE(dev.LoadCondition(cnd));
    EXPECT_EQ(fake.scCalls, (std::vector<int>{1, 3}));
    EXPECT_EQ(cnd.m_Channels.size(), 8u);
    EXPECT_EQ(cnd.m_Slots[0].m_SlotId, 101);
    EXPECT_EQ(cnd.m_Slots[2].m_SlotId, 103);
}

TEST_F(DeviceWithFakeLibrary, InventoryItemsInAnyOrder)
{
    fake.slotsPresent = {1};
    fake.inq[{1, "PN,TY,NCH"}] = "  TY 0B\x01 PN CANP-16\x01NCH 16\x01PN ignored";
    CDevice dev("127.0.0.219");
    ASSERT_TRUE(dev.GetScInfo());
    EXPECT_EQ(dev.m_Slots[0].m_Type, 11);
    EXPECT_EQ(dev.m_Slots[0].m_PartNo, "CANP-16");
    EXPECT_EQ(dev.m_Slots[0].m_ChCount, 16);
}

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
        fake.inq.clear();
        char ty[8];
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
    fake.scResult = 0;
    CRecCnd cnd;
    EXPECT_FALSE(dev.LoadCondition(cnd));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(DeviceWithFakeLibrary, EmptyInventoryShowsTheLibraryFunction)
{
    fake.slotsPresent = {};
    CDevice dev("127.0.0.219");
    EXPECT_FALSE(dev.GetScInfo());
    EXPECT_TRUE(ui.Saw("関数：KbtQv580Exist に失敗しました！"));
}

// ---- balance replies ----------------------------------------------------------------

namespace {

// A condition with slots 3 (channels 0, 1) and 9 (channel 0).
void ThreeChannels(CRecCnd& cnd)
{
    for (auto [s, c] : {std::pair{3, 0}, std::pair{3, 1}, std::pair{9, 0}}) {
        auto ch = std::make_unique<CChCnd>();
        ch->m_Slot = static_cast<int16_t>(s);
        ch->m_Ch = static_cast<int16_t>(c);
        ch->m_BalResidual = 5;
        cnd.m_Channels.push_back(std::move(ch));
    }
}

} // namespace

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
        EXPECT_TRUE(dev.ParseBalanceValues(c.reply, cnd, c.withSelection ? &c.selection : nullptr));
        std::vector<int> got;
        for (const auto& ch : cnd.m_Channels) got.push_back(ch->m_BalResidual);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(ui.Saw(c.reply), c.message && *c.reply);
    }
}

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
    EXPECT_EQ(ui.MessageCount(), 0u);
}
