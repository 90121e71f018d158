/*
 * Refuses bad fields and plays user actions on controls from code. Setting a wxWidgets control's
 * value this way sends no event, so the helpers set the value first and then send the matching
 * event themselves; the handlers have run when a helper returns.
 */
#include "editor/DialogSupport.h"

#include "model/IUiServices.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace dlgsupport {

bool RefuseField(wxWindow* field, const std::string& message)
{
    Ui().MessageBox(message, MsgIcon::Exclamation);
    if (field) {
        field->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(field))
            text->SelectAll();
    }
    return false;
}

void PickChoice(wxChoice* choice, int index)
{
    if (!choice)
        return;
    // An index of -1 clears the selection; the event then carries -1 and an empty string.
    choice->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(index);
    if (index >= 0)
        e.SetString(choice->GetString(static_cast<unsigned>(index)));
    choice->HandleWindowEvent(e);
}

void ClickCheck(wxCheckBox* box, bool value)
{
    if (!box)
        return;
    box->SetValue(value);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(value ? 1 : 0);
    box->HandleWindowEvent(e);
}

void ClickRadio(wxRadioButton* radio)
{
    if (!radio)
        return;
    radio->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, radio->GetId());
    e.SetEventObject(radio);
    e.SetInt(1);
    radio->HandleWindowEvent(e);
}

void Press(wxWindow* dialog, int id)
{
    if (!dialog)
        return;
    // Without such a button the event goes to the dialog itself under the same id, so a handler
    // bound there for that id still runs.
    wxWindow* button = dialog->FindWindow(id);
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(button ? button : dialog);
    if (button)
        button->HandleWindowEvent(e);
    else
        dialog->HandleWindowEvent(e);
}

} // namespace dlgsupport
