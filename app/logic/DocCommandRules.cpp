/*
 * Decides from a state record alone whether a command is known, enabled and checked. DocCommandUi
 * answers the sixteen chart slots by id range and the other commands by a switch; an id without a
 * case comes back with known false. IsDocCommandBuilt relies on that flag, except for commands
 * that depend on an installed dialog or are held back. DocCommandIds repeats the ids in a list of
 * its own, so a command added to the switch has to be added there too.
 */
#include "app/logic/DocCommandRules.h"

#include <algorithm>

#include "app/logic/DocDialogs.h"
#include "model/CRecCnd.h"
#include "res/resource.h"

using namespace qvres;

namespace {

// SCmdUi is filled by position (known, enabled, checkable, checked), so reordering its bool fields
// would change the meaning here without a compile error.
SCmdUi On(bool enabled) { return SCmdUi{true, enabled, false, false}; }
SCmdUi Check(bool enabled, bool checked) { return SCmdUi{true, enabled, true, checked}; }

} // namespace

bool RolesFit(const std::vector<int>& roles)
{
    // No conditions never fit. Of two conditions, one MASTER and one SINGLE fail, because singles
    // is then 1; two MASTERs fail as well.
    if (roles.empty()) return false;
    if (roles.size() == 1) return roles[0] == CRecCnd::SyncSingle;
    const auto masters = std::count(roles.begin(), roles.end(), CRecCnd::SyncMaster);
    const auto singles = std::count(roles.begin(), roles.end(), CRecCnd::SyncSingle);
    return masters == 1 && singles == 0;
}

SCmdUi DocCommandUi(int id, const SDocCmdState& s)
{
    // Shared by the two commands that start card recording, with or without HDD.
    const bool noHddNoCard = s.acquiring && !s.fileOpen && s.state != 2 && !s.remote;
    if (id >= ID_CHART_SLOT1 && id <= ID_CHART_SLOT16) {
        // The slot ids must be consecutive: the range test above then gives an index of 0 to 15,
        // which fits both arrays.
        const auto slot = static_cast<std::size_t>(id - ID_CHART_SLOT1);
        // With several conditions the slot commands stay known and checkable, but are disabled and
        // unticked.
        if (s.conds > 1) return Check(false, false);
        // The two flags are independent: a slot that is monitored but not recorded shows a tick
        // and is disabled.
        return Check(s.slotRecorded[slot], s.slotMonitored[slot]);
    }
    switch (id) {
    case ID_COMM_LOAD_CND:
    case ID_COMM_WRITE_CND: return On(s.devices > 0 && !s.acquiring);
    case ID_COMM_BALANCE_ALL: return On(s.acquiring && !s.remote && !s.fileOpen && s.state != 2 && s.anyBalanceable);
    case ID_COMM_BALANCE_CH: return On(s.curBalanceable && s.acquiring && !s.remote && !s.fileOpen && s.state != 2);
    // Arming asks for fitting roles; remote mode below needs an ON channel but does not look at
    // the roles.
    case ID_COMM_GOTO_ARMED: return On(s.valid && !s.acquiring && s.rolesFit && s.anyOnChannel);
    // Without an acquisition: for recorders a disarm did not reach (or found armed).
    case ID_COMM_STOP_ARMED: return On(s.acquiring ? (!s.remote || s.state == 0) : (s.valid && s.leftArmed));
    case ID_COMM_REMOTE_CONTROL: return On(s.valid && !s.acquiring && s.anyOnChannel);
    case ID_COMM_START_HDD_CARD_ACQ:
    case ID_COMM_START_CARD_ACQ: return On(noHddNoCard && s.allCardStatusValid);
    // With a recording open, Start HDDACQ toggles Pause.
    case ID_COMM_START_HDD_ACQ: return On(s.acquiring && !s.remote && (s.fileOpen || s.state != 2));
    // Either an open recording or state 2 is enough, so the command is also available in state 2
    // with no file open.
    case ID_COMM_STOP_ACQ: return On(s.acquiring && (s.fileOpen || s.state == 2) && !s.remote);
    case ID_COMM_MARK: return On(s.acquiring && s.fileOpen);
    case ID_COMM_PAUSE: return Check(s.acquiring && s.fileOpen, s.paused);
    case ID_RESET_MAXMIN: return On(s.curValueTable);
    case ID_COMM_CARD_INFO:
    case ID_COMM_RTC: return On(s.valid && !s.acquiring);
    case ID_COMM_FILE_TRANSFER: return On(s.valid && !s.acquiring && s.curCardStatusValid);
    case ID_FILE_EXPORT_CAL:
    case ID_FILE_IMPORT_CAL: return On(!s.acquiring);
    case ID_FILE_SAVE_AS_CND: return On(true);
    case ID_OPTION_CANP_SETTING: return On(s.valid && !s.acquiring && s.curHasCanP);
    case ID_OPTION_CANQ_SETTING: return On(s.valid && !s.acquiring && s.curHasCanQ);
    case ID_OPTION_CANFD_SETTING: return On(s.valid && !s.acquiring && s.curHasCanFD);
    case ID_OPTION_XCP_SET: return On(s.valid && !s.acquiring && s.curHasXcpSlot);
    case ID_OPTION_ADV_TRIGGER: return On(!s.acquiring && s.curHddLvlTrg);
    case ID_OPTION_RELAY_CONTROL: return On(false);
    case ID_COMM_WATCHDOG_START: return On(s.acquiring && s.relayAttached && s.watchdog == 0);
    case ID_COMM_WATCHDOG_STOP: return On(false);
    case ID_WINDOW_CONDITION_SETTING: return On(true);
    case ID_WINDOW_MONITOR_CHART: return On(s.valid);
    // The tick requires the same chart condition as the enabling, so this command is never ticked
    // while disabled.
    case ID_DIGIT_WAVE: return Check(s.chartShowsMonitored, s.chartShowsMonitored && s.anyDigit);
    case ID_FILE_OPEN:
    case ID_FILE_CLOSE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PRINT_SETUP: return On(!s.acquiring);
    // Printing another view would give a blank page.
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW: return On(!s.acquiring && s.printableView);
    case ID_FILE_SAVE: return On(!s.acquiring && s.docModified);
    // The default record has known false, which is how callers tell a foreign id from a disabled
    // command.
    default: return SCmdUi{};
    }
}

