// "Mark Memo": asks for the memo of a mark set from the menu. Shows the data file name and
// the data point; the memo is exchanged with m_strMemo.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxTextCtrl;

class CMarkMemoDlg : public wxDialog {
public:
    CMarkMemoDlg(wxWindow* parent, const std::string& fileName, std::int64_t dataPoint);

    std::string m_strMemo;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    wxTextCtrl* GetMemoCtrl() const { return m_memo; }

private:
    wxTextCtrl* m_memo = nullptr;
};
