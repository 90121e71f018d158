// Channel condition: the CHAN line, scaling and raw conversion, calibration
// rows and memory-card lines.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/CChCnd.h"
#include "model/CSlotInfo.h"
#include "tests/support/TestLocale.h"

namespace {

// Restores the balance warning threshold after a test changes it.
class BalWarnScope {
public:
    // The threshold is shared by all channels, so a changed value would leak into later tests. The
    // initializer reads the old one before the body sets the new one.
    explicit BalWarnScope(int percent) : m_Old(CChCnd::GetBalWarnPercent()) { CChCnd::SetBalWarnPercent(percent); }
    ~BalWarnScope() { CChCnd::SetBalWarnPercent(m_Old); }

private:
    int m_Old;
};

// Comparing bytes tells -0.0 from 0.0 and accepts two NaNs of the same pattern; == would do the
// opposite in both cases.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A channel with every field the CHAN line carries set away from its default.
CChCnd FullChannel() {
    CChCnd c;
    c.m_Slot = 3;
    c.m_Ch = 1;
    c.ON = 1;
    c.NAME = "Strain A";
    c.AMP_CODE = 18;
    c.DataType = 2;
    // The line has no key for the word count. Parse derives it from DataType, so the two must
    // agree here for the round trip to hold.
    c.m_Words = 2;
    c.MAT = {"M", "N", "1.5", "-1.5"};
    c.m_Icp = 1;
    // RANGE is kept without its prefix; m_Icp = 1 is what makes Format write "ICP_2V".
    c.RANGE = "2V";
    c.FILTER = "100Hz";
    c.MEMO = "m";
    c.GRP = 1;
    c.SEPCHART = CScale(-2.5, 2.5, 1.0, 1);
    c.SEPCHART_SCALE = CScale(-2.0, 2.0, 0.5, 1);
    c.DIGIT = 1;
    c.GRID1 = 2.5;
    c.GRID2 = 3;
    c.GRID3 = 16711680;
    c.GRID4 = -0.5;
    c.PhyVal1 = 50.0;
    c.PhyVal2 = -30.0;
    c.AmpVal1 = 1.5;
    c.AmpVal2 = -0.5;
    c.PhyOffset = 10.0;
    c.AmpOffset = 0.25;
    c.PHYUNIT = "um/m";
    c.LVL_ST_TRG = 2;
    c.LVL_ST_TRG_VAL = 12.5;
    c.HDD_LVLTRG = 3;
    c.HDD_LVLVAL = -7.25;
    c.FV_FIN = 2;
    c.FV_FME = 1;
    c.FV_FDV = 4;
    c.FV_FSM = 8;
    c.DIMASK = 65535;
    c.m_BofText = "350";
    c.m_BisIndex = 1;
    c.m_ExvIndex = 0;
    return c;
}

// Channel index 1 is written as 2. The first AMPOFFSET part is calculated, not stored: it is
// GetOffset(), -0.0625 for these points, followed by the stored AmpOffset and PhyOffset.
const char* const kFullChannelLine =
    "3-2,1,NAME=Strain A,AMP_CODE=18,DataType=2,MAT=M|N|1.5|-1.5,RANGE=ICP_2V,FILTER=100Hz,MEMO=m,GRP=1,"
    "SEPCHART=-2.500|2.500|1.000,SEPCHART_SCALE=-2.000|2.000|0.500,DIGIT=1,GRID=2.500|3|16711680|-0.500,"
    "PHYVAL=5.000000e+001|-3.000000e+001,AMPVAL=1.500000e+000|-5.000000e-001,"
    "AMPOFFSET=-6.250000e-002|2.500000e-001|1.000000e+001,PHYUNIT=um/m,LVL_ST_TRG=2,"
    "LVL_ST_TRG_VAL=1.250000e+001,HDD_LVLTRG=3,HDD_LVLVAL=-7.250000e+000,FV_FIN=2,FV_FME=1,FV_FDV=4,"
    "FV_FSM=8,DIMASK=65535,QT27_PARAM=350|1|0";

// Checks the two ends and the step; the fourth value given to the CScale constructor is not
// compared.
void ExpectScale(const CScale& s, double min, double max, double step) {
    EXPECT_DOUBLE_EQ(s.m_Min, min);
    EXPECT_DOUBLE_EQ(s.m_Max, max);
    EXPECT_DOUBLE_EQ(s.m_Step, step);
}

} // namespace

// ---- CHAN line -------------------------------------------------------------------

TEST(ChCndLine, FullChannelFormatsToTheExactLine) {
    EXPECT_EQ(FullChannel().Format(), kFullChannelLine);
}

