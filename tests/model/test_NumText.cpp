// Number and text layer: locale-independent formatting and parsing, three-digit
// exponents, strict parsers, multi-byte-safe searching and conversion.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/NumText.h"

#include <cstdlib>
#include <string_view>
#include "tests/support/TestLocale.h"
#include "tests/support/CodePageScope.h"


// The suite runs a second time under LC_ALL=de_DE.UTF-8: that run proves something only
// while its decimal point is a comma; the other run needs the locale installed for it.
TEST(NumText, DecimalCommaLocaleIsActiveWhenAsked) {
    const char* lc = std::getenv("LC_ALL");
    std::optional<qvtest::DecimalCommaLocale> de;
    // rfind with position 0 matches at the start only, so "de_DE.UTF-8" and "de_DE" both count as
    // asked for. In that case the optional stays empty and the locale has to be active already.
    if (!lc || std::string(lc).rfind("de_DE", 0) != 0) {
        de.emplace();
        ASSERT_TRUE(de->active) << "de_DE.UTF-8 is not installed (./test.sh generates it)";
    }
    char buf[32];
    // snprintf follows the C locale of the process, so the comma in its output shows that the
    // locale is really in force.
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5") << "the locale should be active, or this suite proves nothing";
}

TEST(NumText, FormatCIsLocaleIndependentWithThreeDigitExponents) {
    // Width counts the widened exponent: 1500.0 under %12.3e gives the 10 characters 1.500e+003
    // and so two blanks of padding, and -1.0 under %012.2e gets its two zeros between sign and
    // digits. A negative value that rounds to zero keeps its sign, as -0.0004 does at three
    // decimals.
    struct Case {
        std::string got, want;
    } cases[] = {
        {FormatC("%5.3f", 1.5), "1.500"},
        {FormatC("%5.3f", -0.0004), "-0.000"},
        {FormatC("%e", 1500.0), "1.500000e+003"},
        {FormatC("%E", -2.5e-7), "-2.500000E-007"},
        {FormatC("% 5.3E", 1500.0), " 1.500E+003"},
        {FormatC("%e", 1e300), "1.000000e+300"},
        {FormatC("%g", 1e5), "100000"},
        {FormatC("%g", 1e6), "1e+006"},
        {FormatC("%G", 1.5e-10), "1.5E-010"},
        {FormatC("[%12.3e]", 1500.0), "[  1.500e+003]"},
        {FormatC("[%-12.2E]", 1.0), "[1.00E+000   ]"},
        {FormatC("[%012.2e]", -1.0), "[-001.00e+000]"},
        {FormatC("%d,%s,%lu,%X", -7, "ab", 4294967295ul, 255u), "-7,ab,4294967295,FF"},
        {FormatC("%lld|%zu|%5d|%-3d|", -9000000000LL, static_cast<size_t>(12), 42, 1), "-9000000000|12|   42|1  |"},
        {FormatC("%*.*f", 6, 2, 3.14159), "  3.14"},
        {FormatC("100%%"), "100%"},
        {FormatC("%5.3f", std::numeric_limits<double>::quiet_NaN()), "  nan"},
        {FormatC("%e", std::numeric_limits<double>::infinity()), "inf"},
        {FormatC("%c%c", 'o', 'k'), "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(NumText, WidenExponentTouchesOnlyNumbers) {
    // An exponent is padded to three digits and never shortened: 03 becomes 003, while 123 and
    // 0003 stay. Without digits before the e, as in "e+05", or after it, as in "1e", the text
    // comes back unchanged.
    EXPECT_EQ(WidenExponent("1.5e+03"), "1.5e+003");
    EXPECT_EQ(WidenExponent("2E-7"), "2E-007");
    EXPECT_EQ(WidenExponent("1.5e+123"), "1.5e+123");
    EXPECT_EQ(WidenExponent("1.5e+0003"), "1.5e+0003");
    EXPECT_EQ(WidenExponent("name"), "name");
    EXPECT_EQ(WidenExponent("1e"), "1e");
    EXPECT_EQ(WidenExponent("e+05"), "e+05");
}

TEST(NumText, LenientParsersFollowAtofAndAtoi) {
    // The start value 99 is no count expected below, so a call that failed to set it would show.
    std::size_t used = 99;
    EXPECT_DOUBLE_EQ(AtoF("  1.5abc", &used), 1.5);
    // Skipped blanks count as used: two blanks and the three characters of 1.5 make 5.
    EXPECT_EQ(used, 5u);
    EXPECT_DOUBLE_EQ(AtoF("1e+003"), 1000.0);
    EXPECT_DOUBLE_EQ(AtoF("1.500E+03"), 1500.0);
    EXPECT_DOUBLE_EQ(AtoF("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(AtoF("+2."), 2.0);
    EXPECT_DOUBLE_EQ(AtoF("1,5"), 1.0); // the comma is never a decimal point
    // An e without digits after it is not part of the number, so reading stops after the 1 and one
    // character is used.
    EXPECT_DOUBLE_EQ(AtoF("1e", &used), 1.0);
    EXPECT_EQ(used, 1u);
    EXPECT_DOUBLE_EQ(AtoF("abc", &used), 0.0);
    EXPECT_EQ(used, 0u);
    EXPECT_DOUBLE_EQ(AtoF("."), 0.0);
    // A value too large for a double becomes infinity and one too small becomes zero; neither is
    // reported as an error here.
    EXPECT_TRUE(std::isinf(AtoF("1e400")));
    EXPECT_DOUBLE_EQ(AtoF("1e-400"), 0.0);

    EXPECT_EQ(AtoI("12abc"), 12);
    EXPECT_EQ(AtoI("  -7"), -7);
    EXPECT_EQ(AtoI("x"), 0);
    // Integers beyond the range stop at the nearest limit instead of wrapping round.
    EXPECT_EQ(AtoI("99999999999"), INT_MAX);
    EXPECT_EQ(AtoI("-99999999999"), INT_MIN);
    EXPECT_EQ(AtoI64("99999999999999999999999"), LLONG_MAX);
    EXPECT_EQ(AtoI64("-9223372036854775808"), LLONG_MIN);
}

// Every decimal reads to the very double (and character count) that
// std::from_chars gives: short ones, ones beyond 2^53 or 22 decimals, with
// and without exponent, signed, leading zeros, a following text.
TEST(NumText, DecimalsReadExactlyAsFromChars) {
    // The fixed texts sit on the edges of exact arithmetic: 9007199254740993 is 2^53 + 1, which no
    // double holds, and 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer
    // holds. The two long fractions have 22 and 23 decimals, and 10^22 is the largest power of ten
    // that a double holds exactly.
    std::vector<std::string> texts = {"0",          "-0",        "0.0125",      "-40",
                                      "779.1875",   "1.",        ".5",          "007.50",
                                      "9007199254740992", "9007199254740993", "18446744073709551616",
                                      "0.1234567890123456789012", "0.12345678901234567890123",
                                      "1234567890123456789",      "12345678901234567890",
                                      "0.000000000000000000000000001", "1.5e3", "2E-7x", "1e", "3.25abc"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated. Adding,
    // dropping or reordering a draw below changes the texts that follow it.
    std::mt19937_64 rng(580);
    for (int n = 0; n < 20000; ++n) {
        std::string t = rng() % 4 == 0 ? "-" : "";
        // Up to 20 whole digits and 25 decimals. Both counts may be 0, which leaves texts such as
        // "-" or "." that hold no number.
        const int whole = static_cast<int>(rng() % 21);
        const int decimals = static_cast<int>(rng() % 26);
        for (int k = 0; k < whole; ++k) t += static_cast<char>('0' + rng() % 10);
        // The point is required before decimals; without them it is added half of the time, to
        // cover texts such as "12.".
        if (decimals > 0 || rng() % 2) t += '.';
        for (int k = 0; k < decimals; ++k) t += static_cast<char>('0' + rng() % 10);
        // One text in eight gets an exponent from -20 to 20, written without a plus sign. It may
        // follow a text without digits, which then still has to be refused.
        if (rng() % 8 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 41) - 20);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        // For an empty text t[0] is the terminating null, which std::string permits, so neg is
        // false and from_chars gets an empty range.
        const bool neg = t[0] == '-';
        const char* begin = t.data() + (neg ? 1 : 0);
        double want = 0.0;
        const auto r = std::from_chars(begin, t.data() + t.size(), want);
        std::size_t used = 99;
        const double got = AtoF(t, &used);
        // With at most 20 whole digits and an exponent of at most 20 the values stay far inside
        // the range of a double, so an error here means that the text holds no number.
        if (r.ec != std::errc()) {
            EXPECT_EQ(used, 0u) << t;
            continue;
        }
        if (neg) want = -want;
        // The bytes are compared because == takes -0.0 and 0.0 as equal: "-0" must give the
        // negative zero that negating want produces.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
        // The end is measured from the start of t, not from begin, so a skipped minus sign is
        // counted too.
        EXPECT_EQ(used, static_cast<std::size_t>(r.ptr - t.data())) << t;
    }
}

TEST(NumText, StrictParsersRefuseJunkAndOverflow) {
    double d = -1;
    EXPECT_TRUE(ParseDouble(" 1.5 ", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(ParseDouble("-2.5E-003", d));
    EXPECT_DOUBLE_EQ(d, -0.0025);
    // Several of these would pass strtod, which accepts "nan", "inf" and "0x10", or would be read
    // up to the first wrong character, as "1.5x". The strict parser takes the whole text or
    // nothing.
    for (const char* bad : {"", " ", "1.5x", "1,5", "nan", "inf", "1e999", "--1", "0x10"}) {
        // The 7 is set anew for each text, to show that a refusal leaves the caller's value as it
        // was.
        d = 7;
        EXPECT_FALSE(ParseDouble(bad, d)) << bad;
        EXPECT_EQ(d, 7) << bad;
    }

    int i = -1;
    EXPECT_TRUE(ParseInt("2147483647", i));
    EXPECT_EQ(i, INT_MAX);
    EXPECT_TRUE(ParseInt("-2147483648", i));
    EXPECT_EQ(i, INT_MIN);
    EXPECT_TRUE(ParseInt("+5", i));
    EXPECT_EQ(i, 5);
    // The first two lie one beyond INT_MAX and INT_MIN: the strict parser refuses them where AtoI
    // would give the limit.
    for (const char* bad : {"2147483648", "-2147483649", "5 5", "", "1.0", "abc"})
        EXPECT_FALSE(ParseInt(bad, i)) << bad;

    long long ll = 0;
    EXPECT_TRUE(ParseInt64("-9223372036854775808", ll));
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_FALSE(ParseInt64("9223372036854775808", ll));

    std::uint32_t u = 0;
    EXPECT_TRUE(ParseUInt32("4294967295", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(ParseUInt32("4294967296", u));
    // The unsigned parser takes no sign at all, not even the plus that ParseInt accepts in "+5".
    EXPECT_FALSE(ParseUInt32("-1", u));
    EXPECT_FALSE(ParseUInt32("+1", u));

    // The 0x prefix is optional and the digits may mix cases: "1aF" is 0x1AF, or 431. Nine digits
    // as in "1FFFFFFFF" need 33 bits and are refused, and so is a prefix with no digits after it.
    EXPECT_TRUE(ParseHexUInt32("0xFFFFFFFF", u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_TRUE(ParseHexUInt32("1aF", u));
    EXPECT_EQ(u, 0x1AFu);
    EXPECT_FALSE(ParseHexUInt32("1FFFFFFFF", u));
    EXPECT_FALSE(ParseHexUInt32("G", u));
    EXPECT_FALSE(ParseHexUInt32("0x", u));
}

TEST(NumText, ClampingConversions) {
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
    // need fixed answers: NaN gives 0 and the rest give the nearer limit.
    EXPECT_EQ(ClampToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ClampToInt(1e300), INT_MAX);
    EXPECT_EQ(ClampToInt(-1e300), INT_MIN);
    EXPECT_EQ(ClampToInt(std::numeric_limits<double>::infinity()), INT_MAX);
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(ClampToInt(2.9), 2);
    EXPECT_EQ(ClampToInt(-2.9), -2);
    EXPECT_EQ(ClampToInt64(1e19), LLONG_MAX);
    EXPECT_EQ(ClampToInt64(-1e19), LLONG_MIN);
    EXPECT_EQ(ClampToInt64(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(NumText, FormatShortestRoundTrips) {
    for (double v : {0.1, 1e300, -2.5, 123456789.125, 1e-300}) {
        double back = 0;
        ASSERT_TRUE(ParseDouble(FormatShortest(v), back)) << FormatShortest(v);
        // EXPECT_EQ demands the identical value; EXPECT_DOUBLE_EQ would let a difference in the
        // last bits pass.
        EXPECT_EQ(back, v);
    }
}

// Katakana "po" is 0x83 0x7C in CP932; "hyou" is 0x95 0x5C.
TEST(NumText, Cp932SearchesSkipTrailBytes) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    const std::string po = "\x83\x7C";
    const std::string hyou = "\x95\x5C";
    // The trail byte 0x7C of po is also the code of '|', so a search by bytes would stop at 1,
    // inside the character, instead of at the separator at 2.
    EXPECT_EQ(MbFindChar(po + "|x", '|'), 2u);
    EXPECT_EQ(MbFindChar(po, '|'), std::string::npos);
    EXPECT_EQ(MbFind(hyou + "\\a", "\\"), 2u);
    // Searching backwards meets the trail byte 0x5C of hyou at 3 first; the real backslash is at
    // 1.
    EXPECT_EQ(MbReverseFindChar("a\\" + hyou, '\\'), 1u);
    // Bytes 1 and 3 look like '|' and '\' but are trail bytes, so the first real match is the
    // comma at 4.
    EXPECT_EQ(MbFindOneOf(po + hyou + ",", "|\\,"), 4u);
    // Offset 2 falls on the trail byte of po, so the boundary moves back to its lead byte at 1.
    EXPECT_EQ(MbBoundaryAtOrBefore("a" + po, 2), 1u);
    EXPECT_EQ(MbCharLen(po, 0), 2u);
    EXPECT_EQ(MbCharLen("\x83", 0), 1u); // truncated pair
}

TEST(NumText, CaseFoldingIsAsciiOnlyAndSparesTrailBytes) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    // 0x83 0x61 is one double-byte character whose trail byte is 'a'.
    const std::string s = std::string("\x83\x61") + "aB";
    EXPECT_EQ(MbToUpperAscii(s), std::string("\x83\x61") + "AB");
    EXPECT_EQ(MbToLowerAscii(s), std::string("\x83\x61") + "ab");
    EXPECT_TRUE(MbEqualsNoCase("File.CND", "file.cnd"));
    // Only the trail bytes differ, and they differ as 'a' and 'A' do. Folding them would make two
    // different characters equal.
    EXPECT_FALSE(MbEqualsNoCase(std::string("\x83\x61"), std::string("\x83\x41")));
    EXPECT_TRUE(MbStartsWithNoCase("RANGE=1V", "range="));
    EXPECT_TRUE(MbEndsWithNoCase("QV580.CND", ".cnd"));
    EXPECT_LT(MbCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(MbCompareNoCase("abcd", "ABC"), 0);
}

// Sort keys order their texts as MbCompareNoCase does, under every code page: texts of
// letters in both cases, lead and trail bytes, lone lead bytes and cut sequences.
TEST(NumText, NoCaseKeysOrderAsTheComparison) {
    // The characters @, [, ` and { are the neighbours of the letter ranges, where a wrong bound in
    // the folding would show. The null byte is appended on its own because a string built from a
    // literal ends at the first null.
    const std::string bytes = std::string("aAbBzZ@[`{ ,|\\\x7f") + "\x80\x81\x82\x9f\xa0\xc2\xc3\xe0\xe6\xef\xf0\xfc\xfd\xff" +
                              std::string(1, '\0');
    std::mt19937_64 rng(932);
    // The literal "\x82" "a" is written in two pieces because a hex escape takes in each hex digit
    // that follows, and 'a' is one.
    std::vector<std::string> texts = {"", "a", "A", "ab", "\x81", "\x81\x40", "\x81\x7f", "\x82\x60", "\x82\x41",
                                      "\x82" "a", "\xc3\xa9", "\xc3\x89", "\xc3", "\xe6\x97\xa5"};
    for (int n = 0; n < 3000; ++n) {
        std::string t;
        const int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) t += bytes[rng() % bytes.size()];
        texts.push_back(t);
    }
    // Only the sign of a comparison has a meaning, so both results are reduced to -1, 0 or 1
    // before they are compared.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (CodePage cp : {CodePage::Cp932, CodePage::Utf8, CodePage::SingleByte}) {
        qvtest::CodePageScope scope(cp);
        std::vector<std::string> keys;
        // The keys are built again for each code page, since the same bytes split into different
        // characters there.
        for (const std::string& t : texts) keys.push_back(MbNoCaseKey(t));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Each text meets those whose index has the same remainder modulo 7, itself included.
            // That leaves about 1.3 million of the 9 million pairs per code page and still tests
            // each chosen pair in both directions.
            for (std::size_t j = i % 7; j < texts.size(); j += 7) {
                ASSERT_EQ(sign(keys[i].compare(keys[j])), sign(MbCompareNoCase(texts[i], texts[j])))
                    << static_cast<int>(cp) << " [" << texts[i] << "] [" << texts[j] << "]";
            }
        }
    }
}

TEST(NumText, OtherCodePages) {
    {
        qvtest::CodePageScope cp(CodePage::SingleByte);
        const std::string cafe = "caf\xE9|x";
        // 0xE9 is a whole character here, but a lead byte in CP932, where it would take the '|'
        // after it as its trail byte.
        EXPECT_EQ(MbFindChar(cafe, '|'), 4u);
        EXPECT_EQ(NarrowToUtf8("caf\xE9"), "caf\xC3\xA9");
        EXPECT_EQ(Utf8ToNarrow("caf\xC3\xA9"), "caf\xE9");
    }
    {
        qvtest::CodePageScope cp(CodePage::Utf8);
        EXPECT_EQ(MbFindChar("\xE3\x83\x9D|", '|'), 3u);
        EXPECT_EQ(MbCharLen("\xE3\x83\x9D", 0), 3u);
        // 0xFF occurs nowhere in valid UTF-8, so it is shown as an escape instead of being dropped
        // or passed on.
        EXPECT_EQ(NarrowToUtf8("a\xFF"), "a\\xFF");
    }
    // The code page is set directly here and not through a scope, so the old one is kept and put
    // back at the end.
    CodePage old = GetNarrowCodePage();
    EXPECT_TRUE(SetNarrowCodePageByName("UTF-8"));
    EXPECT_EQ(GetNarrowCodePage(), CodePage::Utf8);
    // An unknown name is refused and leaves the page chosen before in force.
    EXPECT_FALSE(SetNarrowCodePageByName("klingon"));
    EXPECT_EQ(GetNarrowCodePage(), CodePage::Utf8);
    SetNarrowCodePage(old);
}

TEST(NumText, Cp932ConvertsAtTheGuiBoundaryAndShowsBadBytes) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    // The two directions treat trouble differently: bytes without a character become visible
    // escapes in UTF-8, while a character missing from the code page becomes a single '?', even
    // when it took four bytes.
    EXPECT_EQ(NarrowToUtf8("\x83\x7C"), "\xE3\x83\x9D"); // katakana po
    EXPECT_EQ(Utf8ToNarrow("\xE3\x83\x9D"), "\x83\x7C");
    EXPECT_EQ(NarrowToUtf8("ok\x80z"), "ok\\x80z");      // 0x80 has no character
    EXPECT_EQ(NarrowToUtf8("a\x83"), "a\\x83");           // truncated pair at the end
    EXPECT_EQ(Utf8ToNarrow("\xF0\x9F\x98\x80!"), "?!");   // not in the code page
    EXPECT_EQ(NarrowToUtf8("plain"), "plain");
}

TEST(NumText, TrimUsesAsciiBlanks) {
    // Tabs and line ends are cut along with blanks, but only at the two ends; the blank between a
    // and b stays.
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim(""), "");
}

// A recorder text cut byte-wise may end in the first byte of a double-byte
// character: the separator after it must not become its second byte.
TEST(NumText, Cp932LoneLeadByteNeverSwallowsASeparator) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    struct Case {
        std::string text;
        char sep;
        // The byte offset of the first real separator. In the last row 0x83 stands alone because a
        // comma is no trail byte, so the comma at 1 is found and the 0x7C after it is a character
        // of its own.
        std::size_t at;
    } cases[] = {
        {"ab\x81,x", ',', 3},       {"ab\x9F x", ' ', 3},       {"\xE0\r\n", '\r', 1},
        {"\xFC,\xFC,", ',', 1},      {"\x81\x40,", ',', 2},      // a real pair stays a pair
        {"\x83\x7C|", '|', 2},       {"\x83,\x7C|", ',', 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MbFindChar(c.text, c.sep), c.at) << c.text;
        // The search for a one-character text has to agree with the search for that character.
        EXPECT_EQ(MbFind(c.text, std::string(1, c.sep)), c.at) << c.text;
    }
    EXPECT_EQ(MbCharLen("\x81,", 0), 1u);
    EXPECT_EQ(MbCharLen("\x81\x40", 0), 2u);
    EXPECT_EQ(MbCharLen("\x81\x7F", 0), 1u); // 0x7F is no trail byte
}

TEST(NumText, WholeLengthDropsACharacterCutByTheEnd) {
    struct Case {
        CodePage cp;
        std::string text;
        // The number of bytes up to the end of the last complete character. In 0x95 0x5C 0x83 the
        // first two bytes pair up and the last waits for a trail byte, so 2 remain. In UTF-8 0xFF
        // starts no sequence, so it is a bad byte but not a cut one and is kept.
        std::size_t whole;
    } cases[] = {
        {CodePage::Cp932, "", 0},
        {CodePage::Cp932, "ab", 2},
        {CodePage::Cp932, "ab\x81", 2},
        {CodePage::Cp932, "ab\xFC", 2},
        {CodePage::Cp932, "ab\x81\x40", 4},
        {CodePage::Cp932, "\x95\x5C\x83", 2},
        {CodePage::Cp932, "a\x81,b", 4},  // a lone lead byte inside stays
        {CodePage::Cp932, "a\xB1", 2},    // half-width katakana is one byte
        {CodePage::Utf8, "a\xE3\x83", 1},
        {CodePage::Utf8, "a\xE3\x83\x9D", 4},
        {CodePage::Utf8, "a\xC3", 1},
        {CodePage::Utf8, "a\xFF", 2},
        {CodePage::SingleByte, "a\x81", 2},
    };
    for (const Case& c : cases) {
        qvtest::CodePageScope scope(c.cp);
        EXPECT_EQ(MbWholeLength(c.text), c.whole) << c.text;
        EXPECT_EQ(MbWholeText(c.text), c.text.substr(0, c.whole)) << c.text;
    }
}

TEST(NumText, FileNumbersRefuseNonFiniteValues) {
    struct Case {
        const char* text;
        // The fallback passed below is -7.0, which tells a refused non-finite value from the 0.0
        // that "x" and the empty text give. A number too small for a double still counts as finite
        // and reads as 0.
        double want;
    } cases[] = {
        {"1e999", -7.0}, {"-1e400", -7.0}, {"inf", -7.0},  {"-INF", -7.0}, {" +Infinity", -7.0},
        {"nan", -7.0},   {"NaN(1)", -7.0}, {" 1.5", 1.5},  {"2.5e+003x", 2500.0},
        {"x", 0.0},      {"", 0.0},         {"1e-400", 0.0}, {"-0.25", -0.25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtoFFinite(c.text, -7.0), c.want) << c.text;
}

TEST(NumText, PathsBecomeNarrowTextForMessages) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    // The path's UTF-8 bytes are converted to the narrow code page: three katakana of three bytes
    // each become three pairs.
    EXPECT_EQ(PathText("/home/u/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"), "/home/u/\x83\x66\x81\x5B\x83\x5E");
    EXPECT_EQ(PathText("/M\xC3\xBCller"), "/M?ller"); // no such character in CP932
    EXPECT_EQ(PathText("/plain/x.c2d"), "/plain/x.c2d");
    // This second scope is nested in the first and switches to UTF-8 for the rest of the test,
    // where the path passes unchanged.
    qvtest::CodePageScope utf8(CodePage::Utf8);
    EXPECT_EQ(PathText("/M\xC3\xBCller"), "/M\xC3\xBCller");
}

// QV580_CODEPAGE is read at the first text operation of the process: each
// value is tried in a fresh process (a death-test child run from the start).
namespace {

// The result leaves the child as its exit code: 0 only if the text operation worked and the
// expected page is in force.
[[noreturn]] void ExitWithCodePageCheck(CodePage want) {
    const std::string upper = MbToUpperAscii("qv580"); // the first text operation
    std::exit(upper == "QV580" && GetNarrowCodePage() == want ? 0 : 1);
}

} // namespace

TEST(NumTextDeathTest, CodePageFromTheEnvironmentAtFirstUse) {
    // The threadsafe style starts the test program again for each child. The fast style only
    // forks, and the child would inherit a code page that an earlier test had already made the
    // process choose.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        CodePage want;
    } cases[] = {
        {"932", CodePage::Cp932},       {"cp932", CodePage::Cp932},      {"SJIS", CodePage::Cp932},
        {"shift_jis", CodePage::Cp932}, {"utf-8", CodePage::Utf8},        {"UTF8", CodePage::Utf8},
        {"65001", CodePage::Utf8},      {"1252", CodePage::SingleByte},   {"Latin1", CodePage::SingleByte},
        {"iso-8859-1", CodePage::SingleByte}, {" utf-8 ", CodePage::Utf8}, {"klingon", CodePage::Cp932},
        {"", CodePage::Cp932},
    };
    const char* saved = std::getenv("QV580_CODEPAGE");
    // The text is copied because setenv may invalidate the pointer from getenv. The pointer itself
    // is used later only to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        ::setenv("QV580_CODEPAGE", c.value, 1);
        // The child inherits the variable set just before. The empty pattern accepts whatever the
        // child prints, so the exit code alone decides.
        EXPECT_EXIT(ExitWithCodePageCheck(c.want), ::testing::ExitedWithCode(0), "") << "\"" << c.value << "\"";
    }
    if (saved)
        ::setenv("QV580_CODEPAGE", savedValue.c_str(), 1);
    else
        ::unsetenv("QV580_CODEPAGE");
}
