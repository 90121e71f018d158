// Writing a condition to a simulated recorder, checked against the commands
// the recorder received, and read back.
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "sim/SimInventory.h"
#include "tests/model/device_sim_support.h"

#include <cmath>
#include <functional>

using namespace devtest;

namespace {

// Members are destroyed in reverse order: the condition and the device go before the recorder that
// the device talks to.
struct Loaded {
    std::unique_ptr<qvsim::SimRecorder> rec;
    CDevice dev;
    CRecCnd cnd;
};

// A recorder with the preset, opened, inventoried and its condition loaded.
std::unique_ptr<Loaded> Load(const std::string& address, const std::string& preset)
{
    auto l = std::make_unique<Loaded>();
    l->rec = StartRecorder(address, preset);
    // dev is default-constructed as a member, so its address has to be set before GetScInfo opens
    // the link.
    l->dev.m_Address = address;
    // The ASSERT macros need a function that returns void, so a failure here is recorded but the
    // object is still returned.
    EXPECT_TRUE(l->dev.GetScInfo());
    EXPECT_TRUE(l->dev.LoadCondition(l->cnd));
    // Drops the commands of the inventory and the load, so tests see only what their own write
    // sends and can check it from index 0.
    l->rec->clearLog();
    return l;
}

// The SCI commands of the last full write (one per channel of every slot).
std::vector<std::string> LastSciBatch(const qvsim::SimRecorder& rec, std::size_t perBatch)
{
    auto all = CommandsStarting(rec, "SCI ");
    // With too few commands, stepping back from the end would pass the beginning. Returning them
    // all lets the caller's check of the count fail instead.
    if (all.size() < perBatch) return all;
    return {all.end() - static_cast<std::ptrdiff_t>(perBatch), all.end()};
}

} // namespace

TEST(DeviceWrite, FrequencyCardItems)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.188", "fv");
    ASSERT_EQ(l->cnd.m_Channels.size(), 12u);
    CChCnd* c3 = l->cnd.FindChannel(1, 3); // item 4 of the first card
    ASSERT_NE(c3, nullptr);
    c3->FV_FIN = 1;                       // TTL
    c3->FV_FDV = 8;
    c3->FV_FSM = 2;
    // Goes through SetRange, unlike the plain fields above. The text set here must come back in
    // RANGE after the read at the end.
    c3->SetRange("100Hz");
    ASSERT_TRUE(l->dev.WriteCondition(l->cnd));

    // Acquisition condition first, then the channel items.
    const auto cmds = l->rec->commands();
    // The three entries are indexed right below, so a shorter log must stop the test here.
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], "GDC");
    EXPECT_EQ(cmds[1].substr(0, 4), "SDC ");
    // The base name is the last field, so an empty one leaves the command ending in a comma. The
    // five characters compared are exactly ",3,0,".
    EXPECT_EQ(cmds[1].substr(cmds[1].size() - 5), ",3,0,"); // cond_param4 3, param5 0, no base name
    EXPECT_EQ(cmds[2], "UAI");

    const auto sci = LastSciBatch(*l->rec, 20);
    // Two cards of ten items each, sent in slot and item order: entry 12 is item 2 of the second
    // card, "0001,0002". Both numbers in the command count from 0.
    ASSERT_EQ(sci.size(), 20u);
    // First card: channels on items 0, 1, 2, 4, 6, 8; the second items stay zero.
    EXPECT_EQ(sci[0], "SCI 0000,0000 1,1kHz,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,MG,1,1,FR");
    EXPECT_EQ(sci[3], "SCI 0000,0003 0,,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,");
    // Item 4 is channel 3, changed above, and the last fields carry its new settings: TTL, 8 and
    // 2.
    EXPECT_EQ(sci[4], "SCI 0000,0004 1,100Hz,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,TTL,8,2,FR");
    // Second card: channels 2-5 count pulses: range "X", mode PL.
    EXPECT_EQ(sci[12], "SCI 0001,0002 1,X,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,MG,1,1,PL");
    EXPECT_EQ(sci[13], "SCI 0001,0003 0,,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,");

    // Read back: the same channels and settings.
    CRecCnd back;
    ASSERT_TRUE(l->dev.LoadCondition(back));
    const CChCnd* b3 = back.FindChannel(1, 3);
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->FV_FIN, 1);
    EXPECT_EQ(b3->FV_FDV, 8);
    EXPECT_EQ(b3->FV_FSM, 2);
    EXPECT_EQ(b3->RANGE, "100Hz");
    // The range went out as "X", yet the pulse mode must survive the round trip through the "PL"
    // field.
    EXPECT_EQ(back.FindChannel(2, 2)->FV_FME, 2);
}

