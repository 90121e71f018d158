// Status word parsing and the states KbtGetStatus reports for it; trace formatting.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"
#include "devlink/status_word.h"
#include "devlink/trace.h"

TEST(StatusWord, ParsedAsHexadecimalLikeStrtoul)
{
    // Parsing stops at the first character that is no hex digit, so "3,extra" gives 3 and text
    // without leading digits gives 0. "123456789" needs more than 32 bits and becomes 0xFFFFFFFF
    // rather than being cut to 0x23456789.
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
    // In these cases a word above 0xFFFF gives -99. Otherwise bit 0 must be set, or the state is 0
    // (0x10, 0x2). With bit 0 set, bit 1 gives 2 and goes before bit 4 (0x13 gives 2); bit 4
    // without bit 1 gives 20 (0x11); the rest give 1 (0x8001).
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
    // The line feed is added even when the text already ends with one, hence two here.
    EXPECT_EQ(lines[0], "KbtSetRtc()\n\n");
    // The limit applies to the text alone. The added line feed is the 256th character.
    EXPECT_EQ(lines[1], std::string(255, 'a') + "\n");
}

TEST(Trace, NumbersIgnoreTheProcessLocale)
{
    // A decimal-comma locale, when the system has one, does not reach the trace texts.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    devlink::trace_capture cap;
    devlink::trace("%.2f", 1.5);
    EXPECT_EQ(cap.lines().at(0), "1.50\n");
    // The locale belongs to the whole process, so it is put back for the tests that follow. A null
    // result means that it was never changed.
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

TEST(Trace, EveryCallNamesItselfExceptThePollingAndIdleOnes)
{
    devlink::trace_capture cap;
    int mode = 0;
    char buf[16];
    // The return values are ignored, since only the trace lines matter here. A null name must
    // appear as "(null)" and not be dereferenced.
    KbtCloseQv580(0);
    KbtGotoArmed(0, 10);
    KbtStopArmed(0);
    KbtStartAcq(0, nullptr, 0);
    KbtStartAcq(0, "NAME01", 0);
    KbtStopAcq(0);
    KbtSetOnlineCtrl(0, 1, 10);
    KbtGetSyncMode(0, mode);
    KbtSetSyncMode(0, 10);
    const std::vector<std::string> want{
        "KbtCloseQv580()\n\n", "KbtGotoArmed()\n\n", "KbtStopArmed()\n\n", "KbtStartAcq() [(null)] 3\n\n",
        "KbtStartAcq() [NAME01] 3\n\n", "KbtStopAcq()\n\n", "KbtSetOnlineCtrl()\n\n", "KbtGetSyncMode()\n\n",
        "KbtSetSyncMode()\n\n"};
    // The whole list is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(cap.lines(), want);
    cap.clear();
    KbtGetStatus(0);
    KbtGetRealDataCount(0);
    KbtGetRealData(0, buf, 16);
    KbtGetRealDataLost(0);
    KbtSetCtrlMode(0, 1);
    KbtGetADValueSCW(0, 0, buf, 16);
    EXPECT_TRUE(cap.lines().empty());
}

// Runs in a child process of the test below; silent when run on its own.
TEST(TraceChild, WritesOneLine)
{
    devlink::trace("child-line %d", 7);
}

TEST(Trace, GoesToStandardErrorWhenSwitchedOn)
{
    char self[4096] = {0};
    // readlink() writes no terminating zero. The zeroed array and the length of one less than its
    // size supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto run = [&](const char* env) {
        // The order of the redirections matters: standard error first goes to the pipe, then
        // standard output is thrown away. The other way round both would be lost.
        std::string cmd = std::string(env) + " '" + self + "' --gtest_filter=TraceChild.WritesOneLine 2>&1 >/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char b[256];
            size_t n;
            while ((n = std::fread(b, 1, sizeof b, p)) > 0)
                out.append(b, n);
            ::pclose(p);
        }
        return out;
    };
    EXPECT_NE(run("QV580DLL_TRACE=1").find("child-line 7\n"), std::string::npos);
    // "0" must be as silent as a variable that is not set: its presence alone switches nothing on.
    EXPECT_EQ(run("QV580DLL_TRACE=0").find("child-line"), std::string::npos);
    EXPECT_EQ(run("env -u QV580DLL_TRACE").find("child-line"), std::string::npos);
}
