// "Option Setting": the application's options on three pages, General, Chart and
// ACQ Mode. The sheet holds the values; the pages show them and read them back. The
// opener copies the settings in before ShowModal and out after wxID_OK. A page whose
// fields do not read keeps the sheet open on that page.
#pragma once

#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <cstdint>
#include <functional>
#include <string>

class CDigitEdit;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class COptionSheet;

// Page "General": several recorders, the calibration file applied on loading, and the
// balance warning threshold.
class CGeneralPage : public wxPanel {
public:
    enum : int {
        IDD = 106,
        IDC_MULTI = 1033,
        IDC_CAL_REF = 1034,
        IDC_CAL_FILE_BUTTON = 1035,
        IDC_CAL_FILE = 1036,
        IDC_BAL_WARN = 1037,
    };
    CGeneralPage(wxWindow* parent, COptionSheet& sheet);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void EnableCalFile();
    void OnCalRef(wxCommandEvent& event);
    void OnCalFile(wxCommandEvent& event);

    COptionSheet& m_sheet;
    wxCheckBox* m_multi = nullptr;
    wxCheckBox* m_calRef = nullptr;
    wxStaticText* m_calFile = nullptr;
    wxButton* m_calButton = nullptr;
    wxTextCtrl* m_balWarn = nullptr;
};

// Page "Chart": chart type, chart width with its X grid, Y grid count, decimal digits.
class CChartPage : public wxPanel {
public:
    enum : int {
        IDD = 107,
        IDC_X_WIDTH = 1038,
        IDC_X_GRID = 1039,
        IDC_SEPARATE = 1040,
        IDC_COMMON = 1041,
        IDC_Y_GRID = 1042,
        IDC_DECIMAL = 1043,
    };
    CChartPage(wxWindow* parent, COptionSheet& sheet);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void OnChartType(wxCommandEvent& event);
    void OnWidth(wxCommandEvent& event);

    COptionSheet& m_sheet;
    wxRadioButton* m_separate = nullptr;
    wxRadioButton* m_common = nullptr;
    wxChoice* m_width = nullptr;
    wxTextCtrl* m_xGrid = nullptr;
    wxTextCtrl* m_yGrid = nullptr;
    wxChoice* m_decimal = nullptr;
};

// Page "ACQ Mode": the external start/stop signal (offered only when the USB input
// library loads), typed mark and control codes, and the relay settings, which are
// hidden and carried through.
class CACQModePage : public wxPanel {
public:
    enum : int {
        IDD = 165,
        IDC_EXTERNAL = 1045,
        IDC_CTRL_INPUT = 1046,
        IDC_START_CODE = 1047,
        IDC_STOP_CODE = 1048,
        IDC_PAUSE_CODE = 1049,
        IDC_MARK_INPUT = 1050,
        IDC_RELAY = 1051,
        IDC_RELAY_DEVICE = 1052,
    };
    CACQModePage(wxWindow* parent, COptionSheet& sheet);
    bool TransferDataToWindow() override;
    // With control code input on, START, STOP and PAUSE must each be two digits.
    bool TransferDataFromWindow() override;

private:
    void EnableCodes();
    void OnCtrlInput(wxCommandEvent& event);

    COptionSheet& m_sheet;
    bool m_probed = false;
    wxCheckBox* m_external = nullptr;
    wxCheckBox* m_markInput = nullptr;
    wxCheckBox* m_ctrlInput = nullptr;
    CDigitEdit* m_codes[3] = {nullptr, nullptr, nullptr};
    wxCheckBox* m_relay = nullptr;
    wxChoice* m_relayDevice = nullptr;
};

class COptionSheet : public wxPropertySheetDialog {
public:
    enum Page : int { PageGeneral = 0, PageChart = 1, PageAcqMode = 2 };

    explicit COptionSheet(wxWindow* parent);

    // ---- values ----
    int m_nMulti = 0;
    int m_nCalRef = 0;
    std::string m_strCalFile;               // a PC path
    std::int16_t m_nBalWarnPercent = 100;
    int m_nChartType = 0;
    int m_nYGridCnt = 25;
    double m_dXGrid = 0.0;
    int m_nXWidth = 10;
    int m_nDecimalDigit = 0;
    int m_nExternalSignal = 0;
    int m_nRealTimeMark = 0;
    int m_nCtrlInput = 0;
    std::string m_strStartCode = "00";
    std::string m_strStopCode = "00";
    std::string m_strPauseCode = "00";
    int m_nNI6525 = 0;
    std::string m_strNI6525Device;

    // Whether the USB input library loads (asked once, when the ACQ Mode page starts).
    std::function<bool()> m_usbProbe;

    bool TransferDataToWindow() override;
    // Reads the pages in order; the first that refuses is shown and false returned.
    bool TransferDataFromWindow() override;

    wxWindow* GetPage(int page) const;

private:
    void OnOk(wxCommandEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);

    CGeneralPage* m_general = nullptr;
    CChartPage* m_chart = nullptr;
    CACQModePage* m_acqMode = nullptr;
};
