// Main window: accelerators reach their commands (F10 included), enabling is checked
// before a command runs, and the profile round trip under a decimal-comma locale.
// Real key presses are in focus_keys.cpp (they need the display's focus).
#include "AppShellFixture.h"

#include "app/Menus.h"
#include "datafiles/ui/CViewAcqFilesDlg.h"
#include "res/resource.h"
#include "tests/support/TestPaths.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/textfile.h>
#include <wx/dynlib.h>

#include <clocale>
#include <filesystem>
#include <cstdlib>
#include <set>

using namespace qvres;

namespace {

// Only the key code and the Ctrl state are copied. Shift and Alt keep their default of not
// pressed, so a table entry that uses either needs it set here too, or the lookup misses it.
wxKeyEvent KeyFor(const wxAcceleratorEntry& e)
{
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = e.GetKeyCode();
    key.SetControlDown((e.GetFlags() & wxACCEL_CTRL) != 0);
    return key;
}

} // namespace

// Each key of the table, as the toolkit looks it up, reaches its command through the
// main window, also while a child window is active.
TEST_F(AppShellTest, EveryAcceleratorReachesItsCommand)
{
    CMainFrame* frame = m_app->GetMainFrame();
    CCommandRecorder recorder;
    // The recorder sits in front of the frame's own handlers and so sees each command first. It
    // lives on the stack, and PopEventHandler without an argument detaches it without deleting it.
    frame->PushEventHandler(&recorder);
    const wxAcceleratorTable* table = frame->GetAcceleratorTable();
    ASSERT_TRUE(table && table->IsOk());
    for (const wxAcceleratorEntry& e : MainAcceleratorEntries()) {
        wxKeyEvent key = KeyFor(e);
        const int command = table->GetCommand(key);
        EXPECT_EQ(command, e.GetCommand()) << "key " << e.GetKeyCode();
        // Emptied for each key, so the comparison with a one-element list proves that this key's
        // command arrived, and arrived once.
        recorder.ids.clear();
        wxCommandEvent menu(wxEVT_MENU, command);
        menu.SetEventObject(frame);
        // HandleWindowEvent starts at the top of the pushed handler chain. Calling ProcessEvent on
        // the frame itself would bypass the recorder.
        frame->HandleWindowEvent(menu);
        EXPECT_EQ(recorder.ids, std::vector<int>{e.GetCommand()}) << "key " << e.GetKeyCode();
    }
    frame->PopEventHandler();
}

// GTK must not keep F10 for its menu bar.
TEST_F(AppShellTest, ToolkitMenuBarKeyIsOff)
{
    wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    wxDynamicLibrary gobject("libgobject-2.0.so.0", wxDL_DEFAULT | wxDL_QUIET);
    auto getDefault = reinterpret_cast<void* (*)()>(gtk.GetSymbol("gtk_settings_get_default"));
    auto objectGet = reinterpret_cast<void (*)(void*, const char*, ...)>(gobject.GetSymbol("g_object_get"));
    // This temporary closes its handle at the end of the statement. The pointer still works
    // because libgobject, held open above, depends on libglib.
    auto gfree = reinterpret_cast<void (*)(void*)>(wxDynamicLibrary("libglib-2.0.so.0").GetSymbol("g_free"));
    ASSERT_TRUE(getDefault && objectGet);
    char* value = nullptr;
    // g_object_get takes pairs of name and address, ended by a null pointer. A string property
    // comes back as a new copy that the caller releases with g_free.
    objectGet(getDefault(), "gtk-menu-bar-accel", &value, static_cast<const char*>(nullptr));
    EXPECT_TRUE(value == nullptr || value[0] == '\0') << value;
    if (value && gfree)
        gfree(value);
}

