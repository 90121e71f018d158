// The DBC readers give, field for field, what they gave when these results were
// recorded: usual and unusual signal and message lines and many damaged copies of
// them, under the three narrow code pages (Shift-JIS names and units included) and
// the decimal-comma locale, read from a file and from lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/CDBCData.h"
#include "model/CTextFile.h"
#include "model/NumText.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/RecordedResults.h"
#include "tests/support/TestLocale.h"

namespace dbc_recorded {

namespace fs = std::filesystem;

// Signal lines: the usual form, spellings that leave it, multi-byte texts, numbers of
// every kind, and lines that are dropped.
const char* const kSignals[] = {
    " SG_ Speed : 7|16@0+ (0.1,0) [0|6553.5] \"km/h\" ECU1",
    " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"degC\" ECU1",
    " SG_ Wide : 24|24@1+ (1,0) [0|16777215] \"\" ECU1",
    " SG_ Big : 32|32@1- (0.5,0) [0|0] \"N\" ECU1,ECU2",
    " SG_ Signal_12_3 m1 : 24|32@0- (0.0125,-40) [-40|779.1875] \"degC\" ECU2",
    " SG_ S M : 8|32@1+ (2,0) [0|0] \"\"",
    " SG_ S m1 : 0|8@1- (1e-3,+2.5) [-1.5E+2|.5] \"a,b c\" X Y",
    " SG_  S  m1,9  :  0000000000|0008@1- (1e-3,+2.5,7) [-1.5E+2|.5|9] \"a,b c\" X Y",
    "\t SG_\tS  M:8|32@1+  (2,0,) [0|0]   \"\" X",
    " SG_ S:0|8@1+ (1,0) [0|1|] \"m:s\"",
    " SG_ S : 63|12@0- (-0.5,1) [0|1] \"\"\"\" X",
    " SG_ S : 7|16@0+ ((0.1,-40)) [[-40|6513.5]] \"\"degC\"\" X",
    " SG_ \x93\x7c : 0|8@1+ (1,0) [0|1] \"\x83\x7c\" X",
    " SG_ T : 8|8@1+ (1,0) [0|1] \"V\" \x93\x7c",
    " SG_ \x83\x5c\x83\x4e\x83\x58 : 0|16@1+ (0.001,0) [0|65.535] \"\x82\x6c\x82\x50\" X",
    " SG_ \x82\x60\x82\x61 m\x82\x4f : 3|4@0- (1,0) [0|1] \"\x81\x8e,\x81\x7c\" X",
    " SG_ Utf : 0|8@1+ (1,0) [0|1] \"\xc2\xb0\x43\" X",
    " SG_ Inf : 0|8@1+ (inf,0) [0|1] \"\" X",
    " SG_ Huge : 0|8@1+ (1e999,0) [0|1] \"\" X",
    " SG_ NanMax : 0|8@1+ (1,0) [0|NaN] \"\" X",
    " SG_ NegInf : 0|8@1+ (1,-Infinity) [0|1] \"\" X",
    " SG_ Neg : -1|8@1+ (1,0) [0|1] \"\" X",
    " SG_ Zero : 0|0@1+ (1,0) [0|1] \"\" X",
    " SG_ Long : 0|1234567890@1+ (1,0) [0|1] \"\" X",
    " SG_ Prec : 0|16@1+ (0.30000000000000004,123456789012345678901234567890) "
    "[4.9e-324|1.7976931348623157e308] \"\" X",
    " SG_ Digits : 0|16@1+ (0.00000000000000000000012345,9007199254740993) [-0|+0.] \"\" X",
    " SG_ Comma,Name : 0|8@1+ (1,0) [0|1] \"\" X",
    " SG_ Ctl\x01 : 0|8@1+ (1,0) [0|1] \"\" X",
    " SG_ Q : 0|8@1+ (\"1\",0) [0|1] \"\" X",
    " SG_ U : 0|8@1+ (1,0) [0|1] \"unit with blanks\" X",
    " SG_ D : 0|8@1+ (1,,0) [0|1] \"\" X",
    " SG_ E : 0|8@1+ (1.5e3x,2) [0x10|1] \"\" X",
    " SG_ F : 0|17@1+ (1,0) [0|1] \"\" X",
    " SG_ G : 0|31@0- (1,0) [0|1] \"\" X",
    " SG_ H : 0|33@1+ (1,0) [0|1] \"\" X",
    " SG_ I : 0|64@1+ (1,0) [0|1] \"\" X",
    "SG_ K : 7|8@0+ (1,0) [0|1] \"\" X",
    " SG_ L m23 : 7|8@0+ (1,0) [0|1] \"\" X",
    " SG_ L M : 7|8@0+ (+1.,-.5) [-0|+0] \"\" X",
    " SG_ W : 1|2@1+ (1 , 0) [ 0 | 1 ] \" V \" X",
    " SG_ Tab\t:\t1|2@1+\t(1,0)\t[0|1]\t\"V\"\tX",
    " SG_ X : 1|2@1+ (1,0) [0|1] \"V\"X",
    " SG_ Y : 999999999|9@0+ (1,0) [0|1] \"V\" X",
    " SG_ Z : 0|16@1+ (1,0) [0|1] \"\x81\" X",
};

// Message lines, each followed by one signal line in its damaged copies.
const char* const kMessages[] = {
    "BO_ 100 Engine: 8 ECU1",
    "BO_ 1234 CRO: 8 ECU1",
    "BO_ 1235 DTO: 8 X",
    "BO_ 0x1F Hex: 8 X",
    "BO_ 0xZZ BadHex: 8 X",
    "BO_ 200 Empty: 0 X",
    "BO_ 2147484160 Ext: 64 X",
    "BO_ 300 \"Quoted Name\": 8 X",
    "BO_ 400 NoLength: X",
    "BO_  7\tTabbed :8 X",
    "BO_ 12a M2: 8 X",
    "BO_ 99999999999 M2: 8 X",
    "BO_ 9 \x83\x5c\x83\x4e: 8 X",
};

// The bytes a damaged copy may gain.
const std::string kAlphabet = std::string(" \t\v\f:|@()[]\",+-.eE0189xmM_;") + "\x81\x93\x7c\x5c\xe0\x7f\x01" +
                              std::string(1, '\0') + "\xc2\xb0\r";

// The damage and the layout of the test text both follow from this count, so another value changes
// every text and with it the recorded digests. With 40, k runs from 0 to 39 in GroupText.
constexpr int kCopies = 40;

// Declared without a body, so a reader type that has no specialization below fails to build
// instead of being compared by half its fields.
template <class Data>
void Dump(qvtest::CResultDigest& d, const Data& db);

// The values go into the digest in a fixed order, and each list is preceded by its size. A line
// that moves from the items to the invalid ones therefore shows up even when the texts alone would
// look alike. Adding, dropping or reordering a field here means recording the results again.
template <>
void Dump(qvtest::CResultDigest& d, const CDBCData& db)
{
    d.Int(db.m_Slot);
    d.Text(db.m_CroId);
    d.Text(db.m_DtoId);
    d.Int(static_cast<long long>(db.m_Items.size()));
    for (const auto& p : db.m_Items) {
        const CDBCItem& i = *p;
        d.Int(i.m_Channel);
        d.Text(i.m_MsgId);
        d.Text(i.m_MuxId);
        d.Int(i.m_MsgLength);
        d.Text(i.m_MsgName);
        d.Int(i.m_Start);
        d.Int(i.m_Sign);
        d.Int(i.m_BitLength);
        d.Int(i.m_ByteOrder);
        // Factor and offset are numbers in this reader, while the other one keeps them as text,
        // hence Real here and Text in the specialization below.
        d.Real(i.m_Factor);
        d.Real(i.m_Offset);
        d.Text(i.m_Name);
        d.Text(i.m_Unit);
        d.Int(i.m_DataType);
        d.Real(i.m_Min);
        d.Real(i.m_Max);
        d.Int(i.m_Selected);
    }
    d.Int(static_cast<long long>(db.m_Invalid.size()));
    for (const std::string& s : db.m_Invalid) d.Text(s);
}

// Kept apart from the specialization above because this reader also has m_Ack, m_Term and
// m_BitRate, and because its factor and offset are texts, whose exact spelling becomes part of the
// digest.
template <>
void Dump(qvtest::CResultDigest& d, const CDBCData_Q& db)
{
    d.Int(db.m_Slot);
    d.Text(db.m_CroId);
    d.Text(db.m_DtoId);
    d.Int(db.m_Ack);
    d.Int(db.m_Term);
    d.Text(db.m_BitRate);
    d.Int(static_cast<long long>(db.m_Items.size()));
    for (const auto& p : db.m_Items) {
        const CDBCItem_Q& i = *p;
        d.Int(i.m_Channel);
        d.Text(i.m_MsgId);
        d.Text(i.m_MuxId);
        d.Int(i.m_MsgLength);
        d.Text(i.m_MsgName);
        d.Int(i.m_Start);
        d.Int(i.m_Sign);
        d.Int(i.m_BitLength);
        d.Int(i.m_ByteOrder);
        d.Text(i.m_Factor);
        d.Text(i.m_Offset);
        d.Text(i.m_Name);
        d.Text(i.m_Unit);
        d.Int(i.m_DataType);
        d.Real(i.m_Min);
        d.Real(i.m_Max);
        d.Int(i.m_Selected);
    }
    d.Int(static_cast<long long>(db.m_Invalid.size()));
    for (const std::string& s : db.m_Invalid) d.Text(s);
}

// A database file: the first line, then kCopies damaged copies of the second
// (each followed by `after` when given), then value-type lines naming every signal
// of the first message.
std::string GroupText(const std::string& first, const std::string& line, const std::string& after,
                      std::uint64_t seed)
{
    // The recorded digests hold only if the same seed gives the same damage on each run, so the
    // seed must come from the caller's fixed index and not from a clock or a random source.
    qvtest::CLineDamage damage(seed);
    std::string text = "VERSION \"\"\r\n" + first + "\r\n" + line + "\r\n";
    if (!after.empty()) text += after + "\r\n";
    for (int k = 0; k < kCopies; ++k) {
        // Copies whose k is a multiple of 3 end in a bare line feed and the others in \r\n, so one
        // text holds both kinds of line end: 14 of the first and 26 of the second.
        text += damage.Damage(line, kAlphabet) + (k % 3 ? "\r\n" : "\n");
        if (!after.empty()) text += after + "\r\n";
        // True for k = 12, 25 and 38, so the first message line stands four times in the text,
        // counting the one at the top.
        if (k % 13 == 12) text += first + "\r\n"; // a message again: numbering goes on
    }
    // Speed and S of message 100 are names that occur in kSignals, so these lines have signals to
    // refer to there. For a group with other names they refer to nothing, which is a case the
    // readers must also get through.
    text += "SIG_VALTYPE_ 100 Speed : 1;\nSIG_VALTYPE_ 100 S : 1;\r\nSIG_VALTYPE_ 9 \x83\x5c\x83\x4e\x83\x58 : 2;\r\n";
    return text;
}

// Reads text as a file and as lines with both readers; the two ways must agree.
// Returns the digest of the results.
std::uint64_t ReadGroup(const std::string& text, const fs::path& file)
{
    {
        // The inner scope closes the stream, so the whole text is written out before anything
        // opens the file. Binary mode keeps the mixed line ends as they were built.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    std::vector<std::string> lines;
    // An empty string means success. EXPECT is used because the ASSERT macros return without a
    // value and so cannot stand in a function that returns one.
    EXPECT_EQ(CTextFile::ReadLines(file.string(), lines), "");
    qvtest::CResultDigest all;
    {
        CDBCData fromFile, fromLines;
        EXPECT_EQ(fromFile.Read(file.string()), "");
        // Each ParseLines call gets a vector of its own, so nothing it does to its argument can
        // reach the second reader, which starts again from the untouched lines.
        std::vector<std::string> copy = lines;
        EXPECT_TRUE(fromLines.ParseLines(copy));
        qvtest::CResultDigest a, b;
        Dump(a, fromFile);
        Dump(b, fromLines);
        // Compares the two ways of reading with each other, whatever the recorded values are. A
        // failure here means that the file and the line input differ, not merely that a result
        // changed since the recording.
        EXPECT_EQ(a.Value(), b.Value());
        // Only the file result goes into the returned digest, since the lines were just checked to
        // give the same.
        Dump(all, fromFile);
    }
    {
        // The second reader adds to the same digest after the first, so a changed value alone does
        // not tell which of the two readers changed.
        CDBCData_Q fromFile, fromLines;
        EXPECT_EQ(fromFile.Read(file.string()), "");
        std::vector<std::string> copy = lines;
        EXPECT_TRUE(fromLines.ParseLines(copy));
        qvtest::CResultDigest a, b;
        Dump(a, fromFile);
        Dump(b, fromLines);
        EXPECT_EQ(a.Value(), b.Value());
        Dump(all, fromFile);
    }
    return all.Value();
}

// One digest per input line, over all three code pages.
std::vector<std::uint64_t> Digests(const fs::path& file)
{
    std::vector<std::uint64_t> out;
    // The three partial digests enter the sum in this order, so reordering the pages changes the
    // recorded values without any change in the readers.
    const CodePage pages[] = {CodePage::Cp932, CodePage::Utf8, CodePage::SingleByte};
    for (std::size_t s = 0; s < std::size(kSignals); ++s) {
        qvtest::CResultDigest d;
        for (CodePage cp : pages) {
            // The scope object lives for one pass of the loop, so its page is in force while the
            // text is both read and dumped.
            qvtest::CodePageScope scope(cp);
            // The seed is the index of the line and is the same for each page, so the pages see
            // identical text. Inserting a line in the middle of kSignals shifts the seeds of those
            // after it and changes their digests; a line added at the end leaves them alone, but
            // its value belongs in kRecorded just before that of the long line.
            d.Int(static_cast<long long>(ReadGroup(GroupText("BO_ 100 Engine: 8 ECU1", kSignals[s], "", s), file)));
        }
        out.push_back(d.Value());
    }
    {
        // A line longer than a read line: it arrives in pieces.
        const std::string longLine =
            " SG_ L" + std::string(17000, 'n') + " : 0|8@1+ (1,0) [0|1] \"" + std::string(17000, 'u') + "\" X";
        // Name and unit have 17000 bytes each, about 34000 for the line, so cuts can fall inside
        // either of them. Seed 999 lies between the signal seeds, which start at 0, and the
        // message seeds, which start at 1000.
        qvtest::CResultDigest d;
        for (CodePage cp : pages) {
            qvtest::CodePageScope scope(cp);
            d.Int(static_cast<long long>(ReadGroup(GroupText("BO_ 100 Engine: 8 ECU1", longLine, "", 999), file)));
        }
        out.push_back(d.Value());
    }
    for (std::size_t m = 0; m < std::size(kMessages); ++m) {
        qvtest::CResultDigest d;
        for (CodePage cp : pages) {
            qvtest::CodePageScope scope(cp);
            // Here the message line is the damaged one, and an intact signal follows each copy to
            // show which message it ends up in. m % 5 picks among the first five signals, for
            // example m = 7 takes kSignals[2], so editing those five changes message digests too.
            d.Int(static_cast<long long>(ReadGroup(
                GroupText("BO_ 100 Engine: 8 ECU1", kMessages[m], kSignals[m % 5], 1000 + m), file)));
        }
        out.push_back(d.Value());
    }
    return out;
}

// Recorded from the readers before their signal lines were read in one pass of
// numbers; one per signal line, one for a line longer than a read line, then one
// per message line.
const std::uint64_t kRecorded[] = {
    0x91a259dd1060af8aull, 0xcaf918bb734cbef5ull, 0xc4250ce2b7793103ull,
    0xcb65b01d229eb640ull, 0x831fa35b87ce3347ull, 0xa3a09b72322f77e0ull,
    0xa10eb29accb1a7e1ull, 0x9488c23f591933a7ull, 0xb797b22550e8babeull,
    0x66c37b6749d2a3c5ull, 0xd56da4b2db49ccbfull, 0xee3af2ae0d8c80b2ull,
    0x15a5576c7b62d2e0ull, 0x6ef21a46c30d2724ull, 0xd73385317ae6e2d4ull,
    0x07c9b10c61f25f3bull, 0x4234fd69038cb923ull, 0xd66e636ee0bf2672ull,
    0xbb8549b64487a431ull, 0x68057e04fa1ebe3eull, 0x2452433b5b658e05ull,
    0xa47b0eea810d6fb4ull, 0x5643f818740ea35aull, 0x4af989ad2ca8be08ull,
    0xb435740a126d95ffull, 0x356ce28893589f9bull, 0x5643f818740ea35aull,
    0x5643f818740ea35aull, 0xe93b034de97d2fb7ull, 0xef4ce9e36c1ffd7aull,
    0x91aa5f51d3cb2eccull, 0xf7b12bf4556a38bdull, 0xf8111f04ec01d2adull,
    0xd89348afbea677e0ull, 0xf904c8beb297f1b5ull, 0xe1e1adadfab4d0c3ull,
    0x630d72c2ffc8956dull, 0xf8bf93664f2ed998ull, 0xe76df5897c6f2c5aull,
    0x5643f818740ea35aull, 0x5643f818740ea35aull, 0xc4a0e3c03fd2ad6eull,
    0x2702276f14d08cbfull, 0x8c06019b06e9e9a6ull, 0x5643f818740ea35aull,
    0xc7d27ed0ff6ab7adull, 0xa2ef2dcb6dacb295ull, 0xb80edb95d32f7c5full,
    0xa1aaf982c2e223c6ull, 0x8e9bb7329d26e275ull, 0x5643f818740ea35aull,
    0xf6976dd010543232ull, 0x5946dd968e22df62ull, 0x5643f818740ea35aull,
    0x8e9bb7329d26e275ull, 0xba612ac696f48ab7ull, 0x54db1a59b5414ad3ull,
    0x61bc1ddcaaa2fae1ull
};

void ExpectRecorded(const std::vector<std::uint64_t>& got)
{
    // The table of present digests, three to a row, is printed only when the counts differ, as
    // after a line was added to the inputs.
    std::ostringstream table;
    for (std::size_t i = 0; i < got.size(); ++i) table << qvtest::DigestHex(got[i]) << (i % 3 == 2 ? ",\n" : ", ");
    // ASSERT leaves this function on a mismatch, which keeps the loop below from indexing past the
    // end of kRecorded.
    ASSERT_EQ(got.size(), std::size(kRecorded)) << "digests now:\n" << table.str();
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::size_t n = std::size(kSignals);
        // Undoes the order in which Digests pushes its results. With the 44 signal lines, i = 43
        // is the last signal, 44 the long line and 45 is kMessages[0].
        const char* line = i < n ? kSignals[i] : i == n ? "(the long line)" : kMessages[i - n - 1];
        EXPECT_EQ(got[i], kRecorded[i]) << "results of the line " << line << " changed";
    }
}

// Reads the database through a temporary file named after stem and compares.
void ExpectRecordedThrough(const std::string& stem)
{
    // The process id keeps test processes that run side by side from writing to each other's file.
    const fs::path file = fs::temp_directory_path() / (stem + std::to_string(::getpid()) + ".dbc");
    ExpectRecorded(Digests(file));
    // With an error code, remove does not throw, so a file that cannot be deleted does not fail
    // the test. A failed ASSERT in ExpectRecorded returns only from that function, so this is
    // still reached.
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace dbc_recorded

TEST(DbcReaderRecorded, SameResultsAsRecorded)
{
    dbc_recorded::ExpectRecordedThrough("qv_dbc_recorded_");
}

TEST(DbcReaderRecorded, SameResultsUnderADecimalCommaLocale)
{
    // Must be made before the reading starts and live until it ends. The same table is expected as
    // without it, so "(0.1,0)" must still split into 0.1 and 0 where the locale writes a comma in
    // decimals.
    qvtest::DecimalCommaLocale comma;
    dbc_recorded::ExpectRecordedThrough("qv_dbc_recorded_dc_");
}
