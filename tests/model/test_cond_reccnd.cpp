// Recording condition: the condition file, copies, lookups, checks, triggers
// and channel numbering.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "model/CRecCnd.h"
#include "model/NumText.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/TestLocale.h"
#include "tests/model/ModelFixtures.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder per test, removed afterwards.
class CondFileTest : public ::testing::Test {
protected:
    // The suite name, test name and process id make the folder name, so tests running in parallel
    // processes do not write into each other's files.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::temp_directory_path() /
                (std::string("qv_cond_") + info->test_suite_name() + "_" + info->name() + "_" +
                 std::to_string(::getpid()));
        fs::create_directories(m_Dir);
        // The program folder is shared by all conditions, so the old value is kept here and put
        // back in TearDown. It has to be fixed because a reset condition takes HDD_Rec_Folder from
        // it, which OnlyTheMarkerGivesAResetCondition checks.
        m_OldFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder("/qv580/data/");
    }
    void TearDown() override {
        CRecCnd::SetProgramFolder(m_OldFolder);
        // The overload with an error_code does not throw when the folder cannot be removed, so a
        // leftover folder does not fail the test.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string Path(const char* name) const { return (m_Dir / name).string(); }

    fs::path m_Dir;
    std::string m_OldFolder;
};

// Appends a channel and returns a pointer that the condition still owns. It stays valid while more
// channels are added, because the vector holds unique_ptrs and only those move. AMP_CODE is copied
// from the slot at this moment, so SetSlot has to come first where the type matters. The channel
// index ch counts from 0, while the file counts from 1.
CChCnd* AddChannel(CRecCnd& c, int slot, int ch, int on = 1) {
    auto p = std::make_unique<CChCnd>();
    p->m_Slot = static_cast<std::int16_t>(slot);
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->ON = on;
    p->AMP_CODE = c.GetSlot(slot).m_Type;
    c.m_Channels.push_back(std::move(p));
    return c.m_Channels.back().get();
}

// Sets the four plain values of a slot and leaves its range, filter and balance lists as they are,
// so callers fill those separately.
void SetSlot(CRecCnd& c, int slot, const char* pn, int type, int count, int id) {
    CSlotInfo& s = c.GetSlot(slot);
    s.m_PartNo = pn;
    s.m_Type = type;
    s.m_ChCount = static_cast<std::uint16_t>(count);
    s.m_SlotId = static_cast<std::uint16_t>(id);
}

// The condition that the fixture cond_full.c2d holds.
void BuildFull(CRecCnd& c) {
    // Each value here has to agree with cond_full.c2d, since one test compares the written bytes
    // with that file. Other tests rely on the order too: seven channels, with index 1 OFF, index 2
    // in slot 3, and index 4 the F/V channel that takes two numbers.
    c.HDD_Rec_Folder = "/data/rec/";
    c.BASE_FILE_NAME = "Run_A";
    c.HDD_RecFile_Ext = 1;
    c.PRE_TIME = 5;
    c.POST_TIME = 60;
    c.HDD_PRE_TIME = 2;
    c.HDD_POST_TIME = 120;
    c.HDD_LVL_TRG = 1;
    c.RATE = "10kHz";
    c.SYNC = CRecCnd::SyncMaster;
    c.CALC = 1;
    c.SUB_SAMP = 2;

    // Slots 2, 4 and 6 are left out on purpose of the layout: the read test expects slot 2 to be
    // empty although filled slots surround it.
    SetSlot(c, 1, "QV-V1", 1, 2, 101);
    c.GetSlot(1).m_RangeList = {"10V", "5V", "1V"};
    c.GetSlot(1).m_FilterList = {"1kHz", "100Hz", "OFF"};
    SetSlot(c, 3, "QV-ICP", 18, 1, 103);
    c.GetSlot(3).m_RangeList = {"ICP_2V", "DC_2V"};
    SetSlot(c, 5, "QV-FV", 5, 4, 105);
    c.GetSlot(5).m_RangeList = {"1", "10kHz", "5kHz"};
    SetSlot(c, 7, "QV-BR", 7, 1, 107);
    c.GetSlot(7).m_RangeList = {"2mV"};
    c.GetSlot(7).m_BofList = {"350", "120"};
    SetSlot(c, 8, "QV-DI", 6, 1, 108);

    CChCnd* ch = AddChannel(c, 1, 0);
    ch->NAME = "Load";
    ch->MAT = {"M1", "A", "10", "-10"};
    ch->SetRange("10V");
    ch->FILTER = "1kHz";
    ch->MEMO = "front";
    ch->GRP = 1;
    ch->DIGIT = 1;
    ch->GRID1 = 1.5;
    ch->GRID2 = 2;
    ch->GRID3 = 255;
    ch->GRID4 = 0.25;
    ch->PhyVal1 = 100.0;
    ch->AmpVal1 = 5.0;
    ch->PHYUNIT = "kN";
    ch->LVL_ST_TRG = 1;
    ch->LVL_ST_TRG_VAL = 50.0;
    ch->HDD_LVLTRG = 2;
    ch->HDD_LVLVAL = 12.5;
    ch->m_BalResidual = 100;

    // The only OFF channel. It is still written, read back and numbered, but it drops out of
    // whatever counts ON channels, such as the six prepared conversions in the last test.
    ch = AddChannel(c, 1, 1, 0);
    ch->SetRange("5V");

    ch = AddChannel(c, 3, 0);
    ch->NAME = "Accel";
    // SetRange takes the "ICP_" prefix apart from the range itself: the flag goes to m_Icp, which
    // the read test expects to be 1 for this channel.
    ch->SetRange("ICP_2V");
    ch->GRP = 1;
    ch->PhyVal1 = 50.0;
    ch->PhyVal2 = -30.0;
    ch->AmpVal1 = 1.5;
    ch->AmpVal2 = -0.5;
    ch->PhyOffset = 10.0;
    ch->AmpOffset = 0.25;
    ch->PHYUNIT = "m/s2";

    ch = AddChannel(c, 5, 0);
    ch->NAME = "Speed";
    ch->SetRange("10kHz");
    ch->PHYUNIT = "kHz";
    ch->FV_FIN = 1;
    ch->FV_FDV = 4;
    ch->FV_FSM = 8;

    ch = AddChannel(c, 5, 2);
    ch->NAME = "Count";
    ch->RANGE = "5kHz";
    ch->GRP = 1;
    ch->SEPCHART = CScale(0.0, 25000.0, 5000.0, 1);
    ch->SEPCHART_SCALE = ch->SEPCHART;
    ch->FV_FIN = 2;
    ch->FV_FME = 2;
    ch->DataType = 3;
    ch->m_Words = 2;

    ch = AddChannel(c, 7, 0);
    ch->NAME = "Bridge";
    ch->SetRange("2mV");
    ch->MEMO = "half bridge";
    ch->m_BofText = "350";
    ch->m_BisIndex = 1;
    ch->m_ExvIndex = 1;

    ch = AddChannel(c, 8, 0);
    ch->NAME = "DI";
    ch->DIMASK = 240;
    ch->LVL_ST_TRG = 1;
    ch->LVL_ST_TRG_VAL = 12.5;

    CCalcChCnd& k0 = c.m_CalcCh[0];
    k0.ON = 1;
    k0.NAME = "Ratio";
    k0.PHYUNIT = "%";
    k0.GRP = 1;
    k0.m_ScaleMax = 100.0;
    k0.m_ScaleMin = -100.0;
    k0.DIGIT = 1;
    k0.GRID1 = 2.0;
    k0.GRID2 = 1;
    k0.GRID3 = 65280;
    k0.GRID4 = 0.5;
    k0.FUNC = 0;
    k0.PARAM = {1, 3, 0, 0};
    // This channel stays OFF but has a function and a name, so the file must carry calculated
    // channels whatever their ON state. The two after it are left untouched and read back with
    // FUNC -1.
    CCalcChCnd& k1 = c.m_CalcCh[1];
    k1.NAME = "Neg";
    k1.PHYUNIT = "kN";
    k1.m_ScaleMax = 50.0;
    k1.m_ScaleMin = -50.0;
    k1.FUNC = 2;
    k1.PARAM = {1, 0, 0, 0};

    c.MEMO = "first memo";
    c.MEMO2 = "\x83\x7C\x83\x67";
    c.TESTINFO1 = "Test bench 4";
    c.TESTINFO3 = "operator K";
    c.DOG_TIMER = {6000, 1, 20};
    // The arguments are channel number, name, data index, kind, X, Y, AND flag and flag. The data
    // index has no place in the file: a MONITORCH line has only the other seven values, so entries
    // come back from reading with -1.
    c.m_MonitorList.push_back(std::make_unique<CMonitorCh>(1, "Load", -1, 3, 10.0, 0.0, 0, 1));
    c.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(1, "Load", -1, 3, 5.0, 0.0, 0, 0));
    c.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(30, "Accel", -1, 4, -1.5, 2.25, 1, 0));
    c.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(8, "DI", -1, 0, 0.0, 0.0, 0, 255));
}

