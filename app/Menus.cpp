/*
 * Builds a menu bar for each of three menu resource ids, and the accelerator table that goes with
 * them. Item texts are written here, while the help texts come from the string resources by
 * command id. On GTK each finished bar then passes through a step that removes the keys the
 * toolkit added by itself, so it has to run after the last item is appended. The function keys and
 * Ctrl+P stand both in item texts and in the accelerator list, and the two must be changed
 * together.
 */
#include "app/Menus.h"

#include "res/resource.h"

#include <wx/dynlib.h>
#include <wx/menu.h>
#include <wx/stockitem.h>

#include <memory>
#include <vector>

using namespace qvres;

// The document framework and the file history of wx act on their own stock ids, so a resource id
// that drifted from its partner would leave the menu item without that handling. The int{} casts
// let ids of different enum types be compared.
static_assert(int{ID_FILE_OPEN} == int{wxID_OPEN} && int{ID_FILE_CLOSE} == int{wxID_CLOSE} &&
              int{ID_FILE_SAVE} == int{wxID_SAVE} && int{ID_FILE_SAVE_AS} == int{wxID_SAVEAS} &&
              int{ID_FILE_PRINT} == int{wxID_PRINT} && int{ID_FILE_PRINT_PREVIEW} == int{wxID_PREVIEW} &&
              int{ID_FILE_PRINT_SETUP} == int{wxID_PRINT_SETUP} && int{ID_APP_EXIT} == int{wxID_EXIT} &&
              int{ID_APP_ABOUT} == int{wxID_ABOUT} && int{ID_EDIT_CUT} == int{wxID_CUT} &&
              int{ID_EDIT_COPY} == int{wxID_COPY} && int{ID_EDIT_PASTE} == int{wxID_PASTE} &&
              int{ID_FILE_MRU_FILE1} == int{wxID_FILE1},
              "resource ids must match the toolkit's stock ids");

wxString CommandPrompt(int id)
{
    // The resource text may hold a second part after a line break, which is dropped: "Open a
    // file\nOpen" gives "Open a file". A text without a break is returned whole.
    wxString s = wxString::FromUTF8(LoadResString(id));
    return s.BeforeFirst('\n');
}

namespace {

void Add(wxMenu* m, int id, const char* text)
{
    // A tab in the text separates the label from the key that wx parses, as in "&Mark\tF12". The
    // third argument is the help text a frame shows in its status bar while the item is
    // highlighted.
    m->Append(id, wxString::FromUTF8(text), CommandPrompt(id));
}

wxMenu* WindowMenu()
{
    // The menu belongs to nobody until a bar takes it, so a caller must append the result to a
    // bar. Each call makes a new menu, because one menu cannot hang in two bars.
    auto* m = new wxMenu;
    Add(m, ID_WINDOW_CASCADE, "&Cascade");
    Add(m, ID_WINDOW_TILE_HORZ, "&Horz Tile");
    Add(m, ID_WINDOW_TILE_VERT, "&Vert Tile");
    Add(m, ID_WINDOW_ARRANGE, "&Arrange Icons");
    return m;
}

wxMenu* HelpMenu()
{
    auto* m = new wxMenu;
    Add(m, ID_APP_ABOUT, "&About QV580CTL...");
    return m;
}

wxMenuBar* MainMenu()
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    Add(file, ID_FILE_OPEN, "&Open...");
    Add(file, ID_FILE_VIEW_ACQ, "View ACQ file...");
    file->AppendSeparator();
    Add(file, ID_APP_EXIT, "E&xit");
    // Append passes ownership of the menu to the bar, which deletes it with itself; the local
    // pointer remains usable for adding items.
    bar->Append(file, "&File");

    auto* comm = new wxMenu;
    Add(comm, ID_COMM_SCAN, "&Scan ...");
    Add(comm, ID_COMM_IP_SETTING, "&IP Setting ...");
    bar->Append(comm, "&Comm");

    auto* option = new wxMenu;
    Add(option, ID_OPTION_SETTING, "Setting ...");
    option->AppendSeparator();
    Add(option, ID_OPTION_CANP_SETTING, "QV-580-CAN-P Setting...");
    Add(option, ID_OPTION_CANQ_SETTING, "QV-580-CAN-Q Setting...");
    Add(option, ID_OPTION_CANFD_SETTING, "QV-580-CAN-FD Setting...");
    bar->Append(option, "&Option");

    bar->Append(HelpMenu(), "&Help");
    return bar;
}

