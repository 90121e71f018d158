// Writing a calibration template into header lines: the golden result, the
// time base, names and units that would break the fields, and the factors
// that are refused.
#include <gtest/gtest.h>

#include "datafiles/Attribute.h"
#include "datafiles/CCalData.h"
#include "tests/datafiles/DataFilesTestSupport.h"

namespace {

using dftest::SetLine;

// Supplies the header that the tests below change and compare, built so that calibration rows meet
// different cases. CH2 is in mV, CH3 has a blank unit and no channel line of its own, and CH4 has
// an empty name. A test parses these lines into an Attribute, lets a CCalData template rewrite
// them, and compares the lines or parses them again. The order is fixed: tests reach the lines for
// RATE, COMMENT1, VERT_UNITS, HORZ_UNITS and CH1 by their index (4, 5, 11, 13 and 22).
std::vector<std::string> FourChannelHeader()
{
    return {
        "DATASET rec_hdr",
        "VERSION 1",
        "DATE 03-05-2024",
        "TIME 14:03:09",
        "RATE  1000",
        "COMMENT1 RATE 5 in a memo",
        "COMMENT2 m2",
        "COMMENT3 a,b,c",
        "SERIES CH_1,CH_2,CH_3,CH_4",
        "SLOPE 1.000000e-003,2.000000e-003,1.000000e+000,5.000000e-001",
        "Y_OFFSET 0.000000e+000,-1.000000e-001,0.000000e+000,2.500000e-001",
        "VERT_UNITS V,mV, ,V",
        "NUM_SERIES 4",
        "HORZ_UNITS Sec",
        "STORAGE_MODE INTERLACED",
        "FILE_TYPE INTEGER",
        "X_OFFSET -0.099,99",
        "NUM_SAMPS 2",
        "FILENAME rec.dat",
        "DATA",
        "DEVICE QV580",
        "END 2",
        "CH1 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-10.000,MAX=10.000,FMT=0",
        "CH2 RANGE=100mV,FILTER=OFF,NAME=Press,MIN=-1.000,MAX=1.000,FMT=0",
        "CH4 RANGE=1V,FILTER=OFF,NAME=,MIN=-2.000,MAX=2.000,FMT=0",
    };
}

class ApplyToHeaderTest : public dftest::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The header names this data file. Its 16 bytes hold 2 samples of 4 channels at 2 bytes
        // each.
        Put("rec.dat", std::string(16, '\0'));
    }
    // Takes the lines by value, so parsing cannot alter the caller's copy, which is edited and
    // compared later. A failed ASSERT leaves this helper but not the test that called it.
    void Parse(Attribute& a, std::vector<std::string> lines)
    {
        // The lines come from memory and no rec.hdr is written; the path just places the header
        // beside rec.dat.
        a.m_HeaderPath = Path("rec.hdr");
        ASSERT_TRUE(a.ParseLines(lines));
    }
    // Builds a template from its text form, so the tests go through the same reader as a file's
    // lines would. Rows are separated by tabs: channel, name, value, unit, input value, input
    // unit, offset, two more texts, minimum and maximum. Trailing columns may be missing.
    static CCalData Template(double interval, const std::string& xunit, const StringArray& rows)
    {
        StringArray lines = {"TITLE:t", "INTERVAL:" + FormatShortest(interval), "XUNIT:" + xunit, "cols"};
        lines.insert(lines.end(), rows.begin(), rows.end());
        CCalData cal;
        EXPECT_TRUE(cal.ReadLines(lines, "\t"));
        // A row the reader dropped would otherwise look like a row that does not apply.
        EXPECT_EQ(cal.m_Items.size(), rows.size());
        return cal;
    }
};

} // namespace

