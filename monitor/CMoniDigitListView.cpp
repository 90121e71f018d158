/*
 * Shows the monitor's channels as grid rows in two lists, a plain one fed by the chart's panels
 * and a common one fed by the common chart's traces. The base class turns rows from BuildRows into
 * cells, refreshes values from the document's m_CurValues when hints arrive, and handles checks,
 * sorting and keys; the derived classes supply columns, rows and where a check is stored. m_Rows
 * is the link between them: its order is the display order, and grid row r belongs to m_Rows[r].
 * CreateGrid has to run before anything is shown, and Fill after the chart is set. The common list
 * also writes edits, pastes and colours back to the traces and has the chart repainted.
 */
#include "monitor/CMoniDigitListView.h"

#include "app/logic/MaxMinFile.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "app/logic/AppSettings.h"
#include "model/CChCnd.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniChartView.h"
#include "monitor/CMoniDigitGrid.h"
#include "monitor/ICommonChart.h"
#include "monitor/logic/DigitListLogic.h"
#include "res/resource.h"

wxIMPLEMENT_ABSTRACT_CLASS(CMoniListViewBase, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CMoniDigitListView, CMoniListViewBase);
wxIMPLEMENT_DYNAMIC_CLASS(CMoniCommonDigitListView, CMoniListViewBase);

namespace {

const wxColour kLimitRed(255, 0, 0);
const wxColour kLimitGreen(0, 255, 0);

// The setting is clamped on reading, so a stored -1 formats with 0 decimals.
int Decimals()
{
    return std::clamp(Settings().Decimal_Digit, 0, AppSettings::kMaxDecimalDigit);
}

} // namespace

// ---- base ---------------------------------------------------------------------------------------

CMZ640SetDoc* CMoniListViewBase::Doc() const
{
    return dynamic_cast<CMZ640SetDoc*>(GetDocument());
}

bool CMoniListViewBase::OnCreate(wxDocument* doc, long)
{
    auto* cdoc = dynamic_cast<CMZ640SetDoc*>(doc);
    if (!cdoc || !GetMdiParent())
        return false;
    // Set before the frame exists, so that the first values are already formatted with the
    // configured digits.
    m_Format.m_Digits = Decimals();
    auto* frame = new CMoniChartFrame(cdoc, this, Kind());
    SetFrame(frame);
    frame->Show();
    frame->InitialUpdate();
    return true;
}

CMoniChartFrame* CMoniListViewBase::GetMoniFrame() const
{
    return dynamic_cast<CMoniChartFrame*>(GetFrame());
}

bool CMoniListViewBase::OnClose(bool deleteWindow)
{
    CMZ640SetDoc* doc = Doc();
    // With deleteWindow false the close is refused during acquisition; with deleteWindow true it
    // goes through even then.
    if (!deleteWindow && doc && doc->IsAcquiring()) {
        Ui().Beep();
        return false;
    }
    // Closing the monitor frame leaves the document open.
    Activate(false);
    return true;
}

void CMoniListViewBase::OnActivateView(bool activate, wxView*, wxView*)
{
    if (activate)
        if (CMoniChartFrame* frame = GetMoniFrame())
            frame->ShowChartTitle();
}

// Uses the virtual Columns and SetupGrid, so it cannot be called from the base constructor.
CMoniDigitGrid* CMoniListViewBase::CreateGrid(wxWindow* parent)
{
    m_Grid = new CMoniDigitGrid(parent, qvres::IDC_DIGIT_GRID);
    const auto& cols = Columns();
    m_Grid->CreateGrid(0, static_cast<int>(cols.size()));
    m_Grid->SetRowLabelSize(0);
    m_Grid->DisableDragRowSize();
    m_Grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    m_Grid->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    m_Grid->SetDefaultCellOverflow(false);
    m_Grid->SetBackgroundColour(*wxWHITE);
    m_Grid->GetGridWindow()->SetBackgroundColour(*wxWHITE);
    for (std::size_t c = 0; c < cols.size(); ++c) {
        m_Grid->SetColLabelValue(static_cast<int>(c), cols[c].title);
        m_Grid->SetColSize(static_cast<int>(c), cols[c].width);
        // The grid takes over the attribute and the attribute its renderer, so neither is deleted
        // here.
        auto* attr = new wxGridCellAttr;
        attr->SetAlignment(cols[c].align, wxALIGN_CENTRE);
        attr->SetReadOnly(true);
        // Column 0 holds the name and check box in both lists; click, space key and sort handling
        // rely on that.
        if (c == 0)
            attr->SetRenderer(new CCheckNameRenderer);
        m_Grid->SetColAttr(static_cast<int>(c), attr);
    }
    // Runs after the shared column attributes are set, so a derived list can replace them for its
    // own columns.
    SetupGrid();
    m_Grid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CMoniListViewBase::OnCellLeftClick, this);
    m_Grid->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &CMoniListViewBase::OnLabelLeftClick, this);
    m_Grid->Bind(wxEVT_KEY_DOWN, &CMoniListViewBase::OnGridKey, this);
    return m_Grid.get();
}

