// "Register Physical Unit": the list of registered unit names. Units are inserted before
// or after the selected one (into an empty list at the end) and deleted; a duplicate or a
// unit holding ',' is refused with a beep and a message. On OK the caller's list is
// replaced; Cancel leaves it.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxListBox;
class wxTextCtrl;

class CPhyUnitDlg : public wxDialog {
public:
    enum : int {
        IDD = 134,
        IDC_UNIT_LIST = 1020,
        IDC_NEW_UNIT = 1021,
        IDC_INSERT_BEFORE = 1022,
        IDC_DELETE = 1023,
        IDC_INSERT_AFTER = 1024,
    };

    CPhyUnitDlg(std::vector<std::string>& units, wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxListBox* GetList() const { return m_list; }
    wxTextCtrl* GetEdit() const { return m_edit; }
    // The entries the list box holds, in order.
    std::vector<std::string> Entries() const;

private:
    void Insert(bool after);
    void OnDelete(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    std::vector<std::string>& m_units;
    std::vector<std::string> m_work;
    wxListBox* m_list = nullptr;
    wxTextCtrl* m_edit = nullptr;
};
