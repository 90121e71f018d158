// A command's rule applied to its update event: enabled and, where it has one, its check;
// commands the rule does not know go on to the next handler.
#pragma once

#include <wx/event.h>

#include "app/logic/DocCommandRules.h"

inline void ApplyCmdUi(wxUpdateUIEvent& event, const SCmdUi& ui)
{
    if (!ui.known) {
        event.Skip();
        return;
    }
    event.Enable(ui.enabled);
    if (ui.checkable)
        event.Check(ui.checked);
}