// Gives the file's lines without touching the disk, which lets tests count them or compare two
// conditions by everything that is saved.
std::vector<std::string> Lines(const CRecCnd& c) {
    std::vector<std::string> lines;
    c.BuildLines(lines);
    return lines;
}

// Puts the marker line in front, because ParseLines refuses a list whose first line does not
// contain it.
std::vector<std::string> FileLines(std::initializer_list<const char*> rest) {
    std::vector<std::string> lines = {"QV580_CND_FILE"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

} // namespace

// ---- the condition file ---------------------------------------------------------------

TEST_F(CondFileTest, FreshConditionWritesTheFortyOneLineFile) {
    CRecCnd c;
    // These 41 lines are the base for other counts: a channel or a condition list entry adds one
    // line each, as in the 43 lines of LineBreaksInsideValuesBecomeBlanks.
    EXPECT_EQ(Lines(c).size(), 41u);
    ASSERT_EQ(c.Write(Path("fresh.c2d")), "");
    EXPECT_EQ(qvtest::ReadWholeFile(Path("fresh.c2d")), qvtest::ReadWholeFile(FixturePath("cond_fresh.c2d")));
}

TEST_F(CondFileTest, PopulatedConditionWritesTheFixtureByteForByte) {
    CRecCnd c;
    BuildFull(c);
    ASSERT_EQ(c.Write(Path("full.c2d")), "");
    EXPECT_EQ(qvtest::ReadWholeFile(Path("full.c2d")), qvtest::ReadWholeFile(FixturePath("cond_full.c2d")));
}

TEST_F(CondFileTest, ReadWriteRoundTripIsByteIdentical) {
    for (const char* name : {"cond_fresh.c2d", "cond_full.c2d"}) {
        CRecCnd c;
        ASSERT_EQ(c.Read(FixturePath(name).string()), "") << name;
        ASSERT_EQ(c.Write(Path("again.c2d")), "") << name;
        EXPECT_EQ(qvtest::ReadWholeFile(Path("again.c2d")), qvtest::ReadWholeFile(FixturePath(name))) << name;
    }
    // Write, read, write again from a condition built in memory.
    CRecCnd a;
    BuildFull(a);
    // Writing rounds 1/3 to the digits of the file, so b does not have to hold the same double as
    // a. What must hold is that the rounded value is written with the same digits again, hence the
    // comparison of the two files instead of the values.
    a.m_Channels[2]->PhyVal1 = 1.0 / 3.0; // not exact in the file's digits
    ASSERT_EQ(a.Write(Path("one.c2d")), "");
    CRecCnd b;
    ASSERT_EQ(b.Read(Path("one.c2d")), "");
    ASSERT_EQ(b.Write(Path("two.c2d")), "");
    EXPECT_EQ(qvtest::ReadWholeFile(Path("one.c2d")), qvtest::ReadWholeFile(Path("two.c2d")));
}

TEST_F(CondFileTest, ReadingTheFixtureRestoresTheCondition) {
    CRecCnd c;
    // Cleared first so that the 1 expected below can only come from Read, which marks the
    // condition as modified.
    c.m_Modified = 0;
    ASSERT_EQ(c.Read(FixturePath("cond_full.c2d").string()), "");
    EXPECT_EQ(c.m_Modified, 1);
    EXPECT_EQ(c.HDD_Rec_Folder, "/data/rec/");
    EXPECT_EQ(c.BASE_FILE_NAME, "Run_A");
    EXPECT_EQ(c.HDD_RecFile_Ext, 1);
    EXPECT_EQ(c.PRE_TIME, 5);
    EXPECT_EQ(c.POST_TIME, 60);
    EXPECT_EQ(c.HDD_PRE_TIME, 2);
    EXPECT_EQ(c.HDD_POST_TIME, 120);
    EXPECT_EQ(c.HDD_LVL_TRG, 1);
    EXPECT_EQ(c.RATE, "10kHz");
    EXPECT_EQ(c.SYNC, CRecCnd::SyncMaster);
    EXPECT_EQ(c.CALC, 1);
    EXPECT_EQ(c.SUB_SAMP, 2);
    ASSERT_EQ(c.m_Channels.size(), 7u);
    EXPECT_EQ(c.m_Channels[2]->m_Icp, 1);
    EXPECT_EQ(c.m_Channels[2]->AmpOffset, 0.25);
    EXPECT_EQ(c.m_Channels[4]->m_Words, 2);
    EXPECT_EQ(c.m_Channels[6]->DIMASK, 240);
    EXPECT_EQ(c.m_CalcCh[0].FUNC, 0);
    EXPECT_EQ(c.m_CalcCh[0].PARAM[1], 3u);
    EXPECT_EQ(c.m_CalcCh[1].NAME, "Neg");
    EXPECT_EQ(c.m_CalcCh[2].FUNC, -1);
    EXPECT_EQ(c.GetSlot(1).m_FilterList.size(), 3u);
    EXPECT_EQ(c.GetSlot(7).m_BofList[1], "120");
    EXPECT_EQ(c.GetSlot(8).m_SlotId, 108);
    EXPECT_TRUE(c.GetSlot(2).IsEmpty());
    EXPECT_EQ(c.MEMO2, "\x83\x7C\x83\x67");
    EXPECT_EQ(c.TESTINFO2, "");
    EXPECT_EQ(c.DOG_TIMER[2], 20);
    ASSERT_EQ(c.m_AdvStartList.size(), 2u);
    EXPECT_EQ(c.m_AdvStartList[1]->m_ChNo, 30);
    EXPECT_EQ(c.m_AdvStartList[1]->m_X, -1.5);
    EXPECT_EQ(c.m_AdvStartList[1]->m_And, 1);
    EXPECT_EQ(c.m_AdvStartList[1]->m_DataIndex, -1);
    EXPECT_EQ(c.m_AdvStopList[0]->m_Flag, 255);
    EXPECT_EQ(c.m_MonitorList[0]->m_Kind, 3);
    // Channel numbers by the grid's rule: the FV channel from index 2 takes two.
    const int expected[] = {1, 2, 3, 4, 5, 7, 8};
    // Numbers follow the list order, and the OFF channel at index 1 uses up number 2 like any
    // other. Index 4 is channel 2 of slot 5 and takes 5 and 6, so the bridge channel after it gets
    // 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(c.m_Channels[static_cast<std::size_t>(i)]->m_ChNo, expected[i]) << i;
}

TEST_F(CondFileTest, OnlyTheMarkerGivesAResetCondition) {
    CRecCnd c;
    // Filled first, so that each default found below shows a value that parsing has reset and not
    // one that was there from the start.
    BuildFull(c);
    // The marker may stand anywhere in the first line; text before and after it does no harm.
    std::vector<std::string> lines = {"header QV580_CND_FILE trailer"};
    ASSERT_TRUE(c.ParseLines(lines));
    EXPECT_EQ(c.RATE, "1Hz");
    EXPECT_EQ(c.SYNC, 10);
    EXPECT_EQ(c.BASE_FILE_NAME, "");
    EXPECT_EQ(c.DOG_TIMER, (std::array<int, 3>{6000, 0, 10}));
    EXPECT_TRUE(c.m_Channels.empty());
    EXPECT_TRUE(c.m_AdvStartList.empty());
    EXPECT_EQ(c.HDD_Rec_Folder, "/qv580/data/");
    // Calculated channels and the pseudo-slot are not reset.
    EXPECT_EQ(c.m_CalcCh[0].NAME, "Ratio");
    EXPECT_EQ(c.GetSlot(19).m_PartNo, "BW-45CALC");
}

TEST_F(CondFileTest, NotAConditionFile) {
    CRecCnd c;
    // The marker is checked before anything is reset, so a refused list leaves the condition as it
    // was. "QV580_CND" is only the beginning of the marker and does not pass, and the RATE line
    // after it is not applied.
    c.BASE_FILE_NAME = "keep";
    std::vector<std::string> none;
    EXPECT_FALSE(c.ParseLines(none));
    std::vector<std::string> other = {"QV580_CND", "RATE 5Hz"};
    EXPECT_FALSE(c.ParseLines(other));
    EXPECT_EQ(c.BASE_FILE_NAME, "keep");
    EXPECT_EQ(c.RATE, "1Hz");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Read opens it.
    std::ofstream(Path("x.c2d")) << "hello\n";
    EXPECT_EQ(c.Read(Path("x.c2d")), CTextFile::FullPath(Path("x.c2d")) + ":Unexpected file format.");
}

TEST_F(CondFileTest, LineEdgeCases) {
    // Each line is parsed into a new condition, and the columns give the four values expected
    // afterwards. A line that has no effect leaves the defaults 10, 0, 0 and 0.
    struct Case {
        const char* line;
        int sync, ext, monitors, slot3Type;
    } cases[] = {
        {"SYNC master", 11, 0, 0, 0},
        {"SYNC  Slave ", 12, 0, 0, 0},
        {"SYNC boss", 10, 0, 0, 0},
        {"HDD_RecFile_Ext 5", 10, 1, 0, 0},
        {"HDD_RecFile_Ext -1", 10, 1, 0, 0},
        {"HDD_RecFile_Ext 0", 10, 0, 0, 0},
        {"MONITORCH 1,a,0,1,2,0", 10, 0, 0, 0},
        {"MONITORCH 1,a,0,1,2,0,0", 10, 0, 1, 0},
        {"SLOT3 P,4,2|9", 10, 0, 0, 4},
        {"SLOT3", 10, 0, 0, 0},
        {"SLOT 3 P,4,2", 10, 0, 0, 0},
        {"SLOT0 P,4,2", 10, 0, 0, 0},
        {"SLOT19 P,4,2", 10, 0, 0, 0},
        {"UNKNOWN 1", 10, 0, 0, 0},
    };
    // SYNC names are matched without regard to case or surrounding blanks, and an unknown name
    // changes nothing. For HDD_RecFile_Ext any number but 0 counts as 1, so 5 and -1 both give 1.
    // A MONITORCH line needs seven values; the one with six adds no entry. A SLOT key must have
    // its number attached and within 1 to 18. None of these lines makes the parse fail.
    for (const Case& k : cases) {
        CRecCnd c;
        auto lines = FileLines({k.line});
        ASSERT_TRUE(c.ParseLines(lines)) << k.line;
        EXPECT_EQ(c.SYNC, k.sync) << k.line;
        EXPECT_EQ(c.HDD_RecFile_Ext, k.ext) << k.line;
        EXPECT_EQ(c.m_MonitorList.size(), static_cast<std::size_t>(k.monitors)) << k.line;
        EXPECT_EQ(c.GetSlot(3).m_Type, k.slot3Type) << k.line;
        // Slot 19 is the pseudo-slot of the calculated channels with type 153. The "SLOT19 P,4,2"
        // line would turn it into 4 if the range check let it through.
        EXPECT_EQ(c.GetSlot(19).m_Type, 153) << k.line;
    }
    CRecCnd c;
    // MEMO2 comes before MEMO to show that the shorter key does not catch the longer one's line.
    // Numbers may follow more than one blank.
    auto lines = FileLines({"CALC  1", "SUB_SAMP 2", "PRE_TIME  7", "DOG_TIMER 1,2", "MEMO2 x", "MEMO y",
                            "HDD_Rec_Folder /a b"});
    ASSERT_TRUE(c.ParseLines(lines));
    EXPECT_EQ(c.CALC, 1);
    EXPECT_EQ(c.SUB_SAMP, 2);
    EXPECT_EQ(c.PRE_TIME, 7);
    // Only two values were given, so the third keeps the reset value 10 of {6000, 0, 10}.
    EXPECT_EQ(c.DOG_TIMER, (std::array<int, 3>{1, 2, 10}));
    EXPECT_EQ(c.MEMO2, "x");
    EXPECT_EQ(c.MEMO, "y");
    // The folder text starts directly after the key, so the blank typed in this line becomes its
    // first character.
    EXPECT_EQ(c.HDD_Rec_Folder, " /a b");
}

TEST_F(CondFileTest, BadChannelLineFailsAndKeepsWhatWasRead) {
    CRecCnd c;
    // "CHAN31,1" has no dash between slot and channel. Parsing stops there and returns false: the
    // two channels before it stay in the list, while CHAN4 and RATE after it are not reached.
    // Compare ChannelLinesOutsideTheSlotsAreIgnored, where a well-formed line with a bad slot
    // number is only skipped.
    auto lines = FileLines({"CHAN1-1,1", "CHAN2-1,0", "CHAN31,1", "CHAN4-1,1", "RATE 5Hz"});
    EXPECT_FALSE(c.ParseLines(lines));
    ASSERT_EQ(c.m_Channels.size(), 2u);
    EXPECT_EQ(c.m_Channels[1]->m_Slot, 2);
    EXPECT_EQ(c.RATE, "1Hz");

    // The same lines through a file: Read turns the failed parse into its error text, with the
    // full path in front.
    CTextFile::WriteLines(Path("bad.c2d"), lines);
    CRecCnd d;
    EXPECT_EQ(d.Read(Path("bad.c2d")), CTextFile::FullPath(Path("bad.c2d")) + ":Unexpected file format.");
}

TEST_F(CondFileTest, FewerCalcLinesLeaveTheOthersAlone) {
    CRecCnd c;
    c.m_CalcCh[1].NAME = "second";
    c.m_CalcCh[3].NAME = "fourth";
    // Calculated channels are filled in the order of their lines, not by the numbers in the key.
    // "CACH5-2" is the second line, so it lands in m_CalcCh[1], and the slot stays 19 whatever the
    // key says.
    auto lines = FileLines({"CACH19-1,1,NAME=one,AMP_CODE=153", "CACH5-2,0,NAME=two,AMP_CODE=153"});
    ASSERT_TRUE(c.ParseLines(lines));
    EXPECT_EQ(c.m_CalcCh[0].NAME, "one");
    EXPECT_EQ(c.m_CalcCh[1].NAME, "two");
    EXPECT_EQ(c.m_CalcCh[1].m_Slot, 19);
    EXPECT_EQ(c.m_CalcCh[3].NAME, "fourth");
    // A fifth line is ignored.
    auto five = FileLines({"CACH19-1,0,NAME=a", "CACH19-2,0,NAME=b", "CACH19-3,0,NAME=c", "CACH19-4,0,NAME=d",
                           "CACH19-1,0,NAME=e"});
    // The count of calculated lines starts again with each parse. The fifth line repeats the key
    // of the first, yet the first keeps the name "a", which shows that the key does not choose the
    // place.
    ASSERT_TRUE(c.ParseLines(five));
    EXPECT_EQ(c.m_CalcCh[0].NAME, "a");
    EXPECT_EQ(c.m_CalcCh[3].NAME, "d");
}

TEST_F(CondFileTest, LineBreaksInsideValuesBecomeBlanks) {
    CRecCnd c;
    // Written as it is, the text after the break would stand on a line of its own and be read as
    // another channel. The single channel expected in d rules that out.
    c.MEMO = "first\r\nCHAN1-1,1";
    c.TESTINFO1 = "a\nb";
    auto ch = std::make_unique<CChCnd>();
    ch->m_Slot = 1;
    ch->m_Ch = 0;
    ch->NAME = "x\ry";
    c.m_Channels.push_back(std::move(ch));
    c.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(1, "n\nm", -1, 0, 0.0, 0.0, 0, 0));
    const auto lines = Lines(c);
    // 41 lines of an empty condition, plus one for the channel and one for the start entry; a
    // surviving break would not change this count, so each line is also searched.
    EXPECT_EQ(lines.size(), 43u);
    for (const auto& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
    ASSERT_EQ(c.Write(Path("breaks.c2d")), "");
    CRecCnd d;
    ASSERT_EQ(d.Read(Path("breaks.c2d")), "");
    EXPECT_EQ(d.m_Channels.size(), 1u);
    // Carriage return and line feed are replaced one by one, which is why "\r\n" leaves two
    // blanks.
    EXPECT_EQ(d.MEMO, "first  CHAN1-1,1");
    EXPECT_EQ(d.TESTINFO1, "a b");
    EXPECT_EQ(d.m_Channels[0]->NAME, "x y");
}

// ---- texts ending in a lone lead byte, numbers out of range, foreign slots -------------

namespace {

// Sets the narrow code page to 932 for the life of the object and restores the former one even
// when an ASSERT leaves the test early. The setting is shared, so without the restore it would
// leak into later tests.
class Cp932Scope {
public:
    Cp932Scope() : m_Old(GetNarrowCodePage()) { SetNarrowCodePage(CodePage::Cp932); }
    ~Cp932Scope() { SetNarrowCodePage(m_Old); }

private:
    CodePage m_Old;
};

} // namespace

// A text the recorder cut byte-wise can end in the first byte of a double-byte
// character. Saved and read again, every field after it keeps its value and the
// file does not change from one save to the next.
TEST_F(CondFileTest, TextsEndingInALoneLeadByteKeepTheFieldsAfterThem) {
    Cp932Scope cp;
    // These four are the first and last bytes of the two lead-byte ranges of code page 932, 0x81
    // to 0x9F and 0xE0 to 0xFC.
    for (const char lead : {'\x81', '\x9F', '\xE0', '\xFC'}) {
        const std::string text = std::string("ab\x83\x7C") + lead; // "ab", katakana po, a lone lead byte
        // The text without its last byte. In a field followed by a separator the writer drops the
        // lone lead byte, since a reader could otherwise pair it with the separator. The complete
        // double-byte character before it must survive, although its second byte 0x7C is also the
        // code of "|", which separates list values.
        const std::string whole = text.substr(0, text.size() - 1);
        // Converted through unsigned char because plain char may be signed, and the bytes would
        // then show up as negative numbers.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(lead)));
        CRecCnd c;
        SetSlot(c, 1, "V8", 1, 8, 101);
        c.GetSlot(1).m_PartNo = "V8" + std::string(1, lead);
        c.GetSlot(1).m_RangeList = {"10V" + std::string(1, lead), "1V"};
        CChCnd* ch = AddChannel(c, 1, 0);
        ch->NAME = text;
        ch->MEMO = text;
        ch->FILTER = text;
        ch->PHYUNIT = text;
        ch->MAT = {text, text, text, text};
        ch->m_BofText = text;
        // The fields from here on are the ones at risk: if a text before them swallowed its
        // separator, they would come back with their defaults.
        ch->LVL_ST_TRG = 1;
        ch->LVL_ST_TRG_VAL = 25.0;
        ch->DIMASK = 7;
        c.m_CalcCh[0].NAME = text;
        c.m_CalcCh[0].PHYUNIT = text;
        c.m_CalcCh[0].GRP = 1;
        c.m_MonitorList.push_back(std::make_unique<CMonitorCh>(1, text, -1, 2, 1.5, 2.5, 1, 3));
        c.BASE_FILE_NAME = text;

        ASSERT_EQ(c.Write(Path("lead.c2d")), "");
        CRecCnd d;
        ASSERT_EQ(d.Read(Path("lead.c2d")), "");
        ASSERT_EQ(d.m_Channels.size(), 1u);
        const CChCnd& r = *d.m_Channels[0];
        EXPECT_EQ(r.NAME, whole);
        EXPECT_EQ(r.MEMO, whole);
        EXPECT_EQ(r.FILTER, whole);
        EXPECT_EQ(r.PHYUNIT, whole);
        EXPECT_EQ(r.MAT, (std::array<std::string, 4>{whole, whole, whole, whole}));
        EXPECT_EQ(r.m_BofText, whole);
        EXPECT_EQ(r.LVL_ST_TRG, 1);
        EXPECT_EQ(r.LVL_ST_TRG_VAL, 25.0);
        EXPECT_EQ(r.DIMASK, 7);
        EXPECT_EQ(d.m_CalcCh[0].NAME, whole);
        EXPECT_EQ(d.m_CalcCh[0].GRP, 1);
        EXPECT_EQ(d.GetSlot(1).m_PartNo, "V8");
        EXPECT_EQ(d.GetSlot(1).m_ChCount, 8);
        EXPECT_EQ(d.GetSlot(1).m_RangeList, (std::vector<std::string>{"10V", "1V"}));
        ASSERT_EQ(d.m_MonitorList.size(), 1u);
        EXPECT_EQ(d.m_MonitorList[0]->m_Name, whole);
        EXPECT_EQ(d.m_MonitorList[0]->m_Kind, 2);
        EXPECT_EQ(d.BASE_FILE_NAME, text); // at the end of its line: kept byte for byte

        // The lone bytes are already gone after the first save, so the second one has nothing left
        // to drop and must give the same bytes.
        ASSERT_EQ(d.Write(Path("again.c2d")), "");
        EXPECT_EQ(qvtest::ReadWholeFile(m_Dir / "again.c2d"), qvtest::ReadWholeFile(m_Dir / "lead.c2d"));
    }
}

// A file that already holds such a text before a "," reads the fields after it.
TEST_F(CondFileTest, ALoneLeadByteBeforeACommaDoesNotSwallowIt) {
    Cp932Scope cp;
    CRecCnd c;
    // Each lone byte stands directly before a comma. A comma, 0x2C, cannot be the second byte of a
    // character in code page 932, so the reader must still split there. Unlike the writer, the
    // reader keeps the byte, so "ab\x81" comes back whole.
    auto lines = FileLines({"CHAN1-1,1,NAME=ab\x81,AMP_CODE=1,PHYUNIT=u\x9F,LVL_ST_TRG=1,LVL_ST_TRG_VAL=30",
                            "MONITORCH 1,n\xFC,2,1.5,2.5,1,3", "SLOT1 V8\x81,1,8|101"});
    ASSERT_TRUE(c.ParseLines(lines));
    ASSERT_EQ(c.m_Channels.size(), 1u);
    EXPECT_EQ(c.m_Channels[0]->NAME, "ab\x81");
    EXPECT_EQ(c.m_Channels[0]->AMP_CODE, 1);
    EXPECT_EQ(c.m_Channels[0]->PHYUNIT, "u\x9F");
    EXPECT_EQ(c.m_Channels[0]->LVL_ST_TRG, 1);
    EXPECT_EQ(c.m_Channels[0]->LVL_ST_TRG_VAL, 30.0);
    ASSERT_EQ(c.m_MonitorList.size(), 1u);
    EXPECT_EQ(c.m_MonitorList[0]->m_Name, "n\xFC");
    EXPECT_EQ(c.m_MonitorList[0]->m_Kind, 2);
    EXPECT_EQ(c.GetSlot(1).m_PartNo, "V8\x81");
    EXPECT_EQ(c.GetSlot(1).m_Type, 1);
    EXPECT_EQ(c.GetSlot(1).m_SlotId, 101);
}

// Numbers beyond the double range (and "inf", "nan") are refused: the field keeps
// its default, and nothing non-finite is saved.
TEST_F(CondFileTest, NonFiniteNumbersKeepTheDefaults) {
    // Expected values come from a default channel and not from constants, so the test keeps
    // working when a default changes.
    const CChCnd fresh;
    // The member pointer names the field to look at after the line is parsed, which lets one loop
    // check different fields. The last row holds an ordinary 2.5, to show that the lines are read
    // at all.
    struct Case {
        const char* field;
        double CChCnd::*member;
        double want;
    } cases[] = {
        {"PHYVAL=1e999|2", &CChCnd::PhyVal1, fresh.PhyVal1},
        {"PHYVAL=1|-1e999", &CChCnd::PhyVal2, fresh.PhyVal2},
        {"AMPVAL=inf|2", &CChCnd::AmpVal1, fresh.AmpVal1},
        {"AMPVAL=1|nan", &CChCnd::AmpVal2, fresh.AmpVal2},
        {"PHYOFFSET=1e400", &CChCnd::PhyOffset, fresh.PhyOffset},
        {"AMPOFFSET=0|1e400|-INF", &CChCnd::AmpOffset, fresh.AmpOffset},
        {"AMPOFFSET=0|1|-INF", &CChCnd::PhyOffset, fresh.PhyOffset},
        {"LVL_ST_TRG_VAL=1e999", &CChCnd::LVL_ST_TRG_VAL, fresh.LVL_ST_TRG_VAL},
        {"HDD_LVLVAL=-1e999", &CChCnd::HDD_LVLVAL, fresh.HDD_LVLVAL},
        {"GRID=1e999|2|3|4", &CChCnd::GRID1, fresh.GRID1},
        {"GRID=1|2|3|inf", &CChCnd::GRID4, fresh.GRID4},
        {"HDD_LVLVAL=2.5", &CChCnd::HDD_LVLVAL, 2.5},
    };
    for (const Case& k : cases) {
        const std::string line = std::string("CHAN1-1,1,") + k.field;
        std::vector<std::string> lines = {"QV580_CND_FILE", line};
        CRecCnd c;
        ASSERT_TRUE(c.ParseLines(lines)) << line;
        ASSERT_EQ(c.m_Channels.size(), 1u) << line;
        EXPECT_EQ((*c.m_Channels[0]).*k.member, k.want) << line;
    }
    // Scales, calculated channels and condition lists.
    CRecCnd c;
    // Each number is judged by itself: in SEPCHART_SCALE the "nan" leaves the minimum at its
    // default while the 5 beside it is taken as the maximum. In the MONITORCH line the refused
    // numbers become 0, and the entry is still added.
    auto lines = FileLines({"CHAN1-1,1,SEPCHART=-1e999|1e999|inf,SEPCHART_SCALE=nan|5|1",
                            "CACH19-1,1,NAME=c,SCALE=1e999|-1e999", "MONITORCH 1,m,2,1e999,nan,1,0"});
    ASSERT_TRUE(c.ParseLines(lines));
    const CChCnd& ch = *c.m_Channels[0];
    EXPECT_EQ(ch.SEPCHART.m_Min, fresh.SEPCHART.m_Min);
    EXPECT_EQ(ch.SEPCHART.m_Max, fresh.SEPCHART.m_Max);
    EXPECT_EQ(ch.SEPCHART.m_Step, fresh.SEPCHART.m_Step);
    EXPECT_EQ(ch.SEPCHART_SCALE.m_Min, fresh.SEPCHART_SCALE.m_Min);
    EXPECT_EQ(ch.SEPCHART_SCALE.m_Max, 5.0);
    EXPECT_EQ(c.m_CalcCh[0].m_ScaleMax, CCalcChCnd().m_ScaleMax);
    EXPECT_EQ(c.m_CalcCh[0].m_ScaleMin, CCalcChCnd().m_ScaleMin);
    ASSERT_EQ(c.m_MonitorList.size(), 1u);
    EXPECT_EQ(c.m_MonitorList[0]->m_X, 0.0);
    EXPECT_EQ(c.m_MonitorList[0]->m_Y, 0.0);
    // Saved again, the file holds no "inf" or "nan".
    ASSERT_EQ(c.Write(Path("finite.c2d")), "");
    // Lower case lets one pattern find "INF" and "NaN" as well. The pattern asks for a separator,
    // blank or minus sign in front, so the letters inside a longer word do not count.
    const std::string bytes = MbToLowerAscii(qvtest::ReadWholeFile(m_Dir / "finite.c2d"));
    EXPECT_FALSE(std::regex_search(bytes, std::regex("[=|, -](inf|nan)"))) << bytes;
}

// Channel lines of a slot outside 1-18 are ignored, as SLOT lines are; the file opens.
TEST_F(CondFileTest, ChannelLinesOutsideTheSlotsAreIgnored) {
    // 1 and 18 are the ends of the valid range, 0 and 19 lie just outside. The large numbers would
    // slip through a conversion to 16 bits made before the check: 65537 would become 1. The last
    // one does not fit in 32 bits either.
    struct Case {
        const char* line;
        std::size_t channels;
    } cases[] = {
        {"CHAN1-1,1", 1},       {"CHAN18-4,1", 1},     {"CHAN0-1,1", 0},      {"CHAN19-1,1", 0},
        {"CHAN32768-1,1", 0},  {"CHAN65537-1,1", 0},  {"CHAN99999999999-1,1", 0},
    };
    // The RATE line comes after the channel line, so "5Hz" shows that parsing went on and did not
    // stop at the ignored line.
    for (const Case& k : cases) {
        std::vector<std::string> lines = {"QV580_CND_FILE", k.line, "RATE 5Hz"};
        CRecCnd c;
        ASSERT_TRUE(c.ParseLines(lines)) << k.line;
        EXPECT_EQ(c.m_Channels.size(), k.channels) << k.line;
        EXPECT_EQ(c.RATE, "5Hz") << k.line;
    }
    // A file with such a line saves and opens again.
    CRecCnd c;
    auto lines = FileLines({"CHAN32768-1,1", "CHAN2-1,1"});
    ASSERT_TRUE(c.ParseLines(lines));
    ASSERT_EQ(c.Write(Path("slots.c2d")), "");
    CRecCnd d;
    EXPECT_EQ(d.Read(Path("slots.c2d")), "");
    ASSERT_EQ(d.m_Channels.size(), 1u);
    EXPECT_EQ(d.m_Channels[0]->m_Slot, 2);
}

// ---- copies -------------------------------------------------------------------------

TEST(CondCopy, CopyTakesEverythingButTriggersAndPseudoSlot) {
    CRecCnd a;
    BuildFull(a);
    a.m_TrgList.push_back(std::make_unique<CTrgCh>(0, 1, 1.0));
    // The latch is run-time state of a trigger entry. Copy takes the entry but starts it with the
    // latch cleared.
    a.m_AdvStartList[0]->m_Latch = 1;
    a.m_CalcSlot.m_PartNo = "changed";
    // With 0 in the source, the 1 expected in b cannot have been copied from it: Copy marks its
    // target as modified.
    a.m_Modified = 0;
    CRecCnd b;
    b.Copy(a);
    // One comparison covers all that is saved. The values checked one by one below need their own
    // lines; the changed pseudo-slot, for one, does not show up here at all.
    EXPECT_EQ(Lines(b), Lines(a));
    EXPECT_EQ(b.m_Modified, 1);
    EXPECT_TRUE(b.m_TrgList.empty());
    EXPECT_EQ(b.m_CalcSlot.m_PartNo, "BW-45CALC");
    EXPECT_EQ(b.m_AdvStartList[0]->m_Latch, 0);
    EXPECT_EQ(b.m_Channels[0]->m_BalResidual, 100);
    // The channels are duplicated, so editing one condition does not reach into the other.
    EXPECT_NE(b.m_Channels[0].get(), a.m_Channels[0].get());
}

TEST(CondCopy, AssignKeepsResidualsAndCanDisplaySettings) {
    CRecCnd from;
    CRecCnd to;
    // Both conditions get the same slots and channels, one voltage channel and one of type 11, so
    // that each channel has its counterpart.
    for (CRecCnd* c : {&from, &to}) {
        SetSlot(*c, 1, "QV-V1", 1, 1, 1);
        SetSlot(*c, 2, "QV-CAN", 11, 1, 2);
        AddChannel(*c, 1, 0);
        AddChannel(*c, 2, 0);
    }
    from.RATE = "2kHz";
    from.m_Channels[0]->NAME = "volt";
    from.m_Channels[0]->PhyVal1 = 9.0;
    // The source says there is no balance, and the target has -321. Assign must leave the target's
    // residual alone, even in this case.
    from.m_Channels[0]->m_BalResidual = CChCnd::kNoBalance;
    from.m_Channels[1]->NAME = "can";
    // For the type 11 channel, name and chart scale come from the source, while the coefficient
    // and the ON state stay with the target.
    from.m_Channels[1]->SEPCHART = CScale(-3, 3, 1, 1);
    from.m_Channels[1]->m_Coeff = 0.5;
    from.m_Channels[1]->ON = 0;
    from.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(3, "a", -1, 1, 0.0, 0.0, 0, 0));
    to.m_Channels[0]->m_BalResidual = -321;
    to.m_Channels[1]->m_Coeff = 0.25;
    // Two old entries against one new one: a list that was appended to would end with three, so
    // the size of 1 below shows that it is replaced.
    to.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(9, "old", -1, 1, 0.0, 0.0, 0, 0));
    to.m_AdvStopList.push_back(std::make_unique<CMonitorCh>(9, "old2", -1, 1, 0.0, 0.0, 0, 0));

    to.Assign(from);
    EXPECT_EQ(to.RATE, "2kHz");
    EXPECT_EQ(to.m_Channels[0]->NAME, "volt");
    EXPECT_EQ(to.m_Channels[0]->PhyVal1, 9.0);
    EXPECT_EQ(to.m_Channels[0]->m_BalResidual, -321);
    EXPECT_EQ(to.m_Channels[1]->NAME, "can");
    EXPECT_EQ(to.m_Channels[1]->SEPCHART.m_Min, -3.0);
    EXPECT_EQ(to.m_Channels[1]->m_Coeff, 0.25);
    EXPECT_EQ(to.m_Channels[1]->ON, 1);
    ASSERT_EQ(to.m_AdvStopList.size(), 1u);
    EXPECT_EQ(to.m_AdvStopList[0]->m_Name, "a");
}

