// Raw-socket command client for the command-family tests: NUL-framed exchanges on port 11111
// and exact binary reads, each bounded by a time-out.
#pragma once

#include "sim/SimRecorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace exttest {

// How long a reply the simulator gives at once may take on a loaded machine; a test that
// expects no reply passes its own, shorter wait.
inline constexpr std::chrono::milliseconds kReplyWait{20000};

using namespace std::chrono_literals;

class Client {
public:
    explicit Client(const std::string& addr, uint16_t port = qvsim::kSimCommandPort) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return m_fd >= 0; }
    bool closed() const { return m_closed; }

    bool send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t k = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (k <= 0) return false;
            off += static_cast<size_t>(k);
        }
        return true;
    }

    // Exactly n bytes, or nullopt on time-out or close.
    std::optional<std::string> read(size_t n, std::chrono::milliseconds timeout = kReplyWait) {
        std::string s;
        auto end = std::chrono::steady_clock::now() + timeout;
        while (s.size() < n) {
            if (!m_buf.empty()) {
                size_t k = std::min(n - s.size(), m_buf.size());
                s.append(m_buf, 0, k);
                m_buf.erase(0, k);
                continue;
            }
            if (!fill(end)) return std::nullopt;
        }
        return s;
    }

    // Reply text up to its NUL.
    std::optional<std::string> reply(std::chrono::milliseconds timeout = kReplyWait) {
        auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            size_t nul = m_buf.find('\0');
            if (nul != std::string::npos) {
                std::string r = m_buf.substr(0, nul);
                m_buf.erase(0, nul + 1);
                return r;
            }
            if (!fill(end)) return std::nullopt;
        }
    }

    std::optional<std::string> ask(const std::string& cmd, std::chrono::milliseconds timeout = kReplyWait) {
        if (!send(cmd + std::string(1, '\0'))) return std::nullopt;
        return reply(timeout);
    }
    // The reply, or "<none>" when none came (keeps assertions short).
    std::string q(const std::string& cmd, std::chrono::milliseconds timeout = kReplyWait) {
        auto r = ask(cmd, timeout);
        return r ? *r : std::string("<none>");
    }

    std::optional<uint32_t> readLength(std::chrono::milliseconds timeout = kReplyWait) {
        auto b = read(4, timeout);
        if (!b) return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>((*b)[i])) << (8 * i);
        return v;
    }

private:
    bool fill(std::chrono::steady_clock::time_point end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[65536];
        ssize_t k = ::recv(m_fd, buf, sizeof buf, 0);
        if (k <= 0) {
            m_closed = true;
            return false;
        }
        m_buf.append(buf, static_cast<size_t>(k));
        return true;
    }

    int m_fd = -1;
    bool m_closed = false;
    std::string m_buf;
};

// A started recorder with a card set.
inline std::unique_ptr<qvsim::SimRecorder> StartRecorder(const std::string& addr, std::vector<qvsim::SimSlot> slots) {
    auto cfg = qvsim::SimRecorder::DefaultConfig();
    cfg.slots = std::move(slots);
    auto r = std::make_unique<qvsim::SimRecorder>(addr, cfg);
    r->start();
    return r;
}

}  // namespace exttest
