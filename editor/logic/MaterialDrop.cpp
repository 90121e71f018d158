/*
 * Checks whether a cell takes dropped materials and writes them into the channels from that row
 * down.
 */
#include "editor/logic/MaterialDrop.h"

#include "datafiles/CMaterialItem.h"
#include "model/CChCnd.h"

namespace condgrid {

bool AcceptMaterialDrag(const CConditionGridModel& model, int row, int col, bool materialsSelected)
{
    // IsValidCell has to pass before Cell is called below, because Cell indexes without a check.
    if (!materialsSelected || col != ColMaterial || !model.IsValidCell(row, col))
        return false;
    return !model.IsCalcRow(row) && !model.Cell(row, col).readOnly && model.Channel(row) != nullptr;
}

SDropResult ApplyMaterialDrop(CConditionGridModel& model, int row, int col,
                              const std::vector<const CMaterialItem*>& materials)
{
    SDropResult result;
    if (!AcceptMaterialDrag(model, row, col, !materials.empty()))
        return result;
    result.accepted = true;
    int a = row;
    for (const CMaterialItem* m : materials) {
        if (a >= model.RowCount() || model.IsCalcRow(a))
            break;
        // Skipping leaves a unchanged, so the next material takes this row; if all are skipped,
        // the drop is accepted with no rows.
        if (!m || (m->m_Material.empty() && m->m_Id.empty()))
            continue;
        CChCnd* ch = model.Channel(a);
        if (!ch)
            break;
        ch->MAT = {m->m_Material, m->m_Id, m->m_Max, m->m_Min};
        // The cells are copies of channel data, so the row is rebuilt after MAT changes.
        model.RebuildRow(a);
        result.rows.push_back(a);
        ++a;
    }
    return result;
}

} // namespace condgrid
