// A sync group of simulated recorders in one process: like recorders wired to one sync
// line, the members start their frame clock together, at the moment the last of them is
// armed (the MASTER arms last). A member armed while the clock runs joins it.
// Lock order: a member's state mutex, then the group's (the group calls nothing out).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace qvsim {

class SimSyncGroup {
public:
    using Clock = std::chrono::steady_clock;

    // A member's place on the common clock.
    struct Start {
        Clock::time_point epoch;  // when the clock started
        bool joined = false;      // armed while it ran: the member starts at its current block
    };

    // The group of that name (created on first use; it lives while a member holds it).
    static std::shared_ptr<SimSyncGroup> Get(const std::string& name);

    void join(const void* member);
    void leave(const void* member);
    // A member counts as armed from its arm until its disarm; the clock stops when none is.
    void arm(const void* member);
    void disarm(const void* member);
    // The armed member's start once every member is armed (nullopt before, or when the
    // member is not armed).
    std::optional<Start> start(const void* member) const;

private:
    void disarmLocked(const void* member);

    mutable std::mutex m_mutex;
    std::set<const void*> m_members;
    std::set<const void*> m_armed;
    std::set<const void*> m_joined;  // armed while the clock ran
    std::optional<Clock::time_point> m_epoch;
};

}  // namespace qvsim
