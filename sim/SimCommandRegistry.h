// Command families of the simulated recorder. A family is one small handler registered for
// a command verb; families live in their own files and register themselves:
//
//   static qvsim::SimReply OnGsn(qvsim::SimContext& c) { return qvsim::SimReply::Text("2"); }
//   QV_SIM_REGISTER_COMMAND("GSN", OnGsn);
//
// A command text is split into an optional leading number (the slot prefix of "00007INQ ..."
// or "3CRD 0"), the verb (letters), and the arguments after one blank.
#pragma once

#include "sim/SimState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

class SimRecorder;

struct SimCommand {
    std::string text;     // the whole command as received (without its NUL)
    std::string prefix;   // leading digits ("00007", "3"), empty when none
    std::string verb;     // "GST", "INQ", "CRD"
    std::string args;     // text after the verb and one blank
    bool hasArgs = false; // a blank followed the verb

    static SimCommand Parse(std::string_view text);
};

// Raw output on the command connection, for replies that carry binary data before their text.
class SimSink {
public:
    virtual ~SimSink() = default;
    // Sends all bytes; false when the connection failed or the recorder is stopping.
    virtual bool write(const void* data, size_t n) = 0;
    bool write(std::string_view s) { return write(s.data(), s.size()); }
    // Waits, but returns false at once when the recorder is stopping.
    virtual bool sleep(std::chrono::milliseconds d) = 0;
};

struct SimReply {
    enum class Kind {
        Text,    // text + NUL
        None,    // no reply at all
        Close,   // close the connection (FIN) without a reply
        Reset    // reset the connection (RST) without a reply
    };
    Kind kind = Kind::Text;
    std::string text;
    // Optional producer that writes raw bytes before the text (e.g. a file transfer). It runs
    // after the state mutex was released. Returning false closes the connection at once and
    // sends no text.
    std::function<bool(SimSink&)> binary;

    static SimReply Text(std::string t) { SimReply r; r.text = std::move(t); return r; }
    static SimReply Ok() { return Text("OK"); }
    static SimReply Ng() { return Text("NG"); }
    static SimReply None() { SimReply r; r.kind = Kind::None; return r; }
    static SimReply Close() { SimReply r; r.kind = Kind::Close; return r; }
    static SimReply Reset() { SimReply r; r.kind = Kind::Reset; return r; }
};

// One command link as handlers see it.
struct SimLinkInfo {
    int id = 0;               // link number in the recorder, from 1
    std::string clientIp;     // peer address of the command connection
    bool dataPaired = false;  // a data connection is paired with this link
};

struct SimContext {
    SimRecorder& recorder;
    SimState& state;          // locked for the duration of the handler
    const SimLinkInfo& link;
    const SimCommand& command;
};

using SimHandler = std::function<SimReply(SimContext&)>;

// A service started once per program next to a set of recorders (e.g. UDP discovery).
class SimService {
public:
    virtual ~SimService() = default;
};
using SimServiceFactory =
    std::function<std::unique_ptr<SimService>(const std::vector<SimRecorder*>& recorders)>;

// Runs when a recorder starts, with its state mutex held (e.g. to attach the card store).
using SimStartHook = std::function<void(SimState&)>;

class SimCommandRegistry {
public:
    static SimCommandRegistry& Global();

    // Handler for a verb ("GSN"). A later registration for the same verb replaces the earlier.
    void add(std::string verb, SimHandler h);
    // Handler chosen by a predicate on the parsed command, tried after the verb table.
    void addMatcher(std::string name, std::function<bool(const SimCommand&)> match, SimHandler h);
    // Finds the handler for a command; an empty function when none.
    SimHandler find(const SimCommand& c) const;

    void addService(std::string name, SimServiceFactory f);
    std::unique_ptr<SimService> startService(const std::string& name,
                                             const std::vector<SimRecorder*>& recorders) const;
    std::vector<std::string> serviceNames() const;

    void addStartHook(std::string name, SimStartHook h);
    void runStartHooks(SimState& s) const;  // caller holds s.mutex()

private:
    mutable std::mutex m_mutex;
    struct Matcher {
        std::string name;
        std::function<bool(const SimCommand&)> match;
        SimHandler handler;
    };
    std::vector<std::pair<std::string, SimHandler>> m_verbs;
    std::vector<Matcher> m_matchers;
    std::vector<std::pair<std::string, SimServiceFactory>> m_services;
    std::vector<std::pair<std::string, SimStartHook>> m_startHooks;
};

// Registers at static-initialisation time (sim_core is linked whole, so every file's
// registrations are present).
struct SimRegistrar {
    SimRegistrar(const char* verb, SimHandler h) { SimCommandRegistry::Global().add(verb, std::move(h)); }
    SimRegistrar(const char* name, std::function<bool(const SimCommand&)> m, SimHandler h) {
        SimCommandRegistry::Global().addMatcher(name, std::move(m), std::move(h));
    }
    struct Service {};
    SimRegistrar(Service, const char* name, SimServiceFactory f) {
        SimCommandRegistry::Global().addService(name, std::move(f));
    }
    struct StartHook {};
    SimRegistrar(StartHook, const char* name, SimStartHook h) {
        SimCommandRegistry::Global().addStartHook(name, std::move(h));
    }
};

#define QV_SIM_CAT2(a, b) a##b
#define QV_SIM_CAT(a, b) QV_SIM_CAT2(a, b)
#define QV_SIM_REGISTER_COMMAND(verb, handler) \
    static ::qvsim::SimRegistrar QV_SIM_CAT(qvSimReg_, __LINE__)(verb, handler)
#define QV_SIM_REGISTER_MATCHER(name, match, handler) \
    static ::qvsim::SimRegistrar QV_SIM_CAT(qvSimReg_, __LINE__)(name, match, handler)
#define QV_SIM_REGISTER_SERVICE(name, factory) \
    static ::qvsim::SimRegistrar QV_SIM_CAT(qvSimReg_, __LINE__)(::qvsim::SimRegistrar::Service{}, name, factory)
#define QV_SIM_REGISTER_START_HOOK(name, hook) \
    static ::qvsim::SimRegistrar QV_SIM_CAT(qvSimReg_, __LINE__)(::qvsim::SimRegistrar::StartHook{}, name, hook)

}  // namespace qvsim
