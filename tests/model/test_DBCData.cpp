// CAN databases: the DBC readers of both card variants, the item text forms
// and the database copies.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "model/CDBCData.h"
#include "model/NumText.h"
#include "tests/support/TestLocale.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    // getline drops the line ends and a final "\n" gives no extra line, while blank lines inside
    // the text are kept. Line numbers in messages therefore count the lines of the text from 1.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

template <class Data>
void Parse(Data& db, const std::string& text)
{
    auto lines = Lines(text);
    // A failed ASSERT leaves only this helper; the calling test goes on. Tests that index the
    // items afterwards therefore check the number or names of the items first.
    ASSERT_TRUE(db.ParseLines(lines));
}

template <class Data>
std::vector<std::string> Names(const Data& db)
{
    std::vector<std::string> names;
    for (const auto& item : db.m_Items) names.push_back(item->m_Name);
    return names;
}

template <class Data>
const typename Data::Item* Find(const Data& db, const std::string& name)
{
    // Returns the first item of that name. The pointer belongs to the database and is valid only
    // while the item stays in its list; nullptr means that no such signal was read.
    for (const auto& item : db.m_Items)
        if (item->m_Name == name) return item.get();
    return nullptr;
}

// The reference fixture: expected results in the tables of the tests below.
const char* const kFixture =
    "VERSION \"\"\n"
    "BU_: ECU1\n"
    "BO_ 100 Engine: 8 ECU1\n"
    " SG_ Speed : 7|16@0+ (0.1,0) [0|6553.5] \"km/h\" ECU1\n"
    " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"degC\" ECU1\n"
    " SG_ Wide : 24|24@1+ (1,0) [0|16777215] \"\" ECU1\n"
    " SG_ Big : 32|32@1- (0.5,0) [0|0] \"N\" ECU1\n"
    " SG_ Bad : 40|8@2+ (1,0) [0|1] \"\" ECU1\n"
    "BO_ 1234 CRO: 8 ECU1\n"
    "BO_ 1235 DTO: 8 ECU1\n"
    "BO_ 200 Empty: 0 ECU1\n"
    " SG_ Ghost : 0|8@1+ (1,0) [0|255] \"\" ECU1\n"
    "BO_TX_BU_ 100 : ECU1,ECU2;\n"
    "SIG_VALTYPE_ 100 Big : 1;\n";

// One expected signal. The same fixture gives other channels and start positions in each variant,
// so each test has its own table.
struct SExpect {
    const char* name;
    int channel;
    int start;
    int type;
};

} // namespace

TEST(DbcReader, ReferenceFixtureCanP)
{
    CDBCData db;
    // A slot set beforehand shows that parsing resets the whole database and not just its items.
    db.m_Slot = 3;
    Parse(db, kFixture);
    EXPECT_EQ(db.m_Slot, -1);
    EXPECT_EQ(db.m_CroId, "1234");
    EXPECT_EQ(db.m_DtoId, "1235");
    // CAN-P turns start bits into byte positions from 1: Motorola 7 gives (7 + 1) / 8 = 1, Intel
    // 16 gives 16 / 8 + 1 = 3 and Intel 32 gives 5. Wide is missing because this variant does not
    // take 24 bits, Bad because of byte order 2, and Ghost because its message has length 0.
    const SExpect expect[] = {
        {"Speed", 1, 1, DbcUInt16},
        {"Temp", 2, 3, DbcInt16},
        {"Big", 3, 5, DbcFloat32},
    };
    ASSERT_EQ(db.m_Items.size(), std::size(expect));
    for (std::size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(expect[i].name);
        const CDBCItem& it = *db.m_Items[i];
        EXPECT_EQ(it.m_Name, expect[i].name);
        EXPECT_EQ(it.m_Channel, expect[i].channel);
        EXPECT_EQ(it.m_Start, expect[i].start);
        EXPECT_EQ(it.m_DataType, expect[i].type);
        EXPECT_EQ(it.m_MsgId, "100");
        EXPECT_EQ(it.m_MsgName, "Engine");
        EXPECT_EQ(it.m_MsgLength, 8);
        EXPECT_EQ(it.m_MuxId, "");
        EXPECT_EQ(it.m_Selected, 0);
    }
    const CDBCItem& speed = *db.m_Items[0];
    // The digit after "@" is kept as the byte order, 0 for Motorola and 1 for Intel. The sign is 0
    // for "+" and 1 for "-".
    EXPECT_EQ(speed.m_ByteOrder, 0);
    EXPECT_EQ(speed.m_Sign, 0);
    EXPECT_EQ(speed.m_BitLength, 16);
    EXPECT_DOUBLE_EQ(speed.m_Factor, 0.1);
    EXPECT_DOUBLE_EQ(speed.m_Offset, 0.0);
    EXPECT_DOUBLE_EQ(speed.m_Min, 0.0);
    EXPECT_DOUBLE_EQ(speed.m_Max, 6553.5);
    EXPECT_EQ(speed.m_Unit, "km/h");
    const CDBCItem& temp = *db.m_Items[1];
    EXPECT_EQ(temp.m_ByteOrder, 1);
    EXPECT_EQ(temp.m_Sign, 1);
    EXPECT_DOUBLE_EQ(temp.m_Offset, -40.0);
    EXPECT_DOUBLE_EQ(temp.m_Min, -40.0);
}

