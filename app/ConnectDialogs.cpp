/*
 * Builds the dialogs for choosing to work with or without a connection, picking recorders from a
 * list of addresses, entering the IP settings, and showing the program's version. Layout is done
 * in the constructors, and the buttons rely on wx's standard dialog handling. The selection dialog
 * ties each list row to an entry of m_checks. The IP dialog fills its fields from four strings
 * when it opens and, on OK, writes them back only if all four fields hold a valid address.
 */
#include "app/ConnectDialogs.h"

#include "app/logic/ConnectLogic.h"
#include "editor/CCheckListCtrl.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/WindowStacking.h"
#include "res/ProgramIcon.h"
#include "res/resource.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace qvres;

// Draws a button face in memory; nothing is read from a file or resource. The last letter of name
// is the state and the rest is the label: "CONNECTD" gives a pressed button reading CONNECT,
// "NOCONU" a raised one reading NOCON. A name passed without a state letter would lose the last
// letter of its label.
wxBitmap LoadNamedBitmap(const std::string& name)
{
    const bool down = !name.empty() && name.back() == 'D';
    const wxString label = wxString::FromUTF8(name.substr(0, name.size() - 1));
    const wxSize size(150, 44);
    wxBitmap bmp(size);
    {
        // The bitmap stays selected into this DC until the block ends; the block closes before the
        // return so that the finished bitmap is free for use by others.
        wxMemoryDC dc(bmp);
        const wxColour face = label == "CONNECT" ? wxColour(40, 110, 190) : wxColour(120, 120, 120);
        // The two edge colours trade places for the pressed state: a dark top and left edge with a
        // light bottom and right edge makes the face look sunken.
        const wxColour light = down ? face.ChangeLightness(70) : face.ChangeLightness(140);
        const wxColour dark = down ? face.ChangeLightness(140) : face.ChangeLightness(60);
        dc.SetBrush(wxBrush(face));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, size.x, size.y);
        dc.SetPen(wxPen(light, 2));
        dc.DrawLine(1, 1, size.x - 1, 1);
        dc.DrawLine(1, 1, 1, size.y - 1);
        dc.SetPen(wxPen(dark, 2));
        dc.DrawLine(1, size.y - 1, size.x - 1, size.y - 1);
        dc.DrawLine(size.x - 1, 1, size.x - 1, size.y - 1);
        wxFont font(wxFontInfo(14).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        wxSize t = dc.GetTextExtent(label);
        int shift = down ? 2 : 0;
        // The label is centred, then moved 2 pixels right and down when pressed. A label 90 pixels
        // wide starts at (150 - 90) / 2 = 30 on the raised face and at 32 on the pressed one.
        dc.DrawText(label, (size.x - t.x) / 2 + shift, (size.y - t.y) / 2 + shift);
    }
    return bmp;
}

// ---- LOGON -------------------------------------------------------------------

CLogonDlg::CLogonDlg(wxWindow* parent)
    : wxDialog(parent, IDD_LOGON, "LOGON")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const char* intro[] = {
        "Welcome to use DA Rave Zodeziza.",
        "You can use this program to set condition ",
        "and control the acquisition of data of the ",
        "DA Rave Zodeziza.",
        "You have two ways to use this programme :",
    };
    for (const char* line : intro)
        top->Add(new wxStaticText(this, wxID_ANY, line), 0, wxLEFT | wxRIGHT | wxTOP, 10);

    // name serves three purposes: the window name of the button and, with U or D added, the key of
    // its raised and pressed pictures.
    auto addChoice = [&](int id, const char* name, const char* text) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* button = new wxBitmapButton(this, id, LoadNamedBitmap(std::string(name) + "U"),
                                          wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        button->SetBitmapPressed(LoadNamedBitmap(std::string(name) + "D"));
        button->SetName(name);
        row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
        auto* label = new wxStaticText(this, wxID_ANY, text);
        // Without the wrap, fitting the dialog would make it as wide as the whole text on one
        // line.
        label->Wrap(360);
        row->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
        top->Add(row, 0, wxEXPAND | wxALL, 10);
    };
    addChoice(kConnectId, "CONNECT",
              "Scan devices, connect with DA Rave Zodeziza and load their condition, control the acquisition of data,");
    addChoice(kNoConId, "NOCON",
              "No connection with DA Rave Zodeziza, You can do something as condition edition, view ACQ data file by offline.");
    SetSizerAndFit(top);
    // wx closes the dialog for these two ids by itself, so no click handlers are bound here.
    // CONNECT accepts the dialog, NOCON dismisses it, and Esc counts as NOCON.
    SetAffirmativeId(kConnectId);
    SetEscapeId(kNoConId);
    CentreOnScreen();
    RaiseWhenShown(this);
}

// ---- Select Connection ---------------------------------------------------------

