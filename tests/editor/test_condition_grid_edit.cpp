// Edits of the channel grid: the column table, propagation to selected rows, the
// modified flags, trigger values (digital masks included), the ON and MON boxes, the
// channel dialogs' results and the Calibration command's channels.
#include "editor/logic/ConditionGridEdit.h"
#include "model/CCalcChCnd.h"
#include "model/NumText.h"
#include "GridTestConds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace condgrid;
using gridtest::MakeCond;

namespace {

class GridEditTest : public ::testing::Test {
protected:
    void Build(std::vector<gridtest::SCard> cards)
    {
        m_Cond = MakeCond(cards);
        Rebuild();
    }
    void Rebuild()
    {
        SGridInput in;
        in.conds = {m_Cond.get()};
        in.regPhyUnits = {"V", "mV", "kN"};
        m_Model.Build(in);
    }
    CChCnd& Ch(int i) { return *m_Cond->m_Channels[static_cast<std::size_t>(i)]; }
    SEditResult Edit(int row, int col, const std::string& text, std::vector<int> selected = {})
    {
        return ApplyCellEdit(m_Model, row, col, text, selected);
    }

    std::unique_ptr<CRecCnd> m_Cond;
    CConditionGridModel m_Model;
};

} // namespace

TEST_F(GridEditTest, RangeWithinTheUnitKeepsScalingAnotherUnitResetsIt)
{
    Build({{1, 1, 4}});
    Ch(0).PhyVal1 = 100.0;
    Ch(0).AmpVal1 = 5.0;
    Ch(0).PHYUNIT = "kN";
    Rebuild();
    SEditResult r = Edit(0, ColRange, "5V");
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(Ch(0).RANGE, "5V");
    EXPECT_EQ(Ch(0).PhyVal1, 100.0);
    EXPECT_EQ(Ch(0).PHYUNIT, "kN");
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Max, 5.0);
    EXPECT_EQ(m_Model.Cell(0, ColScaleMax).text, "5.000kN");   // rewritten with the unit
    EXPECT_TRUE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 1);

    r = Edit(0, ColRange, "500mV");
    EXPECT_EQ(Ch(0).PhyVal1, 1.0);
    EXPECT_EQ(Ch(0).AmpVal1, 1.0);
    EXPECT_EQ(Ch(0).PhyVal2, -1.0);
    EXPECT_EQ(Ch(0).PHYUNIT, "mV");
    EXPECT_EQ(m_Model.Cell(0, ColPhyUnit).text, "mV");
    EXPECT_EQ(m_Model.Cell(0, ColPhyVal1).text, "1.000");
    EXPECT_EQ(m_Model.Cell(0, ColCalVal1).text, "1.000mV");
    EXPECT_EQ(m_Model.Cell(0, ColScaleMin).text, "-500.000mV");
}

TEST_F(GridEditTest, SameChoiceGoesToTheSelectedRowsThatOfferIt)
{
    Build({{1, 1, 3}, {2, 3, 1}});
    SEditResult r = Edit(0, ColRange, "2V", {0, 1, 2, 3});
    EXPECT_EQ(r.rows, (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ch(i).RANGE, "2V") << i;
    EXPECT_EQ(Ch(3).RANGE, "2000uST");   // a strain card offers no "2V"
    // Filter to the rows offering it; not to unselected rows.
    r = Edit(1, ColFilter, "10Hz", {1, 2});
    EXPECT_EQ(Ch(1).FILTER, "10Hz");
    EXPECT_EQ(Ch(2).FILTER, "10Hz");
    EXPECT_EQ(Ch(0).FILTER, "OFF");
    // Columns that do not propagate.
    Edit(0, ColName, "A", {0, 1});
    EXPECT_EQ(Ch(1).NAME, "");
}

TEST_F(GridEditTest, FlagsByColumn)
{
    Build({{1, 1, 2}});
    // Memo: the document's flag only (the caller's); the condition stays unmodified.
    SEditResult r = Edit(0, ColMemo, "note");
    EXPECT_TRUE(r.applied);
    EXPECT_FALSE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 0);
    EXPECT_EQ(m_Model.Cell(0, ColMemo).text, "note");
    // Filter: the condition's flag as well.
    Rebuild();
    r = Edit(0, ColFilter, "1kHz");
    EXPECT_TRUE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 1);
}

