// Inventory replies, the channel-condition command and the signal-conditioning items.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "devlink/acq_condition.h"
#include "devlink/inventory_commands.h"
#include "devlink/sigcon.h"
#include "tests/support/TestLocale.h"

namespace {

// Checks channel settings on their way from reply text to record, to the public item and back to
// command text. parse_channel_reply supplies most records, fill_item copies a record into an
// SSigConChInfo, and apply_item writes an item over a record. golden_record combines parsing and
// applying, and its command is compared with kGoldenSci under the default locale and again under
// one with a decimal comma. The last tests cover the separate commands and answers of type 10.
TEST(CmdInventory, SlotReplies) {
    auto s = parse_slot_reply("7,STRAIN,19,4");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, 7);
    EXPECT_EQ(s->type, 19);
    EXPECT_EQ(s->channel_count, 4);
    EXPECT_FALSE(parse_slot_reply("NG"));
    // Four fields are required, so a reply with three is refused rather than filled up with zeros.
    EXPECT_FALSE(parse_slot_reply("1,2,3"));
    EXPECT_FALSE(parse_slot_reply(""));
}

TEST(CmdInventory, ChannelReplyFields) {
    // The two numbers are the channel's position, which the reply text doesn't contain. A digit in
    // a field name such as text4 or num12 is its place in the reply, counted from 1; level1, dir1,
    // level2 and dir2 are fields 5 to 8.
    channel_record r = parse_channel_reply("1,10V,OFF,A,-3.5,UP,2.25,ABS,2,1.0,0.0,3.25,DC,7,8,B", 1, 2);
    EXPECT_EQ(r.slot_index, 1);
    EXPECT_EQ(r.channel_index, 2);
    EXPECT_TRUE(r.on);
    EXPECT_EQ(r.range, "10V");
    EXPECT_EQ(r.filter, "OFF");
    EXPECT_EQ(r.text4, "A");
    EXPECT_DOUBLE_EQ(r.level1, -3.5);
    EXPECT_EQ(r.dir1, dir_up);
    EXPECT_DOUBLE_EQ(r.level2, 2.25);
    EXPECT_EQ(r.dir2, dir_abs);
    EXPECT_EQ(r.num9, 2);
    EXPECT_DOUBLE_EQ(r.num12, 3.25);
    EXPECT_EQ(r.text13, "DC");
    EXPECT_EQ(r.num14, 7);
    EXPECT_EQ(r.num15, 8);
    EXPECT_EQ(r.text16, "B");
}

TEST(CmdInventory, ShortChannelReplyReadsZeros) {
    // This reply ends after field 10. Later fields read as 0 or an empty text instead of making
    // the parse fail.
    channel_record r = parse_channel_reply("1,10V,OFF,A,5,DWN,0,X,2,1.5", 0, 0);
    EXPECT_EQ(r.dir1, dir_down);
    EXPECT_EQ(r.dir2, dir_none);
    EXPECT_DOUBLE_EQ(r.num10, 1.5);
    EXPECT_DOUBLE_EQ(r.num11, 0);
    EXPECT_EQ(r.text13, "");
    EXPECT_EQ(r.num15, 0);
    // There is no failure result here: "NG" becomes an ordinary record with the channel off, so a
    // caller has to detect a refusal by itself.
    channel_record ng = parse_channel_reply("NG", 0, 0);
    EXPECT_FALSE(ng.on);
    EXPECT_EQ(ng.range, "");
}

TEST(CmdInventory, DirectionWordsAndItemCodes) {
    EXPECT_EQ(direction_from_word("UP"), dir_up);
    EXPECT_EQ(direction_from_word("DWN"), dir_down);
    EXPECT_EQ(direction_from_word("ABS"), dir_abs);
    // The words are case-sensitive, and an unknown word means no direction.
    EXPECT_EQ(direction_from_word("up"), dir_none);
    EXPECT_EQ(direction_from_word("LVL"), dir_none);
    EXPECT_STREQ(direction_word(dir_none), "X");
    EXPECT_STREQ(direction_word(7), "X");
    // record -> item: UP 2, DWN 3, ABS 1, none 0
    EXPECT_EQ(item_direction_from_record(dir_up), 2);
    EXPECT_EQ(item_direction_from_record(dir_down), 3);
    EXPECT_EQ(item_direction_from_record(dir_abs), 1);
    EXPECT_EQ(item_direction_from_record(dir_none), 0);
    // item -> record, other values keep the record's code
    EXPECT_EQ(record_direction_from_item(1, dir_up), dir_abs);
    EXPECT_EQ(record_direction_from_item(2, dir_none), dir_up);
    EXPECT_EQ(record_direction_from_item(3, dir_none), dir_down);
    EXPECT_EQ(record_direction_from_item(0, dir_up), dir_none);
    EXPECT_EQ(record_direction_from_item(9, dir_down), dir_down);
}

