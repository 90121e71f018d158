// Arming in the running program: roles chosen in the condition frame, Go to ARMED and
// Stop ARMED from the Comm menu, the monitor frame, commands that are disabled on every
// road, the monitor frame of the chart type's kind, the Mark Memo dialog and Exit while
// armed.
#include "AppShellFixture.h"
#include "CommandTimeout.h"
#include "FakeUsbLib.h"
#include "TickWatch.h"

#include "app/CNestedProgress.h"
#include "app/logic/AppSettings.h"
#include "model/CDevice.h"
#include "model/ui/CProgressDlg.h"

#include "app/CMarkMemoDlg.h"
#include "app/Menus.h"
#include "app/CLogView.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMZ640SetView.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniDigitListView.h"
#include "monitor/CMyStatusBar.h"
#include "model/ui/CWxUiServices.h"
#include "tests/sim/sim_test_client.h"
#include "tests/support/TestPaths.h"

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvres;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

class AcqUiTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_programFolder.emplace("acqui");
        m_folder = m_programFolder->Path();
        AppShellTest::SetUp();
        // The program's progress windows.
        guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        guitest::WxUi().SetProgressFactory(nullptr);
        m_programFolder.reset();
    }

    // Connects the recorders as the scan does and returns their document.
    CMZ640SetDoc* Connect(const std::vector<std::string>& addresses)
    {
        StartRecorders(addresses);
        m_app->Multi_MZ640 = addresses.size() > 1 ? 1 : 0;
        ScriptFinder({Reply(addresses)});
        if (addresses.size() > 1)
            guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
        else
            guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to " + addresses[0]);
        m_app->ScanDevices();
        if (Documents().size() != 1)
            return nullptr;
        CMZ640SetDoc* doc = Documents()[0];
        for (auto& c : doc->m_Conds)
            c->HDD_Rec_Folder = (m_folder / "rec").string();
        doc->m_nStopSettleMs = 50;
        return doc;
    }

    // A command as a menu or an accelerator sends it: through the main window.
    // A command posted straight to a child frame (typed codes, the F9 repost).
    void ChildCommand(wxWindow* child, int id)
    {
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(child);
        child->GetEventHandler()->ProcessEvent(menu);
        guitest::ProcessEvents();
    }
    // The sync role list of the condition frame, on the tab of recorder index.
    static wxChoice* RoleChoice(CMZ640SetView* view, int index)
    {
        CMZ640SetFrame* frame = view->GetSetFrame();
        if (wxNotebook* tabs = frame->GetUnitTabs(); tabs->IsShown() && tabs->GetSelection() != index) {
            tabs->SetSelection(static_cast<std::size_t>(index));
            guitest::ProcessEvents();
        }
        return dynamic_cast<wxChoice*>(frame->FindWindow(setframe::IDC_SYNC));
    }
    void ChooseRole(CMZ640SetView* view, int index, int selection)
    {
        wxChoice* choice = RoleChoice(view, index);
        ASSERT_TRUE(choice);
        choice->SetSelection(selection);
        wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
        ev.SetEventObject(choice);
        ev.SetInt(selection);
        choice->GetEventHandler()->ProcessEvent(ev);
    }
    static CMoniChartFrame* MonitorView(CMZ640SetDoc* doc) { return doc->FindMonitorFrame(); }
    static wxString Pane(CMoniChartFrame* frame, int field)
    {
        return frame->GetMonitorStatusBar()->GetShownText(static_cast<CMyStatusBar::Field>(field));
    }
    // The mode pane shows a bitmap while an acquisition runs, nothing otherwise.
    static bool ModeBitmap(CMoniChartFrame* frame)
    {
        return frame->GetMonitorStatusBar()->HasFieldLook(CMyStatusBar::FieldMode);
    }
    static CMZ640SetView* ConditionView(CMZ640SetDoc* doc)
    {
        return dynamic_cast<CMZ640SetView*>(doc->FindView(CLASSINFO(CMZ640SetView)));
    }
    bool Armed(std::size_t i) const { return (m_sims[i]->statusWord() & 1u) != 0; }
    int Count(std::size_t i, const std::string& text) const
    {
        const auto c = m_sims[i]->commands();
        return static_cast<int>(std::count(c.begin(), c.end(), text));
    }

    // A recorder document with roles that arm without questions.
    CMZ640SetDoc* ConnectArmable(const std::vector<std::string>& addresses)
    {
        CMZ640SetDoc* doc = Connect(addresses);
        if (!doc) return nullptr;
        for (std::size_t i = 0; i < doc->m_Conds.size(); ++i) {
            doc->m_Conds[i]->SYNC = addresses.size() == 1 ? CRecCnd::SyncSingle
                                                          : (i == 0 ? CRecCnd::SyncMaster : CRecCnd::SyncSlave);
            doc->m_Conds[i]->m_Modified = 0;
        }
        doc->Modify(false);
        return doc;
    }
    bool LogShows(CMZ640SetDoc* doc, const std::string& text)
    {
        CMoniChartFrame* monitor = MonitorView(doc);
        if (!monitor) return false;
        wxListBox* log = monitor->GetLogView()->GetListBox();
        for (unsigned i = 0; i < log->GetCount(); ++i)
            if (log->GetString(i).ToStdString().find(text) != std::string::npos) return true;
        return false;
    }
    // A remote input of a simulated recorder, given as a user gives it to run.sh's
    // recorders: "SIMREMOTE <input>" on a connection of its own. The reply ("OK", "NG").
    static std::string RemoteInput(const std::string& address, const std::string& input)
    {
        simtest::RawConn user(address, 11111);
        return user.ok() ? user.exchange("SIMREMOTE " + input).value_or("no reply") : std::string("no connection");
    }
    bool Logged(CMoniChartFrame* frame, const std::string& text) const
    {
        wxListBox* log = frame->GetLogView()->GetListBox();
        for (unsigned i = 0; i < log->GetCount(); ++i)
            if (log->GetString(i).utf8_string().find(text) != std::string::npos)
                return true;
        return false;
    }

    std::optional<CTestProgramFolder> m_programFolder;
    fs::path m_folder;
};

} // namespace