TEST_F(GridEditTest, UnchangedRangeCloseResetsTheScaleAndNeverClearsTheFlag)
{
    Build({{1, 1, 1}});
    Ch(0).SEPCHART_SCALE = CScale(-3.0, 3.0, 1.0, 1);
    Rebuild();
    // Nothing changed in the grid yet: the condition flag stays as it was.
    SEditResult r = Edit(0, ColRange, "10V");
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Min, -10.0);
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Max, 10.0);
    EXPECT_EQ(m_Cond->m_Modified, 0);
    EXPECT_FALSE(r.condModified);
    // A flag set elsewhere (the rate in the bar) survives the unchanged close.
    m_Cond->m_Modified = 1;
    Edit(0, ColRange, "10V");
    EXPECT_EQ(m_Cond->m_Modified, 1);
}

TEST_F(GridEditTest, ColumnTable)
{
    Build({{1, 1, 1}});
    struct Case {
        int col;
        const char* text;
        const char* shown;
    } cases[] = {
        {ColName, "Load 1", "Load 1"},
        {ColPhyUnit, "kN", "kN"},
        {ColPhyVal1, "2.5", "2.500"},
        {ColCalVal1, "1e-1x", "0.100V"},
        {ColPhyVal2, "abc", "0.000"},
        {ColCalVal2, "-0.25", "-0.250V"},
        {ColMinusPhy, "-3", "-3.000"},
        {ColMinusCal, "-2", "-2.000V"},
        {ColMemo, "front axle", "front axle"},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(Edit(0, k.col, k.text).applied) << k.col;
        EXPECT_EQ(m_Model.Cell(0, k.col).text, k.shown) << k.col;
    }
    EXPECT_EQ(Ch(0).NAME, "Load 1");
    EXPECT_EQ(Ch(0).PHYUNIT, "kN");
    EXPECT_EQ(Ch(0).PhyVal1, 2.5);
    EXPECT_EQ(Ch(0).AmpVal1, 0.1);
    EXPECT_EQ(Ch(0).PhyOffset, 0.0);
    EXPECT_EQ(Ch(0).AmpOffset, -0.25);
    EXPECT_EQ(Ch(0).PhyVal2, -3.0);
    EXPECT_EQ(Ch(0).AmpVal2, -2.0);
    EXPECT_EQ(Ch(0).MEMO, "front axle");
    EXPECT_EQ(m_Cond->m_Modified, 0);
    // Columns without an edit.
    for (int col : {ColModule, ColChannel, ColBalance, ColMon, ColMaterial})
        EXPECT_FALSE(Edit(0, col, "1").applied) << col;
}

TEST_F(GridEditTest, ScaleBoundsDoNotCross)
{
    Build({{1, 1, 1}});
    Ch(0).PHYUNIT = "kN";
    Ch(0).SEPCHART_SCALE = CScale(5.0, 10.0, 1.0, 1);
    Rebuild();
    Edit(0, ColScaleMax, "3");
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Max, 10.0);
    EXPECT_EQ(m_Model.Cell(0, ColScaleMax).text, "10.000kN");
    Edit(0, ColScaleMax, "25");
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Max, 25.0);
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Step, 5.0);
    EXPECT_EQ(m_Model.Cell(0, ColScaleMax).text, "25.000kN");
    Edit(0, ColScaleMin, "30");
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Min, 5.0);
    Edit(0, ColScaleMin, "-5");
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Min, -5.0);
    EXPECT_EQ(m_Model.Cell(0, ColScaleMin).text, "-5.000kN");
}