// The text written back for slot position 1, channel index 2.
channel_record golden_record() {
    // The item has no place for text4, num9 and num12, so "A", 2 and 3.25 in the final command
    // come from this reply. The two 0.5 values are replaced by 1 and 0 when the item is applied.
    channel_record r = parse_channel_reply("0,1V,ON,A,0,X,0,X,2,0.5,0.5,3.25,AC,0,0,Z", 1, 2);
    SSigConChInfo item{};
    item.on = 1;
    std::strcpy(item.range, "10V");
    std::strcpy(item.filter, "OFF");
    // Item code 2 is written as UP, and code 0 below as X.
    item.trigger_type = 2;
    item.trigger_level = -3;
    item.trigger2_type = 0;
    // The param numbers don't follow the order in the command: param1 is field 13, param3 and
    // param4 are 14 and 15, and param2 is 16.
    std::strcpy(item.param1, "DC");
    item.param3 = 7;
    item.param4 = 8;
    std::strcpy(item.param2, "B");
    apply_item(r, item);
    return r;
}

// The position is written as four hex digits each, levels with six decimals. A change of a single
// character here changes what is sent to the device.
const char* kGoldenSci =
    "SCI 0001,0002 1,10V,OFF,A,-3.000000,UP,0.000000,X,2,1.000000,0.000000,3.250000,DC,7,8,B";

TEST(CmdInventory, GoldenChannelConditionCommand) {
    EXPECT_EQ(channel_condition_command(golden_record()), kGoldenSci);
    EXPECT_EQ(channel_query_command(1, 2), "GCI 0001,0002");
    // 17 is hex 11 and 255 is hex FF, which shows that the positions are not decimal.
    EXPECT_EQ(channel_query_command(17, 255), "GCI 0011,00FF");
}

TEST(CmdInventory, GoldenChannelConditionUnderDecimalComma) {
    qvtest::DecimalCommaLocale de;
    if (!de.active) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    EXPECT_EQ(channel_condition_command(golden_record()), kGoldenSci);
    // Reading has to ignore the locale as well. A reader that follows it would stop at the point
    // and turn -3.5 into -3.
    channel_record r = parse_channel_reply("1,10V,OFF,A,-3.5,UP,0,X,2,1,0,3.25,DC,7,8,B", 0, 0);
    EXPECT_DOUBLE_EQ(r.level1, -3.5);
    EXPECT_DOUBLE_EQ(r.num12, 3.25);
    acq_condition c;
    c.rate_code = 9;
    c.pre_time = 2;
    c.post_time = 10;
    c.param4 = 3;
    c.param5 = 0;
    c.base_file_name = "NAME";
    EXPECT_EQ(condition_command(c), "SDC 9,2.000000,10.000000,3,0,NAME");
    // The fractions matter: cut at the point, these two times would come back as 1 and 10.
    acq_condition back = parse_condition_reply("9,1.9,10.5,3,0,NAME");
    EXPECT_DOUBLE_EQ(back.pre_time, 1.9);
    EXPECT_DOUBLE_EQ(back.post_time, 10.5);
}

TEST(CmdSigCon, ItemFromRecord) {
    channel_record r = parse_channel_reply(
        "1," + std::string(40, 'R') + ",OFF,A,70000,DWN,-2.7,ABS,2,1,0,0,P1,65537,9,P2", 3, 0);
    SSigConChInfo item;
    // The fill pattern exposes fields that fill_item leaves unwritten: reserved and di_mask would
    // not read 0 below.
    std::memset(&item, 0x55, sizeof item);
    fill_item(item, r);
    EXPECT_EQ(item.in_use, 1);
    EXPECT_EQ(item.reserved, 0);
    EXPECT_EQ(item.on, 1);
    // The array has 32 bytes, so 31 of the 40 characters fit before the closing NUL.
    EXPECT_EQ(std::string(item.range), std::string(31, 'R'));
    EXPECT_STREQ(item.filter, "OFF");
    EXPECT_STREQ(item.param1, "P1");
    EXPECT_STREQ(item.param2, "P2");
    EXPECT_EQ(item.param3, 1);  // low 16 bits of 65537
    EXPECT_EQ(item.param4, 9);
    EXPECT_EQ(item.di_mask, 0);
    EXPECT_EQ(item.trigger_type, 3);  // DWN
    // In this direction the level keeps its full value; only apply_item reduces it to 16 bits.
    EXPECT_EQ(item.trigger_level, 70000);
    EXPECT_EQ(item.trigger2_type, 1);  // ABS
    // -2.7 is cut toward zero, not rounded to -3.
    EXPECT_EQ(item.trigger2_level, -2);
}

