// Slot info, level triggers, monitor conditions and display scales.
#include <gtest/gtest.h>

#include "model/CMonitorCh.h"
#include "model/CScale.h"
#include "model/CSlotInfo.h"
#include "model/CTrgCh.h"

// Format needs both a part number and a type other than 0. If either is lacking the result is
// empty, not a partial record.
TEST(SlotInfo, EmptySlotFormatsAsNothing) {
    CSlotInfo s;
    EXPECT_EQ(s.Format(), "");
    s.m_PartNo = "X";
    EXPECT_EQ(s.Format(), ""); // type 0
    s.m_Type = 3;
    s.m_PartNo.clear();
    EXPECT_EQ(s.Format(), "");
}

TEST(SlotInfo, FormatParseRoundTrip) {
    CSlotInfo s;
    s.m_PartNo = "DCV-580";
    s.m_Type = 3;
    s.m_ChCount = 4;
    s.m_SlotId = 12345;
    s.m_RangeList = {"10V", "1V"};
    s.m_BofList = {"ON", "OFF"};
    const std::string text = s.Format();
    // The slot id follows the channel count after "|", and list entries are joined with "|" as
    // well. The filter list is empty, so its key is left out altogether.
    EXPECT_EQ(text, " DCV-580,3,4|12345,RANGE=10V|1V,BOF=ON|OFF");

    CSlotInfo t;
    // The text has no FILTER key, so this entry shows that Parse empties lists the text does not
    // name.
    t.m_FilterList = {"stale"};
    t.Parse(text.substr(1)); // the reader removes the blank after the slot number
    EXPECT_EQ(t.m_PartNo, "DCV-580");
    EXPECT_EQ(t.m_Type, 3);
    EXPECT_EQ(t.m_ChCount, 4);
    EXPECT_EQ(t.m_SlotId, 12345);
    EXPECT_EQ(t.m_RangeList, s.m_RangeList);
    EXPECT_TRUE(t.m_FilterList.empty());
    EXPECT_EQ(t.m_BofList, s.m_BofList);
    EXPECT_EQ(t.Format(), text);
}

TEST(SlotInfo, ParseNeedsThreeFields) {
    CSlotInfo s;
    s.m_PartNo = "old";
    s.m_Type = 9;
    // Two fields are too few. The slot ends up empty instead of keeping the old part number and
    // type 9.
    s.Parse("PN,3");
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.m_Type, 0);
    // The blank before FILTER is skipped and the unknown key JUNK is ignored. Without "|" after
    // the channel count the slot id is 0.
    s.Parse("PN,5,2, FILTER=a|b,JUNK=1");
    EXPECT_EQ(s.m_ChCount, 2);
    EXPECT_EQ(s.m_SlotId, 0);
    EXPECT_EQ(s.m_FilterList, (std::vector<std::string>{"a", "b"}));
}

TEST(SlotInfo, FrequencyToVoltageRangesByGroup) {
    CSlotInfo s;
    // For this type 5 card the range list mixes group labels with the ranges that follow them. The
    // channel index selects a label, and the ranges up to the next label are returned without the
    // label itself.
    s.Parse("FV,5,4|1,RANGE=CH1|10Hz|100Hz|CH2|20Hz|CH3|30Hz|300Hz|CH5|50Hz|CH6|60Hz");
    std::vector<std::string> out;
    s.GetChannelRanges(0, out);
    EXPECT_EQ(out, (std::vector<std::string>{"10Hz", "100Hz"}));
    // The same vector is passed again, so each call must replace its contents rather than append.
    s.GetChannelRanges(1, out); // group "2"
    EXPECT_EQ(out, (std::vector<std::string>{"20Hz"}));
    s.GetChannelRanges(2, out); // group "3"
    EXPECT_EQ(out, (std::vector<std::string>{"30Hz", "300Hz"}));
    s.GetChannelRanges(3, out); // group "5"
    EXPECT_EQ(out, (std::vector<std::string>{"50Hz"}));
    s.GetChannelRanges(9, out); // group "17": none
    EXPECT_TRUE(out.empty());
}

