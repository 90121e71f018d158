// Cancel of a command's wait window with the real pointer (its Cancel button) and with the
// real keyboard (Escape), through the X server, while the recorder does not answer: Go to
// ARMED, Stop ARMED, Load Cnd, Balance All, opening the recorder and File Transfer's card
// listing each end within two seconds with their usual message, the log says the command was
// cancelled, and the command works once the recorder answers again.
#include "RecorderWaitUiFixture.h"
#include "XTestInput.h"

#include <wx/button.h>
#include <wx/dynlib.h>

#include <chrono>
#include <cstdlib>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qvres;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace recorder_cancel {

// Presses Cancel of the command's window once it has stood still on the screen for a moment
// (a window manager places it after it was shown), with the real pointer on its button or
// the real Escape key (the pointer over the button too: without a window manager the keys
// may go to the window under it). Runs on every tick of the event loop's timer, that is
// inside the command's wait.
class CCancelPress {
public:
    explicit CCancelPress(bool escape) : m_Escape(escape) {}
    void OnTick()
    {
        if (m_Pressed) return;
        CProgressDlg* window = ActiveProgressWindow();
        wxWindow* cancel = window ? window->FindWindow(CProgressDlg::kCancelId) : nullptr;
        if (!cancel || !cancel->IsShownOnScreen() || !CRecorderCommand::IsPumping()) {
            m_UpSince.reset();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const wxRect r = cancel->GetScreenRect();
        if (!m_UpSince || r != m_Rect) {
            m_UpSince = now;
            m_Rect = r;
        }
        if (now - *m_UpSince < std::chrono::milliseconds(300)) return;
        const int x = r.GetLeft() + r.GetWidth() / 2;
        const int y = r.GetTop() + r.GetHeight() / 2;
        if (m_Escape)
            m_Input.KeyAt(x, y, CXTestInput::kEscape);
        else
            m_Input.ClickAt(x, y);
        m_Pressed = true;
        pressedAt = now;
    }
    bool Available() const { return m_Input.Available(); }
    bool Pressed() const { return m_Pressed; }
    void Join() { m_Input.Join(); }
    std::chrono::steady_clock::time_point pressedAt;

private:
    bool m_Escape;
    bool m_Pressed = false;
    std::optional<std::chrono::steady_clock::time_point> m_UpSince;
    wxRect m_Rect;
    CXTestInput m_Input;
};

// Under a window manager (QV_WINDOW_MANAGER names it): the tests wait until it has taken
// the display, so that they run as they would on a desktop.
class RecorderCancelUi : public RecorderWaitUiTest {
protected:
    void SetUp() override
    {
        RecorderWaitUiTest::SetUp();
        const char* wanted = std::getenv("QV_WINDOW_MANAGER");
        if (!wanted || !*wanted) return;
        wxDynamicLibrary gdk("libgdk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
        auto screen = reinterpret_cast<void* (*)()>(gdk.IsLoaded() ? gdk.GetSymbol("gdk_screen_get_default") : nullptr);
        auto name = reinterpret_cast<const char* (*)(void*)>(
            gdk.IsLoaded() ? gdk.GetSymbol("gdk_x11_screen_get_window_manager_name") : nullptr);
        ASSERT_TRUE(screen && name);
        std::string manager;
        PumpUntil(
            [&] {
                manager = name(screen());
                return manager != "unknown";
            },
            10000);
        ASSERT_NE(manager, "unknown") << "no window manager took the display";
    }
};

struct SCancelCase {
    const char* name;
    const char* logName;                                  // what the log calls the command
    bool armedFirst;                                      // the recorders armed before
    int command;                                          // 0: opening the recorder
    std::vector<std::string> messages;                    // "%a": the recorder's address
};

std::string WithAddress(std::string text, const std::string& address)
{
    for (std::size_t at = text.find("%a"); at != std::string::npos; at = text.find("%a"))
        text.replace(at, 2, address);
    return text;
}

const std::vector<SCancelCase>& CancelCases()
{
    static const std::vector<SCancelCase> cases = {
        // One message each, that names the recorder and the Cancel.
        {"GoToArmed", "Go to ARMED", false, ID_COMM_GOTO_ARMED,
         {"Start ARMED failed! 0\nGo to ARMED was cancelled while waiting for %a."}},
        {"StopArmed", "Stop ARMED", true, ID_COMM_STOP_ARMED,
         {"Stop ARMED failed! 0\n%a may still be armed: Stop ARMED stays offered.\n"
          "Stop ARMED was cancelled while waiting for %a."}},
        {"LoadCnd", "Load Cnd", false, ID_COMM_LOAD_CND, {"Read Condition failed !\nLoad Cnd was cancelled while waiting for %a."}},
        {"BalanceAll", "Balance All", true, ID_COMM_BALANCE_ALL,
         {"Stop ARMED failed! 0\n%a may still be armed: Stop ARMED stays offered.\nDo Balance failed!\n"
          "Balance All was cancelled while waiting for %a."}},
        {"Opening", "Opening the recorders", false, 0,
         {"Connection to QV580 failed !\nOpening the recorders was cancelled while waiting for %a."}},
        // The card is not blamed for a Cancel.
        {"FileTransferListing", "File Transfer", false, ID_COMM_FILE_TRANSFER,
         {"File Transfer was cancelled while waiting for %a."}},
    };
    return cases;
}

class RecorderCancelCase : public RecorderCancelUi, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

} // namespace recorder_cancel

using namespace recorder_cancel;

TEST_P(RecorderCancelCase, CancelEndsTheWaitAtOnce)
{
    const SCancelCase& c = CancelCases()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const bool escape = std::get<1>(GetParam());
    // The recorder's silence would last half a minute.
    CCommandTimeout timeout(30);
    const std::string address = "127.0.0." + std::to_string(150 + 2 * std::get<0>(GetParam()) + (escape ? 1 : 0));
    qvsim::SimRecorder& sim = BridgeRecorder(address);
    CMZ640SetDoc* doc = nullptr;
    if (c.command != 0) {
        doc = Connect(address);
        ASSERT_TRUE(doc);
        // The monitor frame holds the log.
        MenuCommand(ID_WINDOW_MONITOR_CHART);
        if (c.armedFirst) {
            MenuCommand(ID_COMM_GOTO_ARMED);
            ASSERT_TRUE(doc->IsAcquiring());
        }
    }
    FocusFrame();
    CCancelPress press(escape);
    if (!press.Available()) GTEST_SKIP() << "no XTest on this display";
    sim.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
    std::vector<std::pair<std::string, int>> messages;
    for (const std::string& m : c.messages) messages.emplace_back(WithAddress(m, address), wxID_OK);
    // An opening's come after the scan's question.
    if (c.command != 0)
        for (const auto& [text, answer] : messages)
            guitest::ExpectDialog([answer = answer](wxDialog*) { return answer; }, text);
    CTickWatch watch(20);
    watch.onTick = [&] { press.OnTick(); };
    watch.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    if (c.command == 0)
        EXPECT_EQ(Connect(address, messages), nullptr);
    else
        MenuCommand(c.command);
    const auto ended = std::chrono::steady_clock::now();
    watch.Stop();
    press.Join();
    ASSERT_TRUE(press.Pressed());
    std::printf("%s: cancelled with %s, ended %.2f s after the press (%.2f s in all)\n", c.name,
                escape ? "Escape" : "the pointer", Seconds(ended - press.pressedAt), Seconds(ended - t0));
    // Within two seconds of the press (the recorder's silence would last half a minute).
    EXPECT_LT(ended - press.pressedAt, std::chrono::seconds(2));
    EXPECT_LT(ended - t0, std::chrono::seconds(15));
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    if (doc) {
        EXPECT_TRUE(LogShows(doc, std::string(c.logName) + " was cancelled while waiting for " + address));
    }
    EXPECT_FALSE(CRecorderCommand::IsRunning());

    // The recorder answers again: the command works, over a link opened anew.
    sim.faults().clear();
    switch (c.command) {
    case 0: EXPECT_TRUE(Connect(address)); break;
    case ID_COMM_STOP_ARMED:
        ASSERT_TRUE(doc->IsCommandEnabled(ID_COMM_STOP_ARMED));
        MenuCommand(ID_COMM_STOP_ARMED);
        EXPECT_EQ(sim.statusWord() & 1u, 0u);
        break;
    case ID_COMM_BALANCE_ALL:
        MenuCommand(ID_COMM_STOP_ARMED);   // the recorder left armed
        MenuCommand(ID_COMM_GOTO_ARMED);
        ASSERT_TRUE(doc->IsAcquiring());
        MenuCommand(ID_COMM_BALANCE_ALL);   // balances, then arms again
        EXPECT_TRUE(doc->IsAcquiring());
        MenuCommand(ID_COMM_STOP_ARMED);
        EXPECT_EQ(sim.statusWord() & 1u, 0u);
        break;
    case ID_COMM_GOTO_ARMED:
        MenuCommand(ID_COMM_GOTO_ARMED);
        EXPECT_TRUE(doc->IsAcquiring());
        MenuCommand(ID_COMM_STOP_ARMED);
        break;
    case ID_COMM_FILE_TRANSFER:
        // Offered again once the card status has been read.
        EXPECT_FALSE(doc->IsCommandEnabled(ID_COMM_FILE_TRANSFER));
        MenuCommand(ID_COMM_CARD_INFO);
        guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "File Transfer");
        MenuCommand(ID_COMM_FILE_TRANSFER);
        break;
    default: MenuCommand(c.command); break;
    }
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_GE(sim.totalLinks(), 2);
}

INSTANTIATE_TEST_SUITE_P(Commands, RecorderCancelCase,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(CancelCases().size())),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::string(CancelCases()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
                                    (std::get<1>(info.param) ? "Escape" : "Pointer");
                         });