CMoniListViewBase::~CMoniListViewBase()
{
    // The grid is a window and may outlive the view. Without the unbinding, its next event would
    // call into a destroyed object.
    if (CMoniDigitGrid* grid = m_Grid.get())
        UnbindGrid(*grid);
}

// Must mirror the Bind calls in CreateGrid: Unbind finds a handler by the same event type, method
// and object.
void CMoniListViewBase::UnbindGrid(CMoniDigitGrid& grid)
{
    grid.Unbind(wxEVT_GRID_CELL_LEFT_CLICK, &CMoniListViewBase::OnCellLeftClick, this);
    grid.Unbind(wxEVT_GRID_LABEL_LEFT_CLICK, &CMoniListViewBase::OnLabelLeftClick, this);
    grid.Unbind(wxEVT_KEY_DOWN, &CMoniListViewBase::OnGridKey, this);
}

bool CMoniListViewBase::GetMaxMinTable(SMaxMinTable& table) const
{
    // Cleared first, so a false return leaves an empty table.
    table = SMaxMinTable{};
    if (!m_Grid)
        return false;
    const int min = ColumnOf("MIN"), max = ColumnOf("MAX"), unit = ColumnOf("Unit");
    if (min < 0 || max < 0 || unit < 0)
        return false;
    // Takes the texts as displayed, in the current sort order, including "-" where a channel has
    // no value yet. The four vectors stay equally long.
    for (int r = 0; r < m_Grid->GetNumberRows(); ++r) {
        table.names.push_back(FromWx(m_Grid->GetCellValue(r, 0)));
        table.units.push_back(FromWx(m_Grid->GetCellValue(r, unit)));
        table.maxima.push_back(FromWx(m_Grid->GetCellValue(r, max)));
        table.minima.push_back(FromWx(m_Grid->GetCellValue(r, min)));
    }
    return true;
}

// The lists place the same column differently: "MIN" is 2 in the plain list and 3 in the common
// one. Populate and UpdateValues use the result as a column number without a check, so both lists
// must keep the titles Value, MIN, MAX and Unit.
int CMoniListViewBase::ColumnOf(const char* title) const
{
    const auto& cols = Columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (std::string(cols[c].title) == title)
            return static_cast<int>(c);
    return -1;
}

// Resolves the row's reference on each call instead of keeping a pointer in the row. Callers have
// to handle null.
CChCnd* CMoniListViewBase::RowChannel(int row) const
{
    CMZ640SetDoc* doc = Doc();
    if (!doc || row < 0 || row >= RowCount())
        return nullptr;
    return ResolveChannel(doc->m_Conds, m_Rows[static_cast<std::size_t>(row)].ref);
}

// Takes the rows from the chart again, which also undoes a sort; Populate alone shows m_Rows in
// its present order.
void CMoniListViewBase::Fill()
{
    m_Rows = BuildRows();
    Populate();
}

void CMoniListViewBase::Populate()
{
    if (!m_Grid)
        return;
    m_Grid->BeginBatch();
    if (m_Grid->GetNumberRows() > 0)
        m_Grid->DeleteRows(0, m_Grid->GetNumberRows());
    const int n = RowCount();
    // Has to come before the loop, since SetCheck and SetSwatch ignore rows the grid's state
    // vectors do not have.
    m_Grid->ResizeRows(n);
    if (n > 0)
        m_Grid->AppendRows(n);
    const int value = ColumnOf("Value"), min = ColumnOf("MIN"), max = ColumnOf("MAX"), unit = ColumnOf("Unit");
    for (int r = 0; r < n; ++r) {
        const SRow& row = m_Rows[static_cast<std::size_t>(r)];
        m_Grid->SetCellValue(r, 0, ToWx(row.name));
        m_Grid->SetCheck(r, RowChecked(row));
        // The dashes remain if UpdateValues finds no current values and returns early.
        for (int c : {value, min, max}) m_Grid->SetCellValue(r, c, "-");
        const CChCnd* ch = RowChannel(r);
        m_Grid->SetCellValue(r, unit, ToWx(ch ? ch->GetPhyUnitText() : std::string()));
        FillExtraCells(r);
    }
    m_Grid->AutoSizeColumns(false);
    const auto& cols = Columns();
    // The configured width is a minimum: with 80 configured, a fitted width of 50 becomes 80 and
    // one of 120 stays.
    for (std::size_t c = 0; c < cols.size(); ++c)
        m_Grid->SetColSize(static_cast<int>(c), std::max(m_Grid->GetColSize(static_cast<int>(c)), cols[c].width));
    m_Grid->EndBatch();
    // Replaces the dashes at once instead of waiting for the next value hint.
    UpdateValues();
}

