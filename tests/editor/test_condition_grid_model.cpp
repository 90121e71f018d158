// The channel grid's rows built from conditions: rows and colours, channel numbers,
// cell contents by card type, the balance column, the HDD trigger titles, equal
// physical values and the row table.
#include "editor/logic/ConditionGridModel.h"
#include "model/CCalcChCnd.h"
#include "GridTestConds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace condgrid;
using gridtest::MakeCond;

namespace {

// Builds the model input with four registered units. The conditions go in as raw pointers, so each
// test holds its own condition objects for as long as the model reads them. The defaults show the
// first condition and warn from 100 percent balance residual.
SGridInput Input(std::vector<CRecCnd*> conds, int current = 0, int balWarn = 100)
{
    SGridInput in;
    in.conds = std::move(conds);
    in.current = current;
    in.balWarnPercent = balWarn;
    in.regPhyUnits = {"V", "mV", "uST", "Hz"};
    return in;
}

} // namespace

TEST(ConditionGridModel, RowsPerChannelAndCalcRowsTakeTheNextGroupColour)
{
    // Each triple is slot, card type and channel count, so this condition has 8 voltage channels
    // in slot 1 and 4 channels of card type 3 in slot 3: rows 0-7 and 8-11.
    auto c = MakeCond({{1, 1, 8}, {3, 3, 4}});
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    ASSERT_EQ(m.RowCount(), 12);   // with the title row: 13
    EXPECT_EQ(m.Row(0).background, kGroupColour1);
    EXPECT_EQ(m.Row(7).background, kGroupColour1);
    EXPECT_EQ(m.Row(8).background, kGroupColour2);
    c->CALC = 1;
    // Only the first calculated channel gets a function, yet the row count below grows by four:
    // switching CALC on adds a row for each calculated channel, used or not.
    c->m_CalcCh[0].FUNC = CCalcChCnd::FuncRatio;
    m.Build(Input({c.get()}));
    ASSERT_EQ(m.RowCount(), 16);   // 17 with the title row
    for (int r = 12; r < 16; ++r) {
        EXPECT_TRUE(m.IsCalcRow(r));
        // Two colours alternate per card, and the calculated rows count as one more group: colour
        // 1, colour 2, then colour 1 again.
        EXPECT_EQ(m.Row(r).background, kGroupColour1) << r;
        EXPECT_EQ(m.Row(r).image, kCalcImage);
    }
    // Calculated channels are numbered straight after the 12 measured ones, so the first is Ch13.
    EXPECT_EQ(m.Cell(12, ColChannel).text, "Ch13");
    EXPECT_EQ(m.Title(ColModule), "ModuleType");
    EXPECT_EQ(m.Title(ColMemo), "Memo");
}

TEST(ConditionGridModel, NumbersContinueAcrossEarlierConditions)
{
    auto a = MakeCond({{1, 1, 8}});
    auto b = MakeCond({{1, 1, 8}});
    // With CALC on, the first condition takes 8 measured and 4 calculated numbers although no
    // function was set here, so the second condition starts at 13.
    a->CALC = 1;
    CConditionGridModel m;
    m.Build(Input({a.get(), b.get()}, 1));
    EXPECT_EQ(m.ConditionIndex(), 1);
    EXPECT_EQ(m.Cell(0, ColChannel).text, "Ch13");
    // Build has a side effect on the document: it writes the numbers into the channel objects of
    // the conditions, not just into the cell texts.
    EXPECT_EQ(b->m_Channels[0]->m_ChNo, 13);
    // Every condition is numbered, not only the one on show.
    EXPECT_EQ(a->m_Channels[7]->m_ChNo, 8);
    // An index out of range shows the first condition.
    m.Build(Input({a.get(), b.get()}, 5));
    EXPECT_EQ(m.ConditionIndex(), 0);
}

TEST(ConditionGridModel, FrequencyAndMultiWordChannelsTakeMoreNumbers)
{
    auto c = MakeCond({{2, 5, 4}, {3, 11, 2}, {4, 1, 1}});
    c->m_Channels[4]->m_Words = 2;   // first CAN channel: 32-bit
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    // The number shown is the first one a channel takes. The third and fourth channels of the type
    // 5 card take two each (3-4 and 5-6), the two-word CAN channel takes 7-8, and the remaining
    // rows take one each.
    const char* expected[] = {"Ch1", "Ch2", "Ch3", "Ch5", "Ch7", "Ch9", "Ch10"};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(m.Cell(r, ColChannel).text, expected[r]) << r;
}

