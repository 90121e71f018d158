// The recording header: golden files byte for byte (in every locale), a header brought up
// to new counts as built whole, the reader of the data files taking what is written, the rate and offset lines, header texts, channel
// numbers, and the names of recordings and their parts.
#include "app/logic/HddHeader.h"
#include "app/logic/HddNames.h"
#include "datafiles/Attribute.h"
#include "model/CRecCnd.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<CChCnd> Channel(int slot, int ch, const std::string& name, const std::string& unit, int dataType = 0)
{
    auto p = std::make_unique<CChCnd>();
    p->AMP_CODE = 1;
    p->m_Slot = static_cast<std::int16_t>(slot);
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->ON = 1;
    p->RANGE = "10V";
    p->FILTER = "OFF";
    p->NAME = name;
    p->PHYUNIT = unit;
    p->DataType = dataType;
    p->m_Words = (dataType >= 2 && dataType <= 4) ? 2 : 1;
    p->SEPCHART = CScale(-10.0, 10.0, 1.0, 1);
    return p;
}

// Two recorders: the MASTER with an INT16, an INT32 (bridge scaling, a second calibration
// point, a balance residual) and a calculated channel; the SLAVE with an INT16, an OFF
// channel and a FLOAT32. 12.8 Hz; texts with a line break and a comma.
struct SConds {
    CRecCnd master, slave;
    SConds()
    {
        master.RATE = "12.8Hz";
        master.SYNC = CRecCnd::SyncMaster;
        master.MEMO = "first line\r\nsecond line";
        master.MEMO2 = "memo, with comma";
        master.TESTINFO1 = "a";
        master.TESTINFO2 = "b";
        master.TESTINFO3 = "c";
        master.m_Channels.push_back(Channel(1, 0, "Load", "kN"));
        master.m_Channels.push_back(Channel(3, 12, "Speed", "", 2));
        CChCnd& speed = *master.m_Channels[1];
        speed.PhyVal1 = 50.0;
        speed.AmpVal1 = 2.0;
        speed.PhyVal2 = -25.0;
        speed.AmpVal2 = -1.0;
        speed.m_BalResidual = 120;
        master.m_Channels[0]->m_ChNo = 1;
        master.m_Channels[1]->m_ChNo = 2;
        master.CALC = 1;
        CCalcChCnd& calc = master.m_CalcCh[1];
        calc.ON = 1;
        calc.m_Ch = 1;
        calc.NAME = "Ratio";
        calc.PHYUNIT = "%";
        calc.RANGE = "100%";
        calc.m_ScaleMax = 100.0;
        calc.m_ScaleMin = -100.0;
        calc.SEPCHART = CScale(-100.0, 100.0, 10.0, 1);
        calc.m_ChNo = 3;
        slave.RATE = "12.8Hz";
        slave.SYNC = CRecCnd::SyncSlave;
        slave.m_Channels.push_back(Channel(2, 0, "", "V"));
        slave.m_Channels.push_back(Channel(2, 1, "off", "V"));
        slave.m_Channels[1]->ON = 0;
        slave.m_Channels.push_back(Channel(2, 2, "Temp", "degC", 4));
    }
};

std::time_t Clock()
{
    std::time_t t = 0;
    EXPECT_TRUE(MakeLocalTime(2024, 3, 5, 14, 3, 9, t));
    return t;
}

SHeaderInput Input(const SConds& c, const std::string& hdr, const std::string& dat, std::uint64_t rows)
{
    SHeaderInput in;
    in.conds = {&c.master, &c.slave};
    in.master = 0;
    in.hdrFileName = hdr;
    in.datFileName = dat;
    in.rows = rows;
    in.preCount = 100;
    in.marks.push_back(CMPObject(50, "14:02:10", "", "valve\nopen"));
    in.marks.push_back(CMPObject(4294967296ull + 7, "14:02:11", "voice01.wav", "1"));
    in.pauses.push_back(CMPObject(120, "14:02:20"));
    in.clock = Clock();
    return in;
}

