// The program's string table: fixed texts by id, and the menu prompts of the commands.
#include "res/resource.h"

#include <map>

namespace qvres {
namespace {

// String ids and command ids share this one map, so their numbers must stay apart: the strings use
// 3 to 309, the commands start at 22771. If two entries had the same number, the map would keep
// just one of them and the compiler would not complain.
const std::map<int, const char*>& Table()
{
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even when threads race for it. After that the map is only read. The values point to
    // string literals, which live as long as the program, so the map owns no text.
    static const std::map<int, const char*> table = {
        {IDS_PANE_STATE_PROTO, "                                        "},
        {IDS_PANE_MODE_PROTO, "   "},
        {IDS_SEND_CONDITION_ASK,
         "The recording condition may be modified. \nIf Sending the condition, Press [YES]. "
         "If not, Press [NO]. "},
        {IDS_TWO_FIGURES, "Please input 2 figures digit number (0~9)!"},
        {IDS_ALREADY_IN_LIST, "\"%1\"  already exist in list!"},
        {IDS_ACQ_OK, "ACQ OK ! (%1)"},
        {IDS_SYNC_MODE_ASK,
         "The Sync Mode will be changed to MASTER or SLAVE. It may cause QV580 not record. "
         "Do you really want to change?"},
        {IDS_ACQ_RUNNING, "ACQ ... (%1)"},
        {IDS_CND_SAVE_TITLE, "Select a card driver to save"},
        {IDS_CND_FILTER, "QV580 Card condition files(*.cnd)"},
        {IDS_CND_PATTERN, "*.cnd"},
        {IDS_HDR_RENAME_TITLE, "Input a new file name"},
        {IDS_HDR_PATTERN, "*.hdr"},
        {IDS_HDR_FILTER, "HDD Rec Files(*.hdr)"},
        {IDS_CAL_IMPORT_TITLE, "Import from a Calibration Template File"},
        {IDS_CAL_FILTER, "Calibration Template Files (*.cal;*.tmp)"},
        {IDS_CAL_PATTERN, "*.cal;*.tmp"},
        {IDS_CAL_EXPORT_TITLE, "Export to a Calibration Template File"},
        {IDS_DCD_SAVE_TITLE, "Save a DCD File"},
        {IDS_DCD_OPEN_TITLE, "Open a DCD File"},
        {IDS_DCD_FILTER, "DCD Files (*.dcd)"},
        {IDS_DCD_PATTERN, "*.dcd"},
        {IDS_READ_BALANCE_FAILED, "Reading Balance value failed !"},
        {IDS_PROGRESS_CAPTION, "Progress Status"},
        {IDS_OPTION_CAPTION, "Option Setting"},
        {IDS_QV580SET_DOCSTRING,
         "\nQV580\nQV580Set\nQV580 Condition Files (*.c2d)\n.c2d\nQV580Set.Document\nQV580 Document"},
        {IDS_MAT_OPEN_TITLE, "Select a Material Template File(*.zai) or CSV File(*.csv)"},
        {IDS_MAT_FILTER, "Material Template Files(*.zai), CSV Files(*.csv)"},
        {IDS_MAT_PATTERN, "*.zai;*.csv"},
        {IDS_MAXMIN_TITLE, "Select or Input a file name to save MAX/MIN result"},
        {IDS_MAXMIN_FILTER, "MAX/MIN Files(*.csv)"},
        {IDS_MAXMIN_PATTERN, "*.csv"},

        // Command prompts: status text, then "\n" and the tool tip.
        {ID_COMM_LOAD_CND, "Load the condition from the recorders\nLoad Cnd"},
        {ID_COMM_WRITE_CND, "Write the condition to the recorders\nWrite Cnd"},
        {ID_COMM_BALANCE_ALL, "Balance all channels\nBalance All"},
        {ID_COMM_GOTO_ARMED, "Go to ARMED\nGo to ARMED"},
        {ID_COMM_STOP_ARMED, "Stop ARMED\nStop"},
        {ID_COMM_REMOTE_CONTROL, "Remote Control\nRemote Control"},
        {ID_COMM_START_HDD_CARD_ACQ, "Start HDD and CARD acquisition\nStart (HDD+CARD)ACQ"},
        {ID_COMM_START_HDD_ACQ, "Start HDD acquisition\nStart HDD_ACQ"},
        {ID_COMM_START_CARD_ACQ, "Start CARD acquisition\nStart CARDACQ"},
        {ID_COMM_STOP_ACQ, "Stop acquisition\nStop ACQ"},
        {ID_COMM_SCAN, "Scan devices\nScan"},
        {ID_COMM_CARD_INFO, "Card information\nCard Info"},
        {ID_COMM_IP_SETTING, "Set the IP address of a recorder\nIP Setting"},
        {ID_COMM_RTC, "Set the recorder clock\nRTC"},
        {ID_FILE_EXPORT_CAL, "Export to a calibration template file\nExport CAL"},
        {ID_FILE_IMPORT_CAL, "Import from a calibration template file\nImport CAL"},
        {ID_FILE_VIEW_ACQ, "View ACQ files\nView ACQ"},
        {ID_WINDOW_CONDITION_SETTING, "Condition Setting\nCondition Setting"},
        {ID_WINDOW_MONITOR_CHART, "Monitor Chart\nMonitor Chart"},
        {ID_DIGIT_WAVE, "Digit and wave\nDigit & Wave"},
        {ID_OPTION_SETTING, "Option setting\nSetting"},
        {ID_COMM_FILE_TRANSFER, "File transfer\nFile Transfer"},
        {ID_OPTION_REG_PHYUNIT, "Register physical units\nRegister Phyunit"},
        {ID_COMM_MARK, "Mark\nMark"},
        {ID_COMM_BALANCE_CH, "Select Channel to do balance\nSelect Channel to do balance"},
        {ID_FILE_SAVE_AS_CND, "Save the card condition file\nSave As .CND"},
        {ID_WINDOW_SWITCH, "Switch between condition and monitor\nSWITCH"},
        {ID_COMM_CALIBRATION, "Calibration\nCalibration"},
        {ID_VOICE, "Voice\nVoice"},
        {ID_EDIT_FILE, "Edit File\nEdit File"},
        {ID_WINDOW_TESTINFO, "TestInfo Panel\nTestInfo Panel"},
        {ID_COMM_PAUSE, "Pause\nPause"},
        {ID_OPTION_MAXMIN, "MAX/MIN value\nMAX/MIN Value"},
        {ID_SAVE_MAXMIN, "Save MAX/MIN\nSaveMax/Min"},
        {ID_OFFSET, "Offset\nOffset"},
        {ID_OPTION_CANP_SETTING, "QV-580-CAN-P setting\nQV-580-CAN-P Setting"},
        {ID_OPTION_XCP_SET, "XCP setting\nXCP Set"},
        {ID_AUTOSCALE, "Auto scale\nAutoScale"},
        {ID_RESET_SCALE, "Reset scale\nReset Scale"},
        {ID_WINDOW_BB_CONTROL, "BB CONTROL\nBB CONTROL"},
        {ID_OPTION_CANQ_SETTING, "QV-580-CAN-Q setting\nQV-580-CAN-Q Setting"},
        {ID_WINDOW_REMOTE_PANEL, "Remote Control Panel\nRemote Control Panel"},
        {ID_DIGIT_TYPE, "Digit type\nDigit Type"},
        {ID_WAVE_TYPE, "Wave type\nWave Type"},
        {ID_OPTION_RELAY_CONTROL, "Relay control setting\nRelay Control Setting"},
        {ID_RESET_MAXMIN, "Reset Max/Min\nReset Max/Min"},
        {ID_COMM_WATCHDOG_START, "Watch Dog Start\nWatch Dog Start"},
        {ID_COMM_WATCHDOG_STOP, "Watch Dog Stop\nWatch Dog Stop"},
        {ID_OPTION_CANFD_SETTING, "QV-580-CAN-FD setting\nQV-580-CAN-FD Setting"},
        {ID_OPTION_ADV_TRIGGER, "Advanced trigger setting\nAdvanced Trigger Setting"},
        {ID_CHART_SLOT1 + 0, "Chart Slot1\nChart Slot1"},
        {ID_CHART_SLOT1 + 1, "Chart Slot2\nChart Slot2"},
        {ID_CHART_SLOT1 + 2, "Chart Slot3\nChart Slot3"},
        {ID_CHART_SLOT1 + 3, "Chart Slot4\nChart Slot4"},
        {ID_CHART_SLOT1 + 4, "Chart Slot5\nChart Slot5"},
        {ID_CHART_SLOT1 + 5, "Chart Slot6\nChart Slot6"},
        {ID_CHART_SLOT1 + 6, "Chart Slot7\nChart Slot7"},
        {ID_CHART_SLOT1 + 7, "Chart Slot8\nChart Slot8"},
        {ID_CHART_SLOT1 + 8, "Chart Slot9\nChart Slot9"},
        {ID_CHART_SLOT1 + 9, "Chart Slot10\nChart Slot10"},
        {ID_CHART_SLOT1 + 10, "Chart Slot11\nChart Slot11"},
        {ID_CHART_SLOT1 + 11, "Chart Slot12\nChart Slot12"},
        {ID_CHART_SLOT1 + 12, "Chart Slot13\nChart Slot13"},
        {ID_CHART_SLOT1 + 13, "Chart Slot14\nChart Slot14"},
        {ID_CHART_SLOT1 + 14, "Chart Slot15\nChart Slot15"},
        {ID_CHART_SLOT1 + 15, "Chart Slot16\nChart Slot16"},
    };
    // Returning a reference spares each lookup a copy of the whole map.
    return table;
}

} // namespace

// Lookups need the ids as the enums number them. The historical number of a command, such as 32771
// for ID_COMM_LOAD_CND (22771), finds nothing. Markers like "%1" come back unfilled, and a prompt
// comes back whole, with status text and tool tip still joined by the newline.
std::string LoadResString(int id)
{
    const auto& t = Table();
    auto it = t.find(id);
    // A missing id gives an empty string instead of an error; HasResString tells whether the entry
    // exists. The text is copied, so the caller may change it freely.
    return it == t.end() ? std::string() : std::string(it->second);
}

bool HasResString(int id)
{
    // A map holds a key at most once, so count is 0 or 1.
    return Table().count(id) != 0;
}

// Walks to the wanted field by skipping one newline per index. The template string has id 129, the
// same number as IDR_QV580SETTYPE, so that resource id can be passed directly; IDR_MONITORTYPE
// (133) has no entry and yields empty fields. Command prompts split the same way: for
// ID_COMM_SCAN, index 0 gives "Scan devices" and index 1 gives "Scan".
std::string GetDocStringField(int docStringId, int index)
{
    const std::string s = LoadResString(docStringId);
    size_t start = 0;
    // For the template string, index 0 skips nothing and index 4 skips four newlines, leaving
    // start at ".c2d". A negative index also skips nothing and so returns field 0.
    for (int i = 0; i < index; ++i) {
        size_t nl = s.find('\n', start);
        // Too few newlines means the field does not exist. The template string has six, so index 7
        // stops here, and so does any index above 0 for an unknown id.
        if (nl == std::string::npos)
            return std::string();
        start = nl + 1;
    }
    // The template string begins with a newline, so for index 0 end equals start and the field is
    // empty. For index 1 start is 1 and end is 6, which gives five characters.
    size_t end = s.find('\n', start);
    // The last field has no newline after it and runs to the end of the text. If the text ended in
    // a newline, start would equal its length, which substr accepts and answers with an empty
    // string.
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace qvres
