/*
 * Serves a wxGrid with texts, check states and cell attributes read from a model that it
 * references but does not change. Texts are converted on first request into m_texts, with
 * m_textValid marking the slots that are current. Attributes are built on demand and shared
 * through m_attrs under a key packed from the cell's looks. The text cache is not compared with
 * the model, so a change there has to be followed by ModelRebuilt or RowsChanged. Edits leave
 * through the end handler given to the editors, not through SetValue.
 */
#include "editor/CConditionGridTable.h"

#include "editor/CCardImages.h"
#include "editor/CMyGridCellCheck.h"
#include "model/ui/CWxUiServices.h"

#include <wx/settings.h>

using namespace condgrid;

namespace {

int WxAlign(Align a)
{
    switch (a) {
    case Align::Centre: return wxALIGN_CENTRE;
    case Align::Right: return wxALIGN_RIGHT;
    default: return wxALIGN_LEFT;
    }
}

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
wxColour Rgb(std::uint32_t c) { return wxColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

} // namespace

CConditionGridTable::CConditionGridTable(CConditionGridModel& model, const wxImageList* images, GridEditEndFn onEnd)
    : m_model(model), m_images(images), m_onEnd(std::move(onEnd))
{
    // Renderers are reference counted: the table keeps the reference from new, and MakeAttr adds
    // one for each attribute that uses the renderer.
    m_check = new CMyGridCellCheck;
    // The image index is looked up while drawing, so one renderer serves all rows; a row the model
    // does not have yields -1.
    m_image = new CGridCellImageText(m_images, [this](int row, int) {
        return row >= 0 && row < m_model.RowCount() ? m_model.Row(row).image : -1;
    });
}

CConditionGridTable::~CConditionGridTable()
{
    ClearAttrs();
    for (auto& e : m_textEditors)
        e.second->DecRef();
    m_textEditors.clear();
    m_check->DecRef();
    m_image->DecRef();
}

// Combo editors are dropped with the attributes because they are cached by list index and filled
// from the list when made; after a rebuild the same index may mean another list. Text editors
// depend on mode and alignment alone, so they stay until the destructor.
void CConditionGridTable::ClearAttrs()
{
    for (auto& a : m_attrs)
        a.second->DecRef();
    m_attrs.clear();
    for (auto& e : m_comboEditors)
        e.second->DecRef();
    m_comboEditors.clear();
}

wxString CConditionGridTable::GetValue(int row, int col)
{
    if (!m_model.IsValidCell(row, col))
        return wxString();
    // Cells are stored row by row: row 2, column 1 sits at 2 * kColCount + 1.
    const std::size_t i = static_cast<std::size_t>(row) * kColCount + static_cast<std::size_t>(col);
    // A cell may be asked for before ModelRebuilt has sized the cache; the slots added here start
    // as not converted.
    if (i >= m_texts.size()) {
        m_texts.resize(static_cast<std::size_t>(m_model.RowCount()) * kColCount);
        m_textValid.resize(m_texts.size(), 0);
    }
    if (!m_textValid[i]) {
        m_texts[i] = ToWx(m_model.Cell(row, col).text);
        m_textValid[i] = 1;
    }
    return m_texts[i];
}

void CConditionGridTable::SetValue(int, int, const wxString&)
{
    // The grid shows the model; edits reach it through the end handler.
}

bool CConditionGridTable::IsEmptyCell(int row, int col)
{
    return !m_model.IsValidCell(row, col) || m_model.Cell(row, col).text.empty();
}

wxString CConditionGridTable::GetColLabelValue(int col)
{
    return col >= 0 && col < kColCount ? ToWx(m_model.Title(col)) : wxString();
}

bool CConditionGridTable::CanGetValueAs(int row, int col, const wxString& typeName)
{
    if (typeName == wxGRID_VALUE_BOOL)
        return m_model.IsValidCell(row, col) && m_model.Cell(row, col).kind == CellKind::Check;
    return typeName == wxGRID_VALUE_STRING;
}

bool CConditionGridTable::GetValueAsBool(int row, int col)
{
    return m_model.IsValidCell(row, col) && m_model.Cell(row, col).checked;
}

// Packs what MakeAttr reads from the cell into 53 bits, so equal keys can share one attribute. A
// further property used in MakeAttr needs its own bits here. The text colour takes one bit, black
// or not.
std::uint64_t CConditionGridTable::AttrKey(int row, int col) const
{
    const SCell& c = m_model.Cell(row, col);
    std::uint64_t k = m_model.Row(row).background & 0xFFFFFFu;
    k = (k << 1) | (c.textColour == kBlack ? 0u : 1u);
    k = (k << 2) | static_cast<std::uint64_t>(c.align);
    k = (k << 2) | static_cast<std::uint64_t>(c.kind);
    k = (k << 1) | (c.readOnly ? 1u : 0u);
    k = (k << 3) | static_cast<std::uint64_t>(c.editMode & 7);
    // Adding 1 turns an index of -1 into 0 instead of a field full of ones; list 3 is stored as 4.
    k = (k << 20) | (static_cast<std::uint64_t>(c.choices + 1) & 0xFFFFFu);
    return k;
}

wxGridCellEditor* CConditionGridTable::TextEditor(int mode, int align)
{
    // Mode 2 with wxALIGN_RIGHT (0x200) gives 32 + 512 = 544.
    const int key = mode * 16 + align;
    auto it = m_textEditors.find(key);
    if (it == m_textEditors.end())
        it = m_textEditors.emplace(key, new CGridCellEdit(mode, align, m_onEnd)).first;
    // This reference goes to the caller and on to SetEditor, which takes it over; the map keeps
    // its own.
    it->second->IncRef();
    return it->second;
}

wxGridCellEditor* CConditionGridTable::ComboEditor(int choices)
{
    auto it = m_comboEditors.find(choices);
    if (it == m_comboEditors.end()) {
        wxArrayString list;
        // An index outside the model's lists gives an empty drop-down, cached like the others.
        if (choices >= 0 && choices < static_cast<int>(m_model.ChoiceLists().size()))
            for (const std::string& s : m_model.ChoiceLists()[static_cast<std::size_t>(choices)])
                list.Add(ToWx(s));
        it = m_comboEditors.emplace(choices, new CGridCellCombo(list, m_onEnd)).first;
    }
    it->second->IncRef();
    return it->second;
}

wxGridCellAttr* CConditionGridTable::MakeAttr(int row, int col)
{
    const SCell& c = m_model.Cell(row, col);
    auto* attr = new wxGridCellAttr;
    attr->SetBackgroundColour(Rgb(m_model.Row(row).background));
    attr->SetTextColour(Rgb(c.textColour));
    attr->SetAlignment(WxAlign(c.align), wxALIGN_CENTRE);
    attr->SetReadOnly(c.readOnly);
    // Otherwise wxGrid would let a long text run on into empty cells beside it.
    attr->SetOverflow(false);
    if (c.kind == CellKind::Check) {
        m_check->IncRef();
        attr->SetRenderer(m_check);
    } else if (c.kind == CellKind::Image) {
        m_image->IncRef();
        attr->SetRenderer(m_image);
    }
    if (!c.readOnly) {
        if (c.kind == CellKind::Choice)
            attr->SetEditor(ComboEditor(c.choices));
        else if (c.kind == CellKind::Text)
            attr->SetEditor(TextEditor(c.editMode, WxAlign(c.align)));
    }
    return attr;
}

wxGridCellAttr* CConditionGridTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind)
{
    if (!m_model.IsValidCell(row, col))
        return nullptr;
    // The drop cell gets an attribute of its own, since writing the highlight into a cached one
    // would colour each cell with the same key.
    if (row == m_dropRow && col == m_dropCol) {
        wxGridCellAttr* attr = MakeAttr(row, col);   // the caller's reference
        attr->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        attr->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        return attr;
    }
    const std::uint64_t key = AttrKey(row, col);
    auto it = m_attrs.find(key);
    if (it == m_attrs.end())
        it = m_attrs.emplace(key, MakeAttr(row, col)).first;
    // The grid releases the attribute after use, so it must get a reference besides the one in the
    // map.
    it->second->IncRef();
    return it->second;
}

void CConditionGridTable::ModelRebuilt(int oldRows)
{
    ClearAttrs();
    m_texts.assign(static_cast<std::size_t>(m_model.RowCount()) * kColCount, wxString());
    m_textValid.assign(m_texts.size(), 0);
    wxGrid* grid = GetView();
    if (!grid)
        return;
    const int rows = m_model.RowCount();
    // The change is announced at the end of the table: going from 10 rows to 7 reports 3 rows
    // deleted at 7, going from 7 to 10 reports 3 appended. An equal count sends no message.
    if (rows < oldRows) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, oldRows - rows);
        grid->ProcessTableMessage(msg);
    } else if (rows > oldRows) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - oldRows);
        grid->ProcessTableMessage(msg);
    }
}

// Marks the texts as stale, and GetValue converts them at the next request. Attributes need no
// reset, because a changed look leads to another key. The cache must already match the row count,
// which ModelRebuilt sees to.
void CConditionGridTable::RowsChanged(const std::vector<int>& rows)
{
    for (int r : rows)
        if (r >= 0 && r < m_model.RowCount())
            for (int c = 0; c < kColCount; ++c)
                m_textValid[static_cast<std::size_t>(r) * kColCount + static_cast<std::size_t>(c)] = 0;
}
