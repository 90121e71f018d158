// Status word parsing and the states KbtGetStatus reports for it; trace formatting.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "devlink/status_word.h"
#include "devlink/trace.h"

TEST(StatusWord, ParsedAsHexadecimalLikeStrtoul)
{
    struct {
        const char* reply;
        uint32_t word;
    } cases[] = {
        {"0", 0},          {"1", 1},        {"13", 0x13},       {"11", 0x11},    {"ffff", 0xFFFF},
        {"FFFF", 0xFFFF},  {"10000", 0x10000}, {" 3", 3},        {"0x1F", 0x1F},  {"3,extra", 3},
        {"NG", 0},         {"", 0},         {"zz", 0},          {"0x", 0},       {"+1", 1},
        {"123456789", 0xFFFFFFFF},  {"-1", 0xFFFFFFFF},       {"FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devlink::parse_status_word(c.reply), c.word) << "[" << c.reply << "]";
}

TEST(StatusWord, StatesReported)
{
    struct {
        uint32_t word;
        int state;
    } cases[] = {
        {0x13, 2}, {0x11, 20}, {0x01, 1}, {0x10, 0}, {0x10000, -99}, {0x0, 0},
        {0x3, 2},  {0x8001, 1}, {0xFFFF, 2}, {0xFFFFFFFF, -99}, {0x2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devlink::state_of_status_word(c.word), c.state) << std::hex << c.word;
}

TEST(Trace, LinesAreCutAt255CharactersAndEndWithALineFeed)
{
    devlink::trace_capture cap;
    devlink::trace("KbtSetRtc()\n");
    devlink::trace("%s", std::string(400, 'a').c_str());
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "KbtSetRtc()\n\n");
    EXPECT_EQ(lines[1], std::string(255, 'a') + "\n");
}

TEST(Trace, NumbersIgnoreTheProcessLocale)
{
    // A decimal-comma locale, when the system has one, does not reach the trace texts.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    devlink::trace_capture cap;
    devlink::trace("%.2f", 1.5);
    EXPECT_EQ(cap.lines().at(0), "1.50\n");
    if (set)
        std::setlocale(LC_ALL, "C");
}

TEST(Trace, SilentWithoutCapture)
{
    // Nothing to observe but that it does not crash and a later capture starts empty.
    devlink::trace("nobody listens %d\n", 1);
    devlink::trace_capture cap;
    EXPECT_TRUE(cap.lines().empty());
}
