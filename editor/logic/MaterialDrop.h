// Materials dropped from the material view onto the channel grid's Material_ID column.
// The drop fills consecutive channel rows from the drop row with the selected materials
// in table order and stops before the calculated rows; a material whose name and id are
// both empty is skipped and takes no row.
#pragma once

#include "editor/logic/ConditionGridModel.h"

#include <vector>

class CMaterialItem;

namespace condgrid {

// Whether a drag over (row, col) offers the drop: materials are selected and the cell is
// an editable Material_ID cell (row or col -1: no cell under the point).
bool AcceptMaterialDrag(const CConditionGridModel& model, int row, int col, bool materialsSelected);

struct SDropResult {
    bool accepted = false;     // the drop was taken
    std::vector<int> rows;     // rows that received a material, in order
};

// Drops the materials on (row, col). Refused (accepted false) where the drag would not be
// offered. Each material sets MAT parts 1 to 4 of its row's channel to its MATERIAL, ID,
// MAX and MIN.
SDropResult ApplyMaterialDrop(CConditionGridModel& model, int row, int col,
                              const std::vector<const CMaterialItem*>& materials);

} // namespace condgrid