TEST(ConditionGridModel, BalanceColumn)
{
    // A residual of 250 is one percent: 25000 / 250 = 100.00 and -2500 / 250 = -10.00. The star
    // and the red colour come together once the size of the percentage reaches the warning limit,
    // with the limit itself included and the sign ignored. The largest 32-bit integer shows as a
    // dash.
    struct Case {
        int residual;
        int warn;
        const char* text;
        bool red;
    } cases[] = {
        {2147483647, 100, "-", false},
        {25000, 100, "100.00 *", true},
        {-2500, 100, "-10.00", false},
        {-2500, 10, "-10.00 *", true},
        {1250, 100, "5.00", false},
    };
    for (const Case& k : cases) {
        // The flag starts at the opposite of the expected result, so a BalanceText that left it
        // unwritten would fail in either direction.
        bool red = !k.red;
        EXPECT_EQ(BalanceText(k.residual, k.warn, &red), k.text) << k.residual;
        EXPECT_EQ(red, k.red) << k.residual;
    }
    // Rows 0 and 1 are voltage channels and row 2 is a bridge channel. Row 1 keeps its initial
    // residual, which must show as a dash.
    auto c = MakeCond({{1, 1, 2}, {7, 7, 1}});
    c->m_Channels[0]->m_BalResidual = 25000;
    c->m_Channels[2]->m_BalResidual = -2500;
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    EXPECT_EQ(m.Cell(0, ColBalance).text, "100.00 *");
    EXPECT_EQ(m.Cell(0, ColBalance).textColour, kRed);
    EXPECT_EQ(m.Cell(1, ColBalance).text, "-");
    EXPECT_TRUE(m.Cell(1, ColBalance).readOnly);
    // Right after Build a bridge row uses this column for its bridge settings, even though a
    // residual is already stored in the channel.
    EXPECT_EQ(m.Cell(2, ColBalance).text, "BOF: 350 BIS:EXT EXV: 5V");
    // After a balance read the bridge rows show their residual too.
    m.RefreshBalance();
    EXPECT_EQ(m.Cell(2, ColBalance).text, "-10.00");
    EXPECT_EQ(m.Cell(2, ColBalance).textColour, kBlack);
}

TEST(ConditionGridModel, HddTriggerTitlesAndDigitalCardDashes)
{
    auto c = MakeCond({{1, 1, 1}, {2, 6, 1}});
    // This switch belongs to the condition and turns both trigger columns over to the HDD fields
    // of each channel. The ordinary trigger fields are not shown while it is on.
    c->HDD_LVL_TRG = 1;
    c->m_Channels[0]->HDD_LVLTRG = 2;
    c->m_Channels[0]->HDD_LVLVAL = 1.5;
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    EXPECT_EQ(m.Title(ColTrg), "H_TRG");
    EXPECT_EQ(m.Title(ColTrgVal), "H_TRG_V");
    // The stored trigger value is an index into the choice list checked below: 2 selects the third
    // entry, UP.
    EXPECT_EQ(m.Cell(0, ColTrg).text, "UP");
    EXPECT_EQ(m.Choices(0, ColTrg), (std::vector<std::string>{"OFF", "ABS", "UP", "DOWN"}));
    // An HDD level is shown as a plain value with three decimals, without the percentage that the
    // ordinary trigger level of a voltage channel carries.
    EXPECT_EQ(m.Cell(0, ColTrgVal).text, "1.500");
    EXPECT_EQ(m.Cell(0, ColTrgVal).editMode, 5);
    for (int col : {ColTrg, ColTrgVal}) {
        EXPECT_EQ(m.Cell(1, col).text, "-");
        EXPECT_TRUE(m.Cell(1, col).readOnly);
        EXPECT_EQ(m.Cell(1, col).kind, CellKind::Text);
    }
    c->HDD_LVL_TRG = 0;
    m.Build(Input({c.get()}));
    EXPECT_EQ(m.Title(ColTrg), "TRG");
    EXPECT_EQ(m.Choices(0, ColTrg), (std::vector<std::string>{"OFF", "ON"}));
    // With the HDD trigger off, the digital row takes part again, and its level is a bit mask
    // shown as four hexadecimal digits.
    EXPECT_EQ(m.Cell(1, ColTrgVal).text, "0000");
    EXPECT_EQ(m.Cell(1, ColTrgVal).editMode, 2);
}

