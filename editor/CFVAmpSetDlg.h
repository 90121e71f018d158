// "FV Amp Setting": interface type (fin), fme, frequency divider (fdv) and smoothing
// factor (fsm) of one channel of a frequency-to-voltage card. The lists offer what the
// channel number allows; the opener sets the members before ShowModal and reads them
// after wxID_OK.
#pragma once

#include "editor/logic/ChannelDialogLogic.h"

#include <wx/dialog.h>

#include <cstdint>
#include <vector>

class wxChoice;
class wxTextCtrl;

class CFVAmpSetDlg : public wxDialog {
public:
    enum : int { IDD = 152, IDC_FIN = 1090, IDC_FME = 1091, IDC_FDV = 1092, IDC_FSM = 1093 };

    // channel: the channel's number within its card; firstPair: set for channels 0 and 1
    // (the fme list is then fixed).
    CFVAmpSetDlg(int channel, bool firstPair, wxWindow* parent);

    std::int16_t m_fdv = 0;
    std::int16_t m_fsm = 0;
    int m_fin = 1;   // code: 0 MG, 1 TTL, 2 AC
    int m_fme = 0;   // code: 0 FR, 1 PW, 2 PL

    bool TransferDataToWindow() override;
    // Refuses fdv outside 1-255 and fsm outside 1-100 with the range message.
    bool TransferDataFromWindow() override;

    wxChoice* GetFinList() const { return m_finList; }
    wxChoice* GetFmeList() const { return m_fmeList; }
    wxTextCtrl* GetFdvEdit() const { return m_fdvEdit; }
    wxTextCtrl* GetFsmEdit() const { return m_fsmEdit; }

private:
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnOk(wxCommandEvent& event);

    bool m_firstPair;
    std::vector<chdlg::SChoice> m_finChoices;
    std::vector<chdlg::SChoice> m_fmeChoices;
    wxChoice* m_finList = nullptr;
    wxChoice* m_fmeList = nullptr;
    wxTextCtrl* m_fdvEdit = nullptr;
    wxTextCtrl* m_fsmEdit = nullptr;
};
