// The CAN setting dialogs in the running program: opened by the application's
// commands without a recorder, worked through their controls, and CAN-P Init
// against a simulated recorder through to the document opened again.
#include "tests/app/AppShellFixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/CCANSetDlg.h"
#include "editor/CCANSetDlg_Q.h"
#include "editor/CCheckListCtrl.h"
#include "editor/CanSetDialogs.h"
#include "model/ui/CWxUiServices.h"
#include "sim/SimCardSets.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace canset;
using namespace qvres;

namespace {

// Each test works in its own scratch directory with a redirected program folder and a global
// configuration object owned by the fixture; both redirections are undone at the end. Dialogs are
// reached by a menu command, through ShowCanPSettingDialog or by direct construction, and are then
// worked with events built by hand. Nested dialogs are answered by handlers queued with
// ExpectDialog. A handler has to be queued before the action that opens its dialog, because that
// action returns only after the dialog has closed.
const std::string kSampleDbc = std::string(QV_SAMPLES_DIR) + "/can_sample.dbc";

class CanSetUiTest : public AppShellTest {
protected:
    // The program folder and the sort directions are set before the base SetUp, so the application
    // already starts with them. m_config is installed only after the base SetUp has run.
    void SetUp() override
    {
        // Process id and test name together keep tests running at the same time out of each
        // other's directory. The remove_all below clears what an earlier run with the same id may
        // have left.
        m_Dir = fs::temp_directory_path() / ("qv_canui_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
        m_SavedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder((m_Dir / "data").string() + "/");
        // The sort directions are static and outlive a dialog. Without the reset, a header click
        // in one test could reverse the order that the next test expects from its first click.
        CCanSetPresenter<CDBCData>::ResetSortDirections();
        AppShellTest::SetUp();
        m_Previous = wxConfigBase::Set(m_config.get());
    }
    // The former global configuration goes back in first, so that nothing reaches m_config through
    // the global pointer while the base fixture is torn down.
    void TearDown() override
    {
        wxConfigBase::Set(m_Previous);
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_SavedFolder);
        // With an error_code, a directory that cannot be deleted does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }

    // Enable states are set by update-UI handlers, which normally run in idle time. The forced
    // recursive update makes the answer current right after a click or a change of source. A
    // missing control records a failure and counts as disabled, so an EXPECT_FALSE on a wrong id
    // cannot pass unnoticed.
    static bool Enabled(wxWindow* dlg, int id)
    {
        dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxWindow* w = dlg->FindWindow(id);
        EXPECT_NE(w, nullptr) << id;
        return w && w->IsEnabled();
    }
    // A missing control, or one that is not a static text, records a failure and yields an empty
    // string instead of a crash.
    static wxString Label(wxWindow* dlg, int id)
    {
        auto* t = dynamic_cast<wxStaticText*>(dlg->FindWindow(id));
        EXPECT_NE(t, nullptr) << id;
        return t ? t->GetLabel() : wxString();
    }
    // The event goes straight to the dialog's handler and is finished, nested modal dialogs
    // included, when this returns. It does not look at whether the button is enabled, so tests
    // check that separately with Enabled.
    static void Click(wxWindow* dlg, int id)
    {
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(dlg->FindWindow(id));
        dlg->GetEventHandler()->ProcessEvent(ev);
    }
    // Only the event is sent; the radio button's own value is not changed here. The id tells the
    // dialog which source was chosen.
    static void Source(wxWindow* dlg, int id)
    {
        wxCommandEvent ev(wxEVT_RADIOBUTTON, id);
        ev.SetInt(1);
        dlg->GetEventHandler()->ProcessEvent(ev);
    }
    // Binary mode keeps the CR LF pairs as they are in the file, which the exact DCD comparison
    // depends on.
    static std::string FileBytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns after the command's modal dialog has closed, so results captured by its handler can
    // be checked on the next line.
    void Menu(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        m_app->GetMainFrame()->ProcessWindowEvent(ev);
    }

    fs::path m_Dir;
    std::string m_SavedFolder;
    // Not owned. It is null if no global object was set before, and TearDown then leaves none
    // behind.
    wxConfigBase* m_Previous = nullptr;
};

} // namespace

TEST_F(CanSetUiTest, ApplicationCommandsOpenTheDialogsWithoutRecorder)
{
    ASSERT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_OPTION_CANP_SETTING));
    // Shows that the handler ran and got the expected dialog type.
    bool seen = false;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CCANSetDlg*>(d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return wxID_CANCEL;
            seen = true;
            EXPECT_EQ(dlg->GetId(), IDD_CAN_SETTING);
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_SRC_SLOT));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_SLOT_LIST));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_SEND_DB));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_CLEAR_DB));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_SEND_XCP));
            // DBC is the source when the dialog opens, so its browse button is on and the DCD one
            // is off. The next test shows the DBC button going off once DCD is chosen.
            EXPECT_TRUE(Enabled(dlg, IDC_CAN_DBC_BROWSE));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_DCD_BROWSE));
            EXPECT_FALSE(dlg->FindWindow(IDC_CAN_ACK)->IsShown());
            auto* tabs = dynamic_cast<wxNotebook*>(dlg->FindWindow(IDC_CAN_TABS));
            EXPECT_EQ(tabs->GetPageCount(), 1u);
            EXPECT_EQ(tabs->GetPageText(0), " ( Empty ) ");
            EXPECT_EQ(dlg->SignalList().GetColumnCount(), 14);
            dlg->OnQuit(); // no question without a recorder
            return wxID_OK;
        },
        "BW-45CAN-P Setting");
    Menu(ID_OPTION_CANP_SETTING);
    EXPECT_TRUE(seen);

    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CCANSetDlg_Q*>(d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return wxID_CANCEL;
            auto* rates = dynamic_cast<wxChoice*>(dlg->FindWindow(IDC_CAN_BIT_RATE));
            EXPECT_EQ(rates->GetCount(), 0u);
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_BIT_RATE));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_ACK));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_TERM));
            EXPECT_FALSE(Enabled(dlg, IDC_CAN_XCP_CHECK));
            wxListItem column;
            // GetColumn fills in only the parts named by the mask; without it the text would stay
            // empty.
            column.SetMask(wxLIST_MASK_TEXT);
            EXPECT_TRUE(dlg->SignalList().GetColumn(4, column));
            EXPECT_EQ(column.GetText(), "SBit");
            return wxID_CANCEL;
        },
        "BW-45CAN-FD Setting");
    Menu(ID_OPTION_CANFD_SETTING);
    guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "BW-45CAN-Q Setting");
    Menu(ID_OPTION_CANQ_SETTING);
    // Each dialog wrote its profile section, however it closed.
    wxString value;
    // Read returns true only if the key exists, so these checks ask for the presence of an entry
    // and not for its value. The last one asks for absence: the second section has no XCP_File.
    EXPECT_TRUE(m_config->Read("/CCANSetDlg_Section/DBC_File4", &value));
    EXPECT_TRUE(m_config->Read("/CCANSetDlg_Section/XCP_File", &value));
    EXPECT_TRUE(m_config->Read("/CCANSetDlg_Q_Section/DCD_File", &value));
    EXPECT_FALSE(m_config->Read("/CCANSetDlg_Q_Section/XCP_File", &value));
}

