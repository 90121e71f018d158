// "BW_QT27 Setting": BOF, BIS and EXV of one channel of a bridge amplifier card. The
// BOF choices are the card's; the opener sets the members before ShowModal and reads
// them after wxID_OK. OK is offered only while all three lists have a selection.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxChoice;

class CQT27SettingDlg : public wxDialog {
public:
    enum : int { IDD = 117, IDC_BOF = 1195, IDC_BIS = 1196, IDC_EXV = 1197 };

    CQT27SettingDlg(const std::vector<std::string>& bofChoices, wxWindow* parent);

    std::string m_strBOF;
    int m_nBIS = -1;   // 0 EXT, 1 INT
    int m_nEXV = -1;   // 0 5V, 1 10V

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxChoice* GetList(int id) const;

private:
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnOk(wxCommandEvent& event);
    bool OkAllowed() const;

    const std::vector<std::string>& m_bofChoices;
    wxChoice* m_bof = nullptr;
    wxChoice* m_bis = nullptr;
    wxChoice* m_exv = nullptr;
};
