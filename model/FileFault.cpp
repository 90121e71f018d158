/*
 * Holds one process-wide hook, swapped by SetFileFaultHook under a mutex and called by
 * InjectFault; an atomic flag spares each step the lock while no hook is set.
 */
#include "model/FileFault.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& FaultHookMutex() {
    static std::mutex m;
    return m;
}

FileFaultHook& FaultHook() {
    static FileFaultHook hook;
    return hook;
}

std::atomic<bool> g_FaultHookSet{false};

} // namespace

FileFaultHook SetFileFaultHook(FileFaultHook hook) {
    std::lock_guard<std::mutex> lock(FaultHookMutex());
    FileFaultHook old = std::move(FaultHook());
    FaultHook() = std::move(hook);
    g_FaultHookSet = static_cast<bool>(FaultHook());
    return old;
}

int InjectFault(EFileStep step, const std::string& path) {
    if (!g_FaultHookSet.load(std::memory_order_relaxed))
        return 0;
    // Called as a copy outside the lock, so the hook may itself use SetFileFaultHook without
    // deadlock.
    FileFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(FaultHookMutex());
        hook = FaultHook();
    }
    return hook ? hook(step, path) : 0;
}
