/*
 * Presents the condition model as a wxGrid and turns mouse, keyboard, clipboard and drop input
 * into changes of that model. RequestEdit either opens the in-place editor or queues a channel
 * dialog; an edited text comes back through the table's callback to OnEndEditCell. Changes follow
 * one pattern: alter the model, refresh the rows concerned or rebuild with FillGrid when channel
 * numbers may move, then tell the host. The host may be null, and while it reports acquisition
 * edits are refused, apart from the boxes of ColMon. m_inRequest, m_dialogPending and m_dropCell
 * carry state from one event to the next.
 */
#include "editor/CMyGridCtrl.h"

#include "app/logic/AppSettings.h"
#include "editor/CCardImages.h"
#include "editor/CConditionGridTable.h"
#include "editor/CMaterialDropTarget.h"
#include "editor/CMyGridCellCheck.h"
#include "editor/IChannelDialogs.h"
#include "editor/ToolkitLayout.h"
#include "editor/logic/GridCellLogic.h"
#include "editor/logic/MaterialDrop.h"
#include "editor/logic/PrintLayout.h"
#include "model/CCalcChCnd.h"
#include "model/CRecCnd.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"

#include <wx/dc.h>
#include <wx/renderer.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>

using namespace condgrid;

namespace {

// Shared by the grids of the process and not owned here. While it is null, cells that need a
// dialog do not react.
IChannelDialogs* g_ChannelDialogs = nullptr;

// Pixels a cell needs beside its text, by kind.
int CellExtra(CellKind kind, int checkBox)
{
    switch (kind) {
    // With a 16 pixel box and a margin of 3 this is 16 + 6 + 4 + 8 = 34. The first three terms
    // match CMyGridCellCheck::GetBestSize and should change with it.
    case CellKind::Check: return checkBox + 2 * CMyGridCellCheck::kMargin + 4 + 8;
    case CellKind::Image: return kCardImageSize + 2 * CGridCellImageText::kGap + 4 + 8;
    default: return 8;
    }
}

// Column titles: in the title colour on printed pages, also while a print dialog or the
// print preview has disabled the program's windows (the screen shows them grey then).
class CGridTitleRenderer : public wxGridColumnHeaderRendererDefault {
public:
    void DrawLabel(const wxGrid& grid, wxDC& dc, const wxString& value, const wxRect& rect, int horizAlign,
                   int vertAlign, int textOrientation) const override
    {
        // Other grids, and this one when it is not printing, keep the default title drawing.
        const auto* mine = dynamic_cast<const CMyGridCtrl*>(&grid);
        if (!mine || !mine->IsPrinting()) {
            wxGridColumnHeaderRendererDefault::DrawLabel(grid, dc, value, rect, horizAlign, vertAlign, textOrientation);
            return;
        }
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetFont(grid.GetLabelFont());
        dc.SetTextForeground(grid.GetLabelTextColour());
        grid.DrawTextRectangle(dc, value, rect, horizAlign, vertAlign, textOrientation);
    }
};

class CGridTitleProvider : public wxGridCellAttrProvider {
public:
    // The reference stays valid because the renderer is a member of the provider; one renderer
    // serves all columns.
    const wxGridColumnHeaderRenderer& GetColumnHeaderRenderer(int) override { return m_titles; }

private:
    CGridTitleRenderer m_titles;
};

} // namespace

IChannelDialogs* GetChannelDialogs()
{
    return g_ChannelDialogs;
}

// Just the pointer is stored, so the object must outlive its use here or be replaced by null
// first.
void SetChannelDialogs(IChannelDialogs* dialogs)
{
    g_ChannelDialogs = dialogs;
}