TEST_F(CanSetUiTest, SampleDbcTickedSortedSearchedAndSavedAsDcd)
{
    CCANSetDlg dlg(nullptr, m_app->GetMainFrame());
    // "..." of the DBC file: the sample.
    guitest::ExpectDialog(
        [](wxDialog* d) {
            guitest::AnswerPath(d, kSampleDbc);
            return wxID_OK;
        },
        "Select a DBC File");
    Click(&dlg, IDC_CAN_DBC_BROWSE);
    auto* tabs = dynamic_cast<wxNotebook*>(dlg.FindWindow(IDC_CAN_TABS));
    // One chosen file gives two pages, because its page is put in front of the empty one, which
    // stays last.
    ASSERT_EQ(tabs->GetPageCount(), 2u);
    EXPECT_EQ(tabs->GetPageText(0), "can_sample.dbc");
    EXPECT_EQ(tabs->GetPageText(1), " ( Empty ) ");
    EXPECT_EQ(Label(&dlg, IDC_CAN_DBC_PATH), " " + PathToWx(kSampleDbc));
    CCheckListCtrl& list = dlg.SignalList();
    const int rows = list.GetItemCount();
    // Rows 0 and 2 are ticked below, and the sort check needs enough rows to mean something.
    ASSERT_GT(rows, 10);
    EXPECT_EQ(Label(&dlg, IDC_CAN_SIGNAL_TOTAL), wxString::Format("%d", rows));
    EXPECT_EQ(Label(&dlg, IDC_CAN_DB_INFO), "CRO: 2024  DTO: 2025");
    EXPECT_EQ(list.GetItemText(0, 11), "EngineSpeed");
    EXPECT_EQ(list.GetItemText(0, 8), "0.250");
    EXPECT_FALSE(Enabled(&dlg, IDC_CAN_UNCHECK_ALL));

    // Ticks: rows 0 and 2 (the click on the box toggles the signal's flag).
    list.ToggleCheck(0);
    list.ToggleCheck(2);
    // Both totals are 2 because each of these signals takes one channel. The recorder test below
    // has a UINT32 signal that takes two, and there the totals differ.
    EXPECT_EQ(Label(&dlg, IDC_CAN_SEL_SIGNAL_TOTAL), "2");
    EXPECT_EQ(Label(&dlg, IDC_CAN_SEL_CH_TOTAL), "2");
    EXPECT_TRUE(list.IsChecked(0));
    EXPECT_TRUE(Enabled(&dlg, IDC_CAN_SAVE_DCD));
    EXPECT_TRUE(Enabled(&dlg, IDC_CAN_UNCHECK_ALL));

    // A click on the "SN" header sorts by name; the ticks stay with their signals.
    wxListEvent col(wxEVT_LIST_COL_CLICK, list.GetId());
    col.m_col = 11;
    // The click is built by hand: m_col names the column, and the list is given as the source of
    // the event.
    col.SetEventObject(&list);
    list.GetEventHandler()->ProcessEvent(col);
    std::vector<wxString> names;
    for (int r = 0; r < rows; ++r) names.push_back(list.GetItemText(r, 11));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const wxString& a, const wxString& b) { return a.CmpNoCase(b) < 0; }));
    // Sorting moves the rows, so ticks are looked up by name. Rows 0 and 2 held EngineSpeed and
    // ThrottlePos; ticks bound to row numbers would now sit on other signals.
    for (int r = 0; r < rows; ++r) {
        const bool ticked = names[static_cast<std::size_t>(r)] == "EngineSpeed" ||
                            names[static_cast<std::size_t>(r)] == "ThrottlePos";
        EXPECT_EQ(list.IsChecked(r), ticked) << names[static_cast<std::size_t>(r)];
    }

    // Search: "Speed" from the top, then on.
    dynamic_cast<wxTextCtrl*>(dlg.FindWindow(IDC_CAN_SEARCH_TEXT))->ChangeValue("Wheel");
    Click(&dlg, IDC_CAN_SEARCH_NEXT);
    ASSERT_GE(list.GetFirstSelectedItem(), 0);
    EXPECT_EQ(list.GetItemText(list.GetFirstSelectedItem(), 11), "WheelSpeedFL");
    // The second click goes on from the selected hit instead of finding it again, so WheelSpeedFL
    // is followed by WheelSpeedFR.
    Click(&dlg, IDC_CAN_SEARCH_NEXT);
    EXPECT_EQ(list.GetItemText(list.GetFirstSelectedItem(), 11), "WheelSpeedFR");

    // Save DCD: file order, CR LF, "%5.3f".
    const fs::path dcd = m_Dir / "ticked.dcd";
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            guitest::AnswerPath(d, dcd.string());
            return wxID_OK;
        },
        "Save a DCD File");
    // Saving opens the path dialog and then this message within one click, so both handlers have
    // to be queued before it.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "DCD File saved !");
    Click(&dlg, IDC_CAN_SAVE_DCD);
    // Compared byte for byte: the header repeats the 2024 and 2025 of the info label, and just the
    // two ticked signals appear, numbered Ch1 and Ch2.
    EXPECT_EQ(FileBytes(dcd), "CAN_P\r\nCRO0,2024\r\nDTO0,2025\r\n"
                              "Ch1,256,,8,1,0,16,1,0.250,0.000,EngineSpeed,rpm,1\r\n"
                              "Ch2,256,,8,4,0,8,1,0.400,0.000,ThrottlePos,%,0\r\n");

    // The DCD file as the source: its rows carry no ticks.
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            guitest::AnswerPath(d, dcd.string());
            return wxID_OK;
        },
        "Open a DCD File");
    Source(&dlg, IDC_CAN_SRC_DCD);
    EXPECT_FALSE(Enabled(&dlg, IDC_CAN_DBC_BROWSE));
    EXPECT_FALSE(dlg.FindWindow(IDC_CAN_TABS)->IsShown());
    Click(&dlg, IDC_CAN_DCD_BROWSE);
    EXPECT_EQ(Label(&dlg, IDC_CAN_DCD_PATH), " " + PathToWx(dcd.string()));
    // The two signals written above come back as two rows.
    EXPECT_EQ(list.GetItemCount(), 2);
    list.ToggleCheck(0);
    EXPECT_FALSE(list.IsChecked(0));

    // Esc closes at once.
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    dlg.GetEventHandler()->ProcessEvent(esc);
    EXPECT_FALSE(dlg.IsShown());
}

