// When the document's commands are enabled (and checked): one pure function of a state
// record, used by every update handler and again at the top of every command handler,
// because a command can reach the document without the menus' update pass (an
// accelerator, a command posted to a child frame, a typed code).
#pragma once

#include <array>
#include <vector>

struct SDocCmdState {
    int devices = 0;               // connected recorders
    int conds = 0;                 // conditions
    bool valid = false;            // the current recorder index is valid
    bool acquiring = false;        // an acquisition context exists
    bool remote = false;           // it runs in remote mode
    bool fileOpen = false;         // its ".dat" is open
    bool paused = false;           // HDD recording paused
    int state = -1;                // recorder state (last status of the first recorder)
    bool leftArmed = false;        // a recorder may still be armed without an acquisition
    bool allCardStatusValid = false;
    bool curCardStatusValid = false;
    bool anyOnChannel = false;     // some condition has an ON channel
    bool rolesFit = false;         // RolesFit of the conditions
    bool anyBalanceable = false;   // some condition has a balanceable ON channel
    bool curBalanceable = false;   // the current condition has one
    bool docModified = false;
    bool curValueTable = false;    // the current-value table exists
    bool relayAttached = false;
    int watchdog = 0;
    bool curHasXcpSlot = false;    // the current condition has a card of type 11
    bool curHddLvlTrg = false;     // the current condition's HDD_LVL_TRG
    bool curHasCanP = false;       // the current recorder holds a database of the kind
    bool curHasCanQ = false;
    bool curHasCanFD = false;
    std::array<bool, 16> slotRecorded{};    // slots 1-16 of the master condition
    std::array<bool, 16> slotMonitored{};
    bool chartShowsMonitored = false;  // a per-channel chart view in wave mode shows a monitored channel
    bool printableView = false;        // a view that prints the document exists
    bool anyDigit = false;             // a monitored ON channel has DIGIT set
};

struct SCmdUi {
    bool known = false;       // a command of the document
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
};

// The document's commands (program ids of res/resource.h) with their rule.
SCmdUi DocCommandUi(int id, const SDocCmdState& s);
// Whether the command is answered in this version (for some, whether the dialog or call
// they open is installed, app/logic/DocDialogs.h); the others stay disabled.
bool IsDocCommandBuilt(int id);
// Every command id the table knows, in table order.
const std::vector<int>& DocCommandIds();
// One condition must be SINGLE; several need exactly one MASTER and no SINGLE.
bool RolesFit(const std::vector<int>& roles);
