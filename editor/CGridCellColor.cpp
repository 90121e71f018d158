/*
 * Paints a grid cell as a raised colour swatch and lets a press on it choose another colour. Draw
 * records the grid, the rectangle and the cell's position; Click works out the swatch again from
 * that rectangle, runs the chooser and hands a new colour to SetColor, which repaints the cell.
 * ClickCell is the way in from a grid's click handler. One replaceable chooser serves all colour
 * cells.
 */
#include "editor/CGridCellColor.h"

#include "editor/logic/GridCellLogic.h"

#include <wx/colordlg.h>
#include <wx/dc.h>
#include <wx/settings.h>

namespace {

int ArrowWidth()
{
    // GetMetric returns -1 where the platform has no such metric; 16 stands in then.
    const int w = wxSystemSettings::GetMetric(wxSYS_HSCROLL_ARROW_X);
    return w > 0 ? w : 16;
}

bool DialogChooser(wxWindow* parent, wxColour& colour)
{
    wxColourData data;
    data.SetColour(colour);
    wxColourDialog dlg(parent, &data);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    colour = dlg.GetColourData().GetColour();
    return true;
}

CGridCellColor::ColourChooser& Chooser()
{
    static CGridCellColor::ColourChooser chooser = DialogChooser;
    return chooser;
}

} // namespace

void CGridCellColor::SetColourChooser(ColourChooser chooser)
{
    // Calling an empty std::function would throw, so the dialog takes its place.
    Chooser() = chooser ? std::move(chooser) : ColourChooser(DialogChooser);
}

wxRect CGridCellColor::TextRect(const wxRect& rect)
{
    wxRect r = rect;
    // Capped at the cell's width so that the rest does not turn negative. With an arrow of 16 the
    // strip is 16 + 2 * 2 = 20 pixels, and a cell 12 wide is left with a text width of 0.
    const int skip = std::min(r.width, ArrowWidth() + 2 * kMargin);
    r.x += skip;
    r.width -= skip;
    return r;
}

void CGridCellColor::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                          bool isSelected)
{
    // Calls the base renderer, which fills the background, and bypasses the string renderer, which
    // would also print the cell's text.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    m_grid = &grid;
    m_rect = rect;
    m_row = row;
    m_col = col;
    m_drawn = true;

    const gridcell::SRect s = gridcell::SwatchRect({rect.x, rect.y, rect.width, rect.height}, kMargin);
    if (s.IsEmpty())
        return;
    const wxRect swatch(s.x, s.y, s.w, s.h);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_colour));
    dc.DrawRectangle(swatch);
    // Raised edge: light top and left, dark bottom and right.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(swatch.GetLeft(), swatch.GetBottom(), swatch.GetLeft(), swatch.GetTop());
    dc.DrawLine(swatch.GetLeft(), swatch.GetTop(), swatch.GetRight(), swatch.GetTop());
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(swatch.GetRight(), swatch.GetTop(), swatch.GetRight(), swatch.GetBottom());
    // wxDC leaves out a line's end point, so the line aims one pixel past the left edge to cover
    // the corner.
    dc.DrawLine(swatch.GetRight(), swatch.GetBottom(), swatch.GetLeft() - 1, swatch.GetBottom());
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

wxSize CGridCellColor::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    wxSize s = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
    const int extra = ArrowWidth() + 2 * kMargin;
    return wxSize(s.x + extra, s.y + extra);
}

void CGridCellColor::SetColor(const wxColour& colour)
{
    m_colour = colour;
    // Rows or columns may have gone since the last drawing, so the remembered position is checked
    // against the grid's present size.
    if (m_drawn && m_grid && m_row >= 0 && m_col >= 0 && m_row < m_grid->GetNumberRows() &&
        m_col < m_grid->GetNumberCols())
        m_grid->RefreshBlock(m_row, m_col, m_row, m_col);
}

bool CGridCellColor::Click(const wxPoint& logical)
{
    if (!m_drawn || !m_grid)
        return false;
    const gridcell::SRect s = gridcell::SwatchRect({m_rect.x, m_rect.y, m_rect.width, m_rect.height}, kMargin);
    if (!s.Contains(logical.x, logical.y))
        return false;
    // The chooser works on a copy, so cancelling leaves m_colour untouched.
    wxColour chosen = m_colour;
    if (!Chooser()(m_grid, chosen))
        return false;
    // OK with the same colour counts as no change, so the owner is not told to store anything.
    if (!chosen.IsOk() || chosen == m_colour)
        return false;
    SetColor(chosen);
    return true;
}

bool CGridCellColor::ClickCell(wxGrid& grid, int row, int col, const wxPoint& logical)
{
    if (row < 0 || col < 0 || row >= grid.GetNumberRows() || col >= grid.GetNumberCols())
        return false;
    wxGridCellRenderer* renderer = grid.GetCellRenderer(row, col);
    bool changed = false;
    if (auto* colour = dynamic_cast<CGridCellColor*>(renderer))
        changed = colour->Click(logical);
    // GetCellRenderer hands out a reference that has to be released here, whatever kind of
    // renderer it is.
    if (renderer)
        renderer->DecRef();
    return changed;
}
