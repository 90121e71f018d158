#include "model/RecorderCommand.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "model/CDevice.h"
#include "model/CallsInFlight.h"
#include "model/KbtApi.h"
#include "model/LinkOpenings.h"
#include "model/ProgrammingError.h"
#include "model/RecorderLinks.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kShowAfter{250};
constexpr std::chrono::milliseconds kTick{50};
// Opening a link has no handle to watch: it is given up this long after the time-out.
constexpr std::chrono::milliseconds kOpenGrace{1000};

// ---- the links of the recorders, the calls in flight, the openings given up -----------

CRecorderLinks g_Links;
// Constant: the device-call table sets the reply time-out function while it is initialised.
constinit CCallsInFlight g_Calls;
// Never destroyed: a program that ends without JoinRecorderOpenings ends with its threads.
CLinkOpenings& g_Openings = *new CLinkOpenings();

// ---- the running command ---------------------------------------------------------------

std::mutex g_CommandMutex;   // g_Running and the deferred work
std::shared_ptr<CRecorderCommand::SState> g_Running;
std::vector<std::function<void()>> g_After;
CRecorderCommand* g_Current = nullptr;   // user-interface thread
std::atomic<int> g_Pumping{0};

// Queues the deferred work once no command runs and no wait pumps.
void FlushAfterRecorderCommands();

std::string NoteOf(const std::string& key, std::uint32_t seconds)
{
    const std::string who = key.rfind("handle ", 0) == 0 ? std::string("The recorder") : key;
    return who + " did not answer within " + std::to_string(seconds) + " s";
}

} // namespace

// The command's recorders are what CCallsInFlight::Check asks about.
struct CRecorderCommand::SState final : CCallsInFlight::IOwner {
    std::string name;
    void* owner = nullptr;
    LogFn log;
    Clock::time_point start = Clock::now();
    std::uint32_t timeoutS = 60;

    // Any thread, under mutex.
    mutable std::mutex mutex;
    bool cancelled = false;
    std::string cancelText;            // "<name> was cancelled while waiting for ..."
    std::set<std::string> recorders;
    std::vector<std::string> silent;   // in the order found
    std::set<std::string> told;
    bool tellAtEnd = true;

    // User-interface thread.
    std::unique_ptr<IProgress> window;
    std::string base;                  // the window's message without the count
    bool barShown = false;
    bool cancelShown = true;
    // Messages of the command after a Cancel or a recorder that did not answer: shown as one
    // when it ends, with the cause.
    std::vector<std::string> held;
    MsgIcon heldIcon = MsgIcon::None;

    void AddRecorder(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorders.insert(key);
    }
    bool Covers(const std::string& key) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorders.count(key) != 0;
    }
    bool Refuses(const std::string& key) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled || std::find(silent.begin(), silent.end(), key) != silent.end();
    }
    bool MarkSilent(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(silent.begin(), silent.end(), key) != silent.end()) return false;
        silent.push_back(key);
        return true;
    }
    void Log(const std::string& text) const
    {
        if (log)
            log(text);
        else
            std::fprintf(stderr, "QV580CTL: %s\n", text.c_str());
    }
};