wxMenuBar* ConditionMenu()
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    Add(file, ID_FILE_OPEN, "&Open...");
    Add(file, ID_FILE_CLOSE, "&Close");
    Add(file, ID_FILE_SAVE, "&Save");
    Add(file, ID_FILE_SAVE_AS, "Save &As...");
    Add(file, ID_FILE_SAVE_AS_CND, "Save As .CND...");
    file->AppendSeparator();
    Add(file, ID_FILE_IMPORT_CAL, "Import CAL...");
    Add(file, ID_FILE_EXPORT_CAL, "Export CAL ...");
    file->AppendSeparator();
    Add(file, ID_FILE_PRINT, "&Print...\tCtrl+P");
    Add(file, ID_FILE_PRINT_PREVIEW, "Print Pre&view");
    Add(file, ID_FILE_PRINT_SETUP, "P&rint Setup...");
    file->AppendSeparator();
    Add(file, ID_FILE_VIEW_ACQ, "View ACQ file...");
    file->AppendSeparator();
    Add(file, ID_APP_EXIT, "E&xit");
    bar->Append(file, "&File");

    auto* edit = new wxMenu;
    // The three edit keys are named only in these texts and have no entry in
    // MainAcceleratorEntries, so removing the part after the tab would remove the key as well.
    Add(edit, ID_EDIT_CUT, "Cu&t\tCtrl+X");
    Add(edit, ID_EDIT_COPY, "&Copy\tCtrl+C");
    Add(edit, ID_EDIT_PASTE, "&Paste\tCtrl+V");
    bar->Append(edit, "&Edit");

    auto* comm = new wxMenu;
    Add(comm, ID_COMM_SCAN, "&Scan ...");
    Add(comm, ID_COMM_IP_SETTING, "&IP Setting ...");
    comm->AppendSeparator();
    Add(comm, ID_COMM_LOAD_CND, "&Load Cnd");
    Add(comm, ID_COMM_WRITE_CND, "&Write Cnd");
    comm->AppendSeparator();
    Add(comm, ID_COMM_GOTO_ARMED, "&Go to ARMED\tF1");
    Add(comm, ID_COMM_REMOTE_CONTROL, "Remote Control");
    comm->AppendSeparator();
    Add(comm, ID_COMM_CALIBRATION, "Calibration ...");
    Add(comm, ID_COMM_CARD_INFO, "Card Info");
    Add(comm, ID_COMM_RTC, "&RTC ...");
    Add(comm, ID_COMM_FILE_TRANSFER, "File Transfer");
    bar->Append(comm, "&Comm");

    auto* option = new wxMenu;
    Add(option, ID_OPTION_SETTING, "Setting ...");
    Add(option, ID_OPTION_REG_PHYUNIT, "Register Phyunit");
    Add(option, ID_OPTION_MAXMIN, "MAX/MIN Value ...");
    option->AppendSeparator();
    Add(option, ID_OPTION_CANP_SETTING, "QV-580-CAN-P Init...");
    Add(option, ID_OPTION_CANQ_SETTING, "QV-580-CAN-Q Init...");
    Add(option, ID_OPTION_CANFD_SETTING, "QV-580-CAN-FD Init...");
    Add(option, ID_OPTION_XCP_SET, "XCP Set");
    option->AppendSeparator();
    Add(option, ID_OPTION_ADV_TRIGGER, "Advanced Trigger Setting");
    Add(option, ID_OPTION_RELAY_CONTROL, "Relay Control Setting ...");
    bar->Append(option, "&Option");

    wxMenu* window = WindowMenu();
    // These items go into this bar's own copy of the Window menu, so the monitor menu can add a
    // different set after the same four commands.
    window->AppendSeparator();
    Add(window, ID_WINDOW_CONDITION_SETTING, "Condition Setting");
    Add(window, ID_WINDOW_MONITOR_CHART, "Monitor Chart");
    Add(window, ID_WINDOW_SWITCH, "SWITCH\tF9");
    bar->Append(window, "&Window");

    bar->Append(HelpMenu(), "&Help");
    return bar;
}

