// Slot and channel inventory: GSN, GSI, GCI, SCI, INQ, CRD, CAQ.
#include "sim/SimCardSets.h"
#include "sim/SimInventory.h"
#include "sim/SimRecorder.h"
#include "tests/sim/ext_client.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace qvsim;
using exttest::Client;

namespace {

// Checks that the recorder's slot, channel and card queries describe the same card set and that
// channel writes read back. Tests start a recorder with a card list or a preset, send commands
// through a client, and look into the recorder's state where a reply does not show the effect,
// such as the frame's word count. That state is read or changed under its mutex, and no query is
// sent while the test holds it. Expected inquiry replies are built by joining items with the byte
// 0x01.
std::string I(std::initializer_list<std::string> items) {
    std::string s;
    for (const auto& i : items) {
        // The separator goes before each item once the text is non-empty, so there is none at the
        // end: "A" and "B" give A, 0x01, B.
        if (!s.empty()) s += '\x01';
        s += i;
    }
    return s;
}

// Restores the "C" locale when a test switched to a decimal-comma one.
struct LocaleGuard {
    explicit LocaleGuard(const char* name) { std::setlocale(LC_ALL, name); }
    // Runs also when a failed ASSERT returns early from the test, so the locale does not leak into
    // later tests.
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST(SimExtInventory, SlotListFollowsSlotPositions) {
    // The cards are listed out of slot order on purpose: slots 3, 1, 2.
    std::vector<SimSlot> slots = {SimMakeCard(3, 7, 4), SimMakeCard(1, 1, 8), SimMakeCard(2, 19, 4)};
    auto rec = exttest::StartRecorder("127.0.0.120", slots);
    Client c("127.0.0.120");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("GSN"), "3");
    // GSI takes a zero-based index into the cards sorted by slot. The id is slot times 100 plus
    // type, so slot 2 with type 19 gives 219.
    EXPECT_EQ(c.q("GSI 0"), "101,VOLT,1,8");
    EXPECT_EQ(c.q("GSI 1"), "219,VSTRAIN,19,4");
    EXPECT_EQ(c.q("GSI 2"), "307,BRIDGE,7,4");
    EXPECT_EQ(c.q("GSI 3"), "NG");
    EXPECT_EQ(c.q("GSI x"), "NG");
    EXPECT_EQ(c.q("GCI 0000,0000"), "1,10V,OFF,0,0,X,0,X,0,1,0,0,,0,0,");
    EXPECT_EQ(c.q("GCI 0002,0001"), "1,10mV,OFF,0,0,X,0,X,0,1,0,0,120,0,0,");
    // Both indexes count from 0: the first card has channels 0 to 7, and three cards end at index
    // 2.
    EXPECT_EQ(c.q("GCI 0000,0008"), "NG");
    EXPECT_EQ(c.q("GCI 0003,0000"), "NG");
}

TEST(SimExtInventory, ChannelConditionReadsBackUnderDecimalComma) {
    LocaleGuard de("de_DE.UTF-8");
    auto rec = exttest::StartRecorder("127.0.0.121", *SimCardSetPreset("mixed"));
    Client c("127.0.0.121");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("SCI 0001,0002 1,10V,OFF,A,-3.000000,UP,0.000000,X,2,1.000000,0.000000,3.250000,DC,7,8,B"), "OK");
    EXPECT_EQ(c.q("GCI 0001,0002"), "1,10V,OFF,A,-3,UP,0,X,2,1,0,3.25,DC,7,8,B");
    // Here the slot counts from 1 and the channel from 0, so (2, 2) is the channel written as
    // 0001,0002.
    auto f = SimChannelCondition(*rec, 2, 2);
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(f[11], "3.25");
    // An empty range and a channel switched off are stored too.
    EXPECT_EQ(c.q("SCI 0000,0000 0,,,0,12.5,ABS,-0.5,DWN,0,1.000000,0.000000,0.000000,,0,0,"), "OK");
    EXPECT_EQ(c.q("GCI 0000,0000"), "0,,,0,12.5,ABS,-0.5,DWN,0,1,0,0,,0,0,");
    std::lock_guard lk(rec->state().mutex());
    EXPECT_FALSE(rec->state().config.slots[0].channels[0].on);
}

