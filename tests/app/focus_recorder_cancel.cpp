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
        ASSERT_TRUE(guitest::WaitForWindowManager()) << "no window manager took the display";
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

namespace recorder_cancel {

// Whether the toolkit shows the window now (a message box of its own runs outside the
// toolkit's wrapper, which does not know).
bool IsMappedByTheToolkit(wxWindow* window)
{
    static const auto mapped = reinterpret_cast<int (*)(void*)>(
        wxDynamicLibrary("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET).GetSymbol("gtk_widget_get_mapped"));
    return window && window->GetHandle() && mapped && mapped(window->GetHandle()) != 0;
}

class ExitQuestionCase : public RecorderCancelUi, public ::testing::WithParamInterface<bool> {};

} // namespace recorder_cancel

// Exit with two recorders armed and the document changed: while "Do you want to save changes
// ...?" is open, the second recorder's stream fails and it answers nothing more. The
// disarm's wait comes up above the question and takes the input: Cancel (the pointer) or
// Escape ends it within two seconds without answering the question; the question then takes
// its answer (No, by its mnemonic) and the document closes, naming the recorder it may leave
// armed.
TEST_P(ExitQuestionCase, AWaitThatStartsInsideTheExitQuestionIsEndedAboveIt)
{
    const bool escape = GetParam();
    CCommandTimeout timeout(30);
    const std::string master = escape ? "127.0.0.171" : "127.0.0.173";
    const std::string slave = escape ? "127.0.0.172" : "127.0.0.174";
    BridgeRecorder(master);
    qvsim::SimRecorder& silent = BridgeRecorder(slave);
    m_app->Multi_MZ640 = 1;
    ScriptFinder({Reply({master, slave})});
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
    m_app->ScanDevices();
    ASSERT_EQ(Documents().size(), 1u);
    CMZ640SetDoc* doc = Documents().back();
    for (std::size_t i = 0; i < doc->m_Conds.size(); ++i) {
        doc->m_Conds[i]->SYNC = i == 0 ? CRecCnd::SyncMaster : CRecCnd::SyncSlave;
        doc->m_Conds[i]->HDD_Rec_Folder = (m_folder / "rec").string();
        doc->m_Conds[i]->m_Modified = 0;
    }
    doc->m_nStopSettleMs = 50;
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    doc->Modify(true);

    CCancelPress press(escape);
    if (!press.Available()) GTEST_SKIP() << "no XTest";
    wxDialog* question = nullptr;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            question = d;
            // The stream fails now and the recorder answers nothing more.
            silent.faults().add(SimFault::On(SimFaultKind::TruncateThenFin));
            silent.faults().add(SimFault::On(SimFaultKind::Silence).Permanent());
            return wxID_NONE;   // shown for real
        },
        "save changes");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Data stream of " + slave + " ended");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; },
                          slave + " may still be armed: opening it again offers to disarm it.");
    CXTestInput answer;
    bool answered = false;
    std::optional<std::chrono::steady_clock::time_point> waitEnded;
    bool questionUpAfterWait = false;
    CTickWatch watch(20);
    watch.onTick = [&] {
        press.OnTick();
        if (!press.Pressed() || answered) return;
        if (CRecorderCommand::IsRunning()) return;
        if (!waitEnded) {
            waitEnded = std::chrono::steady_clock::now();
            questionUpAfterWait = question && IsMappedByTheToolkit(question);
        }
        // The question, still up, answered No by its mnemonic over it.
        if (std::chrono::steady_clock::now() - *waitEnded < std::chrono::milliseconds(300)) return;
        const wxRect main = m_app->GetMainFrame()->GetScreenRect();
        answer.ChordAt(main.GetLeft() + main.GetWidth() / 2, main.GetTop() + main.GetHeight() / 2,
                       CXTestInput::kAltLeft, 'n');
        answered = true;
    };
    watch.Begin();
    const auto t0 = std::chrono::steady_clock::now();
    const bool closed = m_app->GetDocManager()->CloseDocuments(false);
    const auto took = std::chrono::steady_clock::now() - t0;
    watch.Stop();
    press.Join();
    answer.Join();
    ASSERT_TRUE(press.Pressed());
    ASSERT_TRUE(waitEnded.has_value());
    std::printf("Exit question: the wait ended %.2f s after the press (%.2f s in all)\n",
                Seconds(*waitEnded - press.pressedAt), Seconds(took));
    EXPECT_LT(*waitEnded - press.pressedAt, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(20));   // well inside one time-out of the silent recorder
    EXPECT_TRUE(questionUpAfterWait) << ::testing::PrintToString(guitest::SeenDialogs());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Exit, ExitQuestionCase, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Escape") : std::string("Pointer");
                         });