TEST(ConditionGridModel, CellsByCardType)
{
    // One channel on each of seven cards, so row r belongs to slot r + 1: voltage, F/V, digital
    // input, GPS, CAN, ICP and bridge.
    auto c = MakeCond({{1, 1, 1}, {2, 5, 1}, {3, 6, 1}, {4, 8, 1}, {5, 11, 1}, {6, 18, 1}, {7, 7, 1}});
    c->m_Channels[0]->LVL_ST_TRG = 1;
    c->m_Channels[0]->LVL_ST_TRG_VAL = 50.0;
    c->m_Channels[0]->NAME = "Load";
    c->m_Channels[0]->PHYUNIT = "kN";
    c->m_Channels[0]->MAT = {"M1", "A", "", ""};
    c->m_Channels[2]->DIMASK = 0x00AB;
    c->m_Channels[4]->DataType = 3;
    c->m_Channels[4]->m_Words = 2;
    CConditionGridModel m;
    m.Build(Input({c.get()}));

    // Voltage: range and filter lists, trigger, scaling with the range unit.
    EXPECT_EQ(m.Cell(0, ColModule).text, "01 QV580-VA8(101)  1-1");
    EXPECT_EQ(m.Row(0).image, 3);
    EXPECT_EQ(m.Cell(0, ColRange).kind, CellKind::Choice);
    EXPECT_EQ(m.Choices(0, ColRange).front(), "10V");
    EXPECT_EQ(m.Cell(0, ColFilter).text, "OFF");
    EXPECT_EQ(m.Cell(0, ColTrg).text, "ON");
    // The trigger level is stored as a percentage of the range: 50 % of 10 V gives 5.000.
    EXPECT_EQ(m.Cell(0, ColTrgVal).text, "5.000(50%)");
    EXPECT_EQ(m.Cell(0, ColCalVal1).text, "1.000V");
    // The calibration value above carries the range's unit, V, whereas the display scale carries
    // the channel's physical unit, here kN.
    EXPECT_EQ(m.Cell(0, ColScaleMax).text, "10.000kN");
    EXPECT_EQ(m.Cell(0, ColScaleMin).text, "-10.000kN");
    // Only the first two material parts are shown, joined by an underscore.
    EXPECT_EQ(m.Cell(0, ColMaterial).text, "M1_A");
    EXPECT_EQ(m.Cell(0, ColPhyUnit).kind, CellKind::Choice);
    EXPECT_EQ(m.Choices(0, ColPhyUnit), (std::vector<std::string>{"V", "mV", "uST", "Hz"}));
    EXPECT_TRUE(m.Cell(0, ColChannel).checked);
    EXPECT_EQ(m.Cell(0, ColChannel).kind, CellKind::Check);
    EXPECT_EQ(m.Cell(0, ColMon).kind, CellKind::Check);
    EXPECT_FALSE(m.Cell(0, ColMon).checked);

    // F/V: its own range list, read-only summary.
    EXPECT_EQ(m.Choices(1, ColRange), (std::vector<std::string>{"10Hz", "100Hz"}));
    EXPECT_EQ(m.Cell(1, ColFilter).text, "MG,1,1,FR");
    EXPECT_TRUE(m.Cell(1, ColFilter).readOnly);

    // Digital input: mask in edit mode 2, no filter list.
    EXPECT_EQ(m.Cell(2, ColRange).text, "00AB");
    EXPECT_EQ(m.Cell(2, ColRange).editMode, 2);
    EXPECT_FALSE(m.Cell(2, ColRange).readOnly);
    EXPECT_EQ(m.Cell(2, ColFilter).text, "-");
    EXPECT_TRUE(m.Cell(2, ColFilter).readOnly);

    // GPS/inertial: read-only range, coefficient scaling, memo read-only.
    EXPECT_EQ(m.Cell(3, ColRange).text, "100m/s");
    EXPECT_TRUE(m.Cell(3, ColRange).readOnly);
    EXPECT_EQ(m.Cell(3, ColTrg).text, "-");
    EXPECT_EQ(m.Cell(3, ColPhyVal1).text, "-");
    EXPECT_EQ(m.Cell(3, ColCalVal1).text, "0.005");
    EXPECT_TRUE(m.Cell(3, ColCalVal1).readOnly);
    EXPECT_TRUE(m.Cell(3, ColMemo).readOnly);

    // CAN: place with words, sample type.
    EXPECT_EQ(m.Cell(4, ColModule).text, "0B QV580-CANP  5-1(2)");
    EXPECT_EQ(m.Row(4).image, 13);
    EXPECT_EQ(m.Cell(4, ColRange).text, "UINT32");
    EXPECT_TRUE(m.Cell(4, ColRange).readOnly);
    EXPECT_EQ(m.Cell(4, ColCalVal2).text, "-2.000");

    // ICP: the coupling prefix, which is one of the card's choices.
    EXPECT_EQ(m.Cell(5, ColRange).text, "ICP_10V");

    // Bridge.
    EXPECT_EQ(m.Row(6).image, 15);
}