// The road a new user takes: two recorders, roles MASTER and SLAVE, the Comm menu's Go
// to ARMED, Yes to sending the conditions, both armed; Stop ARMED disarms both.
TEST_F(AcqUiTest, MasterAndSlaveArmAndStopThroughTheCommMenu)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.81", "127.0.0.82"});
    ASSERT_TRUE(doc);
    CMZ640SetView* cond = ConditionView(doc);
    ASSERT_TRUE(cond);
    // The recorders report SINGLE: two SINGLEs cannot arm.
    EXPECT_EQ(RoleChoice(cond, 0)->GetStringSelection(), "SINGLE");
    EXPECT_FALSE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_GOTO_ARMED));
    ChooseRole(cond, 0, 1);
    ChooseRole(cond, 1, 2);
    EXPECT_EQ(doc->m_Conds[0]->SYNC, CRecCnd::SyncMaster);
    EXPECT_EQ(doc->m_Conds[1]->SYNC, CRecCnd::SyncSlave);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 1);
    EXPECT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_GOTO_ARMED));

    guitest::ExpectDialog([](wxDialog*) { return wxID_YES; }, "The recording condition may be modified.");
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    EXPECT_TRUE(Armed(0));
    EXPECT_TRUE(Armed(1));
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 0);
    EXPECT_EQ(doc->m_Conds[1]->m_Modified, 0);
    EXPECT_FALSE(RoleChoice(cond, 0)->IsEnabled());
    // The monitor frame shows the recorders armed, under the program's control; the
    // document has every recorder's state.
    CMoniChartFrame* monitor = MonitorView(doc);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(PumpUntil([&] {
        return doc->m_RecorderStates == std::vector<int>{1, 1} && Pane(monitor, CMyStatusBar::FieldState) == "ARMED" &&
               ModeBitmap(monitor);
    }));
    // Closing the monitor frame while armed is refused.
    monitor->Close();
    guitest::ProcessEvents();
    EXPECT_EQ(MonitorView(doc), monitor);
    // A picture for a human look (QV580CTL-armed.png in the test program's artifacts folder).
    {
        CMainFrame* frame = m_app->GetMainFrame();
        frame->Raise();
        PumpUntil([] { return false; }, 300);
        const wxRect r = frame->GetScreenRect();
        wxBitmap shot(r.width, r.height);
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        mem.SelectObject(wxNullBitmap);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        std::error_code ec;
        fs::create_directories(QV_ARTIFACT_DIR, ec);
        EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8((fs::path(QV_ARTIFACT_DIR) / "QV580CTL-armed.png").string()),
                                  wxBITMAP_TYPE_PNG));
    }

    // The Comm menu of the monitor frame: Stop ARMED.
    EXPECT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_STOP_ARMED));
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_FALSE(Armed(0));
    EXPECT_FALSE(Armed(1));
    EXPECT_EQ(Count(0, "RMT 80"), 2);
    EXPECT_EQ(Count(1, "RMT 80"), 2);
    EXPECT_TRUE(RoleChoice(cond, 0)->IsEnabled());
    EXPECT_FALSE(ModeBitmap(monitor));
    EXPECT_EQ(Pane(monitor, CMyStatusBar::FieldState), "IDLE");
    EXPECT_EQ(doc->m_RecorderStates, (std::vector<int>{0, 0}));
    doc->Modify(false);   // the roles were changed: no question at the end
}

