/*
 * Gets GTK 3 to measure and lay out again by calling it directly, through functions looked up once
 * at run time. If the library or one of the functions is not there, ApplyToolkitLayout does
 * nothing and IsLaidOutByToolkit answers true, as on other toolkits.
 */
#include "editor/ToolkitLayout.h"

#include <wx/dynlib.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

#ifdef __WXGTK__
// The few GTK functions used, looked up in the library wxWidgets has loaded.
struct SGtkLayout {
    // Passed to GTK as its allocation rectangle, so it must stay four ints in this order.
    struct SRect {
        int x, y, width, height;
    };
    SGtkLayout() : lib("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET)
    {
        if (!lib.IsLoaded())
            return;
        preferredSize = reinterpret_cast<void (*)(void*, void*, void*)>(lib.GetSymbol("gtk_widget_get_preferred_size"));
        queueResize = reinterpret_cast<void (*)(void*)>(lib.GetSymbol("gtk_widget_queue_resize"));
        allocation = reinterpret_cast<void (*)(void*, SRect*)>(lib.GetSymbol("gtk_widget_get_allocation"));
    }
    bool Ok() const { return preferredSize && queueResize && allocation; }

    wxDynamicLibrary lib;
    void (*preferredSize)(void*, void*, void*) = nullptr;
    void (*queueResize)(void*) = nullptr;
    void (*allocation)(void*, SRect*) = nullptr;
};

const SGtkLayout& Gtk()
{
    // Loaded at the first call and kept for the rest of the run, so the pointers stay valid.
    static const SGtkLayout gtk;
    return gtk;
}
#endif

} // namespace

void ApplyToolkitLayout(wxWindow* window)
{
#ifdef __WXGTK__
    if (!window || window->IsBeingDeleted() || !Gtk().Ok())
        return;
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top || !top->GetHandle() || !window->GetHandle())
        return;
    int minimum[2] = {0, 0}, natural[2] = {0, 0};
    // Called for the measuring itself; the sizes are not used. Each array has the layout of a GTK
    // requisition, a width and a height.
    Gtk().preferredSize(top->GetHandle(), minimum, natural);
    Gtk().queueResize(window->GetHandle());
#else
    (void)window;
#endif
}

bool IsLaidOutByToolkit(wxWindow* window)
{
#ifdef __WXGTK__
    if (!window || !window->GetHandle() || !Gtk().Ok())
        return true;
    SGtkLayout::SRect r{};
    Gtk().allocation(window->GetHandle(), &r);
    const wxRect rect = window->GetRect();
    return r.width == rect.width && r.height == rect.height;
#else
    (void)window;
    return true;
#endif
}
