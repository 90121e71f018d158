// Monitor buffers of the acquisition path.
//
//   BM_Add/<channels>          CCpsBuf_double::Add, one row per item, against
//   BM_Memcpy/<channels>       one memcpy of the same row (8 bytes per value), same run;
//   BM_TransferBatch/<rate>    CMyCpsBuf_double::TransferTo of the cells that 100 ms of rows
//                              fill at that rate (64 values, 1920-pixel screen, 10 s chart);
//   BM_UpdateMonitorData/<rate> the document's UpdateMonitorData (compression lock taken,
//                              cells moved into the monitor buffer, lock released) while a
//                              second thread adds rows at the real rate; p50/p99/max of the
//                              time the call holds the compression lock.
// The closing lines print Add's speed relative to memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/AcqSizing.h"
#include "app/logic/CDocCore.h"
#include "monitor/logic/CCpsBuf_double.h"
#include "monitor/logic/CMonitorRingBuf.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kValues = 64;
constexpr int kScreen = 1920;
constexpr int kChartSeconds = 10;

std::vector<double> RandomRows(int channels, int rows)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    std::vector<double> v(static_cast<std::size_t>(channels) * static_cast<std::size_t>(rows));
    for (double& x : v) x = d(rng);
    return v;
}

SAcqSizing Sizing(double rate)
{
    SAcqSizingInput in;
    in.rateHz = rate;
    in.chartWidthSec = kChartSeconds;
    in.screenWidth = kScreen;
    in.rowWords = kValues;
    in.frameWords = {kValues};
    return ComputeAcqSizing(in);
}

void BM_Memcpy(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    constexpr int kRows = 1024;
    const std::vector<double> rows = RandomRows(channels, kRows);
    std::vector<double> dst(static_cast<std::size_t>(channels));
    int r = 0;
    for (auto _ : state) {
        std::memcpy(dst.data(), rows.data() + static_cast<std::size_t>(r) * channels,
                    sizeof(double) * static_cast<std::size_t>(channels));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        r = (r + 1) & (kRows - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * channels * static_cast<std::int64_t>(sizeof(double)));
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(128);

void BM_Add(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    constexpr int kRows = 1024;
    const std::vector<double> rows = RandomRows(channels, kRows);
    CMyCpsBuf_double cps;
    CMonitorPeakRingBuf ring;
    if (!cps.Create(500, 200, channels) || !ring.Create(1000, channels, 0.0, 1.0)) {
        state.SkipWithError("allocation");
        return;
    }
    int r = 0;
    for (auto _ : state) {
        if (cps.Add(rows.data() + static_cast<std::size_t>(r) * channels, channels) == 0) {
            state.PauseTiming();
            std::int64_t first = 0, wraps = 0;
            cps.TransferTo(ring, first, wraps);
            state.ResumeTiming();
        }
        r = (r + 1) & (kRows - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * channels * static_cast<std::int64_t>(sizeof(double)));
}
BENCHMARK(BM_Add)->Arg(64)->Arg(128);

// TransferTo of the cells 100 ms of rows fill.
void BM_TransferBatch(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const SAcqSizing s = Sizing(rate);
    const auto rowsPerBatch = static_cast<int>(rate / 10.0);
    const std::vector<double> rows = RandomRows(kValues, 1024);
    CMyCpsBuf_double cps;
    CMonitorPeakRingBuf ring;
    if (!cps.Create(s.B, s.cells, kValues) || !ring.Create(s.rows, kValues, 0.0, s.rowInterval)) {
        state.SkipWithError("allocation");
        return;
    }
    std::int64_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < rowsPerBatch; ++i)
            cps.Add(rows.data() + static_cast<std::size_t>(i & 1023) * kValues, kValues);
        cells += cps.GetFilledCells();
        state.ResumeTiming();
        std::int64_t first = 0, wraps = 0;
        benchmark::DoNotOptimize(cps.TransferTo(ring, first, wraps));
    }
    state.counters["cells_per_batch"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
    state.counters["points_per_cell"] = static_cast<double>(s.B);
}
BENCHMARK(BM_TransferBatch)->Arg(1000)->Arg(100000)->Arg(256000)->Unit(benchmark::kMicrosecond);

// UpdateMonitorData every 100 ms of rows while another thread adds rows at the rate.
void BM_UpdateMonitorData(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const SAcqSizing s = Sizing(rate);
    CDocCore doc;
    if (!doc.AllocMonitorBuffer(s.rows, kValues, 0.0, s.rowInterval)) {
        state.SkipWithError("allocation");
        return;
    }
    doc.m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc.GetSink());
    CThreadInfo& ctx = *doc.m_pThreadInfo;
    if (!ctx.m_CpsBuf.Create(s.B, s.cells, kValues)) {
        state.SkipWithError("allocation");
        return;
    }
    const std::vector<double> rows = RandomRows(kValues, 1024);
    std::atomic<bool> stop{false};
    // The worker's side: rows at the rate, added in 10 ms steps under the lock per row.
    std::thread adder([&] {
        const auto step = std::chrono::milliseconds(10);
        const auto perStep = static_cast<int>(rate / 100.0);
        auto next = Clock::now();
        int r = 0;
        while (!stop) {
            for (int i = 0; i < perStep; ++i) {
                std::lock_guard<std::mutex> lock(ctx.m_CpsLock);
                ctx.m_CpsBuf.Add(rows.data() + static_cast<std::size_t>(r) * kValues, kValues);
                r = (r + 1) & 1023;
            }
            next += step;
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<double> holdsUs;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        doc.UpdateMonitorData();
        holdsUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    stop = true;
    adder.join();
    doc.m_pThreadInfo.reset();
    std::sort(holdsUs.begin(), holdsUs.end());
    auto pct = [&](double p) {
        if (holdsUs.empty()) return 0.0;
        const auto i = static_cast<std::size_t>(p * static_cast<double>(holdsUs.size() - 1) + 0.5);
        return holdsUs[std::min(i, holdsUs.size() - 1)];
    };
    state.counters["hold_p50_us"] = pct(0.50);
    state.counters["hold_p99_us"] = pct(0.99);
    state.counters["hold_max_us"] = holdsUs.empty() ? 0.0 : holdsUs.back();
    state.counters["cells_per_s"] = static_cast<double>(s.cells);
}
BENCHMARK(BM_UpdateMonitorData)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(256000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Keeps the rows per second of Add and memcpy and prints their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_Rates[run.run_name.function_name + "/" + run.run_name.args] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCCpsBuf_double::Add relative to one memcpy of the row (same run):\n");
        for (const char* ch : {"64", "128"}) {
            const double add = m_Rates["BM_Add/" + std::string(ch)];
            const double copy = m_Rates["BM_Memcpy/" + std::string(ch)];
            if (add > 0.0 && copy > 0.0)
                std::printf("  %3s channels: %6.3f x memcpy (%.1f M rows/s, %.2f G values/s)\n", ch, add / copy,
                            add / 1e6, add * std::stod(ch) / 1e9);
        }
    }

private:
    std::map<std::string, double> m_Rates;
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
