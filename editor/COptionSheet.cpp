/*
 * Builds a three-page option dialog whose values live in the sheet's public fields; each page
 * keeps a reference to the sheet. TransferDataToWindow fills the controls, and
 * TransferDataFromWindow checks a page's typed fields in locals before it writes any of them to
 * the sheet. The chart width and the calibration file go to the sheet as soon as they are chosen,
 * because reading back does not collect them. Leaving a page and pressing OK run the same read, so
 * a cancelled sheet may already hold changed values and the opener must take them only after
 * wxID_OK.
 */
#include "editor/COptionSheet.h"

#include "app/logic/AppSettings.h"
#include "editor/CNumEdit.h"
#include "editor/DialogSupport.h"
#include "editor/logic/DialogFields.h"
#include "editor/logic/OptionSheetLogic.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Puts a control on one line with optional texts around it; a null text adds nothing. The returned
// sizer belongs to the sizer it is added to.
wxSizer* Row(wxWindow* parent, const char* before, wxWindow* control, const char* after = nullptr)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (before)
        row->Add(new wxStaticText(parent, wxID_ANY, before), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    if (after)
        row->Add(new wxStaticText(parent, wxID_ANY, after), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    return row;
}

} // namespace

// ---- General -------------------------------------------------------------------------------

CGeneralPage::CGeneralPage(wxWindow* parent, COptionSheet& sheet)
    : wxPanel(parent, IDD), m_sheet(sheet)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_multi = new wxCheckBox(this, IDC_MULTI, "Multi_QV580.");
    top->Add(m_multi, 0, wxALL, 10);
    m_calRef = new wxCheckBox(this, IDC_CAL_REF, "Refer Cal Info when loading condition.");
    top->Add(m_calRef, 0, wxLEFT | wxRIGHT, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Cal File : "), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    // The fixed width with wxST_NO_AUTORESIZE keeps a long path from resizing the label;
    // wxST_ELLIPSIZE_START cuts the path at its front, so the file name stays visible.
    m_calFile = new wxStaticText(this, IDC_CAL_FILE, wxString(), wxDefaultPosition, wxSize(320, -1),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START | wxBORDER_SUNKEN);
    fileRow->Add(m_calFile, 1, wxALIGN_CENTER_VERTICAL);
    m_calButton = new wxButton(this, IDC_CAL_FILE_BUTTON, "...", wxDefaultPosition, wxSize(36, -1));
    fileRow->Add(m_calButton, 0, wxLEFT, 6);
    top->Add(fileRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_balWarn = new wxTextCtrl(this, IDC_BAL_WARN, wxString(), wxDefaultPosition, wxSize(60, -1));
    top->Add(Row(this, "Warning if  the balance residual value exceed  ", m_balWarn, "%"), 0, wxALL, 10);
    SetSizerAndFit(top);
    m_calRef->Bind(wxEVT_CHECKBOX, &CGeneralPage::OnCalRef, this);
    m_calButton->Bind(wxEVT_BUTTON, &CGeneralPage::OnCalFile, this);
}

bool CGeneralPage::TransferDataToWindow()
{
    m_multi->SetValue(m_sheet.m_nMulti != 0);
    m_calRef->SetValue(m_sheet.m_nCalRef != 0);
    m_calFile->SetLabel(PathToWx(m_sheet.m_strCalFile));
    m_balWarn->ChangeValue(ToWx(dlgfield::FormatInt(m_sheet.m_nBalWarnPercent)));
    // Runs after m_calRef is set, since it reads the box and not the sheet.
    EnableCalFile();
    return true;
}

bool CGeneralPage::TransferDataFromWindow()
{
    // The number is read into a local, so a refused entry leaves the sheet's fields as they were.
    int percent = m_sheet.m_nBalWarnPercent;
    std::string message;
    if (!dlgfield::ReadInt(FromWx(m_balWarn->GetValue()), optsheet::kBalWarnMin, optsheet::kBalWarnMax, percent,
                           message))
        return dlgsupport::RefuseField(m_balWarn, message);
    // Written only after the percent has read. The file path is not among these because OnCalFile
    // has already stored it.
    m_sheet.m_nMulti = m_multi->GetValue() ? 1 : 0;
    m_sheet.m_nCalRef = m_calRef->GetValue() ? 1 : 0;
    m_sheet.m_nBalWarnPercent = static_cast<std::int16_t>(percent);
    return true;
}

void CGeneralPage::EnableCalFile()
{
    const bool on = m_calRef->GetValue();
    m_calFile->Enable(on);
    m_calButton->Enable(on);
}

void CGeneralPage::OnCalRef(wxCommandEvent&)
{
    m_sheet.m_nCalRef = m_calRef->GetValue() ? 1 : 0;
    EnableCalFile();
}

void CGeneralPage::OnCalFile(wxCommandEvent&)
{
    // The prompt works on a copy of the present path, so giving it up leaves both the sheet and
    // the label as they were.
    std::string path = m_sheet.m_strCalFile;
    if (!PromptFileNameRes(path, qvres::IDS_CAL_IMPORT_TITLE, PromptFileMustExist, true, qvres::IDS_CAL_FILTER,
                           qvres::IDS_CAL_PATTERN, -1))
        return;
    m_sheet.m_strCalFile = path;
    m_calFile->SetLabel(PathToWx(path));
}

// ---- Chart ---------------------------------------------------------------------------------

CChartPage::CChartPage(wxWindow* parent, COptionSheet& sheet)
    : wxPanel(parent, IDD), m_sheet(sheet)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* type = new wxStaticBoxSizer(wxHORIZONTAL, this, "Chart Type :");
    m_separate = new wxRadioButton(type->GetStaticBox(), IDC_SEPARATE, "Seperate", wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP);
    m_common = new wxRadioButton(type->GetStaticBox(), IDC_COMMON, "Common");
    type->Add(m_separate, 0, wxALL, 6);
    type->Add(m_common, 0, wxALL, 6);
    top->Add(type, 0, wxEXPAND | wxALL, 10);

    // Three columns: label, control, unit. A row without a unit needs a spacer, or the next label
    // would slip into its third cell.
    auto* grid = new wxFlexGridSizer(3, 8, 8);
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    label("X_WIDTH :");
    m_width = new wxChoice(this, IDC_X_WIDTH, wxDefaultPosition, wxSize(110, -1));
    grid->Add(m_width, 0);
    grid->AddSpacer(0);
    label("X_GRID :");
    m_xGrid = new wxTextCtrl(this, IDC_X_GRID, wxString(), wxDefaultPosition, wxSize(110, -1));
    grid->Add(m_xGrid, 0);
    label("sec");
    label("Y_GRID_CNT :");
    m_yGrid = new wxTextCtrl(this, IDC_Y_GRID, wxString(), wxDefaultPosition, wxSize(110, -1));
    grid->Add(m_yGrid, 0);
    grid->AddSpacer(0);
    label("Decimal Digit :");
    m_decimal = new wxChoice(this, IDC_DECIMAL, wxDefaultPosition, wxSize(110, -1));
    grid->Add(m_decimal, 0);
    grid->AddSpacer(0);
    top->Add(grid, 0, wxALL, 10);
    SetSizerAndFit(top);

    // The entries are the numbers from 0 up, so the selected index is itself the digit count and
    // needs no conversion when read back.
    for (int i = 0; i < optsheet::kDecimalDigits; ++i)
        m_decimal->Append(wxString::Format("%d", i));
    for (const ChartWidthEntry& e : ChartWidthTable())
        m_width->Append(e.label);
    m_separate->Bind(wxEVT_RADIOBUTTON, &CChartPage::OnChartType, this);
    m_common->Bind(wxEVT_RADIOBUTTON, &CChartPage::OnChartType, this);
    m_width->Bind(wxEVT_CHOICE, &CChartPage::OnWidth, this);
}

