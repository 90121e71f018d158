/*
 * Keeps a check state and a trace colour per row beside the cell texts of wxGrid and paints them
 * with two cell renderers. The renderers cast the grid they are given to CMoniDigitGrid and look
 * the state up by row number. That state does not follow wxGrid's own row count: ResizeRows has to
 * be called with the new count before checks and swatches are set, because writes to unknown rows
 * are ignored.
 */
#include "monitor/CMoniDigitGrid.h"

#include <algorithm>
#include <set>

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/renderer.h>

#include "monitor/logic/DigitListLogic.h"

// The red byte is the lowest: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
wxColour ColourFromRef(std::uint32_t bgr)
{
    return wxColour(static_cast<unsigned char>(bgr & 0xFF), static_cast<unsigned char>((bgr >> 8) & 0xFF),
                    static_cast<unsigned char>((bgr >> 16) & 0xFF));
}

// Alpha is dropped and the top byte stays 0, so colours can be compared as plain numbers; red 1,
// green 2, blue 3 gives 0x00030201.
std::uint32_t RefFromColour(const wxColour& c)
{
    return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
           (static_cast<std::uint32_t>(c.Blue()) << 16);
}

CMoniDigitGrid::CMoniDigitGrid(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxTAB_TRAVERSAL | wxWANTS_CHARS)
{
}

void CMoniDigitGrid::ResizeRows(int rows)
{
    // assign also clears the rows that remain, so checks and swatches must be set again
    // afterwards. A negative count is taken as 0.
    m_Checks.assign(static_cast<std::size_t>(std::max(rows, 0)), 0);
    m_Swatches.assign(static_cast<std::size_t>(std::max(rows, 0)), 0);
}

void CMoniDigitGrid::SetCheck(int row, bool checked)
{
    if (row < 0 || row >= static_cast<int>(m_Checks.size()))
        return;
    // An unchanged state returns before the refresh, so callers may set checks repeatedly without
    // causing repaints.
    if (m_Checks[static_cast<std::size_t>(row)] == static_cast<char>(checked))
        return;
    m_Checks[static_cast<std::size_t>(row)] = checked;
    RefreshBlock(row, 0, row, 0);
}

bool CMoniDigitGrid::GetCheck(int row) const
{
    return row >= 0 && row < static_cast<int>(m_Checks.size()) && m_Checks[static_cast<std::size_t>(row)];
}

// Does not repaint; a caller that changes a visible swatch refreshes the cell itself.
void CMoniDigitGrid::SetSwatch(int row, std::uint32_t colour)
{
    if (row >= 0 && row < static_cast<int>(m_Swatches.size()))
        m_Swatches[static_cast<std::size_t>(row)] = colour;
}

std::uint32_t CMoniDigitGrid::GetSwatch(int row) const
{
    return row >= 0 && row < static_cast<int>(m_Swatches.size()) ? m_Swatches[static_cast<std::size_t>(row)] : 0;
}

std::vector<int> CMoniDigitGrid::RowsForCheck(int row)
{
    // wxGrid reports whole rows, blocks and single cells separately. The set merges them without
    // duplicates and in ascending order: a block over rows 2 to 4 plus a cell in row 3 gives 2, 3,
    // 4.
    std::set<int> rows;
    for (int r : GetSelectedRows()) rows.insert(r);
    const wxGridCellCoordsArray tl = GetSelectionBlockTopLeft(), br = GetSelectionBlockBottomRight();
    for (std::size_t i = 0; i < tl.size() && i < br.size(); ++i)
        for (int r = tl[i].GetRow(); r <= br[i].GetRow(); ++r) rows.insert(r);
    const wxGridCellCoordsArray cells = GetSelectedCells();
    for (std::size_t i = 0; i < cells.size(); ++i) rows.insert(cells[i].GetRow());
    return PropagateCheck(row, std::vector<int>(rows.begin(), rows.end()));
}

wxRect CMoniDigitGrid::CheckBoxRect(const wxRect& cell)
{
    // The side stays between 8 and 16 pixels: a cell 15 high gets 11, one 30 high gets 16. Drawing
    // and click testing share this rectangle, so they must keep using the same function.
    const int side = std::min(16, std::max(cell.height - 4, 8));
    return wxRect(cell.x + 3, cell.y + (cell.height - side) / 2, side, side);
}

namespace {

// The background wxGridCellRenderer::Draw fills a cell with.
wxColour CellBackground(const wxGrid& grid, const wxGridCellAttr& attr, bool isSelected)
{
    // Disabled is tested before selected. The result has to match the fill under the box, or the
    // bitmap would show as a patch.
    if (!grid.IsThisEnabled())
        return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    if (!isSelected)
        return attr.GetBackgroundColour();
    return grid.HasFocus() ? grid.GetSelectionBackground() : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
}

} // namespace

// The returned reference lasts until the next call, which may clear or reallocate m_Boxes.
const wxBitmap& CCheckNameRenderer::CheckBoxImage(wxWindow& win, const wxSize& size, bool checked,
                                                  const wxColour& background)
{
    for (const SBox& b : m_Boxes)
        if (b.size == size && b.checked == checked && b.background == background)
            return b.image;
    // Bounds the cache; after a clear, images are simply drawn again on demand.
    if (m_Boxes.size() >= 16)
        m_Boxes.clear();
    SBox b;
    b.size = size;
    b.checked = checked;
    b.background = background;
    b.image = wxBitmap(size.x, size.y, 24);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is copied into
        // the cache.
        wxMemoryDC mem(b.image);
        mem.SetBackground(wxBrush(background));
        mem.Clear();
        wxRendererNative::Get().DrawCheckBox(&win, mem, wxRect(size), checked ? static_cast<int>(wxCONTROL_CHECKED) : 0);
    }
    m_Boxes.push_back(b);
    return m_Boxes.back().image;
}

void CCheckNameRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                              bool isSelected)
{
    // Calls the root renderer for the background alone; the string renderer would also draw the
    // text across the box.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    const auto* g = dynamic_cast<const CMoniDigitGrid*>(&grid);
    const wxRect box = CMoniDigitGrid::CheckBoxRect(rect);
    dc.DrawBitmap(CheckBoxImage(grid, box.GetSize(), g && g->GetCheck(row), CellBackground(grid, attr, isSelected)),
                  box.GetPosition());
    // For a cell at x 0, 80 wide with a 16 pixel box, the box ends at 18, the text starts at 22
    // and is 55 wide.
    wxRect text = rect;
    text.x = box.GetRight() + 4;
    text.width = std::max(rect.GetRight() - text.x - 2, 0);
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    // Vertically as the column says (DrawTextRectangle centres on wxALIGN_CENTRE only).
    int hAlign = wxALIGN_RIGHT, vAlign = wxALIGN_CENTRE;
    attr.GetAlignment(&hAlign, &vAlign);
    grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), text, wxALIGN_RIGHT, vAlign);
}

wxSize CCheckNameRenderer::GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col)
{
    wxSize s = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
    // With a 16 pixel box, Draw leaves the text the cell width less 25, so 26 extra pixels fit it.
    s.x += 26;
    return s;
}

void CColourSwatchRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
                                 bool isSelected)
{
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    const auto* g = dynamic_cast<const CMoniDigitGrid*>(&grid);
    wxRect swatch = rect;
    // The margin leaves the cell's background, and so its selection colour, visible around the
    // swatch.
    swatch.Deflate(3, 3);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(ColourFromRef(g ? g->GetSwatch(row) : 0)));
    dc.DrawRectangle(swatch);
}

wxSize CColourSwatchRenderer::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int)
{
    return wxSize(40, 16);
}
