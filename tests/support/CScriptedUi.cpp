/*
 * Takes the place of the program's UI services for as long as a CScriptedUi object lives, and puts
 * the previous ones back afterwards. A test queues answers, runs the program code and then looks
 * at the recorded message boxes, progress windows and cursor calls. Boxes take their result from
 * the queued answers; an unexpected question or an unused answer fails the test. One mutex guards
 * the shared records, and queued functions run with it released so that they can call back into
 * the object.
 */
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include "model/ProgrammingError.h"

// Writes into a log shared with the CScriptedUi, so the record stays readable after the window is
// gone. The window itself must not outlive the CScriptedUi, whose mutex even the destructor locks.
class CScriptedUi::CProgress : public IProgress {
public:
    CProgress(CScriptedUi& ui, std::shared_ptr<SUiProgressLog> log) : m_Ui(ui), m_Log(std::move(log)) {}
    ~CProgress() override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        m_Log->alive = false;
    }
    void SetMessage(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        m_Log->messages.push_back(text);
    }
    void SetRange(int lower, int upper) override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        m_Log->lower = lower;
        m_Log->upper = upper;
    }
    void SetPos(int pos) override {
        bool pump = false;
        {
            // The flag is copied under the lock and used after it is released: RunPendingCalls
            // locks the same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
            m_Log->positions.push_back(pos);
            pump = m_Ui.m_PumpInProgress;
        }
        // As the program's progress window does: queued calls run meanwhile.
        if (pump) m_Ui.RunPendingCalls();
    }
    void Pump() override {
        bool pump = false;
        {
            std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
            ++m_Log->pumps;
            pump = m_Ui.m_PumpInProgress;
        }
        if (pump) m_Ui.RunPendingCalls();
    }
    std::string ShownMessage() const override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        return m_Log->messages.empty() ? std::string() : m_Log->messages.back();
    }
    bool CheckCancel() override {
        bool pump = false;
        bool cancel = false;
        {
            std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
            ++m_Log->cancelChecks;
            ++m_Ui.m_CancelChecksSeen;
            // Checks are counted over all windows together, and exactly one reports a cancel: with
            // m_CancelOnCheck at 3 the third returns true and the fourth false. Zero turns this
            // off.
            cancel = m_Ui.m_CancelOnCheck > 0 && m_Ui.m_CancelChecksSeen == m_Ui.m_CancelOnCheck;
            pump = m_Ui.m_PumpInProgress;
        }
        // As the program's progress window does: it pumps the window events first.
        if (pump) m_Ui.RunPendingCalls();
        // Decided before the pending calls ran, so a nested check made by one of them cannot
        // change this result.
        return cancel;
    }
    void ShowCancel(bool show) override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        m_Log->cancelShown = show;
    }
    void ShowBar(bool show) override {
        std::lock_guard<std::mutex> lock(m_Ui.m_Mutex);
        m_Log->barShown = show;
    }

private:
    CScriptedUi& m_Ui;
    std::shared_ptr<SUiProgressLog> m_Log;
};

CScriptedUi::CScriptedUi() {
    m_Previous = SetUiServices(this);
    // A programming error the program notices fails the test that made it.
    m_PreviousErrorHandler = SetProgrammingErrorHandler(
        [](const std::string& text) { ADD_FAILURE() << "programming error: " << text; });
}

CScriptedUi::~CScriptedUi() {
    SetProgrammingErrorHandler(m_PreviousErrorHandler);
    SetUiServices(m_Previous);
    for (const SAnswer& a : m_Answers)
        ADD_FAILURE() << "scripted answer " << ToString(a.answer) << " for \"" << a.contains
                      << "\" was never used";
}

void CScriptedUi::Answer(std::string contains, MsgResult answer) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Answers.push_back({std::move(contains), answer});
}

std::vector<SUiMessage> CScriptedUi::Messages() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Messages;
}

std::vector<std::string> CScriptedUi::Texts() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> out;
    for (const SUiMessage& m : m_Messages)
        out.push_back(m.text);
    return out;
}

bool CScriptedUi::Saw(std::string_view contains) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const SUiMessage& m : m_Messages)
        if (m.text.find(contains) != std::string::npos)
            return true;
    return false;
}

std::size_t CScriptedUi::MessageCount() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Messages.size();
}

void CScriptedUi::ClearMessages() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Messages.clear();
}

std::size_t CScriptedUi::UnusedAnswers() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Answers.size();
}

std::vector<SUiProgressLog> CScriptedUi::Progresses() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SUiProgressLog> out;
    for (const auto& p : m_Progress)
        out.push_back(*p);
    return out;
}

MsgResult CScriptedUi::ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                                  const std::string& caption) {
    // Starts with the default answer for the buttons, so that a box without a script still returns
    // a usable result after the failure is noted.
    SUiMessage m{text, caption, icon, buttons, DefaultAnswer(buttons), false};
    bool question = buttons != MsgButtons::Ok;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Answers.begin(); it != m_Answers.end(); ++it) {
            // A plain OK box takes only an answer that names it (or any in strict mode).
            if (it->contains.empty() && !question && !m_Strict)
                continue;
            // The first fitting answer in queue order wins, and an empty text fits any question. A
            // general answer queued before a specific one is therefore used first.
            if (it->contains.empty() || text.find(it->contains) != std::string::npos) {
                m.answer = it->answer;
                m.scripted = true;
                // Each answer serves one box. The erase invalidates the iterator, so the loop has
                // to end here.
                m_Answers.erase(it);
                break;
            }
        }
        if (!m.scripted && (question || m_Strict))
            failed = true;
        for (const auto& progress : m_Progress)
            m.progressesOpen += progress->alive ? 1 : 0;
        m_Messages.push_back(m);
    }
    if (failed)
        ADD_FAILURE() << "unexpected message box (" << ToString(icon) << ", " << ToString(buttons)
                      << "): \"" << text << "\"; answered " << ToString(m.answer);
    return m.answer;
}

std::unique_ptr<IProgress> CScriptedUi::MakeProgress(const std::string& caption, void*) {
    auto log = std::make_shared<SUiProgressLog>();
    log->caption = caption.empty() ? "Progress Status" : caption;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Progress.push_back(log);
    }
    return std::make_unique<CProgress>(*this, log);
}

void CScriptedUi::Beep() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_Beeps;
}

void CScriptedUi::BeginBusyCursor() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_BusyDepth;
    // Counts the begins in total and is not lowered again, unlike the depth.
    ++m_BusyCount;
}

void CScriptedUi::EndBusyCursor() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_BusyDepth == 0)
        ADD_FAILURE() << "EndBusyCursor without BeginBusyCursor";
    else
        --m_BusyDepth;
}

void CScriptedUi::CallAfter(std::function<void()> fn) {
    // An empty function is dropped here, since calling it later would throw.
    if (!fn)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(std::move(fn));
}

std::size_t CScriptedUi::RunPendingCalls() {
    std::size_t n = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Calls.empty())
                return n;
            // Taken off the queue before it runs, so that a nested RunPendingCalls cannot run it
            // twice. Functions queued meanwhile are run and counted by the same loop.
            fn = std::move(m_Calls.front());
            m_Calls.pop_front();
        }
        fn();
        ++n;
    }
}

void CScriptedUi::SetUiThread() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_UiThread = std::this_thread::get_id();
}

bool CScriptedUi::IsUiThread() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Until SetUiThread is called the stored id is the default one, and the answer is false on
    // every thread.
    return m_UiThread != std::thread::id() && m_UiThread == std::this_thread::get_id();
}