// A disabled command does nothing, whether it comes as a menu command, as the command
// of an accelerator through the main window, or posted to a child frame directly.
TEST_F(AcqUiTest, DisabledCommandsDoNothingOnEveryRoad)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.83"});
    ASSERT_TRUE(doc);
    CMainFrame* frame = m_app->GetMainFrame();
    wxWindow* condFrame = doc->GetConditionFrame();
    ASSERT_TRUE(condFrame);
    auto accel = [&](int keyCode) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = keyCode;
        return frame->GetAcceleratorTable()->GetCommand(key);
    };
    m_sims[0]->clearLog();
    // Not armed: Stop ARMED (F4), Start HDDACQ (F2), Stop ACQ (F3), Mark (F12), Pause (F11).
    for (int key : {WXK_F4, WXK_F2, WXK_F3, WXK_F12, WXK_F11, WXK_F6, WXK_F7}) {
        MenuCommand(accel(key));
        ChildCommand(condFrame, accel(key));
    }
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(Count(0, "RMT 80"), 0);
    EXPECT_EQ(doc->m_RecMarks.MarkCount(), 0u);

    // F1 arms; a second F1 posted to the monitor frame does nothing.
    MenuCommand(accel(WXK_F1));
    ASSERT_TRUE(doc->IsAcquiring());
    wxWindow* monitorFrame = doc->GetMonitorFrame();
    ASSERT_TRUE(monitorFrame);
    ChildCommand(monitorFrame, accel(WXK_F1));
    ChildCommand(monitorFrame, ID_COMM_REMOTE_CONTROL);
    EXPECT_EQ(Count(0, "RMT 80"), 1);
    EXPECT_EQ(Count(0, "SOL 0"), 0);
    // Recording commands need an open ".dat": Stop ACQ, Mark and Pause stay off.
    ChildCommand(monitorFrame, accel(WXK_F3));
    ChildCommand(monitorFrame, accel(WXK_F12));
    ChildCommand(monitorFrame, accel(WXK_F11));
    EXPECT_EQ(Count(0, "RMT 20"), 0);
    EXPECT_EQ(doc->m_RecMarks.MarkCount(), 0u);
    EXPECT_EQ(doc->m_RecMarks.PauseCount(), 0u);
    // F2 while armed: the worker opens a recording and says so in the log list.
    MenuCommand(accel(WXK_F2));
    CMoniChartFrame* monitor = MonitorView(doc);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(PumpUntil([&] {
        wxListBox* log = monitor->GetLogView()->GetListBox();
        for (unsigned i = 0; i < log->GetCount(); ++i)
            if (log->GetString(i).Contains("Start HDD Record")) return true;
        return false;
    }));
    EXPECT_TRUE(doc->IsDataFileOpen());
    // F4 stops; posted to the monitor frame it passes the same rule. The recording gets
    // its header on the way.
    ChildCommand(monitorFrame, accel(WXK_F4));
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_FALSE(Armed(0));
    EXPECT_EQ(Count(0, "RMT 80"), 2);
    ASSERT_FALSE(doc->m_HdrPath.empty());
    EXPECT_TRUE(fs::exists(doc->m_HdrPath));
    EXPECT_TRUE(fs::exists(doc->m_DatPath));
}