namespace {

std::shared_ptr<CRecorderCommand::SState> Running()
{
    std::lock_guard<std::mutex> lock(g_CommandMutex);
    return g_Running;
}

// Window calls pump the window events: what runs then runs inside the command's wait.
template <class F>
auto Pumping(F&& fn) -> decltype(fn())
{
    struct SGuard {
        SGuard() { ++g_Pumping; }
        ~SGuard() { --g_Pumping; }
    } guard;
    return fn();
}

// The command's window, made when first needed; with a message when one is given.
void EnsureWindow(CRecorderCommand::SState& s, const std::string& message = {})
{
    if (s.window) return;
    Pumping([&] {
        s.window = Ui().MakeProgress(CRecorderCommand::kCaption, s.owner);
        if (!s.window) s.window = std::make_unique<CNullProgress>();
        s.window->ShowCancel(true);
        s.window->ShowBar(false);
        if (!message.empty()) {
            s.base = message;
            s.window->SetMessage(message);
        }
    });
}

void ShowMessage(CRecorderCommand::SState& s, const std::string& text)
{
    if (s.window) Pumping([&] { s.window->SetMessage(text); });
}

// Closes a link whose exchange is given up; the recorder's device opens it again for its
// next command. The calls in progress on it were marked given up first: what they return
// counts as a failure, whatever the library answered. User-interface thread.
void CloseLink(QvHandle handle)
{
    if (CDevice* device = g_Links.DeviceOf(handle))
        device->AbandonLink();
    else
        Kbt().CloseQv580(handle);
}

void Abandon(QvHandle handle)
{
    g_Calls.GiveUp(handle);
    CloseLink(handle);
}

// Calls of the command's recorders in progress: a reply that did not come marks the
// recorder silent; silent recorders and, after a Cancel, all of them are given up. Returns
// the recorders given up.
std::vector<std::string> CheckCalls(CRecorderCommand::SState& s, bool all)
{
    const CCallsInFlight::SGivenUp given = g_Calls.Check(s, all);
    for (QvHandle handle : given.links) CloseLink(handle);
    return given.recorders;
}

void CancelCommand(CRecorderCommand::SState& s)
{
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.cancelled) return;
        s.cancelled = true;
    }
    const std::vector<std::string> waitedFor = CheckCalls(s, true);
    std::string text = s.name.empty() ? std::string("The command") : s.name;
    text += " was cancelled";
    if (!waitedFor.empty()) {
        text += " while waiting for ";
        for (std::size_t i = 0; i < waitedFor.size(); ++i) text += (i ? ", " : "") + waitedFor[i];
    }
    text += ".";
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.cancelText = text;
    }
    s.Log(text);
}

struct SDone {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    void Set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds d)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, d, [this] { return done; });
    }
    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// The wait of the command on the user-interface thread until done is set or giveUp says
// so: the window after kShowAfter with the seconds since the command began, Cancel (when
// cancellable), the recorders that fall silent, and the links closed after closeLinksAfter.
void WaitLoop(CRecorderCommand::SState& s, SDone& done, const std::string& message, bool cancellable,
              std::chrono::milliseconds closeLinksAfter, const std::function<bool()>& giveUp)
{
    const auto start = Clock::now();
    if (done.WaitFor(kShowAfter)) return;
    const std::string saved = s.base;
    const std::string shown = !message.empty() ? message : !s.base.empty() ? s.base : kRecorderAnswerWaitText;
    if (!s.window)
        EnsureWindow(s, shown);
    else if (shown != s.base) {
        s.base = shown;
        ShowMessage(s, shown);
    }
    // A wait that cannot be cancelled shows no Cancel.
    if (s.cancelShown != cancellable) {
        s.cancelShown = cancellable;
        Pumping([&] { s.window->ShowCancel(cancellable); });
    }
    long long shownSeconds = -1;
    bool linksClosed = false;
    for (;;) {
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - s.start).count();
        if (seconds != shownSeconds && seconds >= 1) {
            shownSeconds = seconds;
            ShowMessage(s, s.base + " (" + std::to_string(seconds) + " s)");
        }
        const bool cancel = Pumping([&] {
            if (!cancellable) {
                s.window->Pump();
                return false;
            }
            return s.window->CheckCancel();
        });
        if (cancel) CancelCommand(s);
        CheckCalls(s, false);
        if (closeLinksAfter.count() > 0 && !linksClosed && Clock::now() - start >= closeLinksAfter) {
            linksClosed = true;
            s.Log("No answer within " + std::to_string((closeLinksAfter.count() + 999) / 1000) +
                  " s: the recorders' links are closed.");
            std::set<std::string> keys;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                keys = s.recorders;
            }
            for (const std::string& key : keys)
                for (QvHandle h : g_Links.HandlesOf(key)) Abandon(h);
        }
        if (giveUp && giveUp()) break;
        if (done.WaitFor(kTick)) break;
    }
    // The message without the count again (the one before the wait, when it had one).
    if (!saved.empty()) s.base = saved;
    ShowMessage(s, s.base);
}

