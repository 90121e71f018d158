/*
 * Turns edits in the condition grid, its check boxes and the channel dialogs into changes of the
 * channel settings behind them. A cell edit or toggle writes the channel first, then has the model
 * rebuild that row, repeats this for other selected rows where it applies, and finishes with
 * MarkEqualPhyValues once the rows are up to date. The results list the touched rows, the edited
 * one first. The dialog functions work in pairs: Make copies settings out, Apply writes them back
 * and leaves the grid model and the condition's m_Modified to the caller. The calibration
 * functions only read the model.
 */
#include "editor/logic/ConditionGridEdit.h"

#include "model/CCalcChCnd.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/Helpers.h"
#include "model/NumText.h"
#include "monitor/logic/CGrp.h"

#include <algorithm>
#include <cmath>

namespace condgrid {

bool IsListed(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

namespace {

// Column 7 for one channel; false when the text names no trigger kind of the mode.
void ApplyTriggerKind(CChCnd& ch, bool hdd, const std::string& text)
{
    if (hdd) {
        for (int i = 0; i < 4; ++i)
            if (CChCnd::GetTrgModeName(i) == text) {
                ch.HDD_LVLTRG = i;
                return;
            }
        return; // not one of the four: unchanged
    }
    // Any text other than "ON" switches the recorder trigger off.
    ch.LVL_ST_TRG = text == "ON" ? 1 : 0;
}

} // namespace

// ---- range -----------------------------------------------------------------------------------

void ApplyRange(CChCnd& ch, const std::string& text)
{
    // The old unit has to be read before SetRange, or the change of unit could not be detected.
    const std::string oldUnit = ch.GetRangeUnit();
    ch.SetRange(text);
    const std::string unit = ch.GetRangeUnit();
    // Calibration values belong to the unit they were entered in. A new unit therefore resets them
    // to one-to-one with zero offsets, while a different range in the same unit keeps them.
    if (unit != oldUnit) {
        ch.PhyVal1 = 1.0;
        ch.AmpVal1 = 1.0;
        ch.PhyOffset = 0.0;
        ch.AmpOffset = 0.0;
        ch.PhyVal2 = -1.0;
        ch.AmpVal2 = 0.0;
        ch.PHYUNIT = unit;
    }
}

// ---- trigger value --------------------------------------------------------------------------

bool MaskToTriggerPercent(const CChCnd& ch, std::uint16_t mask, double& percent)
{
    return ch.MaskToTrgPercent(mask, percent);
}

bool SetRecorderTriggerValue(CChCnd& ch, int cardType, const std::string& text)
{
    if (cardType == 6) {
        // Only the low 16 bits are kept, so hexadecimal 12345 becomes 2345.
        const auto mask = static_cast<std::uint16_t>(static_cast<unsigned>(ParseHex(text)) & 0xFFFFu);
        double percent = 0.0;
        if (!MaskToTriggerPercent(ch, mask, percent))
            return false;
        ch.LVL_ST_TRG_VAL = percent;
        return true;
    }
    const double v = AtoF(text);
    // Guards the division below; on every false return the stored trigger value stays as it was.
    const double range = ch.GetRangeValue();
    if (range == 0.0 || !std::isfinite(range))
        return false;
    // The typed value is divided by the scale ratio and then expressed as a percentage of the
    // range: 5 with a ratio of 2 and a range of 10 gives 25. A zero ratio yields infinity or NaN,
    // which the next test refuses.
    const double percent = (v / ch.GetScaleRatio() * 100.0) / range;
    if (!std::isfinite(percent))
        return false;
    // What the condition file keeps.
    ch.LVL_ST_TRG_VAL = std::clamp(percent, 0.0, 100.0);
    return true;
}

// ---- cell edits --------------------------------------------------------------------------------

SEditResult ApplyCellEdit(CConditionGridModel& model, int row, int col, const std::string& text,
                          const std::vector<int>& selectedRows)
{
    SEditResult result;
    if (!model.IsValidCell(row, col) || model.IsCalcRow(row))
        return result;
    const SCell& edited = model.Cell(row, col);
    if (edited.readOnly)
        return result;
    CChCnd* ch = model.Channel(row);
    CRecCnd* cond = model.Condition();
    if (!ch || !cond)
        return result;
    // The span from ColTrg to ColScaleMin relies on the order of the column constants; a column
    // inserted between them would be accepted here and then needs its own case below.
    const bool takes = col == ColName || col == ColRange || col == ColFilter || (col >= ColTrg && col <= ColScaleMin) ||
                       col == ColMemo;
    if (!takes)
        return result;

    // The kit stores the text first: a different text marks the grid modified.
    if (text != edited.text)
        model.SetGridModified();

    // For slot type 6 the range and trigger cells hold hexadecimal 16-bit masks instead of range
    // texts and decimal values.
    const int t = model.SlotType(row);
    const bool hdd = model.HddMode();
    switch (col) {
    case ColName: ch->NAME = text; break;
    case ColRange:
        if (t == 6)
            ch->DIMASK = static_cast<std::uint16_t>(static_cast<unsigned>(ParseHex(text)) & 0xFFFFu);
        else
            ApplyRange(*ch, text);
        break;
    case ColFilter: ch->FILTER = text; break;
    case ColTrg: ApplyTriggerKind(*ch, hdd, text); break;
    case ColTrgVal:
        // The HDD trigger value is stored as typed, as a mask number or a decimal, while the
        // recorder trigger value is converted to a percentage.
        if (hdd)
            ch->HDD_LVLVAL = t == 6 ? static_cast<double>(static_cast<unsigned>(ParseHex(text)) & 0xFFFFu) : AtoF(text);
        else
            SetRecorderTriggerValue(*ch, t, text);
        break;
    case ColPhyUnit: ch->PHYUNIT = text; break;
    case ColPhyVal1: ch->PhyVal1 = AtoF(text); break;
    case ColCalVal1: ch->AmpVal1 = AtoF(text); break;
    // The column and field names cross here: ColPhyVal2 and ColCalVal2 edit the offsets, while
    // PhyVal2 and AmpVal2 belong to the ColMinusPhy and ColMinusCal columns.
    case ColPhyVal2: ch->PhyOffset = AtoF(text); break;
    case ColCalVal2: ch->AmpOffset = AtoF(text); break;
    case ColMinusPhy: ch->PhyVal2 = AtoF(text); break;
    case ColMinusCal: ch->AmpVal2 = AtoF(text); break;
    case ColScaleMax: {
        const double v = AtoF(text);
        CScale& s = ch->SEPCHART_SCALE;
        // A maximum at or below the minimum is ignored, and the ColScaleMin case mirrors this, so
        // an edit cannot make the scale empty or inverted. With a minimum of 0, typing 0 leaves
        // the old maximum and step. The step follows the new span, so both are stored together.
        if (v > s.m_Min) {
            s.m_Max = v;
            s.m_Step = CGrp::CalcGridStep(v - s.m_Min, 5);
        }
        break;
    }
    case ColScaleMin: {
        const double v = AtoF(text);
        CScale& s = ch->SEPCHART_SCALE;
        if (v < s.m_Max) {
            s.m_Min = v;
            s.m_Step = CGrp::CalcGridStep(s.m_Max - v, 5);
        }
        break;
    }
    case ColMemo: ch->MEMO = text; break;
    default: break;
    }
    result.applied = true;
    model.RebuildRow(row);
    result.rows.push_back(row);

    // The same choice for the other selected rows of the column.
    const bool propagates =
        col == ColFilter || col == ColTrg || col == ColPhyUnit || (col == ColRange && t != 6);
    if (propagates) {
        for (int r : selectedRows) {
            if (r == row || model.IsCalcRow(r))
                continue;
            CChCnd* other = model.Channel(r);
            if (!other || !model.IsValidCell(r, col))
                continue;
            const SCell& cell = model.Cell(r, col);
            // A selected row takes the text only if its own list offers it, so channels on cards
            // without that range or filter stay unchanged.
            if (cell.kind != CellKind::Choice || !IsListed(model.Choices(r, col), text))
                continue;
            switch (col) {
            case ColRange: ApplyRange(*other, text); break;
            case ColFilter: other->FILTER = text; break;
            case ColTrg: ApplyTriggerKind(*other, hdd, text); break;
            case ColPhyUnit: other->PHYUNIT = text; break;
            default: break;
            }
            // The cell is compared before RebuildRow, while it still holds the text from before
            // the change.
            if (cell.text != text)
                model.SetGridModified();
            model.RebuildRow(r);
            result.rows.push_back(r);
        }
    }
    model.MarkEqualPhyValues();

    // Settings the recorder holds set the condition's flag; it is never cleared here.
    const bool recorderSetting = col == ColRange || col == ColFilter || ((col == ColTrg || col == ColTrgVal) && !hdd);
    // Re-entering the text already shown does not mark the grid, so in an unmodified grid it does
    // not mark the condition either.
    if (recorderSetting && model.IsGridModified()) {
        cond->m_Modified = 1;
        result.condModified = true;
    }
    return result;
}

// ---- check boxes --------------------------------------------------------------------------------

SToggleResult ToggleCheck(CConditionGridModel& model, int row, int col, bool state,
                          const std::vector<int>& selectedRows, int selectedCount)
{
    SToggleResult result;
    if ((col != ColChannel && col != ColMon) || !model.IsValidCell(row, col))
        return result;
    if (model.Cell(row, col).kind != CellKind::Check || !model.Channel(row))
        return result;
    // The selected rows take the clicked state instead of inverting their own, so a mixed
    // selection ends up uniform.
    auto apply = [&](int r) {
        CChCnd* ch = model.Channel(r);
        if (!ch)
            return;
        if (col == ColChannel) {
            // Switching a channel on or off carries its GRP flag along, whereas the ColMon column
            // changes GRP alone and leaves ON as it is.
            ch->ON = state ? 1 : 0;
            ch->GRP = state ? 1 : 0;
        } else {
            ch->GRP = state ? 1 : 0;
        }
        model.RebuildRow(r);
        result.rows.push_back(r);
    };
    apply(row);
    // With a single selected cell only the clicked row changes. The clicked row is skipped in the
    // loop because it has already been applied.
    if (selectedCount > 1)
        for (int r : selectedRows)
            if (r != row && model.IsValidCell(r, col) && model.Cell(r, col).kind == CellKind::Check)
                apply(r);
    model.MarkEqualPhyValues();
    result.applied = true;
    if (col == ColChannel) {
        if (CRecCnd* cond = model.Condition())
            cond->m_Modified = 1;
        result.condModified = true;
        result.hint = kHintCondChanged;
    } else {
        result.hint = kHintChannelDisplay;
    }
    return result;
}

// ---- channel dialogs ------------------------------------------------------------------------------

SCalcDialogData MakeCalcDialogData(const CCalcChCnd& ch, int number)
{
    SCalcDialogData d;
    d.number = number;
    d.name = ch.NAME;
    d.unit = ch.PHYUNIT;
    d.func = ch.FUNC;
    d.max = ch.m_ScaleMax;
    d.min = ch.m_ScaleMin;
    d.params = ch.PARAM;
    return d;
}

void ApplyCalcDialog(CCalcChCnd& ch, const SCalcDialogData& d)
{
    ch.NAME = d.name;
    ch.PHYUNIT = d.unit;
    ch.m_ScaleMin = d.min;
    ch.m_ScaleMax = d.max;
    ch.FUNC = d.func;
    // The range text is half the span followed by the unit: limits -10 and 10 with unit "V" give
    // "10V". The number is padded to two characters, so limits 0 and 10 give " 5V" with a leading
    // space.
    ch.SetRange(FormatC("%2.0f%s", std::fabs(d.max - d.min) * 0.5, d.unit.c_str()));
    ch.PARAM = d.params;
}

SFvDialogData MakeFvDialogData(const CChCnd& ch)
{
    SFvDialogData d;
    d.channel = ch.m_Ch;
    d.firstPair = ch.m_Ch == 0 || ch.m_Ch == 1;
    d.fin = ch.FV_FIN;
    d.fme = ch.FV_FME;
    d.fdv = ch.FV_FDV;
    d.fsm = ch.FV_FSM;
    return d;
}

bool ApplyFvDialog(CChCnd& ch, const SFvDialogData& d)
{
    bool changed = false;
    if (ch.FV_FIN != d.fin) {
        ch.FV_FIN = d.fin;
        changed = true;
    }
    if (ch.FV_FME != d.fme) {
        ch.FV_FME = d.fme;
        // The data format follows the fme code offered by FmeChoices: "PL" (2) takes two words,
        // "PW" (1) and "FR" (0) one word, each with its own DataType. These fields are rewritten
        // only when the code changes.
        if (d.fme == 2) {
            ch.DataType = 3;
            ch.m_Words = 2;
        } else if (d.fme == 1) {
            ch.DataType = 1;
            ch.m_Words = 1;
        } else {
            ch.DataType = 0;
            ch.m_Words = 1;
        }
        changed = true;
    }
    if (ch.FV_FDV != d.fdv) {
        ch.FV_FDV = static_cast<std::int16_t>(d.fdv);
        changed = true;
    }
    if (ch.FV_FSM != d.fsm) {
        ch.FV_FSM = static_cast<std::int16_t>(d.fsm);
        changed = true;
    }
    return changed;
}

SBridgeDialogData MakeBridgeDialogData(const CRecCnd& cond, const CChCnd& ch)
{
    SBridgeDialogData d;
    d.bofChoices = cond.GetSlot(ch.m_Slot).m_BofList;
    d.bof = ch.m_BofText;
    d.bis = ch.m_BisIndex;
    d.exv = ch.m_ExvIndex;
    return d;
}

std::vector<int> ApplyBridgeDialog(CRecCnd& cond, CChCnd& ch, const SBridgeDialogData& d)
{
    std::vector<int> changed;
    ch.m_BofText = d.bof;
    ch.m_BisIndex = static_cast<std::uint16_t>(d.bis);
    ch.m_ExvIndex = static_cast<std::uint16_t>(d.exv);
    // The returned numbers are indices into m_Channels. The edited channel is recognised by
    // address, so ch must be an element of this condition to appear in the result.
    for (std::size_t i = 0; i < cond.m_Channels.size(); ++i) {
        CChCnd& other = *cond.m_Channels[i];
        if (&other == &ch) {
            // Inserted at the front so the edited channel leads whatever its position: editing
            // index 4 in the group 3 to 5 returns 4, 3, 5.
            changed.insert(changed.begin(), static_cast<int>(i));
            continue;
        }
        // Channels of one slot share the EXV setting in groups of three: channel 4 gives 4 / 3 =
        // 1, which also covers 3 and 5. Negative numbers are excluded first because -1 / 3 is 0 in
        // C++ and would join the first group. BOF and BIS stay with the edited channel.
        if (other.m_Slot == ch.m_Slot && ch.m_Ch >= 0 && other.m_Ch >= 0 && other.m_Ch / 3 == ch.m_Ch / 3) {
            other.m_ExvIndex = ch.m_ExvIndex;
            changed.push_back(static_cast<int>(i));
        }
    }
    return changed;
}

// ---- calibration ----------------------------------------------------------------------------------

bool HasCalibrationSelection(const CConditionGridModel& model, const CellSelected& selected)
{
    // Looks at the selection alone; whether the channels are on or calculated is left to
    // SelectCalibrationChannels.
    for (int r = 0; r < model.RowCount(); ++r)
        if (selected(r, ColCalVal1) || selected(r, ColMinusCal) || selected(r, ColCalVal2))
            return true;
    return false;
}

SCalSelection SelectCalibrationChannels(const CConditionGridModel& model, const CellSelected& selected)
{
    constexpr std::size_t kMaxChannels = 12;
    SCalSelection out;
    bool any11 = false, any13 = false;
    // Stops once twelve rows are accepted, so later selected rows are neither added nor checked.
    for (int r = 0; r < model.RowCount() && out.rows.size() < kMaxChannels; ++r) {
        const bool s11 = selected(r, ColCalVal1);
        const bool s13 = selected(r, ColCalVal2);
        if (!s11 && !s13 && !selected(r, ColMinusCal))
            continue;
        const CChCnd* ch = model.Channel(r);
        if (!ch)
            continue;
        // One unsuitable channel rejects the whole selection, and the rows are cleared so that no
        // partial list goes out. This test comes first, so a calculated channel that is off is
        // reported as ChannelOff.
        if (!ch->ON) {
            out.result = CalSelect::ChannelOff;
            out.rows.clear();
            return out;
        }
        if (ch->m_Slot == CCalcChCnd::kCalcSlot) {
            out.result = CalSelect::CalcChannel;
            out.rows.clear();
            return out;
        }
        out.rows.push_back(r);
        any11 = any11 || s11;
        any13 = any13 || s13;
    }
    // One mode serves all accepted rows: ColCalVal1 selected in any of them gives 0, otherwise
    // ColCalVal2 gives 2, and ColMinusCal alone gives 1. An empty selection also ends with 1, so
    // result has to be checked before mode is used.
    out.mode = any11 ? 0 : (any13 ? 2 : 1);
    out.result = out.rows.empty() ? CalSelect::NoSelection : CalSelect::Ok;
    return out;
}

} // namespace condgrid
