/*
 * Turns the current recording condition into the rows of the channel grid: one row of display
 * cells per channel, followed by the calculated channels when the condition has them. Build copies
 * the input, picks the condition, has the channels numbered, registers the shared choice lists and
 * then fills the rows. A row stores indexes to its channel rather than the channel itself, and the
 * lookups and partial refreshes resolve them again on each call, so the conditions in the input
 * must outlive the use of the model. Cells refer to drop-down lists by index into m_Choices, which
 * is emptied only by Build. Operations that change cell text also advance m_TextVersion.
 */
#include "editor/logic/ConditionGridModel.h"

#include "model/CCalcChCnd.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/CSlotInfo.h"
#include "model/NumText.h"

#include <cmath>

namespace condgrid {

namespace {

// Indexed by column number, as is kAlign below, so both tables must keep the order of the column
// constants. A missing title would leave a null pointer for ColumnTitle to build a string from.
const char* const kTitles[kColCount] = {
    "ModuleType", "Channels", "Signal Name", "Range",    "Filter",   "BAL(%)",   "MON",
    "TRG",        "TRG_V",    "Phy_Unit",    "Phy_VAL1", "Cal_VAL1", "Phy_VAL2", "Cal_VAL2",
    "-Phy_VAL",   "-Cal_VAL", "ScaleMax",    "ScaleMin", "Material_ID", "Memo",
};

const Align kAlign[kColCount] = {
    Align::Centre, Align::Right, Align::Left,  Align::Right, Align::Right, Align::Right, Align::Left,
    Align::Left,   Align::Right, Align::Left,  Align::Right, Align::Right, Align::Right, Align::Right,
    Align::Right,  Align::Right, Align::Right, Align::Right, Align::Left,  Align::Left,
};

bool IsCanType(int t) { return t == 10 || t == 11 || t == 12; }
// For these types the calibration columns show one coefficient and one offset instead of pairs of
// physical and measured values.
bool IsCoeffType(int t) { return t == 8 || IsCanType(t); }

std::string Fixed3(double v) { return FormatC("%5.3f", v); }

const char* SampleTypeName(int type)
{
    static const char* const names[] = {"INT16", "UINT16", "INT32", "UINT32", "FLOAT32"};
    // An index outside the table gives an empty text, so a bad stored value shows as a blank cell.
    return type >= 0 && type < 5 ? names[type] : "";
}

const char* CalcFuncName(int func)
{
    static const char* const names[] = {"DTQ", "ABS_V", "REV=CH x (-1)"};
    return func >= 0 && func < 3 ? names[func] : "";
}

// A cell that shows "-": read-only for display, editing and pasting.
void Dash(SCell& c, Align align)
{
    // Also clears the kind, choice index and edit mode, so a cell that was set up as a drop-down
    // keeps nothing of it. The text colour and the check state are left as they are.
    c.text = "-";
    c.kind = CellKind::Text;
    c.readOnly = true;
    c.align = align;
    c.choices = -1;
    c.editMode = 0;
}

// The number the next condition's first channel gets after conditions [0, i).
int FirstNumber(const std::vector<CRecCnd*>& conds, int i)
{
    int n = 1;
    for (int k = 0; k < i && k < static_cast<int>(conds.size()); ++k)
        if (conds[static_cast<std::size_t>(k)])
            n += static_cast<int>(conds[static_cast<std::size_t>(k)]->m_Channels.size()) +
                 (conds[static_cast<std::size_t>(k)]->CALC ? CRecCnd::kCalcCount : 0);
    return n;
}

// The running number after the channels of cond (the first calculated channel's).
int NumberAfterChannels(const CRecCnd& cond, int first)
{
    // Channels with index 2 and up on a type 5 card take two numbers whatever their m_Words.
    // Example: first = 1 and four type 5 channels, indexes 0 to 3, the first two with m_Words 1,
    // give 1 + 1 + 1 + 2 + 2 = 7.
    int n = first;
    for (const auto& ch : cond.m_Channels) {
        if (cond.GetSlot(ch->m_Slot).m_Type == 5 && ch->m_Ch >= 2)
            n += 2;
        else
            n += ch->m_Words;
    }
    return n;
}

// Choices returns a reference, so its "no list" result needs an object that lives as long as the
// program.
const std::vector<std::string> kEmpty;

} // namespace

int CardImage(int cardType)
{
    switch (cardType) {
    case 1:
    case 19: return 3;
    case 3: return 7;
    case 4: return 6;
    case 5: return 5;
    case 6: return 8;
    case 7: return 15;
    case 8: return 11;
    case 9: return 12;
    case 10:
    case 12: return 14;
    case 11: return 13;
    case 15: return 9;
    case 18: return 4;
    case CCalcChCnd::kCalcAmpCode: return kCalcImage;
    // Types without a picture of their own share image 2, so a new card type still gets a valid
    // index.
    default: return 2;
    }
}

std::string ColumnTitle(int col, bool hddLevelTrigger)
{
    if (col < 0 || col >= kColCount)
        return {};
    std::string t = kTitles[col];
    // In level trigger mode the two titles become "H_TRG" and "H_TRG_V"; the other columns keep
    // theirs.
    if (hddLevelTrigger && (col == ColTrg || col == ColTrgVal))
        t = "H_" + t;
    return t;
}

std::string BalanceText(int residual, int balWarnPercent, bool* red)
{
    // Cleared before the early return, so the caller gets a defined value for "-" too. The pointer
    // may be null when only the text is wanted.
    if (red)
        *red = false;
    if (residual == CChCnd::kNoBalance)
        return "-";
    // One count is 0.004 percent. With a limit of 1, a residual of 200 gives "0.80", while 500
    // gives "2.00 *" and red. The sign stays in the text but not in the comparison, and a limit of
    // 0 marks every residual that has a value.
    const double percent = residual * 0.004;
    std::string text = FormatC("%4.2f", percent);
    // The same comparison as the check before arming.
    if (std::fabs(percent) >= balWarnPercent) {
        text += " *";
        if (red)
            *red = true;
    }
    return text;
}

bool IsTriggerDash(int t, bool hdd)
{
    // Type 6 has a trigger cell only outside the HDD level trigger mode; the types below have none
    // in either mode.
    if (hdd && t == 6)
        return true;
    return t == 8 || IsCanType(t) || t == 15;
}

std::uint16_t TriggerMask(const CChCnd& ch)
{
    // The level is stored as a percentage of the range, so the mask is derived: percentage to
    // range value, then to physical value, then the low 16 bits. If AmpToPhysical leaves values
    // unchanged, a range value of 100 at 50 percent gives 50, mask 0x0032. MaskToTriggerPercent
    // must invert exactly this calculation for a typed mask to read back.
    const double v = ch.AmpToPhysical(ch.GetRangeValue() * ch.LVL_ST_TRG_VAL * 0.01);
    return static_cast<std::uint16_t>(static_cast<unsigned>(ClampToInt(v)) & 0xFFFFu);
}

// ---- building ---------------------------------------------------------------------------

int CConditionGridModel::ChoiceList(const std::vector<std::string>& list)
{
    // Equal lists are stored once, so channels of similar cards share an index. Lists are only
    // appended between two builds, which keeps the indexes held by cells valid when a single row
    // is rebuilt.
    for (std::size_t i = 0; i < m_Choices.size(); ++i)
        if (m_Choices[i] == list)
            return static_cast<int>(i);
    // Appending can move the stored lists, so a reference obtained from Choices must not be kept
    // across a rebuild.
    m_Choices.push_back(list);
    return static_cast<int>(m_Choices.size()) - 1;
}

bool CConditionGridModel::HddMode() const
{
    return m_Cond && m_Cond->HDD_LVL_TRG != 0;
}

void CConditionGridModel::Build(const SGridInput& input)
{
    ++m_TextVersion;
    m_Input = input;
    m_Rows.clear();
    m_Choices.clear();
    m_GridModified = false;
    m_Cond = nullptr;
    m_CondIndex = -1;

    const int count = static_cast<int>(m_Input.conds.size());
    if (count > 0) {
        // An index out of range falls back to the first condition: with 3 conditions, current = 5
        // shows condition 0.
        m_CondIndex = (m_Input.current >= 0 && m_Input.current < count) ? m_Input.current : 0;
        m_Cond = m_Input.conds[static_cast<std::size_t>(m_CondIndex)];
    }
    // Has to come before the rows are built, because their "Ch" texts are read from m_ChNo.
    CRecCnd::AssignChannelNumbers(m_Input.conds);

    const bool hdd = HddMode();
    for (int c = 0; c < kColCount; ++c)
        m_Titles[static_cast<std::size_t>(c)] = ColumnTitle(c, hdd);
    // The titles are already set here, so a grid without a condition still has its headings, but
    // no rows.
    if (!m_Cond)
        return;

    // Both lists must be registered before any row is built, since BuildChannelRow copies these
    // indexes into its cells.
    m_TrgChoices = hdd ? ChoiceList({"OFF", "ABS", "UP", "DOWN"}) : ChoiceList({"OFF", "ON"});
    m_UnitChoices = ChoiceList(m_Input.regPhyUnits);

    const CRecCnd& cond = *m_Cond;
    const std::size_t n = cond.m_Channels.size() + (cond.CALC ? CRecCnd::kCalcCount : 0);
    // Sized once for both kinds: recorder channels first, in list order, then the calculated ones.
    // The row position of a calculated channel is therefore the channel count plus k.
    m_Rows.resize(n);

    // Slot groups alternate their colours down the list.
    int group = -1;
    // The starting value does not matter, because the test for i == 0 opens the first group. Slots
    // 1, 1, 2 give groups 0, 0, 1, and so colours 1, 1, 2.
    int lastSlot = 0;
    for (std::size_t i = 0; i < cond.m_Channels.size(); ++i) {
        const CChCnd& ch = *cond.m_Channels[i];
        if (i == 0 || ch.m_Slot != lastSlot)
            ++group;
        lastSlot = ch.m_Slot;
        SRow& row = m_Rows[i];
        row.ref = {m_CondIndex, static_cast<int>(i), false};
        row.background = group % 2 == 0 ? kGroupColour1 : kGroupColour2;
        BuildChannelRow(row, ch);
    }
    if (cond.CALC) {
        // The calculated channels form one more group after the last slot, so they contrast with
        // the row above. Without any recorder channels, group is still -1 and they get the first
        // colour.
        const std::uint32_t colour = (group + 1) % 2 == 0 ? kGroupColour1 : kGroupColour2;
        int number = NumberAfterChannels(cond, FirstNumber(m_Input.conds, m_CondIndex));
        for (int k = 0; k < CRecCnd::kCalcCount; ++k) {
            SRow& row = m_Rows[cond.m_Channels.size() + static_cast<std::size_t>(k)];
            row.ref = {m_CondIndex, k, true};
            row.background = colour;
            row.number = number++;
            BuildCalcRow(row, cond.m_CalcCh[static_cast<std::size_t>(k)], row.number);
        }
    }
    // Needs the finished texts of the rows, so it runs last.
    MarkEqualPhyValues();
}

// Fills the cells and image of one row from its channel, for Build and RebuildRow alike. The row's
// ref, background and number are not touched, and the colours for equal physical values come from
// MarkEqualPhyValues, which is not called here.
void CConditionGridModel::BuildChannelRow(SRow& row, const CChCnd& ch)
{
    const CRecCnd& cond = *m_Cond;
    const CSlotInfo& slot = cond.GetSlot(ch.m_Slot);
    const int t = slot.m_Type;
    const bool hdd = HddMode();

    for (int c = 0; c < kColCount; ++c) {
        SCell& cell = row.cells[static_cast<std::size_t>(c)];
        // Starts from a fresh cell, so nothing from an earlier build survives in a branch that
        // sets only some of the fields.
        cell = SCell{};
        cell.align = kAlign[c];
    }
    auto cell = [&](int c) -> SCell& { return row.cells[static_cast<std::size_t>(c)]; };
    row.image = CardImage(t);

    // 0: card and place.
    if (IsCanType(t))
        cell(ColModule).text = FormatC("%02X %s  %d-%d(%d)", t, slot.m_PartNo.c_str(), ch.m_Slot, ch.m_Ch + 1,
                                       static_cast<int>(ch.m_Words));
    else
        cell(ColModule).text = FormatC("%02X %s(%d)  %d-%d", t, slot.m_PartNo.c_str(),
                                       static_cast<int>(slot.m_SlotId), ch.m_Slot, ch.m_Ch + 1);
    cell(ColModule).kind = CellKind::Image;
    cell(ColModule).readOnly = true;

    // 1: ON box and number.
    cell(ColChannel).text = FormatC("Ch%d", static_cast<int>(ch.m_ChNo));
    cell(ColChannel).kind = CellKind::Check;
    cell(ColChannel).readOnly = true;
    cell(ColChannel).checked = ch.ON != 0;

    // 2: name.
    cell(ColName).text = ch.NAME;

    // 3: range, mask or sample type.
    std::vector<std::string> ranges;
    slot.GetChannelRanges(ch.m_Ch, ranges);
    // The order of the cases matters: a card that offers ranges gets the drop-down whatever its
    // type, and the type is looked at only when the list is empty.
    if (!ranges.empty()) {
        std::string text = ch.GetRangeText();
        // On these channels the text also tells the input mode: a range text of "5V" reads
        // "ICP_5V" with m_Icp set and "DC_5V" without.
        if (t == 18 && ch.m_Ch >= 0 && ch.m_Ch <= 8)
            text = (ch.m_Icp ? "ICP_" : "DC_") + text;
        cell(ColRange).text = text;
        cell(ColRange).kind = CellKind::Choice;
        cell(ColRange).choices = ChoiceList(ranges);
    } else if (t == 6) {
        cell(ColRange).text = ch.GetDiMaskText();
        // Edit mode 2 goes with the mask texts of type 6, here and in the trigger value; the
        // decimal trigger values use mode 5.
        cell(ColRange).editMode = 2;
    } else if (IsCanType(t)) {
        cell(ColRange).text = SampleTypeName(ch.DataType);
        cell(ColRange).readOnly = true;
    } else {
        cell(ColRange).text = ch.GetRangeText();
        cell(ColRange).readOnly = true;
    }

    // 4: filter or F/V summary.
    if (t == 5) {
        cell(ColFilter).text = ch.GetFvSummary();
        // The summary combines several settings that are changed through the F/V dialog, so the
        // cell takes no typed text.
        cell(ColFilter).readOnly = true;
    } else if (slot.m_FilterList.empty()) {
        Dash(cell(ColFilter), kAlign[ColFilter]);
    } else {
        cell(ColFilter).text = ch.FILTER;
        cell(ColFilter).kind = CellKind::Choice;
        cell(ColFilter).choices = ChoiceList(slot.m_FilterList);
    }

    // 5: bridge summary or balance residual.
    if (t == 7) {
        cell(ColBalance).text = ch.GetBridgeSummary();
    } else {
        bool red = false;
        cell(ColBalance).text = BalanceText(ch.m_BalResidual, m_Input.balWarnPercent, &red);
        cell(ColBalance).textColour = red ? kRed : kBlack;
    }
    cell(ColBalance).readOnly = true;

    // 6: monitor box.
    cell(ColMon).kind = CellKind::Check;
    cell(ColMon).readOnly = true;
    cell(ColMon).checked = ch.GRP != 0;

    // 7 and 8: level trigger.
    if (IsTriggerDash(t, hdd)) {
        Dash(cell(ColTrg), kAlign[ColTrg]);
        Dash(cell(ColTrgVal), kAlign[ColTrgVal]);
    } else {
        // The two modes keep separate settings in the channel: HDD_LVLTRG and HDD_LVLVAL in one,
        // LVL_ST_TRG and LVL_ST_TRG_VAL in the other. Switching the mode shows the other pair
        // without converting anything.
        cell(ColTrg).text = hdd ? CChCnd::GetTrgModeName(ch.HDD_LVLTRG) : (ch.LVL_ST_TRG ? "ON" : "OFF");
        cell(ColTrg).kind = CellKind::Choice;
        cell(ColTrg).choices = m_TrgChoices;
        if (hdd) {
            // This level is shown as stored, whereas LVL_ST_TRG_VAL below is a percentage that has
            // to go through the range first.
            cell(ColTrgVal).text = Fixed3(ch.HDD_LVLVAL);
            cell(ColTrgVal).editMode = 5;
        } else if (t == 6) {
            cell(ColTrgVal).text = FormatC("%04X", static_cast<unsigned>(TriggerMask(ch)));
            cell(ColTrgVal).editMode = 2;
        } else {
            const double v = ch.AmpToPhysical(ch.GetRangeValue() * ch.LVL_ST_TRG_VAL * 0.01);
            // Only the figure in brackets is cut to a whole 16-bit number; the value before it
            // uses the full percentage. With a range value of 10, a level of 50 and an unchanged
            // AmpToPhysical, the cell reads "5.000(50%)".
            const int percent = static_cast<std::int16_t>(static_cast<unsigned>(ClampToInt(ch.LVL_ST_TRG_VAL)) & 0xFFFFu);
            cell(ColTrgVal).text = Fixed3(v) + FormatC("(%d%%)", percent);
            cell(ColTrgVal).editMode = 5;
        }
    }

    // 9: physical unit.
    cell(ColPhyUnit).text = ch.PHYUNIT;
    cell(ColPhyUnit).kind = CellKind::Choice;
    cell(ColPhyUnit).choices = m_UnitChoices;

    // 10 to 15: scaling.
    if (IsCoeffType(t)) {
        // Dashes all six scaling cells first. The two lines below replace only the text of two of
        // them, so those stay read-only as well.
        for (int c = ColPhyVal1; c <= ColMinusCal; ++c)
            Dash(cell(c), kAlign[c]);
        // Without a coefficient code the value is derived from the range: a range value of 5000
        // shows 5000 x 0.00004 = 0.200.
        cell(ColCalVal1).text = Fixed3(ch.IsCoeffCode() ? ch.m_Coeff : ch.GetRangeValue() * 0.00004);
        cell(ColCalVal2).text = Fixed3(ch.GetOffset());
    } else {
        const std::string unit = ch.GetRangeUnit();
        cell(ColPhyVal1).text = Fixed3(ch.PhyVal1);
        cell(ColCalVal1).text = Fixed3(ch.AmpVal1) + unit;
        // The field names do not follow the titles: the Phy_VAL2 and Cal_VAL2 columns show
        // PhyOffset and AmpOffset, while PhyVal2 and AmpVal2 appear under -Phy_VAL and -Cal_VAL.
        cell(ColPhyVal2).text = Fixed3(ch.PhyOffset);
        cell(ColCalVal2).text = Fixed3(ch.AmpOffset) + unit;
        cell(ColMinusPhy).text = Fixed3(ch.PhyVal2);
        cell(ColMinusCal).text = Fixed3(ch.AmpVal2) + unit;
    }

    // 16, 17: display scale.
    cell(ColScaleMax).text = Fixed3(ch.SEPCHART_SCALE.m_Max) + ch.PHYUNIT;
    cell(ColScaleMin).text = Fixed3(ch.SEPCHART_SCALE.m_Min) + ch.PHYUNIT;

    // 18: material.
    cell(ColMaterial).text = ch.MAT[0] + "_" + ch.MAT[1];

    // 19: memo.
    cell(ColMemo).text = ch.MEMO;
    cell(ColMemo).readOnly = IsCoeffType(t);
}

// Works the other way round from a recorder row: every cell starts read-only, and only the two
// scale cells and the memo are opened again at the end. The number is passed in because it is kept
// in the row and not read from the channel.
void CConditionGridModel::BuildCalcRow(SRow& row, const CCalcChCnd& ch, int number) const
{
    const bool none = ch.FUNC == CCalcChCnd::FuncNone;
    const CSlotInfo& slot = m_Cond->m_CalcSlot;
    for (int c = 0; c < kColCount; ++c) {
        SCell& cell = row.cells[static_cast<std::size_t>(c)];
        cell = SCell{};
        cell.align = kAlign[c];
        cell.readOnly = true;
    }
    auto cell = [&](int c) -> SCell& { return row.cells[static_cast<std::size_t>(c)]; };
    row.image = kCalcImage;

    cell(ColModule).text = slot.m_PartNo + FormatC("  %d-%d", CCalcChCnd::kCalcSlot, ch.m_Ch + 1);
    cell(ColModule).kind = CellKind::Image;
    cell(ColChannel).text = FormatC("Ch%d", number);
    // A channel without a function gets no ON or MON box, so there is nothing to toggle on it.
    if (!none) {
        cell(ColChannel).kind = CellKind::Check;
        cell(ColChannel).checked = ch.ON != 0;
        cell(ColMon).kind = CellKind::Check;
        cell(ColMon).checked = ch.GRP != 0;
    }
    cell(ColName).text = ch.NAME;
    cell(ColRange).text = ch.GetRangeText();
    // Function 1 with parameters 3 and 0 reads "ABS_V,3,0". The casts make the arguments match %lu
    // whatever the width of the stored type.
    cell(ColFilter).text = FormatC("%s,%lu,%lu", CalcFuncName(ch.FUNC), static_cast<unsigned long>(ch.PARAM[0]),
                                   static_cast<unsigned long>(ch.PARAM[1]));
    cell(ColPhyUnit).text = ch.PHYUNIT;
    for (int c : {ColBalance, ColTrg, ColTrgVal, ColPhyVal1, ColCalVal1, ColPhyVal2, ColCalVal2, ColMinusPhy,
                  ColMinusCal, ColMaterial})
        Dash(cell(c), Align::Centre);
    // Comes after the normal filling because it overwrites those texts. The scale and memo cells
    // are left out, so they stay visible and editable even without a function.
    if (none)
        for (int c : {ColModule, ColChannel, ColName, ColRange, ColFilter, ColMon, ColPhyUnit})
            cell(c).text = "-";
    cell(ColScaleMax).text = Fixed3(ch.m_ScaleMax) + ch.PHYUNIT;
    cell(ColScaleMin).text = Fixed3(ch.m_ScaleMin) + ch.PHYUNIT;
    cell(ColScaleMax).readOnly = false;
    cell(ColScaleMin).readOnly = false;
    cell(ColMemo).text = ch.MEMO;
    cell(ColMemo).readOnly = false;
}

// ---- lookups ------------------------------------------------------------------------------

const std::vector<std::string>& CConditionGridModel::Choices(int row, int col) const
{
    if (!IsValidCell(row, col))
        return kEmpty;
    const int i = Cell(row, col).choices;
    // A cell without a drop-down has a negative index and gets the empty list, so callers can use
    // the result without a check.
    if (i < 0 || i >= static_cast<int>(m_Choices.size()))
        return kEmpty;
    return m_Choices[static_cast<std::size_t>(i)];
}

bool CConditionGridModel::IsCalcRow(int row) const
{
    return row >= 0 && row < RowCount() && Row(row).ref.calc;
}

CChCnd* CConditionGridModel::Channel(int row) const
{
    // Each index is checked because the condition's channel list may have become shorter since the
    // rows were built. The result is null in that case, and otherwise a pointer to an object the
    // condition still owns.
    if (row < 0 || row >= RowCount())
        return nullptr;
    const SRowRef& ref = Row(row).ref;
    if (ref.cond < 0 || ref.cond >= static_cast<int>(m_Input.conds.size()))
        return nullptr;
    CRecCnd* cond = m_Input.conds[static_cast<std::size_t>(ref.cond)];
    if (!cond || ref.index < 0)
        return nullptr;
    // The index counts within m_CalcCh for a calculated row and within m_Channels for the others,
    // so the flag must be tested before the index is used.
    if (ref.calc)
        return ref.index < CRecCnd::kCalcCount ? &cond->m_CalcCh[static_cast<std::size_t>(ref.index)] : nullptr;
    if (ref.index >= static_cast<int>(cond->m_Channels.size()))
        return nullptr;
    return cond->m_Channels[static_cast<std::size_t>(ref.index)].get();
}

CCalcChCnd* CConditionGridModel::CalcChannel(int row) const
{
    // The downcast holds because for a calculated row Channel returns only elements of m_CalcCh,
    // or null.
    return IsCalcRow(row) ? static_cast<CCalcChCnd*>(Channel(row)) : nullptr;
}

int CConditionGridModel::SlotType(int row) const
{
    const CChCnd* ch = Channel(row);
    if (!ch || !m_Cond)
        return 0;
    // Tested before the slot lookup, so a calculated channel reports its own code and GetSlot is
    // not asked about it. A row without a channel gives 0.
    if (IsCalcRow(row))
        return CCalcChCnd::kCalcAmpCode;
    return m_Cond->GetSlot(ch->m_Slot).m_Type;
}

// ---- partial refreshes ---------------------------------------------------------------------

void CConditionGridModel::RebuildRow(int row)
{
    CChCnd* ch = Channel(row);
    if (!ch)
        return;
    ++m_TextVersion;
    SRow& r = m_Rows[static_cast<std::size_t>(row)];
    // The number from the last Build is reused, so a change that shifts the numbering needs a full
    // Build.
    if (r.ref.calc)
        BuildCalcRow(r, *static_cast<CCalcChCnd*>(ch), r.number);
    else
        BuildChannelRow(r, *ch);
}

void CConditionGridModel::SetCellText(int row, int col, const std::string& text)
{
    if (!IsValidCell(row, col))
        return;
    ++m_TextVersion;
    // Changes the shown text only. The channel keeps its value, and the next rebuild of the row
    // replaces this text.
    m_Rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)].text = text;
}