TEST_F(GridEditTest, RecorderTriggerValue)
{
    Build({{1, 1, 2}, {2, 3, 1}});
    SEditResult r = Edit(0, ColTrgVal, "5");
    EXPECT_EQ(Ch(0).LVL_ST_TRG_VAL, 50.0);
    EXPECT_EQ(m_Model.Cell(0, ColTrgVal).text, "5.000(50%)");
    EXPECT_TRUE(r.condModified);
    // What the condition file keeps: 0..100.
    Edit(0, ColTrgVal, "25");
    EXPECT_EQ(Ch(0).LVL_ST_TRG_VAL, 100.0);
    Edit(0, ColTrgVal, "-2");
    EXPECT_EQ(Ch(0).LVL_ST_TRG_VAL, 0.0);
    // Physical scaling: 100 kN at 5 V -> 50 kN is 2.5 V, a quarter of 10 V.
    Ch(1).PhyVal1 = 100.0;
    Ch(1).AmpVal1 = 5.0;
    Edit(1, ColTrgVal, "50");
    EXPECT_DOUBLE_EQ(Ch(1).LVL_ST_TRG_VAL, 25.0);
    // A range without a value leaves the level unchanged.
    Ch(2).RANGE = "uST";
    Ch(2).LVL_ST_TRG_VAL = 7.0;
    EXPECT_FALSE(SetRecorderTriggerValue(Ch(2), 3, "1"));
    EXPECT_EQ(Ch(2).LVL_ST_TRG_VAL, 7.0);
    // A result that is not finite as well.
    Ch(2).SetRange("2000uST");
    EXPECT_FALSE(SetRecorderTriggerValue(Ch(2), 3, "1e308"));
    EXPECT_EQ(Ch(2).LVL_ST_TRG_VAL, 7.0);
}

TEST_F(GridEditTest, HddTriggerKindAndValue)
{
    Build({{1, 1, 2}});
    m_Cond->HDD_LVL_TRG = 1;
    Rebuild();
    SEditResult r = Edit(0, ColTrg, "DOWN", {0, 1});
    EXPECT_EQ(Ch(0).HDD_LVLTRG, 3);
    EXPECT_EQ(Ch(1).HDD_LVLTRG, 3);
    EXPECT_FALSE(r.condModified);   // a PC-side setting
    Edit(0, ColTrg, "ON");          // not one of the four: unchanged
    EXPECT_EQ(Ch(0).HDD_LVLTRG, 3);
    Edit(0, ColTrgVal, "-1.25");
    EXPECT_EQ(Ch(0).HDD_LVLVAL, -1.25);
    EXPECT_EQ(m_Model.Cell(0, ColTrgVal).text, "-1.250");
    EXPECT_EQ(m_Cond->m_Modified, 0);
}

// Every 16-bit mask survives the edit, the display and the level sent to the recorder,
// on every range the card offers.
TEST_F(GridEditTest, DigitalMasksRoundTripExactly)
{
    Build({{1, 6, 1}});
    CChCnd& ch = Ch(0);
    for (const char* range : {"10V", "5V", "2V", "1V", "500mV", "0.3V", "7V"}) {
        ch.SetRange(range);
        int bad = 0;
        for (unsigned mask = 0; mask <= 0xFFFF; ++mask) {
            ASSERT_TRUE(SetRecorderTriggerValue(ch, 6, FormatC("%04X", mask)));
            // Shown.
            if (TriggerMask(ch) != mask)
                ++bad;
            // Sent: the low word of the whole physical value.
            const double level = ch.AmpToPhysical(ch.GetRangeValue() * ch.LVL_ST_TRG_VAL * 0.01);
            if ((static_cast<unsigned>(ClampToInt(level)) & 0xFFFFu) != mask)
                ++bad;
        }
        EXPECT_EQ(bad, 0) << range;
    }
    // Through the grid: kept as typed, shown "%04X".
    ch.SetRange("10V");
    Rebuild();
    Edit(0, ColTrgVal, "FFFF");
    EXPECT_EQ(m_Model.Cell(0, ColTrgVal).text, "FFFF");
    EXPECT_GT(ch.LVL_ST_TRG_VAL, 100.0);
    Edit(0, ColTrgVal, "12345");   // more than 16 bits: the low 16
    EXPECT_EQ(m_Model.Cell(0, ColTrgVal).text, "2345");
    // The mask of column 3.
    Edit(0, ColRange, "1A2B");
    EXPECT_EQ(ch.DIMASK, 0x1A2B);
    EXPECT_EQ(m_Model.Cell(0, ColRange).text, "1A2B");
}

