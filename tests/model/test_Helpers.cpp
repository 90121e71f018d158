// General helpers: 1-2-5 steps, significant digits, time texts, splitting,
// paths, file prompt filters and starting programs without a shell.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// Returns the list by value so a check can compare a split in one expression. The list starts
// empty on each call, so these checks don't show what SplitString does with old entries.
StringArray Split(std::string_view sep, std::string_view text, bool trim) {
    StringArray out;
    SplitString(out, sep, text, trim);
    return out;
}

} // namespace

TEST(Helpers, GetScaleStepMovesAlongTheSeries) {
    // A value between two steps counts as the lower one and then moves: 3 counts as 2, so up gives
    // 5 and down gives 1, and 7 counts as 5, so down gives 2. The sign is kept and the magnitude
    // moves, so up takes -2 to -5. Zero has no decade and gets fixed answers, 1 and 0.5.
    struct Case {
        double v;
        bool up;
        double want;
    } cases[] = {
        {3, true, 5},     {3, false, 1},    {-2, true, -5},   {5, true, 10},   {1, false, 0.5},
        {0, true, 1},     {0, false, 0.5},  {2, true, 5},     {2, false, 1},   {5, false, 2},
        {10, true, 20},   {0.2, false, 0.1}, {0.05, true, 0.1}, {7, false, 2},  {-0.3, false, -0.1},
        // "%e" of 9.9999999 rounds into the next decade: treated as 10
        {9.9999999, true, 20}, {9.9999999, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetScaleStep(c.v, c.up), c.want) << c.v << (c.up ? " up" : " down");
    // NaN never compares equal, not even to itself, so it needs isnan. Infinity comes back
    // unchanged, even when stepping down.
    EXPECT_TRUE(std::isnan(GetScaleStep(std::numeric_limits<double>::quiet_NaN(), true)));
    EXPECT_EQ(GetScaleStep(std::numeric_limits<double>::infinity(), false),
              std::numeric_limits<double>::infinity());
}

TEST(Helpers, SplitMantissaExponentFollowsPercentE) {
    double m = -1;
    int e = -1;
    SplitMantissaExponent(1500, m, e);
    EXPECT_DOUBLE_EQ(m, 1.5);
    EXPECT_EQ(e, 3);
    // The sign goes with the mantissa, which keeps its magnitude from 1 up to 10: -0.00025 is -2.5
    // times 10 to the power -4.
    SplitMantissaExponent(-0.00025, m, e);
    EXPECT_DOUBLE_EQ(m, -2.5);
    EXPECT_EQ(e, -4);
    // m and e still hold -2.5 and -4 here, so the zeros prove that both are written for a zero
    // input.
    SplitMantissaExponent(0, m, e);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(e, 0);
}

TEST(Helpers, FormatSignificant) {
    // The digits before the point use up n and the rest become decimals: 1.5 with n = 3 gets two.
    // Whole digits are never cut, so 1234.6 gives 1235. A leading zero counts as a digit, so
    // 0.012345 gives 0.01. Zero or negative n means no decimals.
    struct Case {
        int n;
        double v;
        const char* want;
    } cases[] = {
        {3, 0, "0"},         {3, 1.5, "1.50"},     {2, 250, "250"},      {3, 1234.6, "1235"},
        {3, 0.012345, "0.01"}, {3, 123.456, "123"}, {3, -1.5, "-1.50"},  {4, 3.14159, "3.142"},
        {1, 0.7, "1"} /* decimals never exceed n - 1 */,     {0, 5.7, "6"},        {-3, 12.3, "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSignificant(c.n, c.v), c.want) << c.n << " " << c.v;
    // No fixed buffer: a huge value gives its full text.
    EXPECT_EQ(FormatSignificant(3, 1e300).size(), 301u);
}

TEST(Helpers, ParseHexWrapsWithoutUndefinedBehaviour) {
    // Leading blanks are skipped and reading stops at the first character that isn't a hex digit.
    // Only the low 32 bits are kept, so the leading 1 of 123456789 drops out and FFFFFFFF reads as
    // -1.
    EXPECT_EQ(ParseHex("  1aF"), 431);
    EXPECT_EQ(ParseHex("G"), 0);
    EXPECT_EQ(ParseHex(""), 0);
    EXPECT_EQ(ParseHex("10zz"), 16);
    EXPECT_EQ(ParseHex("FFFFFFFF"), -1);
    EXPECT_EQ(ParseHex("123456789"), 0x23456789);
}

TEST(Helpers, ExtractNumberAndWordLists) {
    EXPECT_EQ(ExtractNumber("abc-12.5V"), "-12.5");
    EXPECT_EQ(ExtractNumber("xyz"), "");
    EXPECT_EQ(ExtractNumber("CH 7 of 9"), "7");
    WordArray w;
    // The entry that isn't a number is left out rather than stored as 0, and the returned count
    // covers only the stored values.
    EXPECT_EQ(ParseWordList(w, ",", "1, 2,x,3"), 3u);
    EXPECT_EQ(w, (WordArray{1, 2, 3}));
    EXPECT_EQ(JoinWordArray({1, 65535}, ","), "1,65535");
    EXPECT_EQ(JoinWordArray({}, ","), "");
}

TEST(Helpers, SplitString) {
    // Without trimming, n separators give n + 1 entries, so empty text still gives one empty entry
    // and a trailing separator adds another.
    EXPECT_EQ(Split(",", "", false), (StringArray{""}));
    EXPECT_EQ(Split(",", "a,b", false), (StringArray{"a", "b"}));
    EXPECT_EQ(Split(",", "a,b,", false), (StringArray{"a", "b", ""}));
    EXPECT_EQ(Split(",", "a,,", false), (StringArray{"a", "", ""}));
    // Trimming removes leading blanks only; the blanks after a and b stay.
    EXPECT_EQ(Split(",", "  a , b ", true), (StringArray{"a ", "b "}));
    EXPECT_EQ(Split(", ", "a, b, c", false), (StringArray{"a", "b", "c"}));
    // More than the 100 reserved entries are all kept.
    std::string many;
    for (int i = 0; i < 250; ++i)
        many += std::to_string(i) + ",";
    // Each of the 250 numbers is followed by a comma, so an empty last entry makes 251.
    StringArray out = Split(",", many, false);
    ASSERT_EQ(out.size(), 251u);
    EXPECT_EQ(out[249], "249");
}

TEST(Helpers, SplittingIsSafeForDoubleByteCharacters) {
    // The code page is changed for this test and put back on the last line. The checks between are
    // EXPECT, since a failing ASSERT would return early and leave Cp932 set.
    CodePage old = GetNarrowCodePage();
    SetNarrowCodePage(CodePage::Cp932);
    const std::string po = "\x83\x7C"; // trail byte is '|'
    EXPECT_EQ(Split("|", po + "|x", false), (StringArray{po, "x"}));
    StringArray out;
    SplitByChar(out, '|', po + "|" + po);
    EXPECT_EQ(out, (StringArray{po, po}));
    std::string folder;
    const std::string hyou = "\x95\x5C"; // trail byte is '\'
    // A search by single bytes would take the trail byte for a folder separator and return only
    // ".hdr" as the name.
    EXPECT_EQ(SplitPathName("C:\\" + hyou + ".hdr", folder), hyou + ".hdr");
    EXPECT_EQ(folder, "C:\\");
    SetNarrowCodePage(old);
}

TEST(Helpers, SplitByChar) {
    StringArray out;
    EXPECT_EQ(SplitByChar(out, '|', "a||b"), 3u);
    EXPECT_EQ(out, (StringArray{"a", "", "b"}));
    // The same list is reused without clearing, so an exact match shows that the old entries are
    // replaced.
    SplitByChar(out, '|', "");
    EXPECT_EQ(out, (StringArray{""}));
    SplitByChar(out, '|', "|");
    EXPECT_EQ(out, (StringArray{"", ""}));
}

TEST(Helpers, TokensKeepQuotes) {
    const std::string text = "x \"a b\" y";
    // pos carries the scan from call to call. It stops on the separator after a token, and the
    // next call skips it. At the end the token is empty and pos equals the text length.
    int pos = 0;
    EXPECT_EQ(GetNextToken(text, ' ', pos), "x");
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(GetNextToken(text, ' ', pos), "\"a b\"");
    EXPECT_EQ(GetNextToken(text, ' ', pos), "y");
    EXPECT_EQ(GetNextToken(text, ' ', pos), "");
    EXPECT_EQ(pos, static_cast<int>(text.size()));
    // A negative position is taken as the start of the text.
    pos = -5;
    EXPECT_EQ(GetNextToken("  z", ' ', pos), "z");
    StringArray out;
    EXPECT_EQ(SplitTokens(out, "  one \"two three\"  four "), 3u);
    EXPECT_EQ(out, (StringArray{"one", "\"two three\"", "four"}));
}

TEST(Helpers, Joins) {
    EXPECT_EQ(JoinStringArray({}, ","), "");
    EXPECT_EQ(JoinStringArray({"a"}, ","), "a");
    EXPECT_EQ(JoinStringArray({"a", "b", "c"}, "|"), "a|b|c");
    EXPECT_EQ(JoinStringList({"a", "b"}, ", "), "a, b");
}

TEST(Helpers, SplitDateFields) {
    // The three numbers come back in text order, with no idea of which is the year. The variables
    // start unset, so every call must write all three; missing fields become 0.
    int a, b, c;
    EXPECT_TRUE(SplitDateFields("Date: 12/31/2005", a, b, c));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 31);
    EXPECT_EQ(c, 2005);
    SplitDateFields("12:30:45", a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({12, 30, 45}));
    SplitDateFields("2005-1-2x", a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2005, 1, 2}));
    SplitDateFields("nothing", a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
    SplitDateFields("7/8", a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({7, 8, 0}));
}

// TZ is pinned by the test registration (UTC and Europe/Berlin).
TEST(Helpers, ParseTimeStampAcceptsYears1970To2038) {
    std::time_t t = 12345;
    // The two-digit year picks the century: 38 is 2038, 70 is 1970 and 05 is 2005. Text after the
    // twelve digits is ignored.
    ASSERT_TRUE(ParseTimeStamp("380101000000", t));
    EXPECT_EQ(FormatDateTimeText(t), "2038/01/01 00:00:00");
    ASSERT_TRUE(ParseTimeStamp("700101000000", t));
    EXPECT_EQ(FormatDateYMD(t), "1970/01/01");
    ASSERT_TRUE(ParseTimeStamp("051231235958xyz", t));
    EXPECT_EQ(FormatDateTimeText(t), "2005/12/31 23:59:58");
    EXPECT_EQ(FormatDateMDY(t), "12-31-2005");
    EXPECT_EQ(FormatTimeText(t), "23:59:58");
    const std::time_t before = t;
    // In order: year 69, only eleven digits, month 13, day 0, hour 24, minute 60, second 60 and
    // empty text. A refused stamp must leave t untouched.
    for (const char* bad : {"690101000000", "05123123595", "051331000000", "051200000000", "051231240000",
                            "051231236000", "051231235960", ""}) {
        EXPECT_FALSE(ParseTimeStamp(bad, t)) << bad;
        EXPECT_EQ(t, before) << bad;
    }
}

// One second before the epoch in UTC is a valid local time east of Greenwich.
TEST(Helpers, ParseTimeStampAcceptsTheSecondThatIsMinusOne) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
    // whether TZ was set at all.
    const std::string saved = old ? old : "";
    // POSIX counts offsets west of Greenwich, so CET-1 is one hour east. There 00:59:59 on 1
    // January 1970 is -1, the value mktime also returns on failure, so -1 alone can't mean an
    // error.
    setenv("TZ", "CET-1", 1);
    tzset();
    std::time_t t = 12345;
    const bool ok = ParseTimeStamp("700101005959", t);
    // Formatted while CET-1 still applies. The checks wait until TZ is restored, because a failing
    // ASSERT would return before that.
    const std::string text = FormatDateTimeText(t);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(ok);
    EXPECT_EQ(t, static_cast<std::time_t>(-1));
    EXPECT_EQ(text, "1970/01/01 00:59:59");
}

