// DCD files: golden bytes of both variants, channel numbering written back,
// refused texts, the tag check and the reader's line rules.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "datafiles/DcdFile.h"
#include "tests/datafiles/DatafilesTestSupport.h"

using dftest::ReadBytes;
using dftest::WriteBytes;

namespace {

// Saves pages of signals as channel lists and reads them back, for the two variants tagged CAN_P
// and CAN_Q. Add and FillPagesP build the pages; the writer checks the texts, numbers the ticked
// signals across pages and stores each number in its item, and SaveDcdFile puts the same text on
// disk. The reader checks the tag first and replaces the caller's data just when it matches,
// collecting the id lines of all pages into two lists. A refused save must leave the items and the
// old file as they were.
class DcdFileTest : public dftest::ScratchTest {};

// Works for both item types. The reference stays valid through later calls, because the vector
// holds pointers and growing it does not move the items.
template <class Item>
Item& Add(std::vector<std::unique_ptr<Item>>& items, const char* name, int type, bool ticked)
{
    auto it = std::make_unique<Item>();
    it->m_Name = name;
    it->m_DataType = type;
    it->m_Selected = ticked ? 1 : 0;
    it->m_MsgId = "100";
    it->m_MsgLength = 8;
    // Relies on the order of the type constants: Int32, UInt32 and Float32 compare as at least
    // DbcInt32, the 16-bit types as less.
    it->m_BitLength = type >= DbcInt32 ? 32 : 16;
    // A value the numbering would not give here, so an item still holding 77 was not touched.
    it->m_Channel = 77;
    items.push_back(std::move(it));
    return *items.back();
}

// Page 0: INT16, (unticked INT32), FLOAT32, UINT16; page 1: nothing ticked.
void FillPagesP(CDBCData& p0, CDBCData& p1)
{
    p0.m_CroId = "1234";
    p0.m_DtoId = "1235";
    CDBCItem& speed = Add(p0.m_Items, "Speed", DbcInt16, true);
    speed.m_Factor = 0.1;
    speed.m_Unit = "km/h";
    speed.m_Start = 1;
    Add(p0.m_Items, "Skipped", DbcInt32, false);
    CDBCItem& big = Add(p0.m_Items, "Big", DbcFloat32, true);
    big.m_Factor = 0.5;
    big.m_Offset = -1.25;
    big.m_Start = 5;
    big.m_ByteOrder = 1;
    CDBCItem& rpm = Add(p0.m_Items, "Rpm", DbcUInt16, true);
    rpm.m_MuxId = "3";
    rpm.m_Sign = 0;
    rpm.m_Start = 7;
    Add(p1.m_Items, "Other", DbcUInt16, false);
}

// A row carries number, message id, mux id, message length, start, sign, bit length, byte order,
// factor, offset, name, unit and data type. Numbers start at 1 and a 32-bit signal takes two:
// Speed is 1, Big takes 2 and 3, so Rpm is 4, while the unticked Skipped uses none. Page 1 has no
// rows but keeps its id lines.
const char* const kGoldenP = "CAN_P\r\n"
                             "CRO0,1234\r\n"
                             "DTO0,1235\r\n"
                             "Ch1,100,,8,1,1,16,0,0.100,0.000,Speed,km/h,0\r\n"
                             "Ch2,100,,8,5,1,32,1,0.500,-1.250,Big,,4\r\n"
                             "Ch4,100,3,8,7,0,16,0,1.000,0.000,Rpm,,1\r\n"
                             "CRO1,\r\n"
                             "DTO1,\r\n";

} // namespace

TEST_F(DcdFileTest, CanPGoldenBytesAndNumbersWrittenBack)
{
    CDBCData p0, p1;
    FillPagesP(p0, p1);
    std::vector<CDBCData*> pages{&p0, &p1};

    std::ostringstream out;
    std::string refused = "x";
    ASSERT_TRUE(WriteDcd(out, pages, refused));
    EXPECT_EQ(refused, "");
    EXPECT_EQ(out.str(), kGoldenP);
    EXPECT_EQ(p0.m_Items[0]->m_Channel, 1);
    EXPECT_EQ(p0.m_Items[1]->m_Channel, 77); // unticked: unchanged
    EXPECT_EQ(p0.m_Items[2]->m_Channel, 2);
    EXPECT_EQ(p0.m_Items[3]->m_Channel, 4);
    EXPECT_EQ(p1.m_Items[0]->m_Channel, 77);

    // The items now hold 1, 2 and 4 from the first write; equal bytes show that numbering starts
    // afresh on a new save.
    ASSERT_EQ(SaveDcdFile(Path("a.dcd"), pages), "");
    EXPECT_EQ(ReadBytes(Path("a.dcd")), kGoldenP);
}

