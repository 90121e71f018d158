// Runs a file operation in a child process that is killed (SIGKILL) just before its n-th
// file step (model/FileFault.h), to see what a kill at that moment leaves on disk.
//
//   for (int n = 1;; ++n) {
//       const auto r = killstep::RunKilledBefore(n, [&] { return DoTheSave(); });
//       RecoverFolder(dir);               // what the next run does
//       ... the old or the new files, nothing else ...
//       if (r == killstep::EOutcome::Completed) break;
//   }
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "model/FileFault.h"

namespace killstep {

enum class EOutcome { Killed, Completed, Failed };

// The child runs op with a hook that kills it before step n (1-based); Completed when op
// returned true before reaching step n, Failed when it returned false or the child ended
// otherwise.
inline EOutcome RunKilledBefore(int n, const std::function<bool()>& op)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return EOutcome::Failed;
    }
    if (child == 0) {
        ::alarm(20);  // never hang a test
        int steps = 0;
        SetFileFaultHook([&](EFileStep, const std::string&) {
            if (++steps == n) ::kill(::getpid(), SIGKILL);
            return 0;
        });
        const bool ok = op();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid failed";
            return EOutcome::Failed;
        }
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return EOutcome::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return EOutcome::Completed;
    return EOutcome::Failed;
}

// Runs op killed before step 1, 2, ... until it completes; after each run check(n, outcome)
// looks at what is left (and puts the starting files back for the next run). Returns the
// number of kills.
inline int ForEachKillPoint(const std::function<bool()>& op, const std::function<void(int, EOutcome)>& check,
                            int maxSteps = 400)
{
    for (int n = 1; n <= maxSteps; ++n) {
        const EOutcome r = RunKilledBefore(n, op);
        check(n, r);
        if (r != EOutcome::Killed) return n - 1;
    }
    ADD_FAILURE() << "the operation did not end within " << maxSteps << " file steps";
    return maxSteps;
}

} // namespace killstep
