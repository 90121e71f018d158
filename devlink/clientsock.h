// Socket layer: TCP client with a connect time-out.
#pragma once

#include <cstdint>
#include <string>

#include "devlink/tcpip.h"

class QV580DLL_API clientsock : public tcpip {
public:
    clientsock(int port, const std::string& host);
    ~clientsock() override;
    clientsock(clientsock&& other) noexcept;
    clientsock& operator=(clientsock&& other) noexcept;

    // Creates the TCP socket.
    bool ready_for_server();
    void set_connect_timeout(int seconds) { connect_timeout = seconds; }
    // Connects; with a connect time-out above 0 the wait is bounded by it.
    bool connect_server();

    std::string get_host() const { return host; }
    int get_port() const { return port; }

private:
    bool watch_connect_timeout();

    uint32_t server_address = 0xFFFFFFFFu;
    std::string host;
    int port = 0;
    int connect_timeout = 1;
};
