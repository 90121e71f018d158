// The channel grid's clipboard: copies repeating down the selection, the shared columns,
// the column rules and their card checks, Cut's defaults, the commands' offer rules, and
// copies that outlive a rebuild of the grid.
#include "editor/logic/CGridClipboard.h"
#include "editor/logic/ConditionGridEdit.h"
#include "model/CCalcChCnd.h"
#include "GridTestConds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace condgrid;
using gridtest::MakeCond;

namespace {

class GridClipboardTest : public ::testing::Test {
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
    static SCellRange Range(int top, int left, int bottom, int right) { return SCellRange{top, left, bottom, right}; }
    // Copies rows [top, bottom] over every column of the grid.
    void CopyRows(int top, int bottom, int left = ColName, int right = ColMemo)
    {
        m_Clip.Copy(m_Model, Range(top, left, bottom, right));
    }

    std::unique_ptr<CRecCnd> m_Cond;
    CConditionGridModel m_Model;
    CGridClipboard m_Clip;
};

// A channel made distinct in every pasted column.
void Distinguish(CChCnd& ch, const std::string& tag, double k)
{
    ch.NAME = "name" + tag;
    ch.SetRange("5V");
    ch.FILTER = "100Hz";
    ch.LVL_ST_TRG = 1;
    ch.LVL_ST_TRG_VAL = 10.0 * k;
    ch.PHYUNIT = "kN";
    ch.PhyVal1 = 2.0 * k;
    ch.AmpVal1 = 3.0 * k;
    ch.PhyOffset = 0.5 * k;
    ch.AmpOffset = 0.25 * k;
    ch.PhyVal2 = -4.0 * k;
    ch.AmpVal2 = -0.75 * k;
    ch.SEPCHART_SCALE = CScale(-20.0 * k, 40.0 * k, 10.0 * k, 6);
    ch.MEMO = "memo" + tag;
    ch.MAT = {"Steel" + tag, "S" + tag, "500", "-500"};
}

void ExpectPasted(const CChCnd& got, const CChCnd& src, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(got.NAME, src.NAME);
    EXPECT_EQ(got.RANGE, src.RANGE);
    EXPECT_EQ(got.FILTER, src.FILTER);
    EXPECT_EQ(got.LVL_ST_TRG, src.LVL_ST_TRG);
    // The source's physical level on the pasted scaling.
    const double p = src.AmpToPhysical(src.GetRangeValue() * src.LVL_ST_TRG_VAL * 0.01);
    EXPECT_NEAR(got.LVL_ST_TRG_VAL, std::clamp(p / got.GetScaleRatio() * 100.0 / got.GetRangeValue(), 0.0, 100.0),
                1e-9);
    EXPECT_EQ(got.PHYUNIT, src.PHYUNIT);
    EXPECT_EQ(got.PhyVal1, src.PhyVal1);
    EXPECT_EQ(got.AmpVal1, src.AmpVal1);
    EXPECT_EQ(got.PhyOffset, src.PhyOffset);
    EXPECT_EQ(got.AmpOffset, src.AmpOffset);
    EXPECT_EQ(got.PhyVal2, src.PhyVal2);
    EXPECT_EQ(got.AmpVal2, src.AmpVal2);
    EXPECT_EQ(got.SEPCHART_SCALE.m_Max, src.SEPCHART_SCALE.m_Max);
    EXPECT_EQ(got.SEPCHART_SCALE.m_Min, src.SEPCHART_SCALE.m_Min);
    EXPECT_EQ(got.SEPCHART_SCALE.m_Count, src.SEPCHART_SCALE.m_Count);
    EXPECT_EQ(got.MEMO, src.MEMO);
}

} // namespace

TEST_F(GridClipboardTest, TwoCopiedRowsRepeatDownFiveSelectedRows)
{
    Build({{1, 1, 10}});
    Distinguish(Ch(0), "A", 1.0);
    Distinguish(Ch(1), "B", 2.0);
    Ch(1).SetRange("2V");
    Ch(1).SEPCHART_SCALE = CScale(-3.0, 6.0, 1.0, 9);
    Rebuild();
    CopyRows(0, 1);
    ASSERT_EQ(m_Clip.CopyCount(), 2u);
    const CChCnd a = Ch(0), b = Ch(1);

    const SClipResult r = m_Clip.Paste(m_Model, Range(4, ColName, 8, ColMemo));
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 1);
    EXPECT_FALSE(r.renumber);
    EXPECT_EQ(r.rows, (std::vector<int>{4, 5, 6, 7, 8}));
    ExpectPasted(Ch(4), a, "row 5");
    ExpectPasted(Ch(5), b, "row 6");
    ExpectPasted(Ch(6), a, "row 7");
    ExpectPasted(Ch(7), b, "row 8");
    ExpectPasted(Ch(8), a, "row 9");
    // Never pasted: the channel itself, its boxes and the material.
    EXPECT_TRUE(Ch(4).MAT[0].empty());
    EXPECT_EQ(Ch(4).m_Ch, 4);
    // The cells show the pasted values.
    EXPECT_EQ(m_Model.Cell(5, ColName).text, "nameB");
    EXPECT_EQ(m_Model.Cell(5, ColRange).text, "2V");
    EXPECT_EQ(m_Model.Cell(6, ColScaleMax).text, "40.000kN");
    // Rows outside the selection keep theirs.
    EXPECT_EQ(Ch(3).NAME, "");
    EXPECT_EQ(Ch(9).NAME, "");
}

