// The check cell of the condition grid: a check box at the cell's left showing the
// cell's check state (the table's boolean value) and the cell text after it. Only a press
// inside the box toggles it (the grid asks HitBox). On a printer or memory DC the box is
// drawn with the generic renderer, so printouts show it too.
#pragma once

#include <wx/grid.h>
#include <wx/generic/gridctrl.h>

class CMyGridCellCheck : public wxGridCellStringRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new CMyGridCellCheck; }

    // The box of a cell whose rectangle is rect (both in the grid's logical coordinates).
    static wxRect BoxRect(wxGrid& grid, const wxRect& rect);
    // Whether a point (logical coordinates) lies inside the box of the cell.
    static bool HitBox(wxGrid& grid, int row, int col, const wxPoint& logical);
    // Pixels between the cell's left edge and the box.
    static constexpr int kMargin = 3;
};
