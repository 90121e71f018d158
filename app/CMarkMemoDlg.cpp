/*
 * Shows the file and data point of a mark as fixed text and lets the user type a memo for it. The
 * memo travels through wx's dialog data transfer: m_strMemo is copied into the field when the
 * dialog opens and back when OK is accepted. A caller therefore sets m_strMemo before showing the
 * dialog and reads it afterwards.
 */
#include "app/CMarkMemoDlg.h"

#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace qvres;

CMarkMemoDlg::CMarkMemoDlg(wxWindow* parent, const std::string& fileName, std::int64_t dataPoint)
    : wxDialog(parent, IDD_MARK_MEMO, "Mark Memo")
{
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Data File :"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, IDC_MARK_FILE, PathToWx(fileName)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "Data Point :"), 0, wxALIGN_CENTER_VERTICAL);
    // std::int64_t is long on some platforms and long long on others; the cast makes it match %lld
    // on both.
    grid->Add(new wxStaticText(this, IDC_MARK_POINT, wxString::Format("%lld", static_cast<long long>(dataPoint))),
              0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "Memo :"), 0, wxALIGN_CENTER_VERTICAL);
    m_memo = new wxTextCtrl(this, IDC_MARK_MEMO, wxString(), wxDefaultPosition, wxSize(260, -1));
    grid->Add(m_memo, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    // Typing goes into the memo: the focus is put there again once the dialog is on the
    // screen (the toolkit gives a new dialog's focus to its first button otherwise).
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            CallAfter([this] { m_memo->SetFocus(); });
    });
}

bool CMarkMemoDlg::TransferDataToWindow()
{
    m_memo->SetValue(ToWx(m_strMemo));
    m_memo->SetFocus();
    return true;
}

// wx calls this for OK but not for Cancel, so after Cancel m_strMemo keeps the text it had.
bool CMarkMemoDlg::TransferDataFromWindow()
{
    m_strMemo = FromWx(m_memo->GetValue());
    return true;
}
