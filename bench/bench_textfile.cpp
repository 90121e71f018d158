// Line transport of text files against a raw read of the same bytes, and the
// locale-independent number formatting against plain snprintf.
// Compare the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/CTextFile.h"
#include "model/NumText.h"

namespace {

const std::string& BigFile() {
    static const std::string path = [] {
        std::string p = "/tmp/qv_bench_textfile_" + std::to_string(getpid()) + ".txt";
        std::ofstream out(p, std::ios::binary);
        std::string line(198, 'x');
        for (int i = 0; i < 50000; ++i) // 50k lines, 10 MB
            out << line << "\r\n";
        return p;
    }();
    return path;
}

void BM_RawRead(benchmark::State& state) {
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        std::FILE* f = std::fopen(BigFile().c_str(), "rb");
        std::size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        std::string err = CTextFile::ReadLines(BigFile(), lines);
        benchmark::DoNotOptimize(err);
        if (lines.size() != 50000)
            state.SkipWithError("wrong line count");
    }
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

void BM_SnprintfBaseline(benchmark::State& state) {
    char buf[64];
    double v = 1.2345;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%5.3f|%e", v, v);
        benchmark::DoNotOptimize(buf);
        v += 1.0;
    }
}
BENCHMARK(BM_SnprintfBaseline);

void BM_FormatC(benchmark::State& state) {
    double v = 1.2345;
    for (auto _ : state) {
        std::string s = FormatC("%5.3f|%e", v, v);
        benchmark::DoNotOptimize(s);
        v += 1.0;
    }
}
BENCHMARK(BM_FormatC);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(BigFile().c_str());
    return 0;
}
