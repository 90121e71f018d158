// Start-up and connection dialogs: LOGON, Select Connection, the IP address dialog and
// the About box.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class CCheckListCtrl;
class wxTextCtrl;

// Named bitmaps of the LOGON buttons: "CONNECTU", "CONNECTD", "NOCONU", "NOCOND".
wxBitmap LoadNamedBitmap(const std::string& name);

// "LOGON": CONNECT (OK) or NOCON (Cancel).
class CLogonDlg : public wxDialog {
public:
    explicit CLogonDlg(wxWindow* parent);
    static constexpr int kConnectId = wxID_OK;
    static constexpr int kNoConId = wxID_CANCEL;
};

// "Select Connection ": one check-box row per address; the check flags tell which were
// chosen. In single-check mode only one row can be ticked.
class CSelectConnectionDlg : public wxDialog {
public:
    CSelectConnectionDlg(const std::vector<std::string>& addresses, bool singleCheck, wxWindow* parent);

    std::vector<int> m_checks;   // one flag per address (the list writes them)
    CCheckListCtrl* GetList() const { return m_list; }
    bool IsSingleCheck() const { return m_singleCheck; }

private:
    const std::vector<std::string>& m_addresses;
    bool m_singleCheck;
    CCheckListCtrl* m_list = nullptr;
};

// "Config IP Addres": old and new address, mask and gateway as dotted texts. OK is
// refused with a message while a field is not a valid dotted quad.
class CIpSettingDlg : public wxDialog {
public:
    explicit CIpSettingDlg(wxWindow* parent);

    std::string m_strOldIp;
    std::string m_strNewIp;
    std::string m_strMask;
    std::string m_strGateway;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxTextCtrl* GetField(int id) const;

private:
    wxTextCtrl* m_old = nullptr;
    wxTextCtrl* m_new = nullptr;
    wxTextCtrl* m_mask = nullptr;
    wxTextCtrl* m_gateway = nullptr;
};

// Exchanges a dotted text with an address field. Loading shows the text as it is;
// saving reads it back and returns false (text unchanged) when it is not a valid
// dotted quad.
bool DDX_IPAddressString(bool save, wxTextCtrl* field, std::string& text);

// About box: the program's icon, "QV580CTL ( JX-N7340 ) Version 2.05" and OK.
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    static constexpr int kIconId = 1001;   // the icon's picture
};