TEST(ChCndLine, ParseRestoresEveryCarriedField) {
    const CChCnd a = FullChannel();
    CChCnd b;
    // Both get values that the line does not carry, to show below that Parse resets them instead
    // of leaving what was there.
    b.m_ChNo = 9;
    b.m_BalResidual = 123;
    ASSERT_TRUE(b.Parse(a.Format()));
    EXPECT_EQ(b.Format(), a.Format());
    EXPECT_EQ(b.m_Slot, 3);
    EXPECT_EQ(b.m_Ch, 1);
    EXPECT_EQ(b.ON, 1);
    EXPECT_EQ(b.NAME, a.NAME);
    EXPECT_EQ(b.AMP_CODE, 18);
    EXPECT_EQ(b.DataType, 2);
    EXPECT_EQ(b.m_Words, 2);
    EXPECT_EQ(b.MAT, a.MAT);
    EXPECT_EQ(b.RANGE, "2V");
    EXPECT_EQ(b.m_Icp, 1);
    EXPECT_EQ(b.FILTER, a.FILTER);
    EXPECT_EQ(b.MEMO, a.MEMO);
    EXPECT_EQ(b.GRP, 1);
    ExpectScale(b.SEPCHART, -2.5, 2.5, 1.0);
    ExpectScale(b.SEPCHART_SCALE, -2.0, 2.0, 0.5);
    EXPECT_EQ(b.DIGIT, 1);
    EXPECT_EQ(b.GRID1, 2.5);
    EXPECT_EQ(b.GRID2, 3);
    EXPECT_EQ(b.GRID3, 16711680u);
    EXPECT_EQ(b.GRID4, -0.5);
    EXPECT_EQ(b.PhyVal1, 50.0);
    EXPECT_EQ(b.PhyVal2, -30.0);
    EXPECT_EQ(b.AmpVal1, 1.5);
    EXPECT_EQ(b.AmpVal2, -0.5);
    EXPECT_EQ(b.PhyOffset, 10.0);
    EXPECT_EQ(b.AmpOffset, 0.25); // the second AMPOFFSET part, not the computed first
    EXPECT_EQ(b.PHYUNIT, a.PHYUNIT);
    EXPECT_EQ(b.LVL_ST_TRG, 2);
    EXPECT_EQ(b.LVL_ST_TRG_VAL, 12.5);
    EXPECT_EQ(b.HDD_LVLTRG, 3);
    EXPECT_EQ(b.HDD_LVLVAL, -7.25);
    EXPECT_EQ(b.FV_FIN, 2);
    EXPECT_EQ(b.FV_FME, 1);
    EXPECT_EQ(b.FV_FDV, 4);
    EXPECT_EQ(b.FV_FSM, 8);
    EXPECT_EQ(b.DIMASK, 65535);
    EXPECT_EQ(b.m_BofText, "350");
    EXPECT_EQ(b.m_BisIndex, 1);
    EXPECT_EQ(b.m_ExvIndex, 0);
    // Not in the line: channel number and residual are reset; coefficient from the table.
    EXPECT_EQ(b.m_ChNo, 0);
    EXPECT_EQ(b.m_BalResidual, CChCnd::kNoBalance);
    EXPECT_EQ(b.m_Coeff, 0.01);
    EXPECT_EQ(b.m_Offset, 0.0);
}

TEST(ChCndLine, MinimalLineGivesDefaults) {
    CChCnd c;
    // The line has no NAME, so the old text must be cleared: Parse starts from the defaults and
    // does not merge into the object.
    c.NAME = "old";
    ASSERT_TRUE(c.Parse("3-1,1"));
    EXPECT_EQ(c.m_Slot, 3);
    EXPECT_EQ(c.m_Ch, 0);
    EXPECT_EQ(c.ON, 1);
    EXPECT_EQ(c.NAME, "");
    EXPECT_EQ(c.AMP_CODE, 0);
    EXPECT_EQ(c.PhyVal1, 1.0);
    EXPECT_EQ(c.AmpVal1, 1.0);
    EXPECT_EQ(c.PhyVal2, -1.0);
    EXPECT_EQ(c.FV_FDV, 1);
    EXPECT_EQ(c.m_Words, 1);
    EXPECT_EQ(c.m_Coeff, 0.01);
    EXPECT_EQ(c.m_Offset, 0.0);
}

TEST(ChCndLine, StructuralFailures) {
    // The first field needs a dash that is not its first character, and a comma must follow:
    // "31,1" has no dash, "-3,1" has nothing before it, "3-1" has no second field.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"3-1,1", true}, {"31,1", false}, {"-3,1", false}, {"3-1", false}, {"", false}, {"10-12,0", true},
    };
    for (const Case& c : cases) {
        CChCnd ch;
        EXPECT_EQ(ch.Parse(c.text), c.ok) << c.text;
    }
    // A line with a single field leaves the object unchanged.
    CChCnd ch;
    ch.NAME = "keep";
    EXPECT_FALSE(ch.Parse("3-1"));
    EXPECT_EQ(ch.NAME, "keep");
}

TEST(ChCndLine, KeyOrderDecidesWhichKeyAFieldCarries) {
    CChCnd c;
    // RANGE is tested before NAME.
    ASSERT_TRUE(c.Parse("1-1,1,NAME=xRANGE=5V"));
    // The key is found inside the field, not just at its start, so this field goes to RANGE with
    // the text behind that key, and NAME gets nothing. Taking the range also sets the chart scale,
    // here to -5 to 5.
    EXPECT_EQ(c.RANGE, "5V");
    EXPECT_EQ(c.NAME, "");
    // Parse keeps the scales of the object (Reset leaves them).
    ExpectScale(c.SEPCHART, -5.0, 5.0, 2.0);
    // SEPCHART never takes the SEPCHART_SCALE field, LVL_ST_TRG never LVL_ST_TRG_VAL.
    c = CChCnd();
    ASSERT_TRUE(c.Parse("1-1,1,SEPCHART_SCALE=2,LVL_ST_TRG_VAL=40"));
    ExpectScale(c.SEPCHART, -1.0, 1.0, 1.0);
    // A lone value is the minimum, and the maximum comes out 10 above it: 2 gives 2 to 12 in steps
    // of 2.
    ExpectScale(c.SEPCHART_SCALE, 2.0, 12.0, 2.0);
    EXPECT_EQ(c.LVL_ST_TRG, 0);
    EXPECT_EQ(c.LVL_ST_TRG_VAL, 40.0);
}