wxMenuBar* MonitorMenu()
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    Add(file, ID_FILE_VIEW_ACQ, "View ACQ file...");
    file->AppendSeparator();
    Add(file, ID_APP_EXIT, "E&xit");
    bar->Append(file, "&File");

    auto* comm = new wxMenu;
    Add(comm, ID_COMM_BALANCE_CH, "&Balance Ch ...");
    Add(comm, ID_COMM_BALANCE_ALL, "&Balance All ..\tF10");
    comm->AppendSeparator();
    Add(comm, ID_COMM_GOTO_ARMED, "&Go to ARMED\tF1");
    Add(comm, ID_COMM_START_HDD_ACQ, "Start HDDACQ ...\tF2");
    Add(comm, ID_COMM_STOP_ACQ, "Stop AC&Q\tF3");
    Add(comm, ID_COMM_STOP_ARMED, "&Stop ARMED\tF4");
    Add(comm, ID_COMM_START_CARD_ACQ, "Start CARDACQ ...\tF6");
    Add(comm, ID_COMM_START_HDD_CARD_ACQ, "Start (HDD+CARD)ACQ ...\tF7");
    comm->AppendSeparator();
    Add(comm, ID_COMM_MARK, "&Mark\tF12");
    // Add makes plain items only, so an item with a tick is appended directly and has to pass its
    // prompt itself.
    comm->AppendCheckItem(ID_COMM_PAUSE, "&Pause\tF11", CommandPrompt(ID_COMM_PAUSE));
    comm->AppendSeparator();
    Add(comm, ID_COMM_WATCHDOG_START, "Watch Dog Start ");
    Add(comm, ID_COMM_WATCHDOG_STOP, "Watch Dog Stop ");
    comm->AppendSeparator();
    Add(comm, ID_COMM_RTC, "&RTC ...");
    Add(comm, ID_COMM_FILE_TRANSFER, "File Transfer");
    bar->Append(comm, "&Comm");

    auto* option = new wxMenu;
    Add(option, ID_OPTION_SETTING, "Setting ...");
    Add(option, ID_OPTION_MAXMIN, "MAX/MIN Value ...");
    bar->Append(option, "&Option");

    wxMenu* window = WindowMenu();
    window->AppendSeparator();
    window->AppendCheckItem(ID_WINDOW_TESTINFO, "&TestInfo Panel", CommandPrompt(ID_WINDOW_TESTINFO));
    window->AppendCheckItem(ID_WINDOW_BB_CONTROL, "&BB CONTROL", CommandPrompt(ID_WINDOW_BB_CONTROL));
    window->AppendCheckItem(ID_WINDOW_REMOTE_PANEL, "&Remote Control Panel",
                            CommandPrompt(ID_WINDOW_REMOTE_PANEL));
    window->AppendSeparator();
    Add(window, ID_WINDOW_CONDITION_SETTING, "Condition Setting");
    Add(window, ID_WINDOW_SWITCH, "SWITCH\tF9");
    bar->Append(window, "&Window");

    bar->Append(HelpMenu(), "&Help");
    return bar;
}

#ifdef __WXGTK__
// GTK gives a menu item of a stock id the stock key (Ctrl+W for Close, Ctrl+Q for
// Exit ...) when its text names none. The program's keys are its own: such keys are
// taken off again. The GTK libraries are already loaded by wx; the functions are
// looked up there.
struct SGtkAccelKey {
    // GTK returns pointers to its own key record, which are read through this struct; the order
    // and width of the fields must therefore match GtkAccelKey.
    unsigned key;
    unsigned mods;
    unsigned flags : 16;
};
// Mirrors GLib's GList node, field by field, so that a list returned by GTK can be walked without
// the GLib headers.
struct SGList {
    void* data;
    SGList* next;
    SGList* prev;
};

// Holds the GTK and GLib functions needed to find and remove a widget's keys. They are either all
// present or RemoveAll does nothing, so a system without these libraries keeps its stock keys but
// still gets its menus.
class CToolkitAccels {
public:
    CToolkitAccels() : m_gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET), m_glib("libglib-2.0.so.0", wxDL_DEFAULT | wxDL_QUIET)
    {
        // Leaving here keeps every function pointer null, the state that RemoveAll tests for.
        if (!m_gtk.IsLoaded() || !m_glib.IsLoaded())
            return;
        // Each cast must repeat the C signature of the function exactly, since the compiler cannot
        // check a symbol looked up by name.
        m_listClosures = reinterpret_cast<SGList* (*)(void*)>(m_gtk.GetSymbol("gtk_widget_list_accel_closures"));
        m_groupOf = reinterpret_cast<void* (*)(void*)>(m_gtk.GetSymbol("gtk_accel_group_from_accel_closure"));
        m_find = reinterpret_cast<SGtkAccelKey* (*)(void*, int (*)(SGtkAccelKey*, void*, void*), void*)>(
            m_gtk.GetSymbol("gtk_accel_group_find"));
        m_remove = reinterpret_cast<int (*)(void*, void*, unsigned, unsigned)>(
            m_gtk.GetSymbol("gtk_widget_remove_accelerator"));
        m_freeList = reinterpret_cast<void (*)(SGList*)>(m_glib.GetSymbol("g_list_free"));
    }

    // Removes every key the toolkit attached to the menu item widget.
    void RemoveAll(void* widget) const
    {
        if (!widget || !m_listClosures || !m_groupOf || !m_find || !m_remove || !m_freeList)
            return;
        // A copy of the key's values, because the record returned by the search belongs to the
        // accelerator group and need not outlive the removal of the key.
        struct SKey {
            void* group;
            unsigned key, mods;
        };
        std::vector<SKey> keys;
        SGList* closures = m_listClosures(widget);
        for (SGList* c = closures; c; c = c->next) {
            void* group = m_groupOf(c->data);
            // The search calls SameClosure for the entries of the group until one returns
            // non-zero, with the wanted closure passed along as user data. A closure without a
            // group, or not found in it, is skipped.
            SGtkAccelKey* key = group ? m_find(group, &SameClosure, c->data) : nullptr;
            if (key)
                keys.push_back({group, key->key, key->mods});
        }
        // The caller owns the list nodes but not the closures, so only the nodes are freed.
        // Removal starts after the walk, because removing a key changes the very closures being
        // listed.
        m_freeList(closures);
        for (const SKey& k : keys)
            m_remove(widget, k.group, k.key, k.mods);
    }

