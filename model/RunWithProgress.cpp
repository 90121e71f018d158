/*
 * Runs work on a second thread while the calling thread waits in short ticks, pumping window
 * events through a progress window once the work has outlasted showAfter. A flag guarded by a
 * mutex, with a condition variable, tells the waiting loop that the work has returned. Waits can
 * nest through the pumped events; a shared depth counts them, and deferred functions are handed
 * over when it falls back to zero.
 */
#include "model/RunWithProgress.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "model/IUiServices.h"
#include "model/RecorderCommand.h"

namespace {

std::atomic<int> g_WaitDepth{0};

// Counts a wait; the outermost one hands over what waited for its end.
class CWaitDepth {
public:
    CWaitDepth() { ++g_WaitDepth; }
    ~CWaitDepth()
    {
        if (--g_WaitDepth == 0) FlushAfterRecorderCommands();
    }
    CWaitDepth(const CWaitDepth&) = delete;
    CWaitDepth& operator=(const CWaitDepth&) = delete;
};

} // namespace

bool IsProgressWaitRunning() { return g_WaitDepth.load() > 0; }

void AfterProgressWaits(std::function<void()> fn) { AfterRecorderCommands(std::move(fn)); }

void RunWithProgress(const SProgressWait& wait, const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    struct SDone {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    SDone state;
    // Constructed before the thread is tried, so the wait also counts when work runs on the
    // calling thread.
    const CWaitDepth depth;
    std::thread thread;
    try {
        thread = std::thread([&] {
            work();
            std::lock_guard<std::mutex> lock(state.mutex);
            state.done = true;
            state.cv.notify_all();
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    const auto start = Clock::now();
    bool quick = false;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // The predicate is tested before sleeping, so work that has already finished is not
        // missed.
        quick = state.cv.wait_for(lock, wait.showAfter, [&] { return state.done; });
    }
    if (!quick) {
        std::unique_ptr<IProgress> progress = Ui().MakeProgress(wait.caption, wait.owner);
        if (!progress) progress = std::make_unique<CNullProgress>();
        // The operation's own window: its message (with the seconds) and bar stay.
        const std::string shown = wait.keepShown ? progress->ShownMessage() : std::string();
        // An empty message means there is nothing to keep, and the wait then sets up its own
        // message and bar.
        const bool keep = !shown.empty();
        const bool bar = !keep && wait.deadline.count() > 0;
        // One bar step per 100 ms: a deadline of 30000 ms gives a range of 300, and one below 100
        // ms still gives 1.
        const int range = bar ? static_cast<int>(std::max<long long>(wait.deadline.count() / 100, 1)) : 100;
        if (!keep) {
            progress->ShowCancel(false);
            progress->ShowBar(bar);
            progress->SetRange(0, range);
            progress->SetMessage(wait.message);
        }
        bool deadlinePassed = false;
        long long shownSeconds = 0;
        // A tick of zero would make the loop below spin without sleeping.
        const auto tick = wait.tick.count() > 0 ? wait.tick : std::chrono::milliseconds(50);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                if (state.cv.wait_for(lock, tick, [&] { return state.done; })) break;
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            const long long seconds = waited.count() / 1000;
            // Rewrites the message only when the whole second changes; at 2340 ms it reads "(2 s)"
            // and the bar stands at 23.
            if (seconds != shownSeconds) {
                shownSeconds = seconds;
                if (!keep)
                    progress->SetMessage(wait.message + " (" + std::to_string(seconds) + " s)");
                else if (wait.countShown)
                    progress->SetMessage(shown + " (" + std::to_string(seconds) + " s)");
            }
            // Pumps the window events: the windows repaint and timers run.
            if (keep)
                progress->Pump();
            else
                progress->SetPos(bar ? static_cast<int>(std::min<long long>(waited.count() / 100, range)) : 0);
            // Tested once per tick, after the pump, so the callback can come somewhat late. The
            // loop then goes on until work returns.
            if (wait.deadline.count() > 0 && !deadlinePassed && waited >= wait.deadline) {
                deadlinePassed = true;
                if (wait.onDeadline) wait.onDeadline();
            }
        }
        // The operation's window shows its own message again.
        if (keep && wait.countShown && shownSeconds > 0) progress->SetMessage(shown);
    }
    thread.join();
}