std::string Bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class HddHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("hddhdr_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The header written as the program writes it, as bytes.
    std::string Written(const SHeaderInput& in, const std::string& name)
    {
        std::vector<std::string> lines;
        BuildHeaderLines(lines, in);
        const std::string path = (folder / name).string();
        EXPECT_EQ(CTextFile::WriteLines(path, lines), "");
        return Bytes(path);
    }
    // The header and a ".dat" of zero words (words per row) as the recording leaves them.
    void WriteRecording(const SHeaderInput& in, std::size_t words)
    {
        std::vector<std::string> lines;
        BuildHeaderLines(lines, in);
        ASSERT_EQ(CTextFile::WriteLines((folder / in.hdrFileName).string(), lines), "");
        std::ofstream dat(folder / in.datFileName, std::ios::binary);
        const std::string zeros(in.rows * words * 2, '\0');
        dat.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    fs::path folder;
};

} // namespace

TEST_F(HddHeader, GoldenFilesByteForByte)
{
    const SConds c;
    struct Case {
        const char* golden;
        std::string hdr, dat;
        std::uint64_t rows;
    };
    const Case cases[] = {
        {"rec_two_recorders.hdr", "T_00001.hdr", "T_00001.dat", 400},
        {"rec_split_part.hdr", "T_00001_1.hdr", "T_00001_1.dat", 250},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.golden);
        const std::string golden = Bytes(std::string(QV_APP_FIXTURES) + "/" + k.golden);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(Written(Input(c, k.hdr, k.dat, k.rows), k.hdr), golden);
        // The same bytes under a decimal-comma locale.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            std::setlocale(LC_ALL, saved.c_str());
            GTEST_SKIP() << "de_DE.UTF-8 not available";
        }
        const std::locale savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
        const std::string german = Written(Input(c, k.hdr, k.dat, k.rows), std::string("de_") + k.hdr);
        std::locale::global(savedGlobal);
        std::setlocale(LC_ALL, saved.c_str());
        EXPECT_EQ(german, golden);
    }
}

// A header built once and brought up to other counts and clocks is line for line the one
// built whole for them: the writer refreshes an open part's header that way.
TEST_F(HddHeader, CountsAndClockBroughtUpToDateAsBuiltWhole)
{
    const SConds c;
    struct SCase {
        std::uint64_t rows;
        std::time_t later;   // seconds after the first build
        bool entries;
    };
    for (const SCase& k : {SCase{0, 0, true}, SCase{1, 1, true}, SCase{4294967296ull + 3, 86400 * 40, true},
                           SCase{250, 3600, false}}) {
        SHeaderInput in = Input(c, "T_00001.hdr", "T_00001.dat", 50);
        if (!k.entries) {
            in.marks.clear();
            in.pauses.clear();
        }
        std::vector<std::string> updated;
        BuildHeaderLines(updated, in);
        in.rows = k.rows;
        in.clock += k.later;
        UpdateHeaderCounts(updated, k.rows, in.clock);
        std::vector<std::string> whole;
        BuildHeaderLines(whole, in);
        EXPECT_EQ(updated, whole) << k.rows << " rows, " << k.later << " s later";
    }
}

// The data files' reader takes what the writer writes: channels, units, slopes, offsets,
// rows against the ".dat" size, rate, X_OFFSET, marks and pauses.
TEST_F(HddHeader, TheReaderTakesTheWrittenHeader)
{
    const SConds c;
    const SHeaderInput in = Input(c, "T_00001.hdr", "T_00001.dat", 400);
    WriteRecording(in, 7);
    Attribute a;
    ASSERT_EQ(a.Read((folder / "T_00001.hdr").string()), "");
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.m_SeriesCount, 7);
    EXPECT_EQ(a.m_SampleCount, 400);
    EXPECT_EQ(a.m_ChNumbers, (std::vector<std::uint16_t>{1, 2, 2, 3, 20, 22, 22}));
    EXPECT_EQ(a.m_Units, (StringArray{"kN", "V", "", "%", "V", "degC", ""}));
    ASSERT_EQ(a.m_Slopes.size(), 7u);
    EXPECT_DOUBLE_EQ(a.m_Slopes[0], c.master.m_Channels[0]->GetGain());
    EXPECT_DOUBLE_EQ(a.m_Slopes[2], 1.0);
    EXPECT_DOUBLE_EQ(a.m_Slopes[3], c.master.m_CalcCh[1].GetGain());
    EXPECT_DOUBLE_EQ(a.m_Offsets[2], 0.0);
    EXPECT_DOUBLE_EQ(a.m_Rate, 12.8);
    EXPECT_NEAR(a.m_TimeOffset, -99 / 12.8, 0.0005);
    EXPECT_EQ(a.m_Comment1, "first line  second line");
    ASSERT_EQ(a.m_Marks.size(), 2u);
    EXPECT_EQ(a.m_Marks[0]->m_Position, 150u);
    EXPECT_EQ(a.m_Marks[0]->GetMemoText(), "valve open");
    EXPECT_EQ(a.m_Marks[1]->m_Position, 4294967296ull + 107);
    ASSERT_EQ(a.m_Pauses.size(), 1u);
    EXPECT_EQ(a.m_Pauses[0]->m_Position, 220u);
    EXPECT_EQ(a.m_Device, "QV580");
    EXPECT_EQ(a.m_DataSet, "T_00001_hdr");
}