TEST(ChCndLine, PartialValues) {
    CChCnd c;
    ASSERT_TRUE(c.Parse("1-1,1,SEPCHART=-5,SEPCHART_SCALE=-1|3"));
    // The same rule for a lone value: -5 gives -5 to 5. With both parts present, -1|3 is taken as
    // it stands.
    ExpectScale(c.SEPCHART, -5.0, 5.0, 2.0);
    ExpectScale(c.SEPCHART_SCALE, -1.0, 3.0, 1.0);

    ASSERT_TRUE(c.Parse("1-1,1,AMPOFFSET=7|"));
    EXPECT_EQ(c.AmpOffset, 7.0); // empty second part: the first
    EXPECT_EQ(c.PhyOffset, 0.0);
    ASSERT_TRUE(c.Parse("1-1,1,AMPOFFSET=7|3|2"));
    // With three parts the first, which Format calculates, is passed over: 3 is the amplifier
    // offset and 2 the physical one.
    EXPECT_EQ(c.AmpOffset, 3.0);
    EXPECT_EQ(c.PhyOffset, 2.0);
    // Older files carry only the physical offset.
    ASSERT_TRUE(c.Parse("1-1,1,PHYOFFSET=4.5"));
    EXPECT_EQ(c.PhyOffset, 4.5);
    // The 3 of the parse before is gone, since each Parse on this object starts from the defaults.
    EXPECT_EQ(c.AmpOffset, 0.0);

    ASSERT_TRUE(c.Parse("1-1,1,MAT=a|b"));
    EXPECT_EQ(c.MAT[0], "a");
    EXPECT_EQ(c.MAT[1], "b");
    EXPECT_EQ(c.MAT[2], "");
    ASSERT_TRUE(c.Parse("1-1,1,GRID=3"));
    EXPECT_EQ(c.GRID1, 3.0);
    EXPECT_EQ(c.GRID2, 0);
    ASSERT_TRUE(c.Parse("1-1,1,QT27_PARAM=120"));
    EXPECT_EQ(c.m_BofText, "120");
    EXPECT_EQ(c.m_BisIndex, 0);
    ASSERT_TRUE(c.Parse("1-1,1,DataType=4"));
    // Types 2 and 4 take two words, type 1 takes one.
    EXPECT_EQ(c.m_Words, 2);
    ASSERT_TRUE(c.Parse("1-1,1,DataType=1"));
    EXPECT_EQ(c.m_Words, 1);
}

TEST(ChCndLine, LimitedValues) {
    struct Case {
        const char* field;
        double lvl;
        int fin;
        int fme;
    } cases[] = {
        {"LVL_ST_TRG_VAL=150", 100.0, 0, 0}, {"LVL_ST_TRG_VAL=-3", 0.0, 0, 0}, {"LVL_ST_TRG_VAL=x", 0.0, 0, 0},
        {"FV_FME=5", 0.0, 0, 0},             {"FV_FME=2", 0.0, 0, 2},           {"FV_FIN=-1", 0.0, 0, 0},
        {"FV_FIN=1", 0.0, 1, 0},
    };
    // The level is limited to its nearest end, 150 to 100 and -3 to 0, while an FV_FME or FV_FIN
    // outside its choices falls back to 0: FV_FME=5 does not become the highest choice.
    for (const Case& k : cases) {
        CChCnd c;
        ASSERT_TRUE(c.Parse(std::string("1-1,1,") + k.field)) << k.field;
        EXPECT_EQ(c.LVL_ST_TRG_VAL, k.lvl) << k.field;
        EXPECT_EQ(c.FV_FIN, k.fin) << k.field;
        EXPECT_EQ(c.FV_FME, k.fme) << k.field;
    }
}

// A digital-input channel keeps its trigger mask as a percentage of the range, which
// goes beyond 100 for masks above the range value: the line keeps the level written,
// and a read takes back the mask the line was written for, whatever the scaling.
TEST(ChCndLine, DigitalInputMaskLevelReadsBack) {
    // The percentage depends on the range, so the same mask is twice as many percent at 5V as at
    // 10V. The last two rows add scale ratios, 3 / 7 and a million, that could lose a bit on the
    // way to text and back.
    struct Scaling {
        const char* range;
        double phy1, amp1;
    } scalings[] = {{"10V", 1.0, 1.0}, {"5V", 1.0, 1.0}, {"10V", 3.0, 7.0}, {"10V", 1000.0, 0.001}};
    for (const Scaling& sc : scalings) {
        // At 10V with a ratio of 1, 0x000A is exactly 100 % and 0x000B is 110 %, so the values lie
        // on both sides of the usual limit; 0xFFFF is the largest mask.
        for (unsigned mask : {0x0000u, 0x0005u, 0x000Au, 0x000Bu, 0x012Au, 0x7FFFu, 0xFFFEu, 0xFFFFu}) {
            CChCnd c;
            c.AMP_CODE = 6;
            c.m_Slot = 8;
            c.m_Ch = 0;
            c.SetRange(sc.range);
            c.PhyVal1 = sc.phy1;
            c.AmpVal1 = sc.amp1;
            c.LVL_ST_TRG = 1;
            ASSERT_TRUE(c.MaskToTrgPercent(static_cast<std::uint16_t>(mask), c.LVL_ST_TRG_VAL)) << mask;
            // Checked before any text is made, so that a failure further down points to the
            // writing or reading of the line and not to the conversion.
            ASSERT_EQ(c.GetTrgMask(), mask) << sc.range << " " << sc.phy1 << " " << mask;
            const std::string line = c.Format();
            CChCnd back;
            ASSERT_TRUE(back.Parse(line)) << line;
            EXPECT_EQ(back.GetTrgMask(), mask) << line;
            EXPECT_EQ(back.Format(), line);   // the bytes written stay as they are
        }
    }
    // "012A" on a 10 V digital-input channel is stored as 2980 % of the range.
    CChCnd di;
    ASSERT_TRUE(di.Parse("8-1,1,AMP_CODE=6,RANGE=10V,LVL_ST_TRG=1,LVL_ST_TRG_VAL=2.980000e+03"));
    // 0x012A is 298, and 298 / 10 * 100 = 2980.
    EXPECT_EQ(di.LVL_ST_TRG_VAL, 2980.0);
    EXPECT_EQ(di.GetTrgMask(), 0x012A);
    // Beyond the largest mask, or below 0: limited to the masks there are.
    ASSERT_TRUE(di.Parse("8-1,1,AMP_CODE=6,RANGE=10V,LVL_ST_TRG_VAL=1e9"));
    EXPECT_EQ(di.GetTrgMask(), 0xFFFF);
    ASSERT_TRUE(di.Parse("8-1,1,AMP_CODE=6,RANGE=10V,LVL_ST_TRG_VAL=-40"));
    EXPECT_EQ(di.GetTrgMask(), 0x0000);
    EXPECT_EQ(di.LVL_ST_TRG_VAL, 0.0);
    // Other cards keep the limit of 0 to 100 %.
    CChCnd volt;
    ASSERT_TRUE(volt.Parse("1-1,1,AMP_CODE=1,RANGE=10V,LVL_ST_TRG_VAL=2.980000e+03"));
    EXPECT_EQ(volt.LVL_ST_TRG_VAL, 100.0);
}