TEST(DbcReader, ReferenceFixtureCanQ)
{
    CDBCData_Q db;
    // Values other than the defaults, so that the checks after Parse show them being put back.
    db.m_Ack = 1;
    db.m_BitRate = "500K";
    Parse(db, kFixture);
    EXPECT_EQ(db.m_Ack, 0);
    EXPECT_EQ(db.m_BitRate, "1M");
    EXPECT_EQ(db.m_CroId, "1234");
    EXPECT_EQ(db.m_DtoId, "1235");
    // CAN-Q keeps the start bit as the file writes it. It also reads the 24-bit Wide as a 32-bit
    // value, which takes channels 3 and 4 and moves Big to 5. Big was read as a 32-bit integer,
    // and its SIG_VALTYPE_ line makes it a float.
    const SExpect expect[] = {
        {"Speed", 1, 7, DbcUInt16},
        {"Temp", 2, 16, DbcInt16},
        {"Wide", 3, 24, DbcUInt32},
        {"Big", 5, 32, DbcFloat32},
    };
    ASSERT_EQ(db.m_Items.size(), std::size(expect));
    for (std::size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(expect[i].name);
        const CDBCItem_Q& it = *db.m_Items[i];
        EXPECT_EQ(it.m_Name, expect[i].name);
        EXPECT_EQ(it.m_Channel, expect[i].channel);
        EXPECT_EQ(it.m_Start, expect[i].start);
        EXPECT_EQ(it.m_DataType, expect[i].type);
        // A signal without a multiplexer value holds "-1" here, where CAN-P holds an empty text.
        EXPECT_EQ(it.m_MuxId, "-1");
    }
    // This variant keeps factor and offset as the texts of the file, so the comparison is with
    // strings and no rounding can occur.
    EXPECT_EQ(db.m_Items[0]->m_Factor, "0.1");
    EXPECT_EQ(db.m_Items[0]->m_Offset, "0");
    EXPECT_EQ(db.m_Items[1]->m_Offset, "-40");
}

// One signal of each bit length and sign, followed by a 1-bit probe that
// shows the channel step the signal took.
TEST(DbcReader, TypeTableOfBothVariants)
{
    // Lies outside the type codes, which start at 0. A step of 0 beside it is only a filler and is
    // not compared.
    constexpr int kDrop = -1;
    struct SCase {
        int bits;
        char sign;
        int typeP, stepP;
        int typeQ, stepQ;
    };
    // CAN-P takes 1 to 16 bits and exactly 32. Unsigned values of up to 15 bits fit into INT16,
    // whose maximum is 32767; with 16 bits they need UINT16. CAN-Q separates signed from unsigned
    // at every width and puts 17 to 32 bits into a 32-bit type. Neither variant takes more than 32
    // bits.
    const SCase cases[] = {
        {1, '+', DbcInt16, 1, DbcUInt16, 1},    {8, '+', DbcInt16, 1, DbcUInt16, 1},
        {8, '-', DbcInt16, 1, DbcInt16, 1},     {15, '+', DbcInt16, 1, DbcUInt16, 1},
        {16, '+', DbcUInt16, 1, DbcUInt16, 1},  {16, '-', DbcInt16, 1, DbcInt16, 1},
        {17, '+', kDrop, 0, DbcUInt32, 2},      {24, '+', kDrop, 0, DbcUInt32, 2},
        {24, '-', kDrop, 0, DbcInt32, 2},       {31, '-', kDrop, 0, DbcInt32, 2},
        {32, '+', DbcUInt32, 2, DbcUInt32, 2},  {32, '-', DbcInt32, 2, DbcInt32, 2},
        {33, '+', kDrop, 0, kDrop, 0},          {64, '+', kDrop, 0, kDrop, 0},
        {64, '-', kDrop, 0, kDrop, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + c.sign);
        // The tested signal has channel 1, so the probe's channel is 1 plus its step: 2 after a
        // 16-bit type and 3 after a 32-bit one.
        const std::string text = "BO_ 10 M: 8 X\n"
                                 " SG_ S : 0|" + std::to_string(c.bits) + "@1" + c.sign +
                                 " (1,0) [0|1] \"\" X\n"
                                 " SG_ Probe : 0|1@1+ (1,0) [0|1] \"\" X\n";
        CDBCData p;
        Parse(p, text);
        CDBCData_Q q;
        Parse(q, text);
        if (c.typeP == kDrop) {
            EXPECT_EQ(Names(p), std::vector<std::string>{"Probe"});
            // The dropped signal must not use up a number, or the channels would no longer match
            // the items in the list.
            EXPECT_EQ(p.m_Items[0]->m_Channel, 1);
        } else {
            ASSERT_EQ(p.m_Items.size(), 2u);
            EXPECT_EQ(p.m_Items[0]->m_DataType, c.typeP);
            EXPECT_EQ(p.m_Items[0]->m_Sign, c.sign == '-' ? 1 : 0);
            EXPECT_EQ(p.m_Items[1]->m_Channel, 1 + c.stepP);
        }
        if (c.typeQ == kDrop) {
            EXPECT_EQ(Names(q), std::vector<std::string>{"Probe"});
        } else {
            ASSERT_EQ(q.m_Items.size(), 2u);
            EXPECT_EQ(q.m_Items[0]->m_DataType, c.typeQ);
            EXPECT_EQ(q.m_Items[1]->m_Channel, 1 + c.stepQ);
        }
    }
}

