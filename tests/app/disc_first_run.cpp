// A new user's first two runs on the default paths of a fresh home folder: start,
// CONNECT to two simulated recorders found by discovery (loopback), set a chart
// width, Exit; start again. Settings and data live on their own paths and nothing
// of the program is left in the home folder itself.
#include "app/CMZ640SetApp.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "app/ConnectDialogs.h"
#include "sim/SimDiscovery.h"
#include "sim/SimRecorder.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/log.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <optional>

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