bool CChartPage::TransferDataToWindow()
{
    // A width outside the table shows the first row and takes its width and grid.
    const optsheet::SChartWidthPick pick = optsheet::PickChartWidth(m_sheet.m_nXWidth, m_sheet.m_dXGrid);
    // The pick is written back at once, so the sheet, the list and X_GRID agree from the start,
    // and the range check on reading uses the width that is shown.
    m_sheet.m_nXWidth = pick.width;
    m_sheet.m_dXGrid = pick.grid;
    m_width->SetSelection(pick.row);
    (m_sheet.m_nChartType == 1 ? m_common : m_separate)->SetValue(true);
    m_xGrid->ChangeValue(ToWx(dlgfield::FormatNumber(m_sheet.m_dXGrid)));
    m_yGrid->ChangeValue(ToWx(dlgfield::FormatInt(m_sheet.m_nYGridCnt)));
    // A digit count outside the list, for example -1, shows no selection; reading then keeps the
    // stored number instead of writing wxNOT_FOUND over it.
    m_decimal->SetSelection(m_sheet.m_nDecimalDigit >= 0 && m_sheet.m_nDecimalDigit < optsheet::kDecimalDigits
                                ? m_sheet.m_nDecimalDigit
                                : wxNOT_FOUND);
    m_yGrid->Enable(optsheet::YGridEnabled(m_sheet.m_nChartType));
    return true;
}

