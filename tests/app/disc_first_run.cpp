// A new user's first runs on the default paths of a fresh home folder: start,
// CONNECT to simulated recorders found by discovery (loopback), set a chart width,
// Exit; start again. Settings and data live on their own paths and nothing of the
// program is left in the home folder itself. And a day's work on the defaults: arm,
// watch, record to the default HDD folder, copy the card's recording with File
// Transfer, Exit; the next start finds the recording, the copies and the condition. And
// the header of a recording on the disk while it records, its recording listed by View
// ACQ Files after a restart.
#include "app/CMZ640SetApp.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "app/CMarkMemoDlg.h"
#include "app/ConnectDialogs.h"
#include "datafiles/Attribute.h"
#include "datafiles/ui/CFileTransferDlg.h"
#include "datafiles/ui/CViewAcqFilesDlg.h"
#include "model/CTextFile.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniDigitGrid.h"
#include "monitor/CMoniDigitListView.h"
#include "res/resource.h"
#include "sim/SimDiscovery.h"
#include "sim/SimRecorder.h"
#include "tests/sim/sim_test_client.h"
#include "tests/support/gui/GridClicks.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/sim/RunRecorders.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/log.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Keeps every warning and error the toolkit logs (an error window in the program).
class CErrorLog : public wxLog {
public:
    CErrorLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CErrorLog() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<std::string> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level <= wxLOG_Warning)
            errors.push_back(msg.utf8_string());
    }

private:
    wxLog* m_previous;
};

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV580_NET_INTERFACES", "lo", 1);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        m_home = fs::temp_directory_path() / ("firstrun_" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        setenv("HOME", m_home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder("");
    }
    void TearDown() override
    {
        m_responder.reset();
        for (auto& r : m_recorders)
            r->stop();
        CRecCnd::SetProgramFolder(m_savedFolder);
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }

    // Every path below the home folder that names the program, relative to it.
    std::vector<std::string> ProgramEntries() const
    {
        std::vector<std::string> out;
        for (auto it = fs::recursive_directory_iterator(m_home); it != fs::recursive_directory_iterator(); ++it)
            if (it->path().filename().string().find("QV580") != std::string::npos ||
                it->path().parent_path().filename() == "QV580CTL")
                out.push_back(fs::relative(it->path(), m_home).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // A start as a user makes it: LOGON's CONNECT, Select Connection's OK with the recorder
    // ticked; the one recorder's document.
    void StartAndConnect(std::unique_ptr<CMZ640SetApp>& app, CMZ640SetDoc*& doc)
    {
        app = std::make_unique<CMZ640SetApp>();
        ASSERT_TRUE(app->InitInstance(false));
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "LOGON");
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
        app->RunLogon();
        ASSERT_EQ(app->GetConnectedCount(), 1);
        doc = dynamic_cast<CMZ640SetDoc*>(app->GetDocManager()->GetDocumentsVector().at(0));
        ASSERT_NE(doc, nullptr);
    }

    // Exit as the File menu does it: the main window closes its documents and goes,
    // then the application writes its settings.
    void Exit(std::unique_ptr<CMZ640SetApp>& app)
    {
        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
        app->GetMainFrame()->ProcessWindowEvent(exit);
        guitest::ProcessEvents();
        EXPECT_EQ(app->GetMainFrame(), nullptr) << "the main window is still there";
        app->ExitInstance();
        app.reset();
    }

    // A menu command as the main window's menu sends it.
    static void MenuCommand(CMZ640SetApp& app, int id)
    {
        CMainFrame* frame = app.GetMainFrame();
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(frame);
        frame->HandleWindowEvent(menu);
        guitest::ProcessEvents();
    }
    template <class Pred>
    static bool PumpUntil(Pred pred, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            wxTheApp->Yield(true);
            guitest::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The recorders of run.sh (its card sets and card recordings), streaming signals.
    void StartRunRecorders(const std::vector<std::string>& addresses)
    {
        std::vector<qvsim::SimRecorder*> found;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            std::string err;
            auto recorder = qvtest::MakeRunRecorder(QV_RUN_CONFIG, static_cast<int>(i), addresses[i], err);
            ASSERT_TRUE(recorder) << err;
            m_recorders.push_back(std::move(recorder));
            m_recorders.back()->start();
            found.push_back(m_recorders.back().get());
        }
        m_responder = std::make_unique<qvsim::SimDiscoveryResponder>(found);
    }
    static std::vector<std::string> FilesIn(const fs::path& dir)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    fs::path m_home;
    std::string m_savedFolder;
    std::vector<std::unique_ptr<qvsim::SimRecorder>> m_recorders;
    std::unique_ptr<qvsim::SimDiscoveryResponder> m_responder;
};

} // namespace

