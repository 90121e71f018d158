/*
 * Reaches past wxWidgets to GTK for two things: whether a window is really mapped, and which
 * window holds the modal input. Each group of functions is looked up once, on first use, in a
 * static object, and the callers check the pointers before using them. For a modal window over
 * another, ModalInputHolder() is asked first, its result goes to TakeModalInput() before the
 * window is shown, and ReleaseModalInput() ends it.
 */
#include "model/ui/WindowStacking.h"

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/dynlib.h>
#include <wx/toplevel.h>

namespace {

// The toolkit's own view of a window: GTK 3 keeps a window "withdrawn" until the X server
// has mapped it, which with a window manager happens only once the manager took it. The
// functions are looked up in the toolkit libraries the program runs with.
using FnGetWindow = void* (*)(void*);
using FnGetState = int (*)(void*);
constexpr int kGdkWindowStateWithdrawn = 1;

struct SGdkWindowState {
    FnGetWindow getWindow = nullptr;
    FnGetState getState = nullptr;
    SGdkWindowState()
    {
        wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
        wxDynamicLibrary gdk("libgdk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
        // With either library missing both pointers stay null, and IsMappedOnScreen() relies on
        // IsShown() alone.
        if (gtk.IsLoaded() && gdk.IsLoaded()) {
            getWindow = reinterpret_cast<FnGetWindow>(gtk.GetSymbol("gtk_widget_get_window"));
            getState = reinterpret_cast<FnGetState>(gdk.GetSymbol("gdk_window_get_state"));
        }
        // The libraries stay loaded with the program: the handles are not closed.
        gtk.Detach();
        gdk.Detach();
    }
};

const SGdkWindowState& GdkWindowState()
{
    static const SGdkWindowState state;
    return state;
}

// The toolkit's modal grab and transient windows.
using FnGrabCurrent = void* (*)();
using FnToplevel = void* (*)(void*);
using FnSetTransient = void (*)(void*, void*);
using FnSetModal = void (*)(void*, int);

struct SGtkModal {
    FnGrabCurrent grabCurrent = nullptr;
    FnToplevel toplevel = nullptr;
    FnSetTransient setTransient = nullptr;
    FnSetModal setModal = nullptr;
    SGtkModal()
    {
        wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
        if (gtk.IsLoaded()) {
            grabCurrent = reinterpret_cast<FnGrabCurrent>(gtk.GetSymbol("gtk_grab_get_current"));
            toplevel = reinterpret_cast<FnToplevel>(gtk.GetSymbol("gtk_widget_get_toplevel"));
            setTransient = reinterpret_cast<FnSetTransient>(gtk.GetSymbol("gtk_window_set_transient_for"));
            setModal = reinterpret_cast<FnSetModal>(gtk.GetSymbol("gtk_window_set_modal"));
        }
        // Without this the destructor would close the handle while the pointers from it live on in
        // the static object.
        gtk.Detach();
    }
    // All four or none: a partly found set is treated like a missing toolkit.
    bool Ok() const { return grabCurrent && toplevel && setTransient && setModal; }
};

const SGtkModal& GtkModal()
{
    static const SGtkModal gtk;
    return gtk;
}

} // namespace

void* ModalInputHolder()
{
    const SGtkModal& gtk = GtkModal();
    if (!gtk.Ok())
        return nullptr;
    void* grab = gtk.grabCurrent();
    // The grab may sit on a widget inside a window, but stacking needs the window itself, hence
    // its top-level.
    return grab ? gtk.toplevel(grab) : nullptr;
}

void TakeModalInput(wxTopLevelWindow* window, void* above)
{
    const SGtkModal& gtk = GtkModal();
    if (!window || !gtk.Ok() || !window->GetHandle())
        return;
    // A window cannot be transient for itself, so its own handle is passed over.
    if (above && above != window->GetHandle())
        gtk.setTransient(window->GetHandle(), above);
    // On a window still hidden this only sets the flag; GTK takes the grab when the window is
    // shown.
    gtk.setModal(window->GetHandle(), 1);
}

void ReleaseModalInput(wxTopLevelWindow* window)
{
    const SGtkModal& gtk = GtkModal();
    if (window && gtk.Ok() && window->GetHandle())
        gtk.setModal(window->GetHandle(), 0);
}

bool IsMappedOnScreen(wxTopLevelWindow* window)
{
    if (!window || !window->IsShown())
        return false;
    const SGdkWindowState& gdk = GdkWindowState();
    if (!gdk.getWindow || !gdk.getState)
        return true;
    void* native = gdk.getWindow(window->GetHandle());
    // Checked before the state is asked, which needs an existing GDK window.
    if (!native)
        return false;   // not realized yet
    // The state is a set of bits, so only the withdrawn bit is tested; a maximized or focused
    // window still counts as mapped.
    return (gdk.getState(native) & kGdkWindowStateWithdrawn) == 0;
}

bool WaitUntilMappedOnScreen(wxTopLevelWindow* window, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!IsMappedOnScreen(window)) {
        // Hiding the window ends the wait early. With a timeout of 0 the state is tested once and
        // no events run.
        if (!window || !window->IsShown() || std::chrono::steady_clock::now() >= end)
            return false;
        // The mapping arrives as an event, so without this the state would not change. The
        // argument true makes a nested call return quietly instead of asserting.
        if (wxTheApp)
            wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void RaiseWhenShown(wxTopLevelWindow* window)
{
    if (!window)
        return;
    window->Bind(wxEVT_SHOW, [window](wxShowEvent& event) {
        event.Skip();
        // Raising is put off until the current event is done, so that the other show handlers run
        // first; by then the window may be hidden again, hence the second test.
        if (event.IsShown())
            window->CallAfter([window] {
                if (window->IsShown())
                    window->Raise();   // also asks the window manager for the focus
            });
    });
}