TEST(DbcReader, ChannelNumberingAndStartPositions)
{
    const std::string text = "BO_ 1 M: 8 X\n"
                             " SG_ A : 7|16@0+ (1,0) [0|1] \"\" X\n"  // Motorola 7
                             " SG_ B : 16|32@1+ (1,0) [0|1] \"\" X\n" // Intel 16
                             " SG_ C : 6|24@0+ (1,0) [0|1] \"\" X\n"  // dropped by P
                             " SG_ D : 3|16@0- (1,0) [0|1] \"\" X\n"  // Motorola 3
                             " SG_ E : 63|8@1+ (1,0) [0|1] \"\" X\n"; // Intel 63
    CDBCData p;
    Parse(p, text);
    ASSERT_EQ(Names(p), (std::vector<std::string>{"A", "B", "D", "E"}));
    // B is 32 bits wide and takes channels 2 and 3, so D gets 4. C lies between them in the file
    // but is dropped and takes none.
    EXPECT_EQ(p.m_Items[0]->m_Channel, 1);
    EXPECT_EQ(p.m_Items[1]->m_Channel, 2);
    EXPECT_EQ(p.m_Items[2]->m_Channel, 4);
    EXPECT_EQ(p.m_Items[3]->m_Channel, 5);
    // Motorola: (7 + 1) / 8 = 1. Intel: 16 / 8 + 1 = 3 and 63 / 8 + 1 = 8, with integer division.
    EXPECT_EQ(p.m_Items[0]->m_Start, 1);
    EXPECT_EQ(p.m_Items[1]->m_Start, 3);
    EXPECT_EQ(p.m_Items[2]->m_Start, 0); // (3 + 1) / 8: the card's rule, kept
    EXPECT_EQ(p.m_Items[3]->m_Start, 8);

    CDBCData_Q q;
    Parse(q, text);
    ASSERT_EQ(Names(q), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    // CAN-Q also keeps the 24-bit C, which takes channels 4 and 5 after B's 2 and 3. D and E
    // therefore move to 6 and 7.
    const int channels[] = {1, 2, 4, 6, 7};
    const int starts[] = {7, 16, 6, 3, 63};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(q.m_Items[i]->m_Channel, channels[i]) << i;
        EXPECT_EQ(q.m_Items[i]->m_Start, starts[i]) << i;
    }
}

// Lines that must not give a signal; each case is followed by a good signal
// of the same message, which must still be read with channel 1.
TEST(DbcReader, DroppedSignals)
{
    // A hexadecimal escape runs on as long as hexadecimal digits follow. Here a blank, "m" or ","
    // ends it, so take care when changing the character after one.
    const char* const bad[] = {
        " SG_ S : 0|8@2+ (1,0) [0|1] \"\" X",        // byte order 2
        " SG_ S : 0|8@1 (1,0) [0|1] \"\" X",         // no sign character
        " SG_ S : 0|8@1* (1,0) [0|1] \"\" X",        // unknown sign
        " SG_ S : 0|8@1+ (1,0) [0|1]",               // three tail tokens
        " SG_ S 0|8@1+ (1,0) [0|1] \"\" X",          // no ":"
        " SG_ : 0|8@1+ (1,0) [0|1] \"\" X",          // no name
        " SG_ S : 0|0@1+ (1,0) [0|1] \"\" X",        // bit length 0
        " SG_ S : 0|-8@1+ (1,0) [0|1] \"\" X",       // negative bit length
        " SG_ S : -1|8@1+ (1,0) [0|1] \"\" X",       // negative start bit
        " SG_ S : 0_8@1+ (1,0) [0|1] \"\" X",        // no "|"
        " SG_ S : 0|8+ (1,0) [0|1] \"\" X",          // no "@"
        " SG_ S : 0|8@1+ (1) [0|1] \"\" X",          // no offset
        " SG_ S : 0|8@1+ (1,0) [0] \"\" X",          // no maximum
        " SG_ S,T : 0|8@1+ (1,0) [0|1] \"\" X",      // "," in the name
        " SG_ S\x01 : 0|8@1+ (1,0) [0|1] \"\" X",    // control character in the name
        " SG_ S : 0|8@1+ (1,0) [0|1] \"k\x02m\" X",  // control character in the unit
        " SG_ S : 0|8@1+ (1\x7f,0) [0|1] \"\" X",    // control character in the factor
        "SG_MUL_VAL_ 1 S M 0-0;",                    // other keywords
        "SG_S : 0|8@1+ (1,0) [0|1] \"\" X",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        const std::string text = std::string("BO_ 1 M: 8 X\n") + line + "\n SG_ Good : 0|8@1+ (1,0) [0|1] \"\" X\n";
        CDBCData p;
        Parse(p, text);
        // Must be an ASSERT: the next line reads item 0, which does not exist if the good signal
        // was lost too.
        ASSERT_EQ(Names(p), std::vector<std::string>{"Good"});
        EXPECT_EQ(p.m_Items[0]->m_Channel, 1);
        CDBCData_Q q;
        Parse(q, text);
        EXPECT_EQ(Names(q), std::vector<std::string>{"Good"});
    }
}