TEST(ChCndLine, CoefficientRowFollowsTheChannelIndex) {
    // The expected values fit a table of 56 rows with the index wrapped round: channel 57 is index
    // 56 and lands on row 0 like channel 1, while channel 56 is the last row itself and channel 0,
    // index -1, wraps back to it.
    struct Case {
        const char* text;
        double coeff;
    } cases[] = {{"8-1,1", 0.01}, {"8-7,1", 0.005}, {"8-57,1", 0.01}, {"8-56,1", 1.0}, {"8-0,1", 1.0}};
    for (const Case& k : cases) {
        CChCnd c;
        ASSERT_TRUE(c.Parse(k.text));
        EXPECT_EQ(c.m_Coeff, k.coeff) << k.text; // channel -1 wraps to the last row
    }
}

TEST(ChCndLine, DoubleByteTextsSplitOnlyAtRealSeparators) {
    // In code page 932, 0x83 0x7C is one character whose second byte is '|'.
    CChCnd c;
    ASSERT_TRUE(c.Parse("1-1,1,MAT=\x83\x7C|B,NAME=\x83\x7C"));
    // A split at each '|' byte would leave the lone lead byte 0x83 here and push "B" on to MAT[2].
    EXPECT_EQ(c.MAT[0], "\x83\x7C");
    EXPECT_EQ(c.MAT[1], "B");
    EXPECT_EQ(c.NAME, "\x83\x7C");
}

// ---- texts ------------------------------------------------------------------------

TEST(ChCndText, RangeValueAndUnit) {
    // The value is the number at the start, after any blanks, and the unit is what follows it. A
    // sign is not taken as part of a number, so "-5V" has the value 0 and is all unit.
    struct Case {
        const char* range;
        double value;
        const char* unit;
    } cases[] = {
        {"10V", 10.0, "V"},     {"500mV", 500.0, "mV"},   {"2000uST", 2000.0, "uST"}, {" 5V", 5.0, "V"},
        {"1.5kHz", 1.5, "kHz"}, {"X", 0.0, "X"},          {"", 0.0, ""},              {"320deg/s", 320.0, "deg/s"},
        {"25", 25.0, ""},       {"-5V", 0.0, "-5V"},
    };
    for (const Case& k : cases) {
        CChCnd c;
        c.RANGE = k.range;
        EXPECT_EQ(c.GetRangeValue(), k.value) << k.range;
        EXPECT_EQ(c.GetRangeUnit(), k.unit) << k.range;
    }
}

TEST(ChCndText, CountingFrequencyChannelsReportFullScaleCounts) {
    CChCnd c;
    c.AMP_CODE = 5;
    c.RANGE = "10kHz";
    EXPECT_EQ(c.GetRangeText(), "10kHz");
    // In this mode the channel counts, so the range reads as the full scale of 25000 counts and no
    // longer as the text in RANGE.
    c.FV_FME = 1; // PW
    EXPECT_EQ(c.GetRangeText(), "25000");
    EXPECT_EQ(c.GetRangeValue(), 25000.0);
}

TEST(ChCndText, NamesAndSummaries) {
    CChCnd c;
    c.m_Slot = 4;
    c.m_Ch = 2;
    // The name shows the channel from 1, index 2 as 3, and is used only while NAME is empty.
    EXPECT_EQ(c.GetChName(), "4-3");
    c.NAME = "Temp";
    EXPECT_EQ(c.GetChName(), "Temp");
    c.RANGE = "10V";
    // Without a PHYUNIT the unit of the range stands in, "V" from "10V".
    EXPECT_EQ(c.GetPhyUnit(), "V");
    c.PHYUNIT = "kN";
    EXPECT_EQ(c.GetPhyUnit(), "kN");
    c.DIMASK = 0xA5;
    EXPECT_EQ(c.GetDiMaskText(), "00A5");
    c.FV_FIN = 1;
    c.FV_FME = 2;
    c.FV_FDV = 4;
    c.FV_FSM = 16;
    // The order is input, divider, smoothing field, mode: FV_FIN 1 is TTL, then FV_FDV 4 and
    // FV_FSM 16, then FV_FME 2 as PL.
    EXPECT_EQ(c.GetFvSummary(), "TTL,4,16,PL");
    // An index beyond the names gives an empty text; it must not read past the table.
    c.FV_FIN = 3;
    EXPECT_EQ(c.GetFinName(), "");
    c.m_BofText = "350";
    c.m_BisIndex = 1;
    c.m_ExvIndex = 0;
    // The fields have a fixed width: "350" is padded to four characters and "5V" to three. Below,
    // "120OHM" is cut to "120O", and a BIS index of 2 has no name and prints nothing.
    EXPECT_EQ(c.GetBridgeSummary(), "BOF: 350 BIS:INT EXV: 5V");
    c.m_BofText = "120OHM";
    c.m_ExvIndex = 1;
    c.m_BisIndex = 2;
    EXPECT_EQ(c.GetBridgeSummary(), "BOF:120O BIS: EXV:10V");
    EXPECT_EQ(CChCnd::GetTrgModeName(0), "OFF");
    EXPECT_EQ(CChCnd::GetTrgModeName(3), "DOWN");
    EXPECT_EQ(CChCnd::GetTrgModeName(4), "");
    EXPECT_EQ(CChCnd::GetTrgModeName(-1), "");
}