TEST_F(GridClipboardTest, PasteIsOfferedOnlyWhereTheRangesShareAColumn)
{
    Build({{1, 1, 6}});
    struct Case {
        SCellRange copied;
        SCellRange selection;
        bool offered;
    };
    const Case cases[] = {
        {Range(0, 9, 1, 12), Range(3, 13, 4, 15), false},
        {Range(0, 9, 1, 12), Range(3, 12, 4, 15), true},
        {Range(0, 9, 1, 12), Range(3, 2, 4, 9), true},
        {Range(0, 9, 1, 12), Range(3, 2, 4, 8), false},
        {Range(0, 9, 1, 12), SCellRange{}, false},
        {Range(0, 2, 0, 2), Range(5, 2, 5, 2), true},
    };
    for (const Case& c : cases) {
        m_Clip.Copy(m_Model, c.copied);
        EXPECT_EQ(m_Clip.CanPaste(c.selection), c.offered)
            << c.copied.left << "-" << c.copied.right << " onto " << c.selection.left << "-" << c.selection.right;
    }
    // Without a copy nothing is offered, and a paste changes nothing.
    m_Clip.Clear();
    EXPECT_FALSE(m_Clip.CanPaste(Range(0, 2, 0, 2)));
    EXPECT_FALSE(m_Clip.Paste(m_Model, Range(0, 2, 0, 2)).changed);
    EXPECT_EQ(m_Clip.CopiedRange().top, -1);
}

TEST_F(GridClipboardTest, OnlyTheSharedColumnsArePasted)
{
    Build({{1, 1, 4}});
    Distinguish(Ch(0), "A", 1.0);
    Rebuild();
    CopyRows(0, 0, ColName, ColPhyVal1);   // name to Phy_VAL1
    const SClipResult r = m_Clip.Paste(m_Model, Range(2, ColPhyUnit, 2, ColMemo));
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.condModified);          // unit and scaling only: the document's flag
    EXPECT_EQ(m_Cond->m_Modified, 0);
    EXPECT_EQ(Ch(2).PHYUNIT, "kN");
    EXPECT_EQ(Ch(2).PhyVal1, 2.0);
    EXPECT_EQ(Ch(2).NAME, "");            // left of the selection
    EXPECT_EQ(Ch(2).AmpVal1, 1.0);        // right of the copied range
    EXPECT_EQ(Ch(2).MEMO, "");
}

TEST_F(GridClipboardTest, RangeAndFilterOnlyWhereTheTargetOffersThem)
{
    // Voltage, strain and ICP cards.
    Build({{1, 1, 2}, {2, 3, 1}, {3, 18, 1}});
    Ch(0).SetRange("500mV");
    Ch(0).FILTER = "10Hz";
    Ch(0).PhyVal1 = 7.0;
    Rebuild();
    CopyRows(0, 0, ColRange, ColFilter);
    const SClipResult r = m_Clip.Paste(m_Model, Range(1, ColRange, 3, ColFilter));
    EXPECT_TRUE(r.condModified);
    // Another voltage channel: the range and its unit change, so the scaling is reset.
    EXPECT_EQ(Ch(1).RANGE, "500mV");
    EXPECT_EQ(Ch(1).PHYUNIT, "mV");
    EXPECT_EQ(Ch(1).FILTER, "10Hz");
    // The strain card has neither: unchanged.
    EXPECT_EQ(Ch(2).RANGE, "2000uST");
    EXPECT_EQ(Ch(2).FILTER, "OFF");
    // The ICP card lists "ICP_"/"DC_" ranges only.
    EXPECT_EQ(Ch(3).RANGE, "10V");
    EXPECT_EQ(std::find(r.rows.begin(), r.rows.end(), 2), r.rows.end());

    // An ICP source onto an ICP target keeps its prefix.
    Build({{3, 18, 2}});
    Ch(0).SetRange("DC_5V");
    Rebuild();
    CopyRows(0, 0, ColRange, ColRange);
    m_Clip.Paste(m_Model, Range(1, ColRange, 1, ColRange));
    EXPECT_EQ(Ch(1).RANGE, "5V");
    EXPECT_EQ(Ch(1).m_Icp, 0);
    EXPECT_EQ(m_Model.Cell(1, ColRange).text, "DC_5V");
}

