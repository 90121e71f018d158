#include "tests/support/gui/StderrWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <regex>
#include <thread>

namespace guitest {

namespace {

// A line that only this watch writes: everything before it has been read.
constexpr char kMark[] = "\x1fqv-stderr-mark ";

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

bool IsToolkitWarning(const std::string& line)
{
    // GLib's log lines: "(prog:pid): Gtk-CRITICAL **: time: text", "** (prog:pid): WARNING **: ...".
    static const std::regex glib(R"((^|[ -])(WARNING|CRITICAL|ERROR) \*\*)");
    // wx's log target: "time: Warning: text", "time: Error: text".
    static const std::regex wx(R"((^|: )(Warning|Error): )");
    return std::regex_search(line, glib) || std::regex_search(line, wx) ||
           line.find("wx assertion failed") != std::string::npos;
}

bool CStderrWatch::Start()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    if (m_saved < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (m_saved >= 0)
            ::close(m_saved);
        m_saved = -1;
        return false;
    }
    ::close(fds[1]);
    m_read = fds[0];
    // Children started by the tests inherit stderr (the pipe), not the reading end.
    ::fcntl(m_read, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_saved, F_SETFD, FD_CLOEXEC);
    // Detached: a child that outlives the program may hold the pipe open.
    std::thread([this] { Read(); }).detach();
    return true;
}

void CStderrWatch::Stop()
{
    if (m_saved < 0)
        return;
    Take();
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
}

std::vector<std::string> CStderrWatch::Take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_saved >= 0) {
        std::fflush(stderr);
        const std::uint64_t mark = ++m_marksSent;
        const std::string line = kMark + std::to_string(mark) + "\n";
        lock.unlock();
        WriteAll(STDERR_FILENO, line.data(), line.size());
        lock.lock();
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_marksSeen >= mark; });
    }
    std::vector<std::string> out;
    out.swap(m_warnings);
    return out;
}

void CStderrWatch::Read()
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_read, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos;) {
            const std::size_t mark = pending.find(kMark, start);
            if (mark < nl) {
                // A mark written after a piece of a line: the piece goes on with what follows.
                const std::string number = pending.substr(mark + sizeof kMark - 1, nl - mark - (sizeof kMark - 1));
                pending.erase(mark, nl - mark + 1);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_marksSeen = std::max<std::uint64_t>(m_marksSeen, std::strtoull(number.c_str(), nullptr, 10));
                m_changed.notify_all();
                continue;
            }
            const std::string line = pending.substr(start, nl - start);
            WriteAll(m_saved, pending.data() + start, nl - start + 1);
            if (IsToolkitWarning(line)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_warnings.push_back(line);
            }
            start = nl + 1;
        }
        pending.erase(0, start);
        // A long piece without a line end is passed on as it is.
        if (pending.size() > 65536) {
            WriteAll(m_saved, pending.data(), pending.size());
            pending.clear();
        }
    }
}

} // namespace guitest
