// Scripted UI services for headless tests.
//
// Installs itself for its lifetime (and restores the previous services).
// Every message box is recorded. A box with a choice of buttons takes the next
// scripted answer whose text filter matches; without one the test fails and
// the box gets DefaultAnswer. Plain OK boxes are answered OK and recorded; they
// take only answers whose filter names them (with SetStrict(true) they need a
// scripted answer, and catch-all answers apply to them too). Answers left unused
// at destruction fail the test.
//
//   CScriptedUi ui;
//   ui.Answer("Overwrite ?", MsgResult::Yes);
//   ... code under test ...
//   EXPECT_TRUE(ui.Saw("Write Condition OK!"));
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/IUiServices.h"

#include <ostream>

// Readable values in test failure messages.
inline void PrintTo(MsgResult r, std::ostream* os) { *os << ToString(r); }
inline void PrintTo(MsgIcon i, std::ostream* os) { *os << ToString(i); }
inline void PrintTo(MsgButtons b, std::ostream* os) { *os << ToString(b); }

struct SUiMessage {
    std::string text;
    std::string caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult answer = MsgResult::Ok;
    bool scripted = false; // answered from the script
    int progressesOpen = 0; // progress windows alive while it was shown
};

// What one progress object went through.
struct SUiProgressLog {
    std::string caption;
    std::vector<std::string> messages;
    std::vector<int> positions;
    int lower = 0, upper = 100;
    bool cancelShown = true, barShown = true;
    int cancelChecks = 0;
    int pumps = 0;   // Pump calls
    bool alive = true;
};

class CScriptedUi : public IUiServices {
public:
    CScriptedUi();
    ~CScriptedUi() override;
    CScriptedUi(const CScriptedUi&) = delete;
    CScriptedUi& operator=(const CScriptedUi&) = delete;

    // Answer for the next question whose text contains `contains` ("" = any).
    void Answer(std::string contains, MsgResult answer);
    void Answer(MsgResult answer) { Answer(std::string(), answer); }
    // Also require scripted answers for plain OK boxes.
    void SetStrict(bool strict) { m_Strict = strict; }
    // CheckCancel reports Cancel on its n-th call (1-based) from now on, on any progress.
    void CancelOnCheck(int n)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_CancelOnCheck = m_CancelChecksSeen + n;
    }
    // SetPos, Pump and CheckCancel of a progress run the queued calls, as the program's
    // progress window pumps the window events (off by default).
    void SetPumpInProgress(bool pump) { m_PumpInProgress = pump; }
    // Makes the calling thread the user-interface thread (IsUiThread), as the program's
    // main thread is; none by default.
    void SetUiThread();

    std::vector<SUiMessage> Messages() const;
    std::vector<std::string> Texts() const;
    // Whether a recorded message contains the text.
    bool Saw(std::string_view contains) const;
    std::size_t MessageCount() const;
    void ClearMessages();
    std::size_t UnusedAnswers() const;

    int BeepCount() const { return m_Beeps; }
    int BusyDepth() const { return m_BusyDepth; }
    int BusyCount() const { return m_BusyCount; } // Begin calls so far
    std::vector<SUiProgressLog> Progresses() const;

    // Runs the calls queued by CallAfter on this thread; returns how many ran.
    std::size_t RunPendingCalls();

    // IUiServices
    MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& caption) override;
    std::unique_ptr<IProgress> MakeProgress(const std::string& caption, void* owner) override;
    void Beep() override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    void CallAfter(std::function<void()> fn) override;
    bool IsUiThread() const override;

private:
    class CProgress;
    struct SAnswer {
        std::string contains;
        MsgResult answer;
    };

    mutable std::mutex m_Mutex;
    IUiServices* m_Previous = nullptr;
    std::function<void(const std::string&)> m_PreviousErrorHandler;
    std::vector<SUiMessage> m_Messages;
    std::deque<SAnswer> m_Answers;
    bool m_Strict = false;
    bool m_PumpInProgress = false;
    std::thread::id m_UiThread;
    int m_CancelOnCheck = 0;
    int m_CancelChecksSeen = 0;
    int m_Beeps = 0;
    int m_BusyDepth = 0;
    int m_BusyCount = 0;
    std::vector<std::shared_ptr<SUiProgressLog>> m_Progress;
    std::deque<std::function<void()>> m_Calls;
};
