// The UDP discovery responder.
#include "sim/SimDiscovery.h"

#include "sim/SimExtUtil.h"
#include "sim/SimIpSetting.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qvsim {
namespace {

using Clock = std::chrono::steady_clock;

// Stored inside each recorder's SimState and reached with family<DiscoveryFamily>(), so the reply
// options belong to the recorder and are guarded by that state's mutex, not by the responder's.
struct DiscoveryFamily {
    SimDiscoveryReplyOptions options;
};

// Text after the last dot, or the whole text when it has no dot.
std::string LastNumber(const std::string& address) {
    size_t dot = address.rfind('.');
    return dot == std::string::npos ? address : address.substr(dot + 1);
}

// The caller must hold the state's mutex, since the options, the IP setting and the config are all
// read here. A non-empty replyText is returned as it stands, bypassing the field building and
// cleaning below.
std::string ReplyTextLocked(SimRecorder& r) {
    SimState& s = r.state();
    const auto& o = s.family<DiscoveryFamily>().options;
    if (!o.replyText.empty()) return o.replyText;
    const auto& ip = s.family<SimIpSetting>();
    std::string last = LastNumber(r.address());
    std::string serial = o.serial;
    if (serial.empty()) serial = "QV" + last;
    std::string mac = o.mac;
    if (mac.empty()) {
        auto n = ext::ParseDec(last);
        // Last number 18 gives the ending 12, and 300 is masked to 44 and gives 2C. An address
        // that does not end in a number gives 00.
        mac = "00:00:5E:00:53:" + ext::Hex(n ? static_cast<unsigned long long>(*n & 0xFF) : 0, 2);
    }
    // A comma inside a field would shift the fields after it, and a NUL would end the reply early,
    // so commas and control characters become blanks.
    auto clean = [](std::string t) {
        for (char& ch : t)
            if (ch == ',' || static_cast<unsigned char>(ch) < 0x20) ch = ' ';
        return t;
    };
    return clean(s.config.model) + "," + clean(s.config.version) + "," + clean(serial) + "," + clean(mac) + "," +
           ip.mask + "," + ip.gateway + "," + r.address();
}

// One reply waiting for its time. It owns its bytes, closing NUL included, so later changes to the
// recorder do not alter it.
struct Pending {
    Clock::time_point due;
    sockaddr_in to{};
    std::string bytes;
};

}  // namespace

// Throws when the socket, the bind or the pipe fails. The destructor does not run after a throwing
// constructor, so each failure path closes the socket itself.
SimDiscoveryResponder::SimDiscoveryResponder(std::vector<SimRecorder*> recorders, SimDiscoveryOptions o)
    : m_recorders(std::move(recorders)), m_options(std::move(o)) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) throw std::runtime_error(std::string("discovery socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_options.port);
    if (::inet_pton(AF_INET, m_options.bindAddress.c_str(), &a.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The message is built before the close, which could overwrite errno.
        std::string err = m_options.bindAddress + ":" + std::to_string(m_options.port) + ": " + std::strerror(errno);
        ::close(m_fd);
        throw std::runtime_error("discovery bind " + err);
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_fd);
        throw std::runtime_error("discovery pipe failed");
    }
    // Started last, because run() uses both the socket and the wake pipe from its first pass.
    m_thread = std::thread([this] { run(); });
}

SimDiscoveryResponder::~SimDiscoveryResponder() { stop(); }

// The byte in the pipe wakes a poll that may be waiting without limit. The descriptors are closed
// only after the join, as the thread could otherwise poll a closed or reused number. A second call
// finds no thread and descriptors of -1, and does nothing.
void SimDiscoveryResponder::stop() {
    if (m_thread.joinable()) {
        char b = 1;
        (void)!::write(m_wake[1], &b, 1);
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::vector<std::string> SimDiscoveryResponder::requests() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_requests;
}

// Thread body: waits for a request, the wake byte or the next due reply, queues the answers to a
// request, then sends what is due. The pending list is local to this thread and needs no lock.
void SimDiscoveryResponder::run() {
    std::vector<Pending> pending;
    std::vector<char> buf(65536);
    for (;;) {
        int timeout = -1;
        if (!pending.empty()) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Pending& x, const Pending& y) { return x.due < y.due; })->due;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            // The cast drops the fraction, so 2.7 ms left becomes 2 and then 3, which wakes after
            // the due time and not just before it. An overdue reply gives 0, and a wait above a
            // minute just takes another pass.
            timeout = static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
        }
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int n = ::poll(p, 2, timeout);
        if (n < 0 && errno != EINTR) return;
        // Checked before any reading or sending, so stopping drops the replies still pending.
        if (p[1].revents) return;

        if (n > 0 && (p[0].revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t k = ::recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (k >= 0) {
                std::string req(buf.data(), static_cast<size_t>(k));
                size_t nul = req.find('\0');
                // A datagram without a NUL is kept whole, and an empty one still counts as a
                // request.
                if (nul != std::string::npos) req.resize(nul);
                {
                    std::lock_guard<std::mutex> lk(m_mutex);
                    m_requests.push_back(req);
                }
                auto now = Clock::now();
                for (SimRecorder* r : m_recorders) {
                    SimDiscoveryReplyOptions o;
                    std::string text;
                    bool modelOk = true;
                    {
                        // Options, text and model are taken under one lock, so they agree with
                        // each other. Only one recorder's state is locked at a time.
                        std::lock_guard<std::mutex> lk(r->state().mutex());
                        o = r->state().family<DiscoveryFamily>().options;
                        text = ReplyTextLocked(*r);
                        modelOk = !m_options.matchModel || req == r->state().config.model;
                    }
                    if (o.silent || !modelOk) continue;
                    // Zero or negative copies still send one reply; only silent suppresses it.
                    // With copies 3 and delayMs 200, three entries fall due together 200 ms after
                    // the request.
                    for (int i = 0; i < std::max(1, o.copies); ++i)
                        pending.push_back({now + std::chrono::milliseconds(std::max(0, o.delayMs)), from,
                                           text + std::string(1, '\0')});
                }
                // Queued even when no recorder answers, and without delay, so they overtake
                // recorder replies that have one.
                for (const auto& extra : m_options.extraReplies)
                    pending.push_back({now, from, extra + std::string(1, '\0')});
            }
        }

        // The clock is read again after queuing, so replies without a delay are already due and
        // leave in this same pass.
        auto now = Clock::now();
        // Send due replies in the order they were queued.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due <= now) {
                if (::sendto(m_fd, it->bytes.data(), it->bytes.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to) >= 0)
                    ++m_replies;
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Applies to requests handled from now on; replies already queued keep their old text and time.
void SimSetDiscoveryReply(SimRecorder& r, const SimDiscoveryReplyOptions& o) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    r.state().family<DiscoveryFamily>().options = o;
}

// Gives the text without the closing NUL, and gives it even for a recorder set to silent.
std::string SimDiscoveryReplyText(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return ReplyTextLocked(r);
}

namespace {
std::unique_ptr<SimService> MakeDiscovery(const std::vector<SimRecorder*>& recorders) {
    return std::make_unique<SimDiscoveryResponder>(recorders);
}
QV_SIM_REGISTER_SERVICE("discovery", MakeDiscovery);
}  // namespace

}  // namespace qvsim