TEST_F(GridClipboardTest, DigitalMaskAndFrequencySettings)
{
    // Voltage, digital and frequency-to-voltage cards.
    Build({{1, 1, 1}, {2, 6, 2}, {3, 5, 4}});
    Ch(1).DIMASK = 0x00F0;
    Ch(3).FV_FIN = 1;
    Ch(3).FV_FME = 2;
    Ch(3).FV_FDV = 4;
    Ch(3).FV_FSM = 8;
    Rebuild();
    // Column 3 onto a digital card copies the mask.
    CopyRows(1, 1, ColRange, ColRange);
    EXPECT_TRUE(m_Clip.Paste(m_Model, Range(2, ColRange, 2, ColRange)).condModified);
    EXPECT_EQ(Ch(2).DIMASK, 0x00F0);
    EXPECT_EQ(m_Model.Cell(2, ColRange).text, "00F0");

    // The F/V settings go to another F/V channel with the sample type of fme 2: two words
    // per sample, so the channel numbers after it move.
    CopyRows(3, 3, ColFilter, ColFilter);
    SClipResult r = m_Clip.Paste(m_Model, Range(4, ColFilter, 4, ColFilter));
    EXPECT_TRUE(r.renumber);
    EXPECT_TRUE(r.condModified);
    EXPECT_EQ(Ch(4).FV_FIN, 1);
    EXPECT_EQ(Ch(4).FV_FME, 2);
    EXPECT_EQ(Ch(4).FV_FDV, 4);
    EXPECT_EQ(Ch(4).FV_FSM, 8);
    EXPECT_EQ(Ch(4).DataType, 3);
    EXPECT_EQ(Ch(4).m_Words, 2);
    // Not onto a voltage channel, whose filter list lacks the F/V source's filter.
    r = m_Clip.Paste(m_Model, Range(0, ColFilter, 0, ColFilter));
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(Ch(0).FILTER, "OFF");
}

TEST_F(GridClipboardTest, ReadOnlyTargetsAreLeftAlone)
{
    // Voltage source; GPS (8) and CAN (11) targets.
    Build({{1, 1, 1}, {2, 8, 1}, {3, 11, 1}});
    Distinguish(Ch(0), "A", 1.0);
    Rebuild();
    const double gpsLevel = Ch(1).LVL_ST_TRG_VAL;
    CopyRows(0, 0);
    m_Clip.Paste(m_Model, Range(1, ColName, 2, ColMemo));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ch(i).NAME, "nameA");            // the name is theirs to take
        EXPECT_EQ(Ch(i).PHYUNIT, "kN");
        EXPECT_EQ(Ch(i).LVL_ST_TRG, 0);            // TRG and TRG_V show "-"
        EXPECT_EQ(Ch(i).PhyVal1, 1.0);             // the scaling columns too
        EXPECT_EQ(Ch(i).AmpVal1, 1.0);
        EXPECT_EQ(Ch(i).PhyVal2, -1.0);
        EXPECT_EQ(Ch(i).MEMO, "");                 // the memo is read-only there
        EXPECT_EQ(m_Model.Cell(i, ColTrg).text, "-");
        EXPECT_EQ(m_Model.Cell(i, ColPhyVal1).text, "-");
    }
    EXPECT_EQ(Ch(1).LVL_ST_TRG_VAL, gpsLevel);
}