TEST(CondCopy, CopyDeviceSettingsTakesWhatTheRecorderDecides) {
    CRecCnd dev;
    CRecCnd pc;
    for (CRecCnd* c : {&dev, &pc}) {
        SetSlot(*c, 1, "QV-V1", 1, 1, 1);
        SetSlot(*c, 2, "QV-CANQ", 10, 1, 2);
        AddChannel(*c, 1, 0);
        AddChannel(*c, 2, 0);
    }
    dev.RATE = "5kHz";
    dev.SYNC = CRecCnd::SyncSlave;
    dev.HDD_PRE_TIME = 9;
    CChCnd& dv = *dev.m_Channels[0];
    dv.ON = 0;
    // Stored as range "5V" with m_Icp set to 1, and both parts must arrive in pc.
    dv.SetRange("ICP_5V");
    dv.m_BalResidual = 44;
    dv.NAME = "device name";
    dv.PhyVal1 = 3.0;
    CChCnd& dc = *dev.m_Channels[1];
    dc.NAME = "sig";
    dc.PHYUNIT = "rpm";
    dc.DataType = 4;
    dc.m_Words = 2;
    dc.SEPCHART = CScale(-9, 9, 3, 1);
    dev.GetSlot(3).m_PartNo = "NEW";
    dev.GetSlot(3).m_Type = 1;

    pc.HDD_PRE_TIME = 4;
    pc.m_Channels[0]->NAME = "pc name";
    pc.m_Channels[0]->PhyVal1 = 7.0;
    // What is taken depends on the slot type. The type 1 channel gets ON state, range and residual
    // but keeps its own name and physical value. The type 10 channel gets name, unit and word
    // count too, but keeps its chart scale, so the minimum stays at the default -1 instead of -9.
    // Of the condition itself, rate and sync are taken and HDD_PRE_TIME is not.
    pc.CopyDeviceSettings(dev);
    EXPECT_EQ(pc.RATE, "5kHz");
    EXPECT_EQ(pc.SYNC, CRecCnd::SyncSlave);
    EXPECT_EQ(pc.HDD_PRE_TIME, 4);
    EXPECT_EQ(pc.m_Channels[0]->ON, 0);
    EXPECT_EQ(pc.m_Channels[0]->RANGE, "5V");
    EXPECT_EQ(pc.m_Channels[0]->m_Icp, 1);
    EXPECT_EQ(pc.m_Channels[0]->m_BalResidual, 44);
    EXPECT_EQ(pc.m_Channels[0]->NAME, "pc name");
    EXPECT_EQ(pc.m_Channels[0]->PhyVal1, 7.0);
    EXPECT_EQ(pc.m_Channels[1]->NAME, "sig");
    EXPECT_EQ(pc.m_Channels[1]->PHYUNIT, "rpm");
    EXPECT_EQ(pc.m_Channels[1]->m_Words, 2);
    EXPECT_EQ(pc.m_Channels[1]->SEPCHART.m_Min, -1.0);
    // Slot data is taken even for a slot that pc had empty and that has no channels.
    EXPECT_EQ(pc.GetSlot(3).m_PartNo, "NEW");
}

