// Opens and closes the X display once; Xlib prints its reason on stderr when it cannot.
// And a window moved by the window manager. Kept apart: Xlib's macros clash with the
// program's names.
#include "tests/support/gui/GuiTest.h"

#include <wx/dynlib.h>
#include <wx/window.h>

#ifdef QV_HAVE_XLIB
#include <X11/Xlib.h>
#endif

namespace guitest {

bool ProbeXDisplay()
{
#ifdef QV_HAVE_XLIB
    if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
        return true;
    }
#endif
    return false;
}

bool MoveByWindowManager(wxWindow* window, int x, int y)
{
#ifdef QV_HAVE_XLIB
    // The X window of the toolkit's window, looked up in the libraries the program runs with.
    wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    wxDynamicLibrary gdk("libgdk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    auto getWindow = reinterpret_cast<void* (*)(void*)>(gtk.GetSymbol("gtk_widget_get_window"));
    auto getXid = reinterpret_cast<unsigned long (*)(void*)>(gdk.GetSymbol("gdk_x11_window_get_xid"));
    void* gdkWindow = window && getWindow ? getWindow(window->GetHandle()) : nullptr;
    const unsigned long xid = gdkWindow && getXid ? getXid(gdkWindow) : 0;
    gtk.Detach();
    gdk.Detach();
    Display* display = xid != 0 ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    e.xclient.format = 32;
    // North-west gravity, x and y given, asked for by a pager (a tool of the manager's).
    e.xclient.data.l[0] = NorthWestGravity | (1L << 8) | (1L << 9) | (2L << 12);
    e.xclient.data.l[1] = x;
    e.xclient.data.l[2] = y;
    const Status sent =
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

} // namespace guitest
