// Recording header model: key rules, channel numbering, validity against the
// data file, headers as the HDD recorder writes them, marks of other
// recorders, segments, and bad numbers.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/Attribute.h"
#include "datafiles/RecFileIo.h"
#include "tests/datafiles/DataFilesTestSupport.h"

namespace {

using dftest::MinimalData;
using dftest::MinimalHeader;
using dftest::SetLine;

// The fixture gives each test a temporary folder in which it can place data, sound and mark files.
// A test takes the small valid header from MinimalHeader, changes a line or two, and has Parse
// turn the lines into an Attribute whose fields are then compared. The data file has to be in
// place before Parse is called, because the result also depends on its size. The last test goes
// through Read instead, so that the header itself comes from a file.
class AttributeTest : public dftest::TempDirTest {
protected:
    // Parses lines as the header rec0001.hdr of the test folder.
    bool Parse(Attribute& a, std::vector<std::string> lines, const std::string& header = "rec0001.hdr") {
        // The path must be set before ParseLines, since the data file, the mark files and the data
        // set name are all worked out from it. The lines arrive by value, so a test can pass the
        // same vector to Parse again whatever ParseLines does to it.
        a.m_HeaderPath = Path(header);
        return a.ParseLines(lines);
    }
};

} // namespace

// Channel number 2 occurs at index 1 and index 2 here, so this test also fixes what belongs to a
// number and what to an index. Units, slopes and offsets are given per index, while the texts of a
// CH line go to the first index only and leave the second one empty.
TEST_F(AttributeTest, MinimalRecordingIsReadWhole) {
    Put("rec0001.dat", MinimalData());
    Attribute a;
    ASSERT_TRUE(Parse(a, MinimalHeader()));
    EXPECT_EQ(a.m_DataSet, "rec0001_hdr");
    EXPECT_EQ(a.m_Version, "1");
    EXPECT_EQ(a.m_ChNumbers, (std::vector<std::uint16_t>{1, 2, 2}));
    EXPECT_EQ(a.m_Units, (StringArray{"V", "kN", ""}));
    EXPECT_EQ(a.m_Slopes, (std::vector<double>{1e-3, 2e-3, 1}));
    EXPECT_EQ(a.m_Offsets, (std::vector<double>{0, -0.1, 0}));
    EXPECT_EQ(a.m_SeriesCount, 3);
    EXPECT_EQ(a.m_SampleCount, 4);
    EXPECT_EQ(a.m_Rate, 1000.0);
    EXPECT_EQ(a.m_DataType, EFileType::Integer);
    EXPECT_EQ(a.GetElementSize(), 2u);
    EXPECT_EQ(a.GetDataFilePath(), Path("rec0001.dat"));
    EXPECT_EQ(a.m_Comment3, "a,b,c");
    EXPECT_EQ(a.m_HorzUnit, "Sec");
    EXPECT_TRUE(a.m_StartTimeValid);
    EXPECT_EQ(FormatTimeText(a.m_StartTime), "14:03:09");
    EXPECT_EQ(FormatDateMDY(a.m_StartTime), "03-05-2024");
    EXPECT_EQ(a.m_ChLines.size(), 3u);
    // Per-channel texts go to the first index of a number.
    EXPECT_EQ(a.m_Names, (StringArray{"Load", "Speed", ""}));
    EXPECT_EQ(a.m_Ranges, (StringArray{"10V", "CAN", ""}));
    EXPECT_EQ(a.m_Limits[0].min, -10.0);
    EXPECT_EQ(a.m_Limits[1].max, 100.0);
    // Look-up by number returns the first index that holds it: 2 gives 1 and not 2. A number that
    // is not recorded gives -1, which a caller must test before using it as an index.
    EXPECT_EQ(a.GetChIndex(2), 1);
    EXPECT_EQ(a.GetChIndex(3), -1);
    // 65538 is 65536 + 2, so its low 16 bits are 2 and it finds the same index as channel 2.
    EXPECT_EQ(a.GetChIndex(65538), 1); // 16-bit compare
    EXPECT_EQ(a.GetChUnit(2), "kN");
    EXPECT_EQ(a.GetChUnit(7), "");
    EXPECT_EQ(a.GetChLine(2), "CH2 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000,FMT=2");
    // GetSlope and GetYOffset take an index, unlike GetChUnit and GetChLine above, which take a
    // channel number. Index 1 is the first entry of channel 2 and gives 2e-3; read as a channel
    // number, 1 would give 1e-3. An index past the end gives 0.0.
    EXPECT_EQ(a.GetSlope(1), 2e-3);
    EXPECT_EQ(a.GetYOffset(1), -0.1);
    EXPECT_EQ(a.GetSlope(99), 0.0);
    ASSERT_EQ(a.m_Marks.size(), 1u);
    EXPECT_EQ(a.m_Marks[0]->m_Position, 2u);
    EXPECT_EQ(a.m_Marks[0]->m_TimeText, "14:03:09");
    // Position 2 at 1000 samples per second lies 0.002 s into the recording.
    EXPECT_EQ(a.m_Marks[0]->m_Time, 0.002);
    EXPECT_EQ(a.m_Marks[0]->GetFileText(), "");
    EXPECT_EQ(a.m_Marks[0]->GetMemoText(), "memo, with comma"); // all text after the third comma
}