TEST(CondCopy, SameLayout) {
    CRecCnd a;
    BuildFull(a);
    CRecCnd b;
    b.Copy(a);
    EXPECT_TRUE(a.IsSameLayout(b));
    // Names and ON states are not part of the layout. Slot part numbers are, and they are compared
    // with regard to case; so are the channel index and the number of channels. Copying a again
    // before each change keeps the changes apart.
    b.m_Channels[3]->NAME = "other";
    b.m_Channels[3]->ON = 0;
    EXPECT_TRUE(a.IsSameLayout(b));
    b.GetSlot(5).m_PartNo = "qv-fv";
    EXPECT_FALSE(a.IsSameLayout(b));
    b.Copy(a);
    b.m_Channels[4]->m_Ch = 3;
    EXPECT_FALSE(a.IsSameLayout(b));
    b.Copy(a);
    b.m_Channels.pop_back();
    EXPECT_FALSE(a.IsSameLayout(b));
}

TEST(CondCopy, ConditionsMoveButDoNotCopy) {
    // Channels are held by unique_ptr, so a plain copy is ruled out and Copy has to be called by
    // name. The move must not throw; a vector of conditions can then grow by moving them.
    static_assert(!std::is_copy_constructible_v<CRecCnd>);
    static_assert(std::is_nothrow_move_constructible_v<CRecCnd>);
    std::vector<CRecCnd> conds;
    for (int i = 0; i < 5; ++i) {
        conds.emplace_back();
        AddChannel(conds.back(), 1, i);
    }
    // A pointer taken before the vector grows. Adding another condition may move the conditions to
    // new memory, but the channel objects do not move with them.
    const CChCnd* first = conds[0].m_Channels[0].get();
    conds.emplace_back();
    EXPECT_EQ(conds[0].m_Channels[0].get(), first); // owned channels stay where they are
}