TEST(ChCndText, DisplayedNumber) {
    CChCnd c;
    c.m_Slot = 3;
    c.m_Ch = 12;
    // Slot and channel index are written side by side and read as one number: 3 and 12 give 312, 3
    // and 0 give 30. The index is not raised by 1 here, unlike in GetChName.
    EXPECT_EQ(c.GetDispChNo(), 312);
    c.m_Ch = 0;
    EXPECT_EQ(c.GetDispChNo(), 30);
    // A number above 0 in m_ChNo takes the place of the joined one; -2 does not.
    c.m_ChNo = 7;
    EXPECT_EQ(c.GetDispChNo(), 7);
    c.m_ChNo = -2;
    EXPECT_EQ(c.GetDispChNo(), 30);
}

TEST(ChCndText, Balanceable) {
    struct Case {
        // Either the unit or the card code is enough: "uST" counts with code 1 and with blanks
        // around it, and codes 7 and 9 count even with a range in volts.
        const char* range;
        int code;
        bool yes;
    } cases[] = {{"2000uST", 3, true}, {"10V", 1, false}, {"10V", 7, true}, {"10V", 9, true}, {"5 uST ", 1, true}};
    for (const Case& k : cases) {
        CChCnd c;
        c.RANGE = k.range;
        c.AMP_CODE = k.code;
        EXPECT_EQ(c.IsBalanceable(), k.yes) << k.range << " " << k.code;
    }
}

// ---- scaling ----------------------------------------------------------------------

TEST(ChCndScaling, OffsetGainAndRatio) {
    CChCnd c;
    c.RANGE = "10V";
    EXPECT_EQ(c.GetOffset(), 0.0);
    // 25000 counts are full scale, so one count of a 10V range is 10 / 25000 = 0.0004.
    EXPECT_DOUBLE_EQ(c.GetGain(), 10 * 0.00004);
    EXPECT_EQ(c.GetScaleRatio(), 1.0);
    c.PhyVal1 = 100.0;
    c.AmpVal1 = 5.0;
    // 100 / 5 = 20 physical units per amplifier unit, which multiplies the gain.
    EXPECT_DOUBLE_EQ(c.GetScaleRatio(), 20.0);
    EXPECT_DOUBLE_EQ(c.GetGain(), 10 * 0.00004 * 20.0);
    c.PhyVal1 = 50.0;
    c.AmpVal1 = 1.5;
    c.PhyOffset = 10.0;
    c.AmpOffset = 0.25;
    // The line through (1.5, 50) and (0.25, 10) has the slope 40 / 1.25 = 32 and reaches physical
    // 0 at 0.25 - 10 / 32 = -0.0625.
    EXPECT_DOUBLE_EQ(c.GetOffset(), -0.0625);
    // Codes with coefficient and offset.
    c.AMP_CODE = 11;
    c.m_Coeff = 0.1;
    c.m_Offset = 2.0;
    // For these codes the offset is m_Offset with its sign turned, and the calibration points set
    // above no longer count: the ratio is 1 and the gain is the coefficient itself.
    EXPECT_EQ(c.GetOffset(), -2.0);
    EXPECT_EQ(c.GetGain(), 0.1);
    EXPECT_EQ(c.GetScaleRatio(), 1.0);
}

TEST(ChCndScaling, OffsetPointAtPhysicalZeroStaysFinite) {
    // A calibration row with p = 0 gives PhyVal1 = PhyOffset = 0.
    CChCnd c;
    c.RANGE = "10V";
    c.PhyVal1 = 0.0;
    c.PhyOffset = 0.0;
    c.AmpVal1 = 2.0;
    c.AmpOffset = 0.5;
    // Both points lie at the same physical value, so the slope is 0 and the zero crossing would
    // need a division by it. AmpOffset is returned instead, and the results stay finite.
    EXPECT_EQ(c.GetOffset(), 0.5);
    EXPECT_TRUE(std::isfinite(c.RawToPhysical(12345.0)));
    EXPECT_TRUE(std::isfinite(c.GetGain()));
    c.PhyVal1 = c.PhyOffset = 3.0; // equal, not zero
    EXPECT_EQ(c.GetOffset(), 0.5);
    EXPECT_TRUE(std::isfinite(c.RawToPhysical(-25000.0)));
}

TEST(ChCndScaling, AmpToPhysicalOneAndTwoSegments) {
    CChCnd c;
    c.RANGE = "10V";
    c.PhyVal1 = 100.0;
    c.AmpVal1 = 5.0;
    // One segment: linear through the offset.
    EXPECT_DOUBLE_EQ(c.AmpToPhysical(2.5), 50.0);
    // PhyVal2 and AmpVal2 are still at their defaults here, so the slope of 20 holds on both sides
    // of the offset.
    EXPECT_DOUBLE_EQ(c.AmpToPhysical(-2.5), -50.0);
    // Second slope below the offset.
    c.PhyVal2 = -30.0;
    c.AmpVal2 = -1.0;
    EXPECT_DOUBLE_EQ(c.AmpToPhysical(2.5), 50.0);
    // Below the offset the second point sets the slope, -30 / -1 = 30, so -0.5 gives -15; the
    // first slope would give -10. Values above the offset are not touched by it.
    EXPECT_DOUBLE_EQ(c.AmpToPhysical(-0.5), -15.0);
    // PhyVal2 = 0: the first slope everywhere.
    c.PhyVal2 = 0.0;
    EXPECT_DOUBLE_EQ(c.AmpToPhysical(-0.5), -10.0);
}