// Runs work on a thread of its own and waits for it in the command's wait (WaitLoop); on
// this thread when no thread can be made.
void WaitForWork(CRecorderCommand::SState& s, const std::string& message, bool cancellable,
                 std::chrono::milliseconds closeLinksAfter, const std::function<void()>& work)
{
    SDone done;
    std::thread thread;
    try {
        thread = std::thread([&] {
            work();
            done.Set();
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    WaitLoop(s, done, message, cancellable, closeLinksAfter, {});
    thread.join();
}

// Runs call for the recorder key on this thread, noted among the calls in progress; a
// reply that did not come marks the recorder silent for the running command.
int Tracked(QvHandle handle, const std::string& key, const std::function<int()>& call, int failed)
{
    const CCallsInFlight::SBegun begun = g_Calls.Begin(handle, key);
    const int result = call();
    const bool givenUp = g_Calls.End(begun.id);
    // The command running now: a call that began before it (the acquisition worker's
    // disarm) counts for it once it has taken over the recorder.
    const std::shared_ptr<CRecorderCommand::SState> now = Running();
    if (now && begun.timeoutsAtStart >= 0 && now->Covers(key) && g_Calls.MissedReply(handle, begun.timeoutsAtStart))
        now->MarkSilent(key);
    // The link was closed under it: nothing it handed out may be used.
    return givenUp ? failed : result;
}

bool InWaitEvents() { return g_Pumping.load() > 0; }

// A device call of the user-interface thread that no command waits for is a mistake; it
// still gets a command of its own.
bool CheckUiCall(const char* what)
{
    if (InWaitEvents()) {
        ReportProgrammingError(std::string("a device call (") + what +
                               ") from inside a wait's event loop: refused");
        return false;
    }
    return true;
}

} // namespace

// What the command has not told yet of why it failed: its Cancel, and the recorders that
// did not answer (one line each); they count as told from here on.
std::string TakeCause(CRecorderCommand::SState& s)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string out;
    if (s.cancelled && !s.cancelText.empty() && s.told.insert(std::string()).second) out = s.cancelText;
    for (const std::string& key : s.silent) {
        if (!s.told.insert(key).second) continue;
        if (!out.empty()) out += "\n";
        out += NoteOf(key, s.timeoutS);
    }
    return out;
}

bool IsTroubled(const CRecorderCommand::SState& s)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.cancelled || !s.silent.empty();
}

// A text that would be false after a Cancel or a recorder that did not answer: the cause
// takes its place.
bool GivesWayToCause(const std::string& text)
{
    return text == "The memory card does not exist !";
}

int Severity(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error: return 3;
    case MsgIcon::Exclamation: return 2;
    case MsgIcon::Information: return 1;
    default: return 0;
    }
}

// Every message box while a command runs: the command's window goes first (a message never
// stands over a wait), and after a Cancel or a recorder that did not answer, the command's
// messages are held and shown as one when it ends, with the cause.
bool FilterCommandMessage(std::string& text, MsgIcon icon, MsgButtons buttons)
{
    if (!Ui().IsUiThread() || InWaitEvents()) return true;
    const std::shared_ptr<CRecorderCommand::SState> state = Running();
    if (!state) return true;
    CRecorderCommand::SState& s = *state;
    if (buttons == MsgButtons::Ok && IsTroubled(s)) {
        s.held.push_back(text);
        if (Severity(icon) >= Severity(s.heldIcon)) s.heldIcon = icon;
        s.Log(text);
        return false;
    }
    if (s.window) {
        Pumping([&] { s.window.reset(); });
        s.barShown = false;
        s.cancelShown = true;
    }
    return true;
}

const bool g_FilterInstalled = (SetMessageFilter(&FilterCommandMessage), true);

// ---- the command ---------------------------------------------------------------------------

CRecorderCommand::CRecorderCommand(std::string name, void* owner, LogFn log)
{
    std::lock_guard<std::mutex> lock(g_CommandMutex);
    if (g_Running) {
        m_State = g_Running;
        return;
    }
    m_Outer = true;
    m_State = std::make_shared<SState>();
    m_State->name = std::move(name);
    m_State->owner = owner;
    m_State->log = std::move(log);
    m_State->timeoutS = std::max<std::uint32_t>(CDevice::GetOpenTimeout(), 1);
    g_Running = m_State;
    g_Current = this;
}

