/*
 * Maps the handles that callers hold to shared links, under one mutex. Lookups return a shared
 * pointer, so the lock is needed only for the lookup and not while the link is in use.
 */
#include "devlink/link_table.h"

#include <map>
#include <mutex>

namespace devlink {
namespace {

std::mutex g_tableLock;
std::map<QvHandle, std::shared_ptr<qv580ctrldll>>& table()
{
    // The map is never deleted, so it remains usable by code that runs during static destruction
    // at exit.
    static auto* t = new std::map<QvHandle, std::shared_ptr<qv580ctrldll>>;
    return *t;
}
QvHandle g_next = 1;

} // namespace

QvHandle register_link(std::shared_ptr<qv580ctrldll> link)
{
    std::lock_guard<std::mutex> g(g_tableLock);
    auto& t = table();
    // Monotonic; skips 0 and, after a wrap, handles still open.
    while (g_next == 0 || t.count(g_next))
        ++g_next;
    QvHandle h = g_next++;
    t[h] = std::move(link);
    return h;
}

std::shared_ptr<qv580ctrldll> find_link(QvHandle handle)
{
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> g(g_tableLock);
    auto& t = table();
    auto it = t.find(handle);
    return it == t.end() ? nullptr : it->second;
}

std::shared_ptr<qv580ctrldll> remove_link(QvHandle handle)
{
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> g(g_tableLock);
    auto& t = table();
    auto it = t.find(handle);
    if (it == t.end())
        return nullptr;
    // Moving the pointer out before the erase keeps the link from being destroyed under the table
    // lock; that happens when the last holder lets go.
    auto link = std::move(it->second);
    t.erase(it);
    return link;
}

size_t open_link_count()
{
    std::lock_guard<std::mutex> g(g_tableLock);
    return table().size();
}

} // namespace devlink
