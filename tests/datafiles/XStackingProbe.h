// Where the X server stacks the program's top-level windows (bottom to top among the root
// window's children; under a window manager a window counts by the frame it put it in), and
// where it has them on the screen.
// The X and toolkit libraries are loaded at run time, so no X header meets the toolkit's in
// this file's batch.
#pragma once

#include <dlfcn.h>

#include <wx/toplevel.h>

#include <string>

class CXStackingProbe {
public:
    CXStackingProbe()
    {
        m_X11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_Gtk = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        m_Gdk = ::dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!m_X11 || !m_Gtk || !m_Gdk) return;
        m_OpenDisplay = reinterpret_cast<OpenFn>(::dlsym(m_X11, "XOpenDisplay"));
        m_CloseDisplay = reinterpret_cast<CloseFn>(::dlsym(m_X11, "XCloseDisplay"));
        m_DefaultRoot = reinterpret_cast<RootFn>(::dlsym(m_X11, "XDefaultRootWindow"));
        m_QueryTree = reinterpret_cast<QueryTreeFn>(::dlsym(m_X11, "XQueryTree"));
        m_Free = reinterpret_cast<FreeFn>(::dlsym(m_X11, "XFree"));
        m_Translate = reinterpret_cast<TranslateFn>(::dlsym(m_X11, "XTranslateCoordinates"));
        m_Geometry = reinterpret_cast<GeometryFn>(::dlsym(m_X11, "XGetGeometry"));
        m_GetWindow = reinterpret_cast<GetWindowFn>(::dlsym(m_Gtk, "gtk_widget_get_window"));
        m_GetXid = reinterpret_cast<GetXidFn>(::dlsym(m_Gdk, "gdk_x11_window_get_xid"));
        if (m_OpenDisplay && m_CloseDisplay && m_DefaultRoot && m_QueryTree && m_Free && m_Translate && m_Geometry &&
            m_GetWindow && m_GetXid)
            m_Display = m_OpenDisplay(nullptr);
    }
    ~CXStackingProbe()
    {
        if (m_Display) m_CloseDisplay(m_Display);
        if (m_Gdk) ::dlclose(m_Gdk);
        if (m_Gtk) ::dlclose(m_Gtk);
        if (m_X11) ::dlclose(m_X11);
    }
    CXStackingProbe(const CXStackingProbe&) = delete;
    CXStackingProbe& operator=(const CXStackingProbe&) = delete;

    bool Available() const { return m_Display != nullptr; }

    // The place of the window among the root's children, 0 the lowest; -1 when it is not
    // there (not realized, not mapped under a window manager yet).
    int PlaceOf(wxTopLevelWindow* window)
    {
        if (!Available() || !window || !window->GetHandle()) return -1;
        void* gdk = m_GetWindow(window->GetHandle());
        if (!gdk) return -1;
        const unsigned long root = m_DefaultRoot(m_Display);
        unsigned long top = m_GetXid(gdk);
        // Up to the root's child that holds it (a window manager's frame).
        for (int depth = 0; depth < 16; ++depth) {
            unsigned long r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!m_QueryTree(m_Display, top, &r, &parent, &children, &n)) return -1;
            if (children) m_Free(children);
            if (parent == root) break;
            if (parent == 0) return -1;
            top = parent;
        }
        unsigned long r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!m_QueryTree(m_Display, root, &r, &parent, &children, &n)) return -1;
        int place = -1;
        for (unsigned int i = 0; i < n; ++i)
            if (children[i] == top) place = static_cast<int>(i);
        if (children) m_Free(children);
        return place;
    }
    // The window's place and size on the screen as the X server has them ("x,y wxh"; "?"
    // when unknown): the toolkit changes them some time after it said so.
    std::string GeometryOf(wxTopLevelWindow* window)
    {
        if (!Available() || !window || !window->GetHandle()) return "?";
        void* gdk = m_GetWindow(window->GetHandle());
        if (!gdk) return "?";
        const unsigned long xid = m_GetXid(gdk);
        int x = 0, y = 0, gx = 0, gy = 0;
        unsigned long child = 0, root = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        if (!m_Translate(m_Display, xid, m_DefaultRoot(m_Display), 0, 0, &x, &y, &child) ||
            !m_Geometry(m_Display, xid, &root, &gx, &gy, &w, &h, &border, &depth))
            return "?";
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    }
    // "above", "below" or "unknown": where the X server stacks `window` against `other`.
    std::string Relation(wxTopLevelWindow* window, wxTopLevelWindow* other)
    {
        const int a = PlaceOf(window), b = PlaceOf(other);
        if (a < 0 || b < 0 || a == b) return "unknown";
        return a > b ? "above" : "below";
    }

private:
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using RootFn = unsigned long (*)(void*);
    using QueryTreeFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using FreeFn = int (*)(void*);
    using TranslateFn = int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
    using GeometryFn = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*,
                               unsigned int*, unsigned int*);
    using GetWindowFn = void* (*)(void*);
    using GetXidFn = unsigned long (*)(void*);

    void* m_X11 = nullptr;
    void* m_Gtk = nullptr;
    void* m_Gdk = nullptr;
    void* m_Display = nullptr;
    OpenFn m_OpenDisplay = nullptr;
    CloseFn m_CloseDisplay = nullptr;
    RootFn m_DefaultRoot = nullptr;
    QueryTreeFn m_QueryTree = nullptr;
    FreeFn m_Free = nullptr;
    TranslateFn m_Translate = nullptr;
    GeometryFn m_Geometry = nullptr;
    GetWindowFn m_GetWindow = nullptr;
    GetXidFn m_GetXid = nullptr;
};
