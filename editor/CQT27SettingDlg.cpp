/*
 * Offers three drop-down lists for one setting and lets OK through only when the combination is
 * allowed. The lists are filled once in the constructor; TransferDataToWindow selects the stored
 * values, and TransferDataFromWindow writes the choices back to the members. OkAllowed is the
 * single test behind both the state of the OK button and the reading, so the two follow the same
 * rule.
 */
#include "editor/CQT27SettingDlg.h"

#include "editor/logic/ChannelDialogLogic.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CQT27SettingDlg::CQT27SettingDlg(const std::vector<std::string>& bofChoices, wxWindow* parent)
    : wxDialog(parent, IDD, "BW_QT27 Setting"), m_bofChoices(bofChoices)
{
    auto* grid = new wxFlexGridSizer(2, 8, 10);
    grid->AddGrowableCol(1);
    auto add = [&](int id, const char* label) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* c = new wxChoice(this, id, wxDefaultPosition, wxSize(140, -1));
        grid->Add(c, 1, wxEXPAND);
        return c;
    };
    m_bof = add(IDC_BOF, "BOF");
    m_bis = add(IDC_BIS, "BIS");
    m_exv = add(IDC_EXV, "EXV");
    for (const std::string& text : m_bofChoices)
        m_bof->Append(ToWx(text));
    for (const char* text : chdlg::kBisTexts)
        m_bis->Append(text);
    for (const char* text : chdlg::kExvTexts)
        m_exv->Append(text);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    // wxWidgets sends this event repeatedly in idle time, so the button follows the lists without
    // handlers on them.
    Bind(wxEVT_UPDATE_UI, &CQT27SettingDlg::OnUpdateOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CQT27SettingDlg::OnOk, this, wxID_OK);
}

wxChoice* CQT27SettingDlg::GetList(int id) const
{
    switch (id) {
    case IDC_BOF: return m_bof;
    case IDC_BIS: return m_bis;
    case IDC_EXV: return m_exv;
    default: return nullptr;
    }
}

bool CQT27SettingDlg::TransferDataToWindow()
{
    // BOF is stored as text and has to be looked up in the choices, while BIS and EXV are stored
    // as list positions.
    m_bof->SetSelection(chdlg::IndexOfText(m_bofChoices, m_strBOF));
    m_bis->SetSelection(chdlg::ValidIndex(m_nBIS, 2));
    m_exv->SetSelection(chdlg::ValidIndex(m_nEXV, 2));
    return true;
}

bool CQT27SettingDlg::TransferDataFromWindow()
{
    // Must come before the indexing below: an empty selection is -1, which cast to size_t would
    // point far outside m_bofChoices.
    if (!OkAllowed())
        return false;
    m_strBOF = m_bofChoices[static_cast<std::size_t>(m_bof->GetSelection())];
    m_nBIS = m_bis->GetSelection();
    m_nEXV = m_exv->GetSelection();
    return true;
}

bool CQT27SettingDlg::OkAllowed() const
{
    const int bof = m_bof->GetSelection();
    return chdlg::BridgeOkEnabled(chdlg::ValidIndex(bof, static_cast<int>(m_bofChoices.size())),
                                  m_bis->GetSelection(), m_exv->GetSelection());
}

void CQT27SettingDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(OkAllowed());
}

void CQT27SettingDlg::OnOk(wxCommandEvent&)
{
    if (TransferDataFromWindow())
        EndModal(wxID_OK);
}
