// Small pieces the setting dialogs share: refusing a field with a message, and the
// events a control sends when the user changes it.
#pragma once

#include <wx/string.h>

#include <string>

class wxWindow;
class wxChoice;
class wxCheckBox;
class wxRadioButton;
class wxButton;

namespace dlgsupport {

// Shows message (exclamation box), gives the field the focus with its text selected,
// and returns false.
bool RefuseField(wxWindow* field, const std::string& message);

// Sends the event the control sends when the user picks an entry, ticks the box, chooses
// the radio button or presses the button (tests and keyboard-free paths).
void PickChoice(wxChoice* choice, int index);
void ClickCheck(wxCheckBox* box, bool value);
void ClickRadio(wxRadioButton* radio);
void Press(wxWindow* dialog, int id);

} // namespace dlgsupport