// ---- lookups --------------------------------------------------------------------------

TEST(CondLookup, ChannelsWordsAndSlots) {
    CRecCnd c;
    SetSlot(c, 1, "A", 1, 2, 1);
    SetSlot(c, 2, "B", 3, 2, 2);
    AddChannel(c, 1, 0);
    AddChannel(c, 1, 1, 0);
    CChCnd* s = AddChannel(c, 2, 0);
    s->RANGE = "2000uST";
    CChCnd* w = AddChannel(c, 2, 1);
    w->m_Words = 2;
    c.m_CalcCh[0].ON = 1;
    c.m_CalcCh[2].ON = 1;

    EXPECT_EQ(c.FindChannel(1, 1), c.m_Channels[1].get());
    EXPECT_EQ(c.FindChannel(3, 0), nullptr);
    // The first number is the position among the ON channels, the second the position in the whole
    // list. Channel 0 of slot 2 is third in the list, index 2, but second among the ON ones, index
    // 1. When nothing is found, the pair is -1 and the list size, here 4.
    EXPECT_EQ(c.FindOnChannel(2, 0), std::make_pair(1, 2));
    EXPECT_EQ(c.FindOnChannel(2, 1), std::make_pair(2, 3));
    EXPECT_EQ(c.FindOnChannel(1, 1), std::make_pair(-1, 4)); // OFF
    // Words of the ON channels in front: one for slot 1 and one for channel 0 of slot 2. The OFF
    // channel adds nothing.
    EXPECT_EQ(c.GetChannelWordOffset(2, 1), 2);
    EXPECT_EQ(c.GetChannelWordOffset(1, 1), -1);
    EXPECT_EQ(c.CountOnChannels(false), 3);
    EXPECT_EQ(c.CountOnChannels(true), 3); // CALC off
    // 1 + 1 + 2 words for the three ON channels.
    EXPECT_EQ(c.GetFrameWords(false), 4);
    c.CALC = 1;
    // Calculated channels count only while CALC is set: two are ON, so 3 becomes 5, and with one
    // word each the frame grows from 4 to 6.
    EXPECT_EQ(c.CountOnChannels(true), 5);
    EXPECT_EQ(c.GetFrameWords(true), 6);
    EXPECT_TRUE(c.HasOnChannel());
    EXPECT_TRUE(c.HasBalanceChannel());
    // Channel 1 of the same slot is still ON, but its range was not set to a strain range, so the
    // slot type alone does not make a balance channel.
    s->ON = 0;
    EXPECT_FALSE(c.HasBalanceChannel());
    EXPECT_TRUE(c.IsSlotRecorded(1));
    EXPECT_FALSE(c.IsSlotRecorded(3));
    EXPECT_FALSE(c.IsSlotMonitored(2));
    // The monitor state of a slot is kept in the GRP of its channels, so this changes channels 2
    // and 3 of the list and leaves slot 1 at 0.
    c.SetSlotMonitored(2, 1);
    EXPECT_TRUE(c.IsSlotMonitored(2));
    EXPECT_EQ(c.m_Channels[3]->GRP, 1);
    EXPECT_EQ(c.m_Channels[0]->GRP, 0);
    for (auto& ch : c.m_Channels)
        ch->ON = 0;
    EXPECT_FALSE(c.HasOnChannel());
}

