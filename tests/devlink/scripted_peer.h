// Scripted loopback peers for the socket and link tests: a listener on one 127.0.0.x address
// whose accepted connections are handed to a test-supplied script on a thread of their own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testpeer {

// Lets a test play the recorder's side of a TCP connection down to single bytes and abrupt closes.
// A listener accepts connections and gives each to a script on a worker thread; fake_recorder
// joins two listeners, one that logs and answers commands and one for data. The send and read
// helpers return false once the connection fails, which lets a script end. Scripts run beside the
// test and beside each other, so data they share needs a lock. Stopping shuts the sockets down to
// wake blocked scripts, then joins their threads.
inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline bool send_all(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the test process.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}
inline bool send_text(int fd, const std::string& s) { return send_all(fd, s.data(), s.size()); }
// Sends the terminating NUL too: c_str() guarantees one after the last character, and size() + 1
// includes it.
inline bool send_reply(int fd, const std::string& s) { return send_all(fd, s.c_str(), s.size() + 1); }

// Sends the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
inline bool send_u32le(int fd, uint32_t v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return send_all(fd, b, 4);
}

// Reads up to the next NUL (false when the connection ends first or nothing comes in time).
inline bool read_command(int fd, std::string& out, int timeout_ms = 10000)
{
    out.clear();
    for (;;) {
        // The timeout starts anew for each byte, so it limits the silence between bytes and not
        // the time for a whole command.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0)
            return false;
        char c;
        // Reading single bytes leaves whatever follows the NUL in the socket for the next call.
        // When the read fails, out keeps the part received so far.
        ssize_t r = ::recv(fd, &c, 1, 0);
        if (r <= 0)
            return false;
        if (c == '\0')
            return true;
        out += c;
    }
}

// Closes with an RST instead of a FIN.
inline void reset_close(int fd)
{
    // Linger switched on with a time of 0 makes close drop unsent data and reset the connection.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// A listener on address:port (port 0: a free port). Each accepted connection runs script(fd)
// on its own thread; the connection is closed when the script returns (unless it set fd to -1).
class listener {
public:
    using script = std::function<void(int& fd)>;

    listener(const std::string& address, int port, script s) : fn(std::move(s))
    {
        lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        // The destructor does not run when a constructor throws, so the socket is closed by hand
        // on this path. No thread exists yet.
        if (::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(lfd, 8) != 0) {
            ::close(lfd);
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        }
        // With port 0 the system picks the port, and the real number has to be read back from the
        // socket.
        socklen_t len = sizeof sa;
        ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
        bound_port = ntohs(sa.sin_port);
        // Started last, because run() uses the listening socket at once.
        acceptor = std::thread([this] { run(); });
    }

    ~listener() { stop(); }

    void stop()
    {
        // The first call does the work; a later one, such as the destructor's after an explicit
        // stop(), returns at once.
        if (stopping.exchange(true))
            return;
        ::shutdown(lfd, SHUT_RDWR);
        // Only the acceptor thread adds to workers and open_fds, so after this join both stop
        // growing and can be walked to the end.
        if (acceptor.joinable())
            acceptor.join();
        ::close(lfd);
        {
            std::lock_guard<std::mutex> g(m);
            for (int fd : open_fds)
                ::shutdown(fd, SHUT_RDWR);
        }
        // The lock must be released before this loop: each worker takes m when its script ends,
        // and joining with m held would deadlock.
        for (auto& t : workers)
            if (t.joinable())
                t.join();
    }

    int port() const { return bound_port; }
    int accepted() const { return accepted_count.load(); }

private:
    void run()
    {
        for (;;) {
            pollfd p{lfd, POLLIN, 0};
            // The 100 ms limit makes the loop look at stopping regularly even when nobody
            // connects.
            int r = ::poll(&p, 1, 100);
            if (stopping.load())
                return;
            if (r <= 0)
                continue;
            int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping.load())
                    return;
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            accepted_count.fetch_add(1);
            {
                std::lock_guard<std::mutex> g(m);
                open_fds.push_back(fd);
            }
            workers.emplace_back([this, fd]() mutable {
                // The script may set its copy to -1 after closing the socket itself, while fd
                // keeps the number needed to find the entry in open_fds.
                int own = fd;
                fn(own);
                std::lock_guard<std::mutex> g(m);
                // The entry is cleared before the close and under the same lock, so stop() cannot
                // shut down a descriptor number that the system has since given to another socket.
                for (auto& f : open_fds)
                    if (f == fd)
                        f = -1;
                if (own >= 0)
                    ::close(own);
            });
        }
    }

    script fn;
    int lfd = -1;
    int bound_port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted_count{0};
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex m;
    std::vector<int> open_fds;
};

// A tiny scripted recorder on address:11111 and address:11112. reply(cmd) decides the bytes
// sent back for each command (including the NUL; an empty string sends nothing); the data
// script runs on the data connection.
class fake_recorder {
public:
    using reply_fn = std::function<std::string(const std::string& cmd)>;
    using data_fn = std::function<void(int& fd)>;

    fake_recorder(const std::string& address, reply_fn r, data_fn d = nullptr)
        : replies(std::move(r)), data_script(std::move(d)),
          cmd(address, 11111, [this](int& fd) { serve(fd); }),
          dat(address, 11112, [this](int& fd) {
              // Without a data script the connection stays open and its input is discarded until
              // the other side closes or the listener stops.
              if (data_script)
                  data_script(fd);
              else
                  hold(fd);
          })
    {
    }

    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> g(m);
        return log;
    }
    int command_connections() const { return cmd.accepted(); }
    int data_connections() const { return dat.accepted(); }
    void stop()
    {
        cmd.stop();
        dat.stop();
    }

    // Adds the NUL as a real character, so that send_text, which goes by size(), sends it.
    static std::string nul(const std::string& s) { return s + std::string(1, '\0'); }

private:
    void serve(int& fd)
    {
        std::string c;
        while (read_command(fd, c, 60000)) {
            {
                // Logged before the answer is sent, so a client that has its reply finds the
                // command in the log. The lock ends before replies() runs, which may therefore
                // call commands() itself.
                std::lock_guard<std::mutex> g(m);
                log.push_back(c);
            }
            std::string out = replies(c);
            if (out == "<close>")
                return;
            if (out == "<reset>") {
                reset_close(fd);
                // Tells the listener that the socket is already closed, so it does not close the
                // number a second time.
                fd = -1;
                return;
            }
            // An empty answer leaves the connection open and waits for the next command, which
            // lets a test play a recorder that stays silent.
            if (!out.empty() && !send_text(fd, out))
                return;
        }
    }
    static void hold(int& fd)
    {
        char b[256];
        while (::recv(fd, b, sizeof b, 0) > 0) {
        }
    }

    reply_fn replies;
    data_fn data_script;
    mutable std::mutex m;
    std::vector<std::string> log;
    // The listeners come last so that their threads start after the log, mutex and scripts exist.
    // Members are destroyed in reverse order, so the threads are joined before those go away.
    listener cmd;
    listener dat;
};

} // namespace testpeer
