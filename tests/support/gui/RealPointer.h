// The X server's own pointer and keyboard, moved and pressed as a user does (XTest,
// through wxUIActionSimulator): an event goes to whatever window lies under the pointer
// or has the focus, as it would for a user, not to a handler the test picked.
//
// Only where no other test's window can be hit: a program on a desktop of its own
// (tests/support/gui/OwnDesktop.h), or one whose tests run one at a time.
#pragma once

#include "tests/support/gui/GuiTest.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>

class wxWindow;

namespace guitest {

// Runs events until pred holds (true) or ms milliseconds have passed (false).
bool PumpUntil(const std::function<bool()>& pred, int ms = 3000);

// The screen position of a point of a window's client area.
wxPoint ScreenPoint(wxWindow* window, const wxPoint& client);
// The window that the pointer is over, as the toolkit sees it (nullptr: none of ours).
wxWindow* WindowUnderPointer();

class CRealPointer {
public:
    // Moves the pointer to a screen point in a few steps (as a hand does) and runs the
    // events until the toolkit has seen it there.
    void MoveTo(const wxPoint& screen, int steps = 1);
    void Press();
    void Release();
    // Moves there, then presses and releases the left button.
    void Click(const wxPoint& screen);
    void DoubleClick(const wxPoint& screen);
    // Presses at `from`, moves to `to` in `steps` steps with the button down, releases.
    void Drag(const wxPoint& from, const wxPoint& to, int steps = 8);
    // Keys of the keyboard: a key with modifiers (wxMOD_...), and a text typed.
    void Key(int keycode, int modifiers = 0);
    void Type(const wxString& text);
    // The window that has the keyboard focus, waited for (false when it does not get it).
    static bool WaitForFocus(wxWindow* window, int ms = 3000);

private:
    wxPoint m_at{-1, -1};
};

} // namespace guitest
