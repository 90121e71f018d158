// The program's menus and its accelerator table, built in code.
//   128: the main window's menu while no document is open;
//   129: the condition document's menu;
//   133: the monitor document's menu.
#pragma once

#include <wx/accel.h>

#include <vector>

class wxMenuBar;

// A new menu bar for menu resource id (128, 129 or 133); nullptr for another id. Its
// items carry no keys but those their texts name (the toolkit's stock keys are
// taken off): with the main frame's table the program's keys are accelerator
// table 128 and Ctrl+X/C/V of the Edit menu.
wxMenuBar* BuildMenuBar(int menuId);

// Accelerator table 128: Ctrl+P Print; F1 Go to ARMED; F2 Start HDDACQ; F3 Stop ACQ;
// F4 Stop ARMED; F6 Start CARDACQ; F7 Start (HDD+CARD)ACQ; F9 SWITCH; F10 Balance All;
// F11 Pause; F12 Mark.
std::vector<wxAcceleratorEntry> MainAcceleratorEntries();
wxAcceleratorTable MainAcceleratorTable();

// Text of the status bar's message pane for a command (its prompt up to "\n").
wxString CommandPrompt(int id);