TEST_F(DcdFileTest, CanQGoldenBytesAndNumberingAcrossPages)
{
    CDBCData_Q p0, p1;
    p0.m_CroId = "0x7E0";
    CDBCItem_Q& a = Add(p0.m_Items, "A", DbcUInt32, true);
    // This variant keeps factor and offset as text; with the three decimals of CAN_P this one
    // would come out as 0.004.
    a.m_Factor = "0.00390625";
    a.m_Offset = "-40";
    a.m_Start = 12;
    Add(p1.m_Items, "B", DbcInt16, true).m_Unit = "\x81\x8e";
    Add(p1.m_Items, "C", DbcInt16, false);
    Add(p1.m_Items, "D", DbcInt32, true);
    std::vector<CDBCData_Q*> pages{&p0, &p1};
    ASSERT_EQ(SaveDcdFile(Path("q.dcd"), pages), "");
    // Numbering runs on across pages: A takes 1 and 2, B on the next page is 3, the unticked C
    // takes none and D starts at 4.
    EXPECT_EQ(ReadBytes(Path("q.dcd")), "CAN_Q\r\n"
                                        "CRO0,0x7E0\r\n"
                                        "DTO0,\r\n"
                                        "Ch1,100,-1,8,12,1,32,0,0.00390625,-40,A,,3\r\n"
                                        "CRO1,\r\n"
                                        "DTO1,\r\n"
                                        "Ch3,100,-1,8,0,1,16,0,1.0,0.0,B,\x81\x8e,0\r\n"
                                        "Ch4,100,-1,8,0,1,32,0,1.0,0.0,D,,2\r\n");
    EXPECT_EQ(p1.m_Items[2]->m_Channel, 4);

    std::vector<CDBCData_Q*> none;
    StringArray lines;
    std::string refused;
    ASSERT_TRUE(BuildDcdLines(none, lines, refused));
    EXPECT_EQ(lines, StringArray{"CAN_Q"});
    // A null page still holds its place and gives two id lines with empty ids. The element type of
    // the vector picks the tag.
    std::vector<CDBCData*> hole{nullptr};
    ASSERT_TRUE(BuildDcdLines(hole, lines, refused));
    EXPECT_EQ(lines, (StringArray{"CAN_P", "CRO0,", "DTO0,"}));
}

// A ticked signal whose texts would shift the fields refuses the whole save:
// nothing is numbered and the previous file stays.
TEST_F(DcdFileTest, TextsThatWouldShiftFieldsRefuseTheSave)
{
    const std::string path = Path("keep.dcd");
    WriteBytes(path, "previous");
    struct SCase {
        const char* name;
        const char* unit;
        const char* mux;
        bool ticked;
        bool ok;
    };
    const SCase cases[] = {
        {"Torque", "N,m", "", true, false},
        {"Torque", "Nm", "1,2", true, false},
        {"Torque", "N\rm", "", true, false},
        {"Torque", "N,m", "", false, true}, // unticked: not written
        {"Torque", "N m", "", true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + "|" + c.mux);
        CDBCData p0, p1;
        FillPagesP(p0, p1);
        // The bad signal comes last, on the second page, so the checks below fail if the writer
        // numbers or prints anything before it has looked at both pages.
        CDBCItem& t = Add(p1.m_Items, c.name, DbcInt16, c.ticked);
        t.m_Unit = c.unit;
        t.m_MuxId = c.mux;
        std::vector<CDBCData*> pages{&p0, &p1};
        std::ostringstream out;
        std::string refused;
        EXPECT_EQ(WriteDcd(out, pages, refused), c.ok);
        if (c.ok) continue;
        EXPECT_EQ(refused, "Torque");
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(p0.m_Items[0]->m_Channel, 77);
        const std::string err = SaveDcdFile(path, pages);
        EXPECT_EQ(err, DcdRefusalText("Torque"));
        EXPECT_NE(err.find("Torque"), std::string::npos);
        EXPECT_EQ(ReadBytes(path), "previous");
    }
    CDBCData p;
    // An id has no signal name, so the refusal names its line instead: DTO plus the page index.
    p.m_DtoId = "12\n";
    std::vector<CDBCData*> pages{&p};
    StringArray lines;
    std::string refused;
    EXPECT_FALSE(BuildDcdLines(pages, lines, refused));
    EXPECT_EQ(refused, "DTO0");
}

