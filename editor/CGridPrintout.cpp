/*
 * Plans the printed pages of a grid and draws them. Preparation maps the DC to the page margins,
 * measures the column widths in the printing font and hands sizes and the area under the header to
 * PlanPrintPages; the page range comes from that plan. Each page then maps its DC afresh, draws
 * the header and lets the grid render one or two blocks while its columns have the printed widths
 * for a moment. Without a prepared plan there is no page to print.
 */
#include "editor/CGridPrintout.h"

#include "editor/CMyGridCtrl.h"

#include <wx/dc.h>

#include <algorithm>

using namespace condgrid;

namespace {

// The grid as it prints: the printed column widths and black titles, put back afterwards.
class CPrintLook {
public:
    // Changes the live grid, so the object must exist until the last block of the page is
    // rendered. The batch keeps the screen from repainting with the printed widths.
    CPrintLook(CMyGridCtrl& grid, const std::vector<int>& widths) : m_grid(grid), m_label(grid.GetLabelTextColour())
    {
        m_grid.BeginBatch();
        for (int c = 0; c < m_grid.GetNumberCols() && c < static_cast<int>(widths.size()); ++c) {
            m_sizes.push_back(m_grid.GetColSize(c));
            m_grid.SetColSize(c, widths[static_cast<std::size_t>(c)]);
        }
        m_grid.SetLabelTextColour(*wxBLACK);
        m_grid.SetPrinting(true);
    }
    ~CPrintLook()
    {
        // Only changed columns have a saved width. The batch ends last, so the screen repaints
        // with the grid's own look.
        for (std::size_t c = 0; c < m_sizes.size(); ++c)
            m_grid.SetColSize(static_cast<int>(c), m_sizes[c]);
        m_grid.SetLabelTextColour(m_label);
        m_grid.SetPrinting(false);
        m_grid.EndBatch();
    }
    // A copy would restore the grid twice and end one batch too many.
    CPrintLook(const CPrintLook&) = delete;
    CPrintLook& operator=(const CPrintLook&) = delete;

private:
    CMyGridCtrl& m_grid;
    wxColour m_label;
    std::vector<int> m_sizes;
};

} // namespace

CGridPrintout::CGridPrintout(CMyGridCtrl* grid, const wxString& docTitle, const wxPageSetupDialogData& setup)
    : wxPrintout(docTitle), m_grid(grid), m_docTitle(docTitle), m_setup(setup)
{
    // A page setup without margins (none chosen yet) prints inside the paper's edge.
    if (m_setup.GetMarginTopLeft() == wxPoint(0, 0) && m_setup.GetMarginBottomRight() == wxPoint(0, 0)) {
        m_setup.SetMarginTopLeft(wxPoint(kDefaultMarginMM, kDefaultMarginMM));
        m_setup.SetMarginBottomRight(wxPoint(kDefaultMarginMM, kDefaultMarginMM));
    }
}

bool CGridPrintout::MapPage()
{
    wxDC* dc = GetDC();
    if (!dc || !m_grid)
        return false;
    // The mapping comes first: the margin rectangle and the character height below are read in the
    // logical units it sets up.
    MapScreenSizeToPageMargins(m_setup);
    m_pageRect = GetLogicalPageMarginsRect(m_setup);
    dc->SetFont(m_grid->PrintFont());
    // The header's lines and one more between it and the grid.
    m_headerHeight = dc->GetCharHeight() * (kPrintHeaderLines + 1);
    m_gridArea = wxRect(m_pageRect.x, m_pageRect.y + m_headerHeight, m_pageRect.width,
                        std::max(m_pageRect.height - m_headerHeight, 0));
    return true;
}

void CGridPrintout::OnPreparePrinting()
{
    // Cleared before the mapping is tried, so a failure leaves no pages instead of an old plan.
    m_pages.clear();
    if (!MapPage())
        return;
    MeasureColumns(*GetDC());
    SPrintGeometry g;
    g.colWidths = m_colWidths;
    for (int r = 0; r < m_grid->GetNumberRows(); ++r)
        g.rowHeights.push_back(m_grid->GetRowSize(r));
    g.pageWidth = m_gridArea.width;
    g.pageHeight = m_gridArea.height;
    g.titleHeight = m_grid->GetColLabelSize();
    m_pages = PlanPrintPages(g);
}

