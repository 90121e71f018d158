// The setting dialogs the document's recorder commands open: the recorder clock (RTC)
// and the choice of channels to balance (Balance Ch).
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