TEST(ConditionGridModel, CalculatedRows)
{
    auto c = MakeCond({{1, 1, 2}});
    c->CALC = 1;
    c->m_CalcSlot.m_PartNo = "BW-45CALC";
    CCalcChCnd& k = c->m_CalcCh[1];
    k.FUNC = CCalcChCnd::FuncRootSquares;
    // Zero parameters are left out of the summary text: 1, 2, 0, 0 becomes "ABS_V,1,2".
    k.PARAM = {1, 2, 0, 0};
    k.NAME = "Sum";
    k.PHYUNIT = "V";
    k.SetRange("5V");
    k.m_ScaleMax = 5.0;
    k.m_ScaleMin = -5.0;
    k.ON = 1;
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    ASSERT_EQ(m.RowCount(), 6);
    // Function none: dashes but scales and memo.
    EXPECT_EQ(m.Cell(2, ColChannel).text, "-");
    EXPECT_EQ(m.Cell(2, ColChannel).kind, CellKind::Text);
    EXPECT_EQ(m.Cell(2, ColMon).kind, CellKind::Text);
    EXPECT_EQ(m.Cell(2, ColScaleMax).text, "0.000");
    // A function: boxes and texts.
    EXPECT_EQ(m.Cell(3, ColModule).text, "BW-45CALC  19-2");
    // The unused first calculated channel shows a dash but still holds Ch3, so the second one is
    // Ch4 after two measured channels.
    EXPECT_EQ(m.Cell(3, ColChannel).text, "Ch4");
    EXPECT_EQ(m.Cell(3, ColChannel).kind, CellKind::Check);
    EXPECT_TRUE(m.Cell(3, ColChannel).checked);
    EXPECT_EQ(m.Cell(3, ColFilter).text, "ABS_V,1,2");
    EXPECT_EQ(m.Cell(3, ColScaleMax).text, "5.000V");
    EXPECT_EQ(m.Cell(3, ColTrg).text, "-");
    EXPECT_EQ(m.Cell(3, ColTrg).align, Align::Centre);
    EXPECT_TRUE(m.Cell(3, ColName).readOnly);
    // The pointer leads to the condition's own object, so a change made through it changes the
    // document.
    EXPECT_EQ(m.CalcChannel(3), &c->m_CalcCh[1]);
    EXPECT_EQ(m.SlotType(3), CCalcChCnd::kCalcAmpCode);
}

