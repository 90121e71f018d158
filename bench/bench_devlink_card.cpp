// Memory-card download: the library's streamed download into a file against a plain recv loop
// reading the same transfer from the same simulated recorder (loopback 127.0.0.226).
//
// The library writes into a folder below $QV_BENCH_DIR. The two sides run in turns, in
// blocks of A B, B A, with the plain loop's A/A check between its blocks (QV_BENCH_PAIRS pairs,
// at least 6).
// Reported: the median of the blocks' ratios of MB/s (at least 0.5 wanted) with its range,
// MB/s of each side, bytes lost, CPU seconds per GB (the process: both ends of the loopback
// transfer) and the growth of the peak resident set while downloading.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"
#include "devlink/card.h"
#include "devlink/link_table.h"
#include "devlink/qv580dll.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"

namespace {

constexpr const char* kAddress = "127.0.0.226";
constexpr uint64_t kFileBytes = 500ull << 20;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The simulated recorder with one large recording on its card, shared by both benchmarks.
struct Bench {
    Bench() {
        setenv("QV580_NET_INTERFACES", "lo", 1);
        rec = std::make_unique<qvsim::SimRecorder>(kAddress);
        rec->start();
        auto& card = qvsim::SimCardStoreOf(*rec);
        card.addFile("DATA\\BIG.hdr", "VERSION 1\r\n");
        card.addPatternFile("DATA\\BIG.dat", kFileBytes);
        dir = benchdisk::NewFolder("qv580bench_card");
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<qvsim::SimRecorder> rec;
    std::filesystem::path dir;
};

Bench& bench() {
    static Bench b;
    return b;
}

bool recv_all(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The baseline: one command connection, the request, and a recv loop that throws the bytes
// away. Returns the data bytes received.
uint64_t plain_download() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(11111);
    inet_pton(AF_INET, kAddress, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    std::string req = std::string("REQ CFF,DATA\\BIG.dat") + '\0';
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::vector<char> buf(64 * 1024);
    uint64_t total = 0;
    for (;;) {
        unsigned char len_bytes[4];
        if (!recv_all(fd, reinterpret_cast<char*>(len_bytes), 4)) break;
        uint32_t len = len_bytes[0] | len_bytes[1] << 8 | len_bytes[2] << 16 | static_cast<uint32_t>(len_bytes[3]) << 24;
        if (len == 0) break;
        while (len > 0) {
            ssize_t r = ::recv(fd, buf.data(), std::min<size_t>(len, buf.size()), 0);
            if (r <= 0) {
                len = 0;
                break;
            }
            len -= static_cast<uint32_t>(r);
            total += static_cast<uint64_t>(r);
        }
    }
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\0') {
    }
    ::close(fd);
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The library's download (A) and the plain loop (B) in turns with the plain loop's A/A
// check: QV_BENCH_PAIRS pairs (at least 6). The file written by the library is removed after each download, untimed.
void BM_CardDownloadPairs(benchmark::State& state) {
    Bench& b = bench();
    QvHandle h = KbtOpenQv580(kAddress, 10);
    if (h == 0) {
        state.SkipWithError("open failed");
        return;
    }
    auto link = devlink::find_link(h);
    const std::string target = (b.dir / "big.dat").string();
    uint64_t lost = 0;
    double libCpu = 0, plainCpu = 0;
    int libCalls = 0, plainCalls = 0;
    const long rss0 = peak_rss_kb();
    auto library = [&]() -> double {
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        const std::string reply = save_request_binary_data(*link, "CFF,DATA\\BIG.dat", target);
        const double s = seconds_since(t0);
        libCpu += cpu_seconds() - c0;
        ++libCalls;
        std::error_code ec;
        const uint64_t got = reply == "OK" ? std::filesystem::file_size(target, ec) : 0;
        lost += kFileBytes - std::min(got, kFileBytes);
        std::filesystem::remove(target, ec);
        return got == kFileBytes ? s : -1;
    };
    auto plain = [&]() -> double {
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t got = plain_download();
        const double s = seconds_since(t0);
        plainCpu += cpu_seconds() - c0;
        ++plainCalls;
        return got == kFileBytes ? s : -1;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(library, plain, benchpairs::Ratio::Speed, benchpairs::PairCount(), 0.1);
    KbtCloseQv580(h);
    const double growthMb = static_cast<double>(peak_rss_kb() - rss0) / 1024.0;
    benchpairs::Report("card.download", "card download of 500 MB (MB/s / plain recv loop's)", r,
                       benchpairs::AtLeast(0.5));
    benchpairs::ReportValue("card.download.lost", "card download: bytes lost", static_cast<double>(lost),
                            benchpairs::Exactly(0));
    benchpairs::ReportValue("card.download.rss", "card download: peak RSS growth, MB (flat wanted)", growthMb);
    if (r.ratio.count == 0) {
        state.SkipWithError("a download failed");
        return;
    }
    const double gb = static_cast<double>(kFileBytes) / 1e9;
    benchpairs::SetCounters(state, r);
    state.counters["MB_s"] = static_cast<double>(kFileBytes) / 1e6 / r.measuredSeconds.median;
    state.counters["plain_MB_s"] = static_cast<double>(kFileBytes) / 1e6 / r.baselineSeconds.median;
    state.counters["bytes_lost"] = static_cast<double>(lost);
    state.counters["cpu_s_per_GB"] = libCpu / (gb * std::max(libCalls, 1));
    state.counters["plain_cpu_s_per_GB"] = plainCpu / (gb * std::max(plainCalls, 1));
    state.counters["peak_rss_growth_MB"] = growthMb;
}

BENCHMARK(BM_CardDownloadPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
