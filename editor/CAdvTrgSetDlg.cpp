/*
 * Shows the two trigger lists in two grids and writes each accepted grid change straight into the
 * list behind it. Grid row r stands for list element r, so adding and deleting change the list
 * first and then rebuild the grid with FillGrid, while cell edits and AND clicks change entries in
 * place and rewrite just the touched cells. One index, 0 for start and 1 for stop, picks the grid,
 * its list and its buttons. What may be added, deleted or entered is decided by the functions of
 * the advtrg logic; the handlers here translate between widgets and those calls.
 */
#include "editor/CAdvTrgSetDlg.h"

#include "editor/CCardImages.h"
#include "editor/CGridCellEdit.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using namespace advtrg;

namespace {

struct SAdvTrgColumn {
    const char* header;
    int width;
};
// Indexed by the column number in BuildGrid, so the entries must stand in the order of the Col
// constants. A shorter table would still compile and leave null headers.
const SAdvTrgColumn kAdvTrgColumns[ColCount] = {
    {"No.", 50}, {"Ch", 40}, {"SignalName", 120}, {"X", 80}, {"Logic", 120}, {"Y", 80}, {"AND", 40},
};

// Image 0 of the "No." cells: a small trigger edge.
wxBitmap TriggerImage()
{
    wxBitmap bmp(kCardImageSize, kCardImageSize);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0, 96, 160), 2));
    const wxPoint edge[] = {{1, 12}, {6, 12}, {6, 4}, {14, 4}};
    dc.DrawLines(4, edge);
    dc.SetPen(wxPen(wxColour(192, 48, 32), 1));
    dc.DrawLine(9, 6, 9, 10);
    dc.DrawLine(7, 8, 9, 6);
    dc.DrawLine(11, 8, 9, 6);
    // The bitmap has to leave the memory DC before it is handed on; while selected there it cannot
    // be reliably used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// The combo box offers the texts in the order of CMonitorCh::kCondTexts, so a text added to that
// table appears without a change here.
wxArrayString KindTexts()
{
    wxArrayString texts;
    for (const char* text : CMonitorCh::kCondTexts)
        texts.Add(text);
    return texts;
}

} // namespace

