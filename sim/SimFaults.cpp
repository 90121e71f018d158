/*
 * Keeps a list of planned faults and decides, event by event, which one fires. A table ties each
 * fault kind to its text name and to the event at which it can act, and the lookups scan that
 * table. The code that meets an event asks match(), which counts it for the entries concerned and
 * returns a copy of at most one fault. The entries and the callback are guarded by one mutex.
 * Adding, clearing or removing faults of a listener kind also runs the callback, after the mutex
 * is released.
 */
#include "sim/SimFaults.h"

#include <utility>

namespace qvsim {

namespace {
struct KindName {
    SimFaultKind kind;
    const char* name;
    SimFaultEvent event;
};
// A new kind needs a row here: without one its name is "?", it cannot be found by name and it
// counts as a Command fault. Names must stay unique, as the first match wins.
constexpr KindName kKinds[] = {
    {SimFaultKind::DelayReply, "delay", SimFaultEvent::Command},
    {SimFaultKind::DripReply, "drip", SimFaultEvent::Command},
    {SimFaultKind::Silence, "silence", SimFaultEvent::Command},
    {SimFaultKind::ReplyNg, "ng", SimFaultEvent::Command},
    {SimFaultKind::ReplyText, "reply", SimFaultEvent::Command},
    {SimFaultKind::FewerFields, "fewer-fields", SimFaultEvent::Command},
    {SimFaultKind::LongReply, "long-reply", SimFaultEvent::Command},
    {SimFaultKind::NoNulThenSilence, "no-nul", SimFaultEvent::Command},
    {SimFaultKind::StrayBytes, "stray", SimFaultEvent::Command},
    {SimFaultKind::EmptyReply, "empty", SimFaultEvent::Command},
    {SimFaultKind::CloseBeforeReply, "close", SimFaultEvent::Command},
    {SimFaultKind::ResetBeforeReply, "reset", SimFaultEvent::Command},
    {SimFaultKind::CloseMidReply, "close-mid-reply", SimFaultEvent::Command},
    {SimFaultKind::RefuseData, "refuse-data", SimFaultEvent::Listener},
    {SimFaultKind::AcceptThenCloseCommand, "accept-close-command", SimFaultEvent::CommandConnect},
    {SimFaultKind::AcceptThenCloseData, "accept-close-data", SimFaultEvent::DataConnect},
    {SimFaultKind::RefuseDataReconnect, "refuse-data-reconnect", SimFaultEvent::Listener},
    {SimFaultKind::StatusScript, "status-script", SimFaultEvent::Command},
    {SimFaultKind::NeverArm, "never-arm", SimFaultEvent::Arm},
    {SimFaultKind::DropToIdle, "drop-to-idle", SimFaultEvent::Arm},
    {SimFaultKind::CardOperation, "card-operation", SimFaultEvent::Command},
    {SimFaultKind::ErrorStatus, "error-status", SimFaultEvent::Command},
    {SimFaultKind::BlockLonger, "block-longer", SimFaultEvent::StreamBlock},
    {SimFaultKind::OddLength, "odd-length", SimFaultEvent::StreamBlock},
    {SimFaultKind::TruncateThenFin, "truncate-fin", SimFaultEvent::StreamBlock},
    {SimFaultKind::TruncateThenRst, "truncate-rst", SimFaultEvent::StreamBlock},
    {SimFaultKind::StallBefore, "stall", SimFaultEvent::StreamBlock},
    {SimFaultKind::StallMid, "stall-mid", SimFaultEvent::StreamBlock},
    {SimFaultKind::NoEndBlock, "no-end-block", SimFaultEvent::Disarm},
    {SimFaultKind::EndBlockWithoutDisarm, "end-block", SimFaultEvent::StreamBlock},
    {SimFaultKind::DuplicateFrames, "duplicate-frames", SimFaultEvent::StreamBlock},
    {SimFaultKind::SkipFrames, "skip-frames", SimFaultEvent::StreamBlock},
    {SimFaultKind::HugeLength, "huge-length", SimFaultEvent::StreamBlock},
    {SimFaultKind::Vanish, "vanish", SimFaultEvent::StreamBlock},
};

// Kinds for which match() replaces an empty prefix with "GST", so that they do not fire on other
// commands.
bool IsStatusKind(SimFaultKind k) {
    return k == SimFaultKind::StatusScript || k == SimFaultKind::CardOperation ||
           k == SimFaultKind::ErrorStatus;
}
}  // namespace

const char* SimFaultKindName(SimFaultKind k) {
    for (const auto& e : kKinds)
        if (e.kind == k) return e.name;
    return "?";
}

// The comparison is exact, so "Drip" does not find "drip".
std::optional<SimFaultKind> SimFaultKindFromName(const std::string& name) {
    for (const auto& e : kKinds)
        if (name == e.name) return e.kind;
    return std::nullopt;
}

SimFaultEvent SimFaultEventOf(SimFaultKind k) {
    for (const auto& e : kKinds)
        if (e.kind == k) return e.event;
    return SimFaultEvent::Command;
}

// The new entry's count starts at 0, so nth refers to events after this call, not to those since
// the start.
void SimFaultPlan::add(SimFault f) {
    // Read before f is moved into the list.
    bool listener = SimFaultEventOf(f.kind) == SimFaultEvent::Listener;
    {
        std::lock_guard lk(m_mutex);
        m_entries.push_back({std::move(f), 0});
    }
    if (listener) changed();
}

void SimFaultPlan::clear() {
    bool listener = false;
    {
        std::lock_guard lk(m_mutex);
        // The kinds must be looked at before the list is emptied, to know whether the callback is
        // due.
        for (const auto& e : m_entries)
            if (SimFaultEventOf(e.fault.kind) == SimFaultEvent::Listener) listener = true;
        m_entries.clear();
    }
    if (listener) changed();
}

size_t SimFaultPlan::size() const {
    std::lock_guard lk(m_mutex);
    return m_entries.size();
}

// Entries are tried in the order they were added, and the first one that is ready wins. The
// command text matters only for Command events; for others the prefix is ignored.
std::optional<SimFault> SimFaultPlan::match(SimFaultEvent ev, const std::string& command) {
    std::optional<SimFault> fired;
    {
        std::lock_guard lk(m_mutex);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            Entry& e = m_entries[i];
            if (SimFaultEventOf(e.fault.kind) != ev) continue;
            if (ev == SimFaultEvent::Command) {
                std::string prefix = e.fault.prefix;
                if (prefix.empty() && IsStatusKind(e.fault.kind)) prefix = "GST";
                // A command shorter than the prefix does not match, and an empty prefix matches
                // every command.
                if (command.compare(0, prefix.size(), prefix) != 0) continue;
            }
            // Counted before the test, so nth starts at 1: with nth 2 the first matching event
            // gives 1 and is passed over, the second fires. With fromNth the third and later ones
            // fire too. An nth of 0 fires at the first chance.
            ++e.seen;
            // Two entries with nth 1 for the same command therefore do not take turns: the first
            // fires, and the second has used up its count on that event.
            if (fired) continue;  // count the event for the others too
            if (e.fault.nth != 0 && (e.fault.fromNth ? e.seen < e.fault.nth : e.seen != e.fault.nth)) continue;
            // Copied before the erase below, which leaves e no longer valid.
            fired = e.fault;
            if (e.fault.once) {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
                // The next entry has moved into this slot and still has to count the event. At
                // index 0 the unsigned value wraps, and the loop's increment brings it back to 0.
                --i;
            }
        }
    }
    return fired;
}