TEST_F(FirstRunTest, SettingsAndDefaultConditionsSurviveARestart)
{
    for (const char* a : {"127.0.0.227", "127.0.0.228"}) {
        m_recorders.push_back(std::make_unique<qvsim::SimRecorder>(a));
        m_recorders.back()->start();
    }
    m_responder = std::make_unique<qvsim::SimDiscoveryResponder>(
        std::vector<qvsim::SimRecorder*>{m_recorders[0].get(), m_recorders[1].get()});
    CErrorLog errors;

    // First run: CONNECT finds both recorders; with Multi_MZ640=1 both are chosen.
    auto app = std::make_unique<CMZ640SetApp>();
    ASSERT_TRUE(app->InitInstance(false));
    app->Multi_MZ640 = 1;
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "LOGON");
    guitest::ExpectDialog([](wxDialog* d) {
        auto* dlg = dynamic_cast<CSelectConnectionDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{1, 1}));
        }
        return wxID_OK;
    }, "Select Connection");
    app->RunLogon();
    ASSERT_EQ(app->GetConnectedCount(), 1);
    auto* doc = dynamic_cast<CMZ640SetDoc*>(app->GetDocManager()->GetDocumentsVector().at(0));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetAddresses(), (std::vector<std::string>{"127.0.0.227", "127.0.0.228"}));
    app->XWidth = 30;
    Exit(app);

    const fs::path data = m_home / ".local" / "share" / "QV580CTL";
    EXPECT_TRUE(fs::is_regular_file(m_home / ".config" / "QV580CTL.conf"));
    EXPECT_TRUE(fs::is_regular_file(data / "DefRecCnd.c2d"));
    EXPECT_TRUE(fs::is_regular_file(data / "DefRecCnd_1.c2d"));
    const std::vector<std::string> expected = {".config/QV580CTL.conf", ".local/share/QV580CTL",
                                               ".local/share/QV580CTL/DefRecCnd.c2d",
                                               ".local/share/QV580CTL/DefRecCnd_1.c2d"};
    EXPECT_EQ(ProgramEntries(), expected);
    for (const auto& entry : fs::directory_iterator(m_home)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == ".config" || name == ".local") << name << " in the home folder";
    }

    // Second run: the settings are back.
    app = std::make_unique<CMZ640SetApp>();
    ASSERT_TRUE(app->InitInstance(false));
    EXPECT_EQ(app->XWidth, 30);
    EXPECT_EQ(app->Multi_MZ640, 1);
    Exit(app);
    EXPECT_EQ(ProgramEntries(), expected);

    EXPECT_EQ(errors.errors, std::vector<std::string>{});
    EXPECT_EQ(guitest::SeenDialogs().size(), 2u);   // LOGON and Select Connection only
}

