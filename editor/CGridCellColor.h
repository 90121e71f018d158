// A colour cell: the cell shrunk by its margin is filled with the colour and framed with
// a raised edge; a press inside the swatch opens the colour dialog. One renderer per
// cell: it remembers where it was drawn last, and a cell never drawn ignores clicks.
// The grid that owns such cells forwards its cell clicks to ClickCell; the cell's owner
// reads the colour afterwards.
#pragma once

#include <wx/colour.h>
#include <wx/grid.h>
#include <wx/generic/gridctrl.h>

#include <functional>

class CGridCellColor : public wxGridCellStringRenderer {
public:
    explicit CGridCellColor(const wxColour& colour = wxColour(0, 0, 255)) : m_colour(colour) {}

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new CGridCellColor(m_colour); }

    const wxColour& GetColor() const { return m_colour; }
    // Stores the colour; a cell drawn before is redrawn.
    void SetColor(const wxColour& colour);
    bool WasDrawn() const { return m_drawn; }

    // A press at a logical point of the cell: inside the swatch the colour dialog opens;
    // true when a different colour was chosen (stored and redrawn).
    bool Click(const wxPoint& logical);
    // The same for the colour renderer of a grid cell; false for other cells.
    static bool ClickCell(wxGrid& grid, int row, int col, const wxPoint& logical);

    // How the colour is chosen (the colour dialog; replaceable): true for OK with the
    // colour set. An empty chooser restores the dialog.
    using ColourChooser = std::function<bool(wxWindow* parent, wxColour& colour)>;
    static void SetColourChooser(ColourChooser chooser);

    // The text rectangle of a colour cell: right of the swatch's arrow-wide strip.
    static wxRect TextRect(const wxRect& rect);
    static constexpr int kMargin = 2;

private:
    wxColour m_colour;
    wxGrid* m_grid = nullptr;
    wxRect m_rect;
    int m_row = -1, m_col = -1;
    bool m_drawn = false;
};
