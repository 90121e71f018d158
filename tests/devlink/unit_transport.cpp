// Socket classes against scripted loopback peers (127.0.0.10, free ports).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "devlink/clientsock.h"
#include "devlink/serversock.h"
#include "devlink/socket_layer.h"
#include "devlink/trace.h"
#include "devlink/udp.h"
#include "devlink/udp_interfaces.h"
#include "tests/devlink/scripted_peer.h"

using namespace testpeer;
using clk = std::chrono::steady_clock;

namespace {

const char* kAddr = "127.0.0.10";

long ms_since(clk::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count());
}

// A client connected to the listener.
std::unique_ptr<clientsock> connect_to(const listener& l, int timeout_s = 1)
{
    // The order is fixed: ready_for_server() provides the socket that connect_server() needs. The
    // checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
    auto c = std::make_unique<clientsock>(l.port(), kAddr);
    EXPECT_TRUE(c->ready_for_server());
    c->set_timeout(timeout_s);
    EXPECT_TRUE(c->connect_server());
    return c;
}

} // namespace

TEST(SocketStrings, ExactlyMaxBytesWithoutNulAreReturnedWholeAndTheNextByteStaysUnread)
{
    listener l(kAddr, 0, [](int& fd) {
        // 1023 characters fill one get_string() completely, so it returns without having seen a
        // NUL. "YZ" and the NUL must still be there for the next call.
        std::string s(1023, 'x');
        s += "YZ";
        s += '\0';
        send_text(fd, s);
        // Keeps the connection open while the client reads, so that no close mixes with the
        // results.
        sleep_ms(500);
    });
    auto c = connect_to(l);
    std::string a = c->get_string();
    EXPECT_EQ(a, std::string(1023, 'x'));
    EXPECT_EQ(c->get_string(), "YZ");
    EXPECT_FALSE(c->if_error());
}

TEST(SocketStrings, PeerClosingMidTextGivesEmptyTextWithoutErrorFlag)
{
    listener l(kAddr, 0, [](int& fd) { send_text(fd, "partial"); });
    auto c = connect_to(l);
    // The bytes received before an orderly close are dropped, not returned as a short text. The
    // caller sees an empty text and no error flag.
    EXPECT_EQ(c->get_string(), "");
    EXPECT_FALSE(c->if_error());
}

TEST(SocketStrings, ResetMidTextGivesEmptyTextAndSetsErrorFlag)
{
    listener l(kAddr, 0, [](int& fd) {
        send_text(fd, "partial");
        // Gives the client time to take "partial" before the reset, which may discard data not yet
        // read.
        sleep_ms(200);
        reset_close(fd);
        // The handler gets fd by reference. Setting it to -1 leaves no closed descriptor number
        // behind for the caller.
        fd = -1;
    });
    auto c = connect_to(l);
    EXPECT_EQ(c->get_string(), "");
    EXPECT_TRUE(c->if_error());
}

TEST(SocketStrings, TimeOutIsPerByteNotPerReply)
{
    listener l(kAddr, 0, [](int& fd) {
        for (char ch : std::string("SLOW")) {
            sleep_ms(600);
            send_all(fd, &ch, 1);
        }
        send_all(fd, "\0", 1);
        sleep_ms(1500);  // then a gap longer than the time-out
        send_reply(fd, "late");
        sleep_ms(300);
    });
    auto c = connect_to(l, 1);
    EXPECT_EQ(c->get_string(), "SLOW");  // 2.4 s in all, no gap above 1 s
    devlink::trace_capture cap;
    // The peer now stays silent for 1.5 s, longer than the 1 s allowed for a byte, so this read
    // gives up before "late" is sent.
    EXPECT_EQ(c->get_string(), "");
    EXPECT_TRUE(c->if_error());
    EXPECT_TRUE(cap.contains("timeout in watch_timeout\n"));
}

