// Recording files: the type conversion of a copied recording against a plain
// loop that reads the same blocks and writes the same bytes into the same
// folder, its peak memory for two file sizes, and listing a folder of headers
// against a bare read of the same files, all in a folder below $QV_BENCH_DIR. Each
// comparison runs its two sides in turns (QV_BENCH_PAIRS pairs, at least 6) with its A/A
// check and reports the median of the blocks' ratios with its range:
//   conversion speed / plain loop's          at least 0.8
//   peak_rss_kib of 1024 MiB        at most that of 256 MiB + 8 MiB
//   listing time / bare read's (warm; the first pair apart)   at most 2
// QV_BENCH_MIB sets the large size (default 1024 MiB; the small one is a quarter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"
#include "datafiles/AcqFileList.h"
#include "datafiles/DataConversion.h"
#include "model/IUiServices.h"

namespace {

// Six INT16 channels and one UINT32 channel: rows of 8 words, DOUBLE output.
const std::vector<std::uint16_t> kCodes = {0, 0, 0, 0, 0, 0, 3};
constexpr std::size_t kWords = 8;

const std::string& Folder() {
    static const std::string dir = [] {
        return benchdisk::NewFolder("qv_bench_datafiles").string();
    }();
    return dir;
}

// An input file of mib MiB (created once per size).
std::string InputFile(std::size_t mib) {
    std::string path = Folder() + "/in" + std::to_string(mib) + ".dat";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 + 3);
        for (std::size_t i = 0; i < mib; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return path;
}

Attribute Model(const std::string& path, std::size_t mib) {
    Attribute a;
    a.m_HeaderPath = Folder() + "/in.hdr";
    a.m_ChNumbers.assign(kWords, 1);
    a.m_SampleCount = static_cast<std::int64_t>(mib * (1u << 20) / (kWords * 2));
    a.m_DataFilePath = path;
    return a;
}

// One conversion into a temporary beside the input, flushed, closed and removed; its seconds.
double ConvertOnce(const Attribute& a) {
    const auto t0 = std::chrono::steady_clock::now();
    bool ok;
    {
        CTempFile out;
        ok = ConvertDataToDouble(a, kCodes, out) && out.SyncAndClose() == 0;
    }
    const double s = benchpairs::SecondsSince(t0);
    return ok ? s : -1;
}

// The same blocks read, the same output bytes written, to the same folder, flushed, closed
// and removed; its seconds.
double PlainOnce(const std::string& in) {
    const std::size_t blockWords = kConvertBlockWords / kWords * kWords;
    const std::size_t rows = blockWords / kWords;
    static std::vector<std::uint8_t> inBuf, outBuf;
    inBuf.resize(blockWords * 2);
    outBuf.resize(rows * kCodes.size() * 8);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    int fd = ::open(in.c_str(), O_RDONLY);
    std::string outPath = Folder() + "/plain.out";
    int ofd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (;;) {
        ssize_t n = ::read(fd, inBuf.data(), inBuf.size());
        if (n <= 0)
            break;
        std::size_t r = static_cast<std::size_t>(n) / (kWords * 2);
        std::uint8_t* o = outBuf.data();
        for (std::size_t i = 0; i < r; ++i) {
            const std::uint8_t* p = inBuf.data() + i * kWords * 2;
            for (std::size_t c = 0; c < 6; ++c, o += 8) {
                double v = static_cast<std::int16_t>(p[c * 2] | (p[c * 2 + 1] << 8));
                std::memcpy(o, &v, 8);
            }
            double v = static_cast<double>(static_cast<std::uint32_t>(p[12] | (p[13] << 8) | (p[14] << 16)) |
                                           (static_cast<std::uint32_t>(p[15]) << 24));
            std::memcpy(o, &v, 8);
            o += 8;
        }
        if (::write(ofd, outBuf.data(), r * kCodes.size() * 8) < 0)
            ok = false;
        if (static_cast<std::size_t>(n) < inBuf.size())
            break;
    }
    ::fsync(ofd);
    ::close(ofd);
    ::close(fd);
    ::unlink(outPath.c_str());
    const double s = benchpairs::SecondsSince(t0);
    return ok ? s : -1;
}

// The conversion (A) and the plain loop (B) in turns, QV_BENCH_PAIRS pairs (at least 6).
void BM_ConvertPairs(benchmark::State& state) {
    std::size_t mib = static_cast<std::size_t>(state.range(0));
    const std::string in = InputFile(mib);
    const Attribute a = Model(in, mib);
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return ConvertOnce(a); }, [&] { return PlainOnce(in); },
                                benchpairs::Ratio::Speed, benchpairs::PairCount(), 0.1);
    benchpairs::Report("convert", std::to_string(mib) + " MiB INT16 to DOUBLE (speed / plain loop's)", r,
                       benchpairs::AtLeast(0.8));
    if (r.ratio.count == 0) {
        state.SkipWithError("conversion failed");
        return;
    }
    benchpairs::SetCounters(state, r);
    state.counters["MiB_s"] = static_cast<double>(mib) / r.measuredSeconds.median;
    state.counters["plain_MiB_s"] = static_cast<double>(mib) / r.baselineSeconds.median;
}

std::map<std::size_t, long>& PeakGrowth() {
    static std::map<std::size_t, long> m;
    return m;
}