TEST_F(GridEditTest, ToggleOnWithSelectedRows)
{
    Build({{1, 1, 4}});
    for (int i = 0; i < 4; ++i)
        Ch(i).ON = 0;
    Rebuild();
    SToggleResult r = ToggleCheck(m_Model, 1, ColChannel, true, {0, 1, 2}, 3);
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(r.hint, 1);
    EXPECT_TRUE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ch(i).ON, 1) << i;
        EXPECT_EQ(Ch(i).GRP, 1) << i;
        EXPECT_TRUE(m_Model.Cell(i, ColChannel).checked);
        EXPECT_TRUE(m_Model.Cell(i, ColMon).checked);
    }
    EXPECT_EQ(Ch(3).ON, 0);
    // A single selected cell changes its row only.
    r = ToggleCheck(m_Model, 3, ColChannel, true, {0, 1, 2}, 1);
    EXPECT_EQ(Ch(3).ON, 1);
    EXPECT_EQ(r.rows, std::vector<int>{3});
    // MON: hint 3, the condition's flag untouched.
    m_Cond->m_Modified = 0;
    r = ToggleCheck(m_Model, 0, ColMon, false, {0, 1}, 2);
    EXPECT_EQ(r.hint, 3);
    EXPECT_FALSE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 0);
    EXPECT_EQ(Ch(0).GRP, 0);
    EXPECT_EQ(Ch(1).GRP, 0);
    EXPECT_EQ(Ch(0).ON, 1);
}

TEST_F(GridEditTest, ToggleSkipsRowsWithoutABox)
{
    Build({{1, 1, 1}});
    m_Cond->CALC = 1;   // four calculated channels without a function
    Rebuild();
    SToggleResult r = ToggleCheck(m_Model, 0, ColChannel, false, {0, 1, 2, 3, 4}, 5);
    EXPECT_EQ(r.rows, std::vector<int>{0});
    for (const CCalcChCnd& k : m_Cond->m_CalcCh)
        EXPECT_EQ(k.ON, 0);
    // A row without a box is no toggle itself.
    EXPECT_FALSE(ToggleCheck(m_Model, 2, ColChannel, true, {}, 1).applied);
    EXPECT_FALSE(ToggleCheck(m_Model, 0, ColName, true, {}, 1).applied);
}

TEST_F(GridEditTest, FrequencyDialogSampleTypeAndNumbers)
{
    Build({{1, 5, 4}, {2, 1, 1}});
    SFvDialogData d = MakeFvDialogData(Ch(2));
    EXPECT_EQ(d.channel, 2);
    EXPECT_FALSE(d.firstPair);
    EXPECT_TRUE(MakeFvDialogData(Ch(1)).firstPair);
    EXPECT_FALSE(ApplyFvDialog(Ch(2), d));   // nothing changed
    d.fme = 2;
    EXPECT_TRUE(ApplyFvDialog(Ch(2), d));
    EXPECT_EQ(Ch(2).DataType, 3);
    EXPECT_EQ(Ch(2).m_Words, 2);
    Rebuild();
    EXPECT_EQ(m_Model.Cell(2, ColFilter).text, "MG,1,1,PL");
    EXPECT_EQ(m_Model.Cell(4, ColChannel).text, "Ch7");   // was Ch7 too: F/V channels from 2 take two
    d.fme = 1;
    ApplyFvDialog(Ch(2), d);
    EXPECT_EQ(Ch(2).DataType, 1);
    EXPECT_EQ(Ch(2).m_Words, 1);
    d.fme = 0;
    d.fdv = 8;
    ApplyFvDialog(Ch(2), d);
    EXPECT_EQ(Ch(2).DataType, 0);
    EXPECT_EQ(Ch(2).FV_FDV, 8);
}

TEST_F(GridEditTest, BridgeExcitationGoesToItsGroupOfThreeOnly)
{
    Build({{1, 7, 6}, {2, 7, 2}});
    SBridgeDialogData d = MakeBridgeDialogData(*m_Cond, Ch(4));
    EXPECT_EQ(d.bofChoices, (std::vector<std::string>{"120", "350", "1000"}));
    EXPECT_EQ(d.bof, "350");
    d.exv = 1;
    d.bis = 1;
    d.bof = "120";
    std::vector<int> changed = ApplyBridgeDialog(*m_Cond, Ch(4), d);
    EXPECT_EQ(changed, (std::vector<int>{4, 3, 5}));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Ch(i).m_ExvIndex, (i >= 3 && i <= 5) ? 1 : 0) << i;
    EXPECT_EQ(Ch(4).m_BofText, "120");
    EXPECT_EQ(Ch(3).m_BofText, "350");
    EXPECT_EQ(Ch(4).m_BisIndex, 1);
    // The last, incomplete group of a card does not reach the next card.
    changed = ApplyBridgeDialog(*m_Cond, Ch(5), d);
    EXPECT_EQ(changed, (std::vector<int>{5, 3, 4}));
    EXPECT_EQ(Ch(6).m_ExvIndex, 0);
}