bool CChartPage::TransferDataFromWindow()
{
    std::string message;
    // The width comes from the sheet because OnWidth stores it when it is chosen; it sets the
    // limits for the grid step.
    const int width = m_sheet.m_nXWidth;
    double xGrid = m_sheet.m_dXGrid;
    if (!dlgfield::ReadNumberInRange(FromWx(m_xGrid->GetValue()), optsheet::XGridMin(width),
                                     optsheet::XGridMax(width), xGrid, message))
        return dlgsupport::RefuseField(m_xGrid, message);
    const int chartType = m_common->GetValue() ? 1 : 0;
    int yGrid = m_sheet.m_nYGridCnt;
    // A disabled count cannot be corrected: it is kept as it is.
    if (optsheet::YGridEnabled(chartType) &&
        !dlgfield::ReadInt(FromWx(m_yGrid->GetValue()), optsheet::kYGridMin, optsheet::kYGridMax, yGrid, message))
        return dlgsupport::RefuseField(m_yGrid, message);
    m_sheet.m_dXGrid = xGrid;
    m_sheet.m_nChartType = chartType;
    m_sheet.m_nYGridCnt = yGrid;
    if (m_decimal->GetSelection() != wxNOT_FOUND)
        m_sheet.m_nDecimalDigit = m_decimal->GetSelection();
    return true;
}

void CChartPage::OnChartType(wxCommandEvent&)
{
    m_sheet.m_nChartType = m_common->GetValue() ? 1 : 0;
    m_yGrid->Enable(optsheet::YGridEnabled(m_sheet.m_nChartType));
}

void CChartPage::OnWidth(wxCommandEvent&)
{
    // The row brings its grid step: what was typed in X_GRID is replaced.
    const optsheet::SChartWidthPick pick = optsheet::ChooseChartRow(m_width->GetSelection());
    m_sheet.m_nXWidth = pick.width;
    m_sheet.m_dXGrid = pick.grid;
    m_width->SetSelection(pick.row);
    m_xGrid->ChangeValue(ToWx(dlgfield::FormatNumber(pick.grid)));
}

// ---- ACQ Mode ------------------------------------------------------------------------------