CSelectConnectionDlg::CSelectConnectionDlg(const std::vector<std::string>& addresses,
                                           bool singleCheck, wxWindow* parent)
    : wxDialog(parent, IDD_SELECT_CONNECTION, "Select Connection "),
      m_checks(connect::InitialChecks(addresses.size(), singleCheck)),
      m_addresses(addresses),
      m_singleCheck(singleCheck)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new CCheckListCtrl(this, IDC_CONNECTION_LIST, wxDefaultPosition, wxSize(-1, 200),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->m_bSingleCheck = singleCheck ? 1 : 0;
    wxClientDC dc(m_list);
    dc.SetFont(m_list->GetFont());
    // Column widths are counted in digits of the list's own font, so they follow the font size.
    const int zero = dc.GetTextExtent("0").x;
    m_list->AppendColumn("No", wxLIST_FORMAT_LEFT, 6 * zero + 16);
    m_list->AppendColumn("IP Address", wxLIST_FORMAT_CENTRE, 30 * zero);
    for (size_t i = 0; i < m_addresses.size(); ++i) {
        // The row is handed the address of its entry in m_checks, so m_checks needs one entry per
        // address and must not be resized afterwards, which could move the entries. Numbering
        // shown to the user starts at 1, while the index starts at 0.
        long row = m_list->AddCheckRow(wxString::Format("%d", static_cast<int>(i + 1)), &m_checks[i]);
        m_list->SetItem(row, 1, ToWx(m_addresses[i]));
    }
    // Room for both columns, the frame and a vertical scroll bar.
    const int scrollBar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list), 16);
    // The first two terms repeat the column widths set above and must change with them. With
    // digits 8 pixels wide and a 16 pixel scroll bar this gives 64 + 240 + 16 + 12 = 332. The
    // minimum of 16 also covers a platform that reports no scroll bar width, for which wx returns
    // -1.
    m_list->SetMinSize(wxSize(6 * zero + 16 + 30 * zero + scrollBar + 12, 200));
    top->Add(m_list, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

// ---- IP setting --------------------------------------------------------------------

bool DDX_IPAddressString(bool save, wxTextCtrl* field, std::string& text)
{
    if (!field)
        return false;
    // save gives the direction: false copies text into the field, true reads the field into text.
    if (!save) {
        field->SetValue(ToWx(text));
        return true;
    }
    std::string value = FromWx(field->GetValue());
    std::uint32_t packed = 0;
    // A field that does not parse leaves text untouched, which lets the caller report the error
    // and keep the old value.
    if (!connect::ParseDottedQuad(value, packed))
        return false;
    // The stored text is rebuilt from the parsed number, so it has the form FormatDottedQuad gives
    // and may differ from what was typed.
    text = connect::FormatDottedQuad(packed);
    return true;
}

CIpSettingDlg::CIpSettingDlg(wxWindow* parent)
    : wxDialog(parent, IDD_IP_SETTING, "Config IP Addres")
{
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    auto add = [&](int id, const char* label) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(160, -1));
        grid->Add(t, 0, wxEXPAND);
        return t;
    };
    m_old = add(IDC_IP_OLD, "Old IP Addr :");
    m_new = add(IDC_IP_NEW, "New IP Addr :");
    m_mask = add(IDC_IP_MASK, "Mask :");
    m_gateway = add(IDC_IP_GATEWAY, "Gateway :");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

wxTextCtrl* CIpSettingDlg::GetField(int id) const
{
    switch (id) {
    case IDC_IP_OLD: return m_old;
    case IDC_IP_NEW: return m_new;
    case IDC_IP_MASK: return m_mask;
    case IDC_IP_GATEWAY: return m_gateway;
    default: return nullptr;
    }
}

// wx calls this when the dialog is initialised for showing, so the four strings must be set before
// that; changing them later does not reach the fields.
bool CIpSettingDlg::TransferDataToWindow()
{
    DDX_IPAddressString(false, m_old, m_strOldIp);
    DDX_IPAddressString(false, m_new, m_strNewIp);
    DDX_IPAddressString(false, m_mask, m_strMask);
    DDX_IPAddressString(false, m_gateway, m_strGateway);
    return true;
}

// Works in two passes so that the strings change together or not at all. If the first three fields
// are valid and the gateway is not, the first pass stops at the gateway and all four strings keep
// their old values. Returning false keeps the dialog open.
bool CIpSettingDlg::TransferDataFromWindow()
{
    struct Field {
        wxTextCtrl* ctrl;
        std::string* text;
    };
    const Field fields[] = {{m_old, &m_strOldIp}, {m_new, &m_strNewIp}, {m_mask, &m_strMask},
                           {m_gateway, &m_strGateway}};
    for (const Field& f : fields) {
        // Parsing into a copy keeps this pass a pure check; the member string is not written yet.
        std::string value = *f.text;
        if (!DDX_IPAddressString(true, f.ctrl, value)) {
            Ui().MessageBox("\"" + FromWx(f.ctrl->GetValue()) + "\" is not a valid IP address.",
                            MsgIcon::Error);
            // The rejected entry is focused and selected, so typing replaces it at once.
            f.ctrl->SetFocus();
            f.ctrl->SelectAll();
            return false;
        }
    }
    // The result is not tested here because the same field texts have just passed the check above.
    for (const Field& f : fields)
        DDX_IPAddressString(true, f.ctrl, *f.text);
    return true;
}

// ---- About -----------------------------------------------------------------------------

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, IDD_ABOUTBOX, "About QV580CTL")
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, kIconId, wxBitmap(ProgramIconXpm())), 0, wxALL, 12);
    row->Add(new wxStaticText(this, wxID_ANY, "QV580CTL ( JX-N7340 ) Version 2.05"), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 12);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    // With OK as the only button, wx lets Esc close the dialog through it as well.
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}