TEST(CmdSigCon, ItemIntoRecordTakesLow16BitsOfLevels) {
    channel_record r = parse_channel_reply("0,1V,ON,KEEP4,0,UP,0,DWN,9,0.5,0.5,7.5,AC,0,0,Z", 0, 0);
    SSigConChInfo item{};
    item.on = 5;
    item.trigger_level = 65535;
    item.trigger2_level = 70000;
    item.trigger_type = 7;  // not a code: the record keeps UP
    item.trigger2_type = 0;
    apply_item(r, item);
    EXPECT_TRUE(r.on);
    // The low 16 bits are taken as a signed number: 65535 is FFFF and becomes -1, while 70000 -
    // 65536 = 4464.
    EXPECT_DOUBLE_EQ(r.level1, -1);
    EXPECT_DOUBLE_EQ(r.level2, 4464);
    EXPECT_EQ(r.dir1, dir_up);
    EXPECT_EQ(r.dir2, dir_none);
    EXPECT_EQ(r.text4, "KEEP4");
    EXPECT_EQ(r.num9, 9);
    // Both held 0.5 before; applying an item sets them to 1 and 0 although the item has no such
    // fields.
    EXPECT_DOUBLE_EQ(r.num10, 1.0);
    EXPECT_DOUBLE_EQ(r.num11, 0.0);
    EXPECT_DOUBLE_EQ(r.num12, 7.5);
}

TEST(CmdSigCon, ItemTextsWithoutNulAreReadToTheirArrayEnd) {
    SSigConChInfo item{};
    std::memset(item.range, 'V', sizeof item.range);  // no NUL
    channel_record r;
    apply_item(r, item);
    // All 32 characters count when no NUL is found. Reading on until a NUL would run past the
    // array into the next fields.
    EXPECT_EQ(r.range, std::string(32, 'V'));
    EXPECT_TRUE(item_texts_plain(item));
    // A comma inside a text would split it into two fields of the command and shift everything
    // after it.
    std::strcpy(item.filter, "1,0");
    EXPECT_FALSE(item_texts_plain(item));
}

TEST(CmdSigCon, Type10Answers) {
    // The count is the second field; the first is not interpreted. A single field, a text that
    // isn't a number, -1 and 1025 are all refused.
    EXPECT_EQ(parse_type10_item_count("x,8,3"), 8);
    EXPECT_EQ(parse_type10_item_count("0,8"), 8);
    EXPECT_FALSE(parse_type10_item_count("NG"));
    EXPECT_FALSE(parse_type10_item_count("8"));
    EXPECT_FALSE(parse_type10_item_count("x,-1"));
    EXPECT_FALSE(parse_type10_item_count("x,1025"));
    EXPECT_FALSE(parse_type10_item_count("x,abc"));
    EXPECT_EQ(parse_type10_on_channels("x,2,5"), (std::vector<int>{2, 5}));
    EXPECT_TRUE(parse_type10_on_channels("none").empty());
    SSigConChInfo items[5] = {};
    items[0].on = 1;
    items[3].on = 1;
    // Channels are numbered from 1, so items 0 and 3 appear as 1 and 4 after the leading 0. The
    // last argument limits how many items are read: with 2, item 3 is left out.
    EXPECT_EQ(type10_set_command(3, items, 5), "3CAQ 0,1,4");
    EXPECT_EQ(type10_set_command(3, items, 2), "3CAQ 0,1");
    // Without items the command still carries the leading 0, and the count of 2 must not lead to a
    // read through the null pointer.
    EXPECT_EQ(type10_set_command(3, nullptr, 2), "3CAQ 0");
}

}  // namespace
