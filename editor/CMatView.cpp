/*
 * Shows the document's material items in a read-only wxGrid beside a path label and a load button,
 * and starts drags of the selected rows. FillGrid copies the document into the cells and records
 * two width lists; FitColumns caps those lists to the room there is, so a resize refits the
 * columns without reading the document again. The mouse handlers sit on the grid's inner window
 * and share m_pressRow: a press on a selected row is held back until motion turns it into
 * StartDrag or the release turns it into a single-row selection. Reads of the document are guarded
 * by a test of m_doc, which is null once the document has been detached.
 */
#include "editor/CMatView.h"

#include "app/logic/CDocCore.h"
#include "editor/CMaterialDropTarget.h"
#include "editor/logic/MatViewLayout.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/ListColumns.h"
#include "model/ui/ScrollBarRoom.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Widths are device-independent pixels; FromDIP scales them before they reach the grid.
struct SMatColumn {
    const char* title;
    int width;
    int align;
};

// The order must match the column numbers that FillGrid writes: 0 is the row number, 4 takes m_Max
// and 5 takes m_Min. Moving an entry here alone would put texts under the wrong title.
const SMatColumn kMatColumns[CMatView::kColCount] = {
    {"No.", 40, wxALIGN_CENTRE},           {"Materials", 100, wxALIGN_CENTRE},
    {"ID", 60, wxALIGN_CENTRE},            {"Unit", 60, wxALIGN_CENTRE},
    {"MaxSpec.Value", 100, wxALIGN_RIGHT}, {"MinSpec.Value", 100, wxALIGN_RIGHT},
};

// The sample files that ship beside the program.
std::string SamplesFolder()
{
    // The path keeps its trailing separator, so the folder name can be appended directly.
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    const wxString folder = exe.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + "samples";
    return wxFileName::DirExists(folder) ? PathFromWx(folder) : std::string();
}

} // namespace