// A factor, offset or limit that is not a finite number (1e999 reads as infinity) makes
// the signal invalid: it is left out, takes no channel number, and the database names
// its line; nothing of it could reach a card as "inf".
TEST(DbcReader, NonFiniteNumbersMakeTheSignalInvalid)
{
    // The second text only names the case in the trace output. The reader gives the same message
    // for each of these numbers.
    const struct {
        const char* line;
        const char* what;
    } bad[] = {
        {" SG_ F : 0|8@1+ (1e999,0) [0|1] \"\" X", "factor"},
        {" SG_ F : 0|8@1+ (1,-1e999) [0|1] \"\" X", "offset"},
        {" SG_ F : 0|8@1+ (1,0) [-1e999|1] \"\" X", "minimum"},
        {" SG_ F : 0|8@1+ (1,0) [0|1e400] \"\" X", "maximum"},
        {" SG_ F : 0|8@1+ (1,0) [0|nan] \"\" X", "not a number"},
        {" SG_ F : 0|8@1+ (inf,0) [0|1] \"\" X", "written infinity"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        const std::string text = std::string("VERSION \"\"\nBO_ 1 M: 8 X\n") + b.line +
                                 "\n SG_ Good : 8|8@1+ (0.5,0) [0|1] \"\" X\n";
        CDBCData p;
        Parse(p, text);
        ASSERT_EQ(Names(p), std::vector<std::string>{"Good"});
        EXPECT_EQ(p.m_Items[0]->m_Channel, 1);
        ASSERT_EQ(p.m_Invalid.size(), 1u);
        EXPECT_EQ(p.m_Invalid[0], "Line 3: signal F has a number that is not finite; it is not read.");
        CDBCData_Q q;
        Parse(q, text);
        EXPECT_EQ(Names(q), std::vector<std::string>{"Good"});
        ASSERT_EQ(q.m_Invalid.size(), 1u);
        EXPECT_NE(q.m_Invalid[0].find("Line 3: signal F"), std::string::npos);
    }
    // A file read gives the same, and a clean read clears the list.
    const fs::path file = fs::temp_directory_path() / ("qv_dbc_inf_" + std::to_string(::getpid()) + ".dbc");
    {
        // The stream lives in its own block, so that it is flushed and closed before Read opens
        // the file. Binary mode keeps the line ends as written.
        std::ofstream out(file, std::ios::binary);
        out << "BO_ 1 M: 8 X\n SG_ F : 0|8@1+ (1e999,0) [0|1] \"\" X\n";
    }
    CDBCData_Q q;
    // Read returns an error text, and an empty one means the file was read. A signal left out is
    // not a read error; it is reported only through m_Invalid.
    EXPECT_EQ(q.Read(file.string()), "");
    EXPECT_TRUE(q.m_Items.empty());
    ASSERT_EQ(q.m_Invalid.size(), 1u);
    EXPECT_NE(q.m_Invalid[0].find("Line 2"), std::string::npos);
    Parse(q, "BO_ 1 M: 8 X\n SG_ Good : 0|8@1+ (1,0) [0|1] \"\" X\n");
    EXPECT_TRUE(q.m_Invalid.empty());
    std::error_code ec;
    // With an error code remove does not throw, so a file that cannot be deleted does not fail the
    // test.
    fs::remove(file, ec);
}

// A BO_ line that cannot be used skips its signals instead of giving them to
// the message before it.
TEST(DbcReader, UnusableMessagesSkipTheirSignals)
{
    // An id must be an unsigned decimal or "0x" number within 32 bits; 99999999999 is above the
    // largest, 4294967295. A name, the ":" and a length above 0 are needed as well.
    const char* const bad[] = {
        "BO_ 12a M2: 8 X",         // id not a number
        "BO_ -5 M2: 8 X",          // signed id
        "BO_ 0x M2: 8 X",          // "0x" without digits
        "BO_ 99999999999 M2: 8 X", // beyond 32 bits
        "BO_ 7 M2 8 X",            // no ":"
        "BO_ 7: 8 X",              // no name
        "BO_ 7 M2:",               // no length
        "BO_ 7 M2: 0 X",           // length 0
        "BO_ 7 M2: -8 X",          // negative length
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        const std::string text = std::string("BO_ 1 M1: 8 X\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n") + line +
                                 "\n SG_ Lost : 0|8@1+ (1,0) [0|1] \"\" X\n"
                                 "BO_ 2 M3: 8 X\n SG_ B : 0|8@1+ (1,0) [0|1] \"\" X\n";
        CDBCData p;
        Parse(p, text);
        ASSERT_EQ(Names(p), (std::vector<std::string>{"A", "B"}));
        // B follows A directly with channel 2, so the skipped signal took no number. Its message
        // id "2" shows that the next usable BO_ line starts normal reading again.
        EXPECT_EQ(p.m_Items[1]->m_Channel, 2);
        EXPECT_EQ(p.m_Items[1]->m_MsgId, "2");
    }
    // Signals before the first message are skipped too.
    CDBCData p;
    Parse(p, " SG_ Early : 0|8@1+ (1,0) [0|1] \"\" X\nBO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n");
    EXPECT_EQ(Names(p), std::vector<std::string>{"A"});
}

TEST(DbcReader, MessageIdsAndKeywords)
{
    CDBCData_Q q;
    // Ids are kept as the file writes them, "0x1F0" included. 2147484160 is 0x80000200: bit 31
    // marks an extended id in DBC files, so the value needs the full unsigned 32-bit range.
    Parse(q, "\t BO_ 0x1F0 CRO: 8 X\n"          // hexadecimal id, indented line
             "BO_\t2147484160 DTO:8 X\n"        // tab after the key, extended id
             "BO_TX_BU_ 0x1F0 : X,Y;\n"         // not a message: CRO's signals go on
             "  SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n"
             "BO_ 5 CRO2: 8 X\n");
    // The name must be exactly CRO. CRO2 comes later in the text and does not replace this id.
    EXPECT_EQ(q.m_CroId, "0x1F0");
    EXPECT_EQ(q.m_DtoId, "2147484160");
    ASSERT_EQ(Names(q), std::vector<std::string>{"A"});
    // A belongs to DTO, the last BO_ line before it. The BO_TX_BU_ line between them starts with
    // the same letters but does not change the current message.
    EXPECT_EQ(q.m_Items[0]->m_MsgId, "2147484160");
}

TEST(DbcReader, MultiplexerUnitAndScalingTexts)
{
    // "M" alone marks the multiplexer itself and gives no value; "m3" gives "3", and "m12M", which
    // is both, gives "12". The ":" in the unit of A must not be taken for the one that ends the
    // name.
    const std::string text = "BO_ 1 M: 8 X\n"
                             " SG_ Sel M : 0|8@1+ (1,0) [0|3] \"\" X\n"
                             " SG_ A m3 : 8|8@1+ (0.00390625,-1.5) [-1.5|2.5] \"m:s\" X\n"
                             " SG_ B m12M : 16|8@1+ (1,0) [0|1] \"a,b\" X\n"
                             " SG_ C : 24|8@1+ (1,0) [0|1] \"deg C\" X\n";
    CDBCData_Q q;
    Parse(q, text);
    ASSERT_EQ(Names(q), (std::vector<std::string>{"Sel", "A", "B", "C"}));
    EXPECT_EQ(q.m_Items[0]->m_MuxId, "-1");
    EXPECT_EQ(q.m_Items[1]->m_MuxId, "3");
    EXPECT_EQ(q.m_Items[2]->m_MuxId, "12");
    EXPECT_EQ(q.m_Items[1]->m_Factor, "0.00390625");
    EXPECT_EQ(q.m_Items[1]->m_Offset, "-1.5");
    EXPECT_EQ(q.m_Items[1]->m_Unit, "m:s");
    // The item text form separates its fields with ",", so a comma in a unit is replaced by a
    // blank when it is read.
    EXPECT_EQ(q.m_Items[2]->m_Unit, "a b");
    EXPECT_EQ(q.m_Items[3]->m_Unit, "deg C");
    EXPECT_DOUBLE_EQ(q.m_Items[1]->m_Min, -1.5);
    EXPECT_DOUBLE_EQ(q.m_Items[1]->m_Max, 2.5);

    CDBCData p;
    Parse(p, text);
    ASSERT_EQ(p.m_Items.size(), 4u);
    EXPECT_EQ(p.m_Items[0]->m_MuxId, "");
    EXPECT_DOUBLE_EQ(p.m_Items[1]->m_Factor, 0.00390625);
    EXPECT_DOUBLE_EQ(p.m_Items[1]->m_Offset, -1.5);
}

// Every field of a signal, as both variants hold it.
template <class Data>
std::vector<std::string> Fields(const Data& db)
{
    std::vector<std::string> out;
    for (const auto& item : db.m_Items) {
        std::ostringstream s;
        // 17 significant digits tell any two different doubles apart, so unequal limits cannot
        // print alike.
        s.precision(17);
        // GetText leaves out the message name and the limits, so they are added here. For CAN-P it
        // rounds factor and offset to three decimals, so differences below that do not show in
        // this comparison.
        s << item->GetText() << '|' << item->m_MsgName << '|' << item->m_Min << '|' << item->m_Max;
        out.push_back(s.str());
    }
    return out;
}

// The usual spelling of a signal and spellings that are read the same way but
// leave the usual form (doubled brackets and quotes, further pieces, long
// runs of zeros, multi-byte text, tabs between the fields) give equal signals
// under both code page kinds.
TEST(DbcReader, UsualAndUnusualSpellingsReadAlike)
{
    struct SCase {
        const char* usual;
        const char* unusual;
    };
    // Only the first two pieces in the round and square brackets count: "(1e-3,+2.5,7)" reads like
    // "(1e-3,+2.5)", and "[0|1|]" like "[0|1]". In the same way "m1,9" gives the multiplexer value
    // of "m1".
    const SCase cases[] = {
        {" SG_ S : 7|16@0+ (0.1,-40) [-40|6513.5] \"degC\" X",
         " SG_ S : 7|16@0+ ((0.1,-40)) [[-40|6513.5]] \"\"degC\"\" X"},
        {" SG_ S m1 : 0|8@1- (1e-3,+2.5) [-1.5E+2|.5] \"a,b c\" X Y",
         " SG_  S  m1,9  :  0000000000|0008@1- (1e-3,+2.5,7) [-1.5E+2|.5|9] \"a,b c\" X Y"},
        {" SG_ S M : 8|32@1+ (2,0) [0|0] \"\"", "\t SG_\tS  M:8|32@1+  (2,0,) [0|0]   \"\" X"},
        {" SG_ S : 0|8@1+ (1,0) [0|1] \"m:s\" X", " SG_ S:0|8@1+ (1,0) [0|1|] \"m:s\""},
        {" SG_ S : 63|12@0- (-0.5,1) [0|1] \"\" X", " SG_ S : 63|12@0- (-0.5,1) [0|1] \"\"\"\" X"},
    };
    for (CodePage cp : {CodePage::Cp932, CodePage::SingleByte}) {
        // The code page is a setting outside the test, so the old one is remembered and put back
        // for whatever runs later.
        const CodePage saved = GetNarrowCodePage();
        SetNarrowCodePage(cp);
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.unusual);
            const std::string head = "BO_ 10 M: 8 X\n";
            CDBCData p1, p2;
            Parse(p1, head + c.usual + "\n");
            Parse(p2, head + c.unusual + "\n");
            // Without this check two empty lists would also compare as equal, and a spelling that
            // neither form can read would pass.
            ASSERT_EQ(p1.m_Items.size(), 1u);
            EXPECT_EQ(Fields(p1), Fields(p2));
            CDBCData_Q q1, q2;
            Parse(q1, head + c.usual + "\n");
            Parse(q2, head + c.unusual + "\n");
            ASSERT_EQ(q1.m_Items.size(), 1u);
            EXPECT_EQ(Fields(q1), Fields(q2));
        }
        // Multi-byte text (a Kanji name, a unit with a lead byte before "|")
        // next to the usual form.
        const std::string head = "BO_ 10 M: 8 X\n";
        CDBCData_Q q;
        // In code page 932 the byte 0x7c, which is "|" in ASCII, can be the second half of a
        // character. A search for "|" byte by byte could split such text, so name and unit must
        // come back unchanged. The second signal has these bytes after its unit, where they must
        // not affect it.
        Parse(q, head + " SG_ \x93\x7c : 0|8@1+ (1,0) [0|1] \"\x83\x7c\" X\n"
                        " SG_ T : 8|8@1+ (1,0) [0|1] \"V\" \x93\x7c\n");
        ASSERT_EQ(q.m_Items.size(), 2u);
        EXPECT_EQ(q.m_Items[0]->m_Name, "\x93\x7c");
        EXPECT_EQ(q.m_Items[0]->m_Unit, "\x83\x7c");
        EXPECT_EQ(q.m_Items[1]->m_Unit, "V");
        SetNarrowCodePage(saved);
    }
}