TEST(DcdFile, StreamFailureIsReported)
{
    CDBCData p0, p1;
    FillPagesP(p0, p1);
    std::vector<CDBCData*> pages{&p0, &p1};
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::string refused = "x";
    EXPECT_FALSE(WriteDcd(out, pages, refused));
    // False with an empty name means the stream failed; false with a name means a text was
    // refused.
    EXPECT_EQ(refused, "");
}

TEST(DcdFile, TagDecidesTheVariant)
{
    struct SCase {
        StringArray lines;
        DcdReadResult p, q;
    };
    // Blanks before the tag and text after it are accepted, but the letter case must match and the
    // tag must stand on the first line.
    const SCase cases[] = {
        {{"CAN_P"}, DcdReadResult::Ok, DcdReadResult::WrongTag},
        {{"  CAN_P"}, DcdReadResult::Ok, DcdReadResult::WrongTag},
        {{"\tCAN_P trailing\r"}, DcdReadResult::Ok, DcdReadResult::WrongTag},
        {{"CAN_Q"}, DcdReadResult::WrongTag, DcdReadResult::Ok},
        {{"can_p"}, DcdReadResult::WrongTag, DcdReadResult::WrongTag},
        {{"", "CAN_P"}, DcdReadResult::WrongTag, DcdReadResult::WrongTag},
        {{"CAN"}, DcdReadResult::WrongTag, DcdReadResult::WrongTag},
        {{}, DcdReadResult::Empty, DcdReadResult::Empty},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "(none)" : c.lines[0]);
        CDBCData p;
        // Old contents to tell a refused read, which must leave them, from a good one, which must
        // reset them even when the file has no rows.
        p.m_CroId = "old";
        p.m_Slot = 2;
        p.m_Items.push_back(std::make_unique<CDBCItem>());
        StringArray cro{"c"}, dto{"d"};
        EXPECT_EQ(ReadDcd(c.lines, p, cro, dto), c.p);
        if (c.p != DcdReadResult::Ok) {
            EXPECT_EQ(p.m_CroId, "old");
            EXPECT_EQ(p.m_Slot, 2);
            EXPECT_EQ(p.m_Items.size(), 1u);
            EXPECT_EQ(cro, StringArray{"c"});
            EXPECT_EQ(dto, StringArray{"d"});
        } else {
            EXPECT_EQ(p.m_CroId, "");
            EXPECT_EQ(p.m_Slot, -1);
            EXPECT_TRUE(p.m_Items.empty());
            EXPECT_TRUE(cro.empty());
        }
        CDBCData_Q q;
        EXPECT_EQ(ReadDcd(c.lines, q, cro, dto), c.q);
    }
}