CMyGridCtrl::CMyGridCtrl(wxWindow* parent, IConditionGridHost* host, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_SUNKEN | wxTAB_TRAVERSAL),
      m_host(host)
{
    // Created before the table, which receives the bare pointer.
    m_images = CreateCardImageList();
    m_table = new CConditionGridTable(m_model, m_images.get(),
                                      [this](int row, int col, const wxString& text, int lastKey) {
                                          OnEndEditCell(row, col, text, lastKey);
                                      });
    // The table takes ownership of the provider.
    m_table->SetAttrProvider(new CGridTitleProvider);
    // The true argument makes the grid delete the table, so m_table must not be deleted here.
    SetTable(m_table, true, wxGridSelectCells);
    SetRowLabelSize(0);
    SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    DisableDragRowSize();
    EnableEditing(true);
    SetDefaultCellBackgroundColour(*wxWHITE);
    GetGridWindow()->SetBackgroundColour(*wxWHITE);
    SetMargins(0, 0);

    // Bound on the inner window to see a press before the grid does; a refused press then changes
    // neither cursor nor selection.
    GetGridWindow()->Bind(wxEVT_LEFT_DOWN, &CMyGridCtrl::OnGridLeftDown, this);
    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CMyGridCtrl::OnCellLeftClick, this);
    Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &CMyGridCtrl::OnCellLeftDClick, this);
    Bind(wxEVT_GRID_EDITOR_SHOWN, &CMyGridCtrl::OnEditorShown, this);
    Bind(wxEVT_GRID_EDITOR_HIDDEN, &CMyGridCtrl::OnEditorHidden, this);
    Bind(wxEVT_CHAR, &CMyGridCtrl::OnGridChar, this);
    Bind(wxEVT_KEY_DOWN, &CMyGridCtrl::OnGridKeyDown, this);
    // The window owns its drop target.
    GetGridWindow()->SetDropTarget(new CMaterialDropTarget(this));
}

// An open editor is closed while the model and the other members still exist; the base class
// destructor runs after they are gone.
CMyGridCtrl::~CMyGridCtrl()
{
    if (IsCellEditControlShown())
        HideCellEditControl();
}

// ---- building ---------------------------------------------------------------------------------

void CMyGridCtrl::FillGrid()
{
    // Ending the edit also stores its text, so it has to happen while the rows still mean what
    // they did when the text was typed.
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    // Read before Build replaces the rows, because ModelRebuilt needs the earlier count.
    const int oldRows = m_model.RowCount();
    BeginBatch();
    ClearSelection();
    // m_dropCell and the table's highlight must agree, since ShowDropHighlight compares with
    // m_dropCell to decide whether to do anything.
    m_dropCell = wxGridCellCoords(-1, -1);
    m_table->SetDropHighlight(-1, -1);
    // Without a host the model is built from an empty input.
    m_model.Build(m_host ? m_host->GridInput() : SGridInput{});
    m_table->ModelRebuilt(oldRows);
    // wxGrid remembers the attributes of the cell it looked up last; without this a changed cell
    // could be drawn with its old ones.
    ClearAttrCache();
    SizeColumns();
    EndBatch();
    ForceRefresh();
}

int CMyGridCtrl::TextWidth(const std::string& text)
{
    // Widths are remembered by text and hold only as long as the default cell font stays the same.
    auto it = m_widths.find(text);
    if (it != m_widths.end())
        return it->second;
    int w = 0, h = 0;
    const wxFont font = GetDefaultCellFont();
    GetGridWindow()->GetTextExtent(ToWx(text), &w, &h, nullptr, nullptr, &font);
    m_widths.emplace(text, w);
    return w;
}

// Columns are only made wider here, so a column the user has widened keeps its size. SizeColumns,
// in contrast, starts afresh and may narrow them.
void CMyGridCtrl::WidenColumns(int first, int last)
{
    const int box = std::min(wxRendererNative::Get().GetCheckBoxSize(this).x,
                             wxRendererNative::Get().GetCheckBoxSize(this).y);
    // The bounds are clamped, so a range reaching past either end is harmless.
    for (int c = std::max(first, 0); c <= last && c < kColCount; ++c) {
        // Starting from the present width is what keeps shorter texts from narrowing the column.
        int best = GetColSize(c);
        for (int r = 0; r < m_model.RowCount(); ++r) {
            const SCell& cell = m_model.Cell(r, c);
            best = std::max(best, TextWidth(cell.text) + CellExtra(cell.kind, box));
        }
        if (best > GetColSize(c))
            SetColSize(c, best);
    }
}

void CMyGridCtrl::SizeColumns()
{
    const wxFont labelFont = GetLabelFont();
    const int box = std::min(wxRendererNative::Get().GetCheckBoxSize(this).x,
                             wxRendererNative::Get().GetCheckBoxSize(this).y);
    std::vector<int> widths(kColCount, 0);
    for (int c = 0; c < kColCount; ++c) {
        int w = 0, h = 0;
        GetGridWindow()->GetTextExtent(ToWx(m_model.Title(c)), &w, &h, nullptr, nullptr, &labelFont);
        // The title sets the least width: a 50 pixel title gives 62, and a plain cell text of 60
        // pixels then raises it to 68.
        widths[static_cast<std::size_t>(c)] = w + 12;
    }
    // Each distinct text is measured once.
    for (int r = 0; r < m_model.RowCount(); ++r) {
        const SRow& row = m_model.Row(r);
        for (int c = 0; c < kColCount; ++c) {
            const SCell& cell = row.cells[static_cast<std::size_t>(c)];
            const int w = TextWidth(cell.text) + CellExtra(cell.kind, box);
            int& best = widths[static_cast<std::size_t>(c)];
            if (w > best)
                best = w;
        }
    }
    for (int c = 0; c < kColCount; ++c)
        SetColSize(c, widths[static_cast<std::size_t>(c)]);
}

