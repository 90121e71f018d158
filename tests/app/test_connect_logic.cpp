/*
 * Checks the rules behind finding and choosing devices, without any network. A reply text is
 * turned into a list of addresses, and the scan loop repeats the search until such a list is not
 * empty, the user cancels or the time is up. The loop gets its clock, search, cancel and progress
 * through hooks, so the tests move time by hand. The later tests cover the check marks of the
 * choice list and the hints that follow from changed chart options.
 */
#include "app/logic/ConnectLogic.h"

#include <gtest/gtest.h>

using namespace connect;

namespace {
std::vector<std::string> Parse(const std::string& reply)
{
    // Each call starts with a new list, so no row can inherit addresses from the one before.
    std::vector<std::string> out;
    ParseFindReply(reply, out);
    return out;
}
} // namespace

TEST(ParseFindReply, Table)
{
    struct Case {
        std::string reply;
        std::vector<std::string> expected;
    };
    // Ends with a comma because the address is whatever follows the last comma of an entry.
    const std::string a = "QV580,1.2,x,y,z,w,";
    const Case cases[] = {
        {"1;" + a + "127.0.0.5;", {"127.0.0.5"}},
        {"3;" + a + "127.0.0.5;;" + a + "127.0.0.7;", {"127.0.0.5", "127.0.0.7"}},
        {"1;no comma here;", {}},
        {"1;,127.0.0.5;", {}},                                   // last ',' is the first character
        {"3;" + a + "127.0.0.20;" + a + "127.0.0.3;" + a + "127.0.0.100;",
         {"127.0.0.3", "127.0.0.20", "127.0.0.100"}},
        {"2;" + a + "127.1.0.7;" + a + "127.0.0.7;", {"127.1.0.7", "127.0.0.7"}},   // stable
        {"5;" + a + "127.0.0.5;", {"127.0.0.5"}},                  // count beyond entries
        {"x;" + a + "127.0.0.5;", {}},                            // non-numeric count
        {"2;" + a + "127.0.0.5;" + a + "127.0.0.5;", {"127.0.0.5"}},   // duplicate
        {"3;" + a + "300.0.0.5;" + a + "10.0.0;" + a + "../etc;", {}},   // not IPv4
        {"1;" + a + "127.0.0.5", {"127.0.0.5"}},                   // no trailing ';'
        {"2;" + a + "127.0.0.05;" + a + "127.0.0.6;", {"127.0.0.6"}},  // leading zero
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(Parse(c.reply), c.expected);
    }
}