TEST(CondLookup, RateAndSyncNames) {
    struct Case {
        const char* rate;
        double hz;
    } cases[] = {{"10kHz", 10000.0}, {"1.28kHz", 1280.0}, {"0.1Hz", 0.1}, {"EXT", 0.0},
                 {"1Hz", 1.0},       {"2KHz", 2000.0},    {"k5", 0.0},    {"", 0.0}};
    CRecCnd c;
    // The number is read from the front and multiplied by 1000 when k or K follows, so "1.28kHz"
    // gives 1280. A text that does not begin with a number, such as "EXT" or "k5", gives 0.
    for (const Case& k : cases) {
        c.RATE = k.rate;
        EXPECT_DOUBLE_EQ(c.GetRateHz(), k.hz) << k.rate;
    }
    for (int s : {10, 11, 12, 13}) {
        c.SYNC = s;
        EXPECT_EQ(c.GetSyncName(), s == 10 ? "SINGLE" : s == 11 ? "MASTER" : s == 12 ? "SLAVE" : "");
    }
    c.SYNC = 10;
    EXPECT_TRUE(c.SetSyncName(" mAsTeR "));
    EXPECT_EQ(c.SYNC, 11);
    // The whole name has to match, and a refused name leaves SYNC as it was.
    EXPECT_FALSE(c.SetSyncName("MASTERS"));
    EXPECT_EQ(c.SYNC, 11);
}

