// Recorder commands in the running program while the recorder has stopped answering:
// opening the recorder, Load Condition and the card status. The window's event loop keeps
// running (a timer keeps firing), a progress window shows the wait with the seconds, the
// other windows take no input meanwhile, and the command ends with its usual message.
#include "AppShellFixture.h"
#include "CommandTimeout.h"
#include "TickWatch.h"

#include "app/CNestedProgress.h"
#include "model/CDevice.h"
#include "model/KbtApi.h"
#include "model/RunWithProgress.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvres;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace ui_recorder_waits {

class RecorderWaitUi : public AppShellTest {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("recwaitui_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/");
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "rec");
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string());
        AppShellTest::SetUp();
        guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        guitest::WxUi().SetProgressFactory(nullptr);
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // Scans as the Comm menu does and opens the one recorder found; the messages given
    // are expected after the question.
    void ScanAndConnect(const std::string& address, const std::vector<std::string>& messages = {})
    {
        m_app->Multi_MZ640 = 0;
        ScriptFinder({Reply({address})});
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to " + address);
        for (const std::string& m : messages) guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, m);
        m_app->ScanDevices();
    }

    // A command as the menu sends it: through the main window.
    void MenuCommand(int id)
    {
        CMainFrame* frame = m_app->GetMainFrame();
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(frame);
        frame->HandleWindowEvent(menu);
        guitest::ProcessEvents();
    }

    // Watches the window's event loop: while a progress window is up, notes whether the
    // main window took input.
    void Watch(CTickWatch& watch)
    {
        watch.onTick = [this] {
            CProgressDlg* progress = ActiveProgressWindow();
            if (!progress) return;
            if (m_app->GetMainFrame() && m_app->GetMainFrame()->IsEnabled()) ++m_mainEnabledTicks;
            if (!IsProgressWaitRunning()) return;
            ++m_waitRunningTicks;
            const std::string text = progress->GetMessageText().ToStdString();
            if (m_waitTexts.empty() || m_waitTexts.back() != text) m_waitTexts.push_back(text);
        };
        watch.Begin();
    }

    fs::path m_folder;
    std::string m_savedFolder;
    int m_mainEnabledTicks = 0;
    int m_waitRunningTicks = 0;
    std::vector<std::string> m_waitTexts;   // what the progress window showed during the waits

    // Whether a text shown during the waits starts with start (and counts the seconds).
    bool Showed(const std::string& start, bool seconds = false) const
    {
        return std::any_of(m_waitTexts.begin(), m_waitTexts.end(), [&](const std::string& t) {
            return t.rfind(start, 0) == 0 && (!seconds || t.find(" s)") != std::string::npos);
        });
    }
    std::string WaitTexts() const
    {
        std::string all;
        for (const std::string& t : m_waitTexts) all += "[" + t + "] ";
        return all;
    }
};

} // namespace ui_recorder_waits

using namespace ui_recorder_waits;

// Opening a recorder that accepts the link but answers nothing: the opening's progress
// window stays up with the seconds waited while the event loop runs on; the opening fails
// with its messages and no document stays.
TEST_F(RecorderWaitUi, OpeningASilentRecorderKeepsTheWindowAlive)
{
    CCommandTimeout timeout(2);
    StartRecorders({"127.0.0.91"});
    m_sims[0]->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    CTickWatch watch(20);
    Watch(watch);
    const auto t0 = std::chrono::steady_clock::now();
    ScanAndConnect("127.0.0.91", {"KbtQv580Exist", "Getting SC information from QV580 failed !"});
    const auto took = std::chrono::steady_clock::now() - t0;
    watch.Stop();
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
    EXPECT_GT(watch.progressTicks, 20);
    EXPECT_GT(m_waitRunningTicks, 20);
    EXPECT_EQ(m_mainEnabledTicks, 0);
    // The opening's own window, with the seconds waited.
    EXPECT_TRUE(Showed("Connecting to 127.0.0.91 ... (1 s)")) << WaitTexts();
    EXPECT_FALSE(IsProgressWaitRunning());
}

// Load Condition and the card status on a recorder that stopped answering after it was
// opened: each waits behind a progress window while the event loop runs on, and ends as it
// does on a refusal. The document stays and closes normally.
TEST_F(RecorderWaitUi, CommandsToARecorderThatStoppedAnsweringKeepTheWindowAlive)
{
    CCommandTimeout timeout(1);
    StartRecorders({"127.0.0.92"});
    ScanAndConnect("127.0.0.92");
    ASSERT_EQ(Documents().size(), 1u);
    CMZ640SetDoc* doc = Documents()[0];
    m_sims[0]->faults().add(SimFault::On(SimFaultKind::Silence).Permanent());

    struct SCase {
        const char* name;
        int command;
        std::vector<std::string> messages;   // the messages the command ends with
        const char* progress;                // what the progress window shows meanwhile
    };
    const SCase cases[] = {
        {"Load Condition", ID_COMM_LOAD_CND, {"KbtGetAcqCondition failed!", "Read Condition failed !"},
         "Loading condition from QV580 ... "},
        {"Card status", ID_COMM_CARD_INFO, {}, "Scaning card ... "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& m : c.messages) guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, m);
        m_mainEnabledTicks = 0;
        m_waitRunningTicks = 0;
        m_waitTexts.clear();
        CTickWatch watch(20);
        Watch(watch);
        const auto t0 = std::chrono::steady_clock::now();
        MenuCommand(c.command);
        const auto took = std::chrono::steady_clock::now() - t0;
        watch.Stop();
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(watch.LongestGap(), std::chrono::milliseconds(1000));
        EXPECT_GT(watch.progressTicks, 10);
        EXPECT_GT(m_waitRunningTicks, 10);
        EXPECT_EQ(m_mainEnabledTicks, 0);
        EXPECT_TRUE(Showed(c.progress)) << WaitTexts();
        EXPECT_FALSE(IsProgressWaitRunning());
        ASSERT_EQ(Documents().size(), 1u);
        EXPECT_EQ(Documents()[0], doc);
    }
    EXPECT_TRUE(m_app->GetMainFrame()->IsEnabled());
}
