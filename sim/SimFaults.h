// Fault plan of a simulated recorder. Every fault matches an event (a command whose text
// starts with `prefix`, a connection, or a stream block), optionally only its nth occurrence
// counted from when the fault was added, and fires once (then is removed) or permanently.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qvsim {

enum class SimFaultKind {
    // Reply faults (matched against commands by prefix)
    DelayReply,        // whole reply after `delay`
    DripReply,         // one byte of the reply every `delay`
    Silence,           // no reply to this command
    ReplyNg,           // "NG" instead of the reply (command not executed)
    ReplyText,         // `text` instead of the reply (command not executed)
    FewerFields,       // only the first `count` comma fields (count 0: all but the last)
    LongReply,         // reply padded with 'X' to `count` bytes (default 1500)
    NoNulThenSilence,  // reply bytes without the NUL, then nothing
    StrayBytes,        // reply + NUL followed by `text` (default "STRAY")
    EmptyReply,        // just the NUL (command not executed)
    // Connection faults on the command link (matched against commands)
    CloseBeforeReply,  // FIN instead of the reply
    ResetBeforeReply,  // RST (SO_LINGER {1,0}) instead of the reply
    CloseMidReply,     // half the reply, then FIN
    // Connection faults on connection events
    RefuseData,          // port 11112 not listening while this fault is in the plan
    AcceptThenCloseCommand,  // accept a command connection, close it at once
    AcceptThenCloseData,     // accept a data connection, close it at once
    RefuseDataReconnect,     // after the first data connection, port 11112 stops listening
    // Status faults (matched against "GST" unless prefix says otherwise)
    StatusScript,      // GST replies taken in turn from `text` ("0,0,0,1"), then real status
    // Arming faults (matched at each arming)
    NeverArm,          // RMT 80 / SOL 0 are answered but the armed bit never comes
    DropToIdle,        // `delay` after arming the recorder disarms by itself (end block sent)
    CardOperation,     // from its match on, GST shows 11 for `delay`
    ErrorStatus,       // GST shows 10000
    // Stream faults (matched against stream blocks; nth = block number since added)
    BlockLonger,       // the block carries `count` extra frames (default: as many again)
    OddLength,         // one pad byte after the block, length odd
    TruncateThenFin,   // half the block, then FIN on the data connection
    TruncateThenRst,   // half the block, then RST on the data connection
    StallBefore,       // wait `delay` before the block
    StallMid,          // half the block, wait `delay`, the rest
    NoEndBlock,        // disarming sends no end block (matched at the disarm)
    EndBlockWithoutDisarm,  // an end block after this block; streaming stops, still armed
    DuplicateFrames,   // the block starts `count` frames early (default 1): frames repeat
    SkipFrames,        // the block starts `count` frames late (default 1): frames are missing
    HugeLength,        // length field `count` (default 0x7FFFFFFF), no data, streaming stops
    Vanish,            // from this block on the recorder is gone: no block, no reply to any
                       // command, its connections stay open and new ones are closed at once
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::ReplyNg;
    std::string prefix;                // command prefix; empty = any command
    int nth = 0;                       // 0: every occurrence; n: only the nth (1-based)
    bool fromNth = false;              // with nth: the nth and every one after it
    bool once = true;                  // removed after firing
    std::chrono::milliseconds delay{0};
    std::string text;
    int64_t count = 0;

    // Shorthands
    static SimFault On(SimFaultKind k, std::string prefix = {}) {
        SimFault f; f.kind = k; f.prefix = std::move(prefix); return f;
    }
    SimFault& Nth(int n) { nth = n; return *this; }
    // The nth occurrence and every one after it (a recorder that answers n - 1 commands,
    // then hangs).
    SimFault& FromNth(int n) { nth = n; fromNth = true; once = false; return *this; }
    SimFault& Permanent() { once = false; return *this; }
    SimFault& After(std::chrono::milliseconds d) { delay = d; return *this; }
    SimFault& WithText(std::string t) { text = std::move(t); return *this; }
    SimFault& WithCount(int64_t c) { count = c; return *this; }
};

const char* SimFaultKindName(SimFaultKind k);
std::optional<SimFaultKind> SimFaultKindFromName(const std::string& name);

// Which events a fault kind looks at.
enum class SimFaultEvent { Command, CommandConnect, DataConnect, StreamBlock, Disarm, Arm, Listener };
SimFaultEvent SimFaultEventOf(SimFaultKind k);

class SimFaultPlan {
public:
    void add(SimFault f);
    void clear();
    size_t size() const;
    // Counts one event for every fault that looks at it (command faults: by prefix) and
    // returns the first fault that fires, removing it when one-shot.
    std::optional<SimFault> match(SimFaultEvent ev, const std::string& command = {});
    // True while a fault of this kind is in the plan (does not count an occurrence).
    bool has(SimFaultKind k) const;
    std::optional<SimFault> find(SimFaultKind k) const;
    void remove(SimFaultKind k);
    // Called after add/clear/remove of a listener fault (the recorder then re-checks its
    // listeners before returning); match() never calls it.
    void setOnChange(std::function<void()> f);

private:
    struct Entry {
        SimFault fault;
        int seen = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::function<void()> m_onChange;
    void changed();
};

}  // namespace qvsim