TEST_F(FirstRunTest, ADaysRecordingAndCardCopyOnTheDefaultPathsSurviveARestart)
{
    StartRunRecorders({"127.0.0.229", "127.0.0.230"});
    CErrorLog errors;
    const fs::path data = m_home / ".local" / "share" / "QV580CTL";

    std::unique_ptr<CMZ640SetApp> app;
    CMZ640SetDoc* doc = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(app, doc));
    // The HDD folder of a new condition is the data folder.
    EXPECT_EQ(fs::path(doc->m_Conds[0]->HDD_Rec_Folder).lexically_normal(), (data / "").lexically_normal());
    // Channels of the first slot on the charts, as the toolbar's slot button does it.
    doc->m_Conds[0]->SetSlotMonitored(1, 1);

    // File Transfer with its default target folder: the card's first recording and its memo.
    std::vector<std::string> copied;
    guitest::ExpectDialog([&](wxDialog* d) {
        auto* dlg = dynamic_cast<CFileTransferDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return wxID_CANCEL;
        wxTreeCtrl* tree = dlg->GetTree();
        std::string items;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk();
             c = tree->GetNextChild(tree->GetRootItem(), cookie))
            items += tree->GetItemText(c).utf8_string() + ";";
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\")) << items << " shown: " << dlg->IsShown();
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"TEST0001.dat"});
        wxCommandEvent copy(wxEVT_BUTTON, transferdlg::IDC_COPY);
        copy.SetEventObject(dlg->FindWindow(transferdlg::IDC_COPY));
        dlg->GetEventHandler()->ProcessEvent(copy);
        for (long i = 0; i < dlg->GetTargetList()->GetItemCount(); ++i)
            copied.push_back(dlg->GetTargetList()->GetItemText(i).utf8_string());
        return wxID_CANCEL;
    }, "File Transfer");
    MenuCommand(*app, qvres::ID_COMM_FILE_TRANSFER);
    EXPECT_NE(std::find(copied.begin(), copied.end(), "test0001.hdr"), copied.end());
    // F1: the monitor frame, live values.
    MenuCommand(*app, qvres::ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    CMoniChartFrame* monitor = doc->FindMonitorFrame();
    ASSERT_NE(monitor, nullptr);
    // F2 records into the data folder, F3 stops, Stop ARMED ends the acquisition.
    MenuCommand(*app, qvres::ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return !doc->m_HdrPath.empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo && doc->m_pThreadInfo->m_SamplesWritten.load() > 1000; }));
    const fs::path hdr = doc->m_HdrPath;
    MenuCommand(*app, qvres::ID_COMM_STOP_ACQ);
    MenuCommand(*app, qvres::ID_COMM_STOP_ARMED);
    ASSERT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(hdr.parent_path().lexically_normal(), data.lexically_normal());

    Exit(app);

    const std::vector<std::string> files = FilesIn(data);
    for (const std::string& name : {std::string("DefRecCnd.c2d"), hdr.filename().string(),
                                    hdr.stem().string() + ".dat", std::string("test0001.hdr"),
                                    std::string("test0001.dat"), std::string("TEST0001_1.wav")})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    Attribute recording;
    ASSERT_EQ(recording.Read(hdr.string()), "");
    EXPECT_TRUE(recording.IsValid());
    Attribute copy;
    ASSERT_EQ(copy.Read((data / "test0001.hdr").string()), "");
    EXPECT_TRUE(copy.IsValid());

    // Second start: the same recorder, its condition with the monitored slot back.
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(app, doc));
    EXPECT_TRUE(doc->m_Conds[0]->IsSlotMonitored(1));
    Exit(app);
    EXPECT_EQ(FilesIn(data), files);

    EXPECT_EQ(errors.errors, std::vector<std::string>{});
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

