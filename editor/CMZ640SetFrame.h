// The condition frame: toolbar, the next-file-name bar (157), the condition dialog bar
// (132) with the recording settings that apply to the whole recording, the recorder
// tabs, a bold four-pane status bar (109) and a splitter with the material pane on the
// left (closed at first) and the condition view on the right.
//
// The bar's handlers write into the document's conditions, most into every condition at
// once. Nothing is written back while the bar is being filled. Closing the frame closes
// its document; while an acquisition runs it only beeps.
#pragma once

#include "app/CChildFrame.h"

#include <string>

class CMZ640SetDoc;
class CMZ640SetView;
class CMatView;
class CNumEdit;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxPanel;
class wxRadioButton;
class CPaneSplitter;
class wxStaticBox;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;
class wxToolBar;

namespace setframe {
// Control ids of the dialog bars.
enum : int {
    IDC_POST = 1000,
    IDC_PRE = 1001,
    IDC_RATE = 1002,
    IDC_SERIES_A = 1003,
    IDC_SERIES_B = 1004,
    IDC_SERIES_C = 1005,
    IDC_SYNC = 1006,
    IDC_CARD_FOLDER = 1008,
    IDC_FILE_NAME = 1009,
    IDC_EXT_TIME = 1010,
    IDC_EXT_COUNT = 1011,
    IDC_MEMO1 = 1012,
    IDC_MEMO2 = 1013,
    IDC_TESTINFO1 = 1014,
    IDC_TESTINFO2 = 1015,
    IDC_TESTINFO3 = 1016,
    IDC_HDD_FOLDER = 1017,
    IDC_HDD_FOLDER_BUTTON = 1018,
    IDC_HDD_LVL_TRG = 1019,
    IDC_CALC = 1020,
    IDC_NEXT_FILE = 1102,
    IDC_TIME_GROUP = 1127,
    IDC_UNIT_TABS = 1143,
    IDC_SUBSAMP_10 = 1151,
    IDC_SUBSAMP_30 = 1152,
    IDC_SUBSAMP_60 = 1153,
    IDC_SUBSAMP_GROUP = 1154,
    IDC_STATUS_BAR = 109,
    IDC_TOOLBAR = 130,
};
} // namespace setframe

class CMZ640SetFrame : public CChildFrame {
public:
    CMZ640SetFrame(wxDocument* doc, CMZ640SetView* view, wxAuiMDIParentFrame* parent);
    ~CMZ640SetFrame() override;
    // The view is going: nothing reaches it any more.
    void DetachView() { m_view = nullptr; }

    // The panes of the splitter: the material view's (left) and the condition view's.
    wxWindow* GetMatPane() const;
    wxWindow* GetViewPane() const;
    // The material view in the left pane.
    CMatView* GetMatView() const;
    // The material pane at width 0 (its sash drags it open); done once the frame has a size.
    void CloseMaterialPane();
    CPaneSplitter* GetSplitter() const { return m_splitter; }
    wxStatusBar* GetFrameStatusBar() const { return m_status; }
    wxToolBar* GetFrameToolBar() const { return m_toolbar; }
    wxNotebook* GetUnitTabs() const { return m_tabs; }

    // Loads every control of the dialog bar from the current condition (the recorder
    // tabs too when asked).
    void FillDialogBar(bool rebuildTabs);
    // The acquisition-sensitive controls of the bar (the Sub Samp group too, which is
    // enabled only when it is also offered).
    void EnableBarControls(bool enable);
    // Memo and test-information edits from the master condition.
    void UpdateComments();
    // "HDD Rec File : " and the document's next base name.
    void UpdateHddRecFileText();
    // Before a refill by the view: the handlers write nothing until the bar is filled.
    void ClearBarFilled() { m_barFilled = false; }
    bool IsBarFilled() const { return m_barFilled; }
    // Stores the card folder and file name when they were typed since the bar was filled
    // or they were last stored. A refused name shows "Bad File Name !" and gives false.
    bool CommitFileName();
    bool HasPendingFileName() const { return m_fileNameTyped; }
    // Sets a status pane's text (0 the message pane).
    void SetPaneText(int pane, const wxString& text);

private:
    void BuildToolBar();
    void BuildFileBar();
    void BuildDialogBar();
    void FillRateList(int series);
    void UpdateSubSampling();
    // The recorder tabs' texts from the roles of their conditions.
    void UpdateTabTexts();
    void LoadTimes();
    // Lays the dialog bar and the frame out again after a control changed its size.
    void RelayoutBar();

    CMZ640SetDoc* Doc() const;
    std::vector<class CRecCnd*> Conds() const;
    class CRecCnd* CurCond() const;
    void SendTestInfoHint();

    void OnClose(wxCloseEvent& event);
    void OnTimeChanged(wxCommandEvent& event);
    void OnRateChanged(wxCommandEvent& event);
    void OnSeries(wxCommandEvent& event);
    void OnSyncChanged(wxCommandEvent& event);
    void OnFileNameFocusLost(wxFocusEvent& event);
    void OnCommentChanged(wxCommandEvent& event);
    void OnHddLevelTrigger(wxCommandEvent& event);
    void OnCalc(wxCommandEvent& event);
    void OnFileExt(wxCommandEvent& event);
    void OnSubSampling(wxCommandEvent& event);
    void OnHddFolder(wxCommandEvent& event);
    void OnUnitTab(wxBookCtrlEvent& event);

    CMZ640SetView* m_view;
    wxToolBar* m_toolbar = nullptr;
    wxPanel* m_fileBar = nullptr;
    wxStaticText* m_nextFile = nullptr;
    wxPanel* m_bar = nullptr;
    wxStaticBox* m_timeGroup = nullptr;
    class wxSizer* m_timeSizer = nullptr;
    CNumEdit* m_pre = nullptr;
    CNumEdit* m_post = nullptr;
    wxRadioButton* m_series[3] = {nullptr, nullptr, nullptr};
    wxChoice* m_rate = nullptr;
    wxChoice* m_sync = nullptr;
    wxCheckBox* m_hddLvlTrg = nullptr;
    wxTextCtrl* m_cardFolder = nullptr;
    wxStaticText* m_hddFolder = nullptr;
    wxButton* m_hddFolderButton = nullptr;
    wxTextCtrl* m_fileName = nullptr;
    wxRadioButton* m_extTime = nullptr;
    wxRadioButton* m_extCount = nullptr;
    wxTextCtrl* m_testInfo[3] = {nullptr, nullptr, nullptr};
    wxTextCtrl* m_memo[2] = {nullptr, nullptr};
    wxCheckBox* m_calc = nullptr;
    wxNotebook* m_tabs = nullptr;
    wxStaticBox* m_subSampGroup = nullptr;
    wxRadioButton* m_subSamp[3] = {nullptr, nullptr, nullptr};
    CPaneSplitter* m_splitter = nullptr;
    wxPanel* m_matPane = nullptr;
    CMatView* m_matView = nullptr;
    wxPanel* m_viewPane = nullptr;
    wxStatusBar* m_status = nullptr;
    int m_rateSeries = -1;
    bool m_barFilled = false;
    bool m_barEnabled = true;   // EnableBarControls
    bool m_fileNameTyped = false;
    bool m_paneClosed = false;   // card folder or file name typed, not stored yet
};