// Keys differ in which line counts when one is repeated: the last RATE wins, the first DATE that
// has a value wins, and NUM_SAMPS and NUM_SERIES take the first positive number. Each case changes
// a fresh copy of the valid header, so the cases do not depend on each other.
TEST_F(AttributeTest, KeyRules) {
    Put("rec0001.dat", MinimalData());
    struct SCase {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        std::function<void(const Attribute&)> check;
        // Defaults to true, so only a case whose change makes the header invalid has to say so.
        bool valid = true;
    } cases[] = {
        {"RATE last wins", [](auto& l) { l.push_back("RATE 500"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 500.0); }},
        {"DATE first wins", [](auto& l) { l.push_back("DATE 12-31-2005"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_DateText, "03-05-2024"); }},
        {"an empty value does not count as first",
         [](auto& l) { l.insert(l.begin(), "COMMENT1 "); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Comment1, "m1"); }},
        {"second SERIES ignored", [](auto& l) { l.push_back("SERIES CH_9"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_ChNumbers.size(), 3u); }},
        {"second VERT_UNITS ignored", [](auto& l) { l.push_back("VERT_UNITS x"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Units[0], "V"); }},
        {"second SLOPE ignored", [](auto& l) { l.push_back("SLOPE 5"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Slopes[0], 1e-3); }},
        {"second Y_OFFSET ignored", [](auto& l) { l.push_back("Y_OFFSET 5"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Offsets[1], -0.1); }},
        {"INTERVAL 2 gives 0.5", [](auto& l) { SetLine(l, "RATE ", "INTERVAL 2.000"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.5); }},
        {"INTERVAL 0 gives 1", [](auto& l) { SetLine(l, "RATE ", "INTERVAL 0"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 1.0); }},
        {"INTERVAL after RATE ignored", [](auto& l) { l.push_back("INTERVAL 2.000"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 1000.0); }},
        {"NUM_SAMPS first positive wins",
         [](auto& l) {
             // The 0 placed in front must not block the header's own NUM_SAMPS 4, and the 9 placed
             // behind must not replace it. This covers both sides of the rule with one header.
             l.insert(l.begin(), "NUM_SAMPS 0");
             l.push_back("NUM_SAMPS 9");
         },
         [](const Attribute& a) { EXPECT_EQ(a.m_SampleCount, 4); }},
        {"NUM_SERIES first positive wins", [](auto& l) { l.insert(l.begin(), "NUM_SERIES -2"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_SeriesCount, 3); }},
        {"X_OFFSET reads the seconds of the pre-trigger form", [](auto& l) { SetLine(l, "X_OFFSET ", "X_OFFSET -0.099,99"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_TimeOffset, -0.099); }},
        {"keys are case-sensitive and need their blank",
         [](auto& l) {
             // Neither line may touch the rate: the first differs in case, and the second has an
             // underscore where the blank after RATE is needed. Either one being accepted would
             // turn 1000 into 5.
             l.push_back("rate 5");
             l.push_back("RATE_X 5");
         },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 1000.0); }},
        {"leading white space is ignored", [](auto& l) { l.push_back("  \tRATE 250"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 250.0); }},
        {"FILE_TYPE is trimmed and upper-cased", [](auto& l) { SetLine(l, "FILE_TYPE ", "FILE_TYPE  long "); },
         [](const Attribute& a) { EXPECT_EQ(a.m_DataType, EFileType::Long); }, false /* data is INTEGER-sized */},
        {"unknown FILE_TYPE leaves INTEGER", [](auto& l) { SetLine(l, "FILE_TYPE ", "FILE_TYPE BYTE"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_DataType, EFileType::Integer); }},
        {"PAUSE lines are collected",
         [](auto& l) {
             // PAUSE and PAUSE_INT begin alike but are separate keys. The first adds an entry with
             // position and time, the second sets one interval, so the list must hold exactly one
             // pause afterwards.
             l.push_back("PAUSE 3,14:03:10,,");
             l.push_back("PAUSE_INT 2.5");
         },
         [](const Attribute& a) {
             // A failed ASSERT leaves only this lambda. That is enough to keep the element
             // accesses below from running on an empty list.
             ASSERT_EQ(a.m_Pauses.size(), 1u);
             EXPECT_EQ(a.m_Pauses[0]->m_Position, 3u);
             EXPECT_EQ(a.m_Pauses[0]->m_TimeText, "14:03:10");
             EXPECT_EQ(a.m_PauseInterval, 2.5);
         }},
        {"MARK positions are 64-bit", [](auto& l) { l.push_back("MARK 8589934592,,,"); },
         [](const Attribute& a) { EXPECT_EQ(a.m_Marks.back()->m_Position, 8589934592u); }},
        {"COMMONSCL groups",
         [](auto& l) { l.push_back("CH1 COMMONSCL=1.5|-2|70000|2.25,NAME=Load2"); },
         [](const Attribute& a) {
             // The four values are split at the bars, and the comma ends the group. 70000 is above
             // 65535, so the third value would come back changed if it were held in 16 bits.
             const CCommonScale& s = a.m_CommonScales[0];
             EXPECT_EQ(s.m_Value1, 1.5);
             EXPECT_EQ(s.m_Value2, -2);
             EXPECT_EQ(s.m_Value3, 70000);
             EXPECT_EQ(s.m_Value4, 2.25);
             EXPECT_EQ(a.m_Names[0], "Load2"); // a later line of the same number overwrites
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = MinimalHeader();
        c.edit(lines);
        Attribute a;
        // EXPECT and not ASSERT, because the check below has to run for invalid headers too. With
        // FILE_TYPE long, 3 channels of 4 samples need 48 bytes while the data file has 24, yet
        // the type must still have been read as Long.
        EXPECT_EQ(Parse(a, lines), c.valid);
        c.check(a);
    }
}