TEST(DbcReader, ValueTypeMakesFloat32WithoutRenumbering)
{
    // The value types come after all the signals, when channels are already given. A of message 1
    // becomes a float although it has 16 bits, and keeps its single channel, so B stays at 2.
    const std::string text = "BO_ 1 M: 8 X\n"
                             " SG_ A : 0|16@1+ (1,0) [0|1] \"\" X\n"
                             " SG_ B : 16|16@1+ (1,0) [0|1] \"\" X\n"
                             "BO_ 2 N: 8 X\n"
                             " SG_ A : 0|32@1+ (1,0) [0|1] \"\" X\n"
                             "SIG_VALTYPE_ 1 A : 1;\n"
                             "SIG_VALTYPE_  2\tA : 2;\n" // any value type, any white space
                             "SIG_VALTYPE_ 1\n"          // one field: ignored
                             "SIG_VALTYPE_ 01 B : 1;\n"; // ids compare as texts
    CDBCData p;
    Parse(p, text);
    ASSERT_EQ(p.m_Items.size(), 3u);
    EXPECT_EQ(p.m_Items[0]->m_DataType, DbcFloat32);
    // "01" is the same number as "1" but not the same text, so B of message 1 keeps its integer
    // type.
    EXPECT_EQ(p.m_Items[1]->m_DataType, DbcUInt16);
    EXPECT_EQ(p.m_Items[2]->m_DataType, DbcFloat32);
    EXPECT_EQ(p.m_Items[0]->m_Channel, 1);
    EXPECT_EQ(p.m_Items[1]->m_Channel, 2);
    // A and B of message 1 took one channel each when they were read, so this signal gets 3.
    // Numbering goes on across messages.
    EXPECT_EQ(p.m_Items[2]->m_Channel, 3);
}

