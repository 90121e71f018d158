// In-place editors of the program's grids.
//
// CGridCellEdit: a text editor with an edit mode (editor/logic/GridCellLogic.h) that
// filters typed characters, treats the character that started editing by its kind,
// ends on Tab, Enter, Escape (restoring the start text) and, unless started with the
// mouse, on the arrow and paging keys, widens itself while the text grows, and reports
// the end of every edit exactly once, also when nothing changed.
//
// CGridCellCombo: a drop-down list of per-cell choices (nothing else can be typed) that
// reports the end the same way, also when the list closes on the same choice. A cell
// text the list does not offer shows no choice and stays unless one is picked. The edit
// ends with Enter, Tab or a click elsewhere (the grid then has the keyboard again);
// Escape ends it unchanged.
//
// A focus loss of an editor's control that is no longer shown (it comes late, when the
// focus moves on to the next editor) is not taken as the end of the next edit.
//
// Both report to an end handler (row, column, final text, last key); the grid's
// table stays untouched by them (EndEdit returns false), the handler updates it.
#pragma once

#include <wx/grid.h>
#include <wx/generic/grideditors.h>

class wxChoice;

#include <functional>

// The end of an edit: row, column, final text, the key that ended it (0: focus loss or
// a closed list; WXK_ESCAPE, WXK_TAB, WXK_RETURN, arrows, paging keys).
using GridEditEndFn = std::function<void(int row, int col, const wxString& text, int lastKey)>;

class CGridCellEdit : public wxGridCellTextEditor {
public:
    CGridCellEdit(int mode, int alignment, GridEditEndFn onEnd);

    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
    void BeginEdit(int row, int col, wxGrid* grid) override;
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
    void ApplyEdit(int row, int col, wxGrid* grid) override;
    bool IsAcceptedKey(wxKeyEvent& event) override;
    void StartingKey(wxKeyEvent& event) override;
    void StartingClick() override;
    wxGridCellEditor* Clone() const override;

    // How editing began: a key code (gridcell::StartKey values or a character), or
    // gridcell::kStartMouse. Called right after the editor was shown.
    void Start(int key);

    // A typed character as the control receives it (also for key events the program
    // sends itself): filtered, inserted, the control widened.
    void TypeChar(int ch, bool ctrl, bool alt);
    // Cut, copy and paste of the menu or the clipboard keys while editing: done in mode 0,
    // dropped in the filtered modes. False when dropped.
    bool ClipboardCommand(int id);

    int GetMode() const { return m_mode; }
    int GetLastKey() const { return m_lastKey; }
    wxTextCtrl* GetTextCtrl() const { return Text(); }

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    // Ends editing with the key, then moves the grid cursor for the navigation keys.
    void Finish(int key, bool shift);
    void Widen();

    int m_mode;
    int m_alignment;
    GridEditEndFn m_onEnd;
    wxGrid* m_grid = nullptr;
    int m_row = -1, m_col = -1;
    wxString m_startText;
    int m_lastKey = 0;
    bool m_exitOnArrows = false;
    bool m_armed = false;    // one end notification per edit
};

class CGridCellCombo : public wxGridCellEditor {
public:
    // Without an end handler the editor works as the kit's editors do: a changed choice
    // is stored in the cell and reported with the grid's cell-changed event.
    explicit CGridCellCombo(const wxArrayString& choices, GridEditEndFn onEnd = GridEditEndFn());

    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
    void SetSize(const wxRect& rect) override;
    void BeginEdit(int row, int col, wxGrid* grid) override;
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
    void ApplyEdit(int row, int col, wxGrid* grid) override;
    // Escape: the list shows the starting choice again and the edit ends unchanged.
    void Reset() override;
    wxString GetValue() const override;
    wxGridCellEditor* Clone() const override;

    // The drop-down list (nullptr before the editor is created).
    wxChoice* GetList() const;
    // The text the edit ends with: the chosen entry, or the starting text when nothing
    // is chosen (a text the list does not offer) or after Escape.
    wxString FinalText() const;

private:
    wxArrayString m_choices;
    GridEditEndFn m_onEnd;
    wxGrid* m_grid = nullptr;
    wxString m_startText;
    wxString m_value;
    wxRect m_cellRect;   // the cell the grid last placed the list on
    bool m_armed = false;
    bool m_escaped = false;
};
