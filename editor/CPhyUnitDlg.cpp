/*
 * Edits a list of unit names on a working copy and hands it to the caller's vector only on OK.
 * m_work and the list box hold the same names in the same order and share one index, so each edit
 * changes m_work through the setdlg functions first and then repeats the change in the box.
 * TransferDataToWindow must run before any edit, because it fills both.
 */
#include "editor/CPhyUnitDlg.h"

#include "editor/logic/SettingDialogLogic.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The units are kept by reference and written on OK, so the caller's vector must outlive the
// dialog.
CPhyUnitDlg::CPhyUnitDlg(std::vector<std::string>& units, wxWindow* parent)
    : wxDialog(parent, IDD, "Register Physical Unit"), m_units(units)
{
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Unit List:"), 0);
    // No sort style is given: a sorted box would order its entries by itself, and its indexes
    // would no longer fit m_work.
    m_list = new wxListBox(this, IDC_UNIT_LIST, wxDefaultPosition, wxSize(160, 220), 0, nullptr, wxLB_SINGLE);
    left->Add(m_list, 1, wxEXPAND | wxTOP, 4);
    body->Add(left, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "New unit"), 0);
    m_edit = new wxTextCtrl(this, IDC_NEW_UNIT, wxString(), wxDefaultPosition, wxSize(140, -1));
    right->Add(m_edit, 0, wxEXPAND | wxTOP, 4);
    right->Add(new wxButton(this, IDC_INSERT_BEFORE, "Insert Before"), 0, wxEXPAND | wxTOP, 10);
    right->Add(new wxButton(this, IDC_INSERT_AFTER, "Insert After"), 0, wxEXPAND | wxTOP, 6);
    right->Add(new wxButton(this, IDC_DELETE, "DEL"), 0, wxEXPAND | wxTOP, 6);
    body->Add(right, 0, wxEXPAND | wxLEFT, 12);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Insert(false); }, IDC_INSERT_BEFORE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Insert(true); }, IDC_INSERT_AFTER);
    Bind(wxEVT_BUTTON, &CPhyUnitDlg::OnDelete, this, IDC_DELETE);
    Bind(wxEVT_BUTTON, &CPhyUnitDlg::OnOk, this, wxID_OK);
}

bool CPhyUnitDlg::TransferDataToWindow()
{
    m_work = m_units;
    m_list->Clear();
    for (const std::string& unit : m_work)
        m_list->Append(ToWx(unit));
    if (!m_work.empty())
        m_list->SetSelection(0);
    return true;
}

bool CPhyUnitDlg::TransferDataFromWindow()
{
    m_units = m_work;
    return true;
}

std::vector<std::string> CPhyUnitDlg::Entries() const
{
    // The working copy stands for the box, which holds only while every edit changes both.
    return m_work;
}

void CPhyUnitDlg::Insert(bool after)
{
    const std::string text = FromWx(m_edit->GetValue());
    // InsertUnit decides and changes m_work; the box is touched only on Inserted, at the index
    // returned. The edit is not cleared, so a refused name can be corrected there.
    const setdlg::SUnitInsertResult r = setdlg::InsertUnit(m_work, m_list->GetSelection(), text, after);
    switch (r.result) {
    case setdlg::UnitInsert::Inserted:
        m_list->Insert(ToWx(text), static_cast<unsigned>(r.index));
        if (r.selection >= 0)
            m_list->SetSelection(r.selection);
        return;
    case setdlg::UnitInsert::Duplicate:
        Ui().Beep();
        Ui().MessageBox(setdlg::DuplicateUnitMessage(text), MsgIcon::Error);
        return;
    case setdlg::UnitInsert::HasComma:
        Ui().Beep();
        Ui().MessageBox(setdlg::CommaUnitMessage(text), MsgIcon::Error);
        return;
    case setdlg::UnitInsert::NoSelection:
    case setdlg::UnitInsert::Empty: Ui().Beep(); return;
    }
}

void CPhyUnitDlg::OnDelete(wxCommandEvent&)
{
    const int selected = m_list->GetSelection();
    int next = -1;
    if (!setdlg::DeleteUnit(m_work, selected, next)) {
        Ui().Beep();
        return;
    }
    // The box still holds the old list here, so selected is the right index for it. The new
    // selection is set after the removal, and a next of -1 sets none.
    m_list->Delete(static_cast<unsigned>(selected));
    if (next >= 0)
        m_list->SetSelection(next);
}

void CPhyUnitDlg::OnOk(wxCommandEvent&)
{
    if (TransferDataFromWindow())
        EndModal(wxID_OK);
}