TEST(DbcReader, EmptyAndForeignInputGiveAnEmptyList)
{
    CDBCData p;
    // Old contents show that an empty input still counts as read and clears the database, unlike a
    // file that cannot be opened.
    p.m_CroId = "old";
    p.m_Items.push_back(std::make_unique<CDBCItem>());
    std::vector<std::string> none;
    EXPECT_TRUE(p.ParseLines(none));
    EXPECT_TRUE(p.m_Items.empty());
    EXPECT_EQ(p.m_CroId, "");
    // The bare keywords have no fields after them, so they give neither a message nor a signal,
    // and the parse still succeeds.
    Parse(p, "Material Parameter File\nTitle\nBO_\nSG_\n\n");
    EXPECT_TRUE(p.m_Items.empty());
}

// A realistic database read from disk through CTextFile::Read.
TEST(DbcReader, RealisticFileThroughTextFile)
{
    const std::string path = (fs::path(QV_MODEL_FIXTURES) / "vehicle_body.dbc").string();
    struct SRow {
        const char* name;
        int chP, startP, typeP; // chP 0: dropped by CAN-P
        int chQ, startQ, typeQ;
        const char* mux;
    };
    // The 32-bit types account for the gaps. In CAN-P Energy takes channels 5 and 6 and Ratio 8
    // and 9; in CAN-Q Counter takes 5 and 6, Energy 7 and 8, and Ratio 10 and 11. Start positions
    // follow the rules above: Motorola bit 15 is byte 2, Intel bit 120 is byte 16.
    const SRow rows[] = {
        {"DoorFL", 1, 1, DbcInt16, 1, 0, DbcUInt16, ""},
        {"DoorFR", 2, 1, DbcInt16, 2, 1, DbcUInt16, ""},
        {"InteriorTemp", 3, 2, DbcInt16, 3, 15, DbcInt16, ""},
        {"Humidity", 4, 3, DbcInt16, 4, 16, DbcUInt16, ""},
        {"Counter", 0, 0, 0, 5, 0, DbcUInt32, ""},
        {"Energy", 5, 4, DbcInt32, 7, 24, DbcInt32, ""},
        {"Mode", 7, 16, DbcInt16, 9, 120, DbcUInt16, "2"},
        {"Ratio", 8, 17, DbcFloat32, 10, 128, DbcFloat32, "2"},
        {"Level", 10, 21, DbcUInt16, 12, 160, DbcUInt16, ""},
        {"Lock", 11, 1, DbcInt16, 13, 0, DbcUInt16, ""},
    };
    CDBCData p;
    ASSERT_EQ(p.Read(path), "");
    CDBCData_Q q;
    ASSERT_EQ(q.Read(path), "");
    // CAN-P needs its own index, because rows it drops move on in q but not in p.
    std::size_t np = 0;
    ASSERT_EQ(q.m_Items.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const SRow& r = rows[i];
        SCOPED_TRACE(r.name);
        const CDBCItem_Q& iq = *q.m_Items[i];
        EXPECT_EQ(iq.m_Name, r.name);
        EXPECT_EQ(iq.m_Channel, r.chQ);
        EXPECT_EQ(iq.m_Start, r.startQ);
        EXPECT_EQ(iq.m_DataType, r.typeQ);
        // The table holds the CAN-P form, an empty text for no multiplexer value; CAN-Q writes
        // that as "-1".
        EXPECT_EQ(iq.m_MuxId, *r.mux ? r.mux : "-1");
        if (!r.chP) {
            EXPECT_EQ(Find(p, r.name), nullptr);
            continue;
        }
        ASSERT_LT(np, p.m_Items.size());
        const CDBCItem& ip = *p.m_Items[np++];
        EXPECT_EQ(ip.m_Name, r.name);
        EXPECT_EQ(ip.m_Channel, r.chP);
        EXPECT_EQ(ip.m_Start, r.startP);
        EXPECT_EQ(ip.m_DataType, r.typeP);
        EXPECT_EQ(ip.m_MuxId, r.mux);
    }
    // All rows are used up, so this shows that p holds no signal beyond the table.
    EXPECT_EQ(np, p.m_Items.size());
    EXPECT_EQ(p.m_CroId, "");

    const CDBCItem& temp = *Find(p, "InteriorTemp");
    EXPECT_EQ(temp.m_Unit, "\x81\x8e"); // code-page bytes kept as read
    EXPECT_EQ(temp.m_ByteOrder, 0);
    EXPECT_DOUBLE_EQ(temp.m_Factor, 0.0625);
    EXPECT_DOUBLE_EQ(temp.m_Offset, -40.0);
    EXPECT_DOUBLE_EQ(temp.m_Max, 215.9375);
    const CDBCItem& energy = *Find(p, "Energy");
    EXPECT_EQ(energy.m_MsgId, "2147484160");
    EXPECT_EQ(energy.m_MsgName, "DiagExtended");
    // 64 bytes is the longest CAN FD message, so lengths above the 8 of classic CAN must be read
    // too.
    EXPECT_EQ(energy.m_MsgLength, 64);
    EXPECT_EQ(Find(p, "Ratio")->m_Unit, "m:s avg");
    EXPECT_EQ(Find(p, "Lock")->m_MsgName, "DoorLock");
    EXPECT_EQ(Find(q, "Level")->m_Factor, "0.0001");
    // CAN-P writes factors with three decimals, and 0.0001 would become "0.000", which scales
    // every value to zero. CAN-Q keeps the text and does not lose it.
    EXPECT_TRUE(Find(p, "Level")->FactorRoundsToZero());
}

