#include "app/CMainFrame.h"

#include "app/CMZ640SetApp.h"
#include "app/Menus.h"
#include "res/ProgramIcon.h"
#include "res/resource.h"

#include <wx/dynlib.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

using namespace qvres;

CMainFrame::CMainFrame(wxDocManager* manager, wxEvtHandler* appHandler)
    : m_appHandler(appHandler), m_keyTimer(this)
{
    Create(manager, nullptr, wxID_ANY, "QV580CTL", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    SetIcon(wxIcon(ProgramIconXpm()));
    SetWindowMenu(nullptr);   // the menus carry their own Window menu
    SetMenuBar(BuildMenuBar(IDR_MAINFRAME));
    // The size is given as a client size: under GTK a window whose size was not set so
    // is realized at a width of 2 pixels first (while the toolkit asks the window
    // manager for its frame), and its menu bar is laid out in that width.
    SetClientSize(wxSize(1024, 680));
    wxStatusBar* bar = CreateStatusBar(4);
    const int widths[] = {-1, 40, 40, 40};
    bar->SetStatusWidths(4, widths);
    SetStatusBarPane(0);
    SetAcceleratorTable(MainAcceleratorTable());
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnKeyStateTimer, this);
    Bind(wxEVT_MENU, &CMainFrame::OnWindowCommand, this, ID_WINDOW_CASCADE, ID_WINDOW_ARRANGE);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWindowCommand, this, ID_WINDOW_CASCADE, ID_WINDOW_ARRANGE);
    m_keyTimer.Start(500);
}

CMainFrame::~CMainFrame()
{
    m_keyTimer.Stop();
}

bool CMainFrame::IsProgramCommand(int id)
{
    return (id >= 22700 && id <= 22899) || id == ID_EDIT_CUT || id == ID_EDIT_COPY ||
           id == ID_EDIT_PASTE;
}

bool CMainFrame::IsCommandEnabled(int id)
{
    wxUpdateUIEvent ev(id);
    ev.SetEventObject(this);
    ProcessWindowEvent(ev);
    return !ev.GetSetEnabled() || ev.GetEnabled();
}

bool CMainFrame::ProcessEvent(wxEvent& event)
{
    // The nested pass of an event this frame is already routing (the active child
    // handing it up): the toolkit's own handling only, no decision yet.
    for (const wxEvent* e : m_routing)
        if (e == &event)
            return CMainFrameBase::ProcessEvent(event);

    struct SRouting {
        std::vector<const wxEvent*>& list;
        SRouting(std::vector<const wxEvent*>& l, const wxEvent* e) : list(l) { list.push_back(e); }
        ~SRouting() { list.pop_back(); }
    } routing(m_routing, &event);

    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU && !IsCommandEnabled(event.GetId()))
        return true;   // disabled: not executed, also not through an accelerator
    bool handled = CMainFrameBase::ProcessEvent(event);
    if (type == wxEVT_UPDATE_UI && IsProgramCommand(event.GetId())) {
        auto& ui = static_cast<wxUpdateUIEvent&>(event);
        if (!ui.GetSetEnabled()) {
            ui.Enable(false);   // a command nobody answers is disabled
            handled = true;
        }
    }
    return handled;
}

bool CMainFrame::TryAfter(wxEvent& event)
{
    if (m_appHandler && event.IsCommandEvent() && m_appHandler->ProcessEventLocally(event))
        return true;
    return CMainFrameBase::TryAfter(event);
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event)
{
    CMZ640SetApp* app = GetApp();
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        if (app)
            app->OpenDocumentFile(event.GetFiles()[i]);
}

void CMainFrame::OnKeyStateTimer(wxTimerEvent&)
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    const struct {
        int field;
        wxKeyCode key;
        const char* text;
    } keys[] = {{1, WXK_CAPITAL, "CAP"}, {2, WXK_NUMLOCK, "NUM"}, {3, WXK_SCROLL, "SCRL"}};
    for (const auto& k : keys) {
        wxString text = wxGetKeyState(k.key) ? k.text : "";
        if (bar->GetStatusText(k.field) != text)
            bar->SetStatusText(text, k.field);
    }
}

void CMainFrame::TileChildren(bool horizontal)
{
    Tile(horizontal ? wxHORIZONTAL : wxVERTICAL);
}

void CMainFrame::OnWindowCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_WINDOW_TILE_HORZ: TileChildren(true); break;
    case ID_WINDOW_TILE_VERT: TileChildren(false); break;
    default: break;   // cascade and icon arrangement do not exist with tabbed children
    }
}

void CMainFrame::OnUpdateWindowCommand(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    const bool tile = id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT;
    event.Enable(tile && GetNotebook() && GetNotebook()->GetPageCount() > 1);
}

void DisableToolkitMenuBarKey()
{
#ifdef __WXGTK__
    // GTK opens the menu bar on F10 unless "gtk-menu-bar-accel" is empty. The GTK
    // libraries are already loaded by wx; look the two functions up there.
    using SettingsGetDefault = void* (*)();
    using ObjectSet = void (*)(void*, const char*, ...);
    wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    wxDynamicLibrary gobject("libgobject-2.0.so.0", wxDL_DEFAULT | wxDL_QUIET);
    if (!gtk.IsLoaded() || !gobject.IsLoaded())
        return;
    auto getDefault = reinterpret_cast<SettingsGetDefault>(gtk.GetSymbol("gtk_settings_get_default"));
    auto objectSet = reinterpret_cast<ObjectSet>(gobject.GetSymbol("g_object_set"));
    if (!getDefault || !objectSet)
        return;
    if (void* settings = getDefault())
        objectSet(settings, "gtk-menu-bar-accel", "", static_cast<const char*>(nullptr));
#endif
}
