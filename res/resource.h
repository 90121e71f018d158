// Resource ids of the program: commands, dialogs, controls, bitmaps and strings.
// Command ids keep their historical numbers; the framework's own commands map onto the
// toolkit's stock ids so that its document manager handles them.
#pragma once

#include <string>

namespace qvres {

// Framework command ids, spelled as the toolkit numbers them (wx stock ids).
// Kept as plain numbers so this header stays free of toolkit includes.
enum FrameworkId : int {
    ID_FILE_OPEN = 5000 + 0,        // wxID_OPEN
    ID_FILE_CLOSE = 5000 + 1,       // wxID_CLOSE
    ID_FILE_NEW = 5000 + 2,         // wxID_NEW
    ID_FILE_SAVE = 5000 + 3,        // wxID_SAVE
    ID_FILE_SAVE_AS = 5000 + 4,     // wxID_SAVEAS
    ID_FILE_PRINT = 5000 + 10,      // wxID_PRINT
    ID_FILE_PRINT_PREVIEW = 5000 + 13, // wxID_PREVIEW
    ID_FILE_PRINT_SETUP = 5000 + 11,   // wxID_PRINT_SETUP
    ID_APP_EXIT = 5000 + 6,         // wxID_EXIT
    ID_APP_ABOUT = 5000 + 14,       // wxID_ABOUT
    ID_EDIT_CUT = 5000 + 31,        // wxID_CUT
    ID_EDIT_COPY = 5000 + 32,       // wxID_COPY
    ID_EDIT_PASTE = 5000 + 33,      // wxID_PASTE
    ID_FILE_MRU_FILE1 = 5051,       // wxID_FILE1
};

// The historical numbers of the framework commands (for tables and traces).
enum LegacyFrameworkId : int {
    LEGACY_FILE_OPEN = 57601,
    LEGACY_FILE_CLOSE = 57602,
    LEGACY_FILE_SAVE = 57603,
    LEGACY_FILE_SAVE_AS = 57604,
    LEGACY_FILE_PRINT_SETUP = 57606,
    LEGACY_FILE_PRINT = 57607,
    LEGACY_FILE_PRINT_DIRECT = 57608,
    LEGACY_FILE_PRINT_PREVIEW = 57609,
    LEGACY_APP_ABOUT = 57664,
    LEGACY_APP_EXIT = 57665,
};

// Window-arrangement commands of the MDI frame (own ids).
enum WindowId : int {
    ID_WINDOW_CASCADE = 22700,
    ID_WINDOW_TILE_HORZ = 22701,
    ID_WINDOW_TILE_VERT = 22702,
    ID_WINDOW_ARRANGE = 22703,
};

// Program commands. Each is its historical number less kCommandShift: menu item ids
// must stay below 0x7FFF.
constexpr int kCommandShift = 10000;
inline constexpr int LegacyCommandId(int id) { return id + kCommandShift; }
enum CommandId : int {
    ID_COMM_LOAD_CND = 22771,
    ID_COMM_WRITE_CND = 22772,
    ID_COMM_BALANCE_ALL = 22773,
    ID_COMM_GOTO_ARMED = 22774,
    ID_COMM_STOP_ARMED = 22775,
    ID_COMM_REMOTE_CONTROL = 22776,
    ID_COMM_START_HDD_CARD_ACQ = 22777,
    ID_COMM_START_HDD_ACQ = 22778,
    ID_COMM_START_CARD_ACQ = 22779,
    ID_COMM_STOP_ACQ = 22780,
    ID_COMM_SCAN = 22781,
    ID_COMM_CARD_INFO = 22782,
    ID_COMM_IP_SETTING = 22783,
    ID_COMM_RTC = 22784,
    ID_FILE_EXPORT_CAL = 22790,
    ID_FILE_IMPORT_CAL = 22791,
    ID_FILE_VIEW_ACQ = 22792,
    ID_WINDOW_CONDITION_SETTING = 22795,
    ID_WINDOW_MONITOR_CHART = 22796,
    ID_DIGIT_WAVE = 22797,
    ID_CHART_SLOT1 = 22800,
    ID_CHART_SLOT16 = 22815,
    ID_OPTION_SETTING = 22818,
    ID_COMM_FILE_TRANSFER = 22820,
    ID_OPTION_REG_PHYUNIT = 22821,
    ID_COMM_MARK = 22822,
    ID_COMM_BALANCE_CH = 22823,
    ID_FILE_SAVE_AS_CND = 22824,
    ID_WINDOW_SWITCH = 22825,
    ID_COMM_CALIBRATION = 22826,
    ID_VOICE = 22827,
    ID_EDIT_FILE = 22831,
    ID_WINDOW_TESTINFO = 22832,
    ID_COMM_PAUSE = 22833,
    ID_OPTION_MAXMIN = 22834,
    ID_SAVE_MAXMIN = 22835,
    ID_OFFSET = 22837,
    ID_OPTION_CANP_SETTING = 22838,
    ID_OPTION_XCP_SET = 22839,
    ID_AUTOSCALE = 22840,
    ID_RESET_SCALE = 22842,
    ID_WINDOW_BB_CONTROL = 22843,
    ID_OPTION_CANQ_SETTING = 22844,
    ID_WINDOW_REMOTE_PANEL = 22845,
    ID_DIGIT_TYPE = 22846,
    ID_WAVE_TYPE = 22847,
    ID_OPTION_RELAY_CONTROL = 22848,
    ID_RESET_MAXMIN = 22849,
    ID_COMM_WATCHDOG_START = 22851,
    ID_COMM_WATCHDOG_STOP = 22852,
    ID_OPTION_CANFD_SETTING = 22854,
    ID_OPTION_ADV_TRIGGER = 22855,
};

// Resource ids of menus, dialogs and bitmaps.
enum ResourceId : int {
    IDR_MAINFRAME = 128,        // main menu, accelerator table
    IDR_QV580SETTYPE = 129,     // condition document template
    IDR_MONITORTYPE = 133,      // monitor document templates
    IDD_ABOUTBOX = 100,
    IDD_PROGRESS = 101,
    IDD_LOGON = 114,
    IDD_SELECT_CONNECTION = 118,
    IDD_IP_SETTING = 135,
    IDD_MARK_MEMO = 162,
    IDB_CHECK_STATES = 141,
    IDR_MONITOR_TOOLBAR = 131,      // monitor frame toolbar
    IDR_CONTROL_PANEL = 115,        // floating Control Panel toolbar
    IDB_CONTROL_PANEL = 177,        // its six images
    IDD_TESTINFO_BAR = 159,
    IDD_STATUS_LINE_BAR = 160,
    IDD_BB_CONTROL_BAR = 172,
    IDR_DIGIT_LIST_MENU = 112,      // Copy / Paste of the common digit list
};

// Control ids.
enum ControlId : int {
    IDC_PROGRESS_BAR = 1105,
    IDC_PROGRESS_PERCENT = 1106,
    IDC_PROGRESS_MESSAGE = 1107,
    IDC_CONNECTION_LIST = 1100,
    IDC_IP_OLD = 1070,
    IDC_IP_MASK = 1071,
    IDC_IP_GATEWAY = 1072,
    IDC_IP_NEW = 1073,
    IDC_LOG_LIST = 2050,
    IDC_SYNC_MODE = 1006,       // condition frame: sync role list
    IDC_MARK_FILE = 1122,       // Mark Memo: data file name
    IDC_MARK_POINT = 1123,      // Mark Memo: data point
    IDC_MARK_MEMO = 1124,       // Mark Memo: memo text
    IDC_STATUS_LINE = 1103,     // monitor frame: rate and next HDD file
    IDC_BAR_TESTINFO1 = 1110,   // TestInfo bar: TestInfo 1-3, Memo 1-2
    IDC_BAR_TESTINFO2 = 1111,
    IDC_BAR_TESTINFO3 = 1112,
    IDC_BAR_MEMO1 = 1113,
    IDC_BAR_MEMO2 = 1114,
    IDC_LAST_FILE = 1115,       // TestInfo bar: last HDD recording
    IDC_CHANGE_FILE_NAME = 1116,
    IDC_BB_ID = 1230,           // BB CONTROL bar: slot, blocks 1-4, mode
    IDC_BB_BLK1 = 1231,
    IDC_BB_BLK4 = 1234,
    IDC_BB_MEAS = 1235,
    IDC_BB_PLUS = 1236,
    IDC_BB_MINUS = 1237,
    IDC_DIGIT_GRID = 111,       // digit lists' grid
    IDC_CANCEL = 2,             // dialog Cancel (IDCANCEL)
    IDC_OK = 1,                 // dialog OK (IDOK)
};

// String-table ids.
enum StringId : int {
    IDS_PANE_STATE_PROTO = 3,
    IDS_PANE_MODE_PROTO = 6,
    IDS_SEND_CONDITION_ASK = 8,
    IDS_TWO_FIGURES = 9,
    IDS_ALREADY_IN_LIST = 10,
    IDS_ACQ_OK = 11,
    IDS_SYNC_MODE_ASK = 12,
    IDS_ACQ_RUNNING = 13,
    IDS_CND_SAVE_TITLE = 14,
    IDS_CND_FILTER = 15,
    IDS_CND_PATTERN = 16,
    IDS_HDR_RENAME_TITLE = 17,
    IDS_HDR_PATTERN = 18,
    IDS_HDR_FILTER = 19,
    IDS_CAL_IMPORT_TITLE = 34,
    IDS_CAL_FILTER = 35,
    IDS_CAL_PATTERN = 36,
    IDS_CAL_EXPORT_TITLE = 37,
    IDS_DCD_SAVE_TITLE = 38,
    IDS_DCD_OPEN_TITLE = 39,
    IDS_DCD_FILTER = 40,
    IDS_DCD_PATTERN = 41,
    IDS_READ_BALANCE_FAILED = 50,
    IDS_PROGRESS_CAPTION = 102,
    IDS_OPTION_CAPTION = 105,
    IDS_QV580SET_DOCSTRING = 129,
    IDS_MAT_OPEN_TITLE = 304,
    IDS_MAT_FILTER = 305,
    IDS_MAT_PATTERN = 306,
    IDS_MAXMIN_TITLE = 307,
    IDS_MAXMIN_FILTER = 308,
    IDS_MAXMIN_PATTERN = 309,
};

// The text of string-table entry id: for a command id its menu prompt, for a string id
// the string; empty when the table has no such entry.
std::string LoadResString(int id);

// True when the table holds an entry with this id.
bool HasResString(int id);

// One field of a document template's string ("\n"-separated): 0 window title,
// 1 document name, 2 new-file name, 3 filter name, 4 filter extension, 5 file type id,
// 6 file type name.
std::string GetDocStringField(int docStringId, int index);

} // namespace qvres