CRecorderCommand::~CRecorderCommand()
{
    if (!m_Outer) return;
    SState& s = *m_State;
    if (s.window) Pumping([&] { s.window.reset(); });
    // A recorder that did not answer may still send the reply it owes: its link is opened
    // anew for the next command.
    std::vector<std::string> silent;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        silent = s.silent;
    }
    for (const std::string& key : silent)
        for (QvHandle h : g_Links.HandlesOf(key)) Abandon(h);
    // How the command ended, in one message: what it said after the trouble, and the cause.
    const std::string cause = TakeCause(s);
    std::string text;
    for (const std::string& line : s.held)
        if (!GivesWayToCause(line) && text.find(line) == std::string::npos) text += (text.empty() ? "" : "\n") + line;
    if (!cause.empty()) text += (text.empty() ? "" : "\n") + cause;
    const MsgIcon icon = s.held.empty() ? MsgIcon::Exclamation : s.heldIcon;
    const bool tell = s.tellAtEnd && (!s.held.empty() || !IsCancelled());
    {
        std::lock_guard<std::mutex> lock(g_CommandMutex);
        g_Running.reset();
        g_Current = nullptr;
    }
    if (!text.empty()) {
        if (tell)
            Ui().MessageBox(text, icon);
        else
            s.Log(text);
    }
    FlushAfterRecorderCommands();
}

CRecorderCommand* CRecorderCommand::Current() { return g_Current; }

bool CRecorderCommand::IsRunning() { return Running() != nullptr; }

bool CRecorderCommand::IsPumping() { return g_Pumping.load() > 0; }

void CRecorderCommand::AddRecorders(const std::vector<std::string>& addresses)
{
    for (const std::string& a : addresses) m_State->AddRecorder(a);
}

void CRecorderCommand::AddLink(QvHandle handle)
{
    if (handle != 0) m_State->AddRecorder(g_Links.KeyOf(handle));
}

void CRecorderCommand::Wait(const std::string& message, const std::function<void()>& work,
                            std::chrono::milliseconds closeLinksAfter)
{
    if (!work) return;
    if (InWaitEvents()) {
        ReportProgrammingError("a recorder wait from inside a wait's event loop: refused");
        return;
    }
    WaitForWork(*m_State, message, true, closeLinksAfter, work);
}

bool CRecorderCommand::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->cancelled;
}

void CRecorderCommand::Cancel() { CancelCommand(*m_State); }

std::string CRecorderCommand::TakeNotes()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    std::string out;
    for (const std::string& key : m_State->silent) {
        if (!m_State->told.insert(key).second) continue;
        if (!out.empty()) out += "\n";
        out += NoteOf(key, m_State->timeoutS);
    }
    return out;
}

void CRecorderCommand::SetTellNotesAtEnd(bool tell)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->tellAtEnd = tell;
}

// ---- the window seen by an operation ------------------------------------------------------

class CRecorderCommand::CView : public IProgress {
public:
    explicit CView(std::shared_ptr<SState> state) : m_State(std::move(state))
    {
        EnsureWindow(*m_State);
        m_SavedBase = m_State->base;
        m_SavedBar = m_State->barShown;
    }
    ~CView() override
    {
        SState& s = *m_State;
        if (!s.window) return;
        if (s.barShown != m_SavedBar) ShowBar(m_SavedBar);
        if (!m_SavedBase.empty() && s.base != m_SavedBase) {
            s.base = m_SavedBase;
            ShowMessage(s, s.base);
        }
    }
    void SetMessage(const std::string& text) override
    {
        m_State->base = text;
        ShowMessage(*m_State, text);
    }
    void SetRange(int lower, int upper) override
    {
        m_Range = {lower, upper};
        Window().SetRange(lower, upper);
    }
    void SetPos(int pos) override
    {
        IProgress& w = Window();
        Pumping([&] { w.SetPos(pos); });
    }
    bool CheckCancel() override
    {
        IProgress& w = Window();
        if (Pumping([&] { return w.CheckCancel(); })) CancelCommand(*m_State);
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (!m_State->cancelled || m_CancelTold) return false;
        m_CancelTold = true;
        return true;
    }
    // Cancel is the command's: always offered.
    void ShowCancel(bool) override {}
    void ShowBar(bool show) override
    {
        IProgress& w = Window();
        m_State->barShown = show;
        Pumping([&] { w.ShowBar(show); });
    }
    std::string ShownMessage() const override { return m_State->base; }
    void Pump() override
    {
        IProgress& w = Window();
        Pumping([&] { w.Pump(); });
    }

private:
    // The command's window; made again, as this operation left it, when a message box of
    // the command closed it.
    IProgress& Window()
    {
        SState& s = *m_State;
        if (!s.window) {
            const bool bar = s.barShown;
            EnsureWindow(s, s.base);
            if (m_Range) s.window->SetRange(m_Range->first, m_Range->second);
            if (bar) {
                s.barShown = true;
                Pumping([&] { s.window->ShowBar(true); });
            }
        }
        return *s.window;
    }

