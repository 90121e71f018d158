// Socket layer: a connected TCP stream socket.
#pragma once

#include <string>

#include "devlink/transport.h"

// A connected TCP stream: exact-length binary reads and writes and NUL- or
// delimiter-terminated text. Every wait for data is bounded by the receive time-out.
class QV580DLL_API tcpip : public transport {
public:
    tcpip();
    // Takes ownership of an already connected socket.
    tcpip(int connected_socket, const std::string& peer_address);
    virtual ~tcpip();
    tcpip(tcpip&& other) noexcept;
    tcpip& operator=(tcpip&& other) noexcept;

    bool put_data(const char* data, int n);
    // Sends the text and its terminating NUL.
    bool put_string(const std::string& text);
    // Sends the text followed by the delimiter, without NUL.
    bool put_string_delim(const std::string& text, const std::string& delim);

    // Receives exactly n bytes.
    bool get_data(char* data, int n);
    // Receives up to the first NUL, at most 1023 bytes; empty on failure.
    std::string get_string();
    // Receives until the bytes end with delim (cut off), at most 1023 bytes; empty on failure.
    std::string get_string_delim(const std::string& delim);

    // Reads and throws away bytes up to and including the next NUL (each byte awaited with
    // the receive time-out). False when the NUL did not come.
    bool skip_to_nul();
    // The same, telling how many bytes came before the NUL.
    bool skip_to_nul(long& skipped);
    // Throws away every byte already waiting, without blocking; returns how many.
    long discard_pending();
    // True when a receive gave up because its time-out ran out since the last call; clears it.
    bool take_timed_out();
    // Why the last receive that failed did: ETIMEDOUT when its time-out ran out, 0 when the
    // peer closed the connection (or it was shut down here), else the socket's errno
    // (ECONNRESET for a reset).
    int receive_failure() const { return rx_failure; }
    // Shuts the socket down in both directions without closing it: wakes a thread that waits
    // on it. Safe to call from another thread while the socket is in use.
    void shutdown_both();

    void disconnect();
    std::string get_peer() const { return peer; }

protected:
    // Outcome of one single-byte or bulk receive.
    enum class rx { ok, timeout, closed, failed };
    rx recv_some(char* data, int n, int& got);

    char buf[1024];
    std::string peer;

private:
    bool watch_timeout();
    bool timed_out = false;
    int rx_failure = 0;
};