TEST(DeviceWrite, CanChannelsOfTwoWordsSetBothItems)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.189", "can");
    // Slot 2 (CAN-P, 16 items): Odometer (items 2, 3) and Position (5, 6) are 32-bit.
    for (auto& ch : l->cnd.m_Channels)
        if (ch->m_Slot == 2) ch->ON = (ch->m_Ch == 2 || ch->m_Ch == 4) ? 1 : 0;
    ASSERT_TRUE(l->dev.WriteCondition(l->cnd));
    // Slots 1 (4 channels), 2, 4 have channel records; slot 3 (type 10) has none.
    const auto sci = LastSciBatch(*l->rec, 4 + 16 + 16);
    std::vector<std::string> onItems;
    // In "SCI 0001,0002 1" the slot prefix takes characters 0 to 8, the item 9 to 12, and the on
    // flag is character 14.
    for (const auto& s : sci)
        if (s.compare(0, 9, "SCI 0001,") == 0 && s[14] == '1') onItems.push_back(s.substr(9, 4));
    EXPECT_EQ(onItems, (std::vector<std::string>{"0002", "0003", "0005", "0006"}));
    // After the leading 0 come item numbers counted from 1, so this is all eight items of slot 3,
    // untouched by the changes to slot 2.
    EXPECT_EQ(CommandsStarting(*l->rec, "3CAQ"), (std::vector<std::string>{"3CAQ 0,1,2,3,4,5,6,7,8"}));

    CRecCnd back;
    ASSERT_TRUE(l->dev.LoadCondition(back));
    EXPECT_EQ(back.FindChannel(2, 0)->ON, 0);
    EXPECT_EQ(back.FindChannel(2, 2)->ON, 1);
    EXPECT_EQ(back.FindChannel(2, 4)->ON, 1);
}

TEST(DeviceWrite, Type10ChannelsGoOutAsOneCommand)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.190", "type10");
    // Slot 2: 16 items, items 1, 4, 7, ... on; the database holds 6 signals on 8 items.
    EXPECT_EQ(l->cnd.FindChannel(2, 0)->ON, 1);
    // Item 4, the second half of Odometer, is on in the preset, but its first item, 3, is off. The
    // first item decides for a signal of two items.
    EXPECT_EQ(l->cnd.FindChannel(2, 2)->ON, 0);
    l->cnd.FindChannel(2, 2)->ON = 1; // Odometer, items 3 and 4
    l->cnd.FindChannel(2, 4)->ON = 1; // Position, items 6 and 7
    ASSERT_TRUE(l->dev.WriteCondition(l->cnd));
    // Channel 0 gives item 1, Odometer 3 and 4, Position 6 and 7, all after the leading 0. Item
    // numbers here count from 1, while SCI commands count from 0.
    EXPECT_EQ(CommandsStarting(*l->rec, "2CAQ"), (std::vector<std::string>{"2CAQ 0,1,3,4,6,7"}));
    EXPECT_EQ(CommandsStarting(*l->rec, "3CAQ"), (std::vector<std::string>{"3CAQ 0,1,2,3,4,5,6,7,8"}));
    CRecCnd back;
    ASSERT_TRUE(l->dev.LoadCondition(back));
    EXPECT_EQ(back.FindChannel(2, 2)->ON, 1);
    EXPECT_EQ(back.FindChannel(2, 1)->ON, 0);
}