private:
    static int SameClosure(SGtkAccelKey*, void* closure, void* wanted) { return closure == wanted; }

    // The libraries are members so that they stay loaded for as long as the function pointers into
    // them are in use.
    wxDynamicLibrary m_gtk, m_glib;
    SGList* (*m_listClosures)(void*) = nullptr;
    void* (*m_groupOf)(void*) = nullptr;
    SGtkAccelKey* (*m_find)(void*, int (*)(SGtkAccelKey*, void*, void*), void*) = nullptr;
    int (*m_remove)(void*, void*, unsigned, unsigned) = nullptr;
    void (*m_freeList)(SGList*) = nullptr;
};

// Goes through a menu and, by recursion, its submenus. A submenu's own entry is not examined, only
// the items inside it.
void RemoveStockKeys(wxMenu* menu, const CToolkitAccels& accels)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            RemoveStockKeys(item->GetSubMenu(), accels);
            continue;
        }
        // GetAccel returns a new object that the caller must delete, or null when the text names
        // no key. So "&Print...\tCtrl+P" keeps its key, while "&Close" with its stock id loses the
        // one GTK gave it.
        const std::unique_ptr<wxAcceleratorEntry> own(item->GetAccel());
        if (!item->IsSeparator() && wxIsStockID(item->GetId()) && !own)
            accels.RemoveAll(item->GetMenuItem());
    }
}
#endif

wxMenuBar* WithoutStockKeys(wxMenuBar* bar)
{
#ifdef __WXGTK__
    // Created with the first menu bar and kept until the program ends, so the libraries are opened
    // and searched once. On other platforms the bar passes through unchanged.
    static const CToolkitAccels accels;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        RemoveStockKeys(bar->GetMenu(i), accels);
#endif
    return bar;
}

} // namespace

wxMenuBar* BuildMenuBar(int menuId)
{
    switch (menuId) {
    // Every call builds a fresh bar, as a menu bar can be attached to one frame at a time.
    case IDR_MAINFRAME: return WithoutStockKeys(MainMenu());
    case IDR_QV580SETTYPE: return WithoutStockKeys(ConditionMenu());
    case IDR_MONITORTYPE: return WithoutStockKeys(MonitorMenu());
    default: return nullptr;
    }
}

std::vector<wxAcceleratorEntry> MainAcceleratorEntries()
{
    // Apart from Ctrl+P these are bare function keys. F5 and F8 are unassigned, and no menu text
    // names them.
    return {
        {wxACCEL_CTRL, 'P', ID_FILE_PRINT},
        {wxACCEL_NORMAL, WXK_F1, ID_COMM_GOTO_ARMED},
        {wxACCEL_NORMAL, WXK_F2, ID_COMM_START_HDD_ACQ},
        {wxACCEL_NORMAL, WXK_F3, ID_COMM_STOP_ACQ},
        {wxACCEL_NORMAL, WXK_F4, ID_COMM_STOP_ARMED},
        {wxACCEL_NORMAL, WXK_F6, ID_COMM_START_CARD_ACQ},
        {wxACCEL_NORMAL, WXK_F7, ID_COMM_START_HDD_CARD_ACQ},
        {wxACCEL_NORMAL, WXK_F9, ID_WINDOW_SWITCH},
        {wxACCEL_NORMAL, WXK_F10, ID_COMM_BALANCE_ALL},
        {wxACCEL_NORMAL, WXK_F11, ID_COMM_PAUSE},
        {wxACCEL_NORMAL, WXK_F12, ID_COMM_MARK},
    };
}

wxAcceleratorTable MainAcceleratorTable()
{
    std::vector<wxAcceleratorEntry> e = MainAcceleratorEntries();
    // The table copies the entries, so the local vector may end with this function.
    return wxAcceleratorTable(static_cast<int>(e.size()), e.data());
}
