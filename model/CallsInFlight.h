// The device calls in flight, of every thread: each call for a recorder is noted while it
// runs, so that a command can give it up (a Cancel, a recorder that does not answer) and can
// tell which recorders it was waiting for.
//
// A recorder has not answered when the library counts more reply time-outs on its link
// (KbtGetReplyTimeouts, given by SetReplyTimeoutsFunction) than when a call on it began. A
// call given up counts as failed whatever the library answered: its link is closed under it
// (by the caller, which gets the links to close from Check).
//
// Threads: any thread. Lock order: the calls' lock, then the owner's (Check asks the owner
// under it); the library's count is read under it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"

class CCallsInFlight {
public:
    using TimeoutsFn = int (*)(QvHandle);

    // What a command knows of its recorders (keys), asked by Check; any thread.
    class IOwner {
    public:
        // One of the command's recorders.
        virtual bool Covers(const std::string& key) const = 0;
        // The command does not ask the recorder any more (cancelled, or it did not answer).
        virtual bool Refuses(const std::string& key) const = 0;
        // The recorder did not answer; false when it was known already.
        virtual bool MarkSilent(const std::string& key) = 0;

    protected:
        ~IOwner() = default;
    };

    // Constant: the program's calls are usable before any dynamic initialisation.
    constexpr CCallsInFlight() = default;
    CCallsInFlight(const CCallsInFlight&) = delete;
    CCallsInFlight& operator=(const CCallsInFlight&) = delete;

    void SetReplyTimeoutsFunction(TimeoutsFn fn);
    // The reply time-out count of a link now; -1 without a function or for handle 0.
    int ReplyTimeouts(QvHandle handle) const;
    // The link missed a reply since its count was countAtStart (-1: not known, never).
    bool MissedReply(QvHandle handle, int countAtStart) const;

    struct SBegun {
        std::uint64_t id = 0;
        int timeoutsAtStart = -1;
    };
    // A call on the link handle for the recorder key begins (handle 0: the link is still
    // opening); its id and the link's count now.
    SBegun Begin(QvHandle handle, const std::string& key);
    // The call has ended: true when it was given up meanwhile.
    bool End(std::uint64_t id);
    // Every call in flight on the link is given up.
    void GiveUp(QvHandle handle);

    struct SGivenUp {
        std::vector<QvHandle> links;          // to close, each once
        std::vector<std::string> recorders;   // each once
    };
    // The calls of owner's recorders not given up yet: a link that missed a reply marks its
    // recorder silent; the calls of silent and refused recorders, and with all every one,
    // are given up, with every other call on their links. A link that is still opening has
    // no handle to close (its wait gives it up itself): with all its recorder comes first
    // among those given up, and its call stays.
    SGivenUp Check(IOwner& owner, bool all);

    // The calls in flight, given up or not.
    std::size_t Count() const;

private:
    struct SCall {
        std::uint64_t id = 0;
        QvHandle handle = 0;
        std::string key;
        int timeoutsAtStart = -1;
        bool givenUp = false;
    };

    mutable std::mutex m_Mutex;
    std::vector<SCall> m_Calls;
    std::uint64_t m_NextId = 0;
    std::atomic<TimeoutsFn> m_ReplyTimeouts{nullptr};
};
