/*
 * Provides two in-place cell editors, a text control filtered by mode and a drop-down list, which
 * report their result to an end handler. BeginEdit remembers the starting text and arms the
 * editor. In the text editor, ending keys go through Finish, which closes the control and then
 * moves the grid cursor. EndEdit calls the handler at most once per armed edit, with the text and
 * the ending key. Without a handler the drop-down writes to the table in wxGrid's usual way,
 * through EndEdit and ApplyEdit.
 */
#include "editor/CGridCellEdit.h"

#include "editor/ToolkitLayout.h"

#include "editor/logic/GridCellLogic.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The starting key in the terms of the start rules.
int StartKeyOf(int wxKey)
{
    // Keypad keys are folded into their main counterparts; a key not listed, such as a letter,
    // passes unchanged.
    switch (wxKey) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: return gridcell::kKeyPageUp;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: return gridcell::kKeyPageDown;
    case WXK_END:
    case WXK_NUMPAD_END: return gridcell::kKeyEnd;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: return gridcell::kKeyHome;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: return gridcell::kKeyLeft;
    case WXK_UP:
    case WXK_NUMPAD_UP: return gridcell::kKeyUp;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: return gridcell::kKeyRight;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return gridcell::kKeyDown;
    case WXK_NUMPAD_ENTER: return gridcell::kKeyEnter;
    default: return wxKey;
    }
}

// Keys that can end the edit and move the grid cursor. Home and End are not among them, so they go
// on to the text control.
bool IsNavigationKey(int key)
{
    switch (key) {
    case WXK_UP:
    case WXK_DOWN:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN: return true;
    default: return false;
    }
}

long AlignmentStyle(int alignment)
{
    // Flags are tested by bit because wxALIGN_CENTRE also carries the vertical flag; without a
    // horizontal flag the text is left-aligned.
    if (alignment & wxALIGN_RIGHT)
        return wxTE_RIGHT;
    if (alignment & wxALIGN_CENTRE_HORIZONTAL)
        return wxTE_CENTRE;
    return wxTE_LEFT;
}

// Characters that reached the control without a key (a paste) are removed where the text
// changed.
wxString Strip(int mode, const wxString& start, const wxString& text)
{
    // An untouched text is returned as it is, so characters the mode would refuse survive when
    // they were in the cell before.
    if (!gridcell::IsFilteredMode(mode) || text == start)
        return text;
    const wxScopedCharBuffer a = start.utf8_str();
    const wxScopedCharBuffer b = text.utf8_str();
    return wxString::FromUTF8(gridcell::StripDisallowedEdit(mode, std::string(a.data(), a.length()),
                                                            std::string(b.data(), b.length())));
}

// Drops the focus loss of a hidden control (see the header); others go on to the grid.
void IgnoreLateFocusLoss(wxEvtHandler* keys, wxWindow* control)
{
    keys->Bind(wxEVT_KILL_FOCUS, [control](wxFocusEvent& event) {
        // The event can arrive when the edit is already over. Returning without Skip keeps it from
        // the grid's own handler, which would treat it as the end of an edit.
        if (control && !control->IsShown())
            return;
        event.Skip();
    });
}

} // namespace

// ---- CGridCellEdit -------------------------------------------------------------------------

CGridCellEdit::CGridCellEdit(int mode, int alignment, GridEditEndFn onEnd)
    : m_mode(mode), m_alignment(alignment), m_onEnd(std::move(onEnd))
{
}

wxGridCellEditor* CGridCellEdit::Clone() const
{
    return new CGridCellEdit(m_mode, m_alignment, m_onEnd);
}

void CGridCellEdit::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler)
{
    DoCreate(parent, id, evtHandler, AlignmentStyle(m_alignment));
    // Ahead of the grid's own key handling of the control.
    wxEvtHandler* keys = evtHandler ? evtHandler : Text();
    // The base class pushes evtHandler onto the control, so it sees the keys first; without one
    // they are bound on the control itself.
    keys->Bind(wxEVT_KEY_DOWN, &CGridCellEdit::OnKeyDown, this);
    keys->Bind(wxEVT_CHAR, &CGridCellEdit::OnChar, this);
    IgnoreLateFocusLoss(keys, Text());
}