void CMoniListViewBase::UpdateValues()
{
    CMZ640SetDoc* doc = Doc();
    if (!m_Grid || !doc || doc->m_CurValues.empty())
        return;
    const auto& values = doc->m_CurValues;
    const int value = ColumnOf("Value"), min = ColumnOf("MIN"), max = ColumnOf("MAX");
    const wxColour normal = m_Grid->GetDefaultCellTextColour();
    m_Grid->BeginBatch();
    for (int r = 0; r < RowCount() && r < m_Grid->GetNumberRows(); ++r) {
        // dataIndex selects the entry in m_CurValues, independent of the row's position, so
        // sorting does not mix up values. An index outside the values shows "-" in all three
        // cells.
        const int index = m_Rows[static_cast<std::size_t>(r)].dataIndex;
        wxString cur = "-", lo = "-", hi = "-";
        wxColour colour = normal;
        if (index >= 0 && index < static_cast<int>(values.size())) {
            const SCurValue& v = values[static_cast<std::size_t>(index)];
            cur = ToWx(m_Format.Format(v.cur));
            // While min is above max there is no range to show: both cells keep "-" and the normal
            // colour, though the current value still appears.
            if (v.min <= v.max) {
                lo = ToWx(m_Format.Format(v.min));
                hi = ToWx(m_Format.Format(v.max));
                const CChCnd* ch = RowChannel(r);
                // Without a channel there are no limits to compare with, so the colour stays
                // normal.
                switch (ch ? MinMaxColour(v.min, v.max, ch->MAT[2], ch->MAT[3]) : LimitColour::Default) {
                case LimitColour::Red: colour = kLimitRed; break;
                case LimitColour::Green: colour = kLimitGreen; break;
                case LimitColour::Default: break;
                }
            }
        }
        // Texts and colours are written only when they differ, so a value hint that changes
        // nothing leaves the cells alone.
        if (m_Grid->GetCellValue(r, value) != cur)
            m_Grid->SetCellValue(r, value, cur);
        for (int c : {min, max}) {
            if (m_Grid->GetCellValue(r, c) != (c == min ? lo : hi))
                m_Grid->SetCellValue(r, c, c == min ? lo : hi);
            // The normal colour is written back too; otherwise a cell would stay red or green
            // after its colour case ends.
            if (m_Grid->GetCellTextColour(r, c) != colour)
                m_Grid->SetCellTextColour(r, c, colour);
        }
    }
    m_Grid->EndBatch();
}

// Rereads the stored states without touching rows or order; SetCheck repaints just those that
// changed.
void CMoniListViewBase::UpdateChecks()
{
    if (!m_Grid)
        return;
    for (int r = 0; r < RowCount() && r < m_Grid->GetNumberRows(); ++r)
        m_Grid->SetCheck(r, RowChecked(m_Rows[static_cast<std::size_t>(r)]));
}

void CMoniListViewBase::OnUpdate(wxView*, wxObject* hint)
{
    switch (HintCode(hint)) {
    case HINT_CHANNEL_DISPLAY: UpdateChecks(); break;
    // Rows refer to panels or traces of the chart, so a rebuilt channel set needs new rows, not
    // just new values.
    case HINT_MONITOR_CHANNELS_BUILT: Fill(); break;
    case HINT_DECIMAL_DIGIT:
        // The digits must be read again before formatting, as m_Format keeps its own copy.
        m_Format.m_Digits = Decimals();
        UpdateValues();
        break;
    case HINT_CURRENT_VALUES: UpdateValues(); break;
    default: break;
    }
}

void CMoniListViewBase::ToggleCheck(int row)
{
    if (!m_Grid || row < 0 || row >= RowCount())
        return;
    // The clicked row decides for the whole selection: with row 2 checked and row 3 not, a click
    // in row 2 clears both.
    const bool checked = !m_Grid->GetCheck(row);
    for (int r : m_Grid->RowsForCheck(row)) {
        if (r < 0 || r >= RowCount())
            continue;
        SetRowChecked(m_Rows[static_cast<std::size_t>(r)], checked);
        m_Grid->SetCheck(r, checked);
    }
    // One hint after the loop covers the whole change, rather than one per row.
    if (CMZ640SetDoc* doc = Doc())
        doc->SendHint(HINT_CHANNEL_DISPLAY);
}

