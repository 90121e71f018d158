// The external-input worker over the stand-in USB input library (built in the test tree),
// reading every 500 ms as the program does:
//
//   BM_ExtInputWorker   10 s of a running worker (after its start). cpu_per_wall: the
//                       worker thread's CPU time / wall, the thread's CPU clock sampled by
//                       the stand-in at each read; process_cpu_per_wall: the whole
//                       process's, the main thread asleep meanwhile
//   BM_ExtInputBusy     2 s of the same worker reading without a pause (period 0): the
//                       baseline of a worker that never waits (one core when it gets one)
//
// The closing lines print both figures, the worker's against its goal (at most 0.02).
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/logic/CExtInputWorker.h"
#include "tests/support/TestPaths.h"

namespace {

double ProcessCpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

#ifdef QV_FAKE_USB_LIB
// The stand-in's controls, from the same copy the worker loads.
struct FakeControls {
    FakeControls() : handle(::dlopen(QV_FAKE_USB_LIB, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle) return;
        readerCpuNs = reinterpret_cast<long long (*)()>(::dlsym(handle, "FakeTusbs_ReaderCpuNs"));
        count = reinterpret_cast<long (*)(int)>(::dlsym(handle, "FakeTusbs_Count"));
    }
    ~FakeControls()
    {
        if (handle) ::dlclose(handle);
    }
    bool Ok() const { return readerCpuNs && count; }
    // Waits for the next read; the reader's CPU time then (seconds).
    double NextReadCpu() const
    {
        const long n = count(1);
        while (count(1) == n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return readerCpuNs() / 1e9;
    }
    void* handle = nullptr;
    long long (*readerCpuNs)() = nullptr;
    long (*count)(int) = nullptr;
};
#endif

void RunWorker(benchmark::State& state, std::chrono::milliseconds period, std::chrono::seconds span)
{
#ifdef QV_FAKE_USB_LIB
    FakeControls fake;
    if (!fake.Ok()) {
        state.SkipWithError("the stand-in USB input library does not load");
        return;
    }
    for (auto _ : state) {
        std::atomic<long> posts{0};
        CExtInputWorker worker(QV_FAKE_USB_LIB, period, [&posts](ExtInputAction) { ++posts; });
        worker.Start();
        const double thread0 = fake.NextReadCpu();
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(span);
        const double thread1 = fake.NextReadCpu();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["process_cpu_per_wall"] = (ProcessCpuSeconds() - cpu0) / wall;
        state.counters["cpu_per_wall"] = (thread1 - thread0) / wall;
        if (period.count() > 0)
            benchpairs::ReportValue("extinput.idle", "external-input worker reading every 500 ms, thread's share of a core",
                                    (thread1 - thread0) / wall, benchpairs::AtMost(0.02));
        else
            benchpairs::ReportValue("extinput.busy", "external-input worker that never waits (the reference), share of a core",
                                    (thread1 - thread0) / wall);
        worker.Stop();
        if (worker.GetEnd() != ExtInputEnd::Stopped) state.SkipWithError("the worker did not run");
    }
#else
    (void)period;
    (void)span;
    state.SkipWithError("built without the stand-in USB input library");
#endif
}

void BM_ExtInputWorker(benchmark::State& state)
{
    RunWorker(state, CExtInputWorker::kPollPeriod, std::chrono::seconds(10));
}
BENCHMARK(BM_ExtInputWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtInputBusy(benchmark::State& state) { RunWorker(state, std::chrono::milliseconds(0), std::chrono::seconds(2)); }
BENCHMARK(BM_ExtInputBusy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