TEST(Helpers, ParseDateTime) {
    std::time_t t = 0;
    ASSERT_TRUE(ParseDateTime("12/31/2005", "23:59:58", t));
    EXPECT_EQ(FormatDateTimeText(t), "2005/12/31 23:59:58");
    ASSERT_TRUE(ParseDateTime("1/2/05", "1:02:03", t));
    EXPECT_EQ(FormatDateTimeText(t), "2005/01/02 01:02:03");
    EXPECT_FALSE(ParseDateTime("13/1/2005", "00:00:00", t));
    EXPECT_FALSE(ParseDateTime("1/1/2039", "00:00:00", t));
    EXPECT_FALSE(ParseDateTime("1/1/2005", "24:00:00", t));
}

TEST(Helpers, TimeTextsUseColonsWhateverTheLocale) {
    std::string now = GetNowTimeText();
    // ASSERT stops the test before a shorter text could be indexed out of range.
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
}

TEST(Helpers, Paths) {
    std::string folder = "old";
    EXPECT_EQ(SplitPathName("/a/b/c.txt", folder), "c.txt");
    EXPECT_EQ(folder, "/a/b/");
    EXPECT_EQ(SplitPathName("C:\\DATA\\X.HDR", folder), "X.HDR");
    EXPECT_EQ(folder, "C:\\DATA\\");
    // A drive colon also ends the folder part. The folder keeps its separator, so folder plus name
    // gives the path back, and it is emptied when there is none.
    EXPECT_EQ(SplitPathName("C:x.c2d", folder), "x.c2d");
    EXPECT_EQ(folder, "C:");
    EXPECT_EQ(SplitPathName("name", folder), "name");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(SplitPathName("/dir/", folder), "");
    EXPECT_EQ(folder, "/dir/");
    EXPECT_EQ(GetFileTitleExt("/x/y/QV580.CND"), "QV580.CND");
}

