/*
 * Lets the user edit a recording's name, its TestInfo parts and its memos in six text boxes. The
 * caller sets the public members, wxDialog copies them into the boxes through TransferDataToWindow
 * when the dialog opens, and the OK button copies them back through TransferDataFromWindow. One
 * enum gives the index of each box, and the arrays in this code rely on its order.
 */
#include "datafiles/ui/CEditFileDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "datafiles/AcqFileList.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"

using namespace editfiledlg;

namespace {
// The order of m_Edits.
enum { kName, kInfo1, kInfo2, kInfo3, kMemo1, kMemo2 };
} // namespace

CEditFileDlg::CEditFileDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Edit File", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    // The ids stand in the order of the enum, since box i gets ids[i] and is later found by its
    // enum value.
    const int ids[6] = {IDC_EDIT_FILE_NAME, IDC_EDIT_TESTINFO1, IDC_EDIT_TESTINFO2,
                        IDC_EDIT_TESTINFO3, IDC_EDIT_MEMO1,     IDC_EDIT_MEMO2};
    const int em = GetCharWidth();
    for (int i = 0; i < 6; ++i)
        m_Edits[i] = new wxTextCtrl(this, ids[i], wxString(), wxDefaultPosition, wxSize((i >= kInfo1 && i <= kInfo3 ? 16 : 50) * em, -1));

    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1, 1);
    auto label = [&](const char* text) { grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL); };
    label("File Name :");
    grid->Add(m_Edits[kName], 1, wxEXPAND);
    label("TestInfo :");
    auto* info = new wxBoxSizer(wxHORIZONTAL);
    for (int i = kInfo1; i <= kInfo3; ++i)
        info->Add(m_Edits[i], 1, wxEXPAND | (i < kInfo3 ? wxRIGHT : 0), 4);
    grid->Add(info, 1, wxEXPAND);
    label("Memo1 :");
    grid->Add(m_Edits[kMemo1], 1, wxEXPAND);
    label("Memo2 :");
    grid->Add(m_Edits[kMemo2], 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "Edit File"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    SetMinSize(GetSize());
}

bool CEditFileDlg::TransferDataToWindow()
{
    m_Edits[kName]->ChangeValue(PathToWx(m_FileName));
    // Same order as kInfo1 to kMemo2, so box 1 takes entry 0 and box 5 entry 4.
    const std::string* texts[] = {&m_TestInfo1, &m_TestInfo2, &m_TestInfo3, &m_Memo1, &m_Memo2};
    for (int i = kInfo1; i <= kMemo2; ++i)
        m_Edits[i]->ChangeValue(ToWx(*texts[i - kInfo1]));
    return true;
}

// Checks all five texts before it writes a member, so a refusal leaves the members as they were.
// Returning false keeps the dialog open, with the focus in the first box that failed.
bool CEditFileDlg::TransferDataFromWindow()
{
    for (int i = kInfo1; i <= kMemo2; ++i) {
        if (!FitsNarrowCodePage(m_Edits[i]->GetValue().utf8_string())) {
            Ui().MessageBox("The text holds characters that cannot be stored.", MsgIcon::Exclamation);
            m_Edits[i]->SetFocus();
            return false;
        }
    }
    m_FileName = PathFromWx(m_Edits[kName]->GetValue());
    std::string* texts[] = {&m_TestInfo1, &m_TestInfo2, &m_TestInfo3, &m_Memo1, &m_Memo2};
    for (int i = kInfo1; i <= kMemo2; ++i)
        *texts[i - kInfo1] = FromWx(m_Edits[i]->GetValue());
    return true;
}
