/*
 * Runs a simulated recorder on two TCP ports, one for commands and one for streamed blocks. An
 * acceptor thread takes connections and pairs data connections with command links of the same
 * client. Links and data connections get a thread each, and each arming adds one that generates
 * and sends blocks until the disarm. Links, sessions and status are guarded by the state's mutex
 * and their changes announced through cv; the listeners have acceptMutex. start opens pipes and
 * ports before the acceptor runs; stop raises a flag, wakes the threads and joins them before it
 * clears the lists and closes the pipes.
 */
#include "sim/SimRecorder.h"
#include "sim/SimSyncGroup.h"

#include "sim/SimFrames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

namespace qvsim {

namespace {
using Clock = std::chrono::steady_clock;
// A link whose unfinished command grows beyond this is closed, which bounds its receive buffer.
constexpr size_t kMaxPendingCommand = 65536;

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a write to a closed peer fail with an error instead of raising SIGPIPE, which would end
// the process. After false, part of the data may already be out.
bool SendAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

std::string PeerIp(const sockaddr_in& a)
{
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

int MakeListener(const std::string& address, uint16_t port, std::string* err)
{
    // Non-blocking, because acceptPending accepts in a loop until nothing is waiting; a blocking
    // listener would hang there with acceptMutex held.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *err = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets a restarted recorder bind its port while connections of the previous run are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        ::close(fd);
        *err = "not an IPv4 address: " + address;
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        *err = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Upper-case digits without prefix or padding: 0x80 becomes "80" and 0 becomes "0". The buffer has
// room for the 16 digits of a full 64-bit value.
std::string Hex(uint64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, r.ptr);
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The whole text has to be hex digits that fit 32 bits; "8G", an empty string and nine significant
// digits are all refused.
bool ParseHex(std::string_view s, uint32_t& v)
{
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A connection's socket. The fd is closed by its owner thread (or the destructor);
// other threads send under sendMutex and may shut it down to wake a blocked send.
struct Conn {
    explicit Conn(int f, std::string p) : fd(f), peer(std::move(p))
    {
        // If no pipe can be had, both ends stay -1: requestClose then skips its write, and poll
        // ignores a negative descriptor.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Conn()
    {
        if (fd >= 0) ::close(fd);
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool send(const void* p, size_t n)
    {
        // Holds sendMutex, not fdMutex, during a send that may block. This leaves shutdownBoth
        // able to take fdMutex and break the send off.
        std::lock_guard lk(sendMutex);
        if (fd < 0) return false;
        return SendAll(fd, p, n);
    }
    void shutdownBoth()
    {
        std::lock_guard lk(fdMutex);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    // FIN (rst false) or RST (SO_LINGER {1,0}), then close.
    void closeNow(bool rst)
    {
        // Comes before sendMutex is taken: a thread blocked in send holds that mutex, and the
        // shutdown makes its send fail and let go. A reset leaves it out, because a shutdown would
        // send a FIN first.
        if (!rst) shutdownBoth();
        // Both locks are needed, since senders read fd under one and shutdownBoth and dead under
        // the other. This is the only place that holds the two together, so no other order can
        // clash with it.
        std::lock_guard ls(sendMutex);
        std::lock_guard lf(fdMutex);
        if (fd < 0) return;
        if (rst) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
        // Marks the socket as gone, so that a later send, shutdown, close or the destructor does
        // not touch a descriptor number the system may have reused.
        fd = -1;
    }
    // True when the connection is of no more use: closed here, asked to close, or the peer
    // has closed or reset it (a data client never sends, so end-of-stream means gone).
    bool dead()
    {
        if (closeRequest.load() != 0) return true;
        std::lock_guard lk(fdMutex);
        if (fd < 0) return true;
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        // A zero timeout makes this a mere look; no event means the connection is alive.
        if (::poll(&p, 1, 0) <= 0) return false;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
        char c;
        // Something is readable: peek without consuming it, so that the connection's own thread
        // still gets the byte or the end of stream.
        ssize_t k = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    // Asks the owner thread to close (1 FIN, 2 RST).
    void requestClose(int how)
    {
        int expected = 0;
        // The first request wins: a reset already asked for is not turned into a FIN by a later
        // call. The byte in the pipe only has to make it readable, so a failed write to a full
        // pipe does no harm.
        closeRequest.compare_exchange_strong(expected, how);
        if (wake[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t r = ::write(wake[1], &c, 1);
        }
    }

    int fd;
    std::string peer;
    int wake[2] = {-1, -1};
    // 0 none, 1 FIN, 2 RST. Once set it stays set, and dead reports the connection as gone from
    // then on, even before its thread has closed it.
    std::atomic<int> closeRequest{0};
    std::mutex sendMutex;
    std::mutex fdMutex;
};

}  // namespace

// The threads and their shared data. Where acceptMutex and st.mutex() are both needed, acceptMutex
// is taken first, as in acceptPending and applyListeners; the other order could deadlock. Methods
// ending in Locked expect the caller to hold st.mutex().
struct SimRecorder::Impl {
    struct Link {
        SimLinkInfo info;
        std::shared_ptr<Conn> cmd;
        std::shared_ptr<Conn> data;
        bool open = true;
        std::thread thread;
    };
    struct DataConn {
        std::shared_ptr<Conn> conn;
        int link = 0;
        bool open = true;
        std::thread thread;
    };
    struct Session {
        int link = 0;
        bool neverArm = false;
        // Negative means the arming does not drop to idle by itself.
        std::chrono::milliseconds dropAfter{-1};
        bool armed = false;  // the armed bit was shown for this arming
        bool disarm = false;
        bool done = false;
        // An index and not a pointer, because armings grows and may move its elements. Nothing is
        // removed from it, so the index stays right.
        size_t stats = 0;
        // Times of "SMK" commands, collected until the session's next block takes them over.
        std::vector<Clock::time_point> marks;
        std::thread thread;
    };

    explicit Impl(SimRecorder& r) : rec(r), st(r.m_state) {}

    SimRecorder& rec;
    SimState& st;
    std::shared_ptr<SimSyncGroup> syncGroup;  // set while running in a sync group

    // Guarded by st.mutex()
    std::vector<std::shared_ptr<Link>> links;
    std::vector<std::shared_ptr<DataConn>> datas;
    std::vector<std::shared_ptr<Session>> sessions;
    // The arming that commands act on. A disarm clears it at once, while the old session stays in
    // sessions until it has sent its end block.
    std::shared_ptr<Session> current;
    std::vector<SimLogEntry> log;
    std::vector<SimArmingStats> armings;
    std::map<std::string, SimHandler> localHandlers;
    std::deque<std::string> statusScript;
    int nextLinkId = 1;
    int onlineLink = 0;  // the link that switched online control on last
    int dataAccepted = 0;
    std::condition_variable cv;

    // Listeners (guarded by acceptMutex; opened and closed by the acceptor thread only:
    // a close does not stop a listener the acceptor is polling, a shutdown does)
    std::mutex acceptMutex;
    int cmdListen = -1;
    int dataListen = -1;
    bool dataListenShut = false;  // shut down by another thread; the acceptor closes it
    int wakePipe[2] = {-1, -1};
    int stopPipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::atomic<bool> vanished{false};  // the Vanish fault fired: nothing answers any more
    std::thread acceptor;
    // Lets onPlanChanged notice that it was called on the acceptor's own thread.
    std::atomic<std::thread::id> acceptorId{};
    std::mutex genMutex;
    std::condition_variable genCv;
    // Each change of the fault plan takes a new number, and the acceptor publishes the number it
    // has dealt with; the caller waits until the second reaches its own.
    uint64_t requestedGen = 0;
    uint64_t appliedGen = 0;

    // ---------------------------------------------------------------- helpers
    bool sleepFor(std::chrono::milliseconds d)
    {
        // Sleeps by polling stopPipe. stop writes one byte there that nobody reads, so each
        // sleeper wakes and returns false, including one that starts its sleep afterwards.
        auto end = Clock::now() + d;
        for (;;) {
            if (stopping) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return true;
            pollfd p{stopPipe[0], POLLIN, 0};
            // Capped at 1000 seconds to fit poll's int argument; the loop sleeps the rest.
            int ms = static_cast<int>(std::min<int64_t>(left.count(), 1000000));
            if (::poll(&p, 1, ms) > 0) return false;
        }
    }
    void wakeAcceptor()
    {
        if (wakePipe[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t r = ::write(wakePipe[1], &c, 1);
        }
    }
    std::shared_ptr<Link> linkById(int id)
    {
        for (auto& l : links)
            if (l->info.id == id) return l;
        return nullptr;
    }

    // ---------------------------------------------------------------- listeners
    bool wantDataListener()
    {
        if (stopping) return false;
        if (rec.m_faults.has(SimFaultKind::RefuseData)) return false;
        // One data connection is let in and then the port closes; dataAccepted is the count that
        // decides it.
        if (rec.m_faults.has(SimFaultKind::RefuseDataReconnect)) {
            std::lock_guard lk(st.mutex());
            if (dataAccepted >= 1) return false;
        }
        return true;
    }

    void applyListeners()
    {
        std::lock_guard lk(acceptMutex);
        // Brings the listener in line with the fault plan. One that was shut down is closed first
        // and, if still wanted, opened afresh in the same pass.
        bool want = wantDataListener();
        if (dataListen >= 0 && (!want || dataListenShut)) {
            ::close(dataListen);
            dataListen = -1;
            dataListenShut = false;
        }
        if (want && dataListen < 0) {
            std::string err;
            // An error is dropped here: dataListen stays -1 and the acceptor's next pass tries
            // again.
            dataListen = MakeListener(rec.m_address, kSimDataPort, &err);
        }
    }

    void onPlanChanged()
    {
        if (!rec.m_running || stopping) return;
        // The acceptor would be waiting for itself, as it is the thread that advances appliedGen.
        // It calls applyListeners anyway at the top of its next pass.
        if (std::this_thread::get_id() == acceptorId.load()) return;
        uint64_t gen;
        {
            std::lock_guard lk(genMutex);
            // If requestedGen was 4, this call takes 5 and waits until the acceptor has applied 5
            // or more, so the port is in its new state when the caller goes on.
            gen = ++requestedGen;
        }
        wakeAcceptor();
        std::unique_lock lk(genMutex);
        // The time limit keeps the caller from hanging if the acceptor is held up.
        genCv.wait_for(lk, std::chrono::seconds(2), [&] { return appliedGen >= gen || stopping; });
    }

    void runAcceptor()
    {
        for (;;) {
            uint64_t gen;
            {
                std::lock_guard lk(genMutex);
                // Read before the listeners are applied: a change that arrives meanwhile gets a
                // higher number and is not reported as done. Its byte in wakePipe then causes
                // another pass.
                gen = requestedGen;
            }
            applyListeners();
            {
                std::lock_guard lk(genMutex);
                appliedGen = gen;
            }
            genCv.notify_all();
            // Tested only after the notify, so a thread waiting in onPlanChanged is released even
            // when the recorder stops.
            if (stopping) break;
            pollfd p[4];
            int n = 0;
            p[n++] = {stopPipe[0], POLLIN, 0};
            p[n++] = {wakePipe[0], POLLIN, 0};
            {
                std::lock_guard lk(acceptMutex);
                p[n++] = {cmdListen, POLLIN, 0};
                // A listener that was shut down would make poll return at once again and again, so
                // it is left out until applyListeners has closed it.
                if (dataListen >= 0 && !dataListenShut) p[n++] = {dataListen, POLLIN, 0};
            }
            int r = ::poll(p, static_cast<nfds_t>(n), -1);
            if (r < 0 && errno != EINTR) break;
            if (p[0].revents) break;
            if (p[1].revents) {
                char buf[64];
                // The pipe is non-blocking, so this empties it and ends; several wake-ups merge
                // into one pass.
                while (::read(wakePipe[0], buf, sizeof buf) > 0) {
                }
            }
            // Runs after any wake-up without asking which listener was ready; with nothing waiting
            // it returns quickly.
            acceptPending();
        }
    }

    // Accepts every waiting connection: command connections first, so a data connection
    // always finds the command connection that was made before it.
    void acceptPending()
    {
        // The acceptor and the link threads, through handleCommand, both come here. The mutex
        // keeps them from splitting one batch of connections between them.
        std::lock_guard lk(acceptMutex);
        if (stopping) return;
        for (;;) {
            sockaddr_in a{};
            socklen_t len = sizeof a;
            // Without SOCK_NONBLOCK the new socket is blocking, which SendAll relies on: it treats
            // EAGAIN as a failure.
            int fd = ::accept4(cmdListen, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
            if (fd < 0) break;
            onCommandConnect(fd, PeerIp(a));
        }
        if (!wantDataListener()) return;
        std::vector<std::pair<int, std::string>> accepted;
        for (;;) {
            if (dataListen < 0 || dataListenShut) break;
            sockaddr_in a{};
            socklen_t len = sizeof a;
            int fd = ::accept4(dataListen, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
            if (fd < 0) break;
            if (vanished || rec.m_faults.match(SimFaultEvent::DataConnect)) {
                ::close(fd);
                continue;
            }
            accepted.emplace_back(fd, PeerIp(a));
            // Only the first is taken. The port stops listening before it is paired, so
            // once the pairing shows, a connect is refused rather than queued in the backlog.
            if (rec.m_faults.has(SimFaultKind::RefuseDataReconnect)) {
                ::shutdown(dataListen, SHUT_RDWR);
                dataListenShut = true;
                // The listener is only shut down here, since this may be a link's thread; the
                // acceptor is woken to close it.
                wakeAcceptor();
                break;
            }
        }
        // Handed over as one batch, because the pairing needs to know how many arrived together.
        if (!accepted.empty()) onDataConnects(accepted);
    }

    void onCommandConnect(int fd, const std::string& peer)
    {
        if (vanished) {
            ::close(fd);
            return;
        }
        // Sends small replies at once instead of letting the system gather them, which also keeps
        // dripped bytes apart.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (auto f = rec.m_faults.match(SimFaultEvent::CommandConnect)) {
            ::close(fd);
            return;
        }
        std::lock_guard lk(st.mutex());
        // Joins the threads of links that have ended and removes them, so they do not pile up over
        // many reconnects.
        reapLocked();
        int open = 0;
        for (auto& l : links)
            if (l->open) ++open;
        if (open >= st.config.maxLinks) {
            ::close(fd);
            return;
        }
        auto link = std::make_shared<Link>();
        link->info.id = nextLinkId++;
        link->info.clientIp = peer;
        link->cmd = std::make_shared<Conn>(fd, peer);
        links.push_back(link);
        // Started while st.mutex() is held. The thread needs that mutex to clear open, so
        // reapLocked cannot meet a closed link whose thread member is not yet set. The captured
        // pointer keeps the Link alive after it leaves the list.
        link->thread = std::thread([this, link] { runLink(link); });
    }

    // Pairs data connections with command links of the same client: each with the most
    // recent unpaired link; several accepted together take the most recent links in order
    // (a client connects its command port, then its data port).
    void onDataConnects(const std::vector<std::pair<int, std::string>>& accepted)
    {
        std::lock_guard lk(st.mutex());
        reapLocked();
        std::map<std::string, std::vector<std::shared_ptr<DataConn>>> byIp;
        size_t open = datas.size();
        for (const auto& [fd, peer] : accepted) {
            ++dataAccepted;
            // Data connections that no link can use are not kept without bound.
            if (open >= static_cast<size_t>(std::max(1, st.config.maxLinks)) * 2) {
                ::close(fd);
                continue;
            }
            ++open;
            auto dc = std::make_shared<DataConn>();
            dc->conn = std::make_shared<Conn>(fd, peer);
            byIp[peer].push_back(dc);
            datas.push_back(dc);
        }
        for (auto& [ip, list] : byIp) {
            // A link whose data connection has died (the client closed it, or a fault did)
            // counts as unpaired: its client reconnects before the next arming, possibly
            // before the old connection's thread has noticed the close.
            std::vector<std::shared_ptr<Link>> free;
            for (auto& l : links)
                if (l->open && l->info.clientIp == ip && (!l->data || l->data->dead())) free.push_back(l);
            size_t k = list.size();
            for (size_t j = 0; j < k; ++j) {
                // Lines up the ends of both lists. With three free links and two connections, the
                // first takes free[1] and the second free[2]. With one free link the first
                // connection is passed over and stays unpaired, where streamConnLocked can still
                // find it.
                if (k - j > free.size()) continue;  // more new data connections than links
                pairLocked(*free[free.size() - (k - j)], *list[j]);
            }
        }
        for (const auto& [ip, list] : byIp)
            for (const auto& dc : list) dc->thread = std::thread([this, dc] { runData(dc); });
    }

    // Pairs a data connection with a link; a dead one it replaces is closed.
    void pairLocked(Link& l, DataConn& dc)
    {
        // The replaced connection is closed by its own thread; here it is only asked to.
        if (l.data && l.data != dc.conn) l.data->requestClose(1);
        l.data = dc.conn;
        l.info.dataPaired = true;
        dc.link = l.info.id;
    }

    // The data connection to stream on for a link: its paired one while that is alive,
    // otherwise the newest unpaired live one from the same client (paired now), else none.
    std::shared_ptr<Conn> streamConnLocked(Link& l)
    {
        if (l.data && !l.data->dead()) return l.data;
        for (auto it = datas.rbegin(); it != datas.rend(); ++it) {
            auto& dc = **it;
            if (!dc.open || dc.conn->peer != l.info.clientIp || dc.conn->dead()) continue;
            // A connection that belongs to another open link is left alone, even if it is newer
            // than the others.
            bool taken = false;
            for (auto& o : links)
                if (o->open && o->data == dc.conn) taken = true;
            if (taken) continue;
            pairLocked(l, dc);
            return l.data;
        }
        return nullptr;  // no live data connection: this arming's stream fails
    }

    // Joins the threads of connections that have ended (each sets open = false under the
    // state mutex as its last step, so the join returns at once).
    void reapLocked()
    {
        for (auto it = links.begin(); it != links.end();) {
            if (!(*it)->open) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = links.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = datas.begin(); it != datas.end();) {
            if (!(*it)->open) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = datas.erase(it);
            } else {
                ++it;
            }
        }
    }

    // ---------------------------------------------------------------- data connections
    void runData(std::shared_ptr<DataConn> dc)
    {
        auto& c = *dc->conn;
        int fd;
        {
            std::lock_guard lk(c.fdMutex);
            // The copy stays valid throughout the loop, because this thread is the one that calls
            // closeNow for a data connection.
            fd = c.fd;
        }
        bool rst = false;
        for (;;) {
            // Wakes for the client, for a requestClose from another thread and for the recorder's
            // stop.
            pollfd p[3] = {{fd, POLLIN, 0}, {c.wake[0], POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            int r = ::poll(p, 3, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[2].revents) break;
            if (p[1].revents) {
                rst = c.closeRequest.load() == 2;
                break;
            }
            if (p[0].revents) {
                char buf[512];
                // Whatever the client sends is read and dropped; the read serves to notice that it
                // has gone.
                ssize_t k = ::recv(fd, buf, sizeof buf, 0);
                if (k == 0) break;
                if (k < 0 && errno != EINTR && errno != EAGAIN) break;
            }
        }
        // Done before st.mutex() is taken, since closeNow may have to wait for a send to break off
        // and commands should go on meanwhile.
        c.closeNow(rst);
        std::lock_guard lk(st.mutex());
        dc->open = false;
        // Unpairs only a link that still points at this connection; one paired anew in the
        // meantime keeps its newer one.
        for (auto& l : links) {
            if (l->data == dc->conn) {
                l->data = nullptr;
                l->info.dataPaired = false;
            }
        }
        cv.notify_all();
    }

    // ---------------------------------------------------------------- command links
    void runLink(std::shared_ptr<Link> link)
    {
        auto& c = *link->cmd;
        int fd = c.fd;  // the link thread owns this fd
        std::string buf;
        bool alive = true;
        while (alive && !stopping) {
            pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            int r = ::poll(p, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[1].revents) break;
            char tmp[4096];
            ssize_t k = ::recv(fd, tmp, sizeof tmp, 0);
            if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (k <= 0) break;
            buf.append(tmp, static_cast<size_t>(k));
            size_t pos;
            // Commands end with a NUL and need not match what recv returns. From "GST", NUL,
            // "GDI", NUL, "SM" two commands run, and "SM" waits for the rest.
            while (alive && (pos = buf.find('\0')) != std::string::npos) {
                std::string cmd = buf.substr(0, pos);
                buf.erase(0, pos + 1);
                alive = handleCommand(*link, cmd);
            }
            if (buf.size() > kMaxPendingCommand) break;
        }
        // Text left without its NUL when the link ends is not executed, only logged as incomplete.
        if (!buf.empty() && alive) {
            SimLogEntry e;
            e.link = link->info.id;
            e.received = Clock::now();
            e.command = buf;
            e.complete = false;
            std::lock_guard lk(st.mutex());
            log.push_back(std::move(e));
        }
        // When alive is false, handleCommand has closed the socket already or gave up because of a
        // stop.
        if (alive) c.closeNow(false);
        std::lock_guard lk(st.mutex());
        link->open = false;
        // The data connection goes with its command link.
        if (link->data) link->data->requestClose(1);
        cv.notify_all();
    }

    // Gives a binary reply its way to the client and counts the bytes for the log. It sends
    // without Conn's sendMutex, because only the link's own thread writes to a command connection.
    class CmdSink : public SimSink {
    public:
        CmdSink(Impl& i, Conn& c) : impl(i), conn(c) {}
        bool write(const void* data, size_t n) override
        {
            if (impl.stopping) return false;
            if (!SendAll(conn.fd, data, n)) return false;
            bytes += n;
            return true;
        }
        bool sleep(std::chrono::milliseconds d) override { return impl.sleepFor(d); }
        Impl& impl;
        Conn& conn;
        uint64_t bytes = 0;
    };

    // Handles one command; false when the connection was closed.
    bool handleCommand(Link& link, const std::string& text)
    {
        acceptPending();  // pair data connections made before this command
        SimLogEntry entry;
        entry.link = link.info.id;
        entry.received = Clock::now();
        entry.command = text;
        if (vanished) {
            // Gone: the command is never answered; the connection stays open.
            entry.fault = SimFaultKindName(SimFaultKind::Vanish);
            appendLog(std::move(entry));
            return true;
        }

        // At most one fault applies to a command; its name goes into the log entry whether it
        // changes the execution or only the reply.
        auto fault = rec.m_faults.match(SimFaultEvent::Command, text);
        if (fault) entry.fault = SimFaultKindName(fault->kind);
        SimCommand cmd = SimCommand::Parse(text);
        SimReply reply;
        bool execute = true;
        if (fault) {
            // These faults take the place of the command, which is then not executed. The
            // remaining kinds let it run and act in the second switch, on the finished reply.
            switch (fault->kind) {
                case SimFaultKind::ReplyNg: reply = SimReply::Ng(); execute = false; break;
                case SimFaultKind::ReplyText: reply = SimReply::Text(fault->text); execute = false; break;
                case SimFaultKind::EmptyReply: reply = SimReply::Text(""); execute = false; break;
                case SimFaultKind::ErrorStatus: reply = SimReply::Text(Hex(SimStatus::Error)); execute = false; break;
                case SimFaultKind::CloseBeforeReply: reply = SimReply::Close(); execute = false; break;
                case SimFaultKind::ResetBeforeReply: reply = SimReply::Reset(); execute = false; break;
                default: break;
            }
        }
        if (execute) {
            // The state stays locked while the command runs, so commands from several links take
            // effect one after another. The lock ends with this block: sending happens without it,
            // and a slow client does not hold up the others.
            std::unique_lock lk(st.mutex());
            if (fault && fault->kind == SimFaultKind::StatusScript) {
                std::string s = fault->text;
                size_t b = 0;
                // Splits at the commas and skips empty parts: "1,,3" queues two replies. The <=
                // lets the last part through, after which b is beyond the end.
                while (b <= s.size()) {
                    size_t e = s.find(',', b);
                    if (e == std::string::npos) e = s.size();
                    if (e > b) statusScript.push_back(s.substr(b, e - b));
                    b = e + 1;
                }
            }
            if (fault && fault->kind == SimFaultKind::CardOperation) st.setCardOperation(fault->delay);
            // Each "GST" uses up one scripted reply, beginning with the one that brought the
            // script if that is the command matched. With the queue empty, the real status is
            // reported again.
            if (cmd.verb == "GST" && !statusScript.empty()) {
                reply = SimReply::Text(statusScript.front());
                statusScript.pop_front();
            } else {
                SimContext ctx{rec, st, link.info, cmd};
                // An exception that left the thread's function would end the whole process; here
                // it becomes a refusal and a log entry.
                try {
                    reply = dispatch(ctx);
                } catch (const std::exception& e) {
                    reply = SimReply::Ng();
                    entry.fault = std::string("exception: ") + e.what();
                }
            }
        }

        Conn& c = *link.cmd;
        // The binary part goes out first and the text reply, if there is one, follows it.
        if (reply.binary) {
            CmdSink sink(*this, c);
            bool ok = false;
            try {
                ok = reply.binary(sink);
            } catch (const std::exception& e) {
                entry.fault = std::string("exception: ") + e.what();
            }
            entry.binaryBytes = sink.bytes;
            // After a broken transfer the client could not tell where the data ends and the next
            // reply begins, so the link is closed without a text reply.
            if (!ok) {
                entry.fault = entry.fault.empty() ? "binary-abort" : entry.fault;
                appendLog(std::move(entry));
                c.closeNow(false);
                return false;
            }
        }

        enum class After { Keep, Close, Reset } after = After::Keep;
        std::string bytes;
        bool send = true;
        switch (reply.kind) {
            case SimReply::Kind::Text: bytes = reply.text; bytes.push_back('\0'); break;
            case SimReply::Kind::None: send = false; break;
            case SimReply::Kind::Close: send = false; after = After::Close; break;
            case SimReply::Kind::Reset: send = false; after = After::Reset; break;
        }
        auto delay = std::chrono::milliseconds(0);
        bool drip = false;
        // These faults reshape a reply whose command has already taken effect. They work on t, the
        // text without its NUL, or on bytes, which has it.
        if (fault && send) {
            std::string t = reply.text;
            switch (fault->kind) {
                case SimFaultKind::DelayReply: delay = fault->delay; break;
                case SimFaultKind::DripReply: drip = true; delay = fault->delay; break;
                case SimFaultKind::Silence: send = false; bytes.clear(); break;
                case SimFaultKind::FewerFields: {
                    std::vector<std::string> f;
                    size_t b = 0;
                    for (;;) {
                        size_t e = t.find(',', b);
                        f.push_back(t.substr(b, e == std::string::npos ? std::string::npos : e - b));
                        if (e == std::string::npos) break;
                        b = e + 1;
                    }
                    // Without a count one field is dropped: "1,2,3" becomes "1,2". A count beyond
                    // the number of fields keeps them all.
                    size_t keep = fault->count > 0 ? static_cast<size_t>(fault->count)
                                                   : (f.size() > 0 ? f.size() - 1 : 0);
                    keep = std::min(keep, f.size());
                    std::string o;
                    for (size_t i = 0; i < keep; ++i) o += (i ? "," : "") + f[i];
                    bytes = o;
                    bytes.push_back('\0');
                    break;
                }
                case SimFaultKind::LongReply: {
                    // Pads with X up to the wanted length; a reply that is already as long goes
                    // out unchanged.
                    size_t want = fault->count > 0 ? static_cast<size_t>(fault->count) : 1500;
                    if (t.size() < want) t.append(want - t.size(), 'X');
                    bytes = t;
                    bytes.push_back('\0');
                    break;
                }
                case SimFaultKind::NoNulThenSilence: bytes = t; break;
                case SimFaultKind::StrayBytes:
                    // Added after the NUL, so the client meets these bytes in front of its next
                    // reply.
                    bytes += fault->text.empty() ? std::string("STRAY") : fault->text;
                    break;
                case SimFaultKind::CloseMidReply:
                    // Sends the first half, counting the NUL: 2 bytes for a three-letter reply. At
                    // least one byte goes out, even for an empty text.
                    bytes = bytes.substr(0, std::max<size_t>(1, bytes.size() / 2));
                    after = After::Close;
                    break;
                default: break;
            }
        }
        if (!send) bytes.clear();
        entry.sent = bytes;
        // Logged before sending, so a client that has its reply finds the command in the log.
        appendLog(std::move(entry));

        if (!bytes.empty()) {
            if (drip) {
                for (char ch : bytes) {
                    // The pause comes before each byte, the first and the NUL included. A stop
                    // ends it at once.
                    if (!sleepFor(delay)) return false;
                    if (!SendAll(c.fd, &ch, 1)) break;
                }
            } else {
                if (delay.count() > 0 && !sleepFor(delay)) return false;
                SendAll(c.fd, bytes.data(), bytes.size());
            }
        }
        if (after == After::Close) {
            c.closeNow(false);
            return false;
        }
        if (after == After::Reset) {
            c.closeNow(true);
            return false;
        }
        return true;
    }

    void appendLog(SimLogEntry e)
    {
        std::lock_guard lk(st.mutex());
        log.push_back(std::move(e));
    }

    SimReply dispatch(SimContext& ctx)
    {
        // Runs with st.mutex() held, so a handler must not call the recorder's locking methods.
        // Handlers set on this recorder come first and can replace a built-in command; the global
        // registry is asked last.
        const SimCommand& c = ctx.command;
        auto it = localHandlers.find(c.verb);
        if (it != localHandlers.end()) return it->second(ctx);
        if (c.prefix.empty()) {
            if (c.verb == "GST" && c.args.empty()) return SimReply::Text(Hex(st.statusWord()));
            if (c.verb == "RMT" && c.hasArgs) return onRmt(ctx);
            if (c.verb == "SOL" && c.hasArgs) return onSol(ctx);
            if (c.verb == "SFN" && c.hasArgs) return onSfn(ctx);
            if (c.verb == "SMK" && c.args.empty()) return onSmk();
            if (c.verb == "GDI" && c.args.empty()) return onGdi();
            if (c.verb == "SIMREMOTE" && c.hasArgs) {
                const auto input = SimParseRemoteInput(c.args);
                return input && remoteInputLocked(*input) ? SimReply::Ok() : SimReply::Ng();
            }
        }
        if (auto h = SimCommandRegistry::Global().find(c)) return h(ctx);
        return SimReply::Ng();
    }

    // ---------------------------------------------------------------- status machine
    bool armedOrArming() const { return current && !current->disarm; }

    // 80 switches between armed and idle, 40 starts recording and 20 stops it. Starting needs the
    // armed bit, so it is refused during an arming delay. The flags only state what is wanted;
    // runSession acts on them at its next block.
    SimReply onRmt(SimContext& ctx)
    {
        uint32_t v = 0;
        if (!ParseHex(ctx.command.args, v)) return SimReply::Ng();
        switch (v) {
            case 0x80:
                if (armedOrArming())
                    disarmLocked();
                else
                    armLocked(ctx.link.id);
                return SimReply::Ok();
            case 0x40:
                if (!st.m_armed || st.m_recording) return SimReply::Ng();
                st.m_recording = true;
                cv.notify_all();
                return SimReply::Ok();
            case 0x20:
                if (!st.m_recording) return SimReply::Ng();
                st.m_recording = false;
                cv.notify_all();
                return SimReply::Ok();
            default:
                return SimReply::Ng();
        }
    }

    // Online control on: the recorder waits, idle, for its remote inputs (an arming that
    // already runs stays). Off: an armed recorder is disarmed.
    SimReply onSol(SimContext& ctx)
    {
        uint32_t v = 0;
        // 0 switches online control on and 1 switches it off; other values are refused.
        if (!ParseHex(ctx.command.args, v) || v > 1) return SimReply::Ng();
        if (v == 0) {
            st.m_online = true;
            onlineLink = ctx.link.id;
        } else {
            st.m_online = false;
            if (armedOrArming()) disarmLocked();
        }
        cv.notify_all();
        return SimReply::Ok();
    }

    // One remote input (see SimRecorder::remoteInput); the stream of a remote arming goes
    // to the data connection of the link that switched online control on.
    bool remoteInputLocked(SimRemoteInput input)
    {
        if (!st.m_online || stopping || !rec.m_running) return false;
        switch (input) {
            case SimRemoteInput::Arm:
                if (armedOrArming()) return false;
                armLocked(onlineLink);
                break;
            case SimRemoteInput::Start:
                if (st.m_recording) return false;
                // A remote start also arms an idle recorder, whereas the "RMT 40" command requires
                // one that is armed.
                if (!armedOrArming()) armLocked(onlineLink);
                st.m_recording = true;  // shown with the armed bit (after an arming delay)
                break;
            case SimRemoteInput::Stop:
                if (!st.m_recording) return false;
                st.m_recording = false;
                break;
            case SimRemoteInput::Disarm:
                if (!armedOrArming()) return false;
                disarmLocked();
                break;
        }
        cv.notify_all();
        return true;
    }

    SimReply onSfn(SimContext& ctx)
    {
        const std::string& a = ctx.command.args;
        // Splits at the last comma, so a name may contain commas: "a,b,1F" gives the name "a,b"
        // and the parameter 0x1F.
        size_t comma = a.rfind(',');
        uint32_t p = 0;
        if (comma == std::string::npos || !ParseHex(std::string_view(a).substr(comma + 1), p))
            return SimReply::Ng();
        st.sfnName = a.substr(0, comma);
        st.sfnParam = p;
        return SimReply::Ok();
    }

    SimReply onSmk()
    {
        if (!st.m_recording || !current) return SimReply::Ng();
        // Only the time is kept; the session turns it into seconds since the recording began when
        // it takes the marks over.
        current->marks.push_back(Clock::now());
        cv.notify_all();
        return SimReply::Ok();
    }

    SimReply onGdi()
    {
        if (st.cardOperation()) return SimReply::Ng();
        int words = st.frameWords();
        // Replies with words per frame, words per block and the rate code: 8 words and 100 frames
        // per block give "8,800," and the code.
        int fpb = st.framesPerBlock();
        return SimReply::Text(std::to_string(words) + "," + std::to_string(words * fpb) + "," +
                              std::to_string(st.acq.rateCode));
    }

    // The recorder's number in the frame hash: configured, else the last number of its
    // address.
    int hashIdLocked() const
    {
        if (st.config.hashId >= 0) return st.config.hashId;
        const std::string& a = rec.m_address;
        const size_t dot = a.find_last_of('.');
        int v = 0;
        // Reads the digits after the last dot: an address ending in .42 gives 42.
        for (size_t i = dot == std::string::npos ? 0 : dot + 1; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
            v = v * 10 + (a[i] - '0');
        return v & 0xFF;
    }

    void armLocked(int linkId)
    {
        if (stopping) return;
        // A new Session for each arming lets an earlier one finish its stream undisturbed, while
        // commands already act on this one.
        auto s = std::make_shared<Session>();
        s->link = linkId;
        if (auto f = rec.m_faults.match(SimFaultEvent::Arm)) {
            if (f->kind == SimFaultKind::NeverArm) s->neverArm = true;
            if (f->kind == SimFaultKind::DropToIdle) s->dropAfter = f->delay;
        }
        // Threads of finished sessions have nothing left to do: join them now.
        for (auto it = sessions.begin(); it != sessions.end();) {
            if ((*it)->done && (*it)->thread.joinable()) {
                (*it)->thread.join();
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        current = s;
        sessions.push_back(s);
        // Without a delay the armed bit is set here and not by the new thread, so a "GST" right
        // after the arming shows it. Setting s->armed with it makes sure that even an immediate
        // disarm is followed by an end block.
        if (!s->neverArm && st.config.armDelay.count() <= 0) {
            st.m_armed = true;
            s->armed = true;
        }
        s->thread = std::thread([this, s] { runSession(s); });
    }

    void disarmLocked()
    {
        // Only flags the session. Its thread sees the flag, finishes the recording and sends the
        // end block on its own, so the command's reply does not wait for the stream.
        if (current) current->disarm = true;
        current = nullptr;
        // The sync group sees the disarm at once, not when the arming's thread gets to it:
        // a stale arming must not start the group's next clock.
        if (syncGroup) syncGroup->disarm(this);
        st.m_armed = false;
        st.m_recording = false;
        cv.notify_all();
    }

    // One arming: the arming delay, then blocks until the disarm, then the end block.
    void runSession(std::shared_ptr<Session> s)
    {
        std::unique_lock lk(st.mutex());
        auto cancelled = [&] { return s->disarm || stopping; };
        if (s->neverArm) {
            // Waits without showing the armed bit until a disarm or stop, and then leaves through
            // the early return below.
            cv.wait(lk, cancelled);
        } else if (st.config.armDelay.count() > 0) {
            cv.wait_until(lk, Clock::now() + st.config.armDelay, cancelled);
        }
        // An earlier arming may still be sending its end block on the same connection.
        cv.wait(lk, [&] {
            if (stopping) return true;
            for (auto& o : sessions)
                if (o != s && !o->done) return false;
            return true;
        });
        // Cancelled before the armed bit was ever shown: nothing was streamed or promised.
        if (stopping || (s->disarm && !s->armed)) {
            s->done = true;
            cv.notify_all();
            return;
        }
        // Disarmed already but seen armed: the loop ends at once and sends the end block.
        if (!s->disarm) st.m_armed = true;
        s->armed = true;
        // Channels, frame layout and rate are taken once and hold for the whole arming; changes
        // made to the state meanwhile count for the next one.
        auto channels = st.enabledChannels();
        const int words = st.frameWords();
        const int fpb = st.framesPerBlock();
        const int rateCode = st.acq.rateCode;
        // An unknown rate code falls back to 1 Hz, which keeps the block time from dividing by
        // zero.
        const double rateHz = SimRateHz(rateCode) > 0 ? SimRateHz(rateCode) : 1.0;
        const bool paced = st.config.paced;
        SimFrameSource src(channels, st.config.pattern, rateHz, hashIdLocked());
        std::shared_ptr<Conn> data;
        if (auto l = linkById(s->link)) data = streamConnLocked(*l);
        SimArmingStats stats;
        stats.link = s->link;
        stats.frameWords = words;
        stats.framesPerBlock = fpb;
        stats.rateCode = rateCode;
        // Set from the start when there is no connection. The arming runs on regardless, so a
        // recording still gets its frames.
        stats.streamFailed = !data;
        armings.push_back(stats);
        s->stats = armings.size() - 1;
        cv.notify_all();

        auto t0 = Clock::now();
        const double speed = st.config.speed > 0.0 ? st.config.speed : 1.0;
        // 100 frames at 1000 Hz with a speed of 2 make a block every 0.05 seconds.
        const auto blockTime = std::chrono::duration<double>(fpb / rateHz / speed);
        uint64_t frame = 0;
        uint64_t block = 0;
        // A sync group's clock starts when its last member is armed; a member armed while
        // it runs joins it at its current block. One armed before starts at frame 0 however
        // late this thread sees the start.
        const std::shared_ptr<SimSyncGroup> group = syncGroup;
        if (group && !s->disarm) {
            group->arm(this);
            std::optional<SimSyncGroup::Start> start;
            // The start is looked for every 2 ms. The wait releases st.mutex(), so commands, among
            // them a disarm, get through.
            while (!cancelled() && !(start = group->start(this)))
                cv.wait_for(lk, std::chrono::milliseconds(2), cancelled);
            if (start) {
                t0 = start->epoch;
                const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
                // A member joining 1.05 seconds after the start with blocks of 0.1 seconds begins
                // at block 10, and its frame number follows from that.
                if (start->joined && elapsed > blockTime.count())
                    block = static_cast<uint64_t>(elapsed / blockTime.count());
                frame = block * static_cast<uint64_t>(fpb);
            }
        }
        std::optional<Clock::time_point> dropAt;
        if (s->dropAfter.count() >= 0) dropAt = t0 + s->dropAfter;
        bool sinkActive = false;
        uint64_t recFrames = 0;
        Clock::time_point recStart;
        std::shared_ptr<SimRecordingSink> sink;
        bool streamStopped = words == 0;  // nothing to stream without channels
        // The configured number of blocks sent: the recorder stays armed and sends nothing more
        // until the disarm, which still ends the stream with its end block.
        bool limitReached = false;
        std::vector<uint8_t> buf;

        for (;;) {
            // Deadlines are counted from t0 and not from the previous block, so a late block does
            // not delay the later ones. Block 0 is due one block time after t0, when its frames
            // would be complete.
            Clock::time_point due;
            if (paced || !data || streamStopped || limitReached)
                due = t0 + std::chrono::duration_cast<Clock::duration>(blockTime * static_cast<double>(block + 1));
            else
                due = Clock::now();
            // Without pacing and with nothing to send the loop would spin, so it ticks every 100
            // ms.
            if (!paced && (!data || streamStopped || limitReached)) due = Clock::now() + std::chrono::milliseconds(100);
            Clock::time_point wakeAt = dropAt ? std::min(due, *dropAt) : due;
            cv.wait_until(lk, wakeAt, cancelled);
            if (stopping) break;
            if (!s->disarm && dropAt && Clock::now() >= *dropAt) {
                // For the current arming this also clears the status bits. An arming that is no
                // longer current must leave the bits of its successor alone.
                if (current == s) disarmLocked();
                else s->disarm = true;
            }
            if (s->disarm) break;
            if (Clock::now() < due) continue;

            // What the block needs is copied while the lock is held, as commands may change it as
            // soon as it is released.
            bool wantRec = st.m_recording;
            auto marks = std::move(s->marks);
            // A moved-from vector has no specified contents; clearing makes it empty for the next
            // marks.
            s->marks.clear();
            SimRecordingInfo info;
            if (wantRec && !sinkActive) {
                sink = st.recordingSink();
                info.requestedName = st.sfnName;
                info.sfnParam = st.sfnParam;
                info.rateCode = rateCode;
                info.channels = channels;
                info.startFrame = frame;
            }
            // Generating, sending and the sink's calls run unlocked, so commands are answered
            // while a send blocks. A disarm during that time is noticed on the next pass.
            lk.unlock();

            if (wantRec && !sinkActive) {
                // The recording begins and ends at block boundaries: recFrames counts its frames
                // from 0, and recStart is the zero point for the marks.
                sinkActive = true;
                recFrames = 0;
                recStart = Clock::now();
                if (sink) sink->begin(info);
            } else if (!wantRec && sinkActive) {
                sinkActive = false;
                if (sink) sink->end();
                sink.reset();
            }
            if (sinkActive && sink)
                for (auto& m : marks)
                    sink->mark(recFrames, std::chrono::duration<double>(m - recStart).count());

            // Frames of this block, shaped by a stream fault.
            std::optional<SimFault> f;
            if (data && !streamStopped && !limitReached) f = rec.m_faults.match(SimFaultEvent::StreamBlock);
            if (f && f->kind == SimFaultKind::Vanish) {
                // From here on commands get no reply and new connections are closed at once, while
                // the existing ones stay open and silent. The session still waits for its disarm.
                vanished = true;
                streamStopped = true;
                ++block;
                lk.lock();
                cv.notify_all();
                continue;
            }
            uint64_t first = frame;
            uint64_t count = static_cast<uint64_t>(fpb);
            if (f) {
                // At frame 100 with 10 frames per block and a count of 3, DuplicateFrames sends 97
                // to 106 and SkipFrames 103 to 112; the next blocks start at 107 and 113.
                // BlockLonger adds the count, or doubles the block without one.
                int64_t n = f->count > 0 ? f->count : 1;
                if (f->kind == SimFaultKind::DuplicateFrames)
                    first = first >= static_cast<uint64_t>(n) ? first - static_cast<uint64_t>(n) : 0;
                if (f->kind == SimFaultKind::SkipFrames) first += static_cast<uint64_t>(n);
                if (f->kind == SimFaultKind::BlockLonger)
                    count += f->count > 0 ? static_cast<uint64_t>(f->count) : count;
            }
            buf.clear();
            // Room for the length in front; the frames are appended after it and the length is
            // filled in once known.
            buf.resize(4);
            src.generate(first, count, buf);
            const size_t payload = buf.size() - 4;
            // Added after payload was measured, so the odd byte goes to the client but not to the
            // recording sink.
            if (f && f->kind == SimFaultKind::OddLength) buf.push_back(0xEE);
            uint32_t len = static_cast<uint32_t>(buf.size() - 4);
            if (f && f->kind == SimFaultKind::HugeLength)
                len = f->count > 0 ? static_cast<uint32_t>(f->count) : 0x7FFFFFFFu;
            // The length goes out with its lowest byte first: 300, or 0x12C, becomes 2C 01 00 00.
            for (int i = 0; i < 4; ++i) buf[static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));

            bool sentWhole = false;
            bool failed = false;
            bool endWithoutDisarm = false;
            int closeHow = 1;  // FIN; the counters are updated before the client sees the close
            if (data && !streamStopped && !limitReached) {
                // Only a filler value when there is no fault; the branches test f as well.
                SimFaultKind k = f ? f->kind : SimFaultKind::ReplyNg;
                if (f && k == SimFaultKind::HugeLength) {
                    // Sends the false length alone and then nothing more, which leaves the client
                    // waiting for data.
                    failed = !data->send(buf.data(), 4);
                    streamStopped = true;
                } else if (f && (k == SimFaultKind::TruncateThenFin || k == SimFaultKind::TruncateThenRst)) {
                    // The prefix announces the full length but half the payload follows: for 200
                    // bytes, 104 go out with the prefix. The connection is then closed by FIN or
                    // RST.
                    data->send(buf.data(), 4 + payload / 2);
                    closeHow = k == SimFaultKind::TruncateThenRst ? 2 : 1;
                    failed = true;
                } else if (f && k == SimFaultKind::StallMid) {
                    size_t half = 4 + payload / 2;
                    // The second half follows after the delay, so the client gets an intact block
                    // with a gap inside. A stop during the delay counts as a failure.
                    failed = !data->send(buf.data(), half) || !sleepFor(f->delay) ||
                             !data->send(buf.data() + half, buf.size() - half);
                    sentWhole = !failed;
                } else {
                    if (f && k == SimFaultKind::StallBefore && !sleepFor(f->delay)) failed = true;
                    if (!failed) failed = !data->send(buf.data(), buf.size());
                    sentWhole = !failed;
                }
                // The end block goes after the counters below: the client may see the
                // stream's end as soon as it is sent.
                if (sentWhole && f && k == SimFaultKind::EndBlockWithoutDisarm) {
                    endWithoutDisarm = true;
                    streamStopped = true;
                }
            }
            // The recording gets its frames whether or not they reached the client.
            if (sinkActive && sink) {
                sink->frames(buf.data() + 4, payload, count);
                recFrames += count;
            }
            frame = first + count;
            ++block;
            if (st.config.blockLimit > 0 && block >= st.config.blockLimit) limitReached = true;

            lk.lock();
            // Looked up again after each relock: while the lock was released another session may
            // have added an entry and moved the vector.
            SimArmingStats& a = armings[s->stats];
            if (sentWhole) {
                a.frames += count;
                a.blocks += 1;
                a.bytes += len;
            }
            // Only the stream ends. The recorder stays armed, and the connection's own thread does
            // the closing.
            if (failed) {
                a.streamFailed = true;
                if (data) data->requestClose(closeHow);
                data = nullptr;
            }
            if (endWithoutDisarm && data) {
                lk.unlock();
                // A length of zero with no payload is the end block.
                uint32_t zero = 0;
                const bool sent = data->send(&zero, 4);
                lk.lock();
                if (sent) armings[s->stats].endBlockSent = true;
            }
            cv.notify_all();
        }

        // Disarmed (or stopping): finish the recording, then the end block.
        if (group) group->disarm(this);
        lk.unlock();
        if (sinkActive && sink) sink->end();
        // Any fault matched at the disarm suppresses the end block.
        bool noEnd = rec.m_faults.match(SimFaultEvent::Disarm).has_value();
        bool endSent = false;
        if (data && !streamStopped && !noEnd && !stopping) {
            uint32_t zero = 0;
            endSent = data->send(&zero, 4);
        }
        lk.lock();
        SimArmingStats& a = armings[s->stats];
        if (endSent) a.endBlockSent = true;
        a.finished = true;
        // Set after the last send: the next session waits for it before it streams, so two armings
        // do not mix their blocks on one connection.
        s->done = true;
        cv.notify_all();
    }
};

// -------------------------------------------------------------------- SimRecorder

SimRecorderConfig SimRecorder::DefaultConfig()
{
    SimRecorderConfig c;
    c.slots = SimRecorderConfig::DefaultCardSet();
    return c;
}

SimRecorder::SimRecorder(std::string address, SimRecorderConfig cfg)
    : m_address(std::move(address)), m_state(std::move(cfg)), m_impl(std::make_unique<Impl>(*this)) {
    m_state.address = m_address;
    // Installed last because the callback uses m_impl; onPlanChanged ignores calls until the
    // recorder runs.
    m_faults.setOnChange([this] { m_impl->onPlanChanged(); });
}

SimRecorder::~SimRecorder()
{
    stop();
    // Removed before the members are destroyed, so that a late change of the plan does not reach a
    // dead Impl.
    m_faults.setOnChange({});
}

void SimRecorder::start()
{
    if (m_running) return;
    Impl& d = *m_impl;
    std::string err;
    d.stopping = false;
    d.vanished = false;
    if (::pipe2(d.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(d.stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    d.cmdListen = MakeListener(m_address, kSimCommandPort, &err);
    if (d.cmdListen < 0) {
        // A failed start gives back all it opened, so that start can be tried again.
        for (int* p : {d.wakePipe, d.stopPipe}) {
            ::close(p[0]);
            ::close(p[1]);
            p[0] = p[1] = -1;
        }
        throw std::runtime_error(err);
    }
    if (d.wantDataListener()) {
        // Opened here and not left to the acceptor, because here a port that cannot be bound is
        // reported to the caller.
        d.dataListen = MakeListener(m_address, kSimDataPort, &err);
        if (d.dataListen < 0) {
            ::close(d.cmdListen);
            d.cmdListen = -1;
            for (int* p : {d.wakePipe, d.stopPipe}) {
                ::close(p[0]);
                ::close(p[1]);
                p[0] = p[1] = -1;
            }
            throw std::runtime_error(err);
        }
    }
    {
        std::lock_guard lk(m_state.mutex());
        // Hooks and the sync group come before the acceptor thread, so no command can arrive ahead
        // of them.
        SimCommandRegistry::Global().runStartHooks(m_state);
        if (!m_state.config.syncGroup.empty()) {
            d.syncGroup = SimSyncGroup::Get(m_state.config.syncGroup);
            d.syncGroup->join(&d);
        }
    }
    d.acceptor = std::thread([&d] {
        // Stored by the thread itself before it does anything else, so onPlanChanged recognises it
        // from the first fault match on.
        d.acceptorId = std::this_thread::get_id();
        d.runAcceptor();
    });
    m_running = true;
}

void SimRecorder::stop()
{
    if (!m_running) return;
    Impl& d = *m_impl;
    // Raised before the wake-ups, so each thread that wakes finds it set.
    d.stopping = true;
    {
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(d.stopPipe[1], &c, 1);
    }
    {
        // Notifying under the mutex closes the gap between a session's test of its condition and
        // its sleep, where the signal would be lost.
        std::lock_guard lk(m_state.mutex());
        d.cv.notify_all();
    }
    d.genCv.notify_all();
    // The acceptor goes first: after it no listener is opened any more. A link thread still in
    // acceptPending finds stopping set.
    if (d.acceptor.joinable()) d.acceptor.join();
    {
        std::lock_guard lk(d.acceptMutex);
        if (d.cmdListen >= 0) ::close(d.cmdListen);
        if (d.dataListen >= 0) ::close(d.dataListen);
        d.cmdListen = d.dataListen = -1;
        d.dataListenShut = false;
    }
    std::vector<std::shared_ptr<Impl::Link>> links;
    std::vector<std::shared_ptr<Impl::DataConn>> datas;
    std::vector<std::shared_ptr<Impl::Session>> sessions;
    {
        std::lock_guard lk(m_state.mutex());
        // The lists are copied so that the joins can run without the mutex; the threads need it to
        // finish.
        links = d.links;
        datas = d.datas;
        sessions = d.sessions;
        d.cv.notify_all();
    }
    // Breaks off sends and receives that are blocked and would keep the joins waiting.
    for (auto& l : links) l->cmd->shutdownBoth();
    for (auto& dc : datas) dc->conn->shutdownBoth();
    for (auto& s : sessions)
        if (s->thread.joinable()) s->thread.join();
    for (auto& l : links)
        if (l->thread.joinable()) l->thread.join();
    for (auto& dc : datas)
        if (dc->thread.joinable()) dc->thread.join();
    {
        std::lock_guard lk(m_state.mutex());
        // The log, the arming statistics and the link counter are kept, so they can be read after
        // the stop and carry on in the next run.
        d.links.clear();
        d.datas.clear();
        d.sessions.clear();
        d.current = nullptr;
        d.statusScript.clear();
        m_state.m_armed = false;
        m_state.m_recording = false;
        m_state.m_online = false;
        if (d.syncGroup) d.syncGroup->leave(&d);
        d.syncGroup.reset();
    }
    // Closed only now that the threads polling these pipes have ended; earlier, the descriptor
    // numbers could be reused under them.
    for (int* p : {d.wakePipe, d.stopPipe}) {
        ::close(p[0]);
        ::close(p[1]);
        p[0] = p[1] = -1;
    }
    m_running = false;
}

void SimRecorder::setMaxLinks(int n)
{
    std::lock_guard lk(m_state.mutex());
    // Counts for later connections; links already open stay, even above the new limit.
    m_state.config.maxLinks = n;
}

void SimRecorder::setArmDelay(std::chrono::milliseconds d)
{
    std::lock_guard lk(m_state.mutex());
    m_state.config.armDelay = d;
}

void SimRecorder::setPaced(bool paced)
{
    std::lock_guard lk(m_state.mutex());
    // Read once per arming, so one already streaming keeps its pace.
    m_state.config.paced = paced;
}

void SimRecorder::setPattern(SimPattern p)
{
    std::lock_guard lk(m_state.mutex());
    m_state.config.pattern = p;
}

void SimRecorder::setCardSet(std::vector<SimSlot> slots)
{
    std::lock_guard lk(m_state.mutex());
    m_state.config.slots = std::move(slots);
}

void SimRecorder::setHandler(std::string verb, SimHandler h)
{
    std::lock_guard lk(m_state.mutex());
    if (h)
        m_impl->localHandlers[std::move(verb)] = std::move(h);
    else
        m_impl->localHandlers.erase(verb);
}

bool SimRecorder::remoteInput(SimRemoteInput input)
{
    std::lock_guard lk(m_state.mutex());
    return m_impl->remoteInputLocked(input);
}

std::vector<SimLogEntry> SimRecorder::log() const
{
    std::lock_guard lk(m_state.mutex());
    return m_impl->log;
}

std::vector<SimLogEntry> SimRecorder::log(int link) const
{
    std::lock_guard lk(m_state.mutex());
    std::vector<SimLogEntry> out;
    for (const auto& e : m_impl->log)
        if (e.link == link) out.push_back(e);
    return out;
}

std::vector<std::string> SimRecorder::commands(int link) const
{
    std::lock_guard lk(m_state.mutex());
    std::vector<std::string> out;
    // Link ids start at 1, so 0 is free to mean all links.
    for (const auto& e : m_impl->log)
        if (link == 0 || e.link == link) out.push_back(e.command);
    return out;
}

void SimRecorder::clearLog()
{
    std::lock_guard lk(m_state.mutex());
    m_impl->log.clear();
}

std::vector<SimArmingStats> SimRecorder::armings() const
{
    std::lock_guard lk(m_state.mutex());
    return m_impl->armings;
}

uint32_t SimRecorder::statusWord() const
{
    std::lock_guard lk(m_state.mutex());
    return m_state.statusWord();
}

int SimRecorder::linkCount() const
{
    std::lock_guard lk(m_state.mutex());
    int n = 0;
    for (auto& l : m_impl->links)
        if (l->open) ++n;
    return n;
}

int SimRecorder::totalLinks() const
{
    std::lock_guard lk(m_state.mutex());
    // A connection refused for exceeding the limit gets no id and is not counted.
    return m_impl->nextLinkId - 1;
}

int SimRecorder::dataConnections() const
{
    std::lock_guard lk(m_state.mutex());
    return m_impl->dataAccepted;
}

bool SimRecorder::dataPortListening() const
{
    // The listener belongs to acceptMutex, not to the state's mutex that the other getters take.
    std::lock_guard lk(m_impl->acceptMutex);
    return m_impl->dataListen >= 0 && !m_impl->dataListenShut;
}

bool SimRecorder::isPaired(int link) const
{
    std::lock_guard lk(m_state.mutex());
    for (auto& l : m_impl->links)
        if (l->info.id == link) return l->data != nullptr;
    return false;
}

bool SimRecorder::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const
{
    auto end = Clock::now() + timeout;
    for (;;) {
        // Called without any lock held, so the condition may use the locking getters. It is tested
        // at least once, even with a zero timeout, and then about every 2 ms.
        if (pred()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace qvsim
