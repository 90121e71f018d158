// The channel grid of the condition view: 20 columns, one row per channel of the
// current condition (then the calculated channels), built from the grid model by
// FillGrid. Edits start through one dispatcher (double click, a click on the current
// cell, a typed key, F2): calculated rows and the F/V and bridge cells open their
// dialogs, other cells their in-place editor or list. The end of every edit, the ON and
// MON boxes and the dialogs' results change the conditions through the model, and the
// grid shows the rebuilt rows.
//
// The grid has its own clipboard of channel conditions (Cut, Copy, Paste, also by
// Ctrl+X/C/V), takes materials dragged from the material view into its Material_ID
// column, and draws the header of its printed pages.
#pragma once

#include "editor/CGridCellEdit.h"
#include "editor/logic/CGridClipboard.h"
#include "editor/logic/ConditionGridEdit.h"
#include "editor/logic/ConditionGridModel.h"

#include <wx/grid.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CConditionGridTable;
class CMaterialItem;
class wxImageList;

// What the grid needs from the view and its document.
class IConditionGridHost {
public:
    virtual ~IConditionGridHost() = default;
    // The conditions, the current one and the settings the cells depend on.
    virtual condgrid::SGridInput GridInput() const = 0;
    virtual bool IsAcquiring() const = 0;
    // Every applied edit sets the document's modified flag.
    virtual void SetDocModified() = 0;
    // An update hint to the document's other views.
    virtual void SendHint(int hint) = 0;
    // The materials selected in the document's material view, in table order.
    virtual std::vector<const CMaterialItem*> SelectedMaterials() const { return {}; }
    // Whether a drag's source is the document's own material view.
    virtual bool IsMaterialSource(const void* /*source*/) const { return false; }
};

class CMyGridCtrl : public wxGrid {
public:
    static constexpr int kGridId = 2000;

    CMyGridCtrl(wxWindow* parent, IConditionGridHost* host, wxWindowID id = kGridId);
    ~CMyGridCtrl() override;
    // The host is going: the grid reaches nothing any more.
    void DetachHost() { m_host = nullptr; }

    // Rebuilds the whole grid from the current condition and sizes the columns.
    void FillGrid();
    // Columns 10 and 12 from their texts (red when equal).
    void MarkEqualPhyValues();
    // Hint 3 and hint 7: the MON boxes and the balance column from the channels.
    void RefreshMonitorChecks();
    void RefreshBalance();

    // One entry for every way an edit starts. key: a character, a key code (WXK_...) or
    // gridcell::kStartMouse.
    void RequestEdit(int row, int col, int key);
    // The end of an in-place edit or list with its final text.
    void OnEndEditCell(int row, int col, const wxString& text, int lastKey);
    // A check box was toggled to state by the user.
    void OnCheckChanged(int row, int col, bool state);
    // A press at a logical point of the grid window: the acquisition lock, the check
    // boxes and the click on the current cell. False when the press is refused.
    bool PressAt(int row, int col, const wxPoint& logical);

    // Selection: a cell counts as selected when it is in a selected block, or when
    // nothing is selected and it is the cursor cell.
    bool IsCellSelected(int row, int col) const;
    std::vector<int> SelectedRowsInCol(int col) const;
    int SelectedCellCount() const;
    // The bounding range of the selection, or the cursor cell; false when there is none.
    bool GetSelectedRange(int& top, int& left, int& bottom, int& right) const;

    // The open in-place text editor (nullptr when none is open or it is a list).
    CGridCellEdit* GetOpenTextEditor() const;

    // ---- the grid's clipboard ----
    // The selection's bounding range, or the cursor cell; invalid when there is neither.
    condgrid::SCellRange SelectedRange() const;
    // Whether the commands are offered now (never while an acquisition runs).
    bool CanCopy() const;
    bool CanCut() const;
    bool CanPaste() const;
    void OnEditCopy();
    void OnEditCut();
    // Beeps when there is nothing to paste or no selection.
    void OnEditPaste();
    const condgrid::CGridClipboard& Clipboard() const { return m_clipboard; }

    // ---- materials dragged from the material view (points of the grid window) ----
    // Whether a drop at the point is offered; the offered cell is highlighted.
    bool MaterialDragOver(const wxPoint& pos, const void* source);
    void MaterialDragLeave();
    // Drops the material view's selected materials at the point; false when refused.
    bool DropMaterials(const wxPoint& pos, const void* source);
    // The cell at a point of the grid window (-1, -1 for none).
    wxGridCellCoords CellAtWindowPoint(const wxPoint& pos) const;

    // ---- printing ----
    // The page header inside page (logical units of dc): the document title centred and
    // the program's title on the right in bold over two lines, a rule, and the current
    // condition's four lines, in the printing font.
    void PrintHeader(wxDC& dc, const wxRect& page, const wxString& docTitle) const;
    // The font the printed page uses (the cells' font).
    wxFont PrintFont() const;
    // Of every column: its widest text on dc (the title in the label font, the cells in
    // the cell font) and its widest cell text on the screen. Each distinct text is
    // measured once; the widths are kept for the next printout until a text, a font or
    // the DC's text metrics change.
    struct SColumnTextWidths {
        int printed = 0;
        int screen = 0;
    };
    const std::vector<SColumnTextWidths>& ColumnTextWidths(wxDC& dc);
    // While set, the grid draws for a printed page (titles in their colour).
    void SetPrinting(bool printing) { m_printing = printing; }
    bool IsPrinting() const { return m_printing; }

    const condgrid::CConditionGridModel& Model() const { return m_model; }
    condgrid::CConditionGridModel& Model() { return m_model; }
    const wxImageList* GetImageList() const { return m_images.get(); }
    // Pixel width a text takes in the cell font (cached per text).
    int TextWidth(const std::string& text);

private:
    void OnGridLeftDown(wxMouseEvent& event);
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellLeftDClick(wxGridEvent& event);
    void OnEditorHidden(wxGridEvent& event);
    // Destroys the closed editor window of a cell (see the definition).
    void ReleaseEditor(int row, int col);
    void OnEditorShown(wxGridEvent& event);
    void OnGridChar(wxKeyEvent& event);
    void OnGridKeyDown(wxKeyEvent& event);

    void OpenChannelDialog(int row, int col);
    void SelectRange(const condgrid::SCellRange& range);
    void ShowDropHighlight(int row, int col);
    void RefreshRows(const std::vector<int>& rows);
    void SizeColumns();
    // Widens the columns whose texts became wider (after a paste or a drop).
    void WidenColumns(int first, int last);

    IConditionGridHost* m_host;
    condgrid::CConditionGridModel m_model;
    std::unique_ptr<wxImageList> m_images;
    CConditionGridTable* m_table = nullptr;   // owned by the grid
    bool m_inRequest = false;                 // an edit start of the dispatcher
    bool m_dialogPending = false;
    std::unordered_map<std::string, int> m_widths;
    condgrid::CGridClipboard m_clipboard;
    wxGridCellCoords m_dropCell{-1, -1};      // highlighted during a material drag
    bool m_printing = false;
    // What the column text widths were measured for: the model's texts, the fonts and
    // the DC's text metrics.
    struct SPrintMetrics {
        std::uint64_t textVersion = 0;
        wxString dcClass, cellFont, labelFont;
        wxSize ppi, cellProbe, labelProbe;
        double scale[4] = {0, 0, 0, 0};
        bool operator==(const SPrintMetrics&) const = default;
    };
    std::optional<SPrintMetrics> m_printMetrics;
    std::vector<SColumnTextWidths> m_printWidths;
};
