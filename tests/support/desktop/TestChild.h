// A child process of a test (a display server, a window manager, the program under test),
// ended and reaped when the object goes, and killed with the test when the test dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

class CTestChild {
public:
    CTestChild() = default;
    CTestChild(const CTestChild&) = delete;
    CTestChild& operator=(const CTestChild&) = delete;
    ~CTestChild() { Kill(); }

    // argv[0] is the program's path; env entries "NAME=value" are set (an empty value
    // unsets NAME); keepFd stays open in the child. Its output goes to /dev/null, its
    // stderr to errPath when one is given (appended).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int keepFd = -1,
               const std::string& errPath = {});
    // Waits for the child's end; its exit code, nothing when it did not end in time.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not ended within 3 s.
    void Kill();
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace qvtest
