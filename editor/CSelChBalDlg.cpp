/*
 * Lets the user tick the channels to balance, with m_Flags as the store of the choice. The
 * constructor fills the flags from the profile and gives each row a pointer to its flag, SetAll
 * writes through those pointers, and the destructor saves the flags. m_Flags must therefore keep
 * its size and storage while the list is in use.
 */
#include "editor/CSelChBalDlg.h"

#include "editor/CCheckListCtrl.h"
#include "editor/logic/SettingDialogLogic.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace {

wxString SelChPath()
{
    return wxString("/") + setdlg::kSelChSection + "/" + setdlg::kSelChKey;
}

} // namespace

// Keeps a reference to channels, so the caller's list must outlive the dialog.
CSelChBalDlg::CSelChBalDlg(const CRecCnd::ChannelList& channels, wxWindow* parent)
    : wxDialog(parent, IDD, "Select channels to do balance"), m_channels(channels)
{
    std::string selch;
    // Get(false) creates no configuration object; without one, selch stays empty.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        wxString value;
        if (config->Read(SelChPath(), &value))
            selch = FromWx(value);
    }
    m_Flags = setdlg::ParseSelCh(selch, m_channels);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    m_list = new CCheckListCtrl(this, IDC_CHANNEL_LIST, wxDefaultPosition, wxSize(-1, 260),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    wxClientDC dc(m_list);
    dc.SetFont(m_list->GetFont());
    // Widths follow the font: with a digit 8 pixels wide the columns take 96 and 200, and the list
    // is at least 304 wide.
    const int zero = dc.GetTextExtent("0").x;
    m_list->AppendColumn("Channel", wxLIST_FORMAT_LEFT, 10 * zero + 16);
    m_list->AppendColumn("Signal Name", wxLIST_FORMAT_LEFT, 25 * zero);
    m_list->SetMinSize(wxSize(35 * zero + 24, 260));
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const CChCnd* ch = m_channels[i].get();
        // Skipped channels keep their place in m_Flags, so row numbers and flag indexes can
        // differ.
        if (!ch || !setdlg::IsOfferedForBalance(*ch))
            continue;
        // The channel number is shown from 1: slot 2 with m_Ch 0 reads "2-1".
        const long row = m_list->AddCheckRow(wxString::Format("%d-%d", static_cast<int>(ch->m_Slot),
                                                              static_cast<int>(ch->m_Ch) + 1),
                                             &m_Flags[i]);
        m_list->SetItem(row, 1, ToWx(ch->GetSignalName()));
    }
    body->Add(m_list, 1, wxEXPAND);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(new wxButton(this, IDC_ALL_ON, "All ON"), 0, wxEXPAND);
    side->Add(new wxButton(this, IDC_ALL_OFF, "All OFF"), 0, wxEXPAND | wxTOP, 6);
    body->Add(side, 0, wxLEFT, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetAll(1); }, IDC_ALL_ON);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetAll(0); }, IDC_ALL_OFF);
    Bind(wxEVT_UPDATE_UI, &CSelChBalDlg::OnUpdateOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CSelChBalDlg::OnOk, this, wxID_OK);
}

CSelChBalDlg::~CSelChBalDlg()
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(SelChPath(), ToWx(setdlg::FormatSelCh(m_Flags)));
}

void CSelChBalDlg::SetAll(int value)
{
    // Clears the flags of channels without a row too; the loop below reaches only listed ones.
    if (!value)
        std::fill(m_Flags.begin(), m_Flags.end(), 0);
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        if (auto* flag = reinterpret_cast<int*>(m_list->GetItemData(row)))
            *flag = value;
        m_list->SetCheckImage(row, value != 0);
    }
}

void CSelChBalDlg::OnUpdateOk(wxUpdateUIEvent& event)
{
    event.Enable(setdlg::AnyFlagSet(m_Flags));
}

void CSelChBalDlg::OnOk(wxCommandEvent&)
{
    // Tested again because the button's state is refreshed by update events and may lag behind the
    // flags.
    if (setdlg::AnyFlagSet(m_Flags))
        EndModal(wxID_OK);
}