    std::shared_ptr<SState> m_State;
    std::string m_SavedBase;
    bool m_SavedBar = false;
    bool m_CancelTold = false;
    std::optional<std::pair<int, int>> m_Range;
};

std::unique_ptr<IProgress> CRecorderCommand::Progress() { return std::make_unique<CView>(m_State); }

std::unique_ptr<IProgress> CommandProgress(const std::string& caption, void* owner)
{
    if (CRecorderCommand* command = CRecorderCommand::Current()) return command->Progress();
    return Ui().MakeProgress(caption, owner);
}

// ---- the calls of the device-call table ------------------------------------------------

void CRecorderCommand::SetReplyTimeoutsFunction(int (*timeouts)(QvHandle))
{
    g_Calls.SetReplyTimeoutsFunction(timeouts);
}

int CRecorderCommand::Exchange(QvHandle handle, const std::function<int()>& call, int failed)
{
    const std::shared_ptr<SState> state = Running();
    const std::string key = g_Links.KeyOf(handle);
    if (!Ui().IsUiThread()) {
        if (state && state->Covers(key) && state->Refuses(key)) return failed;
        return Tracked(handle, key, call, failed);
    }
    if (!CheckUiCall("exchange")) return failed;
    if (!state) {
        ReportProgrammingError("a device call on the user-interface thread outside a recorder command");
        CRecorderCommand implicit;
        return Exchange(handle, call, failed);
    }
    state->AddRecorder(key);
    if (state->Refuses(key)) return failed;
    int result = failed;
    WaitForWork(*state, {}, true, std::chrono::milliseconds(0),
                [&] { result = Tracked(handle, key, call, failed); });
    return result;
}