// ---- checks ---------------------------------------------------------------------------

TEST(CondCheck, BalanceResidual) {
    CRecCnd c;
    for (int i = 0; i < 4; ++i)
        AddChannel(c, 1, i);
    // Residuals are measured against 25000 as 100 %, so this one is 0.4 %. The sign does not
    // matter, and a channel fails when it reaches the limit: 50 % fails at 50 and passes at 51.
    // The channel without a balance does not fail the check.
    c.m_Channels[0]->m_BalResidual = 100;
    c.m_Channels[1]->m_BalResidual = -12500; // 50 %
    c.m_Channels[2]->m_BalResidual = CChCnd::kNoBalance;
    c.m_Channels[3]->m_BalResidual = 2500; // 10 %
    EXPECT_FALSE(c.CheckBalanceResidual(50));
    EXPECT_TRUE(c.CheckBalanceResidual(51));
    // A selection shorter than the channel list leaves out only the channels it marks with 0.
    // Channel 1 is skipped here, but channel 3 is still checked, and its 10 % fails at 10 and
    // passes at 11.
    std::vector<int> sel = {1, 0};
    EXPECT_FALSE(c.CheckBalanceResidual(10, &sel)); // channel 3 lies beyond the selection
    EXPECT_TRUE(c.CheckBalanceResidual(11, &sel));
    sel = {1, 0, 1, 0};
    EXPECT_TRUE(c.CheckBalanceResidual(10, &sel));
    // OFF channels are skipped, and channel 1 was the only one at 50 %.
    c.m_Channels[1]->ON = 0;
    EXPECT_TRUE(c.CheckBalanceResidual(50));
}

TEST(CondCheck, MemoryMessages) {
    // Has to exist before CheckMemory runs, as it collects the messages that the check shows.
    CScriptedUi ui;
    CRecCnd c;
    SetSlot(c, 4, "ADMA", 8, 56, 4);
    for (int i = 0; i < 41; ++i)
        AddChannel(c, 4, i);
    // The lowest rate keeps the data volume small, so that only the channel count can raise a
    // message. 41 is one above the limit, and switching the last channel off brings it to the
    // permitted 40.
    c.RATE = "1Hz";
    EXPECT_FALSE(c.CheckMemory(0));
    ASSERT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "ADMA ON Channels Count > 40!");
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Exclamation);
    ui.ClearMessages();
    c.m_Channels[40]->ON = 0;
    EXPECT_TRUE(c.CheckMemory(0));
    EXPECT_EQ(ui.MessageCount(), 0u);

    CRecCnd m;
    AddChannel(m, 1, 0);
    m.RATE = "204.8kHz"; // 204800 x 1 word x 2 = 409600 bytes per second
    // An overflow only warns: the result stays true, unlike the channel count, which returns
    // false. The argument chooses the limit. 409600 bytes per second warn with 1 but not with 0,
    // and 204.7 kHz gives 409400, just below.
    EXPECT_TRUE(m.CheckMemory(1));
    ASSERT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Warning:Memory Overflow!");
    ui.ClearMessages();
    EXPECT_TRUE(m.CheckMemory(0));
    EXPECT_EQ(ui.MessageCount(), 0u);
    m.RATE = "204.7kHz";
    EXPECT_TRUE(m.CheckMemory(1));
    EXPECT_EQ(ui.MessageCount(), 0u);
    m.RATE = "262.144kHz";
    // 262144 x 2 words x 2 bytes is the 1048576 that brings the warning with argument 0 as well.
    m.m_Channels[0]->m_Words = 2; // 1048576
    EXPECT_TRUE(m.CheckMemory(0));
    EXPECT_EQ(ui.MessageCount(), 1u);
}

