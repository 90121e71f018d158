/*
 * Edits four settings of one channel in a modal dialog, two chosen from lists and two typed as
 * integers. The constructor fills the lists for the channel number, and TransferDataToWindow shows
 * the members when the dialog opens. OnOk stores the list codes, then has TransferDataFromWindow
 * check and store the numbers, and closes the dialog only when that succeeds.
 */
#include "editor/CFVAmpSetDlg.h"

#include "editor/DialogSupport.h"
#include "editor/logic/DialogFields.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CFVAmpSetDlg::CFVAmpSetDlg(int channel, bool firstPair, wxWindow* parent)
    : wxDialog(parent, IDD, "FV Amp Setting"),
      m_firstPair(firstPair),
      m_finChoices(chdlg::FinChoices(channel)),
      m_fmeChoices(chdlg::FmeChoices(channel))
{
    auto* grid = new wxFlexGridSizer(2, 8, 10);
    grid->AddGrowableCol(1);
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    label("Interface Type ( fin ) :");
    m_finList = new wxChoice(this, IDC_FIN, wxDefaultPosition, wxSize(100, -1));
    grid->Add(m_finList, 1, wxEXPAND);
    label("fme  :");
    m_fmeList = new wxChoice(this, IDC_FME, wxDefaultPosition, wxSize(100, -1));
    grid->Add(m_fmeList, 1, wxEXPAND);
    label("Frequency DIV ( fdv ) :");
    m_fdvEdit = new wxTextCtrl(this, IDC_FDV, wxString(), wxDefaultPosition, wxSize(100, -1));
    grid->Add(m_fdvEdit, 1, wxEXPAND);
    label("Smoothing Factor ( fsm ) :");
    m_fsmEdit = new wxTextCtrl(this, IDC_FSM, wxString(), wxDefaultPosition, wxSize(100, -1));
    grid->Add(m_fsmEdit, 1, wxEXPAND);
    // The entries keep the order of the choice vector, so a list position is also an index into
    // it; OnOk relies on this.
    for (const chdlg::SChoice& c : m_finChoices)
        m_finList->Append(c.text);
    for (const chdlg::SChoice& c : m_fmeChoices)
        m_fmeList->Append(c.text);
    // The locked list still shows its entry, and OnOk still reads it.
    m_fmeList->Enable(!m_firstPair);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_UPDATE_UI, &CFVAmpSetDlg::OnUpdateOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CFVAmpSetDlg::OnOk, this, wxID_OK);
}

bool CFVAmpSetDlg::TransferDataToWindow()
{
    // The members hold codes while the lists work with positions, hence the lookup.
    m_finList->SetSelection(chdlg::IndexOfCode(m_finChoices, m_fin));
    m_fmeList->SetSelection(chdlg::IndexOfCode(m_fmeChoices, m_fme));
    m_fdvEdit->ChangeValue(ToWx(dlgfield::FormatInt(m_fdv)));
    m_fsmEdit->ChangeValue(ToWx(dlgfield::FormatInt(m_fsm)));
    return true;
}

bool CFVAmpSetDlg::TransferDataFromWindow()
{
    std::string message;
    // Both numbers go into locals first, so a refused field leaves both members as they were: with
    // fdv 20 and fsm 101 the second is refused and m_fdv keeps its old value.
    int fdv = m_fdv, fsm = m_fsm;
    if (!dlgfield::ReadInt(FromWx(m_fdvEdit->GetValue()), chdlg::kFdvMin, chdlg::kFdvMax, fdv, message))
        return dlgsupport::RefuseField(m_fdvEdit, message);
    if (!dlgfield::ReadInt(FromWx(m_fsmEdit->GetValue()), chdlg::kFsmMin, chdlg::kFsmMax, fsm, message))
        return dlgsupport::RefuseField(m_fsmEdit, message);
    m_fdv = static_cast<std::int16_t>(fdv);
    m_fsm = static_cast<std::int16_t>(fsm);
    return true;
}

void CFVAmpSetDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(chdlg::FvOkEnabled(m_finList->GetSelection(), m_fmeList->GetSelection()));
}

void CFVAmpSetDlg::OnOk(wxCommandEvent&)
{
    const int fin = m_finList->GetSelection();
    const int fme = m_fmeList->GetSelection();
    // The button's state is refreshed by update events, which may lag behind the lists, so the
    // same test is repeated before indexing.
    if (!chdlg::FvOkEnabled(fin, fme))
        return;
    // The codes are stored before the numbers are checked, so the members count as a set only once
    // the dialog has ended with wxID_OK.
    m_fin = m_finChoices[static_cast<std::size_t>(fin)].code;
    m_fme = m_fmeChoices[static_cast<std::size_t>(fme)].code;
    // The event is not skipped, so the dialog's standard OK handling does not validate a second
    // time.
    if (TransferDataFromWindow())
        EndModal(wxID_OK);
}
