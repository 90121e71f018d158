/*
 * Opens a listening TCP socket and turns each accepted connection into a tcpip object.
 * start_server must succeed before get_childsock can accept; terminate_server closes the listener
 * and can be called repeatedly, because -1 marks it as closed. A move hands the listener over, so
 * just one object closes it.
 */
#include "devlink/serversock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

serversock::serversock(int p) : port(p) {}

serversock::~serversock()
{
    terminate_server();
}

serversock::serversock(serversock&& other) noexcept
    : transport(std::move(other)), listen_sock(other.listen_sock), port(other.port)
{
    // Otherwise both destructors would close the same descriptor.
    other.listen_sock = -1;
}

serversock& serversock::operator=(serversock&& other) noexcept
{
    if (this != &other) {
        terminate_server();
        transport::operator=(std::move(other));
        listen_sock = other.listen_sock;
        port = other.port;
        other.listen_sock = -1;
    }
    return *this;
}

bool serversock::start_server(int backlog)
{
    // A restart drops the earlier listener first, so its descriptor is not leaked.
    terminate_server();
    listen_sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_sock < 0) {
        error = true;
        return false;
    }
    int one = 1;
    ::setsockopt(listen_sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(listen_sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listen_sock, backlog) != 0) {
        error = true;
        ::close(listen_sock);
        listen_sock = -1;
        return false;
    }
    // The chosen port replaces the 0, so a later start_server on this object asks for that same
    // port again.
    if (port == 0) {
        socklen_t len = sizeof sa;
        if (::getsockname(listen_sock, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    return true;
}

tcpip* serversock::get_childsock()
{
    if (listen_sock < 0) {
        error = true;
        return nullptr;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd;
    // A signal may interrupt the wait; only other errors end it.
    do {
        fd = ::accept4(listen_sock, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = true;
        return nullptr;
    }
    return new tcpip(fd, tcp_ultostr(sa.sin_addr.s_addr));
}

void serversock::terminate_server()
{
    if (listen_sock >= 0) {
        ::shutdown(listen_sock, SHUT_RDWR);
        ::close(listen_sock);
        listen_sock = -1;
    }
}
