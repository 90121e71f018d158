/*
 * Sends and receives over one connected TCP socket, as raw blocks, NUL-terminated texts or texts
 * ending in a chosen delimiter. The blocking reads go through recv_some, which applies the
 * time-out and records in rx_failure why a read ended. Sends loop until the last byte is taken. A
 * text longer than 1023 bytes is returned in part, and its remainder stays in the socket for
 * skip_to_nul or discard_pending to remove. Failures set the error flag, but an orderly close by
 * the peer leaves it alone except in get_string_delim.
 */
#include "devlink/tcpip.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "devlink/socket_layer.h"
#include "devlink/trace.h"

namespace devlink {

int wait_readable(int fd, int timeout_s)
{
    using clock = std::chrono::steady_clock;
    // The deadline is fixed once, so signals that interrupt poll cannot lengthen the total wait.
    const auto deadline = clock::now() + std::chrono::seconds(timeout_s);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        int ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            return 0;
        // A hang-up or error counts as readable, because the recv that follows then reports it
        // without blocking.
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            return 1;
        return -2;
    }
}

} // namespace devlink

namespace {
// Bytes skipped while looking for the end of an over-long reply before giving up.
constexpr long kMaxSkip = 1L << 20;
}

tcpip::tcpip() { buf[0] = 0; }

tcpip::tcpip(int connected_socket, const std::string& peer_address) : peer(peer_address)
{
    sock = connected_socket;
    buf[0] = 0;
}

tcpip::~tcpip()
{
    // Shutdown ends the connection even if another descriptor still refers to the same socket;
    // close alone would not.
    if (sock >= 0)
        ::shutdown(sock, SHUT_RDWR);
    close_socket();
}

tcpip::tcpip(tcpip&& other) noexcept : transport(std::move(other)), peer(std::move(other.peer))
{
    std::memcpy(buf, other.buf, sizeof buf);
}

tcpip& tcpip::operator=(tcpip&& other) noexcept
{
    if (this != &other) {
        if (sock >= 0)
            ::shutdown(sock, SHUT_RDWR);
        transport::operator=(std::move(other));
        peer = std::move(other.peer);
        std::memcpy(buf, other.buf, sizeof buf);
    }
    return *this;
}

// Waits on the socket and files the outcome: a time-out sets timed_out and ETIMEDOUT, an unusable
// socket gives EIO, and a poll failure keeps its errno. Each of them also sets error.
bool tcpip::watch_timeout()
{
    int r = devlink::wait_readable(sock, timeout);
    if (r == 1)
        return true;
    error = true;
    if (r == 0) {
        timed_out = true;
        rx_failure = ETIMEDOUT;
        devlink::trace("timeout in watch_timeout\n");
    } else if (r == -2) {
        rx_failure = EIO;
        devlink::trace("socket error in watch_timeout\n");
    } else {
        // Saved before the trace call, which could change errno.
        rx_failure = errno;
        devlink::trace("something error in watch_timeout\n");
    }
    return false;
}

bool tcpip::put_data(const char* data, int n)
{
    if (sock < 0)
        return false;
    int sent = 0;
    while (sent < n) {
        // send may take fewer bytes than offered, so the loop goes on from the first unsent one.
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // would end the process.
        ssize_t r = ::send(sock, data + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            error = true;
            return false;
        }
        sent += static_cast<int>(r);
    }
    return true;
}

bool tcpip::put_string(const std::string& text)
{
    if (sock < 0)
        return false;
    // The text and its NUL, sent to the last byte even when the kernel takes it in pieces.
    return put_data(text.c_str(), static_cast<int>(text.size() + 1));
}

bool tcpip::put_string_delim(const std::string& text, const std::string& delim)
{
    if (sock < 0)
        return false;
    std::string all = text + delim;
    return put_data(all.data(), static_cast<int>(all.size()));
}