void CGridCellEdit::BeginEdit(int row, int col, wxGrid* grid)
{
    m_grid = grid;
    m_row = row;
    m_col = col;
    wxGridCellTextEditor::BeginEdit(row, col, grid);
    // Read after the base class has put the cell's text into the control. Escape restores this
    // text, and Strip compares against it.
    m_startText = Text()->GetValue();
    m_lastKey = 0;
    m_exitOnArrows = true;
    // Allows one call of the end handler; EndEdit clears it.
    m_armed = true;
}

bool CGridCellEdit::IsAcceptedKey(wxKeyEvent& event)
{
    return wxGridCellTextEditor::IsAcceptedKey(event);
}

void CGridCellEdit::StartingKey(wxKeyEvent& event)
{
    int key = event.GetUnicodeKey();
    // Keys without a character, such as Home or F2, are known by their key code alone.
    if (key == WXK_NONE)
        key = event.GetKeyCode();
    Start(key);
}

void CGridCellEdit::StartingClick()
{
    Start(gridcell::kStartMouse);
}

void CGridCellEdit::Start(int key)
{
    wxTextCtrl* text = Text();
    if (!text)
        return;
    const int start = key == gridcell::kStartMouse ? key : StartKeyOf(key);
    // An edit begun by mouse keeps the arrow keys for the caret; one begun by a key lets them
    // leave the cell.
    m_exitOnArrows = start != gridcell::kStartMouse;
    switch (gridcell::ClassifyStartKey(start)) {
    case gridcell::StartAction::CaretAtEnd:
        text->SetSelection(text->GetLastPosition(), text->GetLastPosition());
        text->SetInsertionPointEnd();
        break;
    case gridcell::StartAction::CaretAtEndBackspace:
        text->SetSelection(text->GetLastPosition(), text->GetLastPosition());
        text->SetInsertionPointEnd();
        // Takes off the last character, so "abc" opens as "ab".
        TypeChar('\b', false, false);
        break;
    case gridcell::StartAction::SelectAll: text->SelectAll(); break;
    case gridcell::StartAction::SelectAllAndType:
        // With everything selected, the typed character replaces the old text; one that TypeChar
        // refuses leaves the text in place and selected.
        text->SelectAll();
        TypeChar(key, false, false);
        break;
    }
}

// Applies one character in place of the control's own handling. Clipboard combinations and
// Backspace come before the mode's filter, which would otherwise have to know them.
void CGridCellEdit::TypeChar(int ch, bool ctrl, bool alt)
{
    wxTextCtrl* text = Text();
    if (!text || alt)
        return;   // Alt combinations are swallowed
    const int upper = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
    // Ctrl+X may arrive as control character 24, X being the 24th letter, or as the letter with
    // Ctrl held. The same goes for 3 with C and 22 with V.
    if (ch == 24 || (ctrl && upper == 'X')) {
        ClipboardCommand(wxID_CUT);
        return;
    }
    if (ch == 3 || (ctrl && upper == 'C')) {
        ClipboardCommand(wxID_COPY);
        return;
    }
    if (ch == 22 || (ctrl && upper == 'V')) {
        ClipboardCommand(wxID_PASTE);
        return;
    }
    if (ch == '\b') {
        long from = 0, to = 0;
        text->GetSelection(&from, &to);
        if (from != to) {
            text->Remove(from, to);
        } else {
            const long pos = text->GetInsertionPoint();
            if (pos > 0)
                text->Remove(pos - 1, pos);
        }
        return;
    }
    // Other Ctrl combinations insert nothing, and the mode decides on the rest.
    if (ctrl || !gridcell::AcceptChar(m_mode, ch))
        return;
    if (ch < 0x20 || ch == 0x7F)
        return;   // other control characters insert nothing
    text->WriteText(wxString(wxUniChar(static_cast<unsigned>(ch))));
    Widen();
}

bool CGridCellEdit::ClipboardCommand(int id)
{
    wxTextCtrl* text = Text();
    // Filtered modes have no clipboard keys, not even copy; TypeChar drops the key whatever is
    // returned.
    if (!text || gridcell::IsFilteredMode(m_mode))
        return false;
    switch (id) {
    case wxID_CUT: text->Cut(); break;
    case wxID_COPY: text->Copy(); break;
    case wxID_PASTE:
        text->Paste();
        Widen();
        break;
    default: return false;
    }
    return true;
}

