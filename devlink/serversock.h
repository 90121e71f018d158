// Socket layer: TCP server.
#pragma once

#include "devlink/tcpip.h"
#include "devlink/transport.h"

class QV580DLL_API serversock : public transport {
public:
    explicit serversock(int port);
    virtual ~serversock();
    serversock(serversock&& other) noexcept;
    serversock& operator=(serversock&& other) noexcept;

    // Listens on any local address and the port (port 0: a free port, see get_port).
    bool start_server(int backlog);
    // Blocks in accept; the caller owns the result (null on failure).
    tcpip* get_childsock();
    void terminate_server();

    // The port listened on (the one the system chose when constructed with 0).
    int get_port() const { return port; }

private:
    int listen_sock = -1;
    int port = 0;
};