TEST_F(CanSetUiTest, CanPInitSendDbThenTheDocumentOpenedAgainShowsTheSignals)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    cfg.slots = *qvsim::SimCardSetPreset("all");
    // The fixture holds the simulator, so it keeps running while the document is closed and the
    // recorder is opened a second time.
    m_sims.push_back(std::make_unique<qvsim::SimRecorder>("127.0.1.40", cfg));
    m_sims.back()->start();
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.1.40"});
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    CDevice* dev = doc->GetCurDevice();
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(dev->m_CanPDB.size(), 1u);
    ASSERT_EQ(dev->m_CanQDB.size(), 1u);
    ASSERT_EQ(dev->m_CanQ12DB.size(), 1u);
    // Copied as a number because dev belongs to the document that is closed below, and the slot is
    // needed after that.
    const int slot = dev->m_CanPDB[0]->m_Slot;

    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CCANSetDlg*>(d);
            if (!dlg) return wxID_CANCEL;
            EXPECT_TRUE(Enabled(dlg, IDC_CAN_SRC_SLOT));
            EXPECT_TRUE(Enabled(dlg, IDC_CAN_CLEAR_DB));
            EXPECT_EQ(Label(dlg, IDC_CAN_DB_INFO), wxString::Format("DB Data at SlotNo_%d", slot));
            // With a recorder the dialog opens on the data of the card, so the source has to be
            // changed before a DBC file is loaded.
            Source(dlg, IDC_CAN_SRC_DBC);
            EXPECT_TRUE(dlg->TypedPresenter().LoadDbc(kSampleDbc));
            // LoadDbc on the presenter goes past the browse button, so the controls have to be
            // brought up to date by hand before the list is read.
            dlg->RefreshControls();
            CCheckListCtrl& list = dlg->SignalList();
            // EngineSpeed, CoolantTemp, BatteryVoltage (UINT32): four channels.
            for (int r = 0; r < list.GetItemCount(); ++r) {
                const wxString n = list.GetItemText(r, 11);
                if (n == "EngineSpeed" || n == "CoolantTemp" || n == "BatteryVoltage") list.ToggleCheck(r);
            }
            // EngineSpeed and CoolantTemp take one channel each and BatteryVoltage two: 1 + 1 + 2
            // = 4.
            EXPECT_EQ(Label(dlg, IDC_CAN_SEL_CH_TOTAL), "4");
            EXPECT_TRUE(Enabled(dlg, IDC_CAN_SEND_DB));
            Click(dlg, IDC_CAN_SEND_DB);
            EXPECT_TRUE(dlg->IsDbChanged());
            // Quit: the XCP question first.
            dlg->OnQuit();
            return wxID_OK;
        },
        "BW-45CAN-P Setting");
    // This message and the question below are opened from inside the handler above, by Send DB and
    // then by OnQuit. They are queued in that order before the call that starts the modal dialog.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Writing CAN DB OK!");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "XCP has not been sent.  Quit OK?");
    EXPECT_TRUE(ShowCanPSettingDialog(m_app->GetMainFrame(), dev));

    // The database changed: the document goes, the recorder is opened again.
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocument(doc, true));
    guitest::ProcessEvents();
    CMZ640SetDoc* again = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.1.40"});
    ASSERT_NE(again, nullptr);
    guitest::ProcessEvents();
    std::vector<std::string> names;
    for (const auto& ch : again->GetCurCond()->m_Channels)
        if (ch->m_Slot == slot) names.push_back(ch->NAME);
    EXPECT_EQ(names, (std::vector<std::string>{"EngineSpeed", "CoolantTemp", "BatteryVoltage"}));
    // Three names but four channels, since BatteryVoltage counts twice, just as in the dialog's
    // total.
    EXPECT_EQ(again->GetCurDevice()->GetSlot(slot)->m_ChCount, 4);
}

