/*
 * Splits a command text into prefix, verb and arguments, and looks up the handler for it in tables
 * filled while static objects are initialised. The tables share one mutex, which is released
 * before a found handler, service factory or start hook runs, so these may use the registry
 * themselves.
 */
#include "sim/SimCommandRegistry.h"

#include <cctype>

namespace qvsim {

// Does not reject any text. "3CRD 0" gives prefix "3", verb "CRD" and args "0"; with no blank, as
// in "CRD?", the rest "?" still lands in args but hasArgs stays false.
SimCommand SimCommand::Parse(std::string_view text) {
    SimCommand c;
    c.text = std::string(text);
    size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    c.prefix = std::string(text.substr(0, i));
    size_t v = i;
    while (v < text.size() && std::isalpha(static_cast<unsigned char>(text[v]))) ++v;
    c.verb = std::string(text.substr(i, v - i));
    if (v < text.size() && text[v] == ' ') {
        c.hasArgs = true;
        c.args = std::string(text.substr(v + 1));
    } else if (v < text.size()) {
        c.args = std::string(text.substr(v));
    }
    return c;
}

// Built on first use, so registrars in other files can reach it whatever order their statics are
// initialised in.
SimCommandRegistry& SimCommandRegistry::Global() {
    static SimCommandRegistry r;
    return r;
}

void SimCommandRegistry::add(std::string verb, SimHandler h) {
    std::lock_guard lk(m_mutex);
    for (auto& [v, handler] : m_verbs) {
        if (v == verb) {
            handler = std::move(h);
            return;
        }
    }
    m_verbs.emplace_back(std::move(verb), std::move(h));
}

void SimCommandRegistry::addMatcher(std::string name, std::function<bool(const SimCommand&)> match,
                                    SimHandler h) {
    std::lock_guard lk(m_mutex);
    m_matchers.push_back({std::move(name), std::move(match), std::move(h)});
}

// The verb must match exactly, and the prefix plays no part. Predicates run under the mutex in
// registration order, so they must not call the registry.
SimHandler SimCommandRegistry::find(const SimCommand& c) const {
    std::lock_guard lk(m_mutex);
    for (const auto& [v, handler] : m_verbs)
        if (v == c.verb) return handler;
    for (const auto& m : m_matchers)
        if (m.match && m.match(c)) return m.handler;
    return {};
}

void SimCommandRegistry::addService(std::string name, SimServiceFactory f) {
    std::lock_guard lk(m_mutex);
    m_services.emplace_back(std::move(name), std::move(f));
}

std::unique_ptr<SimService> SimCommandRegistry::startService(
    const std::string& name, const std::vector<SimRecorder*>& recorders) const {
    SimServiceFactory f;
    {
        std::lock_guard lk(m_mutex);
        // The search does not stop at a hit, so of several services with one name the last
        // registered is started.
        for (const auto& [n, factory] : m_services)
            if (n == name) f = factory;
    }
    if (!f) return nullptr;
    return f(recorders);
}

std::vector<std::string> SimCommandRegistry::serviceNames() const {
    std::lock_guard lk(m_mutex);
    std::vector<std::string> out;
    for (const auto& s : m_services) out.push_back(s.first);
    return out;
}

void SimCommandRegistry::addStartHook(std::string name, SimStartHook h) {
    std::lock_guard lk(m_mutex);
    for (auto& [n, hook] : m_startHooks)
        if (n == name) {
            hook = std::move(h);
            return;
        }
    m_startHooks.emplace_back(std::move(name), std::move(h));
}

void SimCommandRegistry::runStartHooks(SimState& s) const {
    // Copied so that the hooks run unlocked, in registration order; a replaced hook keeps its old
    // place.
    std::vector<SimStartHook> hooks;
    {
        std::lock_guard lk(m_mutex);
        for (const auto& [n, h] : m_startHooks) hooks.push_back(h);
    }
    for (auto& h : hooks)
        if (h) h(s);
}

}  // namespace qvsim
