// "Calc Ch Setting": name, function, unit, arguments and output range of one calculated
// channel. The opener sets the members before ShowModal and reads them after wxID_OK.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

class wxChoice;
class wxStaticBox;
class wxTextCtrl;

class CCalcChSetDlg : public wxDialog {
public:
    enum : int {
        IDD = 164,
        IDC_NAME = 1130,
        IDC_UNIT = 1131,
        IDC_GROUP = 1132,
        IDC_MAX = 1133,
        IDC_MIN = 1134,
        IDC_FUNC = 1135,
        IDC_ARG1 = 1136,
        IDC_ARG2 = 1137,
        IDC_ARG3 = 1138,
        IDC_ARG4 = 1139,
    };

    CCalcChSetDlg(int chNo, wxWindow* parent);

    std::string m_strName;
    int m_nFunc = -1;   // -1: none
    std::string m_strUnit;
    double m_dMax = 0.0;
    double m_dMin = 0.0;
    std::array<std::uint32_t, 4> m_Args{};

    bool TransferDataToWindow() override;
    // Reads every field; a field that does not read is refused with its message.
    bool TransferDataFromWindow() override;

    wxTextCtrl* GetArgEdit(int i) const { return m_args[static_cast<std::size_t>(i)]; }
    wxChoice* GetFuncList() const { return m_func; }

private:
    void OnFunc(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void EnableArgs();

    int m_chNo;
    wxStaticBox* m_group = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_func = nullptr;
    wxTextCtrl* m_unit = nullptr;
    std::array<wxTextCtrl*, 4> m_args{};
    wxTextCtrl* m_max = nullptr;
    wxTextCtrl* m_min = nullptr;
};