// The table is told which rows changed, but the repaint covers the whole grid.
void CMyGridCtrl::RefreshRows(const std::vector<int>& rows)
{
    m_table->RowsChanged(rows);
    ClearAttrCache();
    Refresh();
}

void CMyGridCtrl::MarkEqualPhyValues()
{
    m_model.MarkEqualPhyValues();
    ClearAttrCache();
    Refresh();
}

void CMyGridCtrl::RefreshMonitorChecks()
{
    m_model.RefreshMonitorChecks();
    ClearAttrCache();
    Refresh();
}

void CMyGridCtrl::RefreshBalance()
{
    m_model.RefreshBalance();
    // Every row is reported as changed, not just those whose balance differs.
    std::vector<int> all(static_cast<std::size_t>(m_model.RowCount()));
    for (int r = 0; r < m_model.RowCount(); ++r)
        all[static_cast<std::size_t>(r)] = r;
    RefreshRows(all);
}

// ---- selection ----------------------------------------------------------------------------------

bool CMyGridCtrl::IsCellSelected(int row, int col) const
{
    // With no selection the cursor cell stands for it, so commands also work on a cell that was
    // merely clicked.
    if (IsSelection())
        return IsInSelection(row, col);
    return row == GetGridCursorRow() && col == GetGridCursorCol();
}

std::vector<int> CMyGridCtrl::SelectedRowsInCol(int col) const
{
    std::vector<int> rows;
    for (int r = 0; r < GetNumberRows(); ++r)
        if (IsCellSelected(r, col))
            rows.push_back(r);
    return rows;
}

int CMyGridCtrl::SelectedCellCount() const
{
    if (!IsSelection())
        return GetGridCursorRow() >= 0 && GetGridCursorCol() >= 0 ? 1 : 0;
    // Cells are tested one by one instead of adding up block sizes, so overlapping blocks do not
    // count a cell twice.
    int n = 0;
    for (int r = 0; r < GetNumberRows(); ++r)
        for (int c = 0; c < GetNumberCols(); ++c)
            if (IsInSelection(r, c))
                ++n;
    return n;
}

bool CMyGridCtrl::GetSelectedRange(int& top, int& left, int& bottom, int& right) const
{
    if (!IsSelection()) {
        // The outputs are written even when the cursor is at -1, so callers must check the result
        // before using them.
        top = bottom = GetGridCursorRow();
        left = right = GetGridCursorCol();
        return top >= 0 && left >= 0 && top < GetNumberRows() && left < GetNumberCols();
    }
    // These start values let the first block set all four sides. The result is the enclosing
    // rectangle: blocks on rows 2 to 3 and 5 to 6 give 2 to 6, row 4 included.
    top = left = INT_MAX;
    bottom = right = -1;
    for (const wxGridBlockCoords& b : GetSelectedBlocks()) {
        top = std::min(top, b.GetTopRow());
        left = std::min(left, b.GetLeftCol());
        bottom = std::max(bottom, b.GetBottomRow());
        right = std::max(right, b.GetRightCol());
    }
    return bottom >= 0;
}

CGridCellEdit* CMyGridCtrl::GetOpenTextEditor() const
{
    if (!IsCellEditControlShown())
        return nullptr;
    // GetCellEditor adds a reference that must be released. The returned pointer is therefore
    // borrowed and meant for immediate use.
    wxGridCellEditor* editor = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
    auto* text = dynamic_cast<CGridCellEdit*>(editor);
    if (editor)
        editor->DecRef();   // the table keeps its own reference
    return text;
}

SCellRange CMyGridCtrl::SelectedRange() const
{
    SCellRange r;
    // Partly filled values are thrown away in favour of a default range, which callers test with
    // IsValid.
    if (!GetSelectedRange(r.top, r.left, r.bottom, r.right))
        return SCellRange{};
    return r;
}

