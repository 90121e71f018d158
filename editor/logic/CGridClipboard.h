// The channel grid's own clipboard. Copy keeps full copies of the channel conditions of
// the selected rows (calculated rows skipped) and the range they were copied from; Paste
// applies the copies' settings column by column to the selected rows, the copies
// repeating when more rows are selected than were copied; Cut resets the unit, scaling,
// display scale and material of the selected cells. The system clipboard is not used,
// and the copies do not point into any condition: they survive a rebuild of the grid.
//
// Cells that show "-" or are read-only for the target are left as they are, a scale
// bound that would cross the other bound is not taken (as in the in-place edit), and the
// recorder trigger level is pasted after the scaling, as the same physical level on the
// target's final scaling (skipped when the target's range gives no level).
#pragma once

#include "editor/logic/ConditionGridModel.h"

#include <cstddef>
#include <memory>
#include <vector>

class CChCnd;

namespace condgrid {

// A block of cells in model rows and grid columns; all -1 when there is none.
struct SCellRange {
    int top = -1;
    int left = -1;
    int bottom = -1;
    int right = -1;

    bool IsValid() const { return top >= 0 && left >= 0 && bottom >= top && right >= left; }
    int RowCount() const { return IsValid() ? bottom - top + 1 : 0; }
};

// What a Cut or Paste changed.
struct SClipResult {
    bool changed = false;       // a channel changed: the document's modified flag
    bool condModified = false;  // the current condition's modified flag was set
    bool renumber = false;      // words per sample changed: the channel numbers move
    std::vector<int> rows;      // rows rebuilt, in order
};

// Cut is offered for a valid range whose columns lie within 9 to 17, or that ends in
// column 18.
bool CanCut(const SCellRange& sel);

// Resets columns 9 to 18 of the selected cells of channel rows to their defaults: the
// range unit as physical unit, the default scaling, the display scale at plus and minus
// the range value, no material. Read-only cells are skipped.
SClipResult CutCells(CConditionGridModel& model, const SCellRange& sel);

class CGridClipboard {
public:
    void Clear();
    // Copies the channels of the range's rows (calculated rows skipped) and remembers the
    // range. An invalid range changes nothing.
    void Copy(const CConditionGridModel& model, const SCellRange& sel);
    // Paste is offered when the selection and the copied range are valid, a copy exists
    // and the two ranges share a column.
    bool CanPaste(const SCellRange& sel) const;
    // Applies the copies to the selected rows in the columns both ranges share. Nothing
    // happens (applied false) when Paste is not possible.
    SClipResult Paste(CConditionGridModel& model, const SCellRange& sel) const;

    const SCellRange& CopiedRange() const { return m_Copied; }
    std::size_t CopyCount() const { return m_Copies.size(); }
    const CChCnd& CopyAt(std::size_t i) const { return *m_Copies[i]; }

private:
    std::vector<std::unique_ptr<CChCnd>> m_Copies;
    SCellRange m_Copied;
};

} // namespace condgrid
