// "RTC ": the PC's clock and the recorder's clock, read once a second, and SET->QV580,
// which sets the recorder's clock from the PC's. A clock that cannot be read shows "-"
// and closes the dialog as cancelled.
//
// Recorder calls block the user-interface thread (each reply byte up to the device's open
// time-out). The one-second timer is stopped around every call, so a tick never runs
// while a call is in progress, also when something pumps events during the call.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <string>

class CDevice;
class wxStaticText;

class CRtcDlg : public wxDialog {
public:
    enum : int {
        IDD = 119,
        IDC_SET = 1080,
        IDC_PC_DATE = 1081,
        IDC_PC_TIME = 1082,
        IDC_REC_DATE = 1083,
        IDC_REC_TIME = 1084,
        kTimerId = 1,
    };

    // device may be null (no recorder): the first tick then closes the dialog.
    CRtcDlg(CDevice* device, wxWindow* parent);
    ~CRtcDlg() override;

    // The recorder calls; they default to the device's clock commands.
    std::function<bool(std::string& date, std::string& time)> m_getRtc;
    std::function<bool()> m_setRtc;
    // Milliseconds between ticks.
    int m_nIntervalMs = 1000;

    wxStaticText* GetField(int id) const;
    // Ticks handled, and ticks that arrived while a recorder call was in progress.
    int GetTicks() const { return m_ticks; }
    int GetOverlaps() const { return m_overlaps; }
    bool IsTimerRunning() const { return m_timer.IsRunning(); }

    // One tick: shows both clocks; a failed read closes the dialog.
    void Tick();
    // Ends the dialog; the timer stops with it.
    void EndModal(int retCode) override;

private:
    void OnInit(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSet(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void StartTimer();

    wxTimer m_timer;
    int m_inCall = 0;
    int m_ticks = 0;
    int m_overlaps = 0;
    wxStaticText* m_pcDate = nullptr;
    wxStaticText* m_pcTime = nullptr;
    wxStaticText* m_recDate = nullptr;
    wxStaticText* m_recTime = nullptr;
};