// Delivers between 1 and n bytes. With a time-out above 0 it tries a read without waiting, then
// waits, then reads; otherwise it goes straight to the blocking read and may wait without limit.
// The result timeout covers every failure of watch_timeout, so rx_failure tells a real time-out
// from a poll error.
tcpip::rx tcpip::recv_some(char* data, int n, int& got)
{
    got = 0;
    if (timeout > 0) {
        // Bytes already waiting are taken at once; only an empty socket is waited on.
        for (;;) {
            ssize_t r = ::recv(sock, data, static_cast<size_t>(n), MSG_DONTWAIT);
            if (r > 0) {
                got = static_cast<int>(r);
                return rx::ok;
            }
            if (r == 0) {
                // Zero marks an orderly close by the peer, as opposed to an errno value.
                rx_failure = 0;
                return rx::closed;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error = true;
                rx_failure = errno;
                return rx::failed;
            }
            break;
        }
        if (!watch_timeout())
            return rx::timeout;
    }
    for (;;) {
        ssize_t r = ::recv(sock, data, static_cast<size_t>(n), 0);
        if (r > 0) {
            got = static_cast<int>(r);
            return rx::ok;
        }
        if (r == 0) {
            rx_failure = 0;
            return rx::closed;
        }
        if (errno == EINTR)
            continue;
        error = true;
        rx_failure = errno;
        return rx::failed;
    }
}

// Succeeds only with all n bytes. After a failure the buffer may hold the first part, and its
// length is not reported.
bool tcpip::get_data(char* data, int n)
{
    if (sock < 0)
        return false;
    int have = 0;
    while (have < n) {
        int got = 0;
        if (recv_some(data + have, n - have, got) != rx::ok)
            return false;
        have += got;
    }
    return true;
}

// Reads one byte at a time so that nothing behind the NUL is consumed. A failed read drops the
// text collected so far, so an empty result can mean either an empty text or a failure.
std::string tcpip::get_string()
{
    if (sock < 0)
        return std::string();
    std::memset(buf, 0, sizeof buf);
    int n = 0;
    while (n < 1023) {
        char c = 0;
        int got = 0;
        if (recv_some(&c, 1, got) != rx::ok)
            return std::string();
        if (c == '\0')
            break;
        buf[n++] = c;
    }
    return std::string(buf, static_cast<size_t>(n));
}

std::string tcpip::get_string_delim(const std::string& delim)
{
    if (sock < 0)
        return std::string();
    if (delim.empty())
        return get_string();
    std::memset(buf, 0, sizeof buf);
    size_t n = 0;
    while (n < 1023) {
        char c = 0;
        int got = 0;
        if (recv_some(&c, 1, got) != rx::ok) {
            // Unlike get_string, this marks a close by the peer as an error too.
            error = true;
            return std::string();
        }
        buf[n++] = c;
        // Compares the tail after each byte: with the delimiter "\r\n", "OK\r\n" matches at n = 4
        // and returns "OK".
        if (n >= delim.size() && std::memcmp(buf + n - delim.size(), delim.data(), delim.size()) == 0)
            return std::string(buf, n - delim.size());
    }
    return std::string(buf, n);
}

bool tcpip::skip_to_nul()
{
    long skipped = 0;
    return skip_to_nul(skipped);
}

// Reads on to the end of an over-long text. skipped counts the bytes before the NUL, not the NUL
// itself, and stays valid on failure. At 1048576 bytes it gives up and returns false.
bool tcpip::skip_to_nul(long& skipped)
{
    skipped = 0;
    if (sock < 0)
        return false;
    for (; skipped < kMaxSkip; ++skipped) {
        char c = 0;
        int got = 0;
        if (recv_some(&c, 1, got) != rx::ok)
            return false;
        if (c == '\0')
            return true;
    }
    return false;
}

// Empties what has already arrived without waiting, so bytes still in transit can turn up later.
// The end of the stream and errors simply stop the loop and leave the error flag alone.
long tcpip::discard_pending()
{
    if (sock < 0)
        return 0;
    long total = 0;
    char scratch[512];
    for (;;) {
        ssize_t r = ::recv(sock, scratch, sizeof scratch, MSG_DONTWAIT);
        if (r > 0) {
            total += r;
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break;
    }
    return total;
}

// Reading clears the mark, so one time-out is reported once.
bool tcpip::take_timed_out()
{
    const bool was = timed_out;
    timed_out = false;
    return was;
}

// Keeps the descriptor open, unlike disconnect, while a recv blocked on this socket wakes up and
// sees the end of the stream.
void tcpip::shutdown_both()
{
    if (sock >= 0)
        ::shutdown(sock, SHUT_RDWR);
}

void tcpip::disconnect()
{
    if (sock >= 0)
        ::shutdown(sock, SHUT_RDWR);
    close_socket();
}