// Exit while armed: the document stops the acquisition first; the worker's calls still
// queued find no document and are dropped.
TEST_F(AcqUiTest, ExitWhileArmedStopsTheAcquisitionFirst)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.84"});
    ASSERT_TRUE(doc);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    // The worker queues calls that nobody takes meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    doc->m_pThreadInfo->m_Poster.MonitorData();
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(false));
    EXPECT_TRUE(Documents().empty());
    EXPECT_FALSE(Armed(0));
    EXPECT_EQ(Count(0, "RMT 80"), 2);
    guitest::ProcessEvents();
    PumpUntil([] { return false; }, 200);
}

// Monitor Chart activates the frame of the chart type's kind and replaces one of the other
// kind; Condition Setting goes back to the condition frame.
TEST_F(AcqUiTest, MonitorChartFollowsTheChartType)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.174"});
    ASSERT_TRUE(doc);
    const int savedType = m_app->ChartType;
    m_app->ChartType = 0;
    MenuCommand(ID_WINDOW_MONITOR_CHART);
    CMoniChartFrame* first = MonitorView(doc);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetKind(), 0);
    EXPECT_NE(dynamic_cast<CMoniDigitListView*>(first->GetListView()), nullptr);
    MenuCommand(ID_WINDOW_CONDITION_SETTING);
    MenuCommand(ID_WINDOW_MONITOR_CHART);
    EXPECT_EQ(MonitorView(doc), first);   // the same kind: activated
    m_app->ChartType = 1;
    MenuCommand(ID_WINDOW_MONITOR_CHART);
    guitest::ProcessEvents();
    CMoniChartFrame* second = MonitorView(doc);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetKind(), 1);
    EXPECT_NE(dynamic_cast<CMoniCommonDigitListView*>(second->GetListView()), nullptr);
    int monitors = 0;
    for (wxView* v : doc->GetViewsVector())
        monitors += dynamic_cast<CMoniListViewBase*>(v) ? 1 : 0;
    EXPECT_EQ(monitors, 1);
    m_app->ChartType = savedType;
    // Closing the condition frame closes the document with its monitor frame.
    ConditionView(doc)->GetFrame()->Close();
    guitest::ProcessEvents();
    EXPECT_TRUE(Documents().empty());
}

TEST_F(AcqUiTest, MarkMemoDialog)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.177"});
    ASSERT_TRUE(doc);
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CMarkMemoDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            auto* file = dynamic_cast<wxStaticText*>(dlg->FindWindow(IDC_MARK_FILE));
            auto* point = dynamic_cast<wxStaticText*>(dlg->FindWindow(IDC_MARK_POINT));
            if (!file || file->GetLabel() != "T_00007.dat" || !point || point->GetLabel() != "-12")
                return wxID_CANCEL;
            dlg->GetMemoCtrl()->SetValue("valve open");
            dlg->TransferDataFromWindow();
            return wxID_OK;
        },
        "Mark Memo");
    std::string memo;
    EXPECT_TRUE(doc->AskMarkMemo("T_00007.dat", -12, memo));
    EXPECT_EQ(memo, "valve open");
    guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "Mark Memo");
    memo.clear();
    EXPECT_FALSE(doc->AskMarkMemo("T_00007.dat", 5, memo));
    EXPECT_TRUE(memo.empty());
}

