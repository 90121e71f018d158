// Socket layer: the base of the transport family.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devlink/qv580dll.h"

// Base of the socket classes: one socket handle, a receive time-out in whole seconds
// (0: reads block without waiting for readiness) and a sticky error flag.
// The family is move-only; every object closes the socket it owns when destroyed.
class QV580DLL_API transport {
public:
    transport();
    ~transport();
    transport(const transport&) = delete;
    transport& operator=(const transport&) = delete;
    transport(transport&& other) noexcept;
    transport& operator=(transport&& other) noexcept;

    bool if_error() const { return error; }
    void set_timeout(int seconds) { timeout = seconds; }
    int get_timeout() const { return timeout; }
    int get_socket() const { return sock; }

    bool set_non_blocking_mode();
    void set_blocking_mode();

    // Dotted-decimal text or host name -> IPv4 address in network byte order;
    // INADDR_NONE (0xFFFFFFFF) when neither works. For a resolved name, *resolved receives
    // the address in dotted form.
    static uint32_t tcp_strtoul(const std::string& host, std::string* resolved = nullptr);
    // IPv4 address in network byte order -> dotted-decimal text.
    static std::string tcp_ultostr(uint32_t address);

    // Live objects of the family.
    static std::atomic<int> nobj;

protected:
    // Closes the owned socket (if any) and forgets it.
    void close_socket();

    int sock = -1;
    int timeout = 1;
    bool error = false;
};
