/*
 * Keeps one process-wide set of tunables; the mutex and whole-struct copies keep readers from
 * seeing a half-written set.
 */
#include "devlink/tunables.h"

#include <mutex>

namespace devlink {
namespace {
std::mutex g_lock;
tunables g_tunables;
} // namespace

tunables get_tunables()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_tunables;
}

void set_tunables(const tunables& t)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_tunables = t;
}

} // namespace devlink