void CMyGridCtrl::SelectRange(const SCellRange& range)
{
    // A rebuild may have left fewer rows than the range was taken from; such a range is ignored.
    if (!range.IsValid() || range.bottom >= GetNumberRows() || range.right >= GetNumberCols())
        return;
    // A single cell is restored as the cursor, which counts as the selection when there is no
    // block.
    if (range.top == range.bottom && range.left == range.right) {
        SetGridCursor(range.top, range.left);
        return;
    }
    SelectBlock(range.top, range.left, range.bottom, range.right);
}

// ---- the grid's clipboard -----------------------------------------------------------------------

bool CMyGridCtrl::CanCopy() const
{
    return !(m_host && m_host->IsAcquiring()) && SelectedRange().IsValid();
}

bool CMyGridCtrl::CanCut() const
{
    // The namespace must be named: a plain CanCut would find this member function instead of the
    // one taking a range.
    return !(m_host && m_host->IsAcquiring()) && condgrid::CanCut(SelectedRange());
}

bool CMyGridCtrl::CanPaste() const
{
    return !(m_host && m_host->IsAcquiring()) && m_clipboard.CanPaste(SelectedRange());
}

void CMyGridCtrl::OnEditCopy()
{
    // Copying leaves the model as it is, so neither a refresh nor the modified flag is needed.
    const SCellRange sel = SelectedRange();
    if (sel.IsValid())
        m_clipboard.Copy(m_model, sel);
}

void CMyGridCtrl::OnEditCut()
{
    if (m_host && m_host->IsAcquiring())
        return;
    const SClipResult result = CutCells(m_model, SelectedRange());
    // A cut that changes nothing must not mark the document as modified.
    if (!result.changed)
        return;
    RefreshRows(result.rows);
    if (m_host)
        m_host->SetDocModified();
}

void CMyGridCtrl::OnEditPaste()
{
    // Taken before the paste, because FillGrid clears the selection that is restored afterwards.
    const SCellRange sel = SelectedRange();
    if ((m_host && m_host->IsAcquiring()) || !m_clipboard.CanPaste(sel)) {
        Ui().Beep();
        return;
    }
    const SClipResult result = m_clipboard.Paste(m_model, sel);
    if (result.renumber) {
        // The channel numbers after a changed F/V channel move: rebuild, then select again.
        FillGrid();
        SelectRange(sel);
    } else {
        RefreshRows(result.rows);
        WidenColumns(sel.left, sel.right);
    }
    if (result.changed && m_host)
        m_host->SetDocModified();
}

// ---- materials from the material view -------------------------------------------------------

wxGridCellCoords CMyGridCtrl::CellAtWindowPoint(const wxPoint& pos) const
{
    // Moves the point from the cell window to the grid and takes the label sizes off again. With
    // no row labels, a 25 pixel title row and the cell window at (0, 25), the point (10, 5)
    // becomes (10, 30) and then (10, 5).
    const wxPoint inGrid = pos + GetGridWindow()->GetPosition() - wxPoint(GetRowLabelSize(), GetColLabelSize());
    const wxPoint logical = CalcUnscrolledPosition(inGrid);
    // A row or column the point misses comes back as -1, which the callers hand on to the drop
    // functions.
    return XYToCell(logical.x, logical.y);
}

void CMyGridCtrl::ShowDropHighlight(int row, int col)
{
    // Drag-over calls repeat while the mouse moves; repainting is limited to a change of cell. The
    // pair (-1, -1) stands for no highlight.
    if (m_dropCell.GetRow() == row && m_dropCell.GetCol() == col)
        return;
    m_dropCell = wxGridCellCoords(row, col);
    m_table->SetDropHighlight(row, col);
    ClearAttrCache();
    GetGridWindow()->Refresh();
}

bool CMyGridCtrl::MaterialDragOver(const wxPoint& pos, const void* source)
{
    bool offered = false;
    const wxGridCellCoords cell = CellAtWindowPoint(pos);
    // The material selection is asked for only after the source is known to be the host's own,
    // since it is that view's selection which would be dropped.
    if (m_host && !m_host->IsAcquiring() && m_host->IsMaterialSource(source))
        offered = AcceptMaterialDrag(m_model, cell.GetRow(), cell.GetCol(), !m_host->SelectedMaterials().empty());
    if (offered)
        ShowDropHighlight(cell.GetRow(), cell.GetCol());
    else
        ShowDropHighlight(-1, -1);
    return offered;
}

void CMyGridCtrl::MaterialDragLeave()
{
    ShowDropHighlight(-1, -1);
}