// FillGrid runs last because it needs the path label and a grid that already has its columns.
CMatView::CMatView(wxWindow* parent, CDocCore* doc) : wxPanel(parent, wxID_ANY), m_doc(doc)
{
    SetMinSize(wxSize(0, 0));
    // A path too long for the label loses its beginning, so the file name stays readable, and the
    // label keeps the size Arrange gave it when its text changes.
    m_path = new wxStaticText(this, IDC_MAT_PATH, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    m_button = new wxButton(this, IDC_MAT_LOAD, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_path->SetFont(font);
    m_button->SetFont(font);

    m_grid = new wxGrid(this, IDC_MAT_GRID, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxTAB_TRAVERSAL);
    // Whole-row selection is what SelectedRows and the press test in OnGridLeftDown rely on.
    m_grid->CreateGrid(0, kColCount, wxGrid::wxGridSelectRows);
    m_grid->SetRowLabelSize(0);
    m_grid->EnableEditing(false);
    m_grid->DisableDragRowSize();
    m_grid->DisableDragColMove();
    m_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    m_grid->SetDefaultCellBackgroundColour(*wxWHITE);
    m_grid->GetGridWindow()->SetBackgroundColour(*wxWHITE);
    m_grid->SetCellHighlightPenWidth(0);
    m_grid->SetDefaultCellFitMode(wxGridFitMode::Ellipsize());
    for (int c = 0; c < kColCount; ++c) {
        m_grid->SetColLabelValue(c, kMatColumns[c].title);
        m_grid->SetColSize(c, m_grid->FromDIP(kMatColumns[c].width));
        // SetColAttr takes over this reference, so the attribute is not released here.
        auto* attr = new wxGridCellAttr;
        attr->SetAlignment(kMatColumns[c].align, wxALIGN_CENTRE);
        m_grid->SetColAttr(c, attr);
    }
    // A click on the title row selects nothing.
    m_grid->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [](wxGridEvent&) {});
    // Handlers that do not call Skip keep the grid's own title handling from running.
    m_grid->Bind(wxEVT_GRID_LABEL_LEFT_DCLICK, [](wxGridEvent&) {});
    // Cell mouse events arrive at the inner window, not at the wxGrid. These handlers run before
    // the grid's own, which sees an event only when it is skipped.
    m_grid->GetGridWindow()->Bind(wxEVT_LEFT_DOWN, &CMatView::OnGridLeftDown, this);
    m_grid->GetGridWindow()->Bind(wxEVT_MOTION, &CMatView::OnGridMotion, this);
    m_grid->GetGridWindow()->Bind(wxEVT_LEFT_UP, &CMatView::OnGridLeftUp, this);

    Bind(wxEVT_BUTTON, &CMatView::OnLoadMaterialFile, this, IDC_MAT_LOAD);
    Bind(wxEVT_SIZE, &CMatView::OnSize, this);
    FillGrid();
}

CMatView::~CMatView() = default;

// ---- layout ----------------------------------------------------------------------------------

void CMatView::OnSize(wxSizeEvent& event)
{
    Arrange();
    event.Skip();
}

void CMatView::Arrange()
{
    if (!m_grid)
        return;
    const wxSize client = GetClientSize();
    // The bar is a scroll bar high, and never lower than a line of its text.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    // With a 15 pixel scroll bar and 17 pixel characters this is max(15, 21) = 21.
    const int s = std::max(scrollBar, m_path->GetCharHeight() + 4);
    const condgrid::SMatViewLayout l = condgrid::MatViewLayout(client.x, client.y, s);
    m_path->SetSize(l.path.x, l.path.y, l.path.width, l.path.height);
    m_button->SetSize(l.button.x, l.button.y, l.button.width, l.button.height);
    // A pane dragged narrow cuts the grid off instead of squeezing its scroll bars.
    const wxSize grid = WithScrollBarRoom(m_grid, wxSize(l.grid.width, l.grid.height));
    m_grid->SetSize(l.grid.x, l.grid.y, grid.x, grid.y);
    // Must follow the grid's SetSize, since the room is read from the grid's new client size.
    FitColumns();
}

void CMatView::FitColumns()
{
    // Until FillGrid has measured the texts there is nothing to fit.
    if (!m_grid || m_textWidths.size() != static_cast<std::size_t>(kColCount))
        return;
    // The grid's width inside its frame, a vertical scroll bar kept free.
    const int room = m_grid->GetClientSize().x -
                     (m_grid->IsScrollbarShown(wxVERTICAL) ? 0 : wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_grid));
    // A visible scroll bar is already outside the client size, so just a hidden one is subtracted:
    // 400 pixels with a hidden 16 pixel bar leave 384. A pane narrower than the bar would give a
    // negative room, which is raised to 1.
    const std::vector<int> widths = CapColumnWidths(m_textWidths, m_titleWidths, std::max(room, 1));
    bool changed = false;
    for (int c = 0; c < kColCount; ++c)
        changed = changed || m_grid->GetColSize(c) != widths[static_cast<std::size_t>(c)];
    // Size events that change no width cause no repaint.
    if (!changed)
        return;
    m_grid->BeginBatch();
    for (int c = 0; c < kColCount; ++c)
        m_grid->SetColSize(c, widths[static_cast<std::size_t>(c)]);
    m_grid->EndBatch();
}

void CMatView::ShowCutTextTip(const wxPoint& pos)
{
    wxWindow* window = m_grid->GetGridWindow();
    // The mouse position is relative to the visible window; the row and column lookups need it
    // with the scroll offset added.
    const wxPoint logical = m_grid->CalcUnscrolledPosition(pos);
    const int row = m_grid->YToRow(logical.y), col = m_grid->XToCol(logical.x);
    wxString tip;
    if (row >= 0 && col >= 0) {
        const wxString text = m_grid->GetCellValue(row, col);
        // Measured in the cell's own font: in a 100 pixel column a 97 pixel text gets a tip (101 >
        // 100), a 96 pixel text does not.
        wxClientDC dc(window);
        dc.SetFont(m_grid->GetCellFont(row, col));
        // The grid draws a text two pixels inside either side of its cell.
        if (dc.GetTextExtent(text).x + 4 > m_grid->GetColSize(col))
            tip = text;
    }
    // Motion events come in quick succession, so the tip is touched only when it has to change.
    if (tip.empty()) {
        if (window->GetToolTip())
            window->UnsetToolTip();
    } else if (window->GetToolTipText() != tip) {
        window->SetToolTip(tip);
    }
}