// The channel list is kept by reference and its indexes are stored in the list control, so the
// caller's list must outlive the dialog and must not be reordered while it is open.
CAdvTrgSetDlg::CAdvTrgSetDlg(const CRecCnd::ChannelList& channels, wxWindow* parent)
    : wxDialog(parent, IDD, "Advanced Trigger Setting", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_channels(channels)
{
    // Must exist before BuildGrid runs, because the "No." renderer is given the raw pointer;
    // m_images stays the owner.
    m_images = std::make_unique<wxImageList>(kCardImageSize, kCardImageSize, false, 1);
    m_images->Add(TriggerImage());

    auto* left = new wxBoxSizer(wxVERTICAL);
    const struct {
        const char* label;
        int grid, add, del;
    } parts[2] = {{"Start Trigger List:", IDC_START_GRID, IDC_START_ADD, IDC_START_DEL},
                  {"Stop Trigger List:", IDC_STOP_GRID, IDC_STOP_ADD, IDC_STOP_DEL}};
    for (int which = 0; which < 2; ++which) {
        left->Add(new wxStaticText(this, wxID_ANY, parts[which].label), 0, which ? wxTOP : 0, 8);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_grids[which] = new wxGrid(this, parts[which].grid, wxDefaultPosition, wxSize(560, 200));
        BuildGrid(m_grids[which]);
        row->Add(m_grids[which], 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        buttons->Add(new wxButton(this, parts[which].add, "<<", wxDefaultPosition, wxSize(50, -1)), 0, wxBOTTOM, 6);
        buttons->Add(new wxButton(this, parts[which].del, "DEL", wxDefaultPosition, wxSize(50, -1)), 0);
        row->Add(buttons, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
        left->Add(row, 1, wxEXPAND | wxTOP, 4);
        // The lambdas capture which by value, since the loop variable is gone by the time a button
        // is pressed. The update handlers below are shared and tell the lists apart by control id
        // instead.
        Bind(wxEVT_BUTTON, [this, which](wxCommandEvent&) { OnAdd(which); }, parts[which].add);
        Bind(wxEVT_BUTTON, [this, which](wxCommandEvent&) { OnDelete(which); }, parts[which].del);
        Bind(wxEVT_UPDATE_UI, &CAdvTrgSetDlg::OnUpdateAdd, this, parts[which].add);
        Bind(wxEVT_UPDATE_UI, &CAdvTrgSetDlg::OnUpdateDelete, this, parts[which].del);
        // Bound on the grid itself, so that the event object is the grid and WhichGrid can match
        // it.
        m_grids[which]->Bind(wxEVT_GRID_CELL_CHANGED, &CAdvTrgSetDlg::OnCellChanged, this);
        m_grids[which]->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CAdvTrgSetDlg::OnCellLeftClick, this);
    }

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "Channel List :"), 0);
    m_channelList = new wxListCtrl(this, IDC_CHANNEL_LIST, wxDefaultPosition, wxSize(-1, 300),
                                   wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    right->Add(m_channelList, 1, wxEXPAND | wxTOP, 4);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(left, 1, wxEXPAND);
    body->Add(right, 0, wxEXPAND | wxLEFT, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Has to come before the sizer is fitted, because it sets the minimum width of the channel
    // list.
    FillChannelList();
    SetSizerAndFit(top);
    CentreOnParent();
}

CAdvTrgSetDlg::~CAdvTrgSetDlg() = default;

// Sets up a grid with no rows. Looks and editors are attached to the columns, so they hold for
// rows appended later and FillGrid has to set values only.
void CAdvTrgSetDlg::BuildGrid(wxGrid* grid)
{
    grid->CreateGrid(0, ColCount, wxGrid::wxGridSelectRows);
    grid->SetRowLabelSize(0);
    grid->SetColLabelSize(grid->GetCharHeight() + 8);
    grid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid->DisableDragRowSize();
    grid->SetFont(GetFont());
    for (int c = 0; c < ColCount; ++c) {
        grid->SetColLabelValue(c, kAdvTrgColumns[c].header);
        grid->SetColSize(c, kAdvTrgColumns[c].width);
        // The attribute takes over its renderer and editor, and SetColAttr takes over the
        // attribute, so nothing is deleted here.
        auto* attr = new wxGridCellAttr;
        switch (c) {
        case ColNo:
            attr->SetReadOnly();
            attr->SetBackgroundColour(grid->GetLabelBackgroundColour());
            attr->SetRenderer(new CGridCellImageText(m_images.get(), [](int, int) { return 0; }));
            break;
        case ColCh: attr->SetReadOnly(); break;
        case ColName:
            attr->SetReadOnly();
            attr->SetAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
            break;
        case ColLogic: attr->SetEditor(new CGridCellCombo(KindTexts())); break;
        // The tick is drawn from the cell text, "1" for on and empty for off. The cell is
        // read-only because OnCellLeftClick does the toggling.
        case ColAnd:
            attr->SetReadOnly();
            attr->SetRenderer(new wxGridCellBoolRenderer);
            break;
        default: break;
        }
        grid->SetColAttr(c, attr);
    }
}

// Runs when the dialog is initialised, which is how lists set before ShowModal reach the grids.
// There is no counterpart for reading back: the lists already hold the edits, also after Cancel,
// so the opener must look at the result code.
bool CAdvTrgSetDlg::TransferDataToWindow()
{
    FillGrid(StartList);
    FillGrid(StopList);
    return true;
}

// Drops all rows and appends new ones, so the selection is lost. The entries are dereferenced
// unchecked, so a list must not hold null. Three entries give the numbers 1 to 3.
void CAdvTrgSetDlg::FillGrid(int which)
{
    wxGrid* grid = m_grids[which];
    const TrgList& list = List(which);
    grid->BeginBatch();
    grid->ClearSelection();
    if (grid->GetNumberRows() > 0)
        grid->DeleteRows(0, grid->GetNumberRows());
    grid->AppendRows(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const CMonitorCh& e = *list[static_cast<std::size_t>(r)];
        grid->SetCellValue(r, ColNo, wxString::Format("%d", r + 1));
        // Relies on ColCh to ColY being consecutive; "No." and AND are filled separately because
        // they do not come from CellText.
        for (int c = ColCh; c <= ColY; ++c)
            grid->SetCellValue(r, c, ToWx(CellText(e, c)));
        grid->SetCellValue(r, ColAnd, e.m_And ? "1" : "");
    }
    grid->EndBatch();
}

void CAdvTrgSetDlg::FillChannelList()
{
    wxClientDC dc(m_channelList);
    dc.SetFont(m_channelList->GetFont());
    // Widths are counted in digits of the list's font: with a digit 7 pixels wide the columns get
    // 56 and 140 pixels and the list at least 28 * 7 + 8 = 204.
    const int zero = dc.GetTextExtent("0").x;
    m_channelList->AppendColumn("Ch", wxLIST_FORMAT_LEFT, 8 * zero);
    m_channelList->AppendColumn("SignalName", wxLIST_FORMAT_LEFT, 20 * zero);
    m_channelList->SetMinSize(wxSize(28 * zero + 8, 300));
    long row = 0;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const CChCnd* ch = m_channels[i].get();
        if (!ch)
            continue;
        m_channelList->InsertItem(row, wxString::Format("%d", ch->GetDispChNo()));
        m_channelList->SetItem(row, 1, ToWx(ch->GetSignalName()));
        // Null channels get no row, so row and index can differ: with channels A, null, B the rows
        // 0 and 1 carry the indexes 0 and 2. ChosenChannels reads the index back from here.
        m_channelList->SetItemData(row, static_cast<long>(i));
        ++row;
    }
}

std::vector<const CChCnd*> CAdvTrgSetDlg::ChosenChannels() const
{
    std::vector<const CChCnd*> chosen;
    // The search begins after the row it is given, hence the start at -1, and a negative result
    // ends it. The pointers collected are borrowed from m_channels.
    for (long row = m_channelList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_channelList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const auto index = static_cast<std::size_t>(m_channelList->GetItemData(row));
        if (index < m_channels.size())
            chosen.push_back(m_channels[index].get());
    }
    return chosen;
}

void CAdvTrgSetDlg::OnAdd(int which)
{
    // Closing an open cell editor commits its text through OnCellChanged first; otherwise the
    // rebuild could drop the typed value.
    if (m_grids[which]->IsCellEditControlEnabled())
        m_grids[which]->DisableCellEditControl();
    if (AddChannels(List(which), ChosenChannels()))
        FillGrid(which);
}

void CAdvTrgSetDlg::OnDelete(int which)
{
    wxGrid* grid = m_grids[which];
    if (grid->IsCellEditControlEnabled())
        grid->DisableCellEditControl();
    // Read after the editor is closed and before the list changes; the row numbers serve directly
    // as list indexes.
    const wxArrayInt rows = grid->GetSelectedRows();
    std::vector<int> indexes(rows.begin(), rows.end());
    if (DeleteEntries(List(which), indexes) > 0)
        FillGrid(which);
}

// Compares addresses; -1 means neither grid, and the handlers then ignore the event.
int CAdvTrgSetDlg::WhichGrid(const wxObject* object) const
{
    if (object == m_grids[StartList])
        return StartList;
    if (object == m_grids[StopList])
        return StopList;
    return -1;
}

void CAdvTrgSetDlg::OnCellChanged(wxGridEvent& event)
{
    const int which = WhichGrid(event.GetEventObject());
    const int row = event.GetRow();
    const int col = event.GetCol();
    if (which < 0 || (col != ColX && col != ColY && col != ColLogic))
        return;
    wxGrid* grid = m_grids[which];
    TrgList& list = List(which);
    // Guards the indexing of the list by a grid row.
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    const std::string text = FromWx(grid->GetCellValue(row, col));
    std::vector<int> others;
    // The edited row is passed on its own, so it is left out here: with rows 0, 2 and 4 selected
    // and an edit in row 2, others becomes 0 and 4.
    for (int r : grid->GetSelectedRows())
        if (r != row)
            others.push_back(r);
    // The cells are rewritten from the entries, so they show what was stored rather than what was
    // typed. SetCellValue sends no change event, so this does not call the handler again.
    for (int r : ApplyEdit(list, row, col, text, others))
        grid->SetCellValue(r, col, ToWx(CellText(*list[static_cast<std::size_t>(r)], col)));
}

void CAdvTrgSetDlg::OnCellLeftClick(wxGridEvent& event)
{
    event.Skip();   // the row is selected as usual
    const int which = WhichGrid(event.GetEventObject());
    const int row = event.GetRow();
    if (which < 0 || event.GetCol() != ColAnd || row < 0 || row >= static_cast<int>(List(which).size()))
        return;
    CMonitorCh& e = *List(which)[static_cast<std::size_t>(row)];
    // A nonzero value turns to 0 and 0 turns to 1, after which the cell is redrawn from the entry.
    e.m_And = e.m_And ? 0 : 1;
    m_grids[which]->SetCellValue(row, ColAnd, e.m_And ? "1" : "");
}

void CAdvTrgSetDlg::OnUpdateAdd(wxUpdateUIEvent& event)
{
    const int which = event.GetId() == IDC_START_ADD ? StartList : StopList;
    const int chosen = m_channelList->GetSelectedItemCount();
    // Update events come at idle time, so the button follows both the channel selection and the
    // length of the list without being told.
    event.Enable(CanAdd(chosen, static_cast<int>(List(which).size())));
}

void CAdvTrgSetDlg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    const int which = event.GetId() == IDC_START_DEL ? StartList : StopList;
    event.Enable(!m_grids[which]->GetSelectedRows().empty());
}
