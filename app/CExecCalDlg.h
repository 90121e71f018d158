// The live calibration dialog: arms the current recorder for up to 12 channels, shows
// one panel per channel with bars of the worker's statistics, and on OK writes each
// channel's mean into the calibration value of its mode (0 AmpVal1, 1 AmpVal2,
// 2 AmpOffset). Reset and Start/Stop per panel, "ALL" for every panel at once, and
// double-clicks that rescale the panels in 1-2-5 steps.
#pragma once

#include "app/logic/CExecCalThreadInfo.h"
#include "app/logic/ExecCalLayout.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/font.h>

#include <memory>
#include <vector>

class CChCnd;
class CDevice;
class CRecCnd;
class wxButton;
class wxCheckBox;

// Sent by the worker after a block (coalesced: one waits at most).
wxDECLARE_EVENT(EVT_CAL_DATA_READY, wxThreadEvent);

class CExecCalDlg : public wxDialog {
public:
    static constexpr int kIdAll = 2001;
    static constexpr int kIdReset = 2010;
    static constexpr int kIdStartStop = 2030;

    // channels: 1 to 12 channels of cnd (not owned); mode 0, 1 or 2.
    CExecCalDlg(CDevice& device, CRecCnd& cnd, std::vector<CChCnd*> channels, int mode, wxWindow* parent);
    ~CExecCalDlg() override;

    // Arms the recorder and starts the worker; false (after the message) when refused.
    [[nodiscard]] bool StartArmed();
    // Stops and joins the worker (the recorder is disarmed); no-op without one.
    void StopThread();
    bool HasWorker() const { return m_pThreadInfo != nullptr; }
    const CExecCalThreadInfo* GetThreadInfo() const { return m_pThreadInfo.get(); }

    // Panel i as it is painted.
    wxBitmap RenderPanel(int index);
    const SCalLayout& GetLayout() const { return m_Layout; }
    // The panels' font: the dialog's, made smaller until a "0" is at most 6 pixels wide,
    // so the bar areas keep their width (they are measured in text widths).
    const wxFont& GetPanelFont() const { return m_PanelFont; }
    int GetMode() const { return m_nMode; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnDataReady(wxThreadEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnStartStop(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    bool AllInEffect() const;
    void UpdateStartStopLabels();
    void RefreshPanels();
    void EndAsCancel();

    std::vector<CChCnd*> m_Channels;
    int m_nMode = 0;
    CDevice& m_Device;
    CRecCnd& m_RecCnd;
    SCalLayout m_Layout;
    wxCheckBox* m_pAll = nullptr;
    std::vector<wxButton*> m_ResetButtons;
    std::vector<wxButton*> m_StartButtons;
    std::unique_ptr<CExecCalThreadInfo> m_pThreadInfo;
    wxFont m_PanelFont;
};