TEST(Helpers, FilePromptFilters) {
    EXPECT_EQ(DefaultExtension("*.csv"), "csv");
    EXPECT_EQ(DefaultExtension("*.cal;*.tmp"), "cal");
    EXPECT_EQ(DefaultExtension(""), "");
    EXPECT_EQ(DefaultExtension("*.*"), "");
    EXPECT_EQ(ApplyDefaultExtension("/d/file", "csv"), "/d/file.csv");
    // Only a dot in the file name counts as an extension, not one in a folder name.
    EXPECT_EQ(ApplyDefaultExtension("/d.x/file", "csv"), "/d.x/file.csv");
    EXPECT_EQ(ApplyDefaultExtension("/d/file.txt", "csv"), "/d/file.txt");
    EXPECT_EQ(ApplyDefaultExtension("/d/file", ""), "/d/file");
    // Each pattern is listed again in upper case, for file systems that tell case apart. The last
    // entry uses * and so also matches names without a dot. An empty label drops the first pair.
    EXPECT_EQ(BuildFileFilter("QV580 Card condition files(*.cnd)", "*.cnd", "All Files (*.*)"),
              "QV580 Card condition files(*.cnd)|*.cnd;*.CND|All Files (*.*)|*");
    EXPECT_EQ(BuildFileFilter("Cal", "*.cal;*.tmp", "All"), "Cal|*.cal;*.CAL;*.tmp;*.TMP|All|*");
    EXPECT_EQ(BuildFileFilter("", "*.cnd", "All Files (*.*)"), "All Files (*.*)|*");
}