TEST(SimExtInventory, MalformedChannelConditionsAreRefused) {
    auto rec = exttest::StartRecorder("127.0.0.122", *SimCardSetPreset("all"));
    Client c("127.0.0.122");
    ASSERT_TRUE(c.ok());
    // Taken from the recorder rather than written out, so the final check holds whatever the
    // preset's defaults are.
    const std::string before = c.q("GCI 0000,0001");
    const char* bad[] = {
        "SCI 0000,0001 1,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0",      // 15 fields
        "SCI 0000,0001 1,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,,x",  // 17 fields
        "SCI 0000,0001 1,10V,OFF,0,0,5,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",          // comma in a number
        "SCI 0000,0001 on,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",
        "SCI 0000,0001 1,10V,OFF,0,1e999,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",
        "SCI 0000,0004 1,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",     // no channel 4
        "SCI 0008,0000 1,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",     // type 10
        "SCI 0020,0000 1,10V,OFF,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,,0,0,",     // no slot
        "SCI 0000,0001",
        "SCI",
    };
    for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
    EXPECT_EQ(c.q("GCI 0000,0001"), before);
}

TEST(SimExtInventory, PulseCountingFvChannelStreamsTwoWords) {
    auto rec = exttest::StartRecorder("127.0.0.123", *SimCardSetPreset("fv"));
    // Locks on each call and lets go before returning, so the queries between calls run without
    // the mutex held.
    auto words = [&] {
        std::lock_guard lk(rec->state().mutex());
        return rec->state().frameWords();
    };
    // Card 1: 6 single-word channels on items 0, 1, 2, 4, 6, 8. Card 2: channels 2-5 in PL.
    EXPECT_EQ(words(), 6 + 2 + 4 * 2);
    Client c("127.0.0.123");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("GCI 0001,0002"), "1,1kHz,,0,0,X,0,X,0,1,0,0,MG,1,1,PL");
    // Going to PL makes this channel two words instead of one, so the frame grows from 16 to 17
    // words.
    EXPECT_EQ(c.q("SCI 0000,0002 1,X,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,TTL,4,2,PL"), "OK");
    EXPECT_EQ(words(), 6 + 2 + 4 * 2 + 1);
    // Leaving PL gives one word back, from 17 to 16.
    EXPECT_EQ(c.q("SCI 0001,0002 1,1kHz,,0,0.000000,X,0.000000,X,0,1.000000,0.000000,0.000000,MG,1,1,FR"), "OK");
    EXPECT_EQ(words(), 6 + 2 + 4 * 2);
    EXPECT_EQ(c.q("GCI 0000,0002"), "1,X,,0,0,X,0,X,0,1,0,0,TTL,4,2,PL");
}

TEST(SimExtInventory, InquiryByNumberAndById) {
    auto rec = exttest::StartRecorder("127.0.0.135", *SimCardSetPreset("mixed"));
    Client c("127.0.0.135");
    ASSERT_TRUE(c.ok());
    const std::string fv = I({"PN QV580-FV6", "TY 05", "NCH 10"});
    EXPECT_EQ(c.q("3INQ PN,TY,NCH"), fv);
    // A five-digit prefix is looked up as a slot id and a short one as a position counted from 1,
    // which is why 3 works and 00003 does not.
    EXPECT_EQ(c.q("00305INQ PN,TY,NCH"), fv);  // slot id 305
    EXPECT_EQ(c.q("00003INQ PN,TY,NCH"), "NG");  // no card has id 3
    EXPECT_EQ(c.q("7INQ PN,TY,NCH"), "NG");
    EXPECT_EQ(c.q("0INQ PN,TY,NCH"), "NG");
    EXPECT_EQ(c.q("INQ PN,TY,NCH"), "NG");

    const std::string cf = "CF 1kHz,100Hz,10Hz,OFF";
    // Items come back in the order asked for, as the NCH,TY,PN case shows.
    struct Case {
        const char* cmd;
        std::string reply;
    } cases[] = {
        {"1INQ RV,CF", I({"RV 10,5,2,1,500m,200m,100m", cf})},
        {"2INQ RS,CF", I({"RS 20,10,5,2,1", cf})},
        {"3INQ RF", "RF 1,10,100,2,1k,10k,100k"},
        {"4INQ RV,CF,BOF", I({"RV 20m,10m,5m,2m", cf, "BOF 120,350,1000"})},
        {"5INQ RV1,RV2,CF", I({"RV1 10,5,1", "RV2 10,5,1", cf})},
        {"6INQ RV,RS,CF", I({"RV 10,1", "RS 5,2", cf})},
        {"2INQ NCH,TY,PN", I({"NCH 4", "TY 03", "PN QV580-ST4"})},
        {"2INQ RG", "RG 0"},
    };
    for (const auto& k : cases) EXPECT_EQ(c.q(k.cmd), k.reply) << k.cmd;

    {
        std::lock_guard lk(rec->state().mutex());
        // The caller must already hold the state's mutex, hence the lock just above.
        auto& x = SimSlotExtraLocked(rec->state(), 1);
        // Replaces a single item; CF in the same inquiry still gets its usual text.
        x.inqItems["RV"] = "0";
        // Keyed by the whole item list as sent, and returned as it stands, even with TY ahead of
        // PN.
        x.inqReplies["PN,TY,NCH"] = I({"TY 0B", "PN X-1", "NCH 3"});
    }
    EXPECT_EQ(c.q("1INQ RV,CF"), I({"RV 0", cf}));
    EXPECT_EQ(c.q("1INQ PN,TY,NCH"), I({"TY 0B", "PN X-1", "NCH 3"}));
}