// On the defaults with run.sh's recorders: Remote Control, driven by the recorder's own
// inputs as run.sh shows them, records into the data folder and is left with Stop ARMED;
// a click on the box of the digit list's first row takes that channel onto the charts,
// and the default condition brings it back at the next start.
TEST_F(FirstRunTest, RemoteControlAndADigitListClickSurviveARestart)
{
    StartRunRecorders({"127.0.0.231", "127.0.0.232"});
    CErrorLog errors;
    const fs::path data = m_home / ".local" / "share" / "QV580CTL";
    auto remote = [](const char* input) {
        simtest::RawConn user("127.0.0.231", 11111);
        return user.exchange(std::string("SIMREMOTE ") + input).value_or("no reply");
    };

    std::unique_ptr<CMZ640SetApp> app;
    CMZ640SetDoc* doc = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(app, doc));
    CMainFrame* main = app->GetMainFrame();

    MenuCommand(*app, qvres::ID_COMM_REMOTE_CONTROL);
    ASSERT_TRUE(doc->IsAcquiring());
    ASSERT_TRUE(PumpUntil([&] { return doc->m_nRecorderState == 0 && main->IsCommandEnabled(qvres::ID_COMM_STOP_ARMED); }));
    EXPECT_EQ(remote("START"), "OK");
    ASSERT_TRUE(PumpUntil([&] { return doc->IsDataFileOpen(); }));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo && doc->m_pThreadInfo->m_SamplesWritten.load() > 1000; }));
    EXPECT_FALSE(main->IsCommandEnabled(qvres::ID_COMM_STOP_ARMED));
    EXPECT_EQ(remote("STOP"), "OK");
    ASSERT_TRUE(PumpUntil([&] { return !doc->IsDataFileOpen() && !doc->m_HdrPath.empty(); }));
    const fs::path hdr = doc->m_HdrPath;
    EXPECT_EQ(remote("DISARM"), "OK");
    ASSERT_TRUE(PumpUntil([&] { return main->IsCommandEnabled(qvres::ID_COMM_STOP_ARMED); }));
    MenuCommand(*app, qvres::ID_COMM_STOP_ARMED);
    ASSERT_FALSE(doc->IsAcquiring());
    EXPECT_EQ(hdr.parent_path().lexically_normal(), data.lexically_normal());

    // The digit list's first row: a click on its box.
    CMoniChartFrame* monitor = doc->FindMonitorFrame();
    ASSERT_NE(monitor, nullptr);
    CMoniListViewBase* list = monitor->GetListView();
    ASSERT_NE(list, nullptr);
    CMoniDigitGrid* grid = list->GetGrid();
    ASSERT_GE(list->RowCount(), 1);
    CChCnd* ch = list->RowChannel(0);
    ASSERT_NE(ch, nullptr);
    const int slot = ch->m_Slot, index = ch->m_Ch, before = ch->GRP;
    const wxRect box = CMoniDigitGrid::CheckBoxRect(grid->CellToRect(0, 0));
    guitest::ClickGridAt(grid, box.GetPosition() + wxPoint(box.width / 2, box.height / 2));
    EXPECT_EQ(ch->GRP, before ? 0 : 1);
    EXPECT_EQ(grid->GetCheck(0), before == 0);
    Exit(app);

    Attribute recording;
    ASSERT_EQ(recording.Read(hdr.string()), "");
    EXPECT_TRUE(recording.IsValid());
    auto savedFlag = [&] {
        CRecCnd saved;
        EXPECT_EQ(saved.Read((data / "DefRecCnd.c2d").string()), "");
        for (const auto& c : saved.m_Channels)
            if (c->m_Slot == slot && c->m_Ch == index)
                return c->GRP;
        return -1;
    };
    EXPECT_EQ(savedFlag(), before ? 0 : 1);

    // Second start: the channel's box as it was left.
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(app, doc));
    MenuCommand(*app, qvres::ID_WINDOW_MONITOR_CHART);
    monitor = doc->FindMonitorFrame();
    ASSERT_NE(monitor, nullptr);
    list = monitor->GetListView();
    ASSERT_GE(list->RowCount(), 1);
    EXPECT_EQ(list->RowChannel(0)->m_Slot, slot);
    EXPECT_EQ(list->RowChannel(0)->m_Ch, index);
    EXPECT_EQ(list->GetGrid()->GetCheck(0), before == 0);
    Exit(app);
    EXPECT_EQ(errors.errors, std::vector<std::string>{});
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

namespace disc_first_run {

// The NUM_SAMPS of a header, -1 when it cannot be read.
long long NamedRows(const fs::path& hdr)
{
    std::vector<std::string> lines;
    if (!CTextFile::ReadLines(hdr.string(), lines).empty())
        return -1;
    for (const std::string& l : lines)
        if (l.rfind("NUM_SAMPS ", 0) == 0)
            return std::stoll(l.substr(10));
    return -1;
}

bool HasMark(const fs::path& hdr, const std::string& memo)
{
    std::vector<std::string> lines;
    if (!CTextFile::ReadLines(hdr.string(), lines).empty())
        return false;
    for (const std::string& l : lines)
        if (l.rfind("MARK ", 0) == 0 && l.size() >= memo.size() && l.compare(l.size() - memo.size(), memo.size(), memo) == 0)
            return true;
    return false;
}

} // namespace disc_first_run