// Comparing whole sets catches a missing entry as well as an extra one. The pairs hold key code
// and command only, so modifier flags are not compared, and identical pairs count once.
TEST_F(AppShellTest, AcceleratorTableHoldsEveryKey)
{
    std::set<std::pair<int, int>> keys;
    for (const wxAcceleratorEntry& e : MainAcceleratorEntries())
        keys.insert({e.GetKeyCode(), e.GetCommand()});
    const std::set<std::pair<int, int>> expected = {
        {'P', ID_FILE_PRINT},          {WXK_F1, ID_COMM_GOTO_ARMED},
        {WXK_F2, ID_COMM_START_HDD_ACQ}, {WXK_F3, ID_COMM_STOP_ACQ},
        {WXK_F4, ID_COMM_STOP_ARMED},  {WXK_F6, ID_COMM_START_CARD_ACQ},
        {WXK_F7, ID_COMM_START_HDD_CARD_ACQ}, {WXK_F9, ID_WINDOW_SWITCH},
        {WXK_F10, ID_COMM_BALANCE_ALL}, {WXK_F11, ID_COMM_PAUSE}, {WXK_F12, ID_COMM_MARK},
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(AppShellTest, DisabledCommandIsNotRunByItsAccelerator)
{
    CMainFrame* frame = m_app->GetMainFrame();
    int runs = 0;
    bool enabled = false;
    m_app->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++runs; }, ID_COMM_GOTO_ARMED);
    // The flag is captured by reference, so setting it to true below changes the answer to the
    // next enable query without binding again.
    m_app->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& e) { e.Enable(enabled); }, ID_COMM_GOTO_ARMED);
    // Sends the menu event that the table lookup yields for F1, so the test needs no keyboard
    // focus.
    auto pressF1 = [&] {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_F1;
        wxCommandEvent menu(wxEVT_MENU, frame->GetAcceleratorTable()->GetCommand(key));
        menu.SetEventObject(frame);
        frame->HandleWindowEvent(menu);
    };
    pressF1();
    // The counting handler is bound already, so zero runs means the disabled state held the
    // command back, not that nobody listened.
    EXPECT_EQ(runs, 0);
    enabled = true;
    pressF1();
    EXPECT_EQ(runs, 1);
    // A command without any handler is disabled and never runs.
    EXPECT_FALSE(frame->IsCommandEnabled(ID_COMM_BALANCE_ALL));
}

TEST_F(AppShellTest, MenusHoldTheCommandsWithTheirTexts)
{
    // The bar is never attached to a frame, which would otherwise own it, so the test has to
    // delete it itself.
    std::unique_ptr<wxMenuBar> main(BuildMenuBar(IDR_MAINFRAME));
    ASSERT_TRUE(main);
    for (int id : {(int)ID_FILE_OPEN, (int)ID_FILE_VIEW_ACQ, (int)ID_APP_EXIT, (int)ID_COMM_SCAN,
                   (int)ID_COMM_IP_SETTING, (int)ID_OPTION_SETTING, (int)ID_OPTION_CANP_SETTING,
                   (int)ID_OPTION_CANQ_SETTING, (int)ID_OPTION_CANFD_SETTING, (int)ID_APP_ABOUT})
        EXPECT_NE(main->FindItem(id), nullptr) << id;
    EXPECT_EQ(main->FindItem(ID_COMM_SCAN)->GetItemLabelText(), "Scan ...");
    std::unique_ptr<wxMenuBar> monitor(BuildMenuBar(IDR_MONITORTYPE));
    ASSERT_TRUE(monitor);
    // GetItemLabel keeps the mnemonic and the tab with the key name, while GetItemLabelText, used
    // for Scan above, strips both.
    EXPECT_EQ(monitor->FindItem(ID_COMM_BALANCE_ALL)->GetItemLabel(), "&Balance All ..\tF10");
    std::unique_ptr<wxMenuBar> cond(BuildMenuBar(IDR_QV580SETTYPE));
    ASSERT_TRUE(cond);
    EXPECT_NE(cond->FindItem(ID_COMM_WRITE_CND), nullptr);
}