TEST_F(ApplyToHeaderTest, Golden)
{
    // The factor is value / input value, and it scales slope and offset. For CH1 that is 100 / 2 =
    // 50: the slope 0.001 becomes 0.05, and the row's offset 0.5 becomes 25. For CH2 it is 10 / 5
    // = 2, which takes the offset -0.1 to -0.2. A row without limits sets -1 to 1.
    CCalData cal = Template(0.001, "Sec",
                            {
                                "1\tForce\t100\tkN\t2\tV\t0.5",
                                "2\tP-V\t10\tbar\t1\tV",                      // CH2 is in mV: does not apply
                                "2\tPressure\t10\tbar\t5\tmV\t0\tm\tc\t-5\t5", // applies to CH2
                                "3\tLoad\t1\tN\t1\tV",                         // CH3 has no unit: first row applies
                                "4\tStrain\t1\tue\t1\tV\t0\t\t\t-3\t3",
                            });
    Attribute a;
    std::vector<std::string> lines = FourChannelHeader();
    Parse(a, lines);
    cal.ApplyToHeader(lines, a);
    std::vector<std::string> expected = FourChannelHeader();
    // The INTERVAL line takes the place of the RATE line, so the lines after it keep their
    // positions.
    SetLine(expected, "RATE ", "INTERVAL 0.001");
    SetLine(expected, "SLOPE ", "SLOPE 5.000000e-002,4.000000e-003,1.000000e+000,5.000000e-001");
    SetLine(expected, "Y_OFFSET ", "Y_OFFSET 2.500000e+001,-2.000000e-001,0.000000e+000,2.500000e-001");
    SetLine(expected, "VERT_UNITS ", "VERT_UNITS kN,bar,N,ue");
    SetLine(expected, "CH1 ", "CH1 RANGE=10V,FILTER=OFF,NAME=Force,MIN=-1.000,MAX=1.000,FMT=0");
    SetLine(expected, "CH2 ", "CH2 RANGE=100mV,FILTER=OFF,NAME=Pressure,MIN=-5.000,MAX=5.000,FMT=0");
    SetLine(expected, "CH4 ", "CH4 RANGE=1V,FILTER=OFF,NAME=Strain,MIN=-3.000,MAX=3.000,FMT=0");
    // CH3 had no line to rewrite, so one is appended at the end with just the fields the template
    // knows.
    expected.push_back("CH3 NAME=Load,MIN=-1.000,MAX=1.000");
    EXPECT_EQ(lines, expected);

    // The result reads back with the template's values.
    Attribute b;
    Parse(b, lines);
    EXPECT_DOUBLE_EQ(b.m_Rate, 1000.0);
    EXPECT_EQ(b.m_Units, (StringArray{"kN", "bar", "N", "ue"}));
    EXPECT_EQ(b.m_Names, (StringArray{"Force", "Pressure", "Load", "Strain"}));
    EXPECT_EQ(b.m_Limits[2].min, -1.0);
    EXPECT_EQ(b.m_TimeOffset, -0.099); // X_OFFSET stays
}

TEST_F(ApplyToHeaderTest, WithoutApplyingRowsSlopesAndOffsetsAreStillRewritten)
{
    std::vector<std::string> lines = FourChannelHeader();
    SetLine(lines, "SLOPE ", "SLOPE 0.001,2e-3,1,0.5");
    SetLine(lines, "Y_OFFSET ", "Y_OFFSET 0,-0.1,0,0.25");
    Attribute a;
    Parse(a, lines);
    // The header has no channel 9, and interval 0 leaves the RATE line alone.
    CCalData cal = Template(0, "Sec", {"9\tx\t5\tN\t1\tV"});
    cal.ApplyToHeader(lines, a);
    // The plain numbers come back in the exponent form of the standard header. The blank unit of
    // CH3 becomes empty, and CH3 gets a line even though there is nothing to put in it.
    std::vector<std::string> expected = FourChannelHeader();
    SetLine(expected, "VERT_UNITS ", "VERT_UNITS V,mV,,V");
    expected.push_back("CH3 ");
    EXPECT_EQ(lines, expected);
}

TEST_F(ApplyToHeaderTest, TimeBase)
{
    // The time base changes only if the template has both a nonzero interval and a unit; the first
    // two cases lack one of them.
    struct SCase {
        double interval;
        const char* xunit;
        const char* timeLine; // RATE or INTERVAL line in the header
        const char* rateAfter;
        const char* horzAfter;
    } cases[] = {
        {0, "Sec", "RATE  1000", "RATE  1000", "HORZ_UNITS Sec"},
        {0.001, "", "RATE  1000", "RATE  1000", "HORZ_UNITS Sec"},
        {0.001, "Sec", "RATE  1000", "INTERVAL 0.001", "HORZ_UNITS Sec"},
        {0.5, "ms", "INTERVAL 10.000", "INTERVAL 0.500", "HORZ_UNITS ms"},
        {0.0001, "Sec", "RATE 10000", "INTERVAL 0.0001", "HORZ_UNITS Sec"},
        {0.0015, "Sec", "RATE  1000", "INTERVAL 0.0015", "HORZ_UNITS Sec"},
        {12.5, "Sec", "RATE  1000", "INTERVAL 12.500", "HORZ_UNITS Sec"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.timeLine) + " / " + FormatShortest(c.interval) + " " + c.xunit);
        std::vector<std::string> lines = FourChannelHeader();
        // Replaces the line in place, so the time line is at index 4 whether it says RATE or
        // INTERVAL.
        SetLine(lines, "RATE ", c.timeLine);
        Attribute a;
        Parse(a, lines);
        Template(c.interval, c.xunit, {}).ApplyToHeader(lines, a);
        EXPECT_EQ(lines[4], c.rateAfter);
        EXPECT_EQ(lines[13], c.horzAfter);
        // This comment contains the text "RATE 5", which a search beyond the start of the line
        // would take for the key.
        EXPECT_EQ(lines[5], "COMMENT1 RATE 5 in a memo");
        Attribute b;
        Parse(b, lines);
        // True if the line starts with INTERVAL; the cases that keep RATE have no new interval to
        // compare.
        if (std::string(c.rateAfter).rfind("INTERVAL", 0) == 0) {
            EXPECT_DOUBLE_EQ(b.m_Rate, 1.0 / c.interval);
        }
    }
}