// On the default HDD folder of a fresh home: the header is on the disk while the program
// records (naming its first rows at once, a mark as soon as it is made), the recording
// opens after Stop ACQ, and after Exit and a second start View ACQ Files lists it.
TEST_F(FirstRunTest, TheHeaderIsOnTheDiskWhileRecordingAndTheRecordingOpensAfterARestart)
{
    using namespace disc_first_run;
    StartRunRecorders({"127.0.0.225", "127.0.0.226"});
    CErrorLog errors;
    const fs::path data = m_home / ".local" / "share" / "QV580CTL";

    std::unique_ptr<CMZ640SetApp> app;
    CMZ640SetDoc* doc = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndConnect(app, doc));
    MenuCommand(*app, qvres::ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    MenuCommand(*app, qvres::ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return !doc->m_HdrPath.empty(); }));
    const fs::path hdr = doc->m_HdrPath;
    const fs::path dat = doc->m_DatPath;
    EXPECT_EQ(hdr.parent_path().lexically_normal(), data.lexically_normal());
    // Recording: the header is there from the start and names the rows written so far.
    EXPECT_TRUE(doc->IsDataFileOpen());
    EXPECT_TRUE(fs::is_regular_file(hdr));
    ASSERT_TRUE(PumpUntil([&] { return NamedRows(hdr) > 0; }));
    EXPECT_TRUE(doc->IsDataFileOpen());
    {
        Attribute whileRecording;
        ASSERT_EQ(whileRecording.Read(hdr.string()), "");
        EXPECT_TRUE(whileRecording.IsValid());
        EXPECT_EQ(fs::path(whileRecording.GetDataFilePath()).filename(), dat.filename());
    }
    // F12: the mark is in the header while the recording goes on.
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CMarkMemoDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            dlg->GetMemoCtrl()->SetValue("valve open");
            dlg->TransferDataFromWindow();
            return wxID_OK;
        },
        "Mark Memo");
    MenuCommand(*app, qvres::ID_COMM_MARK);
    ASSERT_TRUE(PumpUntil([&] { return HasMark(hdr, ",valve open"); }));
    EXPECT_TRUE(doc->IsDataFileOpen());
    ASSERT_TRUE(PumpUntil([&] { return doc->m_pThreadInfo && doc->m_pThreadInfo->m_SamplesWritten.load() > 1000; }));
    // F3: the recording opens with every row it holds.
    MenuCommand(*app, qvres::ID_COMM_STOP_ACQ);
    EXPECT_FALSE(doc->IsDataFileOpen());
    MenuCommand(*app, qvres::ID_COMM_STOP_ARMED);
    ASSERT_FALSE(doc->IsAcquiring());
    Attribute recording;
    ASSERT_EQ(recording.Read(hdr.string()), "");
    EXPECT_TRUE(recording.IsValid());
    const std::uint64_t rowBytes = 2u * static_cast<std::uint64_t>(recording.m_SeriesCount);
    EXPECT_EQ(static_cast<std::uint64_t>(recording.m_SampleCount) * rowBytes, fs::file_size(dat));
    ASSERT_EQ(recording.m_Marks.size(), 1u);
    EXPECT_EQ(recording.m_Marks[0]->GetMemoText(), "valve open");
    Exit(app);
    const std::vector<std::string> files = FilesIn(data);

    // Second start: View ACQ Files lists the recording, which still opens.
    app = std::make_unique<CMZ640SetApp>();
    ASSERT_TRUE(app->InitInstance(false));
    std::vector<std::string> listed;
    guitest::ExpectDialog([&](wxDialog* d) {
        auto* dlg = dynamic_cast<CViewAcqFilesDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg)
            for (long i = 0; i < dlg->GetList()->GetItemCount(); ++i)
                listed.push_back(dlg->GetList()->GetItemText(i).utf8_string());
        return wxID_CANCEL;
    }, "View ACQ Files");
    MenuCommand(*app, qvres::ID_FILE_VIEW_ACQ);
    EXPECT_NE(std::find(listed.begin(), listed.end(), hdr.filename().string()), listed.end())
        << ::testing::PrintToString(listed);
    Attribute again;
    ASSERT_EQ(again.Read(hdr.string()), "");
    EXPECT_TRUE(again.IsValid());
    Exit(app);
    EXPECT_EQ(FilesIn(data), files);

    EXPECT_EQ(errors.errors, std::vector<std::string>{});
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}