TEST(SocketStrings, DelimitedTextLosesItsDelimiter)
{
    listener l(kAddr, 0, [](int& fd) {
        // Both texts go out in one send. The read of "abc" must leave "def" for the next call.
        send_text(fd, "abc\r\ndef\r\n");
        sleep_ms(300);
    });
    auto c = connect_to(l);
    EXPECT_EQ(c->get_string_delim("\r\n"), "abc");
    EXPECT_EQ(c->get_string_delim("\r\n"), "def");
}

TEST(SocketStrings, ClosedPeerInDelimitedReadSetsErrorFlag)
{
    listener l(kAddr, 0, [](int& fd) { send_text(fd, "abc"); });
    auto c = connect_to(l);
    EXPECT_EQ(c->get_string_delim("\r\n"), "");
    // Unlike get_string(), a delimited read treats an orderly close before the delimiter as an
    // error.
    EXPECT_TRUE(c->if_error());
}

TEST(SocketData, ExactLengthAcrossPiecesAndStringsWithNul)
{
    std::string got;
    listener l(kAddr, 0, [&](int& fd) {
        // Six bytes arrive as two and four with a pause between, so get_data() must go on reading
        // until the length is reached.
        send_text(fd, "ab");
        sleep_ms(100);
        send_text(fd, "cdef");
        read_command(fd, got);
    });
    auto c = connect_to(l);
    char buf[6];
    ASSERT_TRUE(c->get_data(buf, 6));
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_TRUE(c->put_string("hello"));
    // The peer thread writes got. Reading it before the join would be a race between two threads.
    l.stop();  // joins the peer
    EXPECT_EQ(got, "hello");
}

TEST(SocketData, LargeStringGoesOutWhole)
{
    // Far more than one send takes at once: every byte and the NUL arrive.
    const std::string big(4 << 20, 'q');
    std::atomic<size_t> got{0};
    std::atomic<bool> nul_seen{false};
    listener l(kAddr, 0, [&](int& fd) {
        sleep_ms(300);  // let the client's send buffer fill first
        std::vector<char> b(65536);
        for (;;) {
            ssize_t n = ::recv(fd, b.data(), b.size(), 0);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i) {
                // The NUL ends the count and is not part of it, so got must equal the size of the
                // text.
                if (b[static_cast<size_t>(i)] == '\0') {
                    nul_seen = true;
                    return;
                }
                ++got;
            }
        }
    });
    auto c = connect_to(l);
    EXPECT_TRUE(c->put_string(big));
    // put_string() can return while data is still on its way, so the test waits up to 100 * 50 ms
    // = 5 s for the peer to see the NUL.
    for (int i = 0; i < 100 && !nul_seen; ++i)
        sleep_ms(50);
    EXPECT_TRUE(nul_seen.load());
    EXPECT_EQ(got.load(), big.size());
}

