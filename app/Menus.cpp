#include "app/Menus.h"

#include "res/resource.h"

#include <wx/menu.h>

using namespace qvres;

static_assert(ID_FILE_OPEN == wxID_OPEN && ID_FILE_CLOSE == wxID_CLOSE && ID_FILE_SAVE == wxID_SAVE &&
              ID_FILE_SAVE_AS == wxID_SAVEAS && ID_FILE_PRINT == wxID_PRINT &&
              ID_FILE_PRINT_PREVIEW == wxID_PREVIEW && ID_FILE_PRINT_SETUP == wxID_PRINT_SETUP &&
              ID_APP_EXIT == wxID_EXIT && ID_APP_ABOUT == wxID_ABOUT && ID_EDIT_CUT == wxID_CUT &&
              ID_EDIT_COPY == wxID_COPY && ID_EDIT_PASTE == wxID_PASTE &&
              ID_FILE_MRU_FILE1 == wxID_FILE1,
              "resource ids must match the toolkit's stock ids");

wxString CommandPrompt(int id)
{
    wxString s = wxString::FromUTF8(LoadResString(id));
    return s.BeforeFirst('\n');
}

namespace {

void Add(wxMenu* m, int id, const char* text)
{
    m->Append(id, wxString::FromUTF8(text), CommandPrompt(id));
}

wxMenu* WindowMenu()
{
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
    Add(file, ID_FILE_OPEN, "&Open...\tCtrl+O");
    Add(file, ID_FILE_VIEW_ACQ, "View ACQ file...");
    file->AppendSeparator();
    Add(file, ID_APP_EXIT, "E&xit");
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
    Add(file, ID_FILE_OPEN, "&Open...\tCtrl+O");
    Add(file, ID_FILE_CLOSE, "&Close");
    Add(file, ID_FILE_SAVE, "&Save\tCtrl+S");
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

} // namespace

wxMenuBar* BuildMenuBar(int menuId)
{
    switch (menuId) {
    case IDR_MAINFRAME: return MainMenu();
    case IDR_QV580SETTYPE: return ConditionMenu();
    case IDR_MONITORTYPE: return MonitorMenu();
    default: return nullptr;
    }
}

std::vector<wxAcceleratorEntry> MainAcceleratorEntries()
{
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
    return wxAcceleratorTable(static_cast<int>(e.size()), e.data());
}
