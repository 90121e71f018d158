/*
 * Owns one socket descriptor per object, counts the live objects, and converts between IPv4 text
 * and network-order addresses. Descriptor -1 means no socket; closing and moving both restore that
 * value, so a descriptor is not closed twice. Constructors and the destructor keep nobj in step,
 * and its steps from 0 to 1 and back drive the start-up and cleanup counters.
 */
#include "devlink/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "devlink/socket_layer.h"

std::atomic<int> transport::nobj{0};

namespace devlink {
namespace {
std::atomic<int> g_startups{0};
std::atomic<int> g_cleanups{0};
} // namespace

int socket_layer_startups() { return g_startups.load(); }
int socket_layer_cleanups() { return g_cleanups.load(); }

void count_socket_object()
{
    // The socket API needs no start-up here; the count is kept so that the layer's life
    // (first object up, last object down) stays observable.
    if (transport::nobj.fetch_add(1) == 0)
        g_startups.fetch_add(1);
}

void uncount_socket_object()
{
    // fetch_sub returns the value before the subtraction, so 1 means the last object has just
    // gone.
    if (transport::nobj.fetch_sub(1) == 1)
        g_cleanups.fetch_add(1);
}

} // namespace devlink

transport::transport() { devlink::count_socket_object(); }

transport::~transport()
{
    // The socket is closed before the count drops, so the cleanup is counted after the last object
    // has released its descriptor.
    close_socket();
    devlink::uncount_socket_object();
}

transport::transport(transport&& other) noexcept
    : sock(other.sock), timeout(other.timeout), error(other.error)
{
    other.sock = -1;
    // The moved-from object still runs its destructor and uncounts itself, so the new object needs
    // its own count.
    devlink::count_socket_object();
}

transport& transport::operator=(transport&& other) noexcept
{
    if (this != &other) {
        // The socket held so far is closed first, or its descriptor would leak. Both objects stay
        // alive, so the count does not change.
        close_socket();
        sock = other.sock;
        timeout = other.timeout;
        error = other.error;
        other.sock = -1;
    }
    return *this;
}

void transport::close_socket()
{
    if (sock >= 0) {
        ::close(sock);
        sock = -1;
    }
}

bool transport::set_non_blocking_mode()
{
    if (sock >= 0) {
        int fl = ::fcntl(sock, F_GETFL, 0);
        if (fl >= 0)
            ::fcntl(sock, F_SETFL, fl | O_NONBLOCK);
    }
    return true;
}

void transport::set_blocking_mode()
{
    if (sock >= 0) {
        int fl = ::fcntl(sock, F_GETFL, 0);
        if (fl >= 0)
            ::fcntl(sock, F_SETFL, fl & ~O_NONBLOCK);
    }
}

uint32_t transport::tcp_strtoul(const std::string& host, std::string* resolved)
{
    in_addr a{};
    // Dotted text is decoded without a lookup and leaves *resolved untouched; a name takes the
    // first IPv4 result.
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1)
        return a.s_addr;
    if (host.empty())
        return INADDR_NONE;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return INADDR_NONE;
    uint32_t out = INADDR_NONE;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            out = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    ::freeaddrinfo(res);
    if (resolved && out != INADDR_NONE)
        *resolved = tcp_ultostr(out);
    return out;
}

std::string transport::tcp_ultostr(uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {0};
    if (!::inet_ntop(AF_INET, &a, text, sizeof text))
        return std::string();
    return text;
}
