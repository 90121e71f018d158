// The setting dialogs the document's commands open: the recorder clock (RTC), the choice
// of channels to balance (Balance Ch) and the advanced triggers (Advanced Trigger Setting).
#pragma once

#include "model/CRecCnd.h"

#include <vector>

class CDevice;
class wxWindow;

// The clock dialog on the recorder (null: none, the first tick then closes it), modal.
void ShowRtcDialog(wxWindow* parent, CDevice* device);
// The balance-channel dialog on a condition's channels. True for OK, with one flag per
// channel of the list (non-zero: balance it); false for Cancel, flags untouched.
bool ChooseBalanceChannels(wxWindow* parent, const CRecCnd::ChannelList& channels, std::vector<int>& flags);
// The advanced trigger dialog over a condition's channels, editing the start and stop
// lists it is given. True for OK; the lists are the dialog's whatever it answers.
bool EditAdvancedTriggers(wxWindow* parent, const CRecCnd::ChannelList& channels, CRecCnd::MonitorList& start,
                          CRecCnd::MonitorList& stop);