// Names with their recorder's prefix, ranges and display limits of every channel, and a
// voice memo whose mark has an empty time text (its file found without regard to case), as
// the data files' reader takes them.
TEST_F(HddHeader, TheReaderTakesNamesRangesLimitsAndVoiceMarks)
{
    const SConds c;
    SHeaderInput in = Input(c, "T_00002.hdr", "T_00002.dat", 10);
    in.marks.push_back(CMPObject(60, "", "voice02.wav", "memo, with comma"));
    WriteRecording(in, 7);
    std::ofstream(folder / "VOICE02.WAV") << "RIFF";  // as the card names it
    Attribute a;
    ASSERT_EQ(a.Read((folder / "T_00002.hdr").string()), "");
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.m_Names, (StringArray{"(M)Load", "(M)Speed", "", "(M)Ratio", "(S)2-1", "(S)Temp", ""}));
    EXPECT_EQ(a.m_Ranges, (StringArray{"10V", "10V", "", "100%", "10V", "10V", ""}));
    ASSERT_EQ(a.m_Limits.size(), 7u);
    EXPECT_DOUBLE_EQ(a.m_Limits[0].min, -10.0);
    EXPECT_DOUBLE_EQ(a.m_Limits[0].max, 10.0);
    EXPECT_DOUBLE_EQ(a.m_Limits[3].min, -100.0);
    EXPECT_DOUBLE_EQ(a.m_Limits[3].max, 100.0);
    EXPECT_DOUBLE_EQ(a.m_Limits[5].max, 10.0);
    ASSERT_EQ(a.m_Marks.size(), 3u);
    EXPECT_EQ(a.m_Marks[1]->m_File, "");  // its voice file is missing
    EXPECT_EQ(a.m_Marks[2]->m_Position, 160u);
    EXPECT_EQ(a.m_Marks[2]->m_TimeText, "");
    EXPECT_EQ(a.m_Marks[2]->m_File, (folder / "VOICE02.WAV").string());
    EXPECT_EQ(a.m_Marks[2]->GetMemoText(), "memo, with comma");
}