TEST_F(AppShellTest, ProfileDefaultsAndRoundTripUnderDecimalComma)
{
    // With a null argument setlocale only asks. The answer is copied because a later setlocale
    // call may overwrite the returned buffer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    // An empty profile gives the defaults.
    m_app->ReadSettings();
    EXPECT_EQ(m_app->XWidth, 10);
    EXPECT_DOUBLE_EQ(m_app->XGrid, 2.0);
    EXPECT_EQ(m_app->RegPhyUnits.size(), 6u);

    m_app->XWidth = 60;
    m_app->XGrid = 0.5;
    m_app->BalWarnPercent = 1234;
    m_app->RegPhyUnits = {"V", "kN"};
    m_app->WriteSettings();

    wxTextFile file(m_configPath);
    ASSERT_TRUE(file.Open());
    std::set<wxString> lines;
    for (wxString l = file.GetFirstLine(); !file.Eof(); l = file.GetNextLine())
        lines.insert(l);
    // Eof is already true when the last line is the current one, so the loop ends before inserting
    // it.
    lines.insert(file.GetLastLine());
    EXPECT_TRUE(lines.count("[QV580CTL_SECTION]"));
    // Plain printf formatting under this locale would give 5,000000e-01. The stored text must keep
    // the point whatever the locale.
    EXPECT_TRUE(lines.count("XGridStr=5.000000e-01"));
    EXPECT_TRUE(lines.count("XWidth=60"));
    EXPECT_TRUE(lines.count("BalWarnPercent=1234"));
    EXPECT_TRUE(lines.count("RegPhyUnits=V,kN"));
    EXPECT_EQ(lines.size() >= 22u, true);

    AppSettings& s = *m_app;
    // Values unlike the stored ones, so the 60 and 0.5 expected below can only come from the file.
    // RegPhyUnits keeps its two entries, so a read that appended instead of replacing would give
    // four.
    s.XWidth = 1;
    s.XGrid = 9;
    m_app->ReadSettings();
    EXPECT_EQ(m_app->XWidth, 60);
    EXPECT_DOUBLE_EQ(m_app->XGrid, 0.5);
    EXPECT_EQ(m_app->BalWarnPercent, 1234);
    EXPECT_EQ(m_app->RegPhyUnits, (std::vector<std::string>{"V", "kN"}));
    std::setlocale(LC_ALL, saved.c_str());
}

// A picture of the main window with a recorder document and a log line, for a human
// look (QV580CTL-main.png in the test program's artifacts folder); only its size is checked.
TEST_F(AppShellTest, ScreenshotOfTheMainWindow)
{
    StartRecorders({"127.0.0.166"});
    // The finder's reply and the answer to the dialog are both queued before the scan that uses
    // them.
    ScriptFinder({Reply({"127.0.0.166"})});
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to 127.0.0.166 ?");
    m_app->ScanDevices();
    ASSERT_EQ(m_app->GetConnectedCount(), 1);
    CMainFrame* frame = m_app->GetMainFrame();
    frame->SetStatusText("Ready");
    frame->Raise();
    // The condition is never true, so this pumps events for the whole time and lets the window
    // paint before the screen is copied.
    PumpUntil([] { return false; }, 500);
    const wxRect r = frame->GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        // The block ends the memory DC before the bitmap is saved, because a bitmap should not be
        // used elsewhere while a DC has it selected.
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    std::error_code ec;
    // With the error code argument a failure does not throw; it shows up as a failed SaveFile.
    std::filesystem::create_directories(QV_ARTIFACT_DIR, ec);
    EXPECT_TRUE(shot.SaveFile(
        wxString::FromUTF8((std::filesystem::path(QV_ARTIFACT_DIR) / "QV580CTL-main.png").string()), wxBITMAP_TYPE_PNG));
    EXPECT_GT(r.width, 600);
}