TEST(DeviceWrite, ConditionReadsBackAsWritten)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.191", "mixed");
    CRecCnd& c = l->cnd;
    c.RATE = "2kHz";
    c.PRE_TIME = 2;
    c.POST_TIME = 30;
    c.BASE_FILE_NAME = "RUN7";
    CChCnd* v = c.FindChannel(1, 2);
    v->SetRange("500mV");
    v->FILTER = "100Hz";
    // Switched off, but its range, filter and trigger must still be written, since the loop below
    // compares them for this channel too.
    v->ON = 0;
    v->LVL_ST_TRG = 2;
    v->LVL_ST_TRG_VAL = 40;
    CChCnd* br = c.FindChannel(4, 0);
    br->m_BofText = "350";
    br->m_BisIndex = 1;
    br->m_ExvIndex = 1;
    c.FindChannel(5, 1)->m_Icp = 0;
    ASSERT_TRUE(l->dev.WriteCondition(c));
    // The whole list is compared, so exactly one SDC may be sent. The pre and post times appear
    // with six decimals and the base name comes last.
    EXPECT_EQ(CommandsStarting(*l->rec, "SDC "), (std::vector<std::string>{"SDC 10,2.000000,30.000000,3,0,RUN7"}));

    CRecCnd back;
    ASSERT_TRUE(l->dev.LoadCondition(back));
    EXPECT_EQ(back.RATE, "2kHz");
    EXPECT_EQ(back.PRE_TIME, 2);
    EXPECT_EQ(back.POST_TIME, 30);
    EXPECT_EQ(back.BASE_FILE_NAME, "RUN7");
    // Channels are paired by index below, so the counts must agree first, and the read must also
    // return them in the same order.
    ASSERT_EQ(back.m_Channels.size(), c.m_Channels.size());
    for (std::size_t i = 0; i < c.m_Channels.size(); ++i) {
        const CChCnd& a = *c.m_Channels[i];
        const CChCnd& b = *back.m_Channels[i];
        SCOPED_TRACE(a.GetChName());
        EXPECT_EQ(a.ON, b.ON);
        EXPECT_EQ(a.RANGE, b.RANGE);
        EXPECT_EQ(a.FILTER, b.FILTER);
        EXPECT_EQ(a.LVL_ST_TRG, b.LVL_ST_TRG);
        EXPECT_DOUBLE_EQ(a.LVL_ST_TRG_VAL, b.LVL_ST_TRG_VAL);
        EXPECT_EQ(a.m_BofText, b.m_BofText);
        EXPECT_EQ(a.m_BisIndex, b.m_BisIndex);
        EXPECT_EQ(a.m_ExvIndex, b.m_ExvIndex);
        EXPECT_EQ(a.m_Icp, b.m_Icp);
        EXPECT_EQ(a.FV_FIN, b.FV_FIN);
        EXPECT_EQ(a.FV_FME, b.FV_FME);
    }
}

TEST(DeviceWrite, HddLevelTriggerClearsRecorderTriggers)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.192", "default");
    CRecCnd& c = l->cnd;
    c.HDD_LVL_TRG = 1;
    c.PRE_TIME = 5;
    c.POST_TIME = 7;
    for (auto& ch : c.m_Channels) {
        ch->LVL_ST_TRG = 1;
        ch->LVL_ST_TRG_VAL = 50;
    }
    ASSERT_TRUE(l->dev.WriteCondition(c));
    // WriteCondition changes the condition passed to it: with HDD_LVL_TRG set, both times and the
    // level triggers are cleared in the caller's object, not just in the commands.
    EXPECT_EQ(c.PRE_TIME, 0);
    EXPECT_EQ(c.POST_TIME, 0);
    for (auto& ch : c.m_Channels) {
        EXPECT_EQ(ch->LVL_ST_TRG, 0);
        EXPECT_EQ(ch->LVL_ST_TRG_VAL, 0.0);
    }
    // "X" with level 0 is how a trigger that is off goes out. Both trigger pairs must have this
    // form on every item.
    for (const auto& s : CommandsStarting(*l->rec, "SCI "))
        EXPECT_NE(s.find(",0.000000,X,0.000000,X,"), std::string::npos) << s;
}

