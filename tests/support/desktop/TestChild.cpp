/*
 * Forks and executes a program with a chosen environment and redirected output, then reaps it by
 * polling. Start stores the pid in m_pid, which the other methods share: above zero means a child
 * not yet reaped. Wait and Kill set it back to -1 once the child is gone.
 */
#include "tests/support/desktop/TestChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace qvtest {

bool CTestChild::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd,
                       const std::string& errPath)
{
    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        // The child goes with the test, also when the test itself is ended.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // Opened after the /dev/null redirect, so stderr stays there if this open fails.
        if (!errPath.empty()) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
        }
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                ::close(fd);
        // The pointers refer to argv's strings, and execv needs the closing null; it returns only
        // on failure, which Wait later reports as 127.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return true;
}

std::optional<int> CTestChild::Wait(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Once reaped, the number may go to another process, so Kill must not signal it.
            m_pid = -1;
            // A child ended by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Checked after waitpid, so a zero timeout still looks once.
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void CTestChild::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    if (!Wait(std::chrono::seconds(3))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

} // namespace qvtest
