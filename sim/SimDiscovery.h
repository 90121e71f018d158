// UDP discovery responder: one socket on 0.0.0.0:23284 (SO_REUSEADDR) answering each request
// datagram (a model name and its NUL) with one reply per simulated recorder, sent to the
// request's source address and port: seven comma-separated fields and a NUL,
//   model,version,serial,MAC,mask,gateway,address
// The version (the recorder's configured "major.minor") tells the client which inquiry form
// the recorder speaks: minor 0 the old one (slot ids), 1 or more the new one (slot numbers).
//
//   qvsim::SimDiscoveryResponder disc({&rec1, &rec2});   // throws when the port is taken
//   ... disc.requests() ...
// Only serial tests start a responder. The recorders must outlive it.
#pragma once

#include "sim/SimCommandRegistry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvsim {

class SimRecorder;

// How one recorder answers (kept per recorder; faults of discovery).
struct SimDiscoveryReplyOptions {
    bool silent = false;     // no reply
    int delayMs = 0;         // reply this long after the request
    int copies = 1;          // identical replies per request
    std::string replyText;   // sent instead of the seven fields when not empty (malformed replies)
    std::string serial;      // field 3; default "QV" + the address's last number
    std::string mac;         // field 4; default 00:00:5E:00:53:<last number in hex>
};

struct SimDiscoveryOptions {
    bool matchModel = false;                // a recorder answers only a request of its model name
    std::vector<std::string> extraReplies;  // raw texts sent to every request after the recorders'
    std::string bindAddress = "0.0.0.0";
    uint16_t port = 23284;
};

class SimDiscoveryResponder : public SimService {
public:
    explicit SimDiscoveryResponder(std::vector<SimRecorder*> recorders, SimDiscoveryOptions o = {});
    ~SimDiscoveryResponder() override;
    SimDiscoveryResponder(const SimDiscoveryResponder&) = delete;
    SimDiscoveryResponder& operator=(const SimDiscoveryResponder&) = delete;

    void stop();                              // joins the thread, closes the socket
    std::vector<std::string> requests() const;  // request texts received, in order
    int repliesSent() const { return m_replies.load(); }

private:
    void run();

    std::vector<SimRecorder*> m_recorders;
    SimDiscoveryOptions m_options;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::atomic<int> m_replies{0};
};

void SimSetDiscoveryReply(SimRecorder& r, const SimDiscoveryReplyOptions& o);  // locks the state
// The seven-field reply text of a recorder (locks the state).
std::string SimDiscoveryReplyText(SimRecorder& r);

}  // namespace qvsim