void CMoniListViewBase::OnCellLeftClick(wxGridEvent& event)
{
    const int row = event.GetRow(), col = event.GetCol();
    if (m_Grid && col == 0 && row >= 0 && row < RowCount()) {
        const wxRect cell = m_Grid->CellToRect(row, col);
        // The event's position counts from the grid's corner, over the column header and
        // the row labels; the cells' area starts below and right of them.
        const wxPoint inCells =
            event.GetPosition() - wxPoint(m_Grid->GetRowLabelSize(), m_Grid->GetColLabelSize());
        // CellToRect answers in unscrolled coordinates, so the click is converted to match. With a
        // header 20 high and the list scrolled down by 100, a click at y 70 becomes 50, then 150.
        const wxPoint p = m_Grid->CalcUnscrolledPosition(inCells);
        if (CMoniDigitGrid::CheckBoxRect(cell).Contains(p)) {
            ToggleCheck(row);
            return;   // the selection stays as it is
        }
    }
    // A true result means the click is used up: without Skip the grid neither moves its cursor nor
    // changes the selection.
    if (OnCellClick(row, col))
        return;
    event.Skip();
}

void CMoniListViewBase::OnLabelLeftClick(wxGridEvent& event)
{
    // Skipped first, so the grid's own label handling still takes place. Column headers report a
    // negative row.
    event.Skip();
    if (event.ControlDown() && event.GetRow() < 0 && event.GetCol() >= 0)
        OnHeaderCtrlClick(event.GetCol());
}

void CMoniListViewBase::OnHeaderCtrlClick(int col)
{
    if (col == 0)
        Sort();
}

// Sorts by check state and displayed channel number; a row without a channel counts as number 0.
void CMoniListViewBase::Sort()
{
    if (!m_Grid)
        return;
    std::vector<SSortRow> keys;
    for (int r = 0; r < RowCount(); ++r) {
        const CChCnd* ch = RowChannel(r);
        keys.push_back(SSortRow{r, m_Grid->GetCheck(r), ch ? ch->GetDispChNo() : 0});
    }
    // order holds old row positions: 2, 0, 1 puts the former third row on top. The direction comes
    // from a toggle, so repeated sorts alternate.
    const std::vector<int> order = SortOrder(keys, IsSortToggleCheckedFirst());
    std::vector<SRow> rows;
    for (int r : order) rows.push_back(m_Rows[static_cast<std::size_t>(r)]);
    m_Rows = std::move(rows);
    // Not Fill, which would rebuild the rows in chart order and lose the sort.
    Populate();
}

void CMoniListViewBase::OnGridKey(wxKeyEvent& event)
{
    // While a cell editor is open, the space belongs to its text.
    if (m_Grid && event.GetKeyCode() == WXK_SPACE && m_Grid->GetGridCursorCol() == 0 &&
        !m_Grid->IsCellEditControlShown()) {
        ToggleCheck(m_Grid->GetGridCursorRow());
        return;
    }
    // Skipping lets the common list's own key handler on the same grid see the remaining keys.
    event.Skip();
}

// ---- plain list ----------------------------------------------------------------------------------

const std::vector<CMoniListViewBase::SColumn>& CMoniDigitListView::Columns() const
{
    // The widths are minimums for Populate, and the titles are the keys ColumnOf searches for.
    static const std::vector<SColumn> cols = {
        {"Name", 80, wxALIGN_RIGHT}, {"Value", 60, wxALIGN_RIGHT}, {"MIN", 60, wxALIGN_RIGHT},
        {"MAX", 60, wxALIGN_RIGHT},  {"Unit", 60, wxALIGN_CENTRE},
    };
    return cols;
}

void CMoniDigitListView::SetupGrid()
{
    // Selecting whole rows lets one check click change several channels.
    m_Grid->SetSelectionMode(wxGrid::wxGridSelectRows);
    m_Grid->EnableEditing(false);
}

void CMoniDigitListView::SetChartView(CMoniChartView* chart)
{
    m_Chart = chart;
}

// Without a chart the list is empty. The trace index is -1 because these rows come from panels.
std::vector<CMoniListViewBase::SRow> CMoniDigitListView::BuildRows() const
{
    std::vector<SRow> rows;
    if (const CMoniChartView* chart = m_Chart.get())
        for (const auto& p : chart->GetPanels())
            rows.push_back(SRow{p->GetRef(), p->GetDataIndex(), p->GetName(), -1});
    return rows;
}

// The check is the channel condition's GRP, where any nonzero value counts as checked. It is
// stored outside the grid and so survives refilling.
bool CMoniDigitListView::RowChecked(const SRow& row) const
{
    CMZ640SetDoc* doc = Doc();
    const CChCnd* ch = doc ? ResolveChannel(doc->m_Conds, row.ref) : nullptr;
    return ch && ch->GRP;
}