TEST(SimExtInventory, Type10ChannelsAreSetByCaq) {
    auto rec = exttest::StartRecorder("127.0.0.136", *SimCardSetPreset("type10"));
    Client c("127.0.0.136");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("2CRD 0"), "0,16,6");
    EXPECT_EQ(c.q("3CRD 0"), "0,8,6");
    EXPECT_EQ(c.q("2CRD 1"), "1,1,4,7,10,13,16");
    EXPECT_EQ(c.q("3CRD 1"), "1,1,2,3,4,5,6,7,8");
    // After the leading 0 comes the full list of channels to switch on, counted from 1. It
    // replaces the old list, so 7, 10, 13 and 16 go off.
    EXPECT_EQ(c.q("2CAQ 0,1,4"), "OK");
    EXPECT_EQ(c.q("2CRD 1"), "1,1,4");
    // An empty list switches the whole card off, and CRD 1 then answers with its leading 1 alone.
    EXPECT_EQ(c.q("3CAQ 0"), "OK");
    EXPECT_EQ(c.q("3CRD 1"), "1");
    {
        std::lock_guard lk(rec->state().mutex());
        // Card 2 has two channels on and card 3 none, so card 2 adds two words to the two from the
        // rest of the set.
        EXPECT_EQ(rec->state().frameWords(), 2 + 2);
    }
    // Refused in turn: channel 17 on a card of 16, a first field other than 0, and a channel that
    // is no number.
    EXPECT_EQ(c.q("2CAQ 0,17"), "NG");
    EXPECT_EQ(c.q("2CAQ 1,2"), "NG");
    EXPECT_EQ(c.q("2CAQ 0,x"), "NG");
    EXPECT_EQ(c.q("2CRD 1"), "1,1,4");  // refused writes change nothing
    EXPECT_EQ(c.q("1CRD 0"), "NG");      // a voltage card has no database
    EXPECT_EQ(c.q("1CAQ 0,1"), "NG");
    EXPECT_EQ(c.q("2CRD 2"), "NG");
    EXPECT_EQ(c.q("GCI 0001,0000"), "NG");  // type 10 has no channel conditions
}

TEST(SimExtInventory, EveryPresetAgreesBetweenSlotInfoAndInquiry) {
    auto rec = exttest::StartRecorder("127.0.0.137", {});
    Client c("127.0.0.137");
    ASSERT_TRUE(c.ok());
    for (const auto& name : SimCardSetPresetNames()) {
        rec->setCardSet(*SimCardSetPreset(name));
        // The slot count is sent in hexadecimal.
        auto n = std::stoi(c.q("GSN"), nullptr, 16);
        ASSERT_GT(n, 0) << name;
        for (int i = 0; i < n; ++i) {
            auto gsi = c.q("GSI " + std::to_string(i));
            auto comma1 = gsi.find(',');
            auto comma2 = gsi.find(',', comma1 + 1);
            auto comma3 = gsi.find(',', comma2 + 1);
            // Catches a refused GSI before the fields are cut out, since "NG" holds no comma.
            ASSERT_NE(comma3, std::string::npos) << name << " " << gsi;
            int type = std::stoi(gsi.substr(comma2 + 1, comma3 - comma2 - 1));
            std::string nch = gsi.substr(comma3 + 1);
            std::string id = gsi.substr(0, comma1);
            // Pads the id to the five digits that select lookup by id, so 101 becomes 00101. The
            // id must not be longer than five characters.
            id.insert(0, 5 - id.size(), '0');
            auto inq = c.q(std::to_string(i + 1) + "INQ TY,NCH");
            auto inqOld = c.q(id + "INQ TY,NCH");
            EXPECT_EQ(inq, inqOld) << name;
            char ty[8];
            // GSI gives the type in decimal and TY as two hex digits, so type 10 must match "0A".
            std::snprintf(ty, sizeof ty, "%02X", type);
            EXPECT_EQ(inq, I({std::string("TY ") + ty, "NCH " + nch})) << name;
        }
    }
}