// ---- contents -----------------------------------------------------------------------------------

void CMatView::FillGrid()
{
    if (!m_grid)
        return;
    // Without a document the row count is 0 and the grid is emptied.
    const int rows = m_doc ? static_cast<int>(m_doc->m_MatData.m_Items.size()) : 0;
    m_grid->BeginBatch();
    // The old selection referred to rows of the previous contents.
    m_grid->ClearSelection();
    // Only the difference is added or removed: 10 rows shown and 7 needed deletes 3, starting at
    // row 7.
    if (m_grid->GetNumberRows() > rows)
        m_grid->DeleteRows(rows, m_grid->GetNumberRows() - rows);
    else if (m_grid->GetNumberRows() < rows)
        m_grid->AppendRows(rows - m_grid->GetNumberRows());
    for (int r = 0; r < rows; ++r) {
        const CMaterialItem& m = *m_doc->m_MatData.m_Items[static_cast<std::size_t>(r)];
        m_grid->SetCellValue(r, 0, wxString::Format("%i", r + 1));
        m_grid->SetCellValue(r, 1, ToWx(m.m_Material));
        m_grid->SetCellValue(r, 2, ToWx(m.m_Id));
        m_grid->SetCellValue(r, 3, ToWx(m.m_Unit));
        m_grid->SetCellValue(r, 4, ToWx(m.m_Max));
        m_grid->SetCellValue(r, 5, ToWx(m.m_Min));
    }
    // Each column as wide as its widest text, at least its standard width, as far as the
    // grid's width allows every column its title.
    m_textWidths.assign(kColCount, 0);
    m_titleWidths.assign(kColCount, 0);
    for (int c = 0; c < kColCount; ++c) {
        // The auto-size calls serve as a ruler: they set the column's width, which is then read
        // back.
        m_grid->AutoSizeColLabelSize(c);
        m_titleWidths[static_cast<std::size_t>(c)] = m_grid->GetColSize(c) + m_grid->FromDIP(8);
        // The false argument keeps the fitted width from becoming the column's minimum, which
        // would stop FitColumns from narrowing it.
        m_grid->AutoSizeColumn(c, false);
        m_textWidths[static_cast<std::size_t>(c)] =
            std::max(m_grid->GetColSize(c), m_grid->FromDIP(kMatColumns[c].width));
        m_grid->SetColSize(c, m_textWidths[static_cast<std::size_t>(c)]);
    }
    m_grid->EndBatch();
    // Comes after EndBatch because the grid puts off its scroll bar calculation during a batch,
    // and FitColumns depends on the result.
    FitColumns();
    m_path->SetLabel(m_doc ? PathToWx(m_doc->m_MatFilePath) : wxString());
    m_path->SetToolTip(m_path->GetLabel());
}

// Returns the current material file's full path, else the sample folder with a trailing slash,
// else an empty string.
std::string CMatView::PromptStartPath() const
{
    if (m_doc && !m_doc->m_MatFilePath.empty())
        return m_doc->m_MatFilePath;
    const std::string samples = SamplesFolder();
    return samples.empty() ? std::string() : samples + "/";
}

void CMatView::OnLoadMaterialFile(wxCommandEvent&)
{
    if (!m_doc)
        return;
    // The path goes in as the prompt's starting point and comes back as the chosen file.
    std::string path = PromptStartPath();
    if (!PromptFileNameRes(path, qvres::IDS_MAT_OPEN_TITLE, PromptReadOnly | PromptFileMustExist, true,
                           qvres::IDS_MAT_FILTER, qvres::IDS_MAT_PATTERN, qvres::IDS_MAT_PATTERN))
        return;
    (void)LoadMaterialFile(path);
}

