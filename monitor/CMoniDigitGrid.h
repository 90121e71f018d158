// The grids of the digit lists: one row per channel with a check-and-name cell, the
// current value, minimum and maximum and the unit; the common list's grid adds the
// trace colour, grid number, division and zero position.
//
// The check states live in the grid (by row); the views keep which channel each row
// shows. The renderers draw the check box with the name and the colour swatch.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/grid.h>

class CMoniDigitGrid : public wxGrid {
public:
    CMoniDigitGrid(wxWindow* parent, wxWindowID id);

    void SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    // Trace colour of a row (0x00BBGGRR), drawn by the colour cells.
    void SetSwatch(int row, std::uint32_t colour);
    std::uint32_t GetSwatch(int row) const;
    // The rows a check click in `row` changes: every selected row when row is one of
    // several selected.
    std::vector<int> RowsForCheck(int row);
    // The check box's area in a Name cell.
    static wxRect CheckBoxRect(const wxRect& cell);
    void ResizeRows(int rows);

private:
    std::vector<char> m_Checks;
    std::vector<std::uint32_t> m_Swatches;
};

// Name cell: a check box at the left, the name right-aligned. The theme's check box is
// drawn once per size, state and background into a bitmap and blitted from there: GTK
// renders its image from scratch on every call, and the list repaints ten times a second.
class CCheckNameRenderer : public wxGridCellStringRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new CCheckNameRenderer; }
    // The check box as drawn into cells (for tests).
    const wxBitmap& CheckBoxImage(wxWindow& win, const wxSize& size, bool checked, const wxColour& background);

private:
    struct SBox {
        wxSize size;
        bool checked = false;
        wxColour background;
        wxBitmap image;
    };
    std::vector<SBox> m_Boxes;
};

// Colour cell: the row's trace colour in a framed swatch.
class CColourSwatchRenderer : public wxGridCellRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new CColourSwatchRenderer; }
};

wxColour ColourFromRef(std::uint32_t bgr);
std::uint32_t RefFromColour(const wxColour& c);
