/*
 * Starts one shared clock when the set of armed members equals the set of joined ones, and clears
 * it once no member is armed. Member pointers serve only as keys and are not dereferenced.
 */
#include "sim/SimSyncGroup.h"

#include <map>

namespace qvsim {

std::shared_ptr<SimSyncGroup> SimSyncGroup::Get(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<SimSyncGroup>> groups;
    std::lock_guard g(lock);
    // The map holds weak pointers, so a group that nobody holds any more has expired here and is
    // replaced by a fresh one.
    auto& slot = groups[name];
    auto group = slot.lock();
    if (!group) {
        group = std::make_shared<SimSyncGroup>();
        slot = group;
    }
    return group;
}

void SimSyncGroup::join(const void* member) {
    std::lock_guard g(m_mutex);
    m_members.insert(member);
}

void SimSyncGroup::leave(const void* member) {
    std::lock_guard g(m_mutex);
    m_members.erase(member);
    disarmLocked(member);
}

void SimSyncGroup::arm(const void* member) {
    std::lock_guard g(m_mutex);
    if (!m_armed.insert(member).second) return;
    // With members A and B, arming A starts nothing and arming B sets the epoch; if A then disarms
    // and arms again, it counts as joined.
    if (m_epoch) m_joined.insert(member);
    else if (m_armed == m_members) m_epoch = Clock::now();
}

void SimSyncGroup::disarm(const void* member) {
    std::lock_guard g(m_mutex);
    disarmLocked(member);
}

void SimSyncGroup::disarmLocked(const void* member) {
    m_armed.erase(member);
    m_joined.erase(member);
    if (m_armed.empty()) m_epoch.reset();
}

std::optional<SimSyncGroup::Start> SimSyncGroup::start(const void* member) const {
    std::lock_guard g(m_mutex);
    if (!m_epoch || m_armed.count(member) == 0) return std::nullopt;
    return Start{*m_epoch, m_joined.count(member) > 0};
}

}  // namespace qvsim
