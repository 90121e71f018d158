/*
 * Formats one diagnostic line and delivers it to stderr, to an installed hook, or to both. trace()
 * returns before formatting when neither sink is active; the atomic flag answers that without the
 * lock, while g_hook_lock guards the hook itself. A trace_capture takes the single hook slot when
 * built, clears it when destroyed, and stores its lines under a mutex of its own.
 */
#include "devlink/trace.h"

#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "devlink/c_locale.h"

namespace devlink {
namespace {

std::mutex g_hook_lock;
trace_hook g_hook;
std::atomic<bool> g_hook_set{false};

bool stderr_enabled()
{
    // The environment is read once, on the first call; later changes of the variable have no
    // effect.
    static const bool on = [] {
        const char* v = std::getenv("QV580DLL_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

} // namespace

void trace(const char* format, ...)
{
    const bool to_stderr = stderr_enabled();
    if (!to_stderr && !g_hook_set.load(std::memory_order_acquire))
        return;
    char text[257];
    va_list ap;
    va_start(ap, format);
    int n = format_c_locale(text, 256, format, ap);  // at most 255 characters
    va_end(ap);
    if (n < 0)
        text[0] = '\0';
    std::string line(text);
    line += '\n';
    if (to_stderr) {
        ssize_t w = ::write(2, line.data(), line.size());
        (void)w;
    }
    // The hook runs with g_hook_lock held, so it must not call trace() or set_trace_hook() itself:
    // the mutex is not recursive.
    std::lock_guard<std::mutex> g(g_hook_lock);
    if (g_hook)
        g_hook(line);
}

void set_trace_hook(trace_hook hook)
{
    std::lock_guard<std::mutex> g(g_hook_lock);
    g_hook = std::move(hook);
    g_hook_set.store(static_cast<bool>(g_hook), std::memory_order_release);
}

struct trace_capture::impl {
    mutable std::mutex m;
    std::vector<std::string> lines;
};

trace_capture::trace_capture() : p(new impl)
{
    impl* self = p;
    set_trace_hook([self](const std::string& line) {
        std::lock_guard<std::mutex> g(self->m);
        self->lines.push_back(line);
    });
}

trace_capture::~trace_capture()
{
    // Unhooking takes g_hook_lock and so waits out a hook call in progress; after that no trace
    // call can reach p and it can be deleted.
    set_trace_hook(nullptr);
    delete p;
}

std::vector<std::string> trace_capture::lines() const
{
    std::lock_guard<std::mutex> g(p->m);
    return p->lines;
}

bool trace_capture::contains(const std::string& text) const
{
    return count(text) > 0;
}

size_t trace_capture::count(const std::string& text) const
{
    std::lock_guard<std::mutex> g(p->m);
    return static_cast<size_t>(std::count_if(p->lines.begin(), p->lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

void trace_capture::clear()
{
    std::lock_guard<std::mutex> g(p->m);
    p->lines.clear();
}

} // namespace devlink