void CMoniDigitListView::SetRowChecked(const SRow& row, bool checked)
{
    CMZ640SetDoc* doc = Doc();
    if (CChCnd* ch = doc ? ResolveChannel(doc->m_Conds, row.ref) : nullptr)
        ch->GRP = checked ? 1 : 0;
}

bool CMoniDigitListView::IsSortToggleCheckedFirst()
{
    // Static, so the alternation is shared by all plain lists and continues after a window is
    // closed. The common list has a toggle of its own.
    static CSortToggle toggle;
    return toggle.Next();
}

// ---- common list ---------------------------------------------------------------------------------

const std::vector<CMoniListViewBase::SColumn>& CMoniCommonDigitListView::Columns() const
{
    // The order here must agree with the Col constants used for editing, copying and clicks; the
    // shared code finds its columns by title instead.
    static const std::vector<SColumn> cols = {
        {"Name", 80, wxALIGN_RIGHT},  {"COLOR", 50, wxALIGN_LEFT}, {"Value", 80, wxALIGN_RIGHT},
        {"MIN", 60, wxALIGN_RIGHT},   {"MAX", 60, wxALIGN_RIGHT},  {"Unit", 60, wxALIGN_CENTRE},
        {"GridNo", 60, wxALIGN_RIGHT}, {"DIV", 60, wxALIGN_RIGHT}, {"ZeroP", 60, wxALIGN_RIGHT},
    };
    return cols;
}

void CMoniCommonDigitListView::SetupGrid()
{
    // Turns editing on for the grid as a whole. The base class made the columns read-only, so just
    // the three given new attributes below accept input.
    m_Grid->EnableEditing(true);
    auto* colour = new wxGridCellAttr;
    colour->SetRenderer(new CColourSwatchRenderer);
    colour->SetReadOnly(true);
    m_Grid->SetColAttr(ColColour, colour);
    for (int c : {ColGridNo, ColDiv, ColZeroP}) {
        auto* attr = new wxGridCellAttr;
        // The new attribute replaces the one from CreateGrid, so the alignment has to be given
        // again.
        attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        attr->SetReadOnly(false);
        m_Grid->SetColAttr(c, attr);
    }
    m_Grid->Bind(wxEVT_GRID_CELL_CHANGED, &CMoniCommonDigitListView::OnCellChanged, this);
    m_Grid->Bind(wxEVT_CONTEXT_MENU, &CMoniCommonDigitListView::OnContextMenu, this);
    // Bound on the grid because the context menu pops up there and sends its commands to it.
    m_Grid->Bind(wxEVT_MENU, &CMoniCommonDigitListView::OnCopy, this, wxID_COPY);
    m_Grid->Bind(wxEVT_MENU, &CMoniCommonDigitListView::OnPaste, this, wxID_PASTE);
    m_Grid->Bind(wxEVT_UPDATE_UI, &CMoniCommonDigitListView::OnUpdateClipboard, this, wxID_COPY);
    m_Grid->Bind(wxEVT_UPDATE_UI, &CMoniCommonDigitListView::OnUpdateClipboard, this, wxID_PASTE);
    m_Grid->Bind(wxEVT_KEY_DOWN, &CMoniCommonDigitListView::OnClipboardKey, this);
}

CMoniCommonDigitListView::~CMoniCommonDigitListView()
{
    // The base destructor runs later and removes just its own handlers, so those added by
    // SetupGrid must go here, while this part of the object still exists.
    if (CMoniDigitGrid* grid = m_Grid.get())
        UnbindCommonGrid(*grid);
}

// Each Bind in SetupGrid needs its counterpart here, with the same id where one was given.
void CMoniCommonDigitListView::UnbindCommonGrid(CMoniDigitGrid& grid)
{
    grid.Unbind(wxEVT_GRID_CELL_CHANGED, &CMoniCommonDigitListView::OnCellChanged, this);
    grid.Unbind(wxEVT_CONTEXT_MENU, &CMoniCommonDigitListView::OnContextMenu, this);
    grid.Unbind(wxEVT_MENU, &CMoniCommonDigitListView::OnCopy, this, wxID_COPY);
    grid.Unbind(wxEVT_MENU, &CMoniCommonDigitListView::OnPaste, this, wxID_PASTE);
    grid.Unbind(wxEVT_UPDATE_UI, &CMoniCommonDigitListView::OnUpdateClipboard, this, wxID_COPY);
    grid.Unbind(wxEVT_UPDATE_UI, &CMoniCommonDigitListView::OnUpdateClipboard, this, wxID_PASTE);
    grid.Unbind(wxEVT_KEY_DOWN, &CMoniCommonDigitListView::OnClipboardKey, this);
}

