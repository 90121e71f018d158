// The external-input worker over the stand-in USB input library (built in the test tree),
// reading every 500 ms as the program does:
//
//   BM_ExtInputWorker   10 s of a running worker (after its start): the process's CPU
//                       time / wall, the main thread asleep meanwhile
//   BM_ExtInputBusy     2 s of the same worker reading without a pause (period 0): the
//                       baseline of a worker that never waits, about one core
//
// The closing lines print both figures and their ratio.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/logic/CExtInputWorker.h"

namespace {

double ProcessCpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunWorker(benchmark::State& state, std::chrono::milliseconds period, std::chrono::seconds span)
{
#ifdef QV_FAKE_USB_LIB
    for (auto _ : state) {
        std::atomic<long> posts{0};
        CExtInputWorker worker(QV_FAKE_USB_LIB, period, [&posts](ExtInputAction) { ++posts; });
        worker.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(span);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_per_wall"] = (ProcessCpuSeconds() - cpu0) / wall;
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("cpu_per_wall");
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                m_Values[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double idle = m_Values.count("BM_ExtInputWorker") ? m_Values["BM_ExtInputWorker"] : -1.0;
        const double busy = m_Values.count("BM_ExtInputBusy") ? m_Values["BM_ExtInputBusy"] : -1.0;
        std::printf("\nExternal-input worker, CPU / wall: %.5f (limit 0.02)\n", idle);
        if (busy > 0 && idle >= 0)
            std::printf("  against a worker that never waits: %.3f, ratio %.5f\n", busy, idle / busy);
    }

private:
    std::map<std::string, double> m_Values;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
