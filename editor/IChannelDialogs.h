// The setting dialogs the channel grid opens for calculated channels, frequency-to-voltage
// channels (Filter column) and bridge channels (BAL(%) column). The program installs
// them once; without them those cells open nothing. Each returns true for OK with the
// data changed in place.
#pragma once

#include "editor/logic/ConditionGridEdit.h"

class wxWindow;

class IChannelDialogs {
public:
    virtual ~IChannelDialogs() = default;
    virtual bool EditCalcChannel(wxWindow* parent, condgrid::SCalcDialogData& data) = 0;
    virtual bool EditFvAmp(wxWindow* parent, condgrid::SFvDialogData& data) = 0;
    virtual bool EditBridge(wxWindow* parent, condgrid::SBridgeDialogData& data) = 0;
};

// The installed dialogs (nullptr: none). The caller keeps them alive while installed.
IChannelDialogs* GetChannelDialogs();
void SetChannelDialogs(IChannelDialogs* dialogs);