CACQModePage::CACQModePage(wxWindow* parent, COptionSheet& sheet)
    : wxPanel(parent, IDD), m_sheet(sheet)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_external = new wxCheckBox(this, IDC_EXTERNAL, "External Signal START/STOP");
    top->Add(m_external, 0, wxALL, 10);
    m_markInput = new wxCheckBox(this, IDC_MARK_INPUT, "MARK Code Input");
    top->Add(m_markInput, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    m_ctrlInput = new wxCheckBox(this, IDC_CTRL_INPUT, "CTL Code Input ( 2 Figure )");
    top->Add(m_ctrlInput, 0, wxLEFT | wxRIGHT, 10);
    auto* codes = new wxFlexGridSizer(2, 6, 8);
    const char* labels[3] = {"START", "STOP", "PAUSE"};
    for (int i = 0; i < 3; ++i) {
        codes->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
        // The ids run on from IDC_START_CODE: 1047 for START, 1048 for STOP, 1049 for PAUSE, so
        // the enum must keep the order of the labels.
        m_codes[i] = new CDigitEdit(this, IDC_START_CODE + i, wxString(), wxDefaultPosition, wxSize(50, -1));
        // This limits the length from above only: one digit or an empty box is still possible, so
        // the codes are checked again on reading.
        m_codes[i]->SetMaxLength(2);
        codes->Add(m_codes[i], 0);
    }
    top->Add(codes, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->AddSpacer(10);
    // The relay settings are carried through unseen.
    m_relay = new wxCheckBox(this, IDC_RELAY, "Relay Control ( NI_6525 )");
    m_relayDevice = new wxChoice(this, IDC_RELAY_DEVICE);
    m_relay->Hide();
    m_relayDevice->Hide();
    SetSizerAndFit(top);
    m_ctrlInput->Bind(wxEVT_CHECKBOX, &CACQModePage::OnCtrlInput, this);
}

bool CACQModePage::TransferDataToWindow()
{
    // The probe runs once per page, however often the controls are filled. With no m_usbProbe set,
    // the box is disabled just as when the probe returns false.
    if (!m_probed) {
        m_probed = true;
        const bool loads = m_sheet.m_usbProbe && m_sheet.m_usbProbe();
        m_external->Enable(loads);
    }
    m_external->SetValue(m_sheet.m_nExternalSignal != 0);
    m_markInput->SetValue(m_sheet.m_nRealTimeMark != 0);
    m_ctrlInput->SetValue(m_sheet.m_nCtrlInput != 0);
    const std::string* codes[3] = {&m_sheet.m_strStartCode, &m_sheet.m_strStopCode, &m_sheet.m_strPauseCode};
    for (int i = 0; i < 3; ++i)
        m_codes[i]->ChangeValue(ToWx(*codes[i]));
    // The relay box is filled but not read back, so m_nNI6525 and m_strNI6525Device leave the
    // sheet as they came.
    m_relay->SetValue(m_sheet.m_nNI6525 != 0);
    EnableCodes();
    return true;
}

bool CACQModePage::TransferDataFromWindow()
{
    const int ctrlInput = m_ctrlInput->GetValue() ? 1 : 0;
    std::string codes[3];
    for (int i = 0; i < 3; ++i)
        codes[i] = FromWx(m_codes[i]->GetValue());
    // The result is an index into m_codes, negative when nothing is refused, so the codes must be
    // passed in the order of the boxes. With 1, for example, the STOP box gets the focus and its
    // text is selected for retyping.
    const int bad = optsheet::FirstBadCode(ctrlInput, codes[0], codes[1], codes[2]);
    if (bad >= 0) {
        Ui().MessageBox(qvres::LoadResString(qvres::IDS_TWO_FIGURES), MsgIcon::Error);
        m_codes[bad]->SetFocus();
        m_codes[bad]->SelectAll();
        return false;
    }
    // A box that could not be offered keeps its value.
    if (m_external->IsEnabled())
        m_sheet.m_nExternalSignal = m_external->GetValue() ? 1 : 0;
    m_sheet.m_nRealTimeMark = m_markInput->GetValue() ? 1 : 0;
    m_sheet.m_nCtrlInput = ctrlInput;
    m_sheet.m_strStartCode = codes[0];
    m_sheet.m_strStopCode = codes[1];
    m_sheet.m_strPauseCode = codes[2];
    return true;
}

void CACQModePage::EnableCodes()
{
    for (CDigitEdit* code : m_codes)
        code->Enable(m_ctrlInput->GetValue());
}

void CACQModePage::OnCtrlInput(wxCommandEvent&)
{
    m_sheet.m_nCtrlInput = m_ctrlInput->GetValue() ? 1 : 0;
    EnableCodes();
}

// ---- sheet ---------------------------------------------------------------------------------

COptionSheet::COptionSheet(wxWindow* parent)
{
    // Create must come first: it makes the book that GetBookCtrl returns, and the pages need that
    // book as their parent.
    Create(parent, wxID_ANY, ToWx(qvres::LoadResString(qvres::IDS_OPTION_CAPTION)));
    CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    m_general = new CGeneralPage(book, *this);
    m_chart = new CChartPage(book, *this);
    m_acqMode = new CACQModePage(book, *this);
    // The order must match the Page enum, because GetPage is given the book's own index: 0
    // General, 1 Chart, 2 ACQ Mode.
    book->AddPage(m_general, "General", true);
    book->AddPage(m_chart, "Chart");
    book->AddPage(m_acqMode, "ACQ Mode");
    LayoutDialog();
    Bind(wxEVT_BUTTON, &COptionSheet::OnOk, this, wxID_OK);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &COptionSheet::OnPageChanging, this);
}