// Only looks: it neither counts an event nor considers nth, so a fault whose turn has not come is
// reported as well.
bool SimFaultPlan::has(SimFaultKind k) const {
    std::lock_guard lk(m_mutex);
    for (const auto& e : m_entries)
        if (e.fault.kind == k) return true;
    return false;
}

// Returns a copy of the earliest added entry of this kind and leaves it in the plan, even when it
// is marked once.
std::optional<SimFault> SimFaultPlan::find(SimFaultKind k) const {
    std::lock_guard lk(m_mutex);
    for (const auto& e : m_entries)
        if (e.fault.kind == k) return e.fault;
    return std::nullopt;
}

// Removes all entries of the kind. For a listener kind the callback runs even when none was found.
void SimFaultPlan::remove(SimFaultKind k) {
    {
        std::lock_guard lk(m_mutex);
        std::erase_if(m_entries, [k](const Entry& e) { return e.fault.kind == k; });
    }
    if (SimFaultEventOf(k) == SimFaultEvent::Listener) changed();
}

// Does not call f for faults already in the plan; it first runs at the next listener change.
void SimFaultPlan::setOnChange(std::function<void()> f) {
    std::lock_guard lk(m_mutex);
    m_onChange = std::move(f);
}

// The callback is copied under the mutex and called without it, so it can query the plan itself.
// Callers must have released the mutex before coming here.
void SimFaultPlan::changed() {
    std::function<void()> f;
    {
        std::lock_guard lk(m_mutex);
        f = m_onChange;
    }
    if (f) f();
}

}  // namespace qvsim