void CMoniCommonDigitListView::OnCopy(wxCommandEvent&)
{
    Copy();
}

void CMoniCommonDigitListView::OnPaste(wxCommandEvent&)
{
    Paste();
}

// Copy: while the list has rows; Paste: while the clipboard holds text.
void CMoniCommonDigitListView::OnUpdateClipboard(wxUpdateUIEvent& e)
{
    if (e.GetId() == wxID_COPY) {
        e.Enable(m_Grid && m_Grid->GetNumberRows() > 0);
        return;
    }
    bool text = false;
    // A clipboard that cannot be opened counts as holding no text. Close is paired with a
    // successful Open.
    if (m_Grid && m_Grid->GetNumberRows() > 0 && wxTheClipboard->Open()) {
        text = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
        wxTheClipboard->Close();
    }
    e.Enable(text);
}

void CMoniCommonDigitListView::OnClipboardKey(wxKeyEvent& e)
{
    // Insert works as well: Ctrl+Insert copies and Shift+Insert pastes. A handled key is not
    // skipped, so the grid does not act on it too.
    if (e.ControlDown() && (e.GetKeyCode() == 'C' || e.GetKeyCode() == WXK_INSERT)) {
        Copy();
        return;
    }
    if ((e.ControlDown() && e.GetKeyCode() == 'V') || (e.ShiftDown() && e.GetKeyCode() == WXK_INSERT)) {
        Paste();
        return;
    }
    // Needed for navigation, editing and the space key in OnGridKey.
    e.Skip();
}

void CMoniCommonDigitListView::SetChart(wxView* chart)
{
    m_Chart = chart;
}

// The chart is stored as a plain view and cast on use. The result is null without a chart or with
// a view that does not implement ICommonChart, and callers check for that.
ICommonChart* CMoniCommonDigitListView::GetChart() const
{
    return dynamic_cast<ICommonChart*>(m_Chart.get());
}

// Goes from the display row to the trace index kept in it: after a sort, row 0 may show trace 2.
// The chart owns the trace, so the pointer should not be kept across a rebuild of the channels.
CMyCommonWaveChInfo* CMoniCommonDigitListView::RowTrace(int row) const
{
    ICommonChart* chart = GetChart();
    if (!chart || row < 0 || row >= RowCount())
        return nullptr;
    const int t = m_Rows[static_cast<std::size_t>(row)].trace;
    auto& traces = chart->GetTraces();
    if (t < 0 || t >= static_cast<int>(traces.size()))
        return nullptr;
    return traces[static_cast<std::size_t>(t)].get();
}

std::vector<CMoniListViewBase::SRow> CMoniCommonDigitListView::BuildRows() const
{
    std::vector<SRow> rows;
    if (ICommonChart* chart = GetChart()) {
        auto& traces = chart->GetTraces();
        // The position i is stored in the row so that the link to the trace survives sorting.
        for (std::size_t i = 0; i < traces.size(); ++i)
            rows.push_back(SRow{traces[i]->GetRef(), traces[i]->GetNumber(), traces[i]->GetName(), static_cast<int>(i)});
    }
    return rows;
}

bool CMoniCommonDigitListView::RowChecked(const SRow& row) const
{
    ICommonChart* chart = GetChart();
    if (!chart || row.trace < 0 || row.trace >= static_cast<int>(chart->GetTraces().size()))
        return false;
    return chart->GetTraces()[static_cast<std::size_t>(row.trace)]->GetVisible() != 0;
}

// Changes the trace without repainting; ToggleCheck sends a hint once its rows are done.
void CMoniCommonDigitListView::SetRowChecked(const SRow& row, bool checked)
{
    ICommonChart* chart = GetChart();
    if (!chart || row.trace < 0 || row.trace >= static_cast<int>(chart->GetTraces().size()))
        return;
    chart->GetTraces()[static_cast<std::size_t>(row.trace)]->SetVisible(checked ? 1 : 0);
}

// Also serves ApplyCellText, which calls it to put the trace's real values back over whatever was
// typed.
void CMoniCommonDigitListView::FillExtraCells(int row)
{
    const CMyCommonWaveChInfo* t = RowTrace(row);
    if (!t)
        return;
    m_Grid->SetSwatch(row, t->GetColor());
    m_Grid->SetCellValue(row, ColGridNo, ToWx(GridNoText(t->GetGridNo())));
    m_Grid->SetCellValue(row, ColDiv, ToWx(DivText(t->GetDivision())));
    m_Grid->SetCellValue(row, ColZeroP, ToWx(DivText(t->GetZeroPos())));
}

bool CMoniCommonDigitListView::IsSortToggleCheckedFirst()
{
    static CSortToggle toggle;
    return toggle.Next();
}

