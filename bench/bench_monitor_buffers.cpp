// Monitor buffers of the acquisition path.
//
//   BM_AddVsMemcpy/<channels>  CCpsBuf_double::Add of 50,000 rows against as many memcpy
//                              of the same row (8 bytes per value), in turns (QV_BENCH_PAIRS
//                              pairs, at least 12): the median of the blocks' speed ratios
//                              with its range (at least 0.1 wanted);
//   BM_TransferBatch/<rate>    CMyCpsBuf_double::TransferTo of the cells that 100 ms of rows
//                              fill at that rate (64 values, 1920-pixel screen, 10 s chart);
//   BM_UpdateMonitorData/<rate> the document's UpdateMonitorData (compression lock taken,
//                              cells moved into the monitor buffer, lock released) while a
//                              second thread adds rows at the real rate; p50/p99/max of the
//                              time the call holds the compression lock.
// The closing lines print the figures against their goals.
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
#include "bench/BenchPairs.h"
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

// kAddRows rows added to an emptied compression buffer (A) and as many memcpy of one row
// (B), in turns; emptying the buffer is untimed. The ratio is Add's speed as a share of
// memcpy's.
constexpr int kAddRows = 50000;

void BM_AddVsMemcpy(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    constexpr int kRows = 1024;
    const std::vector<double> rows = RandomRows(channels, kRows);
    std::vector<double> dst(static_cast<std::size_t>(channels));
    CMyCpsBuf_double cps;
    CMonitorPeakRingBuf ring;
    if (!cps.Create(500, 200, channels) || !ring.Create(1000, channels, 0.0, 1.0)) {
        state.SkipWithError("allocation");
        return;
    }
    auto add = [&]() -> double {
        std::int64_t first = 0, wraps = 0;
        cps.TransferTo(ring, first, wraps);
        const auto t0 = Clock::now();
        for (int r = 0; r < kAddRows; ++r)
            cps.Add(rows.data() + static_cast<std::size_t>(r & (kRows - 1)) * channels, channels);
        return benchpairs::SecondsSince(t0);
    };
    auto copy = [&]() -> double {
        const auto t0 = Clock::now();
        for (int r = 0; r < kAddRows; ++r) {
            std::memcpy(dst.data(), rows.data() + static_cast<std::size_t>(r & (kRows - 1)) * channels,
                        sizeof(double) * static_cast<std::size_t>(channels));
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        return benchpairs::SecondsSince(t0);
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(add, copy, benchpairs::Ratio::Speed, std::max(12, benchpairs::PairCount()), 0.1);
    benchpairs::SetCounters(state, r);
    state.counters["M_rows_per_s"] = kAddRows / r.measuredSeconds.median / 1e6;
    benchpairs::Report("cps.add." + std::to_string(channels),
                       "CCpsBuf_double::Add, " + std::to_string(channels) + " channels (speed / memcpy of the row's)",
                       r, benchpairs::AtLeast(0.1));
}
BENCHMARK(BM_AddVsMemcpy)->Arg(64)->Arg(128)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
// A fixed count: each batch's rows are added untimed, which would otherwise run for minutes.
BENCHMARK(BM_TransferBatch)->Arg(1000)->Arg(100000)->Arg(256000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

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
    benchpairs::ReportValue("update.hold_p99." + std::to_string(state.range(0)),
                            "UpdateMonitorData at " + std::to_string(state.range(0)) +
                                " Hz, 64 channels: compression lock held, p99 us",
                            pct(0.99));
}
BENCHMARK(BM_UpdateMonitorData)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(256000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