QvHandle CRecorderCommand::Open(const std::string& address, std::uint32_t timeout,
                                QvHandle (*open)(const char*, std::uint32_t), int (*close)(QvHandle),
                                int (*timeouts)(QvHandle))
{
    const std::shared_ptr<SState> state = Running();
    const bool ui = Ui().IsUiThread();
    // A link that missed a reply while it opened belongs to a recorder that does not answer.
    auto checked = [&](QvHandle h) -> QvHandle {
        if (h != 0 && timeouts && timeouts(h) > 0) {
            if (state) state->MarkSilent(address);
            close(h);
            return 0;
        }
        return h;
    };
    if (!ui) {
        if (!state || !state->Covers(address)) return open(address.c_str(), timeout);
        if (state->Refuses(address)) return 0;
        return checked(open(address.c_str(), timeout));
    }
    if (!CheckUiCall("open")) return 0;
    if (!state) {
        ReportProgrammingError("a device call on the user-interface thread outside a recorder command");
        CRecorderCommand implicit;
        return Open(address, timeout, open, close, timeouts);
    }
    state->AddRecorder(address);
    if (state->Refuses(address)) return 0;
    // The open may outlive the wait: it keeps its own copies and closes what it opened late.
    struct SJob {
        SDone done;
        std::mutex mutex;
        bool abandoned = false;
        QvHandle handle = 0;
    };
    auto job = std::make_shared<SJob>();
    try {
        std::thread thread([job, address, timeout, open, close] {
            const QvHandle h = open(address.c_str(), timeout);
            bool drop = false;
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->handle = h;
                drop = job->abandoned;
            }
            if (drop && h != 0) close(h);
            job->done.Set();
        });
        g_Openings.Keep(std::move(thread), [job] { return job->done.IsSet(); });
    } catch (const std::system_error&) {
        return checked(open(address.c_str(), timeout));
    }
    // Noted among the calls in progress (without a handle), for what a Cancel tells.
    struct SForget {
        std::uint64_t id;
        ~SForget()
        {
            g_Calls.End(id);
        }
    } forget{g_Calls.Begin(0, address).id};
    const auto deadline = Clock::now() + std::chrono::seconds(timeout) + kOpenGrace;
    auto giveUp = [&] {
        const bool late = Clock::now() >= deadline;
        if (!late && !state->Refuses(address)) return false;
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->done.IsSet()) return false;
        job->abandoned = true;
        if (late) state->MarkSilent(address);
        return true;
    };
    WaitLoop(*state, job->done, {}, true, std::chrono::milliseconds(0), giveUp);
    QvHandle h = 0;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->abandoned) return 0;
        h = job->handle;
    }
    // The opening has ended: its thread is joined now, not at the next opening.
    g_Openings.Reap();
    h = checked(h);
    if (h != 0 && state->Refuses(address)) {
        close(h);
        return 0;
    }
    return h;
}

void CRecorderCommand::Plain(const std::function<void()>& call)
{
    if (!Ui().IsUiThread()) {
        call();
        return;
    }
    if (!CheckUiCall("wait")) return;
    const std::shared_ptr<SState> state = Running();
    if (!state) {
        ReportProgrammingError("a device call on the user-interface thread outside a recorder command");
        CRecorderCommand implicit;
        Plain(call);
        return;
    }
    WaitForWork(*state, {}, false, std::chrono::milliseconds(0), call);
}

void CRecorderCommand::NoteLink(QvHandle handle, const std::string& address, CDevice* device)
{
    g_Links.Note(handle, address, device);
}

void CRecorderCommand::ForgetLink(QvHandle handle)
{
    g_Links.Forget(handle);
}

// ---- messages ----------------------------------------------------------------------------

void ShowRecorderFailure(const std::string&, const std::string& text, MsgIcon icon)
{
    // After a Cancel or a silence the running command holds it and tells the cause with it.
    if (!text.empty()) Ui().MessageBox(text, icon);
}

std::string WithRecorderNotes(const std::string& text)
{
    CRecorderCommand* command = CRecorderCommand::Current();
    if (!command) return text;
    const std::string notes = command->TakeNotes();
    return notes.empty() ? text : text + "\n" + notes;
}

bool JoinRecorderOpenings(std::chrono::milliseconds bound)
{
    return g_Openings.JoinWithin(bound);
}

// ---- deferred work -----------------------------------------------------------------------

void AfterRecorderCommands(std::function<void()> fn)
{
    if (!fn) return;
    {
        std::lock_guard<std::mutex> lock(g_CommandMutex);
        if (g_Running || g_Pumping.load() > 0) {
            g_After.push_back(std::move(fn));
            return;
        }
    }
    Ui().CallAfter([fn = std::move(fn)]() mutable { RunWhenNoRecorderCommand(std::move(fn)); });
}

void RunWhenNoRecorderCommand(std::function<void()> fn)
{
    if (!fn) return;
    if (CRecorderCommand::IsRunning() || InWaitEvents()) {
        AfterRecorderCommands(std::move(fn));
        return;
    }
    fn();
}

namespace {

void FlushAfterRecorderCommands()
{
    std::vector<std::function<void()>> after;
    {
        std::lock_guard<std::mutex> lock(g_CommandMutex);
        if (g_Running || g_Pumping.load() > 0) return;
        after.swap(g_After);
    }
    // Each waits again if a command has begun before it runs.
    for (auto& fn : after)
        Ui().CallAfter([fn = std::move(fn)]() mutable { RunWhenNoRecorderCommand(std::move(fn)); });
}

} // namespace
