#include "model/RunWithProgress.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "model/IUiServices.h"

void RunWithProgress(const SProgressWait& wait, const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    struct SDone {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    SDone state;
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
        quick = state.cv.wait_for(lock, wait.showAfter, [&] { return state.done; });
    }
    if (!quick) {
        std::unique_ptr<IProgress> progress = Ui().MakeProgress(wait.caption, wait.owner);
        if (!progress) progress = std::make_unique<CNullProgress>();
        progress->ShowCancel(false);
        const bool bar = wait.deadline.count() > 0;
        progress->ShowBar(bar);
        const int range = bar ? static_cast<int>(std::max<long long>(wait.deadline.count() / 100, 1)) : 100;
        progress->SetRange(0, range);
        progress->SetMessage(wait.message);
        bool deadlinePassed = false;
        long long shownSeconds = 0;
        const auto tick = wait.tick.count() > 0 ? wait.tick : std::chrono::milliseconds(50);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                if (state.cv.wait_for(lock, tick, [&] { return state.done; })) break;
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            const long long seconds = waited.count() / 1000;
            if (seconds != shownSeconds) {
                shownSeconds = seconds;
                progress->SetMessage(wait.message + " (" + std::to_string(seconds) + " s)");
            }
            // Pumps the window events: the windows repaint and timers run.
            progress->SetPos(bar ? static_cast<int>(std::min<long long>(waited.count() / 100, range)) : 0);
            if (bar && !deadlinePassed && waited >= wait.deadline) {
                deadlinePassed = true;
                if (wait.onDeadline) wait.onDeadline();
            }
        }
    }
    thread.join();
}
