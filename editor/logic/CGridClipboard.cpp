/*
 * Cuts, copies and pastes cells of the condition grid by changing the channels behind the rows,
 * then rebuilding the rows that changed. Copy keeps whole channels together with the selected
 * range; Paste uses only the columns that both selections share, and passes each through Writable
 * and PasteColumn. CutCells resets cells to defaults and leaves the clipboard alone. The results
 * list the changed rows, and after a paste also say whether the recorder's condition was modified
 * or channels need new numbers.
 */
#include "editor/logic/CGridClipboard.h"

#include "editor/logic/ConditionGridEdit.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/NumText.h"
#include "monitor/logic/CGrp.h"

#include <algorithm>
#include <cmath>

namespace condgrid {

namespace {

// The text the Range cell of a card with range choices shows for the channel.
std::string RangeChoiceText(const CChCnd& ch)
{
    std::string text = ch.GetRangeText();
    // The prefix makes the m_Icp setting part of the text, so a target whose choices lack that
    // form refuses the paste.
    if (ch.AMP_CODE == 18 && ch.m_Ch >= 0 && ch.m_Ch <= 8)
        text = (ch.m_Icp ? "ICP_" : "DC_") + text;
    return text;
}

// A cell the clipboard may write: not read-only for the target. The Filter cell of a
// frequency-to-voltage card is read-only only because its settings open a dialog.
bool Writable(const CConditionGridModel& model, int row, int col)
{
    // Tested first because Cell is read below for this position.
    if (!model.IsValidCell(row, col))
        return false;
    if (col == ColFilter && model.SlotType(row) == 5)
        return true;
    return !model.Cell(row, col).readOnly;
}

// The recorder trigger level of the target for the source's physical level; false when
// the target's range gives no level.
bool PasteTriggerLevel(const CChCnd& src, CChCnd& dst, int dstType)
{
    // The stored level is a percentage of the range: range 10 and level 50 give 5 before
    // AmpToPhysical.
    const double p = src.AmpToPhysical(src.GetRangeValue() * src.LVL_ST_TRG_VAL * 0.01);
    if (!std::isfinite(p))
        return false;
    if (dstType == 6) {
        // A digital card keeps the 16-bit mask the level stands for.
        const auto mask = static_cast<std::uint16_t>(static_cast<unsigned>(ClampToInt(p)) & 0xFFFFu);
        double percent = 0.0;
        if (!MaskToTriggerPercent(dst, mask, percent))
            return false;
        dst.LVL_ST_TRG_VAL = percent;
        return true;
    }
    const double range = dst.GetRangeValue();
    if (range == 0.0 || !std::isfinite(range))
        return false;
    // With a scale ratio of 1, a physical level of 5 on a range of 20 becomes 25 percent; on a
    // range of 2 it would be 250 and is held at 100.
    const double percent = (p / dst.GetScaleRatio() * 100.0) / range;
    if (!std::isfinite(percent))
        return false;
    dst.LVL_ST_TRG_VAL = std::clamp(percent, 0.0, 100.0);
    return true;
}

// One column of the source onto the target; true when it was applied. cond is set when
// the column is a setting the recorder holds.
bool PasteColumn(const CConditionGridModel& model, int row, int col, const CChCnd& src, CChCnd& dst, bool& cond,
                 bool& renumber)
{
    const int t = model.SlotType(row);
    const bool hdd = model.HddMode();
    switch (col) {
    case ColName: dst.NAME = src.NAME; return true;
    case ColRange: {
        if (t == 6) {
            dst.DIMASK = src.DIMASK;
            cond = true;
            return true;
        }
        const SCell& cell = model.Cell(row, col);
        const std::string text = RangeChoiceText(src);
        // A text the target does not offer is refused, so a paste between unlike cards cannot set
        // a range the target does not list.
        if (cell.kind != CellKind::Choice || !IsListed(model.Choices(row, col), text))
            return false;
        ApplyRange(dst, text);
        cond = true;
        return true;
    }
    case ColFilter: {
        const SCell& cell = model.Cell(row, col);
        if (cell.kind == CellKind::Choice) {
            if (!IsListed(model.Choices(row, col), src.FILTER))
                return false;
            dst.FILTER = src.FILTER;
            cond = true;
            return true;
        }
        if (t != 5 || src.AMP_CODE != 5)
            return false;
        // Only the four settings copied below come from the source; the rest of the data is the
        // target's own.
        SFvDialogData fv = MakeFvDialogData(dst);
        fv.fin = src.FV_FIN;
        fv.fme = src.FV_FME;
        fv.fdv = src.FV_FDV;
        fv.fsm = src.FV_FSM;
        const int words = dst.m_Words;
        ApplyFvDialog(dst, fv);
        // A change in m_Words is reported so that the caller can renumber the channels.
        if (dst.m_Words != words)
            renumber = true;
        cond = true;
        return true;
    }
    case ColTrg:
        // The HDD fields are separate from the recorder's trigger, so cond stays as it is in that
        // mode.
        if (hdd) {
            dst.HDD_LVLTRG = src.HDD_LVLTRG;
        } else {
            dst.LVL_ST_TRG = src.LVL_ST_TRG;
            cond = true;
        }
        return true;
    case ColTrgVal:
        if (hdd) {
            dst.HDD_LVLVAL = src.HDD_LVLVAL;
            return true;
        }
        if (!PasteTriggerLevel(src, dst, t))
            return false;
        cond = true;
        return true;
    case ColPhyUnit: dst.PHYUNIT = src.PHYUNIT; return true;
    case ColPhyVal1: dst.PhyVal1 = src.PhyVal1; return true;
    case ColCalVal1: dst.AmpVal1 = src.AmpVal1; return true;
    // Column and field names do not run in parallel: the second pair of columns holds the offsets,
    // and PhyVal2 and AmpVal2 belong to the minus columns.
    case ColPhyVal2: dst.PhyOffset = src.PhyOffset; return true;
    case ColCalVal2: dst.AmpOffset = src.AmpOffset; return true;
    case ColMinusPhy: dst.PhyVal2 = src.PhyVal2; return true;
    case ColMinusCal: dst.AmpVal2 = src.AmpVal2; return true;
    case ColScaleMax: {
        const CScale& s = src.SEPCHART_SCALE;
        CScale& d = dst.SEPCHART_SCALE;
        // A maximum of 100 onto -5..5 gives -5..100, while -10 is refused. The negated test also
        // refuses NaN.
        if (!(s.m_Max > d.m_Min))
            return false;   // the maximum would not stay above the minimum
        d.m_Max = s.m_Max;
        d.m_Step = s.m_Step;
        d.m_Count = s.m_Count;
        return true;
    }
    case ColScaleMin: {
        const CScale& s = src.SEPCHART_SCALE;
        CScale& d = dst.SEPCHART_SCALE;
        // Compares with the target's maximum as it is now, which may have been pasted in this same
        // pass.
        if (!(s.m_Min < d.m_Max))
            return false;
        d.m_Min = s.m_Min;
        d.m_Step = s.m_Step;
        d.m_Count = s.m_Count;
        return true;
    }
    case ColMemo: dst.MEMO = src.MEMO; return true;
    default: return false;   // 0, 1, 5, 6 and 18 are never pasted
    }
}

} // namespace

bool CanCut(const SCellRange& sel)
{
    if (!sel.IsValid())
        return false;
    // A selection ending at ColMaterial may start anywhere; CutCells then leaves the columns
    // before ColPhyUnit alone.
    return (sel.left >= ColPhyUnit && sel.right <= ColScaleMin) || sel.right == ColMaterial;
}

SClipResult CutCells(CConditionGridModel& model, const SCellRange& sel)
{
    SClipResult result;
    if (!sel.IsValid())
        return result;
    const int first = std::max(sel.left, static_cast<int>(ColPhyUnit));
    const int last = std::min(sel.right, static_cast<int>(ColMaterial));
    for (int r = sel.top; r <= sel.bottom && r < model.RowCount(); ++r) {
        if (model.IsCalcRow(r))
            continue;
        CChCnd* ch = model.Channel(r);
        if (!ch)
            continue;
        bool rowChanged = false;
        bool materialCut = false;
        for (int c = first; c <= last; ++c) {
            if (!Writable(model, r, c))
                continue;
            switch (c) {
            case ColPhyUnit: ch->PHYUNIT = ch->GetRangeUnit(); break;
            case ColPhyVal1: ch->PhyVal1 = 1.0; break;
            case ColCalVal1: ch->AmpVal1 = 1.0; break;
            case ColPhyVal2: ch->PhyOffset = 0.0; break;
            case ColCalVal2: ch->AmpOffset = 0.0; break;
            case ColMinusPhy: ch->PhyVal2 = -1.0; break;
            case ColMinusCal: ch->AmpVal2 = 0.0; break;
            case ColScaleMax:
            case ColScaleMin: {
                // Plus and minus the range value; a range without a value keeps its scale.
                const double v = ch->GetRangeValue();
                // The continue goes on to the next column, so this cell does not mark the row as
                // changed. The negated test also catches NaN.
                if (!(v > 0.0) || !std::isfinite(v))
                    continue;
                CScale& s = ch->SEPCHART_SCALE;
                // Either scale cell resets both ends: a range value of 10 gives -10..10 and a step
                // computed for a span of 20.
                s.m_Min = -v;
                s.m_Max = v;
                s.m_Step = CGrp::CalcGridStep(2.0 * v, 5);
                break;
            }
            case ColMaterial:
                for (std::string& part : ch->MAT)
                    part.clear();
                materialCut = true;
                break;
            default: continue;
            }
            rowChanged = true;
        }
        if (rowChanged) {
            model.RebuildRow(r);
            if (materialCut)
                model.SetCellText(r, ColMaterial, "-");   // until the grid is rebuilt
            result.rows.push_back(r);
            result.changed = true;
        }
    }
    model.MarkEqualPhyValues();
    return result;
}

void CGridClipboard::Clear()
{
    m_Copies.clear();
    m_Copied = SCellRange{};
}

void CGridClipboard::Copy(const CConditionGridModel& model, const SCellRange& sel)
{
    if (!sel.IsValid())
        return;
    // An invalid selection has returned by now, so it leaves the earlier copy in place.
    Clear();
    for (int r = sel.top; r <= sel.bottom && r < model.RowCount(); ++r) {
        if (model.IsCalcRow(r))
            continue;
        // The clipboard owns a copy of the channel, so later edits of the grid do not reach it.
        if (const CChCnd* ch = model.Channel(r))
            m_Copies.push_back(std::make_unique<CChCnd>(*ch));
    }
    m_Copied = sel;
}

bool CGridClipboard::CanPaste(const SCellRange& sel) const
{
    if (!sel.IsValid() || !m_Copied.IsValid() || m_Copies.empty())
        return false;
    // Columns 5 to 9 copied onto 8 to 12 share 8 and 9; rows play no part.
    return std::min(sel.right, m_Copied.right) >= std::max(sel.left, m_Copied.left);
}

SClipResult CGridClipboard::Paste(CConditionGridModel& model, const SCellRange& sel) const
{
    SClipResult result;
    if (!CanPaste(sel))
        return result;
    const int first = std::max(sel.left, m_Copied.left);
    const int last = std::min(sel.right, m_Copied.right);
    bool cond = false;
    for (int k = 0; k < sel.RowCount(); ++k) {
        const int r = sel.top + k;
        if (r >= model.RowCount())
            break;
        if (model.IsCalcRow(r))
            continue;
        CChCnd* dst = model.Channel(r);
        if (!dst)
            continue;
        // Sources repeat when the selection is longer: two copies on five rows go 0, 1, 0, 1, 0. k
        // also counts skipped rows, and CanPaste has ruled out an empty m_Copies.
        const CChCnd& src = *m_Copies[static_cast<std::size_t>(k) % m_Copies.size()];
        bool rowChanged = false;
        // The trigger level goes last: it is the source's physical level on the
        // target's scaling as pasted.
        auto paste = [&](int c) {
            if (Writable(model, r, c) && PasteColumn(model, r, c, src, *dst, cond, result.renumber))
                rowChanged = true;
        };
        for (int c = first; c <= last; ++c)
            if (c != ColTrgVal)
                paste(c);
        if (first <= ColTrgVal && ColTrgVal <= last)
            paste(ColTrgVal);
        if (rowChanged) {
            // Rebuilt once, after all its columns are in.
            model.RebuildRow(r);
            result.rows.push_back(r);
            result.changed = true;
        }
    }
    // cond gathers over all rows; pasting names, units or scales alone leaves m_Modified as it
    // was.
    if (cond) {
        if (CRecCnd* c = model.Condition())
            c->m_Modified = 1;
        result.condModified = true;
    }
    model.MarkEqualPhyValues();
    return result;
}

} // namespace condgrid