TEST_F(HddHeader, RateAndOffsetLines)
{
    struct Case {
        const char* rate;
        int subSamp;
        std::int64_t pre;
        const char* rateLine;
        const char* xOffset;
    };
    const Case cases[] = {
        {"1kHz", 0, 0, "RATE  1000", "X_OFFSET 0"},
        {"12.8Hz", 0, 1, "RATE  12.8", "X_OFFSET -0.000,0"},
        {"25.6Hz", 0, 0, "RATE  25.6", "X_OFFSET 0"},
        {"51.2Hz", 0, 0, "RATE  51.2", "X_OFFSET 0"},
        {"256kHz", 0, 3, "RATE 256000", "X_OFFSET -0.000,2"},
        {"0.5Hz", 0, 0, "INTERVAL 2.000", "X_OFFSET 0"},
        {"0.1Hz", 0, 0, "INTERVAL 10.000", "X_OFFSET 0"},
        {"0.1Hz", 1, 2, "INTERVAL 30.000", "X_OFFSET -30.000,1"},
        {"0.1Hz", 2, 0, "INTERVAL 60.000", "X_OFFSET 0"},
        {"EXT", 0, 0, "INTERVAL 1.000", "X_OFFSET 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.rate) + " " + std::to_string(k.subSamp));
        CRecCnd cnd;
        cnd.RATE = k.rate;
        cnd.SUB_SAMP = k.subSamp;
        cnd.m_Channels.push_back(Channel(1, 0, "a", "V"));
        SHeaderInput in;
        in.conds = {&cnd};
        in.preCount = k.pre;
        std::vector<std::string> lines;
        BuildHeaderLines(lines, in);
        ASSERT_GE(lines.size(), 19u);
        EXPECT_EQ(lines[4], k.rateLine);
        EXPECT_EQ(lines[16], k.xOffset);
    }
}

// Rows of 2 recorders of 3 INT16 channels and a calculated channel on the first: 7 words,
// 7 SERIES entries in row order, no "(M)"/"(S)" with one recorder; a channel number that
// two lines share is kept and reported.
TEST_F(HddHeader, SeriesInRowOrderAndSharedChannelNumbers)
{
    CRecCnd a, b;
    a.SYNC = CRecCnd::SyncMaster;
    b.SYNC = CRecCnd::SyncSlave;
    for (int i = 0; i < 3; ++i) {
        a.m_Channels.push_back(Channel(1, 12 + i, "", "V"));
        b.m_Channels.push_back(Channel(11, i, "", "V"));
    }
    a.CALC = 1;
    a.m_CalcCh[0].ON = 1;
    SHeaderInput in;
    in.conds = {&a, &b};
    std::vector<std::string> lines;
    std::vector<int> duplicates;
    BuildHeaderLines(lines, in, &duplicates);
    EXPECT_EQ(lines[8], "SERIES CH_112,CH_113,CH_114,CH_190,CH_110,CH_111,CH_112");
    EXPECT_EQ(lines[12], "NUM_SERIES 7");
    EXPECT_EQ(duplicates, std::vector<int>{112});
    EXPECT_EQ(DuplicateChannelWarning(duplicates), "Warning: channel number used twice in the header: 112");
    bool master = false, slave = false;
    for (const auto& l : lines) {
        master = master || l.find("NAME=(M)1-13") != std::string::npos;
        slave = slave || l.find("NAME=(S)11-1") != std::string::npos;
    }
    EXPECT_TRUE(master);
    EXPECT_TRUE(slave);
    in.conds = {&a};
    BuildHeaderLines(lines, in, &duplicates);
    EXPECT_TRUE(duplicates.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CH112 RANGE=10V,FILTER=OFF,NAME=1-13,MIN=-10.000,MAX=10.000,FMT=0"),
              lines.end());
    EXPECT_EQ(HeaderText("a\rb\nc,d"), "a b c,d");
}

TEST(HddNames, NamesOfRecordingsAndParts)
{
    std::time_t t = 0;
    ASSERT_TRUE(MakeLocalTime(2024, 3, 5, 14, 3, 9, t));
    EXPECT_EQ(hddnames::TimeStamped("Test_", t), "Test_240305_140309");
    struct Case {
        const char* name;
        const char* next;
    };
    for (const Case& c : {Case{"Test_00007", "Test_00008"}, Case{"T_99999", "T_100000"}, Case{"T_100000", "T_100001"},
                          Case{"T_00009", "T_00010"}}) {
        EXPECT_EQ(hddnames::NextNumbered(c.name), c.next);
    }
    EXPECT_EQ(hddnames::PartBase("/rec/T_00001", 0), "/rec/T_00001");
    EXPECT_EQ(hddnames::PartBase("/rec/T_00001", 2), "/rec/T_00001_2");
    EXPECT_EQ(hddnames::Alternative("/rec/T_240305_140309", 1), "/rec/T_240305_140309-1");
    EXPECT_EQ(hddnames::FolderPath("/data/rec//"), "/data/rec/");
    EXPECT_EQ(hddnames::FolderPath("/data/rec"), "/data/rec/");
    EXPECT_EQ(hddnames::FileName("/data/rec/T_00001.hdr"), "T_00001.hdr");
}