bool CMyGridCtrl::DropMaterials(const wxPoint& pos, const void* source)
{
    // Done first so that the refusals below leave no highlight behind.
    ShowDropHighlight(-1, -1);
    if (!m_host || m_host->IsAcquiring() || !m_host->IsMaterialSource(source))
        return false;
    // An open editor stores its text now; closed later, it could write over a dropped value.
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    // The cell is worked out again from the drop point, not taken from the highlight.
    const wxGridCellCoords cell = CellAtWindowPoint(pos);
    const SDropResult result = ApplyMaterialDrop(m_model, cell.GetRow(), cell.GetCol(), m_host->SelectedMaterials());
    if (!result.accepted)
        return false;
    // A drop can be accepted and still list no rows; the document is then not marked as modified.
    if (!result.rows.empty()) {
        RefreshRows(result.rows);
        WidenColumns(ColMaterial, ColMaterial);
        m_host->SetDocModified();
    }
    return true;
}

// ---- printing -------------------------------------------------------------------------------------

wxFont CMyGridCtrl::PrintFont() const
{
    return GetDefaultCellFont();
}

// Measuring is slow, so the result is kept together with the conditions it was measured under and
// reused while they match. The reference is to a member that a later call with another DC may
// overwrite. On return the DC has the cell font selected.
const std::vector<CMyGridCtrl::SColumnTextWidths>& CMyGridCtrl::ColumnTextWidths(wxDC& dc)
{
    const wxFont cellFont = GetDefaultCellFont();
    const wxFont labelFont = GetLabelFont();
    // A line of the glyphs the cells use stands for the DC's text metrics.
    static const wxString probe = "0123456789 +-.,:;_*/()[]%# ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
    SPrintMetrics m;
    // Changes of the cell texts show up through this version number, which spares a comparison of
    // the texts themselves.
    m.textVersion = m_model.TextVersion();
    // The class names of the DC and its implementation keep different kinds of DC apart even when
    // their resolution and scales agree.
    m.dcClass = dc.GetClassInfo()->GetClassName();
    if (const wxDCImpl* impl = dc.GetImpl())
        m.dcClass << '/' << impl->GetClassInfo()->GetClassName();
    m.cellFont = cellFont.GetNativeFontInfoDesc();
    m.labelFont = labelFont.GetNativeFontInfoDesc();
    m.ppi = dc.GetPPI();
    // A zoomed DC measures differently, so its scales belong to the key.
    dc.GetUserScale(&m.scale[0], &m.scale[1]);
    dc.GetLogicalScale(&m.scale[2], &m.scale[3]);
    dc.SetFont(labelFont);
    // The probe catches font differences that the descriptions above do not show, by measuring the
    // same line in both fonts.
    m.labelProbe = dc.GetTextExtent(probe);
    dc.SetFont(cellFont);
    m.cellProbe = dc.GetTextExtent(probe);
    if (m_printMetrics == m && m_printWidths.size() == static_cast<std::size_t>(kColCount))
        return m_printWidths;

    m_printWidths.assign(static_cast<std::size_t>(kColCount), SColumnTextWidths{});
    // Titles count towards the printed width alone; the screen width covers cell texts.
    dc.SetFont(labelFont);
    for (int c = 0; c < kColCount; ++c)
        m_printWidths[static_cast<std::size_t>(c)].printed = dc.GetTextExtent(ToWx(m_model.Title(c))).x;
    dc.SetFont(cellFont);
    // Each distinct text once: its width on the DC and on the screen.
    std::unordered_map<std::string_view, SColumnTextWidths> measured;
    for (int r = 0; r < m_model.RowCount(); ++r) {
        const SRow& row = m_model.Row(r);
        for (int c = 0; c < kColCount; ++c) {
            // The map's keys are views of these strings, so the model's texts must not change
            // until both loops have ended.
            const std::string& text = row.cells[static_cast<std::size_t>(c)].text;
            auto [it, fresh] = measured.try_emplace(text);
            if (fresh)
                it->second = {dc.GetTextExtent(ToWx(text)).x, TextWidth(text)};
            SColumnTextWidths& best = m_printWidths[static_cast<std::size_t>(c)];
            // The two maxima are kept apart because the widest text on the DC need not be the
            // widest on the screen.
            best.printed = std::max(best.printed, it->second.printed);
            best.screen = std::max(best.screen, it->second.screen);
        }
    }
    // Stored once the widths are complete, so the key describes what m_printWidths holds.
    m_printMetrics = m;
    return m_printWidths;
}

