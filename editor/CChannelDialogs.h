// The channel grid's setting dialogs: the calculated-channel, F/V-amplifier and bridge
// dialogs behind the grid's dialog interface. The application installs one instance.
#pragma once

#include "editor/IChannelDialogs.h"

class CChannelDialogs : public IChannelDialogs {
public:
    bool EditCalcChannel(wxWindow* parent, condgrid::SCalcDialogData& data) override;
    bool EditFvAmp(wxWindow* parent, condgrid::SFvDialogData& data) override;
    bool EditBridge(wxWindow* parent, condgrid::SBridgeDialogData& data) override;
};