TEST(SocketData, ZeroTimeOutBlocksWithoutWaitingForReadiness)
{
    listener l(kAddr, 0, [](int& fd) {
        sleep_ms(1500);
        send_text(fd, "late");
        sleep_ms(200);
    });
    auto c = connect_to(l);
    // Replaces the 1 s set by connect_to(). With that limit the 1.5 s pause of the peer would end
    // the read; 0 means no limit.
    c->set_timeout(0);
    char buf[4];
    EXPECT_TRUE(c->get_data(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "late");
}

TEST(SocketData, SendToClosedPeerFailsWithoutKillingTheProcess)
{
    // The peer resets the connection once it has the first command (a reset before the
    // client has seen its connect complete would fail the connect instead).
    listener l(kAddr, 0, [](int& fd) {
        std::string cmd;
        read_command(fd, cmd);
        reset_close(fd);
        fd = -1;
    });
    auto c = connect_to(l);
    EXPECT_TRUE(c->put_string("GST"));
    bool ok = true;
    const auto end = clk::now() + std::chrono::seconds(10);
    // The first sends may still succeed, because the reset has to reach the client first. The loop
    // repeats until one fails, with 10 s as the bound. A send to a closed connection could raise
    // SIGPIPE and end the process, so merely arriving at the checks below is part of the test.
    while (ok && clk::now() < end) {
        ok = c->put_string("RMT 80");
        if (ok) sleep_ms(10);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(c->if_error());
}

TEST(SocketData, OperationsWithoutSocketFailAtOnce)
{
    // ready_for_server() is not called, so there is no socket. Each operation must fail at once,
    // and the error flag must stay clear because nothing was tried on a connection.
    clientsock c(1, kAddr);
    char b[2];
    EXPECT_FALSE(c.put_data("x", 1));
    EXPECT_FALSE(c.put_string("x"));
    EXPECT_FALSE(c.put_string_delim("x", "\r\n"));
    EXPECT_FALSE(c.get_data(b, 2));
    EXPECT_EQ(c.get_string(), "");
    EXPECT_EQ(c.get_string_delim("\n"), "");
    EXPECT_FALSE(c.if_error());
}

TEST(SocketConnect, RefusedPortFailsQuicklyAndIsNotTakenForSuccess)
{
    // Find a port where nothing listens: bind one, then let it go.
    int port;
    {
        // Port 0 lets the system choose a free port. The end of the block closes the listener, and
        // the number is then used as a port that refuses.
        listener probe(kAddr, 0, [](int&) {});
        port = probe.port();
    }
    // Covers a connect with a time-out and one without. A refused connect also makes a waiting
    // socket writable, so readiness alone does not prove success; the result has to be looked at.
    for (int timeout : {1, 0}) {
        clientsock c(port, kAddr);
        ASSERT_TRUE(c.ready_for_server());
        c.set_connect_timeout(timeout);
        auto t0 = clk::now();
        EXPECT_FALSE(c.connect_server()) << "connect time-out " << timeout;
        EXPECT_LT(ms_since(t0), 1500);
        EXPECT_TRUE(c.if_error());
    }
}

TEST(SocketConnect, UnreachableAddressTimesOutWithinTheConnectTimeOut)
{
    // No such host is reachable in the test namespace; either it fails at once or the
    // connect time-out ends the wait.
    clientsock c(11111, "256.1.1.1");  // not an address: resolves to nothing
    // The address is not yet a matter here: this succeeds even for a text that resolves to
    // nothing, and the failure comes from connect_server().
    ASSERT_TRUE(c.ready_for_server());
    auto t0 = clk::now();
    EXPECT_FALSE(c.connect_server());
    EXPECT_LT(ms_since(t0), 1500);
}

TEST(SocketConnect, ServerHandsOutChildWithPeerAddress)
{
    serversock srv(0);
    ASSERT_TRUE(srv.start_server(4));
    ASSERT_GT(srv.get_port(), 0);
    clientsock c(srv.get_port(), kAddr);
    ASSERT_TRUE(c.ready_for_server());
    // Client and server share one thread. That works because the system completes the connect for
    // a listening socket before get_childsock() takes it.
    ASSERT_TRUE(c.connect_server());
    std::unique_ptr<tcpip> child(srv.get_childsock());
    ASSERT_TRUE(child);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(c.get_socket(), reinterpret_cast<sockaddr*>(&local), &len);
    // The expected peer address is read from the client's own socket. The system chooses that
    // address, and it need not be kAddr.
    EXPECT_EQ(child->get_peer(), transport::tcp_ultostr(local.sin_addr.s_addr));
    EXPECT_TRUE(c.put_string("ping"));
    EXPECT_EQ(child->get_string(), "ping");
    EXPECT_TRUE(child->put_string("pong"));
    EXPECT_EQ(c.get_string(), "pong");
    srv.terminate_server();
}

TEST(SocketLayer, LiveObjectCountStartsAndEndsTheLayerOnce)
{
    // The library's own discovery object may already be alive: count from there.
    const int base = transport::nobj.load();
    const int starts = devlink::socket_layer_startups();
    const int cleanups = devlink::socket_layer_cleanups();
    {
        clientsock a(1, kAddr);
        udp b(1);
        EXPECT_EQ(transport::nobj.load(), base + 2);
        clientsock moved(std::move(a));
        // A moved-from object still counts until its destructor runs: a, b and moved make three.
        EXPECT_EQ(transport::nobj.load(), base + 3);
    }
    EXPECT_EQ(transport::nobj.load(), base);
    // The layer starts when the count leaves 0 and ends when it returns there. With base 0 both
    // counters rise by one, although three objects lived; with base 1 neither changes.
    EXPECT_EQ(devlink::socket_layer_startups(), starts + (base == 0 ? 1 : 0));
    EXPECT_EQ(devlink::socket_layer_cleanups(), cleanups + (base == 0 ? 1 : 0));
}

TEST(SocketLayer, AddressTexts)
{
    // The number is in network byte order, hence htonl() around 0x7F00000A.
    EXPECT_EQ(transport::tcp_strtoul("127.0.0.10"), htonl(0x7F00000A));
    EXPECT_EQ(transport::tcp_ultostr(htonl(0x7F00000A)), "127.0.0.10");
    // 0xFFFFFFFF marks a name that did not resolve, so it must be tested before the value is used
    // as an address.
    EXPECT_EQ(transport::tcp_strtoul("no.such.host.invalid"), 0xFFFFFFFFu);
    EXPECT_EQ(transport::tcp_strtoul(""), 0xFFFFFFFFu);
    std::string resolved;
    uint32_t a = transport::tcp_strtoul("localhost", &resolved);
    // Whether "localhost" resolves depends on the machine, so its address text is compared only
    // when it does.
    if (a != 0xFFFFFFFFu) {
        EXPECT_EQ(resolved, transport::tcp_ultostr(a));
    }
}

TEST(SocketLayer, MovedSocketIsClosedOnceAndStillWorks)
{
    listener l(kAddr, 0, [](int& fd) {
        std::string c;
        while (read_command(fd, c, 2000))
            send_reply(fd, "re:" + c);
    });
    auto c = connect_to(l);
    clientsock moved(std::move(*c));
    // Destroys the moved-from object first. If it still held the descriptor, this would close the
    // connection under moved and the exchange below would fail.
    c.reset();  // the moved-from object owns nothing now
    EXPECT_TRUE(moved.put_string("a"));
    EXPECT_EQ(moved.get_string(), "re:a");
}

TEST(SocketDatagram, TextEndsAtFirstNulAndNeverPassesTheBuffer)
{
    // The length is passed explicitly, so the bytes after the NUL are within reach and must still
    // be left out.
    EXPECT_EQ(devlink::datagram_text("ab\0cd", 5), "ab");
    std::string full(300, 'z');
    // Without a NUL the text is cut at 256 characters, even though 300 are offered.
    EXPECT_EQ(devlink::datagram_text(full.data(), 300).size(), 256u);
    EXPECT_EQ(devlink::datagram_text("", 0), "");
}

TEST(SocketDatagram, RepliesListedOnceSendersEach)
{
    // Two responders on two loopback addresses answer the same text.
    auto bind_udp = [](const char* addr, int port) {
        // Returns the descriptor and the port really bound. With port 0 the system chooses one,
        // and getsockname() reads it back.
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, addr, &sa.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        return std::make_pair(fd, static_cast<int>(ntohs(sa.sin_port)));
    };
    auto [fa, port] = bind_udp("127.0.0.11", 0);
    // The udp object below has a single port for both searches, so the second responder must take
    // the same port on its own address.
    auto [fb, port_b] = bind_udp("127.0.0.12", port);
    ASSERT_EQ(port, port_b);
    auto answer = [](int fd) {
        return std::thread([fd] {
            char b[300];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            for (int i = 0; i < 1; ++i) {
                ssize_t n = ::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0)
                    return;
                // One answer per thread, sent with its NUL (size + 1) to the address the question
                // came from.
                std::string reply("QV580,1.2,a,b,c,d,x");
                ::sendto(fd, reply.c_str(), reply.size() + 1, 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        });
    };
    std::thread ta = answer(fa), tb = answer(fb);
    udp u(port);
    std::vector<std::string> senders, replies;
    devlink::trace_capture cap;
    EXPECT_TRUE(u.search_network("QV580", transport::tcp_strtoul("127.0.0.11"), &senders, &replies, 1));
    EXPECT_TRUE(u.search_network("QV580", transport::tcp_strtoul("127.0.0.12"), &senders, &replies, 1));
    // Joined before the sockets are closed, so no thread is still using a descriptor that is going
    // away.
    ta.join();
    tb.join();
    ::close(fa);
    ::close(fb);
    // Both searches add to the same lists. The second reply has the same text and is not listed
    // again, while its sender is.
    EXPECT_EQ(replies, std::vector<std::string>{"QV580,1.2,a,b,c,d,x"});
    EXPECT_EQ(senders, (std::vector<std::string>{"127.0.0.11", "127.0.0.12"}));
    // An answer does not end a search early: each goes on listening until its time is up, hence
    // one line per search.
    EXPECT_EQ(cap.count("broadcast timeout.\n"), 2u);
    EXPECT_TRUE(cap.contains("returned message [QV580,1.2,a,b,c,d,x] from [127.0.0.12]\n"));
}

TEST(SocketDatagram, InterfaceTableFollowsTheOverride)
{
    ::setenv("QV580_NET_INTERFACES", "lo", 1);
    std::vector<devlink::interface_row> rows;
    ASSERT_TRUE(devlink::local_interfaces(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "lo");
    EXPECT_EQ(rows[0].address, htonl(0x7F000001));
    EXPECT_EQ(rows[0].mask, htonl(0xFF000000));
    EXPECT_EQ(rows[0].address | ~rows[0].mask, htonl(0x7FFFFFFF));
    ::setenv("QV580_NET_INTERFACES", "no-such-if0", 1);
    // An unknown interface name is no failure. The call returns true and leaves rows empty,
    // replacing the row from the call before.
    ASSERT_TRUE(devlink::local_interfaces(rows));
    EXPECT_TRUE(rows.empty());
    ::setenv("QV580_NET_INTERFACES", "lo", 1);
}

TEST(SocketDatagram, SendOnlyReportsAFailedSend)
{
    udp u(1);
    // Leaves the object without a socket, which is why the trace names socket(-1). The send
    // already fails at the broadcast option.
    u.disconnect();
    devlink::trace_capture cap;
    EXPECT_FALSE(u.send_only("QV580"));
    EXPECT_TRUE(cap.contains("Error in setting Broadcast option socket(-1)\n"));
}

TEST(SocketDatagram, RespondAnswersTheSender)
{
    // A responder on a free port; the client sends to it and reads the answer.
    udp responder(0);
    ASSERT_TRUE(responder.prepare_for_recieve(-1));
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(responder.get_socket(), reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);
    responder.disconnect();
    udp r2(port);
    // respond() waits for a datagram, so it needs its own thread while this one plays the client.
    std::thread t([&] { EXPECT_TRUE(r2.respond("HERE")); });
    // Gives the thread time to get ready, since a datagram sent to a port nobody has bound is
    // lost.
    sleep_ms(100);
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.13", &to.sin_addr);
    ::sendto(fd, "WHO\0", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char b[64] = {0};
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    t.join();
    ::close(fd);
    // Four letters and the NUL: the answer is sent with its terminator.
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(b, "HERE");
}
