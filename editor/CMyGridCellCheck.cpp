/*
 * Draws a check box with the cell's text after it and tells whether a point hits the box. Drawing
 * and hit testing place the box through gridcell::CheckBoxRect with the same size and margin, so
 * the area that reacts is the one shown.
 */
#include "editor/CMyGridCellCheck.h"

#include "editor/logic/GridCellLogic.h"

#include <wx/dc.h>
#include <wx/renderer.h>

namespace {

gridcell::SRect ToSRect(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }
wxRect ToWxRect(const gridcell::SRect& r) { return wxRect(r.x, r.y, r.w, r.h); }

// The smaller side is used so the box is square: 16 by 18 gives 16.
int BoxSize(wxGrid& grid)
{
    const wxSize s = wxRendererNative::Get().GetCheckBoxSize(&grid);
    return std::min(s.x, s.y);
}

} // namespace

wxRect CMyGridCellCheck::BoxRect(wxGrid& grid, const wxRect& rect)
{
    return ToWxRect(gridcell::CheckBoxRect(ToSRect(rect), BoxSize(grid), kMargin));
}

bool CMyGridCellCheck::HitBox(wxGrid& grid, int row, int col, const wxPoint& logical)
{
    // Positions outside the grid are refused before CellToRect is asked.
    if (row < 0 || col < 0 || row >= grid.GetNumberRows() || col >= grid.GetNumberCols())
        return false;
    const wxRect box = BoxRect(grid, grid.CellToRect(row, col));
    return !box.IsEmpty() && box.Contains(logical);
}

void CMyGridCellCheck::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                            bool isSelected)
{
    // Calls the basic renderer, not the string renderer, so the background is painted without the
    // text, which would run under the box.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    wxGridTableBase* table = grid.GetTable();
    // A table that offers no boolean for the cell gives an unchecked box.
    const bool checked = table && table->CanGetValueAs(row, col, wxGRID_VALUE_BOOL) && table->GetValueAsBool(row, col);
    const int box = BoxSize(grid);
    const wxRect boxRect = ToWxRect(gridcell::CheckBoxRect(ToSRect(rect), box, kMargin));
    // Window DCs get the native look; printers and bitmaps the generic one.
    wxRendererNative& renderer = dc.GetWindow() ? wxRendererNative::Get() : wxRendererNative::GetGeneric();
    renderer.DrawCheckBox(&grid, dc, boxRect, checked ? int(wxCONTROL_CHECKED) : 0);

    const wxString text = grid.GetCellValue(row, col);
    if (text.empty())
        return;
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_CENTRE;
    attr.GetAlignment(&hAlign, &vAlign);
    wxRect textRect = ToWxRect(gridcell::CheckTextRect(ToSRect(rect), box, kMargin));
    textRect.Deflate(2, 0);
    grid.DrawTextRectangle(dc, text, textRect, hAlign, vAlign);
}

wxSize CMyGridCellCheck::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    const wxSize text = DoGetBestSize(attr, dc, grid.GetCellValue(row, col));
    const int box = BoxSize(grid);
    // A 50 pixel text with a 16 pixel box needs 50 + 16 + 6 + 4 = 76 pixels.
    return wxSize(text.x + box + 2 * kMargin + 4, std::max(text.y, box + 2));
}