// Stop ARMED while both recorders have stopped answering: the recorders are asked behind a
// progress window, the window's event loop never stops, and the two are waited for
// together. The recorders stay silent for the rest; Exit then closes the document within
// one command time-out.
TEST_F(AcqUiTest, StopArmedWithRecordersThatDoNotAnswerKeepsTheWindowAlive)
{
    CCommandTimeout timeout(1);
    CMZ640SetDoc* doc = ConnectArmable({"127.0.0.85", "127.0.0.86"});
    ASSERT_TRUE(doc);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    for (auto& sim : m_sims) sim->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    CTickWatch watch(20);
    watch.Begin();
    // Nobody disarmed them: the message names both and says they may still be armed.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; },
                          "Stop ARMED failed! 0\n127.0.0.85 did not answer within 1 s\n127.0.0.86 did not answer "
                          "within 1 s\n127.0.0.85, 127.0.0.86 may still be armed: Stop ARMED stays offered.");
    const auto t0 = std::chrono::steady_clock::now();
    MenuCommand(ID_COMM_STOP_ARMED);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_GT(watch.progressTicks, 10);
    EXPECT_EQ(watch.progressText.rfind("Disarming the recorders...", 0), 0u) << watch.progressText;
    // One time-out per recorder for the whole command, the two waited for together: the
    // MASTER's second first, then the other's time-out; the status read after it is not
    // asked of a recorder that did not answer.
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << std::chrono::duration<double>(took).count();
    std::printf("Stop ARMED took %.1f s\n", std::chrono::duration<double>(took).count());
    EXPECT_TRUE(LogShows(doc, "Stop ARMED failed! 0"));
    EXPECT_EQ(doc->m_RecorderStates, (std::vector<int>{-99, -99}));
    // Still offered: for the recorders that may still be armed.
    EXPECT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(doc->IsAcquiring());
    watch.Stop();
    // Closing the document names them once more.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; },
                          "127.0.0.85, 127.0.0.86 may still be armed: opening it again offers to disarm it.");
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(false));
}

// Exit during a recording while the recorder has stopped answering: the recording is
// closed with its header first, the window's event loop never stops, and the program is
// done within one command time-out (the recorder's link is closed then).
TEST_F(AcqUiTest, ExitWithARecorderThatDoesNotAnswerEndsWithinOneCommandTimeout)
{
    CCommandTimeout timeout(2);
    CMZ640SetDoc* doc = ConnectArmable({"127.0.0.87"});
    ASSERT_TRUE(doc);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    MenuCommand(ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return doc->IsDataFileOpen() && doc->m_pThreadInfo->m_SamplesWritten.load() > 200; }));
    const std::string hdr = doc->m_pThreadInfo->m_Rec.HeaderPath();
    const std::string dat = doc->m_pThreadInfo->m_Rec.DataPath();
    const std::uint64_t rowBytes = 2ull * static_cast<std::uint64_t>(doc->GetTotalSampleWords(true));
    m_sims[0]->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    // The recorder left armed is named before the document goes; the wait has ended then
    // (closing the windows after it is not waiting).
    std::chrono::steady_clock::time_point told{};
    guitest::ExpectDialog(
        [&told](wxDialog*) {
            told = std::chrono::steady_clock::now();
            return wxID_OK;
        },
        "127.0.0.87 may still be armed: opening it again offers to disarm it.");
    CTickWatch watch(20);
    watch.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(false));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(Documents().empty());
    ASSERT_NE(told, std::chrono::steady_clock::time_point{});
    const auto waited = told - t0;
    EXPECT_LT(waited, std::chrono::milliseconds(3500)) << std::chrono::duration<double>(waited).count();
    std::printf("Exit took %.1f s, its wait %.1f s\n", std::chrono::duration<double>(took).count(),
                std::chrono::duration<double>(waited).count());
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_GT(watch.progressTicks, 10);
    watch.Stop();
    // The recording: its header names every row of its ".dat".
    ASSERT_TRUE(fs::exists(hdr));
    const auto rows = fs::file_size(dat) / rowBytes;
    EXPECT_GT(rows, 200u);
    std::ifstream in(hdr);
    std::string line;
    bool numSamps = false;
    while (std::getline(in, line))
        if (line.rfind("NUM_SAMPS ", 0) == 0) {
            numSamps = true;
            EXPECT_EQ(line.substr(10, line.find_last_not_of("\r") - 9), std::to_string(rows));
        }
    EXPECT_TRUE(numSamps);
}