TEST(ChCndScaling, RawToPhysicalTable) {
    // At 100 percent a residual may reach the full 25000 counts, so 2500 is subtracted (27500 -
    // 2500 = 25000, or 10 V) and 30000 is ignored. The default threshold must not decide these
    // rows.
    BalWarnScope warn(100);
    struct Case {
        const char* name;
        int code;
        const char* range;
        double coeff, offset;
        int residual;
        double raw, expected;
    } cases[] = {
        {"10 V full scale", 1, "10V", 0, 0, CChCnd::kNoBalance, 25000, 10.0},
        {"10 V negative", 1, "10V", 0, 0, CChCnd::kNoBalance, -12500, -5.0},
        {"residual 10 % subtracted", 1, "10V", 0, 0, 2500, 27500, 10.0},
        {"negative residual within the limit", 1, "10V", 0, 0, -2500, 22500, 10.0},
        {"residual beyond the limit ignored", 1, "10V", 0, 0, 30000, 25000, 10.0},
        {"negative residual beyond the limit ignored", 1, "10V", 0, 0, -30000, 25000, 10.0},
        {"CAN coefficient and offset", 11, "10V", 0.1, 2.0, CChCnd::kNoBalance, 100, 12.0},
        {"GPS coefficient", 8, "", 0.01, 0.0, CChCnd::kNoBalance, -300, -3.0},
        {"empty range reads zero", 1, "", 0, 0, CChCnd::kNoBalance, 25000, 0.0},
    };
    for (const Case& k : cases) {
        CChCnd c;
        c.AMP_CODE = k.code;
        c.RANGE = k.range;
        c.m_Coeff = k.coeff;
        c.m_Offset = k.offset;
        c.m_BalResidual = k.residual;
        // Scaling points do not matter for coefficient codes.
        if (CChCnd::IsCoeffCode(k.code)) {
            c.PhyVal1 = 77.0;
            c.AmpVal1 = 3.0;
            c.AmpVal2 = 1.0;
        }
        // Coefficient codes skip the range: 100 * 0.1 + 2 = 12, and -300 * 0.01 = -3 even with an
        // empty range.
        EXPECT_NEAR(c.RawToPhysical(k.raw), k.expected, 1e-12) << k.name;
    }
}

TEST(ChCndScaling, ValidBalanceUsesTheMagnitude) {
    // 10 percent of 25000 is 2500, and the limit itself is already too much: 2499 is kept, 2500
    // counts as no balance, and the same holds below zero.
    BalWarnScope warn(10);
    CChCnd c;
    struct Case {
        int residual;
        int valid;
    } cases[] = {{CChCnd::kNoBalance, 0}, {0, 0}, {2499, 2499}, {2500, 0}, {-2499, -2499}, {-2500, 0}, {-30000, 0}};
    for (const Case& k : cases) {
        c.m_BalResidual = k.residual;
        EXPECT_EQ(c.GetValidBalance(), k.valid) << k.residual;
    }
}

TEST(ChCndScaling, PreparedConversionIsBitIdentical) {
    BalWarnScope warn(100);
    std::vector<CChCnd> channels;
    // Each call starts from a fresh channel, so a setting cannot carry over. The set covers a
    // plain range, a residual with offsets, two slopes, a coefficient code, a frequency mode and a
    // flat first segment.
    auto add = [&](auto&& set) {
        CChCnd c;
        set(c);
        channels.push_back(c);
    };
    add([](CChCnd& c) { c.RANGE = "10V"; });
    add([](CChCnd& c) {
        c.RANGE = "2000uST";
        c.m_BalResidual = -1234;
        c.PhyVal1 = 123.456;
        c.AmpVal1 = 1987.5;
        c.PhyOffset = 3.3;
        c.AmpOffset = 0.07;
    });
    add([](CChCnd& c) {
        c.RANGE = "5V";
        c.m_BalResidual = 777;
        c.PhyVal1 = 50;
        c.AmpVal1 = 1.5;
        c.PhyOffset = 10;
        c.AmpOffset = 0.25;
        c.PhyVal2 = -30.7;
        c.AmpVal2 = -0.3;
    });
    add([](CChCnd& c) {
        c.RANGE = "1V";
        c.PhyVal2 = -3.0;
        c.AmpVal2 = 0.1; // a second point that coincides with the offset line
        c.PhyVal1 = 0.0;
    });
    add([](CChCnd& c) {
        c.AMP_CODE = 10;
        c.m_Coeff = 0.0123;
        c.m_Offset = -4.5;
        c.m_BalResidual = 100;
        c.AmpVal2 = 2.0;
    });
    add([](CChCnd& c) {
        c.AMP_CODE = 5;
        c.FV_FME = 2;
        c.RANGE = "X";
    });
    add([](CChCnd& c) {
        c.RANGE = "10V";
        c.PhyVal1 = c.PhyOffset = 0.0;
        c.AmpOffset = 0.3;
    });
    // The fixed seed gives the same raw values on each run with the same library, so a reported
    // failure can be repeated.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> i16(-32768, 32767);
    std::uniform_real_distribution<double> wide(-5e9, 5e9);
    for (std::size_t n = 0; n < channels.size(); ++n) {
        const CChCnd& c = channels[n];
        // The converter is prepared once and then used for all raw values, so what it works out
        // ahead must round exactly as RawToPhysical does; a regrouped product could already differ
        // in the last bit.
        const CRawConverter conv = c.PrepareRawToPhysical();
        // These are the ends of the signed and unsigned 16-bit words and of the signed 32-bit one.
        // The -0.0 is there because only a comparison of bits can tell it from 0.0.
        std::vector<double> raws = {0.0, 1.0, -1.0, 32767.0, -32768.0, 65535.0, 2147483647.0, -0.0};
        for (int i = 0; i < 2000; ++i)
            raws.push_back(i16(rng));
        for (int i = 0; i < 200; ++i)
            raws.push_back(wide(rng));
        for (double raw : raws) {
            const double a = c.RawToPhysical(raw);
            const double b = conv(raw);
            ASSERT_TRUE(SameBits(a, b)) << "channel " << n << " raw " << raw << ": " << a << " vs " << b;
        }
    }
}

