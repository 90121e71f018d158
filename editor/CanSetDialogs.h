// Opening the CAN setting dialogs: the application's CAN settings commands (no
// recorder) and the document's CAN Init commands (its current recorder).
#pragma once

class CDevice;
class wxWindow;

// Shows the CAN-P setting dialog modally; device null: no recorder. Returns
// whether a card's database changed (written to or cleared): the caller then
// closes the document and scans the recorders again.
bool ShowCanPSettingDialog(wxWindow* parent, CDevice* device);
// The same for the CAN-Q (canFd false) or CAN FD (canFd true) cards.
bool ShowCanQSettingDialog(wxWindow* parent, CDevice* device, bool canFd);