void CMyGridCtrl::PrintHeader(wxDC& dc, const wxRect& page, const wxString& docTitle) const
{
    const wxFont font = PrintFont();
    wxFont bold = font;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    // Font, background mode and text colour are put back at the end, so the caller can go on
    // drawing with its own.
    const wxFont oldFont = dc.GetFont();
    const int oldMode = dc.GetBackgroundMode();
    const wxColour oldText = dc.GetTextForeground();
    dc.SetFont(font);
    const int h = dc.GetCharHeight();
    const int avg = dc.GetCharWidth();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);

    // Two lines: the document title centred, the program's title on the right.
    const wxRect head(page.x, page.y, page.width, 2 * h);
    dc.SetFont(bold);
    dc.DrawLabel(docTitle, head, wxALIGN_CENTRE);
    dc.DrawLabel(wxString::FromUTF8(AppSettings::kAppName), head, wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
    dc.SetPen(*wxBLACK_PEN);
    // DrawLine leaves out its end point, hence the extra pixel on the right.
    dc.DrawLine(head.GetLeft(), head.GetBottom(), head.GetRight() + 1, head.GetBottom());

    // The condition's lines below the rule.
    dc.SetFont(font);
    // Without a condition the header consists of the titles and the rule.
    if (const CRecCnd* cond = m_model.Condition()) {
        const std::array<std::string, 4> lines = PrintHeaderLines(*cond);
        const int x = head.x + avg;
        // For a line height of 20 and a page starting at 100, the rule lies at 139 and the four
        // lines start at 149, 169, 189 and 209.
        int y = head.GetBottom() + h / 2;
        for (const std::string& line : lines) {
            dc.DrawText(ToWx(line), x, y);
            y += h;
        }
    }
    dc.SetFont(oldFont);
    dc.SetBackgroundMode(oldMode);
    dc.SetTextForeground(oldText);
}

// ---- starting an edit ---------------------------------------------------------------------------

void CMyGridCtrl::RequestEdit(int row, int col, int key)
{
    // Also catches a key pressed while the grid has no cursor cell, which arrives as -1.
    if (!m_model.IsValidCell(row, col))
        return;
    if (m_host && m_host->IsAcquiring()) {
        Ui().Beep();
        return;
    }
    // A click and a double click can both ask for the same dialog; the second request is dropped
    // while the first is queued.
    if (m_dialogPending)
        return;
    const int type = m_model.SlotType(row);
    // In a calculation row the whole row leads to a dialog. For slot types 5 and 7 it is one
    // column each, and the remaining cells go on to the checks below.
    const bool dialogCell =
        m_model.IsCalcRow(row) || (col == ColFilter && type == 5) || (col == ColBalance && type == 7);
    if (dialogCell) {
        // The dialogs open after the grid's own event has ended.
        if (GetChannelDialogs()) {
            m_dialogPending = true;
            CallAfter([this, row, col] { OpenChannelDialog(row, col); });
        }
        // Returns even when no dialogs are installed, so the in-place editor does not open on such
        // a cell.
        return;
    }
    if (col == ColMaterial)
        return;   // materials come from the material view
    if (m_model.Cell(row, col).readOnly)
        return;
    // With an editor already open, a typed key is handed to it if it belongs to the same cell; a
    // mouse start leaves it alone.
    if (IsCellEditControlShown()) {
        if (row == GetGridCursorRow() && col == GetGridCursorCol() && key != gridcell::kStartMouse)
            if (CGridCellEdit* editor = GetOpenTextEditor())
                editor->TypeChar(key, false, false);
        return;
    }
    if (row != GetGridCursorRow() || col != GetGridCursorCol())
        SetGridCursor(row, col);
    MakeCellVisible(row, col);
    // OnEditorShown vetoes editors opened outside this flag. The grid sends that event from within
    // the call, so the flag is needed just around it.
    m_inRequest = true;
    EnableCellEditControl();
    m_inRequest = false;
    // The grid may still have declined to open the editor.
    if (!IsCellEditControlEnabled())
        return;
    if (CGridCellEdit* editor = GetOpenTextEditor())
        editor->Start(key);
    // The editor is laid out once the toolkit has finished its current layout.
    CallAfter([this] {
        // The edit may have ended between the queueing and this call.
        if (!IsCellEditControlShown())
            return;
        wxGridCellEditor* editor = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
        if (editor && editor->GetWindow())
            ApplyToolkitLayout(editor->GetWindow());
        if (editor)
            editor->DecRef();
    });
}

