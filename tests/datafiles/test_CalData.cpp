// Calibration templates: rows, the three header lines, row look-up, the
// column line, and a file as the CAL export writes it.
#include <gtest/gtest.h>

#include "datafiles/CCalData.h"
#include "datafiles/RecFileIo.h"
#include "tests/datafiles/DataFilesTestSupport.h"

namespace {

// These tests run calibration text through CCalItem, CCalData and the small text file reader.
// Single rows are parsed on their own first, then whole templates, in which three header lines and
// a column line come before the rows, and finally a file is written to the temporary folder and
// read back. Only that last test needs the folder; the others work on strings in memory.
class CalDataTest : public dftest::TempDirTest {};

// The item is returned even if parsing fails, with ok telling the result, so that a test can also
// see which fields were filled before the bad one.
CCalItem Row(const std::string& text, bool& ok) {
    CCalItem item;
    ok = item.ParseRow(text, "\t");
    return item;
}

} // namespace

// Fields are read from left to right, and those that are not reached keep their defaults: 1 for
// V_CAL and AMP, V for the amplifier unit, 0 for the zero value and -1 to 1 for the scale. A bad
// number stops the row at that point. With abc in V_CAL, channel 4 and name X remain, but the unit
// V behind it is not taken.
TEST_F(CalDataTest, Rows) {
    struct SCase {
        const char* name;
        const char* row;
        bool valid;
        int ch;
        const char* signal;
        double vcal;
        const char* phy;
        double amp;
        const char* ampUnit;
        double zero;
        // A missing scale column and an empty one differ. A row that ends earlier keeps -1 and 1,
        // while a column that is present but empty or unreadable gives 0. Unlike V_CAL and AMP, a
        // bad scale text does not make the row invalid.
        double scaleMin, scaleMax;
    } cases[] = {
        {"six fields", "3\tLoad\t100\tkN\t2\tmV", true, 3, "Load", 100, "kN", 2, "mV", 0, -1, 1},
        {"only the channel", "3", true, 3, "", 1, "", 1, "V", 0, -1, 1},
        {"fields are trimmed", " 7 \t  Name  \t 5 \t N \t 1 \t V \t 0.5 ", true, 7, "Name", 5, "N", 1, "V", 0.5, -1, 1},
        {"exponent is not part of the number", "1\tx\t1.5E3\tV\t1\tV", true, 1, "x", 1.5, "V", 1, "V", 0, -1, 1},
        {"number text inside letters", "ch4\tx\tabout 2.5 V\tV\t1\tV", true, 4, "x", 2.5, "V", 1, "V", 0, -1, 1},
        {"empty ScaleMin reads 0", "5\tn\t1\tV\t1\tV\t0\tm\tc\t\t2", true, 5, "n", 1, "V", 1, "V", 0, 0, 2},
        {"ScaleMin that is no number reads 0", "5\tn\t1\tV\t1\tV\t0\tm\tc\tlow\t2.5", true, 5, "n", 1, "V", 1, "V", 0, 0,
         2.5},
        {"infinite scale reads 0", "5\tn\t1\tV\t1\tV\t0\tm\tc\t1e999\tnan", true, 5, "n", 1, "V", 1, "V", 0, 0, 0},
        {"extra columns ignored", "6\tn\t1\tV\t1\tV\t0\tm\tc\t-2\t2\t1\t2\t3\t4", true, 6, "n", 1, "V", 1, "V", 0, -2, 2},
        {"a lone sign reads 0", "6\tn\t-\tV\t+\tV", true, 6, "n", 0, "V", 0, "V", 0, -1, 1},
        {"letters in V_CAL", "4\tX\tabc\tV\t1\tV", false, 4, "X", 1, "", 1, "V", 0, -1, 1},
        {"inf in AMP", "4\tX\t1\tV\tinf\tV", false, 4, "X", 1, "V", 1, "V", 0, -1, 1},
        {"empty line", "", false, 0, "", 1, "", 1, "V", 0, -1, 1},
        {"no channel number", "x\tLoad", false, 0, "", 1, "", 1, "V", 0, -1, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        CCalItem item = Row(c.row, ok);
        EXPECT_EQ(ok, c.valid);
        EXPECT_EQ(item.m_Ch, c.ch);
        EXPECT_EQ(item.m_Name, c.signal);
        EXPECT_EQ(item.m_VCal, c.vcal);
        EXPECT_EQ(item.m_PhyUnit, c.phy);
        EXPECT_EQ(item.m_Amp, c.amp);
        EXPECT_EQ(item.m_AmpUnit, c.ampUnit);
        EXPECT_EQ(item.m_ZeroCal, c.zero);
        EXPECT_EQ(item.m_ScaleMin, c.scaleMin);
        EXPECT_EQ(item.m_ScaleMax, c.scaleMax);
    }
}

// A key may stand anywhere in its line, and the value is what follows it. Lines that are absent at
// the end of the file are no error, but a line that is present without its key is. Reading stops
// there and keeps the earlier values: without XUNIT: the title t and interval 5 remain.
TEST_F(CalDataTest, HeaderLines) {
    struct SCase {
        const char* name;
        StringArray lines;
        bool ok;
        const char* title;
        // The number must come first in the interval text, so VER3 gives 0. In a row the number
        // may follow letters, as in ch4.
        double interval;
        const char* xunit;
        std::size_t rows;
    } cases[] = {
        {"full", {"TITLE:cal A", "INTERVAL: 0.001", "XUNIT:Sec", "cols", "1\ta\t1\tV\t1\tV", "2"}, true, "cal A", 0.001,
         "Sec", 2},
        {"export form of the interval", {"TITLE:x", "INTERVAL:\tVER3", "XUNIT:", "cols"}, true, "x", 0, "", 0},
        {"key later in the line", {"my TITLE:x", "the INTERVAL:2", "an XUNIT:ms"}, true, "x", 2, "ms", 0},
        {"empty file", {}, true, "", 0, "", 0},
        {"two lines", {"TITLE:t", "INTERVAL:5"}, true, "t", 5, "", 0},
        {"missing TITLE:", {"TITEL:t", "INTERVAL:5", "XUNIT:s"}, false, "", 0, "", 0},
        {"missing INTERVAL:", {"TITLE:t", "RATE:5", "XUNIT:s"}, false, "t", 0, "", 0},
        {"missing XUNIT:", {"TITLE:t", "INTERVAL:5", "UNIT:s"}, false, "t", 5, "", 0},
        {"a blank line ends the rows", {"TITLE:t", "INTERVAL:0", "XUNIT:", "cols", "1", "", "2"}, true, "t", 0, "", 1},
        {"an invalid row ends the rows", {"TITLE:t", "INTERVAL:0", "XUNIT:", "cols", "1", "2\tx\ty", "3"}, true, "t",
         0, "", 1},
        {"infinite interval reads 0", {"TITLE:t", "INTERVAL:1e999", "XUNIT:s"}, true, "t", 0, "s", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCalData cal;
        cal.m_Items.emplace_back(); // reading starts from an empty template
        EXPECT_EQ(cal.ReadLines(c.lines, "\t"), c.ok);
        EXPECT_EQ(cal.m_Title, c.title);
        EXPECT_EQ(cal.m_Interval, c.interval);
        EXPECT_EQ(cal.m_XUnit, c.xunit);
        // A blank or invalid row ends the list without an error, and rows after it are not read.
        // With the rows 1, an invalid 2 and 3, only the first is kept and ReadLines still returns
        // true.
        EXPECT_EQ(cal.m_Items.size(), c.rows);
    }
}

// The unit is compared byte by byte, so case matters and one differing byte in a non-ASCII unit is
// enough to miss. An empty unit matches any row of the channel, and the first one wins.
TEST_F(CalDataTest, FindItemMatchesChannelAndAmplifierUnit) {
    CCalData cal;
    ASSERT_TRUE(cal.ReadLines({"TITLE:t", "INTERVAL:0", "XUNIT:", "cols", "2\ta\t1\tN\t1\tmV", "2\tb\t1\tN\t1\tV",
                               "3\tc\t1\tN\t1\t\x83\x7D\x83\x8A", "4\td\t1\tN\t1"},
                              "\t"));
    ASSERT_EQ(cal.m_Items.size(), 4u);
    // The result points into m_Items, so the test can compare addresses to see which row was
    // found. Such a pointer becomes invalid once the vector reallocates.
    EXPECT_EQ(cal.FindItem(2, "V"), &cal.m_Items[1]);
    EXPECT_EQ(cal.FindItem(2, "mV"), &cal.m_Items[0]);
    EXPECT_EQ(cal.FindItem(2, ""), &cal.m_Items[0]);
    EXPECT_EQ(cal.FindItem(2, "v"), nullptr); // exact bytes
    EXPECT_EQ(cal.FindItem(3, "\x83\x7D\x83\x8A"), &cal.m_Items[2]);
    EXPECT_EQ(cal.FindItem(3, "\x83\x7D\x83\x8B"), nullptr);
    EXPECT_EQ(cal.FindItem(4, "V"), &cal.m_Items[3]); // the default amplifier unit
    EXPECT_EQ(cal.FindItem(5, ""), nullptr);
}

TEST_F(CalDataTest, ColumnLine) {
    EXPECT_EQ(CCalData::MakeColumnHeader("\t"),
              "Ch\t            SIGNAL NAME \t   V_CAL\t    UNIT\t     AMP\t    UNIT\tZERO_CAL\t       MEMO \t     COEFF\t"
              "  ScaleMin\t  ScaleMax");
    // The separator is passed in and must appear between the columns as given, with a comma here
    // instead of the tab.
    EXPECT_EQ(CCalData::MakeColumnHeader(",").substr(0, 3), "Ch,");
}

// The exported rows carry four more columns behind ScaleMax. They must be ignored when the file is
// read as a template.
TEST_F(CalDataTest, CalExportFileReadsBack) {
    StringArray lines = {"TITLE:memo one , memo two",
                         "INTERVAL:\tVER3",
                         "XUNIT:",
                         CCalData::MakeColumnHeader("\t") + "\tPHY1\tCAL1\tPHY2\tCAL2",
                         "1\tLoad\t100.000\tkN\t2.000\tmV\t-0.500\tfront\t50.000\t-10.000\t10.000\t100.000\t2.000\t0.000\t0.000",
                         "12\tPress\t10.000\tbar\t5.000\tV\t0.000\t\t2.000\t\t\t10.000\t5.000\t0.000\t0.000"};
    Put("export.cal", dftest::JoinCrLf(lines));
    StringArray read;
    ASSERT_EQ(ReadSmallTextLines(Path("export.cal"), read), "");
    // The lines must come back exactly as they were, without line-end characters and with no extra
    // empty line at the end.
    EXPECT_EQ(read, lines);
    CCalData cal;
    ASSERT_TRUE(cal.ReadLines(read, "\t"));
    EXPECT_EQ(cal.m_Title, "memo one , memo two");
    EXPECT_EQ(cal.m_Interval, 0.0);
    ASSERT_EQ(cal.m_Items.size(), 2u);
    const CCalItem& a = cal.m_Items[0];
    EXPECT_EQ(a.m_Ch, 1);
    EXPECT_EQ(a.m_Name, "Load");
    EXPECT_EQ(a.m_VCal, 100.0);
    EXPECT_EQ(a.m_PhyUnit, "kN");
    EXPECT_EQ(a.m_Amp, 2.0);
    EXPECT_EQ(a.m_AmpUnit, "mV");
    EXPECT_EQ(a.m_ZeroCal, -0.5);
    EXPECT_EQ(a.m_Memo, "front");
    EXPECT_EQ(a.m_ScaleMin, -10.0);
    EXPECT_EQ(a.m_ScaleMax, 10.0);
    // This row has an empty memo and two empty scale fields in front of the value 10.000. Empty
    // fields must keep their place: if they were skipped, the values behind them would move into
    // the scale.
    const CCalItem& b = cal.m_Items[1];
    EXPECT_EQ(b.m_Ch, 12);
    EXPECT_EQ(b.m_AmpUnit, "V");
    EXPECT_EQ(b.m_ScaleMin, 0.0); // both scale fields empty: 0 and 0
    EXPECT_EQ(b.m_ScaleMax, 0.0);
}
