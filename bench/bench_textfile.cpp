// Line transport of text files against a raw read of the same bytes, and the
// locale-independent number formatting against plain snprintf. The text file lies in a
// folder below $QV_BENCH_DIR.
// Each pair of sides runs in turns (QV_BENCH_PAIRS pairs, at least 12): the
// median of the pairs' time ratios with its range.
#include <benchmark/benchmark.h>

#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/CTextFile.h"
#include "model/NumText.h"

namespace {

const std::string& BigFile() {
    static const std::string path = [] {
        std::string p = (benchdisk::NewFolder("qv_bench_textfile") / "lines.txt").string();
        std::ofstream out(p, std::ios::binary);
        std::string line(198, 'x');
        for (int i = 0; i < 50000; ++i) // 50k lines, 10 MB
            out << line << "\r\n";
        return p;
    }();
    return path;
}

double RawReadOnce() {
    static std::vector<char> buf(1 << 16);
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(BigFile().c_str(), "rb");
    std::size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    return benchpairs::SecondsSince(t0);
}

double ReadLinesOnce() {
    std::vector<std::string> lines;
    const auto t0 = std::chrono::steady_clock::now();
    std::string err = CTextFile::ReadLines(BigFile(), lines);
    benchmark::DoNotOptimize(err);
    const double t = benchpairs::SecondsSince(t0);
    return lines.size() == 50000 ? t : -1;
}

// ReadLines (A) and the raw read (B) in turns.
void BM_ReadLinesPairs(benchmark::State& state) {
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs(ReadLinesOnce, RawReadOnce, benchpairs::Ratio::Time,
                                 std::max(12, benchpairs::PairCount()));
    if (r.ratio.count == 0) {
        state.SkipWithError("wrong line count");
        return;
    }
    benchpairs::SetCounters(state, r);
    benchpairs::ReportPairs("text.readlines", "50k lines / 10 MB read into lines (time / raw read's)", r);
    benchpairs::Report("text.readlines.s", "50k lines / 10 MB read into lines, seconds (well under 1 wanted)",
                       r.measuredSeconds, benchpairs::AtMost(1));
}
BENCHMARK(BM_ReadLinesPairs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kFormats = 20000;

double SnprintfOnce() {
    char buf[64];
    double v = 1.2345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFormats; ++i, v += 1.0) {
        std::snprintf(buf, sizeof buf, "%5.3f|%e", v, v);
        benchmark::DoNotOptimize(buf);
    }
    return benchpairs::SecondsSince(t0);
}

double FormatCOnce() {
    double v = 1.2345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFormats; ++i, v += 1.0) {
        std::string s = FormatC("%5.3f|%e", v, v);
        benchmark::DoNotOptimize(s);
    }
    return benchpairs::SecondsSince(t0);
}

// FormatC (A) and snprintf (B) in turns, 20,000 numbers a side.
void BM_FormatCPairs(benchmark::State& state) {
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs(FormatCOnce, SnprintfOnce, benchpairs::Ratio::Time,
                                 std::max(12, benchpairs::PairCount()));
    benchpairs::SetCounters(state, r);
    benchpairs::ReportPairs("text.formatc", "locale-independent number formatting (time / snprintf's)", r);
}
BENCHMARK(BM_FormatCPairs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(BigFile()).parent_path(), ec);
    return 0;
}
