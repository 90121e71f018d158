/*
 * Asks GTK at run time for the least size at which a window's two scroll bars fit, and grows a
 * given size to it. The GTK functions are looked up once, on the first query, and kept for the
 * life of the program. When one of them is missing, or the window is no scrolled GTK widget, the
 * least size is (0, 0).
 */
#include "model/ui/ScrollBarRoom.h"

#include <wx/dynlib.h>
#include <wx/window.h>

#include <algorithm>

namespace {

#ifdef __WXGTK__
// The few GTK functions used, looked up in the library wxWidgets has loaded.
struct SGtkScrolled {
    SGtkScrolled() : lib("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET)
    {
        // All pointers stay null then, so Ok() is false and no function is called.
        if (!lib.IsLoaded())
            return;
        isScrolled = reinterpret_cast<unsigned long (*)()>(lib.GetSymbol("gtk_scrolled_window_get_type"));
        typeCheck = reinterpret_cast<int (*)(void*, unsigned long)>(
            wxDynamicLibrary("libgobject-2.0.so.0", wxDL_DEFAULT | wxDL_QUIET).GetSymbol("g_type_check_instance_is_a"));
        hbar = reinterpret_cast<void* (*)(void*)>(lib.GetSymbol("gtk_scrolled_window_get_hscrollbar"));
        vbar = reinterpret_cast<void* (*)(void*)>(lib.GetSymbol("gtk_scrolled_window_get_vscrollbar"));
        width = reinterpret_cast<void (*)(void*, int*, int*)>(lib.GetSymbol("gtk_widget_get_preferred_width"));
        height = reinterpret_cast<void (*)(void*, int*, int*)>(lib.GetSymbol("gtk_widget_get_preferred_height"));
    }
    bool Ok() const { return isScrolled && typeCheck && hbar && vbar && width && height; }

    wxDynamicLibrary lib;
    unsigned long (*isScrolled)() = nullptr;
    int (*typeCheck)(void*, unsigned long) = nullptr;
    void* (*hbar)(void*) = nullptr;
    void* (*vbar)(void*) = nullptr;
    void (*width)(void*, int*, int*) = nullptr;
    void (*height)(void*, int*, int*) = nullptr;
};

const SGtkScrolled& Gtk()
{
    static const SGtkScrolled gtk;
    return gtk;
}
#endif

} // namespace

wxSize ScrollBarsMinSize(wxWindow* window)
{
#ifdef __WXGTK__
    if (!window || !window->GetHandle() || !Gtk().Ok())
        return wxSize(0, 0);
    void* widget = window->GetHandle();
    // The scroll bar getters work only on a GtkScrolledWindow; another widget ends here.
    if (!Gtk().typeCheck(widget, Gtk().isScrolled()))
        return wxSize(0, 0);
    void* h = Gtk().hbar(widget);
    void* v = Gtk().vbar(widget);
    int hLength = 0, hThick = 0, vLength = 0, vThick = 0, natural = 0;
    // The horizontal bar's least width is its length and its least height its thickness; for the
    // vertical bar the two swap. A missing bar counts as 0.
    if (h) {
        Gtk().width(h, &hLength, &natural);
        Gtk().height(h, &hThick, &natural);
    }
    if (v) {
        Gtk().height(v, &vLength, &natural);
        Gtk().width(v, &vThick, &natural);
    }
    // The window's border and a pixel to spare.
    const wxSize border = window->GetSize() - window->GetClientSize();
    const int spare = 2;
    // With bars 40 long and 14 thick and a border of 2 across: 40 + 14 + 2 + 2 = 58 wide, 40 + 14
    // + 2 = 56 high.
    return wxSize(hLength + vThick + spare, vLength + hThick + spare) + wxSize(std::max(border.x, 0), 0);
#else
    (void)window;
    return wxSize(0, 0);
#endif
}

// Each direction grows by itself: (30, 200) with a least size of (58, 56) becomes (58, 200).
wxSize WithScrollBarRoom(wxWindow* window, const wxSize& size)
{
    const wxSize least = ScrollBarsMinSize(window);
    return wxSize(std::max(size.x, least.x), std::max(size.y, least.y));
}