void CMyGridCtrl::OpenChannelDialog(int row, int col)
{
    // Reset before the checks, so an early return does not block later dialogs.
    m_dialogPending = false;
    IChannelDialogs* dialogs = GetChannelDialogs();
    CRecCnd* cond = m_model.Condition();
    // Checked again because the grid may have been rebuilt, or acquisition started, since the call
    // was queued.
    if (!dialogs || !cond || !m_model.IsValidCell(row, col) || (m_host && m_host->IsAcquiring()))
        return;
    if (m_model.IsCalcRow(row)) {
        CCalcChCnd* ch = m_model.CalcChannel(row);
        if (!ch)
            return;
        // The dialog works on separate data, so a cancel leaves the channel untouched.
        SCalcDialogData data = MakeCalcDialogData(*ch, m_model.Row(row).number);
        if (!dialogs->EditCalcChannel(this, data))
            return;
        ApplyCalcDialog(*ch, data);
        if (m_host)
            m_host->SetDocModified();
        FillGrid();
        return;
    }
    CChCnd* ch = m_model.Channel(row);
    if (!ch)
        return;
    const int type = m_model.SlotType(row);
    if (col == ColFilter && type == 5) {
        SFvDialogData data = MakeFvDialogData(*ch);
        // A cancelled dialog and an apply that returns false both end here, with nothing marked as
        // modified.
        if (!dialogs->EditFvAmp(this, data) || !ApplyFvDialog(*ch, data))
            return;
        cond->m_Modified = 1;
        if (m_host)
            m_host->SetDocModified();
        FillGrid();   // the numbers after the channel may move
    } else if (col == ColBalance && type == 7) {
        SBridgeDialogData data = MakeBridgeDialogData(*cond, *ch);
        if (!dialogs->EditBridge(this, data))
            return;
        // Bridge settings may reach further channels than the one opened, so the apply step
        // returns the channel indexes it changed.
        const std::vector<int> changed = ApplyBridgeDialog(*cond, *ch, data);
        std::vector<int> rows;
        for (int r = 0; r < m_model.RowCount(); ++r) {
            const SRowRef& ref = m_model.Row(r).ref;
            // Turns channel indexes into grid rows. Calculation rows are passed over even if their
            // index matches.
            if (!ref.calc && std::find(changed.begin(), changed.end(), ref.index) != changed.end()) {
                m_model.RebuildRow(r);
                rows.push_back(r);
            }
        }
        RefreshRows(rows);
        cond->m_Modified = 1;
        if (m_host)
            m_host->SetDocModified();
    }
}

// ---- ends of edits and boxes --------------------------------------------------------------------

void CMyGridCtrl::OnEndEditCell(int row, int col, const wxString& text, int)
{
    // The selected rows of the column go along with the edited one, so an edit can take effect on
    // them too.
    const SEditResult result = ApplyCellEdit(m_model, row, col, FromWx(text), SelectedRowsInCol(col));
    // A text that was not applied leaves the rows and the document's modified flag alone.
    if (!result.applied)
        return;
    RefreshRows(result.rows);
    // A text longer than its column widens the column (a range change rewrites 9 to 17).
    WidenColumns(0, kColCount - 1);
    if (m_host)
        m_host->SetDocModified();
}

void CMyGridCtrl::OnCheckChanged(int row, int col, bool state)
{
    const SToggleResult result = ToggleCheck(m_model, row, col, state, SelectedRowsInCol(col), SelectedCellCount());
    if (!result.applied)
        return;
    RefreshRows(result.rows);
    if (m_host) {
        m_host->SetDocModified();
        // Sent last, so whoever reacts to the hint finds the model and the document's flag already
        // up to date.
        m_host->SendHint(result.hint);
    }
}

// ---- mouse and keys -----------------------------------------------------------------------------

bool CMyGridCtrl::PressAt(int row, int col, const wxPoint& logical)
{
    // True lets the grid go on with its normal press handling; false is returned only for a press
    // refused during acquisition.
    if (!m_model.IsValidCell(row, col))
        return true;
    // ColMon is exempt, so its boxes can still be switched while acquisition runs.
    if (m_host && m_host->IsAcquiring() && col != ColMon) {
        Ui().Beep();
        return false;
    }
    const SCell& cell = m_model.Cell(row, col);
    if (cell.kind == CellKind::Check && CMyGridCellCheck::HitBox(*this, row, col, logical)) {
        // Copied out first, because cell refers into the model that OnCheckChanged is about to
        // alter.
        const bool state = !cell.checked;
        OnCheckChanged(row, col, state);
    }
    return true;
}