void CMoniCommonDigitListView::OnUpdate(wxView* sender, wxObject* hint)
{
    // Handled here alone and not passed on: the base class has no case for this hint.
    if (HintCode(hint) == HINT_WAVE_CHANNEL_CHANGED) {
        UpdateGridNumbers();
        return;
    }
    CMoniListViewBase::OnUpdate(sender, hint);
}

void CMoniCommonDigitListView::UpdateGridNumbers()
{
    if (!m_Grid)
        return;
    for (int r = 0; r < RowCount() && r < m_Grid->GetNumberRows(); ++r)
        if (const CMyCommonWaveChInfo* t = RowTrace(r))
            m_Grid->SetCellValue(r, ColGridNo, ToWx(GridNoText(t->GetGridNo())));
    m_Grid->ForceRefresh();
}

// Common path for typed and pasted text. Returns true for valid text even if the value was already
// set, and false for refused text, a row without a trace or a column that cannot be edited.
bool CMoniCommonDigitListView::ApplyCellText(int row, int col, const std::string& text)
{
    CMyCommonWaveChInfo* t = RowTrace(row);
    if (!t || !m_Grid)
        return false;
    bool applied = false;
    switch (col) {
    case ColGridNo:
        if (const auto v = ValidateGridNo(text)) {
            applied = true;
            // The setter is called for real changes only; the validated value still counts as
            // applied.
            if (*v != t->GetGridNo())
                t->SetGridNo(static_cast<std::int16_t>(*v));
        }
        break;
    case ColDiv:
        if (const auto v = ValidateDiv(text)) {
            applied = true;
            if (*v != t->GetDivision())
                t->SetDivision(*v);
        }
        break;
    case ColZeroP:
        if (const auto v = ValidateZeroP(text)) {
            applied = true;
            if (*v != t->GetZeroPos())
                t->SetZeroPos(*v);
        }
        break;
    default: return false;
    }
    FillExtraCells(row);   // the trace's value again; refused text disappears
    if (applied)
        if (ICommonChart* chart = GetChart())
            chart->RepaintChart();
    return applied;
}

void CMoniCommonDigitListView::OnCellChanged(wxGridEvent& event)
{
    const int row = event.GetRow(), col = event.GetCol();
    // The cell already holds the new text at this point, so it is read back from the grid.
    // ApplyCellText then overwrites it with the trace's value.
    if (col == ColGridNo || col == ColDiv || col == ColZeroP)
        ApplyCellText(row, col, FromWx(m_Grid->GetCellValue(row, col)));
    event.Skip();
}

std::string CMoniCommonDigitListView::CopyText() const
{
    if (!m_Grid || m_Grid->GetNumberRows() == 0)
        return std::string();
    // The cursor cell is the fallback range. A selected block takes precedence, then selected rows
    // over their full width; with several blocks the first is used.
    int top = m_Grid->GetGridCursorRow(), left = m_Grid->GetGridCursorCol();
    int bottom = top, right = left;
    const wxGridCellCoordsArray tl = m_Grid->GetSelectionBlockTopLeft(), br = m_Grid->GetSelectionBlockBottomRight();
    if (!tl.empty() && !br.empty()) {
        top = tl[0].GetRow();
        left = tl[0].GetCol();
        bottom = br[0].GetRow();
        right = br[0].GetCol();
    } else if (!m_Grid->GetSelectedRows().empty()) {
        const wxArrayInt rows = m_Grid->GetSelectedRows();
        // Selected rows are copied as one span from the lowest to the highest.
        top = *std::min_element(rows.begin(), rows.end());
        bottom = *std::max_element(rows.begin(), rows.end());
        left = 0;
        right = m_Grid->GetNumberCols() - 1;
    }
    if (top < 0 || left < 0)
        return std::string();
    std::vector<std::vector<std::string>> cells;
    for (int r = top; r <= bottom && r < m_Grid->GetNumberRows(); ++r) {
        std::vector<std::string> line;
        // The colour cell has no text, but an empty entry keeps the following columns in place
        // when the block is pasted back.
        for (int c = left; c <= right && c < m_Grid->GetNumberCols(); ++c)
            line.push_back(c == ColColour ? std::string() : FromWx(m_Grid->GetCellValue(r, c)));
        cells.push_back(std::move(line));
    }
    return FormatClipboardCells(cells);
}