// Once a DBC file is chosen the page controls are shown and the dialog grows to hold
// them ("Selected Ch Total:" and its value inside the client area), and every list
// text fits its column ("FLOAT32" whole in DT).
TEST_F(CanSetUiTest, ShownControlsAndListTextsFitTheDialog)
{
    for (bool canQ : {false, true}) {
        SCOPED_TRACE(canQ ? "CAN-Q" : "CAN-P");
        // Owns the dialog of this round and deletes it at the end of the loop body; dlg is only a
        // view of it through the common base.
        std::unique_ptr<wxDialog> holder;
        CCanSetDlgBase* dlg = nullptr;
        if (canQ) {
            auto* q = new CCANSetDlg_Q(nullptr, m_app->GetMainFrame());
            holder.reset(q);
            dlg = q;
        } else {
            auto* p = new CCANSetDlg(nullptr, m_app->GetMainFrame());
            holder.reset(p);
            dlg = p;
        }
        // Shown for real, because positions and column widths can only be measured once the layout
        // has been done.
        dlg->Show();
        guitest::ProcessEvents();
        guitest::ExpectDialog(
            [](wxDialog* d) {
                guitest::AnswerPath(d, kSampleDbc);
                return wxID_OK;
            },
            "Select a DBC File");
        Click(dlg, IDC_CAN_DBC_BROWSE);
        guitest::ProcessEvents();
        // Measured after the file was chosen, since the dialog grows at that moment.
        const int client = dlg->GetClientSize().x;
        for (int id : {IDC_CAN_SEL_CH_LABEL, IDC_CAN_SEL_CH_TOTAL, IDC_CAN_SEL_SIGNAL_TOTAL}) {
            wxWindow* w = dlg->FindWindow(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->IsShown()) << id;
            EXPECT_LE(w->GetRect().GetRight(), client) << id;
        }
        CCheckListCtrl& list = dlg->SignalList();
        ASSERT_GT(list.GetItemCount(), 0);
        wxClientDC dc(&list);
        // Text widths depend on the font, so the measuring context needs the one the list draws
        // with.
        dc.SetFont(list.GetFont());
        bool sawFloat = false;
        for (long r = 0; r < list.GetItemCount(); ++r)
            for (int c = 1; c < list.GetColumnCount(); ++c) {
                const wxString text = list.GetItemText(r, c);
                sawFloat = sawFloat || text == "FLOAT32";
                // Longer texts such as signal names may be cut. The 12 added to the width is a
                // margin in pixels: a text 50 wide needs a column of at least 62.
                if (text.length() <= 12) {   // short texts (types, numbers, units) are never cut
                    EXPECT_GE(list.GetColumnWidth(c), dc.GetTextExtent(text).x + 12) << r << "," << c << " " << text;
                }
            }
        // Without a FLOAT32 row in the sample, the width check would pass without having tested
        // that text.
        EXPECT_TRUE(sawFloat);
        dlg->Hide();
    }
}

// A DBC signal with a number that is not finite is not offered (nothing could send
// "inf" to a card) and the message names its line.
TEST_F(CanSetUiTest, NonFiniteSignalIsLeftOutWithAMessage)
{
    const fs::path dbc = m_Dir / "inf.dbc";
    {
        // The inner block closes the stream, so the whole file is on disk before the dialog reads
        // it.
        std::ofstream out(dbc, std::ios::binary);
        out << "VERSION \"\"\nBO_ 100 Engine: 8 ECU1\n"
               " SG_ Speed : 0|16@1+ (1e999,0) [0|100] \"km/h\" ECU1\n"
               " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"degC\" ECU1\n";
    }
    CCANSetDlg dlg(nullptr, m_app->GetMainFrame());
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            guitest::AnswerPath(d, dbc.string());
            return wxID_OK;
        },
        "Select a DBC File");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Line 3: signal Speed has a number that is not finite");
    Click(&dlg, IDC_CAN_DBC_BROWSE);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    CCheckListCtrl& list = dlg.SignalList();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 11), "Temp");
}