TEST(ConditionGridModel, EqualPhysicalValuesAreMarkedAndUnmarked)
{
    auto c = MakeCond({{1, 1, 3}});
    // Phy_VAL1 shows PhyVal1 and the second physical column shows PhyOffset; equal values there
    // turn both cells red. Row 1 is equal too, but at -1.
    c->m_Channels[0]->PhyOffset = 1.0;   // PhyVal1 1.0 as well
    c->m_Channels[1]->PhyVal1 = -1.0;
    c->m_Channels[1]->PhyOffset = -1.0;
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    EXPECT_EQ(m.Cell(0, ColPhyVal1).textColour, kRed);
    EXPECT_EQ(m.Cell(0, ColPhyVal2).textColour, kRed);
    EXPECT_EQ(m.Cell(1, ColPhyVal1).textColour, kBlack);   // negative: never marked
    EXPECT_EQ(m.Cell(2, ColPhyVal1).textColour, kBlack);   // 1 and 0
    // The marked row is unmarked when one value turns negative.
    c->m_Channels[0]->PhyVal1 = -1.0;
    // The row first takes over the changed channel, then the marks are worked out again. The
    // values are now -1 and 1.
    m.RebuildRow(0);
    m.MarkEqualPhyValues();
    EXPECT_EQ(m.Cell(0, ColPhyVal1).textColour, kBlack);
    EXPECT_EQ(m.Cell(0, ColPhyVal2).textColour, kBlack);
}

TEST(ConditionGridModel, RowTableIsBoundsChecked)
{
    auto a = MakeCond({{1, 1, 2}});
    auto b = MakeCond({{2, 3, 3}});
    CConditionGridModel m;
    m.Build(Input({a.get(), b.get()}, 1));
    EXPECT_EQ(m.Channel(2), b->m_Channels[2].get());
    EXPECT_EQ(m.Channel(3), nullptr);
    EXPECT_EQ(m.Channel(-1), nullptr);
    // The condition lost channels behind the grid's back: the row finds nothing.
    b->m_Channels.pop_back();
    EXPECT_EQ(m.Channel(2), nullptr);
    m.RebuildRow(2);   // nothing to rebuild from; no crash
    // An empty document gives an empty grid.
    m.Build(Input({}));
    EXPECT_EQ(m.RowCount(), 0);
    EXPECT_EQ(m.Condition(), nullptr);
}

TEST(ConditionGridModel, CardImages)
{
    // Pairs of card type and expected image index. Several types share an image, such as 1 and 19,
    // or 10 and 12.
    const std::pair<int, int> table[] = {{1, 3}, {19, 3}, {3, 7}, {4, 6}, {5, 5}, {6, 8}, {7, 15}, {8, 11},
                                         {9, 12}, {10, 14}, {12, 14}, {11, 13}, {15, 9}, {18, 4}, {2, 2}, {0, 2},
                                         {153, 10}};
    for (auto [type, image] : table)
        EXPECT_EQ(CardImage(type), image) << type;
}

// Every call that may change a cell text or a title gives the texts a new version; the
// colour and check refreshes keep it.
TEST(ConditionGridModel, TextVersionChangesWithEveryTextChange)
{
    auto c = MakeCond({{1, 1, 2}});
    CConditionGridModel m;
    m.Build(Input({c.get()}));
    struct SCase {
        const char* what;
        std::function<void()> call;
        bool changes;
    };
    // The cases run in this order on one model, each starting from the state the previous one
    // left. Build and RefreshBalance must give a new version even though no channel data changed
    // in between.
    const SCase cases[] = {
        {"Build", [&] { m.Build(Input({c.get()})); }, true},
        {"RebuildRow", [&] { m.RebuildRow(1); }, true},
        {"SetCellText", [&] { m.SetCellText(0, ColMemo, "memo"); }, true},
        {"SetCellText out of range", [&] { m.SetCellText(99, ColMemo, "memo"); }, false},
        {"RefreshBalance", [&] { m.RefreshBalance(); }, true},
        {"MarkEqualPhyValues", [&] { m.MarkEqualPhyValues(); }, false},
        {"RefreshMonitorChecks", [&] { m.RefreshMonitorChecks(); }, false},
    };
    for (const SCase& k : cases) {
        // The version is read again before each call, so a case is judged on its own effect. Only
        // inequality is checked: nothing here depends on the size or direction of the step.
        const std::uint64_t before = m.TextVersion();
        k.call();
        EXPECT_EQ(m.TextVersion() != before, k.changes) << k.what;
    }
}
