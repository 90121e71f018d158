// Raw socket client for simulator tests: connects to 11111/11112 and reads exact bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

using namespace std::chrono_literals;

// How long a reply or block the simulator sends at once may take on a loaded machine; a
// test that expects none passes its own, shorter wait.
inline constexpr std::chrono::milliseconds kReplyWait{20000};

class RawConn {
public:
    RawConn() = default;
    RawConn(const std::string& addr, uint16_t port) { open(addr, port); }
    ~RawConn() { close(); }
    RawConn(const RawConn&) = delete;
    RawConn& operator=(const RawConn&) = delete;
    RawConn(RawConn&& o) noexcept : m_fd(o.m_fd), m_err(o.m_err) { o.m_fd = -1; }

    // Connects; false (and error() = errno) when refused.
    bool open(const std::string& addr, uint16_t port) {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            m_err = errno;
            close();
            return false;
        }
        return true;
    }
    bool ok() const { return m_fd >= 0; }
    int error() const { return m_err; }
    int fd() const { return m_fd; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    void resetClose() {
        if (m_fd < 0) return;
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }

    bool sendRaw(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t k = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (k <= 0) return false;
            off += static_cast<size_t>(k);
        }
        return true;
    }
    bool sendCommand(const std::string& text) { return sendRaw(text + std::string(1, '\0')); }

    // Reads one byte within the timeout: the byte, or nullopt on time-out/close/error
    // (closed() / error() tell which).
    std::optional<uint8_t> readByte(std::chrono::milliseconds timeout) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            m_timedOut = true;
            return std::nullopt;
        }
        uint8_t b;
        ssize_t k = ::recv(m_fd, &b, 1, 0);
        if (k == 1) return b;
        if (k == 0) m_closed = true;
        else m_err = errno;
        return std::nullopt;
    }
    // Reply up to (without) the NUL; nullopt when it did not come in time.
    std::optional<std::string> readReply(std::chrono::milliseconds timeout = kReplyWait) {
        std::string s;
        for (;;) {
            auto b = readByte(timeout);
            if (!b) return std::nullopt;
            if (*b == 0) return s;
            s.push_back(static_cast<char>(*b));
        }
    }
    std::optional<std::string> exchange(const std::string& cmd, std::chrono::milliseconds timeout = kReplyWait) {
        if (!sendCommand(cmd)) return std::nullopt;
        return readReply(timeout);
    }
    // Exactly n bytes; nullopt when fewer came.
    std::optional<std::string> readExact(size_t n, std::chrono::milliseconds timeout = kReplyWait) {
        std::string s;
        s.reserve(n);
        char buf[65536];
        auto end = std::chrono::steady_clock::now() + timeout;
        while (s.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) { m_timedOut = true; return std::nullopt; }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) { m_timedOut = true; return std::nullopt; }
            ssize_t k = ::recv(m_fd, buf, std::min(sizeof buf, n - s.size()), 0);
            if (k == 0) { m_closed = true; return std::nullopt; }
            if (k < 0) { m_err = errno; return std::nullopt; }
            s.append(buf, static_cast<size_t>(k));
        }
        return s;
    }
    // Everything that arrives until the peer closes or `quiet` passes without a byte.
    std::string readAll(std::chrono::milliseconds quiet) {
        std::string s;
        char buf[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) { m_timedOut = true; return s; }
            ssize_t k = ::recv(m_fd, buf, sizeof buf, 0);
            if (k == 0) { m_closed = true; return s; }
            if (k < 0) { m_err = errno; return s; }
            s.append(buf, static_cast<size_t>(k));
        }
    }
    // One stream block: its length field and data (nullopt when the stream broke).
    struct Block {
        uint32_t length = 0;
        std::string data;
    };
    std::optional<Block> readBlock(std::chrono::milliseconds timeout = kReplyWait, size_t maxData = 1 << 24) {
        auto h = readExact(4, timeout);
        if (!h) return std::nullopt;
        Block b;
        for (int i = 0; i < 4; ++i) b.length |= static_cast<uint32_t>(static_cast<uint8_t>((*h)[static_cast<size_t>(i)])) << (8 * i);
        if (b.length > maxData) return b;
        auto d = readExact(b.length, timeout);
        if (!d) return std::nullopt;
        b.data = std::move(*d);
        return b;
    }
    bool closed() const { return m_closed; }
    bool timedOut() const { return m_timedOut; }
    void clearFlags() { m_closed = m_timedOut = false; m_err = 0; }

private:
    int m_fd = -1;
    int m_err = 0;
    bool m_closed = false;
    bool m_timedOut = false;
};

inline std::string Nul(const std::string& s) { return s + std::string(1, '\0'); }

}  // namespace simtest