TEST(DcdFile, ReaderLineRules)
{
    const StringArray lines = {
        "CAN_P",
        "CRO0,1234",
        "DTO0,1235,ignored",
        "CRO1",                                          // no ",": skipped
        "CRO1,",                                         // empty id kept
        "Ch12,100,,8,1,1,16,0,0.100,0.000,Speed,km/h,0",
        "",                                              // blank: dropped
        "Ch13,100,,8,1,1,16,0,0.100,0.000,Short,km/h",   // 12 fields: dropped
        "x7,200,2,8,3,0,32,1,2.500,-1.000,Wide,V,3,more",
        "CROSS,77",                                      // any line beginning "CRO"
    };
    CDBCData p;
    StringArray cro, dto;
    ASSERT_EQ(ReadDcd(lines, p, cro, dto), DcdReadResult::Ok);
    // CRO1 without a comma gives no entry, whereas CRO1 with one gives an empty entry, so the list
    // can be shorter than the number of CRO lines.
    EXPECT_EQ(cro, (StringArray{"1234", "", "77"}));
    EXPECT_EQ(dto, StringArray{"1235"});
    // The page takes the first id, not the last, which would be 77 here.
    EXPECT_EQ(p.m_CroId, "1234");
    EXPECT_EQ(p.m_DtoId, "1235");
    // Thirteen fields are the minimum: the row with 12 is dropped, and the one with 14 loses its
    // extra field.
    ASSERT_EQ(p.m_Items.size(), 2u);
    EXPECT_EQ(p.m_Items[0]->m_Channel, 12);
    EXPECT_EQ(p.m_Items[0]->m_Name, "Speed");
    EXPECT_DOUBLE_EQ(p.m_Items[0]->m_Factor, 0.1);
    // The number is read from x7, so a row need not begin with Ch.
    EXPECT_EQ(p.m_Items[1]->m_Channel, 7);
    EXPECT_EQ(p.m_Items[1]->m_MuxId, "2");
    EXPECT_EQ(p.m_Items[1]->m_DataType, DbcUInt32);
    EXPECT_DOUBLE_EQ(p.m_Items[1]->m_Offset, -1.0);

    // Line ends left on the lines (a file split at LF only) read the same.
    StringArray crlf;
    // The blank line becomes a lone CR here and must still be dropped.
    for (const std::string& l : lines) crlf.push_back(l + "\r");
    CDBCData p2;
    ASSERT_EQ(ReadDcd(crlf, p2, cro, dto), DcdReadResult::Ok);
    ASSERT_EQ(p2.m_Items.size(), 2u);
    EXPECT_EQ(p2.m_Items[1]->GetText(), p.m_Items[1]->GetText());
    EXPECT_EQ(cro, (StringArray{"1234", "", "77"}));

    // No id lines: the ids stay empty.
    CDBCData_Q q;
    ASSERT_EQ(ReadDcd(StringArray{"CAN_Q", "Ch1,1,,8,0,1,8,1,0.5,1e3,S,,0"}, q, cro, dto), DcdReadResult::Ok);
    EXPECT_EQ(q.m_CroId, "");
    EXPECT_TRUE(cro.empty());
    ASSERT_EQ(q.m_Items.size(), 1u);
    EXPECT_EQ(q.m_Items[0]->m_Offset, "1e3");
}

TEST_F(DcdFileTest, SavedFilesReadBack)
{
    CDBCData p0, p1;
    FillPagesP(p0, p1);
    std::vector<CDBCData*> pages{&p0, &p1};
    ASSERT_EQ(SaveDcdFile(Path("p.dcd"), pages), "");
    // The same content with LF line ends reads the same.
    std::string lf = ReadBytes(Path("p.dcd"));
    for (std::size_t i; (i = lf.find('\r')) != std::string::npos;) lf.erase(i, 1);
    WriteBytes(Path("lf.dcd"), lf);

    for (const char* name : {"p.dcd", "lf.dcd"}) {
        SCOPED_TRACE(name);
        CDBCData back;
        StringArray cro, dto;
        std::string error = "x";
        ASSERT_EQ(ReadDcdFile(Path(name), back, cro, dto, error), DcdReadResult::Ok);
        EXPECT_EQ(cro, (StringArray{"1234", ""}));
        EXPECT_EQ(dto, (StringArray{"1235", ""}));
        EXPECT_EQ(back.m_CroId, "1234");
        // Three rows for four signals: the unticked Skipped is not in the file, so from index 1
        // the item read back pairs with the next one in p0.
        ASSERT_EQ(back.m_Items.size(), 3u);
        EXPECT_EQ(back.m_Items[0]->GetText(), p0.m_Items[0]->GetText());
        EXPECT_EQ(back.m_Items[1]->GetText(), p0.m_Items[2]->GetText());
        EXPECT_EQ(back.m_Items[2]->GetText(), p0.m_Items[3]->GetText());
    }

    CDBCData_Q q;
    StringArray cro, dto;
    std::string error;
    EXPECT_EQ(ReadDcdFile(Path("p.dcd"), q, cro, dto, error), DcdReadResult::WrongTag);
    WriteBytes(Path("empty.dcd"), "");
    EXPECT_EQ(ReadDcdFile(Path("empty.dcd"), q, cro, dto, error), DcdReadResult::Empty);
    EXPECT_EQ(ReadDcdFile(Path("missing.dcd"), q, cro, dto, error), DcdReadResult::FileError);
    EXPECT_NE(error.find("Cannot find this file."), std::string::npos);
}