wxWindow* COptionSheet::GetPage(int page) const
{
    // An index outside the three pages, such as wxNOT_FOUND (-1), gives null, which both callers
    // here test for.
    switch (page) {
    case PageGeneral: return m_general;
    case PageChart: return m_chart;
    case PageAcqMode: return m_acqMode;
    default: return nullptr;
    }
}

bool COptionSheet::TransferDataToWindow()
{
    m_general->TransferDataToWindow();
    m_chart->TransferDataToWindow();
    m_acqMode->TransferDataToWindow();
    return true;
}

bool COptionSheet::TransferDataFromWindow()
{
    wxBookCtrlBase* book = GetBookCtrl();
    // The page on show first: a refusal there keeps the user where they are.
    const int current = book->GetSelection();
    std::vector<int> order;
    // With Chart on show (1) the order becomes 1, 0, 2; with no page selected (-1) it is 0, 1, 2.
    if (current >= 0)
        order.push_back(current);
    for (int p = PageGeneral; p <= PageAcqMode; ++p)
        if (p != current)
            order.push_back(p);
    for (int p : order) {
        wxWindow* page = GetPage(p);
        if (page && !page->TransferDataFromWindow()) {
            // ChangeSelection, unlike SetSelection, sends no page-changing event, so
            // OnPageChanging does not read a page a second time. Pages read before the refusal
            // have already written their values to the sheet.
            if (book->GetSelection() != p)
                book->ChangeSelection(static_cast<size_t>(p));
            return false;
        }
    }
    return true;
}

void COptionSheet::OnOk(wxCommandEvent&)
{
    // On a refusal the dialog simply stays open: the event is not skipped, so wxDialog's own OK
    // handling does not run and close it.
    if (TransferDataFromWindow())
        EndModal(wxID_OK);
}

void COptionSheet::OnPageChanging(wxBookCtrlEvent& event)
{
    // A page is left only when its fields read.
    const int old = event.GetOldSelection();
    wxWindow* page = GetPage(old);
    // With no old page, or before the sheet is shown, the change is let through unread. Otherwise
    // the test itself stores the page's values in the sheet.
    if (!page || !IsShown() || page->TransferDataFromWindow())
        return;
    event.Veto();
    // Some toolkits switch the page all the same: it is shown again afterwards.
    CallAfter([this, old] {
        // Runs once the present event is done; old is captured by value because the event no
        // longer exists by then.
        if (GetBookCtrl()->GetSelection() != old)
            GetBookCtrl()->ChangeSelection(static_cast<size_t>(old));
    });
}
