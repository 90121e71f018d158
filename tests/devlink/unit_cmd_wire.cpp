// Number texts, rate table, settings file and discovery replies.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdlib.h>
#include <unistd.h>

#include "devlink/discovery.h"
#include "devlink/ini_settings.h"
#include "devlink/mbcs.h"
#include "devlink/inventory.h"
#include "devlink/passthrough.h"
#include "devlink/rate_table.h"
#include "devlink/wire_text.h"
#include "tests/support/TestLocale.h"

namespace {

// Checks the small text helpers beneath the device commands: splitting, number reading and
// writing, bounded copies, rate names, settings and discovery replies. Most tests compare tables
// of input with exact results, including empty, overlong and malformed texts. Double-byte
// characters recur because their second byte can equal a backslash. Most helpers are called with
// plain values; the settings test uses a temporary folder, and the discovery table is shared state
// that its test clears before and after use.
TEST(CmdWire, SplitKeepsEmptyFields) {
    EXPECT_EQ(qvwire::split("a,,b", ',').size(), 3u);
    // An empty text yields one empty field, so element 0 exists even then.
    EXPECT_EQ(qvwire::split("", ',').size(), 1u);
    auto f = qvwire::split("x,y", ',');
    EXPECT_EQ(qvwire::field_at(f, 1), "y");
    // An index past the end reads as an empty text, which lets short replies be read without
    // counting fields first.
    EXPECT_EQ(qvwire::field_at(f, 5), "");
}

TEST(CmdWire, LeadingNumberReaders) {
    // Each text goes through all three readers. They take the number at the start and ignore the
    // rest, so "2000uST" gives 2000, or 0x2000 in hex, and no number gives 0. The 0x prefix counts
    // only for hex: "0x1A" is 0 for the double reader, where strtod would give 26. Twenty nines
    // exceed 64 bits both ways and stop at the largest value.
    struct Case {
        const char* text;
        int64_t dec;
        double dbl;
        uint64_t hex;
    } cases[] = {
        {"12", 12, 12.0, 0x12},         {" -3", -3, -3.0, 0},       {"1.9", 1, 1.9, 1},
        {"NG", 0, 0.0, 0},               {"", 0, 0.0, 0},            {"+7x", 7, 7.0, 7},
        {"ff", 0, 0.0, 0xff},           {"0x1A", 0, 0.0, 0x1A},     {"2000uST", 2000, 2000.0, 0x2000},
        {"99999999999999999999", std::numeric_limits<int64_t>::max(), 1e20, std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qvwire::to_int64(c.text), c.dec);
        EXPECT_DOUBLE_EQ(qvwire::to_double(c.text), c.dbl);
        EXPECT_EQ(qvwire::to_hex(c.text), c.hex);
    }
    // The value exceeds int and is held at the maximum instead of wrapping to an unrelated number.
    EXPECT_EQ(qvwire::to_int("99999999999"), std::numeric_limits<int>::max());
}

TEST(CmdWire, NumberTextsIgnoreTheLocale) {
    qvtest::DecimalCommaLocale de;
    if (!de.active) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    ASSERT_STREQ(probe, "1,500000");  // the locale is really in force
    EXPECT_EQ(qvwire::fixed6(1.5), "1.500000");
    EXPECT_EQ(qvwire::fixed6(-3), "-3.000000");
    EXPECT_DOUBLE_EQ(qvwire::to_double("0.25"), 0.25);
    // The comma ends the number even where the locale uses it as the decimal sign, leaving 0.
    EXPECT_DOUBLE_EQ(qvwire::to_double("0,25"), 0.0);
}

TEST(CmdWire, PrintfLikeFormats) {
    EXPECT_EQ(qvwire::dec_pad(7, 5), "00007");
    // The sign counts toward the width of five. The width is a minimum, so 123456 is written in
    // full.
    EXPECT_EQ(qvwire::dec_pad(-7, 5), "-0007");
    EXPECT_EQ(qvwire::dec_pad(123456, 5), "123456");
    EXPECT_EQ(qvwire::hex_pad(10, 4), "000A");
    EXPECT_EQ(qvwire::hex(0xFFFFFFFFu), "FFFFFFFF");
    EXPECT_EQ(qvwire::dec(-12), "-12");
}

TEST(CmdWire, TruncationToInt32) {
    EXPECT_EQ(qvwire::trunc_to_int32(1.9), 1);
    EXPECT_EQ(qvwire::trunc_to_int32(-1.9), -1);
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
    // need defined results: 0 for NaN and the nearest limit for the others.
    EXPECT_EQ(qvwire::trunc_to_int32(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(qvwire::trunc_to_int32(1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(qvwire::trunc_to_int32(-1e30), std::numeric_limits<int32_t>::min());
}

TEST(CmdWire, CopyTextCutsToTheArray) {
    char range[32];
    std::string forty(40, 'R');
    qvwire::copy_text(range, forty);
    EXPECT_EQ(std::string(range), std::string(31, 'R'));
    // A cut never leaves the first byte of a double-byte character alone at the end.
    struct Cut {
        std::string text;
        // The closing NUL is included, so 4 leaves three bytes. For "AB" plus 95 5C, the third
        // byte would be half a character and is dropped.
        size_t room;  // array size
        std::string want;
    } cuts[] = {
        {"AB\x95\x5C", 4, "AB"},          // 95 5C would be split
        {"ABC\x95\x5C", 4, "ABC"},
        {"A\x95\x5C", 4, "A\x95\x5C"},  // fits whole
        {"\x82\xA0\x82\xA2", 4, "\x82\xA0"},
        {"\xB1\xB2\xB3\xB4", 4, "\xB1\xB2\xB3"},  // single-byte katakana
        {"\xE0\x40\xFC\xFC", 4, "\xE0\x40"},
        {"AB\x81", 8, "AB\x81"},           // not cut: kept as it came
        {"\x95\x5C\x95\x5C", 2, ""},
    };
    for (const Cut& c : cuts) {
        // Eight bytes cover the largest room in the table; a row with more needs a larger buffer.
        char out[8];
        qvwire::copy_text(out, c.room, c.text);
        EXPECT_EQ(std::string(out), c.want) << c.text;
    }
    EXPECT_EQ(qvmbcs::whole_length("AB\x95"), 2u);
    EXPECT_EQ(qvmbcs::whole_length("AB\x95\x5C"), 4u);
    // The last byte alone can't decide, since 95 may be a first or a second byte. The text has to
    // be scanned from its start: one pair here, while "A" and three such bytes end in a lone one
    // and give 3.
    EXPECT_EQ(qvmbcs::whole_length("\x95\x95"), 2u);  // the second byte of a pair
    EXPECT_EQ(qvmbcs::whole_length("A\x95\x95\x95"), 3u);

    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(qvwire::array_text(unterminated), "abcd");
    EXPECT_TRUE(qvwire::is_plain_field("10V"));
    // Commas separate command fields, so a text containing one is not plain; a tab is refused too.
    EXPECT_FALSE(qvwire::is_plain_field("1,0V"));
    EXPECT_FALSE(qvwire::is_plain_field("a\tb"));
}

TEST(CmdRateTable, NamesAndExactMatch) {
    EXPECT_EQ(qvrate::rate_name(9), "1kHz");
    EXPECT_EQ(qvrate::rate_name(38), "1.28kHz");
    EXPECT_EQ(qvrate::rate_name(24), "0.1Hz");
    EXPECT_EQ(qvrate::rate_name(45), "256kHz");
    // The table has gaps, and codes outside it on either side also give an empty name.
    for (int empty : {21, 22, 23, 27, 28, 29, 30, 31, -1, 46, 50}) EXPECT_EQ(qvrate::rate_name(empty), "");
    EXPECT_EQ(qvrate::rate_code_for("1kHz", 5), 9);
    EXPECT_EQ(qvrate::rate_code_for("1.28kHz", 5), 38);
    EXPECT_EQ(qvrate::rate_code_for("1KHz", 5), 5);
    // Gaps have an empty name, yet an empty text must not match one of them; the second argument
    // comes back, as it does for wrong case or a trailing blank.
    EXPECT_EQ(qvrate::rate_code_for("", 5), 5);
    EXPECT_EQ(qvrate::rate_code_for("1kHz ", 5), 5);
    EXPECT_DOUBLE_EQ(qvrate::rate_hz(25), 0.2);
    // A gap has rate 0, so check for it before dividing by the result.
    EXPECT_DOUBLE_EQ(qvrate::rate_hz(21), 0.0);
}

TEST(CmdSettings, IniLookup) {
    // The NAME in the first section has to be passed over. Section and key match regardless of
    // case and surrounding blanks, and the quotes are removed from the value.
    const char* ini = "; comment\r\n[other]\r\nNAME=NO\r\n[ Product ]\r\n  name = \"MZ640\" \r\nX=1\r\n";
    EXPECT_EQ(read_setting_text(ini, "PRODUCT", "NAME", "QV580"), "MZ640");
    EXPECT_EQ(read_setting_text(ini, "PRODUCT", "MISSING", "QV580"), "QV580");
    EXPECT_EQ(read_setting_text(ini, "NOSECTION", "NAME", "QV580"), "QV580");
    EXPECT_EQ(read_setting_text("", "PRODUCT", "NAME", "QV580"), "QV580");
    // A key that is present with no value gives an empty text; the default is for a missing key or
    // section.
    EXPECT_EQ(read_setting_text("[PRODUCT]\nNAME=\n", "PRODUCT", "NAME", "QV580"), "");
    std::string longv = "[PRODUCT]\nNAME=" + std::string(2000, 'x') + "\n";
    EXPECT_EQ(read_setting_text(longv, "PRODUCT", "NAME", "QV580").size(), 1023u);
    std::string wide = "[PRODUCT]\nNAME=AB";
    for (int i = 0; i < 600; ++i) wide += "\x95\x5C";
    // The limit is 1023 bytes. After "AB", 510 pairs reach 1022, and the next byte would be half a
    // character, so it is left out.
    EXPECT_EQ(read_setting_text(wide + "\n", "PRODUCT", "NAME", "QV580").size(), 1022u);
}

TEST(CmdSettings, IniFileInFolderAndVersion) {
    char dir[] = "/tmp/qv580ini.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = get_ini_path(dir);
    EXPECT_EQ(path, std::string(dir) + "/qv580dll.ini");
    // The file doesn't exist yet, which gives the default rather than an error.
    EXPECT_EQ(read_setting("PRODUCT", "NAME", "QV580", path), "QV580");
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // the next read.
    std::ofstream(path) << "[PRODUCT]\nNAME=OTHER\n";
    EXPECT_EQ(read_setting("PRODUCT", "NAME", "QV580", path), "OTHER");
    // rmdir removes only empty folders, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
    EXPECT_EQ(get_version_string("InternalName"), "qv580dll");
    EXPECT_EQ(get_version_string("Nothing"), "");
    // Each part takes one byte, from the highest down: 1, 3, 0, 66 is 01 03 00 42. Blanks after
    // the commas are allowed.
    EXPECT_EQ(pack_version("1, 3, 0, 66"), 0x01030042u);
    EXPECT_EQ(pack_version("1,0,0,1"), 0x01000001u);
}

TEST(CmdDiscovery, ProtocolFlagAndAddressOfReplies) {
    // The flag comes from the second reply field: the number after the dot, or the whole number if
    // there is no dot, so "1.2" gives 2 and "3" gives 3. A part that isn't a number, a reply with
    // six fields or an empty address is not recorded.
    struct Case {
        const char* reply;
        bool recorded;
        const char* address;
        int flag;
    } cases[] = {
        {"QV580,1.2,S1,MAC,255.0.0.0,0.0.0.0,127.0.0.50", true, "127.0.0.50", 2},
        {"QV580,3,S1,MAC,M,G,127.0.0.51", true, "127.0.0.51", 3},
        {"QV580,1.0,S1,MAC,M,G,127.0.0.52", true, "127.0.0.52", 0},
        {"QV580,1.x,S1,MAC,M,G,127.0.0.53", false, "", 0},
        {"QV580,1.2,S1,MAC,M,127.0.0.54", false, "", 0},
        {"QV580,1.2,S1,MAC,M,G,", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        auto e = parse_discovery_reply(c.reply);
        ASSERT_EQ(e.has_value(), c.recorded);
        if (e) {
            EXPECT_EQ(e->address, c.address);
            EXPECT_EQ(e->protocol_flag, c.flag);
        }
    }
}

TEST(CmdWire, SeparatorsAreNeverSecondBytes) {
    struct Case {
        std::string text;
        size_t last;  // of '\\'
        bool ends;
        std::string slashed;
    } cases[] = {
        {"a\\b", 1, false, "a/b"},
        {"\x95\x5C", std::string::npos, false, "\x95\x5C"},
        {"a\\\x95\x5C", 1, false, "a/\x95\x5C"},
        {"\x95\x5C\\", 2, true, "\x95\x5C/"},
        {"\xB1\x5C", 1, true, "\xB1/"},  // a single-byte katakana before it
        {"\x95", std::string::npos, false, "\x95"},
        {"", std::string::npos, false, ""},
    };
    // The three helpers have to agree on what a separator is. In "a\" followed by 95 5C, the last
    // one is at 1, not 3, since the final byte belongs to a character. After B1, a character of
    // its own, 5C does count.
    for (const Case& c : cases) {
        EXPECT_EQ(qvmbcs::find_last(c.text, '\\'), c.last) << c.text;
        EXPECT_EQ(qvmbcs::ends_with(c.text, '\\'), c.ends) << c.text;
        EXPECT_EQ(qvmbcs::replace_all(c.text, '\\', '/'), c.slashed) << c.text;
    }
}

TEST(CmdDiscovery, OutputHoldsOnlyWholeReplies) {
    EXPECT_EQ(build_find_output({"a,1", "b,2"}, 256), "2;a,1;b,2;");
    std::vector<std::string> many;
    for (int i = 0; i < 8; ++i) many.push_back("QV580,1.1,SERIAL" + std::to_string(i) + ",00:11:22:33:44:55,255.0.0.0,0.0.0.0,127.0.0.5" + std::to_string(i));
    std::string out = build_find_output(many, 256);
    // One byte of the 256 stays free for a closing NUL.
    EXPECT_LE(out.size(), 255u);
    EXPECT_EQ(out.substr(0, 2), "8;");
    EXPECT_EQ(out.back(), ';');
    // Every listed entry is whole: it ends with an address of the form 127.0.0.5n.
    auto parts = qvwire::split(out.substr(2, out.size() - 3), ';');
    // Each reply has 64 characters plus a semicolon. Three of them after "8;" take 197 bytes, and
    // a fourth would need 262. The leading number still counts all eight replies, so it can exceed
    // the number listed.
    EXPECT_EQ(parts.size(), 3u);
    for (const auto& p : parts) EXPECT_TRUE(parse_discovery_reply(p).has_value()) << p;
}

TEST(CmdDiscovery, TableAndAddressTexts) {
    // The table outlives a single call, so it is cleared first and again after the last lookup to
    // keep tests independent of each other.
    forget_found_recorders();
    // An unknown address gives 0, the same as a recorder stored with flag 0, so the result doesn't
    // tell the two apart.
    EXPECT_EQ(protocol_flag_for("127.0.0.60"), 0);
    record_found_recorder("127.0.0.60", 2);
    EXPECT_EQ(protocol_flag_for("127.0.0.60"), 2);
    // Recording the same address again replaces its flag; the earlier 2 is gone.
    record_found_recorder("127.0.0.60", 0);
    EXPECT_EQ(protocol_flag_for("127.0.0.60"), 0);
    forget_found_recorders();
    EXPECT_TRUE(is_dotted_ipv4("192.168.1.201"));
    // Four parts are needed, each at most 255. A host name or a null pointer gives false.
    EXPECT_FALSE(is_dotted_ipv4("192.168.1"));
    EXPECT_FALSE(is_dotted_ipv4("192.168.1.256"));
    EXPECT_FALSE(is_dotted_ipv4("host"));
    EXPECT_FALSE(is_dotted_ipv4(nullptr));
}

}  // namespace
