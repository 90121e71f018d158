/*
 * Carries the auto save settings between the public members and the controls. The members are
 * shown when the dialog opens; a chosen file goes into m_strPath at once, while the check box and
 * the mode are copied back at OK. AutoSaveOkEnabled governs both the look of the OK button and
 * whether a press is accepted.
 */
#include "editor/CAutoSaveSetDlg.h"

#include "editor/logic/SettingDialogLogic.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CAutoSaveSetDlg::CAutoSaveSetDlg(wxWindow* parent)
    : wxDialog(parent, IDD, "Auto Save Setting")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_autoSave = new wxCheckBox(this, IDC_AUTO_SAVE, "Auto Save");
    top->Add(m_autoSave, 0, wxALL, 10);
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP opens a group that the next radio button joins, so the two exclude each other.
    m_append = new wxRadioButton(this, IDC_APPEND, "Append", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_overwrite = new wxRadioButton(this, IDC_OVERWRITE, "OverWrite");
    modes->Add(m_append, 0, wxRIGHT, 16);
    modes->Add(m_overwrite, 0);
    top->Add(modes, 0, wxLEFT | wxRIGHT, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "File Name:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_file = new wxStaticText(this, IDC_FILE, wxString(), wxDefaultPosition, wxSize(340, -1),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    fileRow->Add(m_file, 1, wxALIGN_CENTER_VERTICAL);
    fileRow->Add(new wxButton(this, IDC_FILE_BUTTON, "...", wxDefaultPosition, wxSize(36, -1)), 0, wxLEFT, 6);
    top->Add(fileRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_BUTTON, &CAutoSaveSetDlg::OnFile, this, IDC_FILE_BUTTON);
    Bind(wxEVT_BUTTON, &CAutoSaveSetDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_UPDATE_UI, &CAutoSaveSetDlg::OnUpdateOk, this, wxID_OK);
}

// A mode other than 0 selects "OverWrite": the initial -1 is shown that way and read back as 1.
bool CAutoSaveSetDlg::TransferDataToWindow()
{
    m_autoSave->SetValue(m_nAutoSave != 0);
    (m_nMode == 0 ? m_append : m_overwrite)->SetValue(true);
    // The leading blank is for display only, so the path must be taken from m_strPath and not from
    // the label.
    m_file->SetLabel(" " + PathToWx(m_strPath));
    return true;
}

bool CAutoSaveSetDlg::TransferDataFromWindow()
{
    m_nAutoSave = m_autoSave->GetValue() ? 1 : 0;
    m_nMode = m_append->GetValue() ? 0 : 1;
    return true;
}

void CAutoSaveSetDlg::OnFile(wxCommandEvent&)
{
    // The prompt works on a copy, so a cancelled choice leaves the old path.
    std::string path = m_strPath;
    if (!PromptFileNameRes(path, qvres::IDS_MAXMIN_TITLE, 0, true, qvres::IDS_MAXMIN_FILTER, qvres::IDS_MAXMIN_PATTERN,
                           qvres::IDS_MAXMIN_PATTERN))
        return;
    m_strPath = path;
    m_file->SetLabel(" " + PathToWx(m_strPath));
}

void CAutoSaveSetDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(setdlg::AutoSaveOkEnabled(m_autoSave->GetValue() ? 1 : 0, m_strPath));
}

void CAutoSaveSetDlg::OnOk(wxCommandEvent&)
{
    // The button state is refreshed at idle time and may lag, so the condition is tested again
    // before closing.
    if (!setdlg::AutoSaveOkEnabled(m_autoSave->GetValue() ? 1 : 0, m_strPath))
        return;
    if (TransferDataFromWindow())
        EndModal(wxID_OK);
}