TEST_F(ApplyToHeaderTest, IntervalTexts)
{
    // At least three decimals are written, and more where the value needs them. No exponent is
    // used, so 1e-05 becomes 0.00001, and reading the text back must give exactly the same number.
    struct SCase {
        double interval;
        const char* text;
    } cases[] = {{0.001, "0.001"}, {1, "1.000"},       {10, "10.000"},    {0.0001, "0.0001"},
                 {0.0015, "0.0015"}, {1e-05, "0.00001"}, {0.125, "0.125"}, {1234.5, "1234.500"}};
    for (const SCase& c : cases) {
        EXPECT_EQ(FormatInterval(c.interval), c.text);
        EXPECT_EQ(ReadDecimalReal(FormatInterval(c.interval)), c.interval);
    }
}

TEST_F(ApplyToHeaderTest, NamesAndUnitsCannotBreakTheFields)
{
    std::vector<std::string> lines = FourChannelHeader();
    Attribute a;
    Parse(a, lines);
    // Commas and equal signs are turned into blanks. Otherwise the name would end at its comma and
    // add a MIN field of its own, and the unit "N,m" would count as two, shifting the units of the
    // channels after it.
    Template(0, "", {"1\tx,MIN=5\t1\tN,m\t1\tV\t0\t\t\t-1\t1"}).ApplyToHeader(lines, a);
    EXPECT_EQ(lines[22], "CH1 RANGE=10V,FILTER=OFF,NAME=x MIN 5,MIN=-1.000,MAX=1.000,FMT=0");
    EXPECT_EQ(lines[11], "VERT_UNITS N m,mV,,V");
    Attribute b;
    Parse(b, lines);
    EXPECT_EQ(b.m_Names[0], "x MIN 5");
    EXPECT_EQ(b.m_Limits[0].min, -1.0);
    EXPECT_EQ(b.m_Units.size(), 4u);
}

TEST_F(ApplyToHeaderTest, FactorsThatAreNotFiniteAreRefused)
{
    // Number texts take no exponent: huge values are written out.
    const std::string e308 = "1" + std::string(308, '0');
    // Finite on its own, but used as both value and offset it gives an offset of 1e300 * 1e300,
    // which is beyond a double. Likewise 1e308 divided by 0.0000001 would be 1e315.
    const std::string e300 = "1" + std::string(300, '0');
    struct SCase {
        std::string row;
        bool ok;
        // The channel reported for a refused row, counted from 1; 0 where the row is accepted. A
        // zero input value does no harm in a row whose unit does not match, because that row is
        // not used.
        int channel;
    } cases[] = {
        {"1\tx\t100\tkN\t2\tV", true, 0},
        {"1\tx\t100\tkN\t0\tV", false, 1},
        {"2\tx\t100\tkN\t+\tmV", false, 2},
        {"4\tx\t" + e308 + "\tkN\t0.0000001\tV", false, 4},   // the factor overflows
        {"4\tx\t" + e300 + "\tkN\t1\tV\t" + e300, false, 4}, // the offset overflows
        {"4\tx\t1\tkN\t1\tV\t" + e300, true, 0},
        {"2\tx\t1\tkN\t0\tV", true, 0}, // does not apply (CH2 is in mV)
    };
    Attribute a;
    Parse(a, FourChannelHeader());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.row);
        CCalData cal = Template(0, "", {c.row});
        int channel = 0;
        EXPECT_EQ(cal.CheckFactors(a, channel), c.ok);
        EXPECT_EQ(channel, c.channel);
        // Applying a refused row changes no value of that channel.
        std::vector<std::string> lines = FourChannelHeader();
        // Applied whatever CheckFactors answered, so the header must stay free of infinite values
        // even for a caller that skips the check.
        cal.ApplyToHeader(lines, a);
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("inf"), std::string::npos) << l;
    }
}