// Peak resident memory of one conversion in a child process.
void BM_ConvertPeakRss(benchmark::State& state) {
    std::size_t mib = static_cast<std::size_t>(state.range(0));
    std::string in = InputFile(mib);
    long peak = 0;
    for (auto _ : state) {
        int pipefd[2];
        if (::pipe(pipefd) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipefd[0]);
            rusage before{}, after{};
            ::getrusage(RUSAGE_SELF, &before);
            Attribute a = Model(in, mib);
            CTempFile out;
            bool ok = ConvertDataToDouble(a, kCodes, out);
            ::getrusage(RUSAGE_SELF, &after);
            long growth = ok ? after.ru_maxrss - before.ru_maxrss : -1;
            (void)::write(pipefd[1], &growth, sizeof growth);
            out.Remove();
            ::_exit(0);
        }
        ::close(pipefd[1]);
        long growth = -1;
        if (::read(pipefd[0], &growth, sizeof growth) != sizeof growth || growth < 0)
            state.SkipWithError("child failed");
        ::close(pipefd[0]);
        ::waitpid(pid, nullptr, 0);
        peak = growth;
    }
    state.counters["peak_rss_growth_kib"] = static_cast<double>(peak);
    PeakGrowth()[mib] = peak;
    if (PeakGrowth().size() == 2) {
        const long small = PeakGrowth().begin()->second, large = PeakGrowth().rbegin()->second;
        benchpairs::ReportValue("convert.rss", "conversion: peak RSS growth of the large size minus the small, KiB",
                                static_cast<double>(large - small), benchpairs::AtMost(8192));
    }
}

const std::string& HeaderFolder() {
    static const std::string dir = [] {
        std::string d = Folder() + "/headers";
        std::filesystem::create_directories(d);
        for (int i = 0; i < 5000; ++i) {
            std::ofstream out(d + "/rec" + std::to_string(10000 + i) + ".hdr", std::ios::binary);
            out << "DATASET rec_hdr\r\nVERSION 1\r\nDATE 03-05-2024\r\nTIME 14:03:09\r\nRATE  1000\r\n"
                   "COMMENT1 memo one\r\nCOMMENT2 memo two\r\nCOMMENT3 a,b,c\r\nSERIES CH_1,CH_2,CH_3,CH_4\r\n"
                   "SLOPE 1.000000e-003,1.000000e-003,1.000000e-003,1.000000e-003\r\n"
                   "Y_OFFSET 0.000000e+000,0.000000e+000,0.000000e+000,0.000000e+000\r\n"
                   "VERT_UNITS V,V,V,V\r\nNUM_SERIES 4\r\nHORZ_UNITS Sec\r\nSTORAGE_MODE INTERLACED\r\n"
                   "FILE_TYPE INTEGER\r\nX_OFFSET 0\r\nNUM_SAMPS 1000\r\nFILENAME rec.dat\r\nDATA\r\n"
                   "DEVICE QV580\r\nEND 1000\r\n";
            for (int c = 1; c <= 4; ++c)
                out << "CH" << c << " RANGE=10V,FILTER=OFF,NAME=Channel " << c
                    << ",MIN=-10.000,MAX=10.000,FMT=0\r\n";
        }
        return d;
    }();
    return dir;
}

// Every header of the folder read whole; its seconds.
double BareReadOnce(const std::string& dir) {
    static std::vector<char> buf(1 << 16);
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t total = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        int fd = ::open((dir + "/" + e->d_name).c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            total += static_cast<std::size_t>(n);
        ::close(fd);
    }
    ::closedir(d);
    benchmark::DoNotOptimize(total);
    return benchpairs::SecondsSince(t0);
}

double ListOnce(const std::string& dir) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<SAcqFileInfo> rows = ListAcqFiles(dir);
    benchmark::DoNotOptimize(rows);
    const double s = benchpairs::SecondsSince(t0);
    return rows.size() == 5000 ? s : -1;
}

// ListAcqFiles (A) and the bare read (B) in turns; the first pair apart (cold).
void BM_ListPairs(benchmark::State& state) {
    const std::string& dir = HeaderFolder();
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return ListOnce(dir); }, [&] { return BareReadOnce(dir); },
                                benchpairs::Ratio::Time, std::max(10, benchpairs::PairCount()), 0.1, 1);
    benchpairs::Report("acqlist", "5,000 headers listed, warm (time / bare read's)", r, benchpairs::AtMost(2));
    if (r.ratio.count == 0) {
        state.SkipWithError("wrong row count");
        return;
    }
    benchpairs::SetCounters(state, r);
    benchpairs::ReportValue("acqlist.cold", "5,000 headers listed, first pair (time / bare read's)", r.coldRatio);
}
BENCHMARK(BM_ListPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    CHeadlessUi ui;
    SetUiServices(&ui);
    long mib = 1024;
    if (const char* env = std::getenv("QV_BENCH_MIB"))
        mib = std::max(4L, std::atol(env));
    benchmark::RegisterBenchmark("BM_ConvertPairs", BM_ConvertPairs)
        ->Arg(mib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_ConvertPeakRss", BM_ConvertPeakRss)
        ->Arg(mib / 4)->Arg(mib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    benchmark::Shutdown();
    SetUiServices(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