int CMoniCommonDigitListView::PasteText(const std::string& text)
{
    if (!m_Grid)
        return 0;
    // The cursor cell is the upper left corner of the paste, and a missing cursor (-1) becomes row
    // or column 0. A block of 2 by 2 at row 3, column 6 covers rows 3 to 4 and columns 6 to 7.
    const int top = std::max(m_Grid->GetGridCursorRow(), 0), left = std::max(m_Grid->GetGridCursorCol(), 0);
    int applied = 0;
    const auto cells = ParseClipboardCells(text);
    m_Grid->BeginBatch();
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells[i].size(); ++j) {
            const int r = top + static_cast<int>(i), c = left + static_cast<int>(j);
            // Cells beyond the grid's edges are dropped; no rows are added. Names, values and
            // colours are refused by ApplyCellText and not counted.
            if (r < m_Grid->GetNumberRows() && c < m_Grid->GetNumberCols() && ApplyCellText(r, c, cells[i][j]))
                ++applied;
        }
    m_Grid->EndBatch();
    return applied;
}

void CMoniCommonDigitListView::Copy()
{
    const std::string text = CopyText();
    // With nothing to copy, the clipboard keeps its present content.
    if (text.empty())
        return;
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object.
        wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
        wxTheClipboard->Close();
    }
}

void CMoniCommonDigitListView::Paste()
{
    if (!wxTheClipboard->Open())
        return;
    wxTextDataObject data;
    const bool ok = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    // Closed before the cells are applied, since data has its own copy of the text by then.
    wxTheClipboard->Close();
    if (ok)
        PasteText(FromWx(data.GetText()));
}

void CMoniCommonDigitListView::OnContextMenu(wxContextMenuEvent& event)
{
    if (!m_Grid)
        return;
    wxPoint pos = event.GetPosition();
    // A menu opened from the keyboard has no mouse position and appears near the grid's corner;
    // otherwise the position is in screen coordinates.
    pos = pos == wxDefaultPosition ? wxPoint(5, 5) : m_Grid->ScreenToClient(pos);
    wxMenu menu;
    menu.Append(wxID_COPY, "&Copy\tCtrl+C");
    menu.Append(wxID_PASTE, "&Paste\tCtrl+V");
    m_Grid->PopupMenu(&menu, pos);
}

void CMoniCommonDigitListView::ChooseColour(int row)
{
    const CMyCommonWaveChInfo* t = RowTrace(row);
    if (!t || !m_Grid)
        return;
    wxColourData data;
    data.SetColour(ColourFromRef(t->GetColor()));
    wxColourDialog dlg(ModalParent(), &data);
    if (dlg.ShowModal() != wxID_OK)
        return;
    // Passes the row, not t: SetRowColour looks the trace up again after the modal dialog.
    SetRowColour(row, dlg.GetColourData().GetColour());
}

bool CMoniCommonDigitListView::SetRowColour(int row, const wxColour& colour)
{
    CMyCommonWaveChInfo* t = RowTrace(row);
    if (!t || !m_Grid || !colour.IsOk())
        return false;
    const std::uint32_t chosen = RefFromColour(colour);
    // Picking the same colour returns false and repaints nothing.
    if (chosen == t->GetColor())
        return false;
    t->SetColor(chosen);
    m_Grid->SetSwatch(row, chosen);
    // SetSwatch only stores the colour, so the cell is refreshed here.
    m_Grid->RefreshBlock(row, ColColour, row, ColColour);
    if (ICommonChart* chart = GetChart())
        chart->RepaintChart();
    return true;
}

bool CMoniCommonDigitListView::OnCellClick(int row, int col)
{
    if (col != ColColour || row < 0 || row >= RowCount())
        return false;
    ChooseColour(row);
    // Also true when the dialog was cancelled: the click was meant for the swatch and must not
    // change the selection.
    return true;
}

void CMoniCommonDigitListView::OnHeaderCtrlClick(int col)
{
    CMZ640SetDoc* doc = Doc();
    switch (col) {
    // Both headings do the same, as one call resets the minimum and the maximum together.
    case ColMin:
    case ColMax:
        // The ring's running minimum and maximum (the automatic scale's basis).
        if (doc && doc->m_pMonitorBuf)
            doc->m_pMonitorBuf->ResetRunning();
        UpdateValues();
        break;
    case ColGridNo: Renumber(); break;
    default: CMoniListViewBase::OnHeaderCtrlClick(col); break;
    }
}

// Numbers the traces from 0 in display order, so sorting first decides the numbering. A row
// without a trace is passed over and its number stays unused.
void CMoniCommonDigitListView::Renumber()
{
    for (int r = 0; r < RowCount(); ++r)
        if (CMyCommonWaveChInfo* t = RowTrace(r)) {
            t->SetGridNo(static_cast<std::int16_t>(r));
            if (m_Grid)
                m_Grid->SetCellValue(r, ColGridNo, ToWx(GridNoText(r)));
        }
    if (m_Grid)
        m_Grid->ForceRefresh();
    // The chart is repainted once, after the last trace has its new number.
    if (ICommonChart* chart = GetChart())
        chart->RepaintChart();
}