bool CMatView::LoadMaterialFile(const std::string& path)
{
    if (!m_doc)
        return false;
    // An empty string means success. On an error the grid is not refilled and goes on showing the
    // table it had.
    const std::string error = m_doc->LoadMaterialFile(path);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    }
    // The document's modified flag stays: the path is kept in the profile.
    FillGrid();
    return true;
}

std::vector<int> CMatView::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_grid->GetNumberRows(); ++r) {
        // A row counts only when its cells are all selected; the test stops at the first one that
        // is not.
        bool whole = true;
        for (int c = 0; c < kColCount && whole; ++c)
            whole = m_grid->IsInSelection(r, c);
        if (whole)
            rows.push_back(r);
    }
    return rows;
}

std::vector<const CMaterialItem*> CMatView::SelectedMaterials() const
{
    std::vector<const CMaterialItem*> out;
    if (!m_doc)
        return out;
    const auto& items = m_doc->m_MatData.m_Items;
    // The grid is refilled only on request, so it may have more rows than the table; rows past the
    // table's end are dropped. The pointers belong to the document and must be used before the
    // table is replaced.
    for (int r : SelectedRows())
        if (r < static_cast<int>(items.size()))
            out.push_back(items[static_cast<std::size_t>(r)].get());
    return out;
}

// ---- dragging ----------------------------------------------------------------------------------

int CMatView::RowAt(const wxPoint& pos) const
{
    // Just the height counts: a point right of the last column still finds its row, and one below
    // the last row gives -1.
    const wxPoint logical = m_grid->CalcUnscrolledPosition(pos);
    return m_grid->YToRow(logical.y);
}

void CMatView::OnGridLeftDown(wxMouseEvent& event)
{
    // A plain press on a selected row may start a drag of the whole selection, so the
    // selection stays until the button is released without a drag.
    const int row = RowAt(event.GetPosition());
    // Presses with Ctrl or Shift go on to the grid, which changes the selection as usual.
    if (row >= 0 && !event.HasAnyModifiers() && m_grid->IsInSelection(row, 0)) {
        m_pressRow = row;
        m_pressPos = event.GetPosition();
        // The grid's own press handling is bypassed here, so the focus has to be set by hand.
        m_grid->GetGridWindow()->SetFocus();
        return;
    }
    m_pressRow = -1;
    event.Skip();
}

void CMatView::OnGridMotion(wxMouseEvent& event)
{
    if (m_pressRow >= 0 && event.LeftIsDown()) {
        int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
        int dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
        // A platform without this metric reports -1; 4 pixels are used then.
        dx = dx > 0 ? dx : 4;
        dy = dy > 0 ? dy : 4;
        const wxPoint d = event.GetPosition() - m_pressPos;
        // One axis is enough: with a threshold of 4, a move of (4, 0) starts the drag and (3, 3)
        // does not.
        if (std::abs(d.x) >= dx || std::abs(d.y) >= dy) {
            // Cleared first, because the drag takes over the mouse and the release may not reach
            // OnGridLeftUp.
            m_pressRow = -1;
            StartDrag();
        }
        // Passing the motion on would let the grid begin its own drag selection.
        return;
    }
    if (!event.Dragging())
        ShowCutTextTip(event.GetPosition());
    event.Skip();
}

void CMatView::OnGridLeftUp(wxMouseEvent& event)
{
    if (m_pressRow >= 0) {
        // A click on a selected row: that row alone becomes the selection.
        const int row = m_pressRow;
        m_pressRow = -1;
        m_grid->ClearSelection();
        m_grid->SetGridCursor(row, 0);
        m_grid->SelectRow(row);
        return;
    }
    event.Skip();
}

void CMatView::StartDrag()
{
    if (SelectedRows().empty())
        return;
    CMaterialDataObject data(this);
    wxDropSource source(data, m_grid->GetGridWindow());
    // DoDragDrop returns when the drag has ended, so the source is set exactly while it runs and
    // the local data object lives long enough.
    CMaterialDropTarget::SetRunningDragSource(this);
    source.DoDragDrop(wxDrag_CopyOnly);
    CMaterialDropTarget::SetRunningDragSource(nullptr);
}
