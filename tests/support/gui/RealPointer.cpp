/*
 * Drives the pointer and keyboard through wxUIActionSimulator and runs the toolkit's events after
 * each action, so that handlers have had time to act before the test looks at the result. Clicks
 * and drags are built from MoveTo, Press and Release; MoveTo remembers its target in m_at as the
 * start of the next move. PumpUntil is the shared wait: it polls a condition while events keep
 * running.
 */
#include "tests/support/gui/RealPointer.h"

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace guitest {

namespace {

// Time for the server's events to reach the toolkit and be handled.
void Settle(int ms = 40) { PumpFor(ms); }

} // namespace

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    // The condition is tested before the clock, so one that already holds gives true even with ms
    // at 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

wxPoint ScreenPoint(wxWindow* window, const wxPoint& client) { return window->ClientToScreen(client); }

wxWindow* WindowUnderPointer()
{
    wxPoint pos;
    return wxFindWindowAtPointer(pos);
}

void CRealPointer::MoveTo(const wxPoint& screen, int steps)
{
    wxUIActionSimulator sim;
    // A negative x marks a pointer not moved yet, whose start is then asked from the system.
    const wxPoint from = m_at.x < 0 ? wxGetMousePosition() : m_at;
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Integer steps whose last one lands exactly on the target: from x 0 to 10 in 4 steps
        // gives 2, 5, 7, 10.
        const wxPoint p(from.x + (screen.x - from.x) * i / steps, from.y + (screen.y - from.y) * i / steps);
        sim.MouseMove(p);
        // A position not reached within a second is not reported; the move simply goes on.
        PumpUntil([p] { return wxGetMousePosition() == p; }, 1000);
        Settle(steps > 1 ? 20 : 40);
    }
    m_at = screen;
}

void CRealPointer::Press()
{
    wxUIActionSimulator().MouseDown();
    Settle();
}

void CRealPointer::Release()
{
    wxUIActionSimulator().MouseUp();
    Settle();
}

void CRealPointer::Click(const wxPoint& screen)
{
    MoveTo(screen);
    Press();
    Release();
}

void CRealPointer::DoubleClick(const wxPoint& screen)
{
    MoveTo(screen);
    wxUIActionSimulator().MouseDblClick();
    Settle(100);
}

void CRealPointer::Drag(const wxPoint& from, const wxPoint& to, int steps)
{
    MoveTo(from);
    Press();
    // The button stays down while each step runs events, so the window under test sees motion with
    // the button held.
    MoveTo(to, steps);
    Release();
    Settle(100);
}

void CRealPointer::Key(int keycode, int modifiers)
{
    wxUIActionSimulator().Char(keycode, modifiers);
    Settle();
}

void CRealPointer::Type(const wxString& text)
{
    wxUIActionSimulator().Text(text.utf8_str());
    Settle();
}

bool CRealPointer::WaitForFocus(wxWindow* window, int ms)
{
    // Only the window itself counts: focus on one of its children does not end the wait.
    return PumpUntil([window] { return wxWindow::FindFocus() == window; }, ms);
}

} // namespace guitest
