// Edit controls with a typed-character filter.
//   CNumEdit:   digits, '.', Backspace (a minus sign is dropped); pasting is not filtered.
//   CDigitEdit: digits and Backspace; Enter ends the input (focus moves on) and never
//               presses the dialog's default button.
#pragma once

#include <wx/textctrl.h>

class CNumEdit : public wxTextCtrl {
public:
    CNumEdit() = default;
    CNumEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

private:
    void OnChar(wxKeyEvent& event);
};

class CDigitEdit : public wxTextCtrl {
public:
    CDigitEdit() = default;
    CDigitEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

private:
    void OnChar(wxKeyEvent& event);
    void OnEnter(wxCommandEvent& event);
};