TEST(SlotInfo, OtherCardsGetTheWholeRangeList) {
    CSlotInfo s;
    // With type 18, index 8 still gets the whole list and index 9 gets nothing; the type 3 card
    // below gets its list even at index 9, beyond its channel count of 2.
    s.Parse("X,18,12|7,RANGE=a|b");
    std::vector<std::string> out;
    s.GetChannelRanges(8, out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    s.GetChannelRanges(9, out);
    EXPECT_TRUE(out.empty());
    s.Parse("X,3,2,RANGE=a|b");
    s.GetChannelRanges(9, out);
    EXPECT_EQ(out.size(), 2u);
    CSlotInfo empty;
    out = {"stale"};
    empty.GetChannelRanges(0, out);
    EXPECT_TRUE(out.empty());
}

TEST(TrgCh, Kinds) {
    const double six = 6, four = 4;
    // An edge trigger needs a sample on the other side of the level first. Starting at 6 with
    // level 5 never fires, while 4 followed by 6 does.
    CTrgCh up(0, CTrgCh::UP, 5);
    EXPECT_FALSE(up.Check(&six, 1));
    EXPECT_FALSE(up.Check(&six, 1));
    CTrgCh up2(0, CTrgCh::UP, 5);
    EXPECT_FALSE(up2.Check(&four, 1));
    EXPECT_TRUE(up2.Check(&six, 1));
    EXPECT_TRUE(up2.Check(&six, 1)); // keeps firing

    CTrgCh down(0, CTrgCh::DOWN, 5);
    EXPECT_FALSE(down.Check(&six, 1));
    EXPECT_TRUE(down.Check(&four, 1));

    const double row[2] = {0, -7};
    // ABS needs no earlier sample: the value -7 at index 1 fires at once for level -7, but does
    // not reach 7.5.
    CTrgCh abs(1, CTrgCh::ABS, -7);
    EXPECT_TRUE(abs.Check(row, 2));
    CTrgCh abs2(1, CTrgCh::ABS, 7.5);
    EXPECT_FALSE(abs2.Check(row, 2));

    // The index must lie within the row. Index 2 of two values and index -1 give no trigger.
    CTrgCh outside(2, CTrgCh::ABS, 0);
    EXPECT_FALSE(outside.Check(row, 2));
    CTrgCh negative(-1, CTrgCh::ABS, 0);
    EXPECT_FALSE(negative.Check(row, 2));
    CTrgCh other(0, 9, 0);
    EXPECT_FALSE(other.Check(row, 2));
}

TEST(MonitorCh, RunLengthNeedsRunPlusOneHolds) {
    // Kind 3 is "Data >= X" with X = 10. With a run length of 2 the third hold in a row is the
    // first to give true, and one miss starts the count again. A run length of 0 fires on the
    // first hold.
    CMonitorCh m(1, "ch", 0, 3, 10.0, 0.0, 0, 0);
    const double hit = 11, miss = 9;
    EXPECT_FALSE(m.Evaluate(&hit, 1, 2));
    EXPECT_FALSE(m.Evaluate(&hit, 1, 2));
    EXPECT_TRUE(m.Evaluate(&hit, 1, 2));
    EXPECT_TRUE(m.Evaluate(&hit, 1, 2));
    EXPECT_FALSE(m.Evaluate(&miss, 1, 2));
    EXPECT_FALSE(m.Evaluate(&hit, 1, 2));
    EXPECT_FALSE(m.Evaluate(&hit, 1, 2));
    EXPECT_TRUE(m.Evaluate(&hit, 1, 2));
    CMonitorCh now(1, "ch", 0, 3, 10.0, 0.0, 0, 0);
    EXPECT_TRUE(now.Evaluate(&hit, 1, 0));
}

TEST(MonitorCh, LatchedKinds) {
    CMonitorCh k6(1, "", 0, 6, 10.0, 5.0, 0, 0);
    const double v12 = 12, v3 = 3, v7 = 7;
    // 12 reaches X = 10 and only latches; 3, below Y = 5, then fires. The run length of 5 does not
    // delay this kind.
    EXPECT_FALSE(k6.Evaluate(&v12, 1, 5));
    EXPECT_TRUE(k6.Evaluate(&v3, 1, 5));
    EXPECT_FALSE(k6.Evaluate(&v7, 1, 5));
    CMonitorCh k7(1, "", 0, 7, 10.0, 5.0, 0, 0);
    const double v8 = 8, v6 = 6, v4 = 4;
    EXPECT_FALSE(k7.Evaluate(&v12, 1, 0)); // 12 > X: no latch
    EXPECT_FALSE(k7.Evaluate(&v8, 1, 0));  // latch
    // After the latch at 8, 6 is above Y = 5 and fires; 4 is not.
    EXPECT_TRUE(k7.Evaluate(&v6, 1, 0));
    EXPECT_FALSE(k7.Evaluate(&v4, 1, 0));
    // A copy starts with a fresh latch.
    CMonitorCh copy(k7);
    EXPECT_EQ(copy.m_Latch, 0);
    EXPECT_EQ(copy.m_RunCount, -1);
    EXPECT_EQ(copy.m_DataIndex, 0);
}

TEST(MonitorCh, KindTable) {
    struct Case {
        int kind;
        double v;
        bool want;
    } cases[] = {
        {0, 0, true},  {0, 1, false}, {1, 1, true},  {1, 0, false}, {2, 1, true},   {2, 2, false},
        {3, 2, true},  {3, 1, false}, {4, 2, true},  {4, 5, false}, {4, 1.5, false}, {5, 1, true},
        {5, 5, true},  {5, 3, false}, {8, 0, false},
    };
    for (const Case& c : cases) {
        CMonitorCh m(1, "", 0, c.kind, 2.0, 5.0, 0, 0);
        EXPECT_EQ(m.Evaluate(&c.v, 1, 0), c.want) << "kind " << c.kind << " v " << c.v;
    }
    // Value 0 would satisfy kind 0, so the false result comes from the data index of -1.
    CMonitorCh unresolved(1, "", -1, 0, 0, 0, 0, 0);
    const double zero = 0;
    EXPECT_FALSE(unresolved.Evaluate(&zero, 1, 0));
}

TEST(MonitorCh, Texts) {
    CMonitorCh m(25, "sig", -1, 2, 1.23456, -0.5, 1, 3);
    EXPECT_EQ(m.GetXText(), "1.235");
    EXPECT_EQ(m.GetYText(), "-0.500");
    EXPECT_EQ(m.GetCondText(), "Data < X ");
    // A text must match an entry exactly. A match returns 1 and stores its index as the kind;
    // otherwise the result is 0 and the kind stays.
    EXPECT_EQ(m.SetCondText("Data >= X "), 1);
    EXPECT_EQ(m.m_Kind, 3);
    EXPECT_EQ(m.SetCondText("Data >= X"), 0); // the trailing blank matters
    EXPECT_EQ(m.m_Kind, 3);
    EXPECT_EQ(m.SetCondText("Data <= X -> Data > Y"), 1);
    EXPECT_EQ(m.m_Kind, 7);
    m.m_Kind = 8;
    EXPECT_EQ(m.GetCondText(), "");
    EXPECT_STREQ(CMonitorCh::kCondTexts[5], "Data < X or Data >= Y");
}

TEST(Scale, DefaultsAndByteForm) {
    CScale s;
    EXPECT_EQ(s.m_Min, -1.0);
    EXPECT_EQ(s.m_Max, 1.0);
    EXPECT_EQ(s.m_Step, 1.0);
    EXPECT_EQ(s.m_Count, 1);
    CScale t(0.0, 2.0, -0.5, 7);
    std::vector<std::uint8_t> bytes;
    t.Store(bytes);
    // Three doubles of 8 bytes and a 4-byte count make 28.
    ASSERT_EQ(bytes.size(), 28u);
    // 2.0 is 0x4000000000000000, little-endian; the count follows the doubles.
    EXPECT_EQ(bytes[15], 0x40);
    EXPECT_EQ(bytes[8], 0x00);
    EXPECT_EQ(bytes[24], 7);
    EXPECT_EQ(bytes[27], 0);
    CScale u;
    std::size_t pos = 0;
    ASSERT_TRUE(u.Load(bytes, pos));
    EXPECT_EQ(u.m_Min, 0.0);
    EXPECT_EQ(u.m_Max, 2.0);
    EXPECT_EQ(u.m_Step, -0.5);
    EXPECT_EQ(u.m_Count, 7);
    bytes.pop_back();
    // The position goes back to 0, so that Load fails for the one missing byte and not for where
    // it starts.
    pos = 0;
    EXPECT_FALSE(u.Load(bytes, pos));
}