// Reading the file in one pass gives what ParseLines gives for its lines; a
// file that cannot be read leaves the database as it was.
TEST(DbcReader, FileReadAgreesWithParseLines)
{
    const std::string path = (fs::path(QV_MODEL_FIXTURES) / "vehicle_body.dbc").string();
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(path, lines), "");
    CDBCData fromLines, fromFile;
    ASSERT_TRUE(fromLines.ParseLines(lines));
    ASSERT_EQ(fromFile.Read(path), "");
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(fromFile.m_Items.size(), fromLines.m_Items.size());
    for (std::size_t i = 0; i < fromFile.m_Items.size(); ++i)
        EXPECT_EQ(fromFile.m_Items[i]->GetText(), fromLines.m_Items[i]->GetText());

    CDBCData_Q q;
    // An id and an item put in beforehand show that a failed read does not clear the database
    // first.
    q.m_CroId = "kept";
    q.m_Items.push_back(std::make_unique<CDBCItem_Q>());
    const std::string missing = (fs::temp_directory_path() / "qv_no_such_file.dbc").string();
    const std::string err = q.Read(missing);
    EXPECT_NE(err.find("Cannot find this file."), std::string::npos);
    EXPECT_EQ(q.m_CroId, "kept");
    EXPECT_EQ(q.m_Items.size(), 1u);
}

// ---- item text forms ------------------------------------------------------------

TEST(DbcItemText, CanPForm)
{
    CDBCItem it;
    it.m_Channel = 4;
    it.m_MsgId = "100";
    it.m_MsgLength = 8;
    it.m_Start = 1;
    it.m_Sign = 0;
    it.m_BitLength = 16;
    it.m_ByteOrder = 0;
    it.m_Factor = 0.1;
    it.m_Offset = -40.0;
    it.m_Name = "Speed";
    it.m_Unit = "km/h";
    it.m_DataType = DbcUInt16;
    it.m_MsgName = "not written";
    it.m_Selected = 1;
    const std::string text = it.GetText();
    // The fields are channel, message id, multiplexer value, message length, start, sign, bit
    // length, byte order, factor, offset, name, unit and data type. The empty field after "100" is
    // the multiplexer value.
    EXPECT_EQ(text, "Ch4,100,,8,1,0,16,0,0.100,-40.000,Speed,km/h,1");

    CDBCItem back;
    ASSERT_TRUE(back.SetText(text));
    EXPECT_EQ(back.m_Channel, 4);
    EXPECT_EQ(back.m_MsgId, "100");
    EXPECT_EQ(back.m_MuxId, "");
    EXPECT_EQ(back.m_MsgLength, 8);
    EXPECT_EQ(back.m_Start, 1);
    EXPECT_EQ(back.m_Sign, 0);
    EXPECT_EQ(back.m_BitLength, 16);
    EXPECT_EQ(back.m_ByteOrder, 0);
    EXPECT_DOUBLE_EQ(back.m_Factor, 0.1);
    EXPECT_DOUBLE_EQ(back.m_Offset, -40.0);
    EXPECT_EQ(back.m_Name, "Speed");
    EXPECT_EQ(back.m_Unit, "km/h");
    EXPECT_EQ(back.m_DataType, DbcUInt16);
    // The message name and the selection are not part of the text, so an item read back has their
    // defaults, whatever the first item held.
    EXPECT_EQ(back.m_MsgName, "");
    EXPECT_EQ(back.m_Selected, 0);
    EXPECT_EQ(back.GetText(), text);

    // "%5.3f" pads to five characters and rounds.
    it.m_Factor = 0.0625;
    it.m_Offset = 12345.6789;
    // 0.0625 lies exactly between two results and goes to the even digit, 0.062. Five is only a
    // minimum width, so 12345.679 is not cut. Such a text does not give the original numbers back.
    EXPECT_EQ(it.GetText(), "Ch4,100,,8,1,0,16,0,0.062,12345.679,Speed,km/h,1");
}

TEST(DbcItemText, CanQFormKeepsNumberTexts)
{
    CDBCItem_Q it;
    // An offset such as "-1E+003" would change its spelling if it went through a number. Held as a
    // text it comes back exactly, and so does the hexadecimal id.
    ASSERT_TRUE(it.SetText("Ch12,0x1F0,3,64,7,1,24,1,0.00390625,-1E+003,Sig,V,2"));
    EXPECT_EQ(it.m_Channel, 12);
    EXPECT_EQ(it.m_MsgId, "0x1F0");
    EXPECT_EQ(it.m_MuxId, "3");
    EXPECT_EQ(it.m_MsgLength, 64);
    EXPECT_EQ(it.m_Start, 7);
    EXPECT_EQ(it.m_Factor, "0.00390625");
    EXPECT_EQ(it.m_Offset, "-1E+003");
    EXPECT_EQ(it.m_DataType, DbcInt32);
    EXPECT_EQ(it.GetText(), "Ch12,0x1F0,3,64,7,1,24,1,0.00390625,-1E+003,Sig,V,2");

    CDBCItem_Q fresh;
    // A new item is not all zeros: it has no multiplexer value ("-1"), is signed, and scales by
    // 1.0 with offset 0.0, so values pass unchanged.
    EXPECT_EQ(fresh.GetText(), "Ch0,,-1,0,0,1,0,0,1.0,0.0,,,0");
}