// A recorder that never reports armed: Go to ARMED waits behind a progress window while the
// window's event loop goes on; when the recorder goes away the arming fails with its message.
TEST_F(AcqUiTest, ARecorderThatNeverReportsArmedKeepsTheWindowAlive)
{
    CMZ640SetDoc* doc = ConnectArmable({"127.0.0.88"});
    ASSERT_TRUE(doc);
    m_sims[0]->faults().add(SimFault::On(SimFaultKind::NeverArm));
    CTickWatch watch(20);
    bool stopped = false;
    watch.onTick = [&] {
        // A while with the progress up, then the recorder is switched off.
        if (!stopped && watch.progressTicks >= 25) {
            stopped = true;
            m_sims[0]->stop();
        }
    };
    watch.Begin();
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Start ARMED failed! 0");
    MenuCommand(ID_COMM_GOTO_ARMED);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_EQ(watch.progressText.rfind("Arming the recorders...", 0), 0u) << watch.progressText;
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    watch.Stop();
}

// A USB input library whose read does not return holds Stop ARMED only for a bounded wait:
// the reader is left behind (logged), the window's event loop goes on, the recorder is
// disarmed.
TEST_F(AcqUiTest, AUsbReadThatDoesNotReturnDoesNotHoldStopArmed)
{
    FakeUsbLib fake;
    const int savedExt = Settings().External_Signal;
    Settings().External_Signal = 1;
    CMZ640SetDoc* doc = ConnectArmable({"127.0.0.89"});
    ASSERT_TRUE(doc);
    doc->m_ExtInputLibPath = FakeUsbLib::Path();
    doc->m_ExtInputPeriod = std::chrono::milliseconds(2);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    ASSERT_TRUE(PumpUntil([&] { return fake.Calls(FakeUsbLib::Read) > 2; }));
    fake.SetReadHold(true);
    ASSERT_TRUE(PumpUntil([&] { return fake.Calls(FakeUsbLib::Held) > 0; }));
    CTickWatch watch(20);
    watch.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    MenuCommand(ID_COMM_STOP_ARMED);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_FALSE(Armed(0));
    EXPECT_LT(took, CExtInputWorker::kStopWait + std::chrono::seconds(2));
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_GT(watch.progressTicks, 5);
    EXPECT_TRUE(LogShows(doc, CExtInputWorker::kLeftBehindText));
    watch.Stop();
    // The read returns: the reader closes the device and ends.
    fake.SetReadHold(false);
    EXPECT_TRUE(PumpUntil([&] { return fake.Calls(FakeUsbLib::Close) == 1; }));
    Settings().External_Signal = savedExt;
}

