/*
 * Keeps a mutex-guarded list of running calls, each with the time-out count its link had at the
 * start. Begin adds an entry and End removes it by id, telling whether GiveUp or Check flagged it
 * in between. Flagging only sets a mark, so an entry stays listed until its own End.
 */
#include "model/CallsInFlight.h"

#include <algorithm>
#include <utility>

void CCallsInFlight::SetReplyTimeoutsFunction(TimeoutsFn fn)
{
    m_ReplyTimeouts.store(fn);
}

int CCallsInFlight::ReplyTimeouts(QvHandle handle) const
{
    const TimeoutsFn fn = m_ReplyTimeouts.load();
    return fn && handle != 0 ? fn(handle) : -1;
}

bool CCallsInFlight::MissedReply(QvHandle handle, int countAtStart) const
{
    // A count that cannot be read now is -1, which never exceeds a start count of 0 or more, so it
    // reads as not missed.
    return countAtStart >= 0 && ReplyTimeouts(handle) > countAtStart;
}

CCallsInFlight::SBegun CCallsInFlight::Begin(QvHandle handle, const std::string& key)
{
    SCall call;
    call.handle = handle;
    call.key = key;
    // Read before the entry is listed, so a later miss shows as a higher count: 3 here and 4 in
    // Check.
    call.timeoutsAtStart = ReplyTimeouts(handle);
    std::lock_guard<std::mutex> lock(m_Mutex);
    call.id = ++m_NextId;
    m_Calls.push_back(call);
    return SBegun{call.id, call.timeoutsAtStart};
}

bool CCallsInFlight::End(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = std::find_if(m_Calls.begin(), m_Calls.end(), [&](const SCall& c) { return c.id == id; });
    // An unknown id, such as one already ended, reads as not given up.
    if (it == m_Calls.end()) return false;
    const bool givenUp = it->givenUp;
    m_Calls.erase(it);
    return givenUp;
}

void CCallsInFlight::GiveUp(QvHandle handle)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (SCall& c : m_Calls)
        if (c.handle == handle) c.givenUp = true;
}

CCallsInFlight::SGivenUp CCallsInFlight::Check(IOwner& owner, bool all)
{
    std::vector<std::pair<QvHandle, std::string>> give;
    SGivenUp out;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const SCall& c : m_Calls) {
            if (c.givenUp || !owner.Covers(c.key)) continue;
            if (c.handle == 0) {
                const auto& named = out.recorders;
                if (all && std::find(named.begin(), named.end(), c.key) == named.end()) out.recorders.push_back(c.key);
                continue;
            }
            const bool silent = MissedReply(c.handle, c.timeoutsAtStart);
            if (silent) owner.MarkSilent(c.key);
            if (silent || all || owner.Refuses(c.key)) give.emplace_back(c.handle, c.key);
        }
        // A second pass, because a call listed earlier, or under another key, can share a handle
        // chosen later.
        for (SCall& c : m_Calls)
            for (const auto& g : give)
                if (c.handle == g.first) c.givenUp = true;
    }
    for (const auto& [handle, key] : give) {
        if (std::find(out.links.begin(), out.links.end(), handle) == out.links.end()) out.links.push_back(handle);
        if (std::find(out.recorders.begin(), out.recorders.end(), key) == out.recorders.end())
            out.recorders.push_back(key);
    }
    return out;
}

std::size_t CCallsInFlight::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls.size();
}