TEST_F(GridClipboardTest, ScaleBoundsThatWouldCrossAreNotTaken)
{
    Build({{1, 1, 3}});
    Ch(0).SEPCHART_SCALE = CScale(-10.0, -5.0, 1.0, 5);   // wholly below the targets' minimum
    Ch(1).SEPCHART_SCALE = CScale(5.0, 20.0, 5.0, 3);     // wholly above their maximum
    Ch(2).SEPCHART_SCALE = CScale(-1.0, 1.0, 0.5, 4);
    Rebuild();
    CopyRows(0, 0, ColScaleMax, ColScaleMin);
    m_Clip.Paste(m_Model, Range(2, ColScaleMax, 2, ColScaleMin));
    // Maximum -5 is below the minimum -1: kept; minimum -10 is taken.
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Max, 1.0);
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Min, -10.0);
    EXPECT_EQ(m_Model.Cell(2, ColScaleMax).text, "1.000");
    EXPECT_EQ(m_Model.Cell(2, ColScaleMin).text, "-10.000");

    // Only the minimum 5, over a maximum of 1: kept.
    Ch(2).SEPCHART_SCALE = CScale(-1.0, 1.0, 0.5, 4);
    Rebuild();
    CopyRows(1, 1, ColScaleMin, ColScaleMin);
    EXPECT_FALSE(m_Clip.Paste(m_Model, Range(2, ColScaleMin, 2, ColScaleMin)).changed);
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Min, -1.0);
    // The maximum 20 is taken with the source's step and count.
    CopyRows(1, 1, ColScaleMax, ColScaleMax);
    m_Clip.Paste(m_Model, Range(2, ColScaleMax, 2, ColScaleMax));
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Max, 20.0);
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Min, -1.0);
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Step, 5.0);
    EXPECT_EQ(Ch(2).SEPCHART_SCALE.m_Count, 3);
}

TEST_F(GridClipboardTest, TriggerLevelKeepsItsPhysicalValue)
{
    // Voltage channels of 10 V, 5 V and 2 V; a digital card; a range without a value.
    Build({{1, 1, 4}, {2, 6, 2}});
    Ch(0).LVL_ST_TRG = 1;
    Ch(0).LVL_ST_TRG_VAL = 20.0;           // 2 V on 10 V
    Ch(1).SetRange("5V");
    Ch(2).SetRange("2V");
    Ch(3).RANGE = "X";                     // no number: no level can be set
    Ch(3).LVL_ST_TRG_VAL = 7.0;
    ASSERT_TRUE(MaskToTriggerPercent(Ch(4), 0x1234, Ch(4).LVL_ST_TRG_VAL));
    Rebuild();

    CopyRows(0, 0, ColTrgVal, ColTrgVal);
    const SClipResult r = m_Clip.Paste(m_Model, Range(1, ColTrgVal, 3, ColTrgVal));
    EXPECT_TRUE(r.condModified);
    EXPECT_NEAR(Ch(1).LVL_ST_TRG_VAL, 40.0, 1e-9);    // 2 V on 5 V
    EXPECT_NEAR(Ch(2).LVL_ST_TRG_VAL, 100.0, 1e-9);   // 2 V on 2 V
    EXPECT_EQ(Ch(3).LVL_ST_TRG_VAL, 7.0);             // skipped
    EXPECT_EQ(m_Model.Cell(1, ColTrgVal).text, "2.000(40%)");

    // 8 V onto 5 V is limited to the range.
    Ch(0).LVL_ST_TRG_VAL = 80.0;
    Rebuild();
    CopyRows(0, 0, ColTrgVal, ColTrgVal);
    m_Clip.Paste(m_Model, Range(1, ColTrgVal, 1, ColTrgVal));
    EXPECT_EQ(Ch(1).LVL_ST_TRG_VAL, 100.0);

    // A digital mask goes to another digital channel unchanged (beyond 100 %).
    CopyRows(4, 4, ColTrgVal, ColTrgVal);
    m_Clip.Paste(m_Model, Range(5, ColTrgVal, 5, ColTrgVal));
    EXPECT_EQ(TriggerMask(Ch(5)), 0x1234);
    EXPECT_EQ(m_Model.Cell(5, ColTrgVal).text, "1234");
}

TEST_F(GridClipboardTest, HddTriggerColumnsSetOnlyTheDocumentsFlag)
{
    Build({{1, 1, 2}, {2, 6, 1}});
    m_Cond->HDD_LVL_TRG = 1;
    Ch(0).HDD_LVLTRG = 2;
    Ch(0).HDD_LVLVAL = 3.5;
    Rebuild();
    CopyRows(0, 0, ColTrg, ColTrgVal);
    const SClipResult r = m_Clip.Paste(m_Model, Range(1, ColTrg, 2, ColTrgVal));
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.condModified);
    EXPECT_EQ(Ch(1).HDD_LVLTRG, 2);
    EXPECT_EQ(Ch(1).HDD_LVLVAL, 3.5);
    EXPECT_EQ(Ch(2).HDD_LVLTRG, 0);   // "-" on a digital card in HDD mode
}