void CGridPrintout::MeasureColumns(wxDC& dc)
{
    m_colWidths.clear();
    const std::vector<CMyGridCtrl::SColumnTextWidths>& texts = m_grid->ColumnTextWidths(dc);
    for (int c = 0; c < m_grid->GetNumberCols(); ++c) {
        // What the column adds to its widest text on the screen, added to the widest
        // text on the DC.
        const int size = m_grid->GetColSize(c);
        const CMyGridCtrl::SColumnTextWidths w =
            static_cast<std::size_t>(c) < texts.size() ? texts[static_cast<std::size_t>(c)] : CMyGridCtrl::SColumnTextWidths{};
        // A column 80 wide whose widest text takes 60 on the screen and 70 on the DC has 20 extra
        // and prints 90 wide; with a printed text of 55 it stays at 80. The minimum of 8 leaves a
        // gap where the screen column is narrower than its text.
        const int extra = std::max(size - w.screen, 8);
        m_colWidths.push_back(std::max(size, w.printed + extra));
    }
    dc.SetFont(m_grid->PrintFont());
}

bool CGridPrintout::HasPage(int page)
{
    return page >= 1 && page <= static_cast<int>(m_pages.size());
}

void CGridPrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    const int count = static_cast<int>(m_pages.size());
    *minPage = count > 0 ? 1 : 0;
    *maxPage = count;
    *selPageFrom = *minPage;
    *selPageTo = count;
}

void CGridPrintout::RenderBlock(wxDC& dc, int x, int y, int top, int bottom, int left, int right)
{
    int width = 0;
    for (int c = left; c <= right; ++c)
        width += m_grid->GetColSize(c);
    int height = m_grid->GetColLabelSize();
    for (int r = top; r <= bottom; ++r)
        height += m_grid->GetRowSize(r);
    if (width <= 0 || height <= 0)
        return;
    // The grid draws the block scaled to the size given in device units: the present
    // scale keeps it as large as on the screen.
    double sx = 1.0, sy = 1.0;
    dc.GetUserScale(&sx, &sy);
    // A block 400 wide at a scale of 2.5 becomes 1000 device units; at least 1 keeps a tiny scale
    // from giving an empty size.
    const wxSize size(std::max(1, wxRound(width * sx)), std::max(1, wxRound(height * sy)));
    m_grid->Render(dc, wxPoint(x, y), size, wxGridCellCoords(top, left), wxGridCellCoords(bottom, right),
                   wxGRID_DRAW_COLS_HEADER | wxGRID_DRAW_CELL_LINES | wxGRID_DRAW_BOX_RECT);
}

bool CGridPrintout::OnPrintPage(int page)
{
    if (!HasPage(page) || !MapPage())
        return false;
    wxDC& dc = *GetDC();
    m_grid->PrintHeader(dc, m_pageRect, m_docTitle);
    const SPrintPage& p = m_pages[static_cast<std::size_t>(page - 1)];
    // The grid may have changed since the pages were planned.
    const int lastRow = std::min(p.lastRow, m_grid->GetNumberRows() - 1);
    const int lastCol = std::min(p.lastCol, m_grid->GetNumberCols() - 1);
    // The page then has just its header. It still returns true, because false would cancel the
    // whole print job.
    if (lastRow < p.firstRow || lastCol < p.firstCol)
        return true;
    if (m_colWidths.size() != static_cast<std::size_t>(m_grid->GetNumberCols()))
        MeasureColumns(dc);
    CPrintLook look(*m_grid, m_colWidths);
    int x = m_gridArea.x;
    // Pages of further columns start with column 0 again; x moves on by its printed width, which
    // the look has already set.
    if (p.firstCol > 0) {
        RenderBlock(dc, x, m_gridArea.y, p.firstRow, lastRow, 0, 0);
        x += m_grid->GetColSize(0);
    }
    RenderBlock(dc, x, m_gridArea.y, p.firstRow, lastRow, p.firstCol, lastCol);
    return true;
}
