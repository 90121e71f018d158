// The printed channel grid: every page has the header (document title, program title,
// rule, the condition's four lines; six lines of the printing font), then the title row
// and a block of rows, with the first column repeated on the pages of further columns.
// Screen pixels are mapped to the same size on paper inside the page margins (10 mm
// when the page setup has none). Columns are printed as wide as their texts need in the
// printer's font (never narrower than on the screen), with black titles.
//
// The printout only points to the grid: when the grid is gone (its document closed while
// a preview is open) it has no pages.
#pragma once

#include "editor/logic/PrintLayout.h"

#include <wx/cmndata.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include <vector>

class CMyGridCtrl;

class CGridPrintout : public wxPrintout {
public:
    // Margins (mm) used when the page setup has none.
    static constexpr int kDefaultMarginMM = 10;

    CGridPrintout(CMyGridCtrl* grid, const wxString& docTitle, const wxPageSetupDialogData& setup);

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
    bool OnPrintPage(int page) override;

    // After OnPreparePrinting: the pages and the header height in logical units.
    const std::vector<condgrid::SPrintPage>& Pages() const { return m_pages; }
    int HeaderHeight() const { return m_headerHeight; }
    // The grid's area of a page, header excluded, in logical units.
    const wxRect& GridArea() const { return m_gridArea; }
    // After OnPreparePrinting: the printed width of every column, in logical units.
    const std::vector<int>& ColumnWidths() const { return m_colWidths; }

private:
    // Maps the DC (screen size inside the margins) and measures the header; false
    // without a DC or grid.
    bool MapPage();
    // The printed column widths measured on the DC.
    void MeasureColumns(wxDC& dc);
    // One block of cells with its title row at (x, y), at the DC's present scale.
    void RenderBlock(wxDC& dc, int x, int y, int top, int bottom, int left, int right);

    wxWeakRef<CMyGridCtrl> m_grid;
    wxString m_docTitle;
    wxPageSetupDialogData m_setup;
    std::vector<condgrid::SPrintPage> m_pages;
    std::vector<int> m_colWidths;
    int m_headerHeight = 0;
    wxRect m_pageRect;
    wxRect m_gridArea;
};