TEST(DbcItemText, SetTextFieldRules)
{
    struct SCase {
        const char* text;
        bool ok;
        int channel;
    };
    // At least 13 fields are needed and further ones are ignored. The "Ch" before the number may
    // be missing, and "Channel" has no number after "Ch", which gives 0.
    const SCase cases[] = {
        {"Ch12,1,,8,0,1,8,1,1.000,0.000,S,,0", true, 12},
        {"Ch3,1,,8,0,1,8,1,1.000,0.000,S,,0,extra,fields", true, 3},
        {"12,1,,8,0,1,8,1,1.000,0.000,S,,0", true, 12},
        {"Channel,1,,8,0,1,8,1,1.000,0.000,S,,0", true, 0},
        {"Ch1,1,,8,0,1,8,1,1.000,0.000,S,0", false, 99}, // 12 fields
        {"", false, 99},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CDBCItem p;
        // Preset values show that a text with too few fields is refused before anything is stored,
        // so the item is never half filled.
        p.m_Channel = 99;
        p.m_Name = "keep";
        EXPECT_EQ(p.SetText(c.text), c.ok);
        EXPECT_EQ(p.m_Channel, c.channel);
        EXPECT_EQ(p.m_Name, c.ok ? "S" : "keep");
        CDBCItem_Q q;
        q.m_Channel = 99;
        EXPECT_EQ(q.SetText(c.text), c.ok);
        EXPECT_EQ(q.m_Channel, c.channel);
    }
}

TEST(DbcItemText, RecordFitAndZeroFactor)
{
    CDBCItem p;
    p.m_Name = "A";
    EXPECT_TRUE(p.TextsFitRecord());
    // A comma would split the unit into two fields and a carriage return could break the record's
    // line, so neither may be written. Bytes above 0x7f are ordinary code-page text and fit.
    p.m_Unit = "N,m";
    EXPECT_FALSE(p.TextsFitRecord());
    p.m_Unit = "N\r";
    EXPECT_FALSE(p.TextsFitRecord());
    p.m_Unit = "\x81\x8e";
    EXPECT_TRUE(p.TextsFitRecord());

    CDBCItem_Q q;
    EXPECT_TRUE(q.TextsFitRecord());
    // In CAN-Q the factor is a text too, so it can hold characters that break a record and has to
    // be checked like the name and unit.
    q.m_Factor = "1\n";
    EXPECT_FALSE(q.TextsFitRecord());

    const struct {
        double factor;
        bool zero;
    } cases[] = {{0.0001, true}, {-0.0004, true}, {0.0, false}, {0.001, false}, {0.0006, false}, {1.0, false}};
    // True only for a factor that is not zero but prints as "0.000": 0.0001 and -0.0004 do, while
    // 0.0006 rounds up to 0.001. A factor of exactly 0 loses nothing by rounding and is not
    // reported.
    for (const auto& c : cases) {
        p.m_Factor = c.factor;
        EXPECT_EQ(p.FactorRoundsToZero(), c.zero) << c.factor;
    }
}

TEST(DbcData, CopiesAreDeepAndClearResets)
{
    CDBCData_Q a;
    Parse(a, kFixture);
    // Set after Parse, which would put these members back to their defaults.
    a.m_Slot = 4;
    a.m_Ack = 1;
    a.m_Term = 1;
    a.m_BitRate = "500K";
    a.m_Items[0]->m_Selected = 1;
    CDBCData_Q b;
    b.Copy(a);
    EXPECT_EQ(b.m_Slot, 4);
    EXPECT_EQ(b.m_Ack, 1);
    EXPECT_EQ(b.m_Term, 1);
    EXPECT_EQ(b.m_BitRate, "500K");
    EXPECT_EQ(b.m_CroId, "1234");
    ASSERT_EQ(b.m_Items.size(), a.m_Items.size());
    EXPECT_EQ(b.m_Items[0]->m_Selected, 1);
    // Each database holds its own items, so a change in the copy must not reach the source.
    // Copying only the pointers would fail here.
    b.m_Items[0]->m_Name = "changed";
    EXPECT_EQ(a.m_Items[0]->m_Name, "Speed");
    // Clear gives the same defaults that a parse starts from: no slot, no acknowledge, "1M" and
    // empty ids. It empties only b, and a still has its four items.
    b.Clear();
    EXPECT_EQ(b.m_Slot, -1);
    EXPECT_EQ(b.m_Ack, 0);
    EXPECT_EQ(b.m_BitRate, "1M");
    EXPECT_EQ(b.m_CroId, "");
    EXPECT_TRUE(b.m_Items.empty());
    EXPECT_EQ(a.m_Items.size(), 4u);

    CDBCData p;
    Parse(p, kFixture);
    CDBCData p2;
    p2.Copy(p);
    p2.m_Items[0]->m_Factor = 9.0;
    EXPECT_DOUBLE_EQ(p.m_Items[0]->m_Factor, 0.1);
}

TEST(DbcData, ValueTypeNames)
{
    const char* const names[] = {"INT16", "UINT16", "INT32", "UINT32", "FLOAT32"};
    // The type codes are the indexes 0 to 4 of this table, so the order of the names must follow
    // the codes. Codes outside give an empty name, not a read beyond the table.
    for (int t = 0; t < 5; ++t) EXPECT_EQ(GetDbcValueTypeName(t), names[t]);
    EXPECT_EQ(GetDbcValueTypeName(-1), "");
    EXPECT_EQ(GetDbcValueTypeName(5), "");
    // A channel step counts 16-bit units, so the three 32-bit types take two. Code 5 is no type
    // and still gives 1.
    const int steps[] = {1, 1, 2, 2, 2, 1};
    for (int t = 0; t < 6; ++t) EXPECT_EQ(DbcChannelStep(t), steps[t]) << t;
}
