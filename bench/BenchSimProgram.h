// What the 256-kHz recording benchmarks share: a scratch folder on a disk with enough room,
// the simulator program as a child process (one recorder of 64 voltage channels in eight
// cards, frame-hash pattern), the run length and the program's CPU time. The program
// that includes it defines QV_SIM_PROGRAM (the simulator's path).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "bench/BenchDisk.h"

namespace benchsim {

// A new folder below the benchmarks' folder (BenchDisk.h) named after the run; empty (and
// nothing left behind) when it is not on a disk or less than 4 GB are free there, after
// saying so.
inline std::filesystem::path ScratchFolder(const std::string& name)
{
    return benchdisk::NewDiskFolder(name, 4ull << 30);
}

// Starts the simulator program on address with 64 channels at 10 V (its configuration
// written into dir); the frame-hash words cover each channel's full scale. The child's
// process id.
inline pid_t StartSimulator(const std::filesystem::path& dir, const char* address)
{
    const std::filesystem::path config = dir / "sim.json";
    {
        std::ofstream f(config);
        f << "{\"pattern\": \"framehash\", \"slots\": [";
        // Voltage cards with their ranges: every channel at 10 V, so the pattern's words
        // span each channel's whole scale.
        for (int s = 1; s <= 8; ++s)
            f << (s > 1 ? "," : "")
              << "{\"type\": 1, \"ranges\": [\"10V\", \"5V\", \"2V\", \"1V\"], \"filters\": [\"OFF\", \"1kHz\"],"
                 " \"channelCount\": 8}";
        f << "]}";
    }
    const pid_t sim = ::fork();
    if (sim == 0) {
        ::execl(QV_SIM_PROGRAM, QV_SIM_PROGRAM, "--first", address, "--config", config.c_str(), "--no-udp",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    return sim;
}

inline void StopSimulator(pid_t sim)
{
    if (sim <= 0)
        return;
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
}

// QV_BENCH_SECONDS, or fallback when unset or not a positive number.
inline int Seconds(int fallback)
{
    const char* s = std::getenv("QV_BENCH_SECONDS");
    const int n = s ? std::atoi(s) : fallback;
    return n > 0 ? n : fallback;
}

// CPU time of the whole program (all threads), in seconds.
inline double ProcessCpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace benchsim