void CConditionGridModel::MarkEqualPhyValues()
{
    auto startsWithDigit = [](const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; };
    for (SRow& row : m_Rows) {
        SCell& a = row.cells[ColPhyVal1];
        SCell& b = row.cells[ColPhyVal2];
        std::uint32_t colour = kBlack;
        // Compares the texts, not the stored values, so two values that agree after rounding count
        // as equal: 1.0001 and 1.0004 both show "1.000" and turn red. The digit test keeps out
        // dashes and any text with a leading minus sign.
        if (startsWithDigit(a.text) && startsWithDigit(b.text) && AtoF(a.text) == AtoF(b.text))
            colour = kRed;
        a.textColour = colour;
        b.textColour = colour;
    }
}

void CConditionGridModel::RefreshBalance()
{
    ++m_TextVersion;
    for (int r = 0; r < RowCount(); ++r) {
        // Calculated channels keep the dash that BuildCalcRow put in this column.
        if (IsCalcRow(r))
            continue;
        const CChCnd* ch = Channel(r);
        if (!ch)
            continue;
        SCell& cell = m_Rows[static_cast<std::size_t>(r)].cells[ColBalance];
        bool red = false;
        cell.text = BalanceText(ch->m_BalResidual, m_Input.balWarnPercent, &red);
        cell.textColour = red ? kRed : kBlack;
    }
}

void CConditionGridModel::RefreshMonitorChecks()
{
    // Only check states change here, no text, so m_TextVersion is left alone.
    for (int r = 0; r < RowCount(); ++r) {
        SCell& cell = m_Rows[static_cast<std::size_t>(r)].cells[ColMon];
        const CChCnd* ch = Channel(r);
        // The kind is tested because a calculated channel without a function has a row but no box
        // in this column.
        if (ch && cell.kind == CellKind::Check)
            cell.checked = ch->GRP != 0;
    }
}

} // namespace condgrid
