/*
 * Shows the PC's and the recorder's clocks and keeps them going with a timer that is stopped for
 * the length of each tick. OnInit starts it; Tick stops it, fills in the PC fields, reads the
 * recorder through m_getRtc, and then either restarts it or ends the dialog. OnSet follows the
 * same order of stop, call and restart through m_setRtc. Both raise m_inCall around the call,
 * which OnTimer tests before it lets a tick through.
 */
#include "editor/CRtcDlg.h"

#include "editor/logic/SettingDialogLogic.h"
#include "model/CDevice.h"
#include "model/IUiServices.h"
#include "model/RecorderCommand.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <ctime>

namespace {

// The width is fixed and autoresizing is off, so a label that changes with each tick does not
// shift the layout.
wxStaticText* Field(wxWindow* parent, int id)
{
    return new wxStaticText(parent, id, wxString(), wxDefaultPosition, wxSize(110, -1),
                            wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
}

} // namespace

// Both lambdas keep the raw device pointer, so the device must outlive the dialog. A null device
// makes them return false, which Tick handles like a failed read.
CRtcDlg::CRtcDlg(CDevice* device, wxWindow* parent)
    : wxDialog(parent, IDD, "RTC "), m_timer(this, kTimerId)
{
    // Each read and the setting are recorder commands of their own.
    m_getRtc = [device, this](std::string& date, std::string& time) {
        if (!device)
            return false;
        // Lives until the lambda returns, so it spans the clock read as well.
        CRecorderCommand command("RTC", this);
        command.AddRecorders({device->m_Address});
        return device->GetRtc(date, time);
    };
    m_setRtc = [device, this] {
        if (!device)
            return false;
        CRecorderCommand command("RTC", this);
        command.AddRecorders({device->m_Address});
        return device->SetRtc();
    };

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* pc = new wxStaticBoxSizer(wxHORIZONTAL, this, "Current local time ( PC ) :");
    m_pcDate = Field(pc->GetStaticBox(), IDC_PC_DATE);
    m_pcTime = Field(pc->GetStaticBox(), IDC_PC_TIME);
    pc->Add(m_pcDate, 0, wxALL, 6);
    pc->Add(m_pcTime, 0, wxALL, 6);
    top->Add(pc, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* rec = new wxStaticBoxSizer(wxHORIZONTAL, this, "Date and Time ( QV580 ) :");
    m_recDate = Field(rec->GetStaticBox(), IDC_REC_DATE);
    m_recTime = Field(rec->GetStaticBox(), IDC_REC_TIME);
    rec->Add(m_recDate, 0, wxALL, 6);
    rec->Add(m_recTime, 0, wxALL, 6);
    top->Add(rec, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_SET, "SET->QV580"), 0, wxRIGHT, 12);
    auto* close = new wxButton(this, wxID_OK, "CLOSE");
    close->SetDefault();
    buttons->Add(close, 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();

    Bind(wxEVT_INIT_DIALOG, &CRtcDlg::OnInit, this);
    Bind(wxEVT_TIMER, &CRtcDlg::OnTimer, this, kTimerId);
    Bind(wxEVT_BUTTON, &CRtcDlg::OnSet, this, IDC_SET);
    Bind(wxEVT_BUTTON, &CRtcDlg::OnClose, this, wxID_OK);
}

CRtcDlg::~CRtcDlg()
{
    m_timer.Stop();
}

wxStaticText* CRtcDlg::GetField(int id) const
{
    switch (id) {
    case IDC_PC_DATE: return m_pcDate;
    case IDC_PC_TIME: return m_pcTime;
    case IDC_REC_DATE: return m_recDate;
    case IDC_REC_TIME: return m_recTime;
    default: return nullptr;
    }
}

void CRtcDlg::StartTimer()
{
    m_timer.Start(m_nIntervalMs);
}

void CRtcDlg::OnInit(wxInitDialogEvent& event)
{
    event.Skip();
    // The four fields stay empty until the first tick.
    StartTimer();
}

void CRtcDlg::EndModal(int retCode)
{
    m_timer.Stop();
    wxDialog::EndModal(retCode);
}

void CRtcDlg::OnTimer(wxTimerEvent&)
{
    if (!IsModal())
        return;   // a tick that was on its way when the dialog ended
    if (m_inCall > 0) {
        ++m_overlaps;   // cannot happen while the timer is stopped around the calls
        return;
    }
    Tick();
}

void CRtcDlg::Tick()
{
    ++m_ticks;
    // Stopped until the read is over, so the interval counts from the end of a tick: with 1000 ms
    // and a read of 300 ms, ticks come about 1300 ms apart.
    m_timer.Stop();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        m_pcDate->SetLabel(ToWx(setdlg::PcDateText(local)));
        m_pcTime->SetLabel(wxDateTime(now).Format("%X"));
    }
    std::string date, time;
    ++m_inCall;
    // An empty m_getRtc counts as a failed read; calling an empty std::function would throw.
    const bool ok = m_getRtc && m_getRtc(date, time);
    --m_inCall;
    if (!ok) {
        m_recDate->SetLabel(setdlg::kNoClockText);
        m_recTime->SetLabel(setdlg::kNoClockText);
        // Tick is public and may run without ShowModal, and EndModal is only valid for a modal
        // dialog. The timer stays stopped on this path.
        if (IsModal())
            EndModal(wxID_CANCEL);
        return;
    }
    m_recDate->SetLabel(ToWx(date));
    m_recTime->SetLabel(ToWx(time));
    StartTimer();
}

void CRtcDlg::OnSet(wxCommandEvent&)
{
    const bool wasRunning = m_timer.IsRunning();
    // Stays stopped until the message box is closed, so no tick runs behind it.
    m_timer.Stop();
    ++m_inCall;
    const bool ok = m_setRtc && m_setRtc();
    --m_inCall;
    if (ok)
        Ui().MessageBox("Setting RTC OK!", MsgIcon::Information);
    else
        Ui().MessageBox("Setting RTC failed !", MsgIcon::Error);
    // A failed set keeps the dialog open and the clocks running, unlike a failed read.
    if (wasRunning || IsModal())
        StartTimer();
}

void CRtcDlg::OnClose(wxCommandEvent&)
{
    EndModal(wxID_OK);
}