void CMyGridCtrl::OnGridLeftDown(wxMouseEvent& event)
{
    // Device point of the main grid window to logical grid coordinates.
    const wxPoint inGrid = event.GetPosition() + GetGridWindow()->GetPosition() -
                           wxPoint(GetRowLabelSize(), GetColLabelSize());
    const wxPoint logical = CalcUnscrolledPosition(inGrid);
    const wxGridCellCoords cell = XYToCell(logical.x, logical.y);
    // Presses outside the cells are left to the grid.
    if (cell.GetRow() >= 0 && cell.GetCol() >= 0 && !PressAt(cell.GetRow(), cell.GetCol(), logical))
        return;   // refused: no selection change either
    event.Skip();
}

void CMyGridCtrl::OnCellLeftClick(wxGridEvent& event)
{
    const int row = event.GetRow(), col = event.GetCol();
    if (m_host && m_host->IsAcquiring() && col != ColMon) {
        Ui().Beep();
        return;
    }
    // The first click on a cell moves the cursor there and a further click starts the edit. It is
    // queued so that the grid finishes its own click handling first.
    if (row == GetGridCursorRow() && col == GetGridCursorCol() && !IsCellEditControlShown())
        CallAfter([this, row, col] { RequestEdit(row, col, gridcell::kStartMouse); });
    event.Skip();
}

void CMyGridCtrl::OnCellLeftDClick(wxGridEvent& event)
{
    // The event is not skipped, so the grid does not try to open an editor itself.
    RequestEdit(event.GetRow(), event.GetCol(), gridcell::kStartMouse);
}

void CMyGridCtrl::OnEditorShown(wxGridEvent& event)
{
    // Edits start only through RequestEdit.
    if (!m_inRequest) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CMyGridCtrl::OnEditorHidden(wxGridEvent& event)
{
    event.Skip();
    const int row = event.GetRow(), col = event.GetCol();
    // Put off because the grid is still working with the editor while it sends this event.
    CallAfter([this, row, col] { ReleaseEditor(row, col); });
}

void CMyGridCtrl::ReleaseEditor(int row, int col)
{
    // A hidden editor window would stay a child of the cells' window, and the toolkit
    // cannot move a hidden child when the cells scroll (GTK complains on stderr). The
    // editor makes its window again when it is next opened.
    if (row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols())
        return;
    // Both GetCellEditor calls add a reference, and both are released below.
    wxGridCellEditor* editor = GetCellEditor(row, col);
    bool inUse = false;
    if (IsCellEditControlShown()) {
        wxGridCellEditor* open = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
        // Cells can share one editor object, so by now it may be open in another cell and must not
        // be destroyed.
        inUse = open == editor;
        open->DecRef();
    }
    if (!inUse && editor->IsCreated() && !editor->GetWindow()->IsShown())
        editor->Destroy();
    editor->DecRef();
}

void CMyGridCtrl::OnGridChar(wxKeyEvent& event)
{
    if (IsCellEditControlShown() || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    const int ch = event.GetUnicodeKey();
    // Printable characters and Backspace start an edit: "A" (0x41) does, Tab (0x09) goes on to the
    // grid.
    const bool typed = ch != WXK_NONE && ((ch >= 0x20 && ch != 0x7F) || ch == WXK_BACK);
    if (!typed || GetGridCursorRow() < 0 || GetGridCursorCol() < 0) {
        event.Skip();
        return;
    }
    RequestEdit(GetGridCursorRow(), GetGridCursorCol(), ch);
}

void CMyGridCtrl::OnGridKeyDown(wxKeyEvent& event)
{
    if (IsCellEditControlShown()) {
        event.Skip();
        return;
    }
    // Ctrl+X, Ctrl+C and Ctrl+V: the grid's clipboard, when the command is offered.
    if (event.GetModifiers() == wxMOD_CONTROL) {
        // The key is consumed even when the command is not available, so the grid's own key
        // handling does not act on it.
        switch (event.GetKeyCode()) {
        case 'X':
            if (CanCut())
                OnEditCut();
            return;
        case 'C':
            if (CanCopy())
                OnEditCopy();
            return;
        case 'V':
            if (CanPaste())
                OnEditPaste();
            return;
        default: break;
        }
    }
    switch (event.GetKeyCode()) {
    case WXK_F2:
        // F2 opens the editor in the same way as a click, without a typed character.
        RequestEdit(GetGridCursorRow(), GetGridCursorCol(), gridcell::kStartMouse);
        return;
    case WXK_BACK:
        if (!event.HasAnyModifiers()) {
            // Handled at key down without Skip, so no character event follows to start the edit a
            // second time.
            RequestEdit(GetGridCursorRow(), GetGridCursorCol(), WXK_BACK);
            return;
        }
        break;
    default: break;
    }
    event.Skip();
}
