/*
 * Filters what can be typed into two text controls by handling the character event before the
 * native control acts on it. A key that passes is skipped, so the control goes on to insert it;
 * any other key is consumed by returning without Skip. Both filters share the key helpers here and
 * leave the choice of characters to the listctrl predicates.
 */
#include "editor/CNumEdit.h"

#include "editor/logic/ListCtrlLogic.h"

namespace {

// Control keys that move the caret or edit without typing a character pass on.
bool IsNavigationKey(const wxKeyEvent& event)
{
    // With Ctrl or Alt down the key passes whatever it is, so shortcuts such as Ctrl+V reach the
    // control.
    int key = event.GetKeyCode();
    if (event.ControlDown() || event.AltDown())
        return true;
    return key == WXK_TAB || key == WXK_DELETE || key == WXK_LEFT || key == WXK_RIGHT ||
           key == WXK_HOME || key == WXK_END || key == WXK_UP || key == WXK_DOWN;
}

int TypedChar(const wxKeyEvent& event)
{
    // GetUnicodeKey gives WXK_NONE for a key without a character; the key code then stands in.
    int ch = event.GetUnicodeKey();
    if (ch == WXK_NONE)
        ch = event.GetKeyCode();
    if (ch == WXK_BACK)
        ch = '\b';
    return ch;
}

} // namespace

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                   const wxSize& size, long style)
{
    Create(parent, id, value, pos, size, style);
}

bool CNumEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                      const wxSize& size, long style)
{
    if (!wxTextCtrl::Create(parent, id, value, pos, size, style))
        return false;
    Bind(wxEVT_CHAR, &CNumEdit::OnChar, this);
    return true;
}

void CNumEdit::OnChar(wxKeyEvent& event)
{
    if (IsNavigationKey(event) || listctrl::IsNumEditChar(TypedChar(event)))
        event.Skip();
}

CDigitEdit::CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style)
{
    Create(parent, id, value, pos, size, style);
}

bool CDigitEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                        const wxSize& size, long style)
{
    // Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER, and OnEnter would not
    // run.
    if (!wxTextCtrl::Create(parent, id, value, pos, size, style | wxTE_PROCESS_ENTER))
        return false;
    Bind(wxEVT_CHAR, &CDigitEdit::OnChar, this);
    Bind(wxEVT_TEXT_ENTER, &CDigitEdit::OnEnter, this);
    return true;
}

void CDigitEdit::OnChar(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        Navigate();   // ends the input; the default button is not pressed
        return;
    }
    if (IsNavigationKey(event) || listctrl::IsDigitEditChar(TypedChar(event)))
        event.Skip();
}

void CDigitEdit::OnEnter(wxCommandEvent&)
{
    Navigate();
}