bool IsDocCommandBuilt(int id)
{
    switch (id) {
    // Answered once the dialog or the recorder call they open is installed.
    case ID_COMM_BALANCE_CH: return static_cast<bool>(DocDialogs().selectBalanceChannels);
    // True once a function is installed in the entry. The answer can change while the program
    // runs, so it should be asked again and not stored.
    case ID_COMM_RTC: return static_cast<bool>(DocDialogs().rtc);
    case ID_OPTION_CANP_SETTING:
    case ID_OPTION_CANQ_SETTING:
    case ID_OPTION_CANFD_SETTING: return static_cast<bool>(DocDialogs().canSetting);
    case ID_OPTION_XCP_SET: return static_cast<bool>(DocDialogs().startXcp);
    case ID_OPTION_ADV_TRIGGER: return static_cast<bool>(DocDialogs().advTrigger);
    // DocCommandUi knows these two ids but never enables them, and here they count as not built.
    case ID_OPTION_RELAY_CONTROL:
    case ID_COMM_WATCHDOG_STOP: return false;
    // Only known is used, and it does not depend on the state, so a default state will do.
    default: return DocCommandUi(id, SDocCmdState{}).known;
    }
}

const std::vector<int>& DocCommandIds()
{
    // Built once on the first call; the returned reference stays valid until the program's static
    // objects are destroyed.
    static const std::vector<int> ids = [] {
        std::vector<int> v = {
            ID_COMM_LOAD_CND, ID_COMM_WRITE_CND, ID_COMM_BALANCE_ALL, ID_COMM_BALANCE_CH,
            ID_COMM_GOTO_ARMED, ID_COMM_STOP_ARMED, ID_COMM_REMOTE_CONTROL, ID_COMM_START_HDD_CARD_ACQ,
            ID_COMM_START_HDD_ACQ, ID_COMM_START_CARD_ACQ, ID_COMM_STOP_ACQ, ID_COMM_MARK,
            ID_COMM_PAUSE, ID_RESET_MAXMIN, ID_COMM_CARD_INFO, ID_COMM_RTC,
            ID_COMM_FILE_TRANSFER, ID_FILE_EXPORT_CAL, ID_FILE_IMPORT_CAL, ID_FILE_SAVE_AS_CND,
            ID_OPTION_CANP_SETTING, ID_OPTION_CANQ_SETTING, ID_OPTION_CANFD_SETTING, ID_OPTION_XCP_SET,
            ID_OPTION_ADV_TRIGGER, ID_OPTION_RELAY_CONTROL, ID_COMM_WATCHDOG_START, ID_COMM_WATCHDOG_STOP,
            ID_WINDOW_CONDITION_SETTING, ID_WINDOW_MONITOR_CHART, ID_DIGIT_WAVE,
        };
        // The slots go in before the file commands, which fixes the table order that callers see.
        for (int id = ID_CHART_SLOT1; id <= ID_CHART_SLOT16; ++id) v.push_back(id);
        for (int id : {ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE_AS, ID_FILE_PRINT_SETUP, ID_FILE_PRINT,
                       ID_FILE_PRINT_PREVIEW, ID_FILE_SAVE})
            v.push_back(id);
        return v;
    }();
    return ids;
}
