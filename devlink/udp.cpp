/*
 * Sends text datagrams over an IPv4 UDP socket, by broadcast or as an answer, and turns what
 * arrives back into text. search() lists the local interfaces, derives a broadcast address for
 * each and runs search_network() on them in turn, which sends once and then gathers replies until
 * the wait ends. Receives other than udp_recv() share the member buf, so one object must not
 * receive on two threads at once. Text goes out with its NUL, and incoming text is cut at the
 * first NUL.
 */
#include "devlink/udp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "devlink/trace.h"
#include "devlink/socket_layer.h"
#include "devlink/udp_interfaces.h"

namespace devlink {

std::vector<std::string> interface_filter()
{
    std::vector<std::string> names;
    const char* env = std::getenv("QV580_NET_INTERFACES");
    if (!env)
        return names;
    std::string s(env), cur;
    // Spaces and semicolons separate names as well as commas, and empty pieces are dropped: "eth0,
    // lo;;eth1" gives eth0, lo and eth1.
    for (char c : s) {
        if (c == ',' || c == ' ' || c == ';') {
            if (!cur.empty())
                names.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        names.push_back(cur);
    return names;
}

bool local_interfaces(std::vector<interface_row>& rows)
{
    rows.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    const std::vector<std::string> only = interface_filter();
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        // An entry may carry no address at all, and address and mask are both read as sockaddr_in
        // below, so rows lacking either or of another family are skipped.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !p->ifa_netmask)
            continue;
        if (!(p->ifa_flags & IFF_UP))
            continue;
        if (!only.empty() && std::find(only.begin(), only.end(), std::string(p->ifa_name)) == only.end())
            continue;
        interface_row r;
        r.name = p->ifa_name;
        r.address = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
        r.mask = reinterpret_cast<sockaddr_in*>(p->ifa_netmask)->sin_addr.s_addr;
        rows.push_back(r);
    }
    ::freeifaddrs(list);
    return true;
}

std::string datagram_text(const char* data, int n)
{
    if (n <= 0)
        return std::string();
    // The NUL is looked for within the 256-byte limit, since a datagram may arrive without one;
    // the text is then len bytes long.
    size_t len = std::min<size_t>(static_cast<size_t>(n), 256);
    const void* nul = std::memchr(data, '\0', len);
    if (nul)
        len = static_cast<size_t>(static_cast<const char*>(nul) - data);
    return std::string(data, len);
}

void append_unique(std::vector<std::string>* list, const std::string& text)
{
    if (list && std::find(list->begin(), list->end(), text) == list->end())
        list->push_back(text);
}

} // namespace devlink

namespace {

int64_t whole_seconds_now()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the difference of two
    // readings is true elapsed time.
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

udp::udp() : udp(-1) {}

udp::udp(int p) : port(p)
{
    buf[0] = 0;
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        error = true;
}

udp::~udp() = default;  // the base closes the socket

// The base move takes only the transport part of other, so its port and buf are still valid to
// copy here.
udp::udp(udp&& other) noexcept : transport(std::move(other)), port(other.port)
{
    std::memcpy(buf, other.buf, sizeof buf);
}

udp& udp::operator=(udp&& other) noexcept
{
    if (this != &other) {
        transport::operator=(std::move(other));
        port = other.port;
        std::memcpy(buf, other.buf, sizeof buf);
    }
    return *this;
}

int udp::udp_bind()
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int udp::udp_recv(char* data, int size)
{
    // A negative size would turn into a huge size_t, so it is raised to 0 first.
    return static_cast<int>(::recv(sock, data, static_cast<size_t>(std::max(size, 0)), 0));
}

void udp::disconnect()
{
    if (sock >= 0)
        ::shutdown(sock, SHUT_RDWR);
    close_socket();
}

bool udp::broadcast_on()
{
    int one = 1;
    if (sock < 0 || ::setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        devlink::trace("Error in setting Broadcast option socket(%d)\n", sock);
        return false;
    }
    return true;
}

bool udp::prepare_for_recieve(int p)
{
    // A negative p keeps the port set earlier; respond() relies on this by passing -1. A new port
    // stays in effect even when a later step fails.
    if (p >= 0)
        port = p;
    if (!broadcast_on())
        return false;
    if (udp_bind() != 0) {
        devlink::trace("Error in BINDING %d\n", errno);
        return false;
    }
    return true;
}

bool udp::send_only(const std::string& text)
{
    if (!broadcast_on())
        return false;
    // The socket stays non-blocking after this call; recieve_only() still waits, because it polls
    // first.
    set_non_blocking_mode();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    ssize_t r = ::sendto(sock, text.c_str(), text.size() + 1, MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return r >= 0;
}

std::string udp::recieve_only(std::string* sender)
{
    if (sock < 0)
        return std::string();
    pollfd pf{sock, POLLIN, 0};
    // A poll interrupted by a signal is repeated. The empty string returned on failure looks the
    // same as an empty datagram.
    for (;;) {
        int r = ::poll(&pf, 1, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::string();
        break;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::string();
    if (sender)
        *sender = tcp_ultostr(from.sin_addr.s_addr);
    return devlink::datagram_text(buf, static_cast<int>(n));
}

bool udp::respond(const std::string& reply)
{
    // Binding happens on each call, so the socket must not be bound yet: a second bind of the same
    // socket fails.
    if (!prepare_for_recieve(-1)) {
        devlink::trace("prepare_for_recieve() failed.\n");
        return false;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        devlink::trace("Error in Sending.%d\n", errno);
        return false;
    }
    devlink::trace("message [%s] from [%s]\n", devlink::datagram_text(buf, static_cast<int>(n)).c_str(),
                   tcp_ultostr(from.sin_addr.s_addr).c_str());
    if (::sendto(sock, reply.c_str(), reply.size() + 1, MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr*>(&from), len) < 0) {
        devlink::trace("Error in Sending.%d\n", errno);
        return false;
    }
    return true;
}

bool udp::search(const std::string& text, std::vector<std::string>* senders,
                 std::vector<std::string>* replies, int timeout_s)
{
    if (!broadcast_on())
        return false;
    set_non_blocking_mode();
    std::vector<devlink::interface_row> rows;
    if (!devlink::local_interfaces(rows))
        return false;
    bool result = true;
    for (const auto& r : rows) {
        devlink::trace("searching for [%X] [%X]\n", r.address, r.mask);
        result = search_network(text, r.address | ~r.mask, senders, replies, timeout_s);
    }
    return result;
}

bool udp::search_network(const std::string& text, uint32_t broadcast,
                         std::vector<std::string>* senders, std::vector<std::string>* replies,
                         int timeout_s)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = broadcast;
    ::sendto(sock, text.c_str(), text.size() + 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
             sizeof to);

    const int64_t start = whole_seconds_now();
    // Whole seconds are compared with <=, so with timeout_s 2 a round may still start at a
    // difference of 2, and it passes the full timeout_s to its wait again. The limit governs when
    // a wait may begin, not the total duration.
    while (whole_seconds_now() - start <= timeout_s) {
        int w = devlink::wait_readable(sock, timeout_s);
        if (w != 1)
            break;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_DONTWAIT keeps this from hanging when the reported datagram is gone by now, even if
        // the socket is in blocking mode; the failure just leads to the next round.
        ssize_t n = ::recvfrom(sock, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        std::string sender = tcp_ultostr(from.sin_addr.s_addr);
        std::string reply = devlink::datagram_text(buf, static_cast<int>(n));
        // Senders and replies are made unique separately, so their positions need not correspond:
        // two devices sending the same reply give two senders and one reply.
        devlink::append_unique(senders, sender);
        devlink::append_unique(replies, reply);
        devlink::trace("returned message [%s] from [%s]\n", reply.c_str(), sender.c_str());
    }
    devlink::trace("broadcast timeout.\n");
    return true;
}
