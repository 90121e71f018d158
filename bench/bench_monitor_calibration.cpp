// The live calibration worker armed on a recorder that sends nothing, against a baseline
// measured in the same run:
//
//   BM_SpinPoll          a thread that polls the waiting count and a stop flag without
//                        waiting, for 1 s (what a worker that never sleeps costs)
//   BM_CalWorkerIdle     StartArmed's worker on a scripted library with no data, for 10 s
//
// Both report the process's CPU time / wall time while the main thread sleeps
// (cpu_per_wall); the closing lines print both, the worker's against its goal (at most
// 0.02 of a core).
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/logic/CExecCalThreadInfo.h"
#include "app/logic/CalChannelStat.h"
#include "model/CChCnd.h"
#include "model/CRecCnd.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "tests/app/CalTestCond.h"

namespace {

double ProcessCpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const SKbtApi& QuietApi()
{
    static SKbtApi api = [] {
        SKbtApi a = RealKbtApi();
        a.GotoArmed = [](QvHandle, std::uint32_t) { return 1; };
        a.StopArmed = [](QvHandle) { return 1; };
        a.GetRealDataCount = [](QvHandle) { return 0; };
        return a;
    }();
    return api;
}

// CPU / wall of the process over `seconds` while the main thread sleeps.
double Measure(double seconds)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return (ProcessCpuSeconds() - cpu0) / wall;
}

void BM_SpinPoll(benchmark::State& state)
{
    const SKbtApi* previous = SetKbtApi(&QuietApi());
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread spin([&] {
            while (!stop.load()) benchmark::DoNotOptimize(Kbt().GetRealDataCount(1));
        });
        const double share = Measure(1.0);
        state.counters["cpu_per_wall"] = share;
        benchpairs::ReportValue("calworker.spin", "a spinning poll (the reference), share of a core", share);
        stop = true;
        spin.join();
    }
    SetKbtApi(previous);
}
BENCHMARK(BM_SpinPoll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalWorkerIdle(benchmark::State& state)
{
    const SKbtApi* previous = SetKbtApi(&QuietApi());
    SCalTestCond c(12, 1, "10V");
    c.cnd.RATE = "10kHz";
    CRecCnd& cnd = c.cnd;
    std::vector<CChCnd*>& channels = c.channels;
    InitCalTable(cnd, channels);
    for (auto _ : state) {
        std::unique_ptr<CExecCalThreadInfo> info;
        if (StartArmed(info, 1, cnd, channels, {}) != 1) {
            state.SkipWithError("not armed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double share = Measure(10.0);
        state.counters["cpu_per_wall"] = share;
        benchpairs::ReportValue("calworker.idle", "calibration worker armed without data, share of a core", share,
                                benchpairs::AtMost(0.02));
        info->StopThread();
    }
    ClearCalTable();
    SetKbtApi(previous);
}
BENCHMARK(BM_CalWorkerIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