// An item without a number takes one more than the item before it: CH_5,,CH_9 gives 5, 6, 9, and
// x,y counts 1, 2 from the start. Numbers are cut to 16 bits, so CH_65537 becomes 1. A suffix such
// as (2) does not change the number, which is how one channel gets several entries.
TEST_F(AttributeTest, SeriesNumbering) {
    struct SCase {
        const char* series;
        std::vector<std::uint16_t> numbers;
    } cases[] = {
        {"SERIES CH_1,CH_1(2),CH_2", {1, 1, 2}},
        {"SERIES CH_5,,CH_9", {5, 6, 9}},
        {"SERIES CH_3,", {3}}, // a trailing comma adds no item
        {"SERIES x,y", {1, 2}},
        {"SERIES CH_112,CH_65537", {112, 1}},
        {"SERIES ", {}},
    };
    for (const SCase& c : cases) {
        Attribute a;
        std::vector<std::string> lines = MinimalHeader();
        SetLine(lines, "SERIES ", c.series);
        (void)Parse(a, lines);
        // No data file is put in the folder, so the result of Parse says nothing about the
        // numbering and is dropped. The numbers must be filled in even for a header that turns out
        // invalid.
        EXPECT_EQ(a.m_ChNumbers, c.numbers) << c.series;
    }
}

