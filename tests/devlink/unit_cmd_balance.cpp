// Balance templates, result items, progress; clock texts.
#include <gtest/gtest.h>

#include <ctime>

#include "devlink/balance.h"
#include "devlink/clock.h"

namespace {

// Checks the texts sent for channel balancing and clock setting, and the readers for their
// replies. ch builds one channel row, and Inventory joins five slots with nine such rows; the slot
// and template tests pass both lists to slot_qualifies and build_balance_commands. Every test that
// needs an Inventory makes its own, so no state passes between tests. The remaining tests feed
// literal replies to the readers and compare the exact result.
channel_record ch(int slot_index, bool on, const char* range) {
    channel_record c;
    c.slot_index = slot_index;
    c.on = on;
    c.range = range;
    return c;
}

// Slots 1-5: 1 voltage (type 1), 2 bridge all off, 3 bridge, 4 strain without uST, 5 strain.
struct Inventory {
    // The third number matches the count of ch rows for that slot below, so change both together.
    std::vector<slot_record> slots{{1, 1, 2}, {2, 7, 2}, {3, 7, 2}, {4, 19, 1}, {5, 19, 2}};
    // The first argument is a zero-based position in slots, not a slot id: ch(4, ...) belongs to
    // slot 5.
    std::vector<channel_record> channels{ch(0, true, "10V"),   ch(0, true, "10V"),   ch(1, false, "2mV"),
                                         ch(1, false, "2mV"),  ch(2, false, "2mV"),  ch(2, true, "2mV"),
                                         ch(3, true, "10V"),   ch(4, false, "2000uST"), ch(4, true, "500uST")};
};

TEST(CmdBalance, QualifyingSlots) {
    Inventory inv;
    EXPECT_FALSE(slot_qualifies(0, inv.slots, inv.channels));  // not a bridge card
    EXPECT_FALSE(slot_qualifies(1, inv.slots, inv.channels));  // bridge, every channel off
    EXPECT_TRUE(slot_qualifies(2, inv.slots, inv.channels));
    EXPECT_FALSE(slot_qualifies(3, inv.slots, inv.channels));  // strain, range without uST
    EXPECT_TRUE(slot_qualifies(4, inv.slots, inv.channels));   // strain, an on uST channel
    // Position 9 is past the five slots and has to give false.
    EXPECT_FALSE(slot_qualifies(9, inv.slots, inv.channels));
}

TEST(CmdBalance, TemplatesForAllSlots) {
    Inventory inv;
    // An empty selection stands for every qualifying slot, here positions 2 and 4, which are slots
    // 3 and 5.
    auto t = build_balance_commands("", inv.slots, inv.channels);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].command("BAL"), "00003BAL ALL");
    EXPECT_EQ(t[1].command("BLR"), "00005BLR ALL");
    EXPECT_EQ(t[1].command("STS"), "00005STS");
}

TEST(CmdBalance, TemplatesFromSelection) {
    Inventory inv;
    auto t = build_balance_commands("5-1,3-1,3-2", inv.slots, inv.channels);
    ASSERT_EQ(t.size(), 2u);
    // Slot 3 comes first although the selection names slot 5 first, and its two channels are
    // merged into one command.
    EXPECT_EQ(t[0].command("BAL"), "00003BAL 1,2");
    EXPECT_EQ(t[0].command("STS"), "00003STS");
    EXPECT_EQ(t[1].command("BAL"), "00005BAL 1");
    // "3-1-9" counts as channel 1 with the third part dropped, and "3" adds an empty channel,
    // hence the trailing comma.
    auto odd = build_balance_commands("3-1-9,3", inv.slots, inv.channels);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].command("BAL"), "00003BAL 1,");
}

TEST(CmdBalance, CallerTextIsNeverAFormat) {
    Inventory inv;
    auto t = build_balance_commands("3-%s%n%d", inv.slots, inv.channels);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].command("BAL"), "00003BAL %s%n%d");
}

TEST(CmdBalance, ResultItems) {
    EXPECT_EQ(format_balance_values(3, "CH1=FFF0,CH2=0003"), "3-1:FFF0,3-2:0003,");
    EXPECT_EQ(format_balance_values(3, "CH1=0.002"), "3-1:0.002,");
    EXPECT_EQ(format_balance_values(12, "CH10=1=2"), "12-10:1,");
    EXPECT_EQ(format_balance_values(3, "NG"), "");
    // The number is read after two skipped characters: "CH=5" has no digits there and gives 0,
    // while "C=5" leaves "5", so channel and value are both 5.
    EXPECT_EQ(format_balance_values(3, "CH=5"), "3-0:5,");
    EXPECT_EQ(format_balance_values(3, "C=5"), "3-5:5,");
}

TEST(CmdBalance, Progress) {
    EXPECT_EQ(read_balance_progress("00"), balance_progress::done);
    EXPECT_EQ(read_balance_progress("0"), balance_progress::done);
    EXPECT_EQ(read_balance_progress("10"), balance_progress::busy);
    EXPECT_EQ(read_balance_progress("01"), balance_progress::busy);
    // A reader that stops at the first bad digit would see 0 here and report done.
    EXPECT_EQ(read_balance_progress("0G"), balance_progress::failed);
    EXPECT_EQ(read_balance_progress(""), balance_progress::failed);
}

TEST(CmdClock, SetCommandAndReply) {
    std::tm t{};
    t.tm_year = 2024;
    t.tm_mon = 3;
    t.tm_mday = 15;
    t.tm_hour = 10;
    t.tm_min = 20;
    t.tm_sec = 30;
    t.tm_wday = 5;
    // Fields go out in hex, with the year less 1900 and the month less 1: 2024 gives 124 = 7C,
    // March gives 2. The tm passed in holds the full year and a month from 1, unlike the standard
    // library's use of std::tm.
    EXPECT_EQ(clock_set_command(t), "STM 7C,2,F,A,14,1E,5");
    t.tm_mon = 1;
    EXPECT_EQ(clock_set_command(t), "STM 7C,0,F,A,14,1E,5");

    std::tm r{};
    // The reply has no field for these two, so their values have to survive the call.
    r.tm_yday = 77;
    r.tm_isdst = 1;
    // Unlike the command, the reply is decimal: 124 + 1900 = 2024 and 2 + 1 = 3.
    apply_clock_reply(r, "124,2,15,10,20,30,5");
    EXPECT_EQ(r.tm_year, 2024);
    EXPECT_EQ(r.tm_mon, 3);
    EXPECT_EQ(r.tm_mday, 15);
    EXPECT_EQ(r.tm_hour, 10);
    EXPECT_EQ(r.tm_min, 20);
    EXPECT_EQ(r.tm_sec, 30);
    EXPECT_EQ(r.tm_wday, 5);
    EXPECT_EQ(r.tm_yday, 77);
    EXPECT_EQ(r.tm_isdst, 1);
    // Missing fields are stored as 0, so the hour 10 from the previous reply is overwritten.
    apply_clock_reply(r, "124,0,1");
    EXPECT_EQ(r.tm_mon, 1);
    EXPECT_EQ(r.tm_hour, 0);
}

}  // namespace