TEST(ChCndScaling, SetRangeTakesPrefixesAndKeepsScalesForNoValue) {
    CChCnd c;
    // The prefix goes into m_Icp and is taken off the text: "ICP_" sets it and "DC_" clears it.
    // The value then sets both scales to plus and minus the range.
    c.SetRange("ICP_10V");
    EXPECT_EQ(c.RANGE, "10V");
    EXPECT_EQ(c.m_Icp, 1);
    ExpectScale(c.SEPCHART, -10.0, 10.0, 5.0);
    ExpectScale(c.SEPCHART_SCALE, -10.0, 10.0, 5.0);
    c.SetRange("2V");
    EXPECT_EQ(c.m_Icp, 1); // no prefix: unchanged
    ExpectScale(c.SEPCHART, -2.0, 2.0, 1.0);
    c.SetRange("DC_500mV");
    EXPECT_EQ(c.RANGE, "500mV");
    EXPECT_EQ(c.m_Icp, 0);
    ExpectScale(c.SEPCHART, -500.0, 500.0, 200.0);

    // None of these texts holds a value above 0, and a scale of 0 to 0 could not be drawn. The
    // text is stored all the same, and the scales of the 3V before it stay.
    for (const char* none : {"X", "", "0V", " "}) {
        CChCnd d;
        d.SetRange("3V");
        d.SetRange(none);
        EXPECT_EQ(d.RANGE, none);
        ExpectScale(d.SEPCHART, -3.0, 3.0, 2.0);
        ExpectScale(d.SEPCHART_SCALE, -3.0, 3.0, 2.0);
    }
    CChCnd self;
    self.RANGE = "ICP_4V";
    // The argument is the very member that SetRange rewrites; the prefix must still come off
    // cleanly.
    self.SetRange(self.RANGE);
    EXPECT_EQ(self.RANGE, "4V");
}

TEST(ChCndScaling, CopyFromCopiesEveryField) {
    CChCnd a = FullChannel();
    a.m_ChNo = 12;
    a.m_BalResidual = -55;
    a.m_Coeff = 0.5;
    CChCnd b;
    b.CopyFrom(a);
    EXPECT_EQ(b.Format(), a.Format());
    // Number, residual and coefficient are not in the line, so equal Format() texts say nothing
    // about them and they need their own checks.
    EXPECT_EQ(b.m_ChNo, 12);
    EXPECT_EQ(b.m_BalResidual, -55);
    EXPECT_EQ(b.m_Coeff, 0.5);
    EXPECT_EQ(b.m_Words, 2);
}

// ---- calibration rows ------------------------------------------------------------------

TEST(ChCndCal, FormatCalLine) {
    CChCnd c;
    c.m_Slot = 3;
    c.m_Ch = 0;
    c.NAME = "Load";
    c.RANGE = "10V";
    c.PHYUNIT = "kN";
    c.MEMO = "memo";
    c.PhyVal1 = 100.0;
    c.AmpVal1 = 5.0;
    // Minimum and maximum are equal, so the two scale columns stay empty. The ninth column is the
    // sensitivity, 100 / 5 = 20, and the seventh the amplifier offset with its sign turned, which
    // is why 0 prints as -0.000.
    c.SEPCHART_SCALE = CScale(0.0, 0.0, 1.0, 1);
    EXPECT_EQ(c.FormatCalLine("\t"), "30\tLoad\t100.000\tkN\t5.000\tV\t-0.000\tmemo\t20.000\t\t\t100.000\t5.000\t0.000\t0.000");
    c.m_ChNo = 4;
    c.SEPCHART_SCALE = CScale(-50.0, 150.0, 1.0, 1);
    // The sensitivity would be 100 / 0; its column is written as 0.000 instead.
    c.AmpVal1 = 0.0; // sensitivity divisor 0
    EXPECT_EQ(c.FormatCalLine(","), "4,Load,100.000,kN,0.000,V,-0.000,memo,0.000,-50.000,150.000,100.000,0.000,0.000,0.000");
}

TEST(ChCndCal, ParseCalLineKinds) {
    // The columns are those of FormatCalLine, counted from 0: physical value at 2, amplifier value
    // at 4, offset at 6, scale at 9 and 10, and the exact points from 11 to 14. Texts come with
    // blanks around them that have to be trimmed.
    const std::vector<std::string> row = {" 30 ", " Load ", "100", "kN", "5.5", "V", "-0.5", " memo ",
                                          "20", "-50", "150", "200", "4", "1", "0.75"};
    CChCnd c;
    ASSERT_TRUE(c.ParseCalLine(row, 1));
    EXPECT_EQ(c.NAME, "Load");
    EXPECT_EQ(c.PHYUNIT, "kN");
    EXPECT_EQ(c.MEMO, "memo");
    EXPECT_EQ(c.PhyVal1, 100.0);
    EXPECT_EQ(c.AmpVal1, 5.5);
    EXPECT_EQ(c.PhyOffset, 0.0);
    // Column 6 holds the offset with its sign turned, so -0.5 is read back as 0.5.
    EXPECT_EQ(c.AmpOffset, 0.5);
    ExpectScale(c.SEPCHART_SCALE, -50.0, 150.0, 50.0);

    CChCnd k2;
    ASSERT_TRUE(k2.ParseCalLine(row, 2));
    // Kind 2 takes the amplifier value as measured from the offset and adds it back: 5.5 + 0.5 =
    // 6.
    EXPECT_EQ(k2.AmpVal1, 6.0);
    EXPECT_EQ(k2.AmpOffset, 0.5);

    CChCnd k3;
    ASSERT_TRUE(k3.ParseCalLine(row, 3));
    // Kind 3 ignores the rounded columns at the front and takes both points from the last four:
    // 200, 4, 1 and 0.75.
    EXPECT_EQ(k3.PhyVal1, 200.0);
    EXPECT_EQ(k3.AmpVal1, 4.0);
    EXPECT_EQ(k3.PhyOffset, 1.0);
    EXPECT_EQ(k3.AmpOffset, 0.75);

    // A scale whose maximum is not above its minimum is left alone.
    std::vector<std::string> flat = row;
    flat[9] = "5";
    flat[10] = "5";
    CChCnd f;
    ASSERT_TRUE(f.ParseCalLine(flat, 1));
    ExpectScale(f.SEPCHART_SCALE, -1.0, 1.0, 1.0);
}

