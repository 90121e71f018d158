/*
 * Opens a TCP connection to a server given by host and port. ready_for_server makes the socket and
 * connect_server uses it, so they are called in that order, with the time-out set before
 * connecting. When the time-out is above 0 the connect is started without blocking and
 * watch_connect_timeout waits for its outcome. Failures set the error flag and return false.
 */
#include "devlink/clientsock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "devlink/trace.h"

clientsock::clientsock(int p, const std::string& h) : host(h), port(p)
{
    server_address = tcp_strtoul(host);
}

clientsock::~clientsock()
{
    host.clear();
}

// The base is moved first; that leaves the members declared here in other untouched, so they can
// still be read after it.
clientsock::clientsock(clientsock&& other) noexcept
    : tcpip(std::move(other)),
      server_address(other.server_address),
      host(std::move(other.host)),
      port(other.port),
      connect_timeout(other.connect_timeout)
{
}

clientsock& clientsock::operator=(clientsock&& other) noexcept
{
    if (this != &other) {
        tcpip::operator=(std::move(other));
        server_address = other.server_address;
        host = std::move(other.host);
        port = other.port;
        connect_timeout = other.connect_timeout;
    }
    return *this;
}

bool clientsock::ready_for_server()
{
    // A second call drops the earlier socket first, so its descriptor isn't lost.
    close_socket();
    sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        error = true;
        return false;
    }
    return true;
}

bool clientsock::watch_connect_timeout()
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(connect_timeout);
    int r = 0;
    pollfd p{sock, POLLIN | POLLOUT | POLLPRI, 0};
    for (;;) {
        // The remaining time is worked out anew each round, so signals that interrupt poll can't
        // lengthen the wait; once it has run out, poll gets 0 and only looks.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        p.revents = 0;
        r = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r < 0 && errno == EINTR)
            continue;
        break;
    }
    if (r == 0) {
        error = true;
        devlink::trace("timeout in watch_connect_timeout.\n");
        return false;
    }
    if (r < 0) {
        error = true;
        devlink::trace("something error in watch_connect_timeout.\n");
        return false;
    }
    // A refused connect also reports the socket readable and writable: only SO_ERROR tells.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0)
        so_error = errno ? errno : -1;
    if (so_error == 0 && (p.revents & (POLLIN | POLLOUT)) && !(p.revents & (POLLERR | POLLNVAL)))
        return true;
    error = true;
    devlink::trace("socket error in watch_connect_timeout.\n");
    return false;
}

bool clientsock::connect_server()
{
    if (sock < 0) {
        error = true;
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = server_address;
    if (connect_timeout > 0) {
        set_non_blocking_mode();
        int r = ::connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // EINPROGRESS means the connect goes on in the background; an immediate success or a good
        // outcome of the wait puts the socket back in blocking mode for the transfers that follow.
        if (r == 0 || (errno == EINPROGRESS && watch_connect_timeout())) {
            set_blocking_mode();
            return true;
        }
        error = true;
        return false;
    }
    for (;;) {
        int r = ::connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (r == 0)
            return true;
        if (errno == EINTR)
            continue;
        error = true;
        return false;
    }
}
