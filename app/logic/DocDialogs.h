// The setting dialogs and recorder calls the document's service commands open, installed
// by the parts of the program that own them (the setting dialogs, the CAN databases). A
// command whose entry is empty stays disabled.
//
// Every entry is called on the user-interface thread; `parent` is the toolkit's window the
// dialog belongs to (wxWindow* in the program), nullptr for the main window.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class CDevice;
class CMonitorCh;
class CRecCnd;

enum class ECanSetting { P, Q, FD };

struct SDocDialogs {
    // "Select channels to do balance" over the condition's channel list: true on OK with
    // one flag per channel of the list in `selection` (non-zero: balance it).
    std::function<bool(CRecCnd& cnd, void* parent, std::vector<int>& selection)> selectBalanceChannels;
    // The clock dialog for the recorder (nullptr: none).
    std::function<void(CDevice* device, void* parent)> rtc;
    // The CAN-P, CAN-Q or CAN FD setting dialog for the recorder and its databases of that
    // kind; true when it changed a database on a card (the recorders must be opened again).
    std::function<bool(CDevice& device, ECanSetting kind, void* parent)> canSetting;
    // Starts the XCP download of one slot (1-18); false after the device showed why not.
    std::function<bool(CDevice& device, int slot)> startXcp;
    // The advanced trigger dialog over the condition's channel list, editing the start and
    // stop lists it is given (copies of the condition's); true on OK.
    std::function<bool(const CRecCnd& cnd, std::vector<std::unique_ptr<CMonitorCh>>& start,
                       std::vector<std::unique_ptr<CMonitorCh>>& stop, void* parent)>
        advTrigger;
};

// The installed entries (empty at start).
SDocDialogs& DocDialogs();
