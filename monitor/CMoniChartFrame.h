// The monitor frame: a tabbed child of the main window in which a document's recorders
// are watched while armed. The chart (per-channel or common) lies on the left, the digit
// list at the top right and the operation log below it; above them the toolbar, the
// status line and the TestInfo and BB CONTROL bars; below them the status bar with the
// HDD progress bar; beside it the floating Control Panel.
//
// The document reaches the frame for its status panes, the free-text pane and the
// progress bar; the acquisition's messages reach the document through its sink. Typed
// two-digit codes (CTRL_Input, RealTimeMark) and SWITCH go through the document's
// enabling rules like every other command.
//
// Voice owns the voice memo recorder: its input's buffers come to this frame's event queue
// and the recorder turns speech during an HDD recording into marked clips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "app/CChildFrame.h"
#include "app/logic/DocCommandRules.h"
#include "monitor/IMoniFrameHost.h"
#include "monitor/logic/MoniFrameLogic.h"

class CDocVoiceHost;
class CLogView;
class CVoiceRecorder;
class IVoiceInput;
class CDevice;
class CMZ640SetDoc;
class CMoniChartView;
class CMoniListViewBase;
class CMyStatusBar;
class wxCheckBox;
class wxChoice;
#include <wx/minifram.h>
class wxPanel;
class wxRadioButton;
class wxSplitterWindow;
class wxStaticText;
class wxTextCtrl;
class wxToolBar;

class CMoniChartFrame : public CChildFrame, public IMoniFrameHost {
public:
    static constexpr const char* kSection = "CMoniChartFrame";

    // kind 0: the per-channel chart; 1: the common waveform chart.
    CMoniChartFrame(CMZ640SetDoc* doc, CMoniListViewBase* listView, int kind);
    ~CMoniChartFrame() override;

    // The chart's first update (as a condition change), then the split.
    void InitialUpdate();

    // ---- IMoniFrameHost ----
    void LoadTestInfo() override;
    void SetStatusLine(const std::string& text) override;
    void ShowLastFileName(const std::string& hdrPath) override;
    void ShowChartTitle() override;

    // ---- from the document ----
    // Mode, state, progress, free text and chart-width panes from the document's state.
    void RefreshPanes() override;

    // Brought to the front: the keyboard focus goes into the frame (its digit list), so
    // that the focus coming back after a dialog or a progress window stays here.
    void TakeFocus();

    // ---- parts ----
    int GetKind() const { return m_Kind; }
    CMoniChartView* GetChartView() const;
    wxView* GetChart() const { return m_ChartView.get(); }
    CMoniListViewBase* GetListView() const;
    CLogView* GetLogView() const;
    CMyStatusBar* GetMonitorStatusBar() const { return m_StatusBar; }
    wxToolBar* GetMonitorToolBar() const { return m_ToolBar; }
    wxMiniFrame* GetControlPanel() const { return m_ControlPanel.get(); }
    wxPanel* GetTestInfoBar() const { return m_TestInfoBar; }
    wxPanel* GetBbBar() const { return m_BbBar; }
    wxSplitterWindow* GetOuterSplitter() const { return m_Outer; }
    wxSplitterWindow* GetInnerSplitter() const { return m_Inner; }
    wxStaticText* GetStatusLine() const { return m_StatusLine; }

    // ---- bars ----
    void ToggleTestInfoBar();
    void ToggleBbBar();
    void ToggleControlPanel();
    bool IsControlPanelWanted() const { return m_PanelWanted; }
    // The document, connected recorder and chosen slot of a BB info read or set; false
    // (logged) without them.
    bool BbTarget(CMZ640SetDoc*& doc, CDevice*& dev, long& id);
    void ReadBbInfo();
    void SetBbInfo();
    // Edit File: the header comments of the last recording.
    void EditFile();
    // Enabled and checked state of the frame's own commands (known = false for others).
    SCmdUi FrameCommandUi(int id) const;

    // ---- keys ----
    void OnCharHook(wxKeyEvent& event);
    // The entry shared by every monitor frame.
    static CTypedCodeEntry& TypedCodes();
    static TypedKey KeyKindOf(const wxKeyEvent& event, char& digit);

    // The document this frame shows (nullptr when it is gone).
    CMZ640SetDoc* MonitorDoc() const;

