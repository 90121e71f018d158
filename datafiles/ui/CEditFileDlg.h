// The "Edit File" dialog of View ACQ Files: a recording's file name, its three TestInfo
// parts and its two memos. The texts are narrow code-page bytes, the name file-name bytes;
// on "Edit File" a text the narrow code page cannot hold is refused and the dialog stays.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace editfiledlg {
enum : int {
    IDC_EDIT_TESTINFO1 = 1110,
    IDC_EDIT_TESTINFO2 = 1111,
    IDC_EDIT_TESTINFO3 = 1112,
    IDC_EDIT_MEMO1 = 1113,
    IDC_EDIT_MEMO2 = 1114,
    IDC_EDIT_FILE_NAME = 1121,
};
} // namespace editfiledlg

class CEditFileDlg : public wxDialog {
public:
    explicit CEditFileDlg(wxWindow* parent);

    // Before ShowModal: the controls take these; after "Edit File": the user's texts.
    std::string m_FileName;
    std::string m_TestInfo1, m_TestInfo2, m_TestInfo3;
    std::string m_Memo1, m_Memo2;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    wxTextCtrl* m_Edits[6] = {};
};
