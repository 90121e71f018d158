/*
 * Edits one calculated channel through the public members. TransferDataToWindow shows them, a
 * change of function switches the argument fields on or off, and OK reads all fields back, checks
 * the range and only then closes. Numbers are converted by the dlgfield helpers, and the rules on
 * functions, arguments and range come from chdlg.
 */
#include "editor/CCalcChSetDlg.h"

#include "editor/DialogSupport.h"
#include "editor/logic/ChannelDialogLogic.h"
#include "editor/logic/DialogFields.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CCalcChSetDlg::CCalcChSetDlg(int chNo, wxWindow* parent)
    : wxDialog(parent, IDD, "Calc Ch Setting"), m_chNo(chNo)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(FormatC("Ch%d", m_chNo)));
    m_group = box->GetStaticBox();
    m_group->SetId(IDC_GROUP);
    wxWindow* p = m_group;

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // The grid has two columns filled in order, so each label must be followed by exactly one
    // control or sizer, or the later rows shift.
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(p, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    label("Name :");
    m_name = new wxTextCtrl(p, IDC_NAME, wxString(), wxDefaultPosition, wxSize(180, -1));
    grid->Add(m_name, 1, wxEXPAND);
    label("Function :");
    m_func = new wxChoice(p, IDC_FUNC);
    for (const char* text : chdlg::kCalcFuncTexts)
        m_func->Append(text);
    grid->Add(m_func, 1, wxEXPAND);
    label("Unit :");
    m_unit = new wxTextCtrl(p, IDC_UNIT, wxString(), wxDefaultPosition, wxSize(100, -1));
    grid->Add(m_unit, 0);
    label("Argument :");
    auto* args = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < chdlg::kCalcArgCount; ++i) {
        // The ids are counted up from IDC_ARG1, so the four constants must stay consecutive: i = 3
        // gives 1139, which is IDC_ARG4. kCalcArgCount must not exceed the four elements of
        // m_args.
        m_args[static_cast<std::size_t>(i)] =
            new wxTextCtrl(p, IDC_ARG1 + i, wxString(), wxDefaultPosition, wxSize(50, -1));
        args->Add(m_args[static_cast<std::size_t>(i)], 0, i ? wxLEFT : 0, 4);
    }
    // A starting state only; EnableArgs decides anew once the function is shown.
    m_args[3]->Disable();
    grid->Add(args, 0);
    label("MAX  :");
    m_max = new wxTextCtrl(p, IDC_MAX, wxString(), wxDefaultPosition, wxSize(160, -1));
    grid->Add(m_max, 0);
    label("MIN :");
    m_min = new wxTextCtrl(p, IDC_MIN, wxString(), wxDefaultPosition, wxSize(160, -1));
    grid->Add(m_min, 0);
    box->Add(grid, 1, wxEXPAND | wxALL, 8);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();

    m_func->Bind(wxEVT_CHOICE, &CCalcChSetDlg::OnFunc, this);
    Bind(wxEVT_BUTTON, &CCalcChSetDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_UPDATE_UI, &CCalcChSetDlg::OnUpdateOk, this, wxID_OK);
}

bool CCalcChSetDlg::TransferDataToWindow()
{
    m_name->ChangeValue(ToWx(m_strName));
    // The stored function number is checked against the number of functions before it becomes a
    // selection.
    m_func->SetSelection(chdlg::ValidIndex(m_nFunc, chdlg::kCalcFuncCount));
    m_unit->ChangeValue(ToWx(m_strUnit));
    for (std::size_t i = 0; i < m_args.size(); ++i)
        m_args[i]->ChangeValue(ToWx(dlgfield::FormatInt(m_Args[i])));
    m_max->ChangeValue(ToWx(dlgfield::FormatNumber(m_dMax)));
    m_min->ChangeValue(ToWx(dlgfield::FormatNumber(m_dMin)));
    // Must follow SetSelection, because it reads the function from the list and not from m_nFunc.
    EnableArgs();
    return true;
}

// Works in two steps: the numbers go into locals first, and the members are written once all of
// them have been read. If MAX reads and MIN does not, both members keep their old values. The
// first field that fails ends the reading. Disabled argument fields are read as well, so they too
// must hold a number.
bool CCalcChSetDlg::TransferDataFromWindow()
{
    std::string message;
    std::array<std::uint32_t, 4> args = m_Args;
    for (std::size_t i = 0; i < m_args.size(); ++i)
        if (!dlgfield::ReadUnsigned(FromWx(m_args[i]->GetValue()), args[i], message))
            return dlgsupport::RefuseField(m_args[i], message);
    double max = m_dMax, min = m_dMin;
    if (!dlgfield::ReadNumber(FromWx(m_max->GetValue()), max, message))
        return dlgsupport::RefuseField(m_max, message);
    if (!dlgfield::ReadNumber(FromWx(m_min->GetValue()), min, message))
        return dlgsupport::RefuseField(m_min, message);
    m_strName = FromWx(m_name->GetValue());
    m_nFunc = m_func->GetSelection();
    m_strUnit = FromWx(m_unit->GetValue());
    m_Args = args;
    m_dMax = max;
    m_dMin = min;
    return true;
}

void CCalcChSetDlg::EnableArgs()
{
    const int func = m_func->GetSelection();
    for (int i = 0; i < chdlg::kCalcArgCount; ++i)
        m_args[static_cast<std::size_t>(i)]->Enable(chdlg::CalcArgEnabled(func, i));
}

void CCalcChSetDlg::OnFunc(wxCommandEvent&)
{
    // Only the function is taken here: a half-typed number elsewhere is checked at OK.
    m_nFunc = m_func->GetSelection();
    EnableArgs();
}

void CCalcChSetDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(chdlg::CalcOkEnabled(m_func->GetSelection()));
}

void CCalcChSetDlg::OnOk(wxCommandEvent&)
{
    // Tested again because the button state is refreshed at idle time only.
    if (!chdlg::CalcOkEnabled(m_func->GetSelection()))
        return;
    if (!TransferDataFromWindow())
        return;
    // The range is checked after the members were written, so on an error they already hold the
    // refused numbers. The dialog stays open for a correction, and the opener may use the members
    // only after wxID_OK.
    if (chdlg::CalcRangeValid(m_dMax, m_dMin)) {
        EndModal(wxID_OK);
        return;
    }
    Ui().Beep();
    Ui().MessageBox("Error : Max <= Min ", MsgIcon::Error);
}