    // ---- voice memos ----
    // Voice: stops the recorder while its input is open, else starts it.
    void OnVoice();
    // Opens the input and starts listening. Without an input device the log says so
    // and Voice stays off; a device error is shown.
    void StartVoiceRecording();
    // Closes the input; a clip in progress is saved.
    void StopVoiceRecording();
    bool IsVoiceOn() const { return m_VoiceInput != nullptr; }
    // A clip is being captured (the mode pane's voice bitmap).
    bool IsVoiceCapturing() const;
    // One buffer from the input, on the UI thread.
    void OnWaveInData(const std::vector<std::uint8_t>& buffer);
    // The input stopped by itself: Voice goes off (a clip in progress is saved) and the
    // text is shown.
    void OnVoiceInputFailed(const std::string& text);
    const CVoiceRecorder& GetVoiceRecorder() const { return *m_Voice; }
    // The inputs Voice opens (tests put a stand-in here); empty: the sound card's.
    using VoiceInputFactory = std::function<std::unique_ptr<IVoiceInput>()>;
    static void SetVoiceInputFactory(VoiceInputFactory factory);

private:
    void CreateBars();
    void CreateToolBar();
    void CreateStatusLineBar();
    void CreateTestInfoBar();
    void CreateBbBar();
    void CreateControlPanel();
    void FitControlPanel();
    // Puts the panel where it covers no list, when it has no place of the user's.
    void PlaceControlPanel();
    // The program's own moves of the panel: not the user's.
    void MoveControlPanel(const wxPoint& to);
    // Notes a move of the user's: the panel then stays where it is and its place is kept.
    void NotePanelPosition();
    void CreateClient();
    void ApplySplit();
    // The digit list's columns, scroll bar and frame, in pixels.
    int DigitListWidth() const;
    void RunDocCommand(int id);
    // A typed code's command (a mark with its number): run after the window event that typed
    // it, once no recorder command runs; one that is not offered then is told in the log.
    void RunTypedCommand(int id, int mark = 0);
    static const char* TypedCommandName(int id);

    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnTestInfoText(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnPanelCommand(wxCommandEvent& event);
    void OnPanelUpdate(wxUpdateUIEvent& event);
    void OnPanelClose(wxCloseEvent& event);
    void OnPanelMove(wxMoveEvent& event);
    void OnPanelIdle(wxIdleEvent& event);

    int m_Kind = 0;
    wxWeakRef<wxView> m_ListView;
    wxWeakRef<wxView> m_ChartView;
    wxWeakRef<wxView> m_LogView;
    wxToolBar* m_ToolBar = nullptr;
    wxPanel* m_StatusLineBar = nullptr;
    wxStaticText* m_StatusLine = nullptr;
    wxPanel* m_TestInfoBar = nullptr;
    wxStaticText* m_LastFile = nullptr;
    wxCheckBox* m_ChangeName = nullptr;
    wxTextCtrl* m_TestInfo[3] = {nullptr, nullptr, nullptr};
    wxTextCtrl* m_Memo[2] = {nullptr, nullptr};
    wxPanel* m_BbBar = nullptr;
    wxChoice* m_BbId = nullptr;
    wxChoice* m_BbBlock[4] = {nullptr, nullptr, nullptr, nullptr};
    wxRadioButton* m_BbMode[4] = {nullptr, nullptr, nullptr, nullptr};   // MEAS, +, -, none
    wxSplitterWindow* m_Outer = nullptr;
    wxSplitterWindow* m_Inner = nullptr;
    CMyStatusBar* m_StatusBar = nullptr;
    wxWeakRef<wxMiniFrame> m_ControlPanel;
    bool m_PanelWanted = true;
    bool m_PanelPlaceFree = false;   // no place of the user's: the panel goes beside the lists
    bool m_PanelUserPlaced = false;  // moved by the user: its place goes to the profile
    // Where the program or the window manager last put the panel; only the user's drag
    // by its caption changes its place without telling.
    wxPoint m_PanelKnownAt = wxDefaultPosition;
    wxPoint m_PanelGrabbedAt = wxDefaultPosition;   // where it was when the user took its caption
    int m_PanelWmMoves = 0;          // window manager's moves undone in a row (a bound)
    bool m_TestInfoLoaded = false;
    bool m_LoadingTestInfo = false;
    bool m_SplitDone = false;
    int m_SplitListWidth = 0;   // the list's width the sash was placed for
    std::unique_ptr<CDocVoiceHost> m_VoiceHost;
    std::unique_ptr<CVoiceRecorder> m_Voice;
    std::unique_ptr<IVoiceInput> m_VoiceInput;   // non-null while Voice is on
    unsigned m_VoiceSession = 0;                 // what an earlier input left queued is dropped
};