// The exit writes every stored setting back to the profile.
TEST_F(AppShellTest, ExitWritesTheSettingsBack)
{
    m_app->Multi_MZ640 = 1;
    m_app->RTM_START_CODE = "12";
    m_app->AS_Mode = 1;
    m_app->NI6525_DeviceName = "Dev1";   // never stored
    if (wxDocManager* dm = m_app->GetDocManager())
        dm->CloseDocuments(true);
    // Destroy on a top-level window only schedules the deletion. The event pass that follows
    // carries it out before ExitInstance runs.
    if (CMainFrame* frame = m_app->GetMainFrame())
        frame->Destroy();
    guitest::ProcessEvents();
    EXPECT_EQ(m_app->ExitInstance(), 0);

    wxTextFile file(m_configPath);
    ASSERT_TRUE(file.Open());
    std::set<wxString> keys, lines;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        lines.insert(file[i]);
        // A section header has no equals sign, so it lands in lines but not in keys.
        if (file[i].Contains("="))
            keys.insert(file[i].BeforeFirst('='));
    }
    for (const char* key : {"View_Folder", "Viewer_Pgm", "Multi_MZ640", "CalRef", "CalFileRef", "ChartType",
                            "YGridCnt", "BalWarnPercent", "XWidth", "XGridStr", "Decimal_Digit",
                            "External_Signal", "RealTimeMark", "CTRL_Input", "RTM_START_CODE",
                            "RTM_STOP_CODE", "RTM_PAUSE_CODE", "AutoSave", "AS_FilePath", "AS_Mode",
                            "RegPhyUnits"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_TRUE(lines.count("Multi_MZ640=1"));
    EXPECT_TRUE(lines.count("RTM_START_CODE=12"));
    EXPECT_TRUE(lines.count("AS_Mode=1"));
    // XGrid was not touched in this test, so this shows that unchanged settings are written as
    // well.
    EXPECT_TRUE(lines.count("XGridStr=2.000000e+00"));
    for (const wxString& l : lines)
        EXPECT_FALSE(l.Contains("Dev1")) << l;
}

// Paths come back from the profile exactly as they were written.
// View ACQ file: the folder and viewer chosen in the dialog are taken back only by Close.
TEST_F(AppShellTest, ViewAcqKeepsItsChoicesOnlyOnClose)
{
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/qvviewfolderXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string other = tmpl;
    CMainFrame* frame = m_app->GetMainFrame();
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_VIEW_ACQ));
    m_app->View_Folder = "/nonexistent/start/";
    m_app->Viewer_Pgm = "/nonexistent/viewer";
    // Escape goes first because it must leave the starting values alone. After the Close pass they
    // are replaced, and the Escape check would fail.
    for (const bool close : {false, true}) {
        guitest::ExpectDialog(
            [&](wxDialog* d) {
                // The steps are deferred until the dialog's own event loop runs, and they close it
                // themselves, hence wxID_NONE as the answer. Captures are copies because the outer
                // handler has returned by then.
                wxTheApp->CallAfter([d, close, other] {
                    auto* dlg = static_cast<CViewAcqFilesDlg*>(d);
                    dlg->SetFolder(other);
                    dlg->SetViewer("/bin/true");
                    if (close)
                        guitest::ClickButton(dlg, wxID_OK);
                    else
                        guitest::PressEscape(dlg);
                });
                return wxID_NONE;
            },
            "View ACQ Files");
        wxCommandEvent cmd(wxEVT_MENU, ID_FILE_VIEW_ACQ);
        frame->ProcessWindowEvent(cmd);
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
        EXPECT_EQ(m_app->View_Folder, close ? other : "/nonexistent/start/") << close;
        EXPECT_EQ(m_app->Viewer_Pgm, close ? "/bin/true" : "/nonexistent/viewer") << close;
    }
    std::filesystem::remove_all(other);
}

TEST_F(AppShellTest, ProfileTextsAreNotExpanded)
{
    // The variable must exist for an expansion to show: a reader that expands would return
    // /data/expanded/max.csv for the first path.
    setenv("QV_RVAPP_PROBE", "expanded", 1);
    m_app->AS_FilePath = "/data/$QV_RVAPP_PROBE/max.csv";
    m_app->View_Folder = "/data/%QV_RVAPP_PROBE%/";
    m_app->WriteSettings();
    // Cleared so that the texts compared below must come from the profile and not from memory.
    m_app->AS_FilePath.clear();
    m_app->View_Folder.clear();
    m_app->ReadSettings();
    EXPECT_EQ(m_app->AS_FilePath, "/data/$QV_RVAPP_PROBE/max.csv");
    EXPECT_EQ(m_app->View_Folder, "/data/%QV_RVAPP_PROBE%/");
    unsetenv("QV_RVAPP_PROBE");
}