TEST(DottedQuad, StrictParseAndFormat)
{
    std::uint32_t v = 0;
    EXPECT_TRUE(ParseDottedQuad("192.168.1.201", v));
    // The first part goes into the highest byte: 192, 168, 1 and 201 are C0, A8, 01 and C9.
    EXPECT_EQ(v, 0xC0A801C9u);
    EXPECT_EQ(FormatDottedQuad(v), "192.168.1.201");
    EXPECT_TRUE(ParseDottedQuad("0.0.0.0", v));
    EXPECT_TRUE(ParseDottedQuad("255.255.255.255", v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    for (const char* bad : {"300.1.1.1", "192.168.1", "1.2.3.4.5", "a.b.c.d", "1..2.3", " 1.2.3.4",
                            "1.2.3.4 ", "1.2.3.0004", "-1.2.3.4", ""}) {
        SCOPED_TRACE(bad);
        // A value the parser would not produce by chance, to show that a refused text leaves the
        // output untouched.
        std::uint32_t keep = 7;
        EXPECT_FALSE(ParseDottedQuad(bad, keep));
        EXPECT_EQ(keep, 7u);
    }
}

TEST(ScanLoop, StopsAtFirstAnswerCancelOrLimit)
{
    long long now = 0;
    int rounds = 0;
    std::vector<long long> progress;
    ScanHooks hooks;
    // Time advances only inside the find hooks below, so the ten seconds pass without waiting.
    hooks.nowMs = [&] { return now; };
    hooks.progress = [&](long long e) { progress.push_back(e); };

    // Answers on the third round.
    hooks.find = [&](std::string& reply) {
        now += 1000;
        if (++rounds < 3)
            return false;
        reply = "1;QV580,1.2,a,b,c,d,127.0.0.150;";
        return true;
    };
    EXPECT_EQ(RunScanLoop(hooks), (std::vector<std::string>{"127.0.0.150"}));
    // Progress is reported after a round without an answer. The third round ends at 3000 with an
    // address, so the loop returns before reporting it.
    EXPECT_EQ(progress, (std::vector<long long>{1000, 2000}));

    // Never answers: stops once 10 s have passed.
    now = 0; rounds = 0; progress.clear();
    hooks.find = [&](std::string&) { now += 1500; ++rounds; return false; };
    EXPECT_TRUE(RunScanLoop(hooks).empty());
    // Six rounds take 9000 ms, still below the limit; the seventh ends at 10500 and stops the
    // loop. The limit is checked between rounds, so the last one may overrun it.
    EXPECT_EQ(rounds, 7);
    EXPECT_EQ(progress.back(), 10500);

    // A reply without a usable address counts as no answer.
    now = 0; rounds = 0;
    hooks.find = [&](std::string& reply) { now += 4000; ++rounds; reply = "1;garbage;"; return true; };
    EXPECT_TRUE(RunScanLoop(hooks).empty());
    // The hook returns true, yet the loop goes on because no address could be parsed. It ends at
    // 12000 ms, after 4000 and 8000 were still within the limit.
    EXPECT_EQ(rounds, 3);

    // Cancel before the second round.
    now = 0; rounds = 0;
    hooks.find = [&](std::string&) { now += 100; ++rounds; return false; };
    // Becomes true after the first round, at 100 ms, so the time limit cannot be what ends the
    // loop.
    hooks.cancel = [&] { return rounds >= 1; };
    EXPECT_TRUE(RunScanLoop(hooks).empty());
    EXPECT_EQ(rounds, 1);
}

TEST(ScanLoop, ProgressTexts)
{
    EXPECT_EQ(ScanProgressText(0), "Scanning Device ...0 seconds");
    // Seconds are cut off, not rounded: 3999 ms still shows 3.
    EXPECT_EQ(ScanProgressText(3999), "Scanning Device ...3 seconds");
    // The position is a percentage of the ten seconds: 2500 of 10000 ms is 25. Longer times stop
    // at 100, since the last round may overrun.
    EXPECT_EQ(ScanProgressPos(2500), 25);
    EXPECT_EQ(ScanProgressPos(12000), 100);
}

TEST(Choice, InitialChecksAndKeepChecked)
{
    // With true, one entry starts checked; with false, the first two do, or fewer if the list is
    // shorter.
    EXPECT_EQ(InitialChecks(3, true), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(InitialChecks(3, false), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(InitialChecks(1, false), (std::vector<int>{1}));
    std::vector<std::string> a = {"a", "b", "c", "d"};
    KeepChecked(a, {0, 1, 0, 1});
    EXPECT_EQ(a, (std::vector<std::string>{"b", "d"}));
}

TEST(Choice, SingleCheckToggle)
{
    std::vector<int> f = {1, 0, 0, 0};
    // With true, checking an entry clears the others. Toggling the checked entry again clears it
    // as well, so the result may be no choice at all. With false, the other flags are left alone.
    ToggleFlag(f, 2, true);
    EXPECT_EQ(f, (std::vector<int>{0, 0, 1, 0}));
    ToggleFlag(f, 2, true);
    EXPECT_EQ(f, (std::vector<int>{0, 0, 0, 0}));
    f = {1, 0, 0};
    ToggleFlag(f, 2, false);
    EXPECT_EQ(f, (std::vector<int>{1, 0, 1}));
}

TEST(OptionHints, EveryApplicableHint)
{
    ChartOptions base{100, 10, 2.0, 25, 3};
    // Each call changes a fresh copy of base, so a row shows the hints for the changes it names
    // and nothing from earlier rows.
    auto with = [&](auto change) { ChartOptions o = base; change(o); return ChooseUpdateHints(base, o); };
    EXPECT_TRUE(ChooseUpdateHints(base, base).empty());
    EXPECT_EQ(with([](ChartOptions& o) { o.balWarnPercent = 90; o.xWidth = 60; }), (std::vector<int>{1, 4}));
    // A new width already gives hint 4, and the grid change adds nothing to it. Hint 5 appears
    // when the grid changes alone, as in the next row.
    EXPECT_EQ(with([](ChartOptions& o) { o.xWidth = 60; o.xGrid = 10; }), (std::vector<int>{4}));
    EXPECT_EQ(with([](ChartOptions& o) { o.xGrid = 1; }), (std::vector<int>{5}));
    // Unrelated changes each add their own hint, in ascending order.
    EXPECT_EQ(with([](ChartOptions& o) { o.yGridCnt = 8; o.decimalDigit = 1; }), (std::vector<int>{11, 16}));
    EXPECT_EQ(with([](ChartOptions& o) { o.balWarnPercent = 50; o.decimalDigit = 0; }), (std::vector<int>{1, 16}));
}