// Zero is the answer for a line that belongs to no channel, so a channel 0 cannot be told apart
// from it. The digits may follow CH directly or after an underscore. The 16-bit cut applies here
// as well: CH65536 becomes 0 and is no channel line, while CH65537 becomes 1.
TEST_F(AttributeTest, ChannelLinesAreFoundByTheirNumber) {
    struct SCase {
        const char* line;
        std::uint16_t number;
    } cases[] = {
        {"CH1 RANGE=1V", 1},  {"CH_12 NAME=x", 12}, {"CH12(2) NAME=x", 12}, {"CH0 NAME=x", 0},
        {"CH NAME=x", 0},     {"CH_ NAME=x", 0},    {"CHANNEL 3", 0},       {"ch1 NAME=x", 0},
        {"CH65536 NAME=x", 0}, {"CH65537", 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ChannelLineNumber(c.line), c.number) << c.line;
}

// The data file must hold at least channels x samples x element size: 2 x 1000 x 2 = 4000 bytes
// for INTEGER, 8000 for LONG and FLOAT, 16000 for DOUBLE. Extra bytes are accepted, since the
// header's count decides how much is read, but a single missing byte makes the recording invalid.
TEST_F(AttributeTest, ValidityAgainstTheDataFile) {
    // Two channels, 1000 samples.
    auto header = [](const char* type, const char* fileName) {
        std::vector<std::string> l = {"DATE 03-05-2024", "TIME 14:03:09",   "RATE 100",        "SERIES CH_1,CH_2",
                                      "SLOPE 1,1",       "Y_OFFSET 0,0",    "VERT_UNITS V,V",  "NUM_SERIES 2",
                                      "NUM_SAMPS 1000"};
        l.push_back(std::string("FILE_TYPE ") + type);
        // Without a FILENAME line the data name is derived from the header name, so rec.hdr leads
        // to rec.DAT or rec.dat.
        if (*fileName)
            l.push_back(std::string("FILENAME ") + fileName);
        return l;
    };
    struct SCase {
        const char* name;
        const char* type;
        const char* fileName;  // FILENAME value ("" for none)
        const char* dataName;  // file created
        std::size_t size;
        bool valid;
        // Checked for invalid cases too. If no candidate exists, the path keeps the name from the
        // header: with only other.dat in the folder it is still rec.dat.
        const char* found;     // data path taken
    } cases[] = {
        {"INTEGER 2 x 1000", "INTEGER", "rec.dat", "rec.dat", 4000, true, "rec.dat"},
        {"INTEGER one byte short", "INTEGER", "rec.dat", "rec.dat", 3999, false, "rec.dat"},
        {"INTEGER one row more: the header's rows are read", "INTEGER", "rec.dat", "rec.dat", 4004, true, "rec.dat"},
        {"INTEGER 100 rows more", "INTEGER", "rec.dat", "rec.dat", 4400, true, "rec.dat"},
        {"INTEGER one row short", "INTEGER", "rec.dat", "rec.dat", 3996, false, "rec.dat"},
        {"DOUBLE 2 x 1000", "DOUBLE", "rec.dat", "rec.dat", 16000, true, "rec.dat"},
        {"DOUBLE against the INTEGER size", "DOUBLE", "rec.dat", "rec.dat", 4000, false, "rec.dat"},
        {"LONG", "LONG", "rec.dat", "rec.dat", 8000, true, "rec.dat"},
        {"FLOAT", "FLOAT", "rec.dat", "rec.dat", 8000, true, "rec.dat"},
        {"derived from the header name", "INTEGER", "", "rec.DAT", 4000, true, "rec.DAT"},
        {"derived, lower-case file", "INTEGER", "", "rec.dat", 4000, true, "rec.dat"},
        {"d fallback", "INTEGER", "rec.dat", "drec.DAT", 4000, true, "drec.DAT"},
        {"upper-case FILENAME, lower-case file", "INTEGER", "REC.DAT", "rec.dat", 4000, true, "rec.dat"},
        {"FILENAME with folders of both kinds", "INTEGER", "C:\\card\\sub/REC.DAT", "rec.dat", 4000, true, "rec.dat"},
        {"FILENAME .HDR becomes .DAT", "INTEGER", "rec.hdr", "rec.DAT", 4000, true, "rec.DAT"},
        {"FILENAME with trailing blanks", "INTEGER", "rec.dat  ", "rec.dat", 4000, true, "rec.dat"},
        {"missing data file", "INTEGER", "rec.dat", "other.dat", 4000, false, "rec.dat"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is renewed by hand for each case, before Put and Path use it. Otherwise a
        // file left by an earlier case could be found: the rec.DAT of one case would satisfy the
        // next, which is meant to find rec.dat.
        TearDown();
        SetUp();
        // Only the size matters for validity, so zero bytes serve as data for every element type.
        Put(c.dataName, std::string(c.size, '\0'));
        Attribute a;
        EXPECT_EQ(Parse(a, header(c.type, c.fileName), "rec.hdr"), c.valid);
        EXPECT_EQ(a.GetDataFilePath(), Path(c.found));
    }
}

// The path exists in all three steps but is a folder first and a FIFO afterwards. Existence alone
// must therefore not be enough, and the kind of the path has to be looked at as well.
TEST_F(AttributeTest, DataPathThatIsNoRegularFileIsInvalid) {
    std::vector<std::string> lines = MinimalHeader();
    ASSERT_EQ(::mkdir(Path("rec0001.dat").c_str(), 0700), 0);
    Attribute a;
    EXPECT_FALSE(Parse(a, lines));
    ASSERT_EQ(::rmdir(Path("rec0001.dat").c_str()), 0);
    // A blocking open of a FIFO for reading waits until a writer appears, and there is none here.
    // Code that opened the path before looking at its kind would hang the whole test run instead
    // of failing.
    ASSERT_EQ(::mkfifo(Path("rec0001.dat").c_str(), 0600), 0);
    EXPECT_FALSE(Parse(a, lines)); // and does not block
    Put("drec0001.dat", MinimalData()); // an existing path takes no fallback
    EXPECT_FALSE(Parse(a, lines));
}

// The header has three channels, and each list must have exactly three entries. A trailing comma
// counts in these lists, unlike in SERIES: V,kN,, gives V, kN and two empty units, which makes
// four. NUM_SAMPS 5 needs 5 x 3 x 2 = 30 bytes, but the file has 24.
TEST_F(AttributeTest, CountsMustAgree) {
    Put("rec0001.dat", MinimalData());
    struct SCase {
        const char* name;
        const char* prefix;
        const char* line;
    } cases[] = {
        {"trailing comma on VERT_UNITS adds a unit", "VERT_UNITS ", "VERT_UNITS V,kN,,"},
        {"one slope missing", "SLOPE ", "SLOPE 1,1"},
        {"trailing comma on Y_OFFSET adds an offset", "Y_OFFSET ", "Y_OFFSET 0,0,0,"},
        {"no SERIES", "SERIES ", ""},
        {"no NUM_SERIES", "NUM_SERIES ", ""},
        {"NUM_SAMPS off by one", "NUM_SAMPS ", "NUM_SAMPS 5"},
        {"zero rate", "RATE ", "RATE 0"},
        {"bad date", "DATE ", "DATE 13-45-2024"},
        {"date before 1970", "DATE ", "DATE 03-05-1969"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> lines = MinimalHeader();
        SetLine(lines, c.prefix, c.line);
        Attribute a;
        EXPECT_FALSE(Parse(a, lines)) << c.name;
    }
}

// A value that is no finite decimal number reads as 0. Whether the header stays valid depends on
// the field: a rate of 0 makes it invalid, while a slope, time offset or limit of 0 is accepted.
// INTERVAL 1e-320 is itself readable, but 1 / 1e-320 is too large for a double, so the rate
// becomes 0.
TEST_F(AttributeTest, InfinitiesNanAndHexReadAsZero) {
    Put("rec0001.dat", MinimalData());
    struct SCase {
        const char* prefix;
        const char* line;
        bool valid;
        std::function<void(const Attribute&)> check;
    } cases[] = {
        {"RATE ", "RATE inf", false, [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.0); }},
        {"RATE ", "RATE nan", false, [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.0); }},
        {"RATE ", "RATE 1e999", false, [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.0); }},
        {"RATE ", "RATE 0x10", false, [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.0); }},
        {"RATE ", "INTERVAL 1e-320", false, [](const Attribute& a) { EXPECT_EQ(a.m_Rate, 0.0); }},
        {"SLOPE ", "SLOPE nan,inf,-1e400", true,
         [](const Attribute& a) { EXPECT_EQ(a.m_Slopes, (std::vector<double>{0, 0, 0})); }},
        {"X_OFFSET ", "X_OFFSET -inf", true, [](const Attribute& a) { EXPECT_EQ(a.m_TimeOffset, 0.0); }},
        {"CH1 ", "CH1 NAME=x,MIN=nan,MAX=1e999", true,
         [](const Attribute& a) {
             EXPECT_EQ(a.m_Limits[0].min, 0.0);
             EXPECT_EQ(a.m_Limits[0].max, 0.0);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = MinimalHeader();
        SetLine(lines, c.prefix, c.line);
        Attribute a;
        EXPECT_EQ(Parse(a, lines), c.valid);
        c.check(a);
    }
}

// The most valuable check: what the HDD recorder writes reads back.
TEST_F(AttributeTest, HeaderAsTheRecorderWritesItReadsBack) {
    using dftest::SWriterChannel;
    // Four channels give five series, because channel 2 is written with two entries. Its second
    // entry has no name, range or unit and gets slope 1 and offset 0, which explains the gaps at
    // index 2 in the lists checked below.
    std::vector<SWriterChannel> channels(4);
    channels[0] = {1, "10V", "OFF", "(M)Load", "kN", 2e-3, -0.5, -10, 10, 0, false, 1.0, 4e-4};
    channels[1] = {2, "CAN", "OFF", "(M)Speed", "km/h", 1e-2, 0, 0, 250, 2, false, 0, 0};
    channels[2] = {112, "5V", "10Hz", "(S)Strain", "", 1, 0, -5, 5, 0, false, 0, 0};
    channels[3] = {113, "1V", "", "(S)Sum", "N", 0.5, 1.5, -1, 1, 0, true, 0, 0};
    // The file has to exist before the header is parsed, because a mark whose file is not found in
    // the folder ends up with an empty path.
    Put("voice01.WAV", "RIFF");
    std::vector<CMPObject> marks = {CMPObject(50, "14:02:00", "", "first, second"),
                                    CMPObject(60, "", "voice01.wav", "")};
    std::vector<CMPObject> pauses = {CMPObject(70, "14:02:10")};
    // The positions handed to the writer do not include the pre-trigger samples, but those in the
    // header do. With pre = 100, the marks at 50 and 60 read back as 150 and 160, and the pause at
    // 70 as 170.
    const unsigned long rows = 250, pre = 100;
    std::vector<std::string> lines =
        dftest::WriterHeaderLines("Test_240305_140309.hdr", "Test_240305_140309.dat", rows, 1000.0, pre, channels,
                                  marks, pauses);
    // 250 rows x 5 series x 2 bytes per INTEGER value. The factor is the number of series, not the
    // 4 channels; with 4 the file would be too short and the header invalid.
    Put("Test_240305_140309.dat", std::string(rows * 5 * 2, '\0'));
    Attribute a;
    ASSERT_TRUE(Parse(a, lines, "Test_240305_140309.hdr"));
    EXPECT_EQ(a.m_ChNumbers, (std::vector<std::uint16_t>{1, 2, 2, 112, 113}));
    EXPECT_EQ(a.m_Units, (StringArray{"kN", "km/h", "", "", "N"}));
    EXPECT_EQ(a.m_Slopes, (std::vector<double>{2e-3, 1e-2, 1, 1, 0.5}));
    EXPECT_EQ(a.m_Offsets, (std::vector<double>{-0.5, 0, 0, 0, 1.5}));
    EXPECT_EQ(a.m_Names, (StringArray{"(M)Load", "(M)Speed", "", "(S)Strain", "(S)Sum"}));
    EXPECT_EQ(a.m_Ranges, (StringArray{"10V", "CAN", "", "5V", "1V"}));
    EXPECT_EQ(a.m_Limits[0].min, -10.0);
    EXPECT_EQ(a.m_Limits[0].max, 10.0);
    EXPECT_EQ(a.m_Limits[3].min, -5.0);
    EXPECT_EQ(a.m_Limits[4].max, 1.0);
    // The offset spans 99 sample intervals of 1 ms, one less than the 100 pre-trigger samples.
    EXPECT_EQ(a.m_TimeOffset, -0.099);
    EXPECT_EQ(a.m_SeriesCount, 5);
    EXPECT_EQ(a.m_SampleCount, 250);
    EXPECT_EQ(a.m_DataSet, "Test_240305_140309_hdr");
    ASSERT_EQ(a.m_Marks.size(), 2u);
    EXPECT_EQ(a.m_Marks[0]->m_Position, 150u);
    EXPECT_EQ(a.m_Marks[0]->m_Memo, "first, second");
    // The mark time is position / rate plus the time offset: 150 / 1000 - 0.099 = 0.051 s. The sum
    // may be rounded differently on the two sides, hence the comparison with a small tolerance.
    EXPECT_DOUBLE_EQ(a.m_Marks[0]->m_Time, 0.15 - 0.099);
    EXPECT_EQ(a.m_Marks[1]->m_Position, 160u);
    EXPECT_EQ(a.m_Marks[1]->m_TimeText, "");
    EXPECT_EQ(a.m_Marks[1]->m_File, Path("voice01.WAV")); // found without regard to case
    ASSERT_EQ(a.m_Pauses.size(), 1u);
    EXPECT_EQ(a.m_Pauses[0]->m_Position, 170u);
}

// Folders in a mark's file name are dropped, whether written with slashes or backslashes, and the
// remaining name is looked up beside the header without regard to case. A header therefore cannot
// point to a file in some other folder.
TEST_F(AttributeTest, MarkFilesAreNamesInTheHeaderFolder) {
    Put("rec0001.dat", MinimalData());
    Put("v1.wav", "RIFF");
    Put("marks.TXT", "x");
    std::vector<std::string> lines = MinimalHeader();
    lines.push_back("MARK 1,,C:\\card\\V1.WAV,");
    lines.push_back("MARK 2,,../v1.wav,");
    lines.push_back("MARK 3,,missing.wav,");
    // The name left over here is the parent folder itself, so it must not become a path; m_File
    // stays empty as it does for a missing file.
    lines.push_back("MARK 4,,..,");
    lines.push_back("MARKFILE /elsewhere/marks.txt");
    Attribute a;
    ASSERT_TRUE(Parse(a, lines));
    // The minimal header brings one mark of its own at index 0, so the four added here start at
    // index 1.
    ASSERT_EQ(a.m_Marks.size(), 5u);
    EXPECT_EQ(a.m_Marks[1]->m_File, Path("v1.wav"));
    EXPECT_EQ(a.m_Marks[2]->m_File, Path("v1.wav")); // reduced to its name
    EXPECT_EQ(a.m_Marks[3]->m_File, "");
    EXPECT_EQ(a.m_Marks[4]->m_File, "");
    EXPECT_EQ(a.m_MarkFilePath, Path("marks.TXT"));
}

TEST_F(AttributeTest, SlowRateMarkTimesComeFromTheirTimeText) {
    Put("rec0001.dat", MinimalData());
    std::vector<std::string> lines = MinimalHeader();
    // One sample every 10 s is a rate of 0.1. The marks then get their time as the difference
    // between their time text and the start, 03-05-2024 14:03:09. The mark at position 3 has
    // 14:03:19 and gets 10 s, where its position would give 30 s. The next is dated one day later
    // and gets 86400 s. The unreadable one falls back to 5 x 10 = 50 s.
    SetLine(lines, "RATE ", "INTERVAL 10.000");
    lines.push_back("MARK 3,14:03:19,,");
    lines.push_back("MARK 4,03-06-2024 14:03:09,,");
    lines.push_back("MARK 5,not a time,,");
    Attribute a;
    ASSERT_TRUE(Parse(a, lines));
    ASSERT_EQ(a.m_Marks.size(), 4u);
    EXPECT_EQ(a.m_Marks[1]->m_Time, 10.0);
    EXPECT_EQ(a.m_Marks[2]->m_Time, 86400.0);
    EXPECT_EQ(a.m_Marks[3]->m_Time, 50.0); // unreadable: from the position
}

// For these devices a MARK line is a plain list of positions, so one line gives several marks, and
// the device name is matched without regard to case. The time text is worked out from the start
// time: at rate 100, position 250 is 2.5 s in, cut to whole seconds as 14:03:11. If the rate is 0,
// or so small that the time becomes absurdly large, the text stays empty.
TEST_F(AttributeTest, MarksOfOtherRecordersArePositionLists) {
    Put("rec0001.dat", MinimalData());
    struct SCase {
        const char* rate;
        const char* device;
        std::vector<std::uint64_t> positions;
        std::vector<std::string> times;
    } cases[] = {
        {"RATE 100", "DEVICE rq-25", {100, 250}, {"100,14:03:10", "250,14:03:11"}},
        {"RATE 100", "DEVICE VM-3", {100, 250}, {"100,14:03:10", "250,14:03:11"}},
        {"RATE 0", "DEVICE RQ-25", {100, 250}, {"100,", "250,"}},
        {"RATE 1e-300", "DEVICE RQ-25", {100, 250}, {"100,", "250,"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + c.device);
        std::vector<std::string> lines = MinimalHeader();
        SetLine(lines, "RATE ", c.rate);
        SetLine(lines, "DEVICE ", c.device);
        SetLine(lines, "MARK ", "MARK 100,250");
        Attribute a;
        (void)Parse(a, lines);
        ASSERT_EQ(a.m_Marks.size(), c.positions.size());
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(a.m_Marks[i]->m_Position, c.positions[i]);
            // An expected entry is written as position, comma, time. The part after the comma is
            // compared, so "100," stands for an empty time text.
            EXPECT_EQ(a.m_Marks[i]->m_TimeText + "", c.times[i].substr(c.times[i].find(',') + 1));
        }
    }
    // Huge positions do not overflow anything.
    std::vector<std::string> lines = MinimalHeader();
    SetLine(lines, "DEVICE ", "DEVICE RQ-25");
    // The first number does not fit in 64 bits and the second is negative. The header stays valid:
    // the first mark gets no time text, and the second is held at position 0.
    SetLine(lines, "MARK ", "MARK 99999999999999999999999,-5");
    Attribute a;
    EXPECT_TRUE(Parse(a, lines));
    ASSERT_EQ(a.m_Marks.size(), 2u);
    EXPECT_EQ(a.m_Marks[0]->m_TimeText, "");
    EXPECT_EQ(a.m_Marks[1]->m_Position, 0u);
}

TEST_F(AttributeTest, Segments) {
    Put("rec0001.dat", MinimalData());
    auto lines = [](std::vector<std::string> extra) {
        std::vector<std::string> l = MinimalHeader();
        // The header's own TIME line is taken out, so that the start time comes from the TIME
        // lines each case adds.
        SetLine(l, "TIME ", "");
        l.insert(l.end(), extra.begin(), extra.end());
        return l;
    };
    {
        Attribute a;
        ASSERT_TRUE(Parse(a, lines({"ID 1", "TIME 240305140309", "SAMPLE_DATA_COUNT 3", "TIME 14:05:00",
                                    "SAMPLE_DATA_COUNT 1"})));
        EXPECT_EQ(a.m_SegmentCount, 2);
        // Two segments need three entries, because the list is closed by one whose firstSample is
        // INT_MAX. A search for the segment of a sample can thus look at the next entry without
        // running off the end. The second segment starts at 3, the sample count of the first.
        ASSERT_EQ(a.m_Segments.size(), 3u);
        EXPECT_EQ(a.m_Segments[0].firstSample, 0);
        EXPECT_EQ(FormatTimeText(a.m_Segments[0].start), "14:03:09");
        EXPECT_EQ(a.m_Segments[1].firstSample, 3);
        EXPECT_EQ(FormatTimeText(a.m_Segments[1].start), "14:05:00");
        EXPECT_EQ(a.m_Segments[2].firstSample, INT_MAX);
    }
    {
        Attribute a; // without segment mode: one segment at the start
        ASSERT_TRUE(Parse(a, MinimalHeader()));
        EXPECT_EQ(a.m_SegmentCount, 1);
        ASSERT_EQ(a.m_Segments.size(), 2u);
        EXPECT_EQ(a.m_Segments[0].start, a.m_StartTime);
    }
    Attribute a;
    EXPECT_FALSE(Parse(a, lines({"ID 1", "TIME garbage", "SAMPLE_DATA_COUNT 4"})));
    EXPECT_FALSE(Parse(a, lines({"ID 1", "TIME 99:99:99", "SAMPLE_DATA_COUNT 4"})));
    // 2147483647 is already the largest int, so adding 5 would overflow the running sample
    // position. The parser has to report this through m_SegmentsOverflow and reject the header.
    // The flag is checked directly after this call because the next Parse starts over with the
    // same object.
    EXPECT_FALSE(Parse(a, lines({"ID 1", "TIME 240305140309", "SAMPLE_DATA_COUNT 2147483647", "TIME 240305140310",
                                 "SAMPLE_DATA_COUNT 5"})));
    EXPECT_TRUE(a.m_SegmentsOverflow);
    // Counts before ID are ignored; ID 0 does not start segment mode.
    EXPECT_TRUE(Parse(a, lines({"SAMPLE_DATA_COUNT 4", "ID 0", "TIME 14:03:09"})));
    EXPECT_EQ(a.m_SegmentCount, 1);
}

TEST_F(AttributeTest, ParsingAgainClearsTheModel) {
    Put("rec0001.dat", MinimalData());
    Attribute a;
    ASSERT_TRUE(Parse(a, MinimalHeader()));
    std::vector<std::string> none;
    // ParseLines is called directly, since Parse would set the header path again and hide whether
    // it survives. Everything read from lines is cleared, but the path comes from the caller and
    // must be kept.
    EXPECT_FALSE(a.ParseLines(none));
    EXPECT_TRUE(a.m_ChNumbers.empty());
    EXPECT_TRUE(a.m_Marks.empty());
    // -1 means that no line has given a value. It differs from 0, which is what an unreadable RATE
    // leaves behind.
    EXPECT_EQ(a.m_Rate, -1.0);
    EXPECT_EQ(a.m_SampleCount, -1);
    EXPECT_EQ(a.m_HeaderPath, Path("rec0001.hdr"));
}

TEST_F(AttributeTest, SameResultsUnderADecimalCommaLocale) {
    Put("rec0001.dat", MinimalData());
    std::vector<std::string> lines = MinimalHeader();
    SetLine(lines, "X_OFFSET ", "X_OFFSET -0.099,99");
    Attribute c;
    ASSERT_TRUE(Parse(c, lines));
    // The name is copied into a string because the text returned by setlocale may be overwritten
    // by the next call to it.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so nothing has to be restored before
    // skipping.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    Attribute d;
    bool valid = Parse(d, lines);
    // The locale applies to the whole process and has to be restored before the ASSERT below. A
    // failing ASSERT returns at once and would leave the later tests running with a decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(valid);
    EXPECT_EQ(d.m_Slopes, c.m_Slopes);
    EXPECT_EQ(d.m_Offsets, c.m_Offsets);
    EXPECT_EQ(d.m_TimeOffset, -0.099);
    EXPECT_EQ(d.m_Limits[0].min, c.m_Limits[0].min);
    EXPECT_EQ(d.m_Marks[0]->m_Time, c.m_Marks[0]->m_Time);
}

TEST_F(AttributeTest, ElementSizes) {
    EXPECT_EQ(ElementSize(EFileType::Integer), 2u);
    EXPECT_EQ(ElementSize(EFileType::Float), 4u);
    EXPECT_EQ(ElementSize(EFileType::Long), 4u);
    EXPECT_EQ(ElementSize(EFileType::Double), 8u);
    EXPECT_STREQ(FileTypeText(EFileType::Double), "DOUBLE");
}

TEST_F(AttributeTest, ReadTakesTheHeaderFromItsFile) {
    Put("rec0001.dat", MinimalData());
    Put("rec0001.hdr", dftest::JoinCrLf(MinimalHeader()));
    Attribute a;
    // Read reports success as an empty text and a failure as a message. Unlike ParseLines, it sets
    // the header path itself.
    EXPECT_EQ(a.Read(Path("rec0001.hdr")), "");
    EXPECT_EQ(a.m_HeaderPath, Path("rec0001.hdr"));
    EXPECT_EQ(a.m_SampleCount, 4);
    // A data file a row short of the header's count.
    Put("rec0001.dat", MinimalData().substr(0, MinimalData().size() - 6));
    EXPECT_EQ(a.Read(Path("rec0001.hdr")), Path("rec0001.hdr") + ":Unexpected file format.");
    ASSERT_EQ(::unlink(Path("rec0001.hdr").c_str()), 0);
    // The regular header had to be removed first, because mkfifo fails on an existing name. As
    // with the data file, reading must end with an error and not wait for a writer.
    ASSERT_EQ(::mkfifo(Path("rec0001.hdr").c_str(), 0600), 0);
    EXPECT_NE(a.Read(Path("rec0001.hdr")).find("An unexpected error occurred while reading"), std::string::npos);
}