TEST(DeviceWrite, TextsThatCannotBeSentAreRefused)
{
    // Each case spoils one text through change and expects message as part of what the user is
    // shown. what only labels a failure.
    struct Case {
        const char* what;
        std::function<void(CRecCnd&)> change;
        const char* message;
    };
    // The lengths sit at the limits: 32 characters are refused for filter and rate, 260 for the
    // base name, where 259 still fit. Messages number channels from 1, so channel 0 of slot 1 is
    // "CH 1-1", and a control character is shown as "?".
    const std::vector<Case> cases = {
        {"comma in range", [](CRecCnd& c) { c.FindChannel(1, 0)->RANGE = "10V,5"; }, "CH 1-1 RANGE text \"10V,5\" contains"},
        {"long filter", [](CRecCnd& c) { c.FindChannel(1, 1)->FILTER = std::string(32, 'F'); },
         "CH 1-2 FILTER text"},
        {"comma in base name", [](CRecCnd& c) { c.BASE_FILE_NAME = "a,b"; }, "BASE_FILE_NAME text \"a,b\" contains"},
        {"long base name", [](CRecCnd& c) { c.BASE_FILE_NAME = std::string(260, 'n'); },
         "is longer than 259 characters"},
        {"control in range", [](CRecCnd& c) { c.FindChannel(2, 0)->RANGE = "10\nV"; }, "RANGE text \"10?V\""},
        {"long rate", [](CRecCnd& c) { c.RATE = std::string(32, '1'); }, "RATE text"},
    };
    CScriptedUi ui;
    auto l = Load("127.0.0.193", "default");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CRecCnd c;
        // Starts from a fresh copy, so the bad text of one case cannot cause the refusal in the
        // next.
        c.Copy(l->cnd);
        k.change(c);
        // Without this, a message left by an earlier case could satisfy the check below.
        ui.ClearMessages();
        l->rec->clearLog();
        EXPECT_FALSE(l->dev.WriteCondition(c));
        EXPECT_TRUE(ui.Saw(k.message)) << (ui.Texts().empty() ? "" : ui.Texts().back());
        // The texts must be checked before anything is sent: not even the GDC that opens a normal
        // write may appear, so a refusal leaves the recorder's condition unchanged.
        EXPECT_TRUE(l->rec->commands().empty());
    }
}

TEST(DeviceWrite, TriggerLevelsArePassedWithoutOverflow)
{
    CScriptedUi ui;
    auto l = Load("127.0.0.194", "default");
    CChCnd* ch = l->cnd.FindChannel(1, 0);
    ch->LVL_ST_TRG = 2;
    ch->LVL_ST_TRG_VAL = 1e300; // clamped before the low 16 bits are taken
    CChCnd* nan = l->cnd.FindChannel(1, 1);
    nan->LVL_ST_TRG = 3;
    // NaN compares false with everything, so limits alone would not catch it. It has to go out as
    // 0.
    nan->LVL_ST_TRG_VAL = std::nan("");
    ASSERT_TRUE(l->dev.WriteCondition(l->cnd));
    const auto sci = CommandsStarting(*l->rec, "SCI 0000,0001 ");
    ASSERT_FALSE(sci.empty());
    // Trigger value 3 is sent as DWN, and 2 as UP in the check below.
    EXPECT_NE(sci.back().find(",0.000000,DWN,"), std::string::npos) << sci.back();
    const auto sci0 = CommandsStarting(*l->rec, "SCI 0000,0000 ");
    ASSERT_FALSE(sci0.empty());
    // The clamped level has its low 16 bits all set, and read as a signed number that is -1.
    EXPECT_NE(sci0.back().find(",-1.000000,UP,"), std::string::npos) << sci0.back();
}