TEST_F(GridEditTest, CalcDialogResult)
{
    Build({{1, 1, 1}});
    CCalcChCnd& k = m_Cond->m_CalcCh[0];
    SCalcDialogData d = MakeCalcDialogData(k, 9);
    EXPECT_EQ(d.number, 9);
    d.name = "Ratio";
    d.unit = "kN";
    d.func = CCalcChCnd::FuncRatio;
    d.max = 50.0;
    d.min = -30.0;
    d.params = {1, 2, 3, 4};
    ApplyCalcDialog(k, d);
    EXPECT_EQ(k.NAME, "Ratio");
    EXPECT_EQ(k.RANGE, "40kN");
    EXPECT_EQ(k.m_ScaleMax, 50.0);
    EXPECT_EQ(k.m_ScaleMin, -30.0);
    EXPECT_EQ(k.FUNC, 0);
    EXPECT_EQ(k.PARAM[3], 4u);
}

TEST_F(GridEditTest, CalcRowsAndReadOnlyCellsTakeNoEdit)
{
    Build({{1, 1, 1}, {2, 8, 1}});
    m_Cond->CALC = 1;
    Rebuild();
    EXPECT_FALSE(Edit(2, ColMemo, "x").applied);
    EXPECT_FALSE(Edit(2, ColScaleMax, "5").applied);
    EXPECT_FALSE(Edit(1, ColMemo, "x").applied);    // GPS memo: read-only
    EXPECT_FALSE(Edit(1, ColTrgVal, "1").applied);  // "-"
    EXPECT_FALSE(Edit(9, ColName, "x").applied);
}

TEST_F(GridEditTest, CalibrationChannels)
{
    Build({{1, 1, 14}});
    m_Cond->CALC = 1;
    m_Cond->m_CalcCh[0].FUNC = 0;
    Rebuild();
    std::set<std::pair<int, int>> sel;
    auto selected = [&](int r, int c) { return sel.count({r, c}) > 0; };
    EXPECT_FALSE(HasCalibrationSelection(m_Model, selected));
    sel = {{0, ColMinusCal}, {2, ColCalVal2}};
    EXPECT_TRUE(HasCalibrationSelection(m_Model, selected));
    SCalSelection s = SelectCalibrationChannels(m_Model, selected);
    EXPECT_EQ(s.result, CalSelect::Ok);
    EXPECT_EQ(s.rows, (std::vector<int>{0, 2}));
    EXPECT_EQ(s.mode, 2);
    sel.insert({5, ColCalVal1});
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).mode, 0);
    sel = {{0, ColMinusCal}};
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).mode, 1);
    // At most 12.
    sel.clear();
    for (int r = 0; r < 14; ++r)
        sel.insert({r, ColCalVal1});
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).rows.size(), 12u);
    // A channel switched off or a calculated one stops it.
    Ch(1).ON = 0;
    sel = {{1, ColCalVal1}};
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).result, CalSelect::ChannelOff);
    sel = {{14, ColCalVal1}};
    m_Cond->m_CalcCh[0].ON = 1;
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).result, CalSelect::CalcChannel);
    sel = {{3, ColName}};
    EXPECT_EQ(SelectCalibrationChannels(m_Model, selected).result, CalSelect::NoSelection);
}

// The grid edits the condition on show, through its row table.
TEST(GridEditBinding, RowsEditTheCurrentCondition)
{
    auto a = MakeCond({{1, 1, 3}});
    auto b = MakeCond({{1, 1, 3}});
    CConditionGridModel m;
    SGridInput in;
    in.conds = {a.get(), b.get()};
    in.current = 1;
    m.Build(in);
    ApplyCellEdit(m, 2, ColName, "second", {});
    EXPECT_EQ(b->m_Channels[2]->NAME, "second");
    EXPECT_EQ(a->m_Channels[2]->NAME, "");
}