TEST_F(GridClipboardTest, CalculatedRowsAreNeitherCopiedNorPastedOnto)
{
    Build({{1, 1, 2}});
    m_Cond->CALC = 1;
    m_Cond->m_CalcCh[0].FUNC = 1;
    m_Cond->m_CalcCh[0].NAME = "calc";
    Ch(0).NAME = "first";
    Rebuild();
    ASSERT_EQ(m_Model.RowCount(), 6);
    CopyRows(0, 5);
    EXPECT_EQ(m_Clip.CopyCount(), 2u);
    const SClipResult r = m_Clip.Paste(m_Model, Range(1, ColName, 5, ColName));
    EXPECT_EQ(r.rows, (std::vector<int>{1}));
    EXPECT_EQ(m_Cond->m_CalcCh[0].NAME, "calc");
    EXPECT_EQ(Ch(1).NAME, "first");
}

TEST_F(GridClipboardTest, CopiesOutliveARebuildOfTheGrid)
{
    Build({{1, 1, 3}});
    Ch(0).NAME = "kept";
    Rebuild();
    CopyRows(0, 0, ColName, ColName);
    // The condition is read again: new channel objects, a new grid.
    Build({{1, 1, 3}});
    EXPECT_TRUE(m_Clip.CanPaste(Range(2, ColName, 2, ColName)));
    m_Clip.Paste(m_Model, Range(1, ColName, 2, ColName));
    EXPECT_EQ(Ch(1).NAME, "kept");
    EXPECT_EQ(Ch(2).NAME, "kept");
    EXPECT_EQ(Ch(0).NAME, "");
}

TEST(GridClipboardCut, OfferedFromTheUnitColumnOrEndingInTheMaterial)
{
    struct Case {
        SCellRange sel;
        bool offered;
    };
    const Case cases[] = {
        {{0, 9, 3, 17}, true},  {{0, 10, 0, 15}, true}, {{0, 8, 0, 12}, false}, {{0, 2, 0, 18}, true},
        {{0, 18, 0, 18}, true}, {{0, 9, 0, 19}, false}, {{0, 19, 0, 19}, false}, {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanCut(c.sel), c.offered) << c.sel.left << "-" << c.sel.right;
}

TEST_F(GridClipboardTest, CutRestoresTheDefaults)
{
    Build({{1, 1, 2}, {2, 11, 1}});
    Distinguish(Ch(0), "A", 1.0);
    Distinguish(Ch(1), "B", 2.0);
    Ch(2).MAT = {"M", "I", "1", "2"};
    Rebuild();
    SClipResult r = CutCells(m_Model, Range(0, ColPhyVal1, 0, ColMinusCal));
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.condModified);
    EXPECT_EQ(m_Cond->m_Modified, 0);
    const char* expected[] = {"1.000", "1.000V", "0.000", "0.000V", "-1.000", "0.000V"};
    for (int c = ColPhyVal1; c <= ColMinusCal; ++c)
        EXPECT_EQ(m_Model.Cell(0, c).text, expected[c - ColPhyVal1]) << c;
    EXPECT_EQ(Ch(0).PHYUNIT, "kN");            // column 9 was not selected
    EXPECT_EQ(Ch(0).MAT[0], "SteelA");

    // Unit, scales and material of row 2; the CAN row keeps its read-only cells.
    r = CutCells(m_Model, Range(1, ColPhyUnit, 2, ColMaterial));
    EXPECT_EQ(r.rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(Ch(1).PHYUNIT, "V");
    EXPECT_EQ(Ch(1).PhyVal1, 1.0);
    EXPECT_EQ(Ch(1).SEPCHART_SCALE.m_Max, 5.0);
    EXPECT_EQ(Ch(1).SEPCHART_SCALE.m_Min, -5.0);
    EXPECT_EQ(Ch(1).SEPCHART_SCALE.m_Step, 2.0);
    EXPECT_EQ(m_Model.Cell(1, ColScaleMax).text, "5.000V");
    EXPECT_EQ(m_Model.Cell(1, ColMaterial).text, "-");   // a cut material shows "-"
    m_Model.RebuildRow(1);
    EXPECT_EQ(m_Model.Cell(1, ColMaterial).text, "_");   // a rebuilt row shows "_"
    for (const std::string& part : Ch(1).MAT)
        EXPECT_TRUE(part.empty());
    for (const std::string& part : Ch(2).MAT)
        EXPECT_TRUE(part.empty());
    EXPECT_EQ(Ch(2).m_Coeff, 0.1);

    // A range without a value keeps its display scale.
    Ch(0).RANGE = "X";
    Ch(0).SEPCHART_SCALE = CScale(-3.0, 3.0, 1.0, 6);
    Rebuild();
    CutCells(m_Model, Range(0, ColScaleMax, 0, ColScaleMin));
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Max, 3.0);
    EXPECT_EQ(Ch(0).SEPCHART_SCALE.m_Min, -3.0);
}