void CGridCellEdit::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    switch (key) {
    case WXK_ESCAPE:
        // The old text is put back before Finish, so the end handler gets it together with
        // WXK_ESCAPE.
        if (Text())
            Text()->ChangeValue(m_startText);
        Finish(WXK_ESCAPE, false);
        return;
    case WXK_TAB: Finish(WXK_TAB, event.ShiftDown()); return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: Finish(WXK_RETURN, false); return;
    default: break;
    }
    // After starting with "5", Right ends the edit and moves to the next cell; after a mouse start
    // it moves the caret, unless Ctrl is held.
    if (IsNavigationKey(key) && (m_exitOnArrows || event.ControlDown())) {
        Finish(key, false);
        return;
    }
    event.Skip();
}

void CGridCellEdit::OnChar(wxKeyEvent& event)
{
    int ch = event.GetUnicodeKey();
    if (ch == WXK_NONE) {
        event.Skip();   // keys without a character: caret movement, Delete
        return;
    }
    // Catches ending keys that arrive only as characters. Those taken by OnKeyDown were not
    // skipped, so they do not come a second time.
    switch (ch) {
    case WXK_ESCAPE:
        if (Text())
            Text()->ChangeValue(m_startText);
        Finish(WXK_ESCAPE, false);
        return;
    case WXK_TAB: Finish(WXK_TAB, event.ShiftDown()); return;
    case WXK_RETURN: Finish(WXK_RETURN, false); return;
    default: break;
    }
    const bool ctrl = event.ControlDown();
    const int upper = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
    const bool clipboard = ch == 3 || ch == 22 || ch == 24 || (ctrl && (upper == 'X' || upper == 'C' || upper == 'V'));
    // Clipboard combinations stay out of this branch, so that TypeChar handles them and widens the
    // control after a paste.
    if (!clipboard && !event.AltDown() && !gridcell::IsFilteredMode(m_mode) && ((ch < 0x20 && ch != '\b') || ctrl)) {
        event.Skip();   // mode 0: the control's own shortcuts
        return;
    }
    // The event is not skipped, or the control would insert the character once more.
    TypeChar(ch, ctrl, event.AltDown());
}

// Closes the edit and then moves the cursor, so the result is delivered for the old cell before
// another becomes current. The end handler runs during the close; after it, only the local grid
// pointer and the arguments are used.
void CGridCellEdit::Finish(int key, bool shift)
{
    // Set before the close, because closing runs EndEdit, which passes it on.
    m_lastKey = key;
    wxGrid* grid = m_grid;
    if (!grid)
        return;
    grid->DisableCellEditControl();   // the focus returns to the grid
    // Enter and Escape match no case, so the cursor stays where it is.
    switch (key) {
    case WXK_TAB:
        if (shift)
            grid->MoveCursorLeft(false);
        else
            grid->MoveCursorRight(false);
        break;
    case WXK_UP:
    case WXK_NUMPAD_UP: grid->MoveCursorUp(false); break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: grid->MoveCursorDown(false); break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: grid->MoveCursorLeft(false); break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: grid->MoveCursorRight(false); break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: grid->MovePageUp(); break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: grid->MovePageDown(); break;
    default: break;
    }
}

// Lets the control grow with its text over the cells to its right; it does not shrink again during
// the edit.
void CGridCellEdit::Widen()
{
    wxTextCtrl* text = Text();
    wxWindow* parent = text ? text->GetParent() : nullptr;
    if (!parent)
        return;
    const int wanted = text->GetTextExtent(text->GetValue() + "  ").x;
    const wxRect r = text->GetRect();
    if (wanted <= r.width)
        return;
    // Stops at the parent's right edge: a text needing 300 in a control at x 250, inside a parent
    // 400 wide, gets 150.
    const int width = std::min(wanted, parent->GetClientSize().x - r.x);
    if (width > r.width)
        text->SetSize(r.x, r.y, width, r.height);
}

bool CGridCellEdit::EndEdit(int row, int col, const wxGrid*, const wxString&, wxString*)
{
    const wxString text = Strip(m_mode, m_startText, Text() ? Text()->GetValue() : m_startText);
    if (m_armed) {
        // Disarmed before the call, so a further EndEdit, even one caused by the handler, reports
        // nothing.
        m_armed = false;
        if (m_onEnd)
            m_onEnd(row, col, text, m_lastKey);
    }
    return false;   // the end handler updates the table
}

// Empty because EndEdit returns false, after which wxGrid has no value to apply.
void CGridCellEdit::ApplyEdit(int, int, wxGrid*)
{
}

// ---- CGridCellCombo ---------------------------------------------------------------------------