TEST(Helpers, CommandLineText) {
    // Only an argument with a blank gets quotes.
    EXPECT_EQ(CommandLineText({"viewer", "/p a/b.hdr"}), "viewer \"/p a/b.hdr\"");
    EXPECT_EQ(CommandLineText({"viewer"}), "viewer");
}

TEST(Helpers, ProgramsGetTheirArgumentsIntactWithoutAShell) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dirTemplate[] = "/tmp/qvhelpersXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string out = dir + "/out.txt";
    // A path with blanks, quotes and shell characters reaches the child as one argument.
    const std::string tricky = "/rec dir/a \"b\" $(touch " + dir + "/pwned); c.hdr";
    long pid = 0;
    // After -c and the script, sh takes the next argument as $0, so "child" fills that place,
    // tricky is $1 and out is $2.
    ASSERT_EQ(StartProcess({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "child", tricky, out}, pid), 0);
    EXPECT_EQ(WaitProcess(pid), 0);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), tricky);
    // The file would exist if a shell had expanded the text on the way to the child.
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);

    ASSERT_EQ(StartProcess({"/bin/sh", "-c", "exit 3"}, pid), 0);
    EXPECT_EQ(WaitProcess(pid), 3);
    ASSERT_EQ(StartProcess({"/bin/sh", "-c", "sleep 0.2"}, pid), 0);
    int code = -5;
    // The sleep keeps the child running during the poll; a poll that returns false leaves the exit
    // code for WaitProcess to collect.
    EXPECT_FALSE(PollProcess(pid, code));
    EXPECT_EQ(WaitProcess(pid), 0);

    // A program that can't be started is reported by the start call itself as an errno value, not
    // later as an exit code.
    EXPECT_EQ(StartProcess({dir + "/no-such-program"}, pid), ENOENT);
    EXPECT_NE(StartProcess({}, pid), 0);
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(out.c_str());
    rmdir(dir.c_str());
}