TEST(ChCndCal, ParseCalLineNeedsFourNumbers) {
    const std::vector<std::string> good = {"30", "n", "1", "u", "2", "V", "0"};
    // Columns 0, 2, 4 and 6 must be numbers; those between them are texts and may hold anything.
    for (std::size_t missing : {0u, 2u, 4u, 6u}) {
        std::vector<std::string> row = good;
        row[missing] = "abc";
        CChCnd c;
        c.NAME = "keep";
        EXPECT_FALSE(c.ParseCalLine(row, 1)) << missing;
        // All the numbers are checked before the first field is stored, so a refused row leaves
        // the channel as it was.
        EXPECT_EQ(c.NAME, "keep");
        EXPECT_EQ(c.PhyVal1, 1.0);
    }
    CChCnd c;
    // Six columns end before the offset; seven are the least a row may have.
    EXPECT_FALSE(c.ParseCalLine({"30", "n", "1", "u", "2", "V"}, 1));
    EXPECT_TRUE(c.ParseCalLine(good, 1));
    EXPECT_EQ(c.AmpVal1, 2.0);
}

// ---- memory-card lines -----------------------------------------------------------------

TEST(ChCndCard, FormatCardLine) {
    CSlotInfo volt;
    volt.m_PartNo = "QV-V1";
    volt.m_Type = 1;
    CSlotInfo fv;
    fv.m_PartNo = "QV-FV";
    fv.m_Type = 5;

    CChCnd c;
    c.m_Slot = 1;
    c.m_Ch = 9;
    c.RANGE = "10V";
    // Behind the part number stand the slot and the channel from 1 in two digits: slot 1 and index
    // 9 give 110. Without a filter the FILTER part is left out.
    EXPECT_EQ(c.FormatCardLine(10, volt), "10 QV-V1_110,RANGE=10V");
    c.m_Slot = 2;
    c.m_Ch = 4;
    c.FILTER = "1kHz";
    EXPECT_EQ(c.FormatCardLine(12, volt), "12 QV-V1_205,RANGE=10V,FILTER=1kHz");
    c.LVL_ST_TRG = 3; // any kind is written as ABS
    c.LVL_ST_TRG_VAL = 42.9;
    c.m_Icp = 1;
    // The level is cut to a whole number, 42.9 to 42, and the range stays plain "10V" although
    // m_Icp is set.
    EXPECT_EQ(c.FormatCardLine(12, volt), "12 QV-V1_205,A_TRG=42,A_TYPE=ABS,RANGE=10V,FILTER=1kHz");
    c.LVL_ST_TRG_VAL = std::numeric_limits<double>::quiet_NaN();
    // NaN cannot be converted to an integer, so it is written as 0.
    EXPECT_EQ(c.FormatCardLine(1, volt), "1 QV-V1_205,A_TRG=0,A_TYPE=ABS,RANGE=10V,FILTER=1kHz");

    CChCnd f;
    f.m_Slot = 5;
    f.m_Ch = 2;
    f.RANGE = "10kHz";
    f.FV_FIN = 1;
    f.FV_FDV = 4;
    f.FV_FSM = 8;
    f.FV_FME = 2;
    // The type 5 of the slot brings in the four frequency settings; the channel's own AMP_CODE was
    // not set here.
    EXPECT_EQ(f.FormatCardLine(7, fv), "7 QV-FV_503,RANGE=10kHz,FIN=1,FDV=4,FSM=8,FME=2");
}

TEST(ChCndLine, ExtremeNumbersReadWithoutOverflow) {
    CChCnd c;
    // Whole numbers beyond the int range must be limited before they are narrowed or have 1 taken
    // off, as signed overflow is undefined. The line is still accepted as a whole.
    ASSERT_TRUE(c.Parse("99999999999--2147483648,99999999999,AMP_CODE=-99999999999,GRID=1e400|99999999|"
                        "99999999999|-1e400,LVL_ST_TRG_VAL=1e400,FV_FDV=70000,DIMASK=-1,DataType=99999999999"));
    // Values beyond the double range are refused: the fields keep their defaults.
    const CChCnd fresh;
    EXPECT_EQ(c.LVL_ST_TRG_VAL, fresh.LVL_ST_TRG_VAL);
    EXPECT_EQ(c.GRID1, fresh.GRID1);
    EXPECT_EQ(c.GRID4, fresh.GRID4);
    EXPECT_EQ(c.m_Words, 1);
    EXPECT_FALSE(c.Format().empty());
    EXPECT_FALSE(c.FormatCalLine(",").empty());
    c.LVL_ST_TRG = 1;
    c.LVL_ST_TRG_VAL = 1e300;
    CSlotInfo slot;
    // 1e300 does not fit an int, so the level is limited to the largest one before the conversion.
    EXPECT_NE(c.FormatCardLine(1, slot).find("A_TRG=2147483647"), std::string::npos);
    // Reading "-1-1" as one number stops at the second dash, which leaves -1.
    EXPECT_EQ(c.GetDispChNo(), -1); // slot and channel wrapped to 16 bits: "-1-1"
}