CGridCellCombo::CGridCellCombo(const wxArrayString& choices, GridEditEndFn onEnd)
    : m_choices(choices), m_onEnd(std::move(onEnd))
{
}

wxGridCellEditor* CGridCellCombo::Clone() const
{
    return new CGridCellCombo(m_choices, m_onEnd);
}

wxChoice* CGridCellCombo::GetList() const
{
    // Create stores a wxChoice here, so the cast holds; before that the result is null.
    return static_cast<wxChoice*>(m_control);
}

void CGridCellCombo::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler)
{
    auto* list = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, m_choices);
    // Must be set before the base class Create, which pushes the event handler onto this control.
    m_control = list;
    wxGridCellEditor::Create(parent, id, evtHandler);
    IgnoreLateFocusLoss(evtHandler ? evtHandler : list, list);
}

void CGridCellCombo::SetSize(const wxRect& rect)
{
    // The list is never lower than the toolkit draws it, and never narrower than its
    // longest entry with the button beside it (it may reach over the next cells while it
    // is open); it is centred on the cell's height.
    m_cellRect = rect;
    // The cell's own rectangle is kept, not the enlarged one, so BeginEdit can repeat the
    // calculation from the same start.
    wxRect r = rect;
    const wxSize best = m_control ? m_control->GetBestSize() : r.GetSize();
    // For a cell 20 high and a list needing 26, the top moves up by 3 and the height becomes 26.
    if (best.y > r.height) {
        r.y -= (best.y - r.height) / 2;
        r.height = best.y;
    }
    r.width = std::max(r.width, best.x);
    wxGridCellEditor::SetSize(r);
    ApplyToolkitLayout(m_control);
}

void CGridCellCombo::BeginEdit(int row, int col, wxGrid* grid)
{
    m_grid = grid;
    m_startText = grid->GetTable()->GetValue(row, col);
    m_value = m_startText;
    m_escaped = false;
    m_armed = true;
    if (wxChoice* list = GetList()) {
        // A text the list does not offer is shown as its first entry while the list is
        // open: the control shows the cell's text, and the entry under the pointer when
        // the list drops down is that text, whose choice changes nothing.
        list->Set(m_choices);
        // The search is case-sensitive, so a text differing only in case counts as not offered.
        int at = list->FindString(m_startText, true);
        if (at == wxNOT_FOUND && !m_startText.empty())
            at = list->Insert(m_startText, 0);
        // An empty text that is not in the list leaves nothing selected, and FinalText then
        // returns the starting text.
        list->SetSelection(at);
        // The width the longest entry needs, now that the entries are known.
        list->InvalidateBestSize();
        // Repeated because the best width may have changed; skipped while no cell rectangle is
        // known.
        if (!m_cellRect.IsEmpty())
            SetSize(m_cellRect);
        list->SetFocus();
    }
}

void CGridCellCombo::Reset()
{
    // From here on FinalText ignores the selection, and EndEdit reports WXK_ESCAPE.
    m_escaped = true;
    if (wxChoice* list = GetList())
        list->SetSelection(list->FindString(m_startText, true));
}

wxString CGridCellCombo::FinalText() const
{
    const wxChoice* list = GetList();
    if (m_escaped || !list || list->GetSelection() == wxNOT_FOUND)
        return m_startText;
    return list->GetString(static_cast<unsigned>(list->GetSelection()));
}

wxString CGridCellCombo::GetValue() const
{
    return FinalText();
}

bool CGridCellCombo::EndEdit(int row, int col, const wxGrid*, const wxString& oldval, wxString* newval)
{
    const wxString text = FinalText();
    const bool armed = m_armed;
    m_armed = false;
    if (m_onEnd) {
        // The handler is told even when the text has not changed, and can tell an abandoned edit
        // by the key.
        if (armed)
            m_onEnd(row, col, text, m_escaped ? WXK_ESCAPE : 0);
        return false;   // the end handler updates the table
    }
    // Without a handler, wxGrid's own rule applies: true means a changed text, which m_value keeps
    // for ApplyEdit.
    if (!armed || text == oldval)
        return false;
    m_value = text;
    if (newval)
        *newval = text;
    return true;
}

void CGridCellCombo::ApplyEdit(int row, int col, wxGrid* grid)
{
    // wxGrid calls this after EndEdit has returned true, which happens only without an end
    // handler.
    if (!m_onEnd && grid)
        grid->GetTable()->SetValue(row, col, m_value);
}