TEST(CondCheck, ClearDeviceTriggers) {
    CRecCnd c;
    BuildFull(c);
    c.ClearDeviceTriggers();
    EXPECT_EQ(c.PRE_TIME, 0);
    EXPECT_EQ(c.POST_TIME, 0);
    for (const auto& ch : c.m_Channels) {
        EXPECT_EQ(ch->LVL_ST_TRG, 0);
        EXPECT_EQ(ch->LVL_ST_TRG_VAL, 0.0);
    }
    // Only the recorder's own level triggers and times are cleared; the HDD level trigger stays.
    EXPECT_EQ(c.m_Channels[0]->HDD_LVLTRG, 2);
}

TEST(CondCheck, AdvancedTriggerLists) {
    // Entry A holds for value[0] >= 5, entry B for value[1] >= 5.
    auto entry = [](int index, int andFlag) {
        return std::make_unique<CMonitorCh>(1, "x", index, 3, 5.0, 0.0, andFlag, 0);
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> list; // {data index, AND flag}
        double a, b;
        bool fires;
    } cases[] = {
        {"empty", {}, 9, 9, false},
        {"OR A holds", {{0, 0}, {1, 1}}, 9, 0, true},
        {"AND B fails before OR A", {{1, 1}, {0, 0}}, 9, 0, false},
        {"AND B holds, OR A does not", {{1, 1}, {0, 0}}, 0, 9, true},
        {"all AND hold", {{0, 1}, {1, 1}}, 9, 9, true},
        {"one AND fails", {{0, 1}, {1, 1}}, 9, 0, false},
        {"only OR entries, none holds", {{0, 0}, {1, 0}}, 0, 0, false},
        {"entry without a data index", {{-1, 0}}, 9, 9, false},
    };
    // Entries are judged in list order. An OR entry that holds fires at once, so AND entries after
    // it no longer matter; an AND entry that fails ends the check, even if a later OR entry would
    // hold. When the end is reached, the list fires only if it had AND entries, all of which held
    // by then. An entry with index -1 does not hold.
    for (const Case& k : cases) {
        CRecCnd c;
        for (auto [index, andFlag] : k.list) {
            // Start and stop lists get equal entries, so both functions are held to the same rule.
            c.m_AdvStartList.push_back(entry(index, andFlag));
            c.m_AdvStopList.push_back(entry(index, andFlag));
        }
        const double values[2] = {k.a, k.b};
        EXPECT_EQ(c.CheckTrgStart(values, 2), k.fires) << k.name;
        EXPECT_EQ(c.CheckTrgStop(values, 2), k.fires) << k.name;
    }
}

// ---- channel numbers -------------------------------------------------------------------

TEST(CondNumbers, GridRuleAcrossConditions) {
    std::vector<CRecCnd> doc(2);
    CRecCnd& a = doc[0];
    SetSlot(a, 1, "V", 1, 2, 1);
    SetSlot(a, 5, "FV", 5, 4, 5);
    AddChannel(a, 1, 0);
    AddChannel(a, 1, 1);
    AddChannel(a, 5, 0);
    AddChannel(a, 5, 1);
    AddChannel(a, 5, 2);
    AddChannel(a, 5, 3)->m_Words = 2; // F/V from index 2: two numbers whatever the words
    a.CALC = 1;
    CRecCnd& b = doc[1];
    SetSlot(b, 2, "CAN", 10, 3, 2);
    AddChannel(b, 2, 0)->m_Words = 2;
    AddChannel(b, 2, 1);
    AddChannel(b, 2, 2, 0);

    CRecCnd::AssignChannelNumbers(doc);
    std::vector<int> na, nb;
    for (const auto& ch : a.m_Channels)
        na.push_back(ch->m_ChNo);
    for (const auto& ch : b.m_Channels)
        nb.push_back(ch->m_ChNo);
    // In slot 5, channel 2 takes 5 and 6, so channel 3 gets 7, although only channel 3 has two
    // words.
    EXPECT_EQ(na, (std::vector<int>{1, 2, 3, 4, 5, 7}));
    // The next condition starts from the number of channels before it, not from the last number
    // given. In slot 2 the two words of the first channel take 11 and 12, and the OFF channel is
    // numbered too.
    EXPECT_EQ(nb, (std::vector<int>{11, 13, 14})); // 1 + 6 channels + 4 calculated
    EXPECT_EQ(b.FindOnChannelByNumber(13), 1);
    EXPECT_EQ(b.FindOnChannelByNumber(14), -1); // OFF
    EXPECT_EQ(a.FindOnChannelByNumber(7), 5);
    // 65543 keeps 7 in its lower 16 bits, so it finds the same channel.
    EXPECT_EQ(a.FindOnChannelByNumber(65536 + 7), 5); // 16-bit comparison

    a.CALC = 0;
    // A null entry in the list is skipped. With CALC off the four calculated numbers fall away, so
    // b starts at 1 + 6 = 7.
    CRecCnd::AssignChannelNumbers(std::vector<CRecCnd*>{&a, nullptr, &b});
    EXPECT_EQ(b.m_Channels[0]->m_ChNo, 7);

    // Without numbers the displayed number is slot and channel.
    CRecCnd c;
    // AssignChannelNumbers has not run on this condition, so 31 is made up from slot 3 and channel
    // index 1, and the result is the list position 0.
    AddChannel(c, 3, 1);
    EXPECT_EQ(c.FindOnChannelByNumber(31), 0);
}

TEST_F(CondFileTest, ReadNumbersChannelsFromOne) {
    CRecCnd c;
    // The second channel has DataType 2 and takes numbers 2 and 3, so the OFF channel after it
    // gets 4. No SLOT line is needed for this.
    auto lines = FileLines({"CHAN2-1,1", "CHAN2-2,1,DataType=2", "CHAN2-3,0"});
    ASSERT_TRUE(c.ParseLines(lines));
    EXPECT_EQ(c.m_Channels[0]->m_ChNo, 1);
    EXPECT_EQ(c.m_Channels[1]->m_ChNo, 2);
    EXPECT_EQ(c.m_Channels[2]->m_ChNo, 4);
}

TEST(CondConvert, PreparedConversionsFollowTheOnChannels) {
    CRecCnd c;
    BuildFull(c);
    const auto conv = c.PrepareRawToPhysical();
    // Seven channels less the OFF one at index 1.
    ASSERT_EQ(conv.size(), 6u);
    std::size_t k = 0;
    for (const auto& ch : c.m_Channels) {
        if (!ch->ON)
            continue;
        // The raw values include the lowest 16-bit number and zero. The results are compared
        // exactly, so a prepared conversion has to reach the same double as RawToPhysical, not
        // just a close one.
        for (double raw : {-32768.0, -1.0, 0.0, 123.0, 25000.0})
            EXPECT_EQ(conv[k](raw), ch->RawToPhysical(raw)) << k << " " << raw;
        // Counts ON channels only, in step with conv; the skipped channel has no entry there.
        ++k;
    }
}
