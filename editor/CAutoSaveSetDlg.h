// "Auto Save Setting": whether MAX/MIN results are saved by themselves, to which file,
// and whether a new result is appended or replaces the file. The opener sets the members
// before ShowModal and reads them after wxID_OK. OK is offered while auto save is off or
// a file is named.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

class CAutoSaveSetDlg : public wxDialog {
public:
    enum : int {
        IDD = 168,
        IDC_AUTO_SAVE = 1144,
        IDC_APPEND = 1145,
        IDC_OVERWRITE = 1146,
        IDC_FILE_BUTTON = 1148,
        IDC_FILE = 1149,
    };

    explicit CAutoSaveSetDlg(wxWindow* parent);

    int m_nAutoSave = 0;
    int m_nMode = -1;        // 0 "Append", otherwise "OverWrite" (1 when read back)
    std::string m_strPath;   // a PC path

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxStaticText* GetFileText() const { return m_file; }

private:
    void OnFile(wxCommandEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnOk(wxCommandEvent& event);

    wxCheckBox* m_autoSave = nullptr;
    wxRadioButton* m_append = nullptr;
    wxRadioButton* m_overwrite = nullptr;
    wxStaticText* m_file = nullptr;
};
