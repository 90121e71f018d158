// The window of the CAN setting dialogs (CCANSetDlg, CCANSetDlg_Q): source
// choice, slot list with the bus settings, DBC pages as a tab strip over one
// check list of signals, totals, search and the card and file buttons. All
// state and rules are the presenter's (editor/logic/CanSetPresenter.h); this
// class shows them, prompts for files and passes the user's actions on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "editor/logic/CanSetPresenter.h"

class CCheckListCtrl;
class wxBookCtrlEvent;
class wxListEvent;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxSizer;

// Controls of the CAN setting dialogs.
enum CanSetControlId : int {
    IDD_CAN_SETTING = 170,
    IDC_CAN_DBC_PATH = 1155,
    IDC_CAN_DBC_BROWSE = 1156,
    IDC_CAN_SIGNAL_LIST = 1157,
    IDC_CAN_SIGNAL_TOTAL = 1158,
    IDC_CAN_CH_TOTAL = 1159,
    IDC_CAN_SLOT_LIST = 1160,
    IDC_CAN_SEND_DB = 1161,
    IDC_CAN_XCP_CHECK = 1162,
    IDC_CAN_XCP_PATH = 1163,
    IDC_CAN_XCP_BROWSE = 1164,
    IDC_CAN_SEND_XCP = 1165,
    IDC_CAN_TABS = 1166,
    IDC_CAN_DELETE = 1167,
    IDC_CAN_SEL_SIGNAL_TOTAL = 1168,
    IDC_CAN_SEL_CH_TOTAL = 1169,
    IDC_CAN_SEL_SIGNAL_LABEL = 1170,
    IDC_CAN_SEL_CH_LABEL = 1171,
    IDC_CAN_DB_INFO = 1172,
    IDC_CAN_CHECK_ALL = 1173,
    IDC_CAN_UNCHECK_ALL = 1174,
    IDC_CAN_ACK = 1175,
    IDC_CAN_BIT_RATE = 1176,
    IDC_CAN_TERM = 1177,
    IDC_CAN_CLEAR_DB = 1178,
    IDC_CAN_SAVE_DCD = 1179,
    IDC_CAN_DCD_PATH = 1180,
    IDC_CAN_DCD_BROWSE = 1181,
    IDC_CAN_SRC_SLOT = 1182,
    IDC_CAN_SRC_DBC = 1183,
    IDC_CAN_SRC_DCD = 1184,
    IDC_CAN_SEARCH_TEXT = 1185,
    IDC_CAN_SEARCH_NEXT = 1186,
    IDC_CAN_SEARCH_PREV = 1187,
    IDC_CAN_QUIT = 1,
};

class CCanSetDlgBase : public wxDialog {
public:
    ~CCanSetDlgBase() override;

    // Set when a card's database was written to or cleared: the recorder must be
    // scanned again.
    bool IsDbChanged() const { return m_Presenter->DbChanged(); }
    canset::ICanSetPresenter& Presenter() { return *m_Presenter; }
    CCheckListCtrl& SignalList() { return *m_List; }

    // The dialog's operations by their names (also the buttons' handlers).
    void FillSignalList();
    // Widens the list columns whose texts are wider than the column.
    void FitColumnsToTexts();
    void UpdateSelectedTotals();
    void FindSignal(bool next);
    void SaveDCDFile();
    void OpenDCDFile();
    void ChooseDbcFile();
    void ChooseXcpFile();
    // Shows the presenter's state in the controls.
    void RefreshControls();
    // Closes the dialog the way the Quit button does (with its question or bus settings).
    void OnQuit();
    // Ends the dialog with the code (hides it when it is not modal).
    void Finish(int code);

protected:
    // section: the profile group ("CCANSetDlg_Section"); the presenter reads it
    // when it is made and the destructor writes it.
    CCanSetDlgBase(wxWindow* parent, const std::string& section);
    // Builds the controls for the presenter (called by the derived constructor).
    void Setup(std::unique_ptr<canset::ICanSetPresenter> presenter);
    // The profile store of the section (nullptr when the program has none).
    canset::IProfile* Profile();

private:
    class CProfile;

    void BuildControls();
    void FillTabs();
    void OnUpdateControl(wxUpdateUIEvent& event);
    void OnSignalClick(wxCommandEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnTabChanged(wxBookCtrlEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnSource(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<CProfile> m_Profile;
    std::unique_ptr<canset::ICanSetPresenter> m_Presenter;
    unsigned m_ShownVersion = ~0u;
    std::vector<std::string> m_ShownTabs;
    std::vector<std::string> m_ShownRates;
    bool m_PageControlsShown = true;
    bool m_FillingTabs = false;

    wxRadioButton* m_SrcSlot = nullptr;
    wxRadioButton* m_SrcDbc = nullptr;
    wxRadioButton* m_SrcDcd = nullptr;
    wxChoice* m_SlotList = nullptr;
    wxCheckBox* m_Ack = nullptr;
    wxChoice* m_BitRate = nullptr;
    wxCheckBox* m_Term = nullptr;
    wxStaticText* m_DbcPath = nullptr;
    wxStaticText* m_DcdPath = nullptr;
    wxCheckBox* m_XcpCheck = nullptr;
    wxStaticText* m_XcpPath = nullptr;
    wxNotebook* m_Tabs = nullptr;
    CCheckListCtrl* m_List = nullptr;
    wxStaticText* m_SignalTotal = nullptr;
    wxStaticText* m_ChTotal = nullptr;
    wxStaticText* m_SelSignalTotal = nullptr;
    wxStaticText* m_SelChTotal = nullptr;
    wxStaticText* m_DbInfo = nullptr;
    wxTextCtrl* m_Search = nullptr;
    std::vector<wxWindow*> m_PageControls;
};
