/*
 * Keeps one process-wide copy of the wait settings, and the mutex lets a reader see both values
 * from the same set call.
 */
#include "devlink/command_tunables.h"

#include <mutex>

namespace devlink {

namespace {
std::mutex g_tunablesLock;
command_tunables g_values;
}  // namespace

command_tunables get_command_tunables() {
    std::lock_guard<std::mutex> g(g_tunablesLock);
    return g_values;
}

void set_command_tunables(const command_tunables& t) {
    std::lock_guard<std::mutex> g(g_tunablesLock);
    g_values = t;
}

}  // namespace devlink