// Remote Control from start to end: the recorders wait, idle, for their remote inputs;
// START records on the PC, STOP ends the recording, DISARM gives Stop ARMED back, and
// Stop ARMED ends the mode. Meanwhile the program's own recording commands are off.
TEST_F(AcqUiTest, RemoteControlFromStartToEndWithTheRecordersInputs)
{
    const std::vector<std::string> recorders = {"127.0.0.85", "127.0.0.86"};
    CMZ640SetDoc* doc = Connect(recorders);
    ASSERT_TRUE(doc);
    CMainFrame* main = m_app->GetMainFrame();
    EXPECT_FALSE(main->IsCommandEnabled(ID_COMM_GOTO_ARMED));   // two SINGLEs
    EXPECT_TRUE(main->IsCommandEnabled(ID_COMM_REMOTE_CONTROL));
    MenuCommand(ID_COMM_REMOTE_CONTROL);
    ASSERT_TRUE(doc->IsAcquiring());
    CMoniChartFrame* monitor = MonitorView(doc);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(Count(0, "SOL 0"), 1);
    EXPECT_EQ(Count(1, "SOL 0"), 1);
    ASSERT_TRUE(PumpUntil([&] { return Pane(monitor, CMyStatusBar::FieldState) == "IDLE" && ModeBitmap(monitor); }));
    EXPECT_FALSE(Armed(0));
    EXPECT_TRUE(main->IsCommandEnabled(ID_COMM_STOP_ARMED));
    for (int id : {ID_COMM_GOTO_ARMED, ID_COMM_START_HDD_ACQ, ID_COMM_START_CARD_ACQ, ID_COMM_STOP_ACQ,
                   ID_COMM_REMOTE_CONTROL})
        EXPECT_FALSE(main->IsCommandEnabled(id)) << id;

    // START on both recorders (one input wired to both): the PC records.
    for (const std::string& a : recorders) EXPECT_EQ(RemoteInput(a, "START"), "OK") << a;
    ASSERT_TRUE(PumpUntil([&] { return doc->m_nRecorderState == 2 && doc->IsDataFileOpen(); }));
    ASSERT_TRUE(PumpUntil([&] { return Pane(monitor, CMyStatusBar::FieldState).StartsWith("HDD+CARD ACQ...") && Logged(monitor, "Start HDD Record"); }));
    EXPECT_FALSE(main->IsCommandEnabled(ID_COMM_STOP_ARMED));
    EXPECT_FALSE(main->IsCommandEnabled(ID_COMM_STOP_ACQ));
    monitor->Close();   // refused while acquiring
    guitest::ProcessEvents();
    EXPECT_EQ(MonitorView(doc), monitor);
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo && doc->m_pThreadInfo->m_SamplesWritten.load() >= 500; }));

    // STOP: the recording ends with its header; the recorders stay armed.
    for (const std::string& a : recorders) EXPECT_EQ(RemoteInput(a, "STOP"), "OK") << a;
    ASSERT_TRUE(PumpUntil([&] { return !doc->IsDataFileOpen() && Logged(monitor, "Stopped HDD Record"); }));
    ASSERT_FALSE(doc->m_HdrPath.empty());
    EXPECT_TRUE(fs::exists(doc->m_HdrPath));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_nRecorderState == 1; }));
    EXPECT_FALSE(main->IsCommandEnabled(ID_COMM_STOP_ARMED));

    // DISARM: idle again, Stop ARMED offered; it ends the mode, master-less set in list order.
    for (const std::string& a : recorders) EXPECT_EQ(RemoteInput(a, "DISARM"), "OK") << a;
    ASSERT_TRUE(PumpUntil([&] { return doc->m_nRecorderState == 0 && main->IsCommandEnabled(ID_COMM_STOP_ARMED); }));
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(Count(0, "SOL 1"), 1);
    EXPECT_EQ(Count(1, "SOL 1"), 1);
    EXPECT_EQ(RemoteInput(recorders[0], "START"), "NG");   // online control is off again
    EXPECT_FALSE(ModeBitmap(monitor));
    EXPECT_TRUE(main->IsCommandEnabled(ID_COMM_REMOTE_CONTROL));
    // Nothing runs any more: the monitor frame closes.
    monitor->Close();
    guitest::ProcessEvents();
    EXPECT_EQ(MonitorView(doc), nullptr);
}

// Two recorders whose roles were just set in the condition frame: Yes to sending the
// conditions writes them behind progress windows, and the monitor frame stays in front.
TEST_F(AcqUiTest, SendingConditionsAtArmingKeepsTheMonitorInFront)
{
    CMZ640SetDoc* doc = Connect({"127.0.0.87", "127.0.0.88"});
    ASSERT_TRUE(doc);
    guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    CMZ640SetView* cond = ConditionView(doc);
    ASSERT_TRUE(cond);
    ChooseRole(cond, 0, 1);
    ChooseRole(cond, 1, 2);
    // The user's last click was on the role list of the condition frame.
    RoleChoice(cond, 1)->SetFocus();
    guitest::ProcessEvents();
    guitest::ExpectDialog([](wxDialog*) { return wxID_YES; }, "The recording condition may be modified.");
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    CMoniChartFrame* monitor = MonitorView(doc);
    ASSERT_TRUE(monitor);
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_app->GetMainFrame()->GetActiveChild(), monitor);
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(doc->IsAcquiring());
    doc->Modify(false);
}
