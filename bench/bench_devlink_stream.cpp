// Stream intake: an unpaced simulated recorder streams the counter pattern; the library's
// acquisition thread writes it into the real-data ring and a reader drains the ring every
// 100 ms. Baseline in the same run: a plain recv loop reading the same recorder's stream on
// connections of its own. Two recorders: 96 KiB blocks as "GDI" reports them (loopback
// 127.0.0.220), and 64 KiB blocks while "GDI" reports the geometry "1,1,9", one sample a
// block (127.0.0.221).
//
// The two sides run in turns, in blocks of A B, B A, with the plain loop's
// A/A check and a first pair that is reported apart (the first arming allocates the ring;
// QV_BENCH_PAIRS pairs, at least 6).
// Reported: the median of the blocks' ratios of MB/s (library / plain loop, at least 0.8
// wanted) with its range, MB/s of each side, bytes lost (ring overflow; gaps in the counter
// pattern add one word each; 0 wanted), and CPU seconds per GB (whole process: both ends of
// loopback).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPairs.h"
#include "devlink/link_table.h"
#include "devlink/qv580dll.h"
#include "sim/SimRecorder.h"

namespace {

constexpr uint64_t kBytesPerRun = 1ull << 30;
constexpr uint32_t kRingBytes = 256u << 20;  // room for more than 100 ms at loopback speed

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Bench {
    Bench(const char* addr, const qvsim::SimRecorderConfig& cfg) : address(addr)
    {
        setenv("QV580_NET_INTERFACES", "lo", 1);
        rec = std::make_unique<qvsim::SimRecorder>(address, cfg);
        rec->start();
    }
    std::string address;
    std::unique_ptr<qvsim::SimRecorder> rec;
    double plain_mb_s = 0;
};

Bench& wide_blocks()
{
    static Bench b("127.0.0.220", [] {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.paced = false;
        cfg.framesPerBlock = 4096;  // 12 words a frame: 96 KiB blocks
        return cfg;
    }());
    return b;
}

Bench& one_sample_geometry()
{
    static Bench b("127.0.0.221", [] {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.paced = false;
        cfg.slots = {qvsim::SimRecorderConfig::DefaultCardSet().front()};
        cfg.framesPerBlock = 4096;  // 8 words a frame: 64 KiB blocks
        return cfg;
    }());
    static const bool answered = [] {
        b.rec->setHandler("GDI", [](qvsim::SimContext&) { return qvsim::SimReply::Text("1,1,9"); });
        return true;
    }();
    (void)answered;
    return b;
}

int connect_to(const std::string& address, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error("connect failed");
    return fd;
}

bool recv_all(int fd, char* p, size_t n)
{
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

std::string exchange(int fd, const std::string& cmd)
{
    ::send(fd, cmd.c_str(), cmd.size() + 1, MSG_NOSIGNAL);
    std::string reply;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\0')
        reply += c;
    return reply;
}

// Counts gaps in the counter pattern (every word is the previous one plus 1), looking only
// at the first and last word of each chunk so that checking costs nothing next to the copy.
struct PatternCheck {
    uint64_t gaps = 0;
    uint64_t words = 0;
    uint16_t last = 0;
    void feed(const char* p, size_t n)
    {
        if (n < 2)
            return;
        uint16_t first, end;
        std::memcpy(&first, p, 2);
        std::memcpy(&end, p + (n & ~size_t{1}) - 2, 2);
        if (words && first != static_cast<uint16_t>(last + 1))
            ++gaps;
        if (end != static_cast<uint16_t>(first + n / 2 - 1))
            ++gaps;
        last = end;
        words += n / 2;
    }
};

// One session of the plain loop: kBytesPerRun bytes received after "RMT 80"; its seconds.
double PlainOnce(Bench& b, std::vector<char>& buf, double& cpuPerGb)
{
    int cmd = connect_to(b.address, 11111);
    int data = connect_to(b.address, 11112);
    exchange(cmd, "GST");  // lets the recorder pair the data connection first
    const double c0 = cpu_seconds();
    const double t0 = now_s();
    exchange(cmd, "RMT 80");
    uint64_t got = 0;
    while (got < kBytesPerRun) {
        uint32_t len = 0;
        if (!recv_all(data, reinterpret_cast<char*>(&len), 4) || len == 0 || len > buf.size() ||
            !recv_all(data, buf.data(), len))
            break;
        got += len;
    }
    const double t1 = now_s();
    const double c1 = cpu_seconds();
    exchange(cmd, "RMT 80");
    for (;;) {  // to the end block
        uint32_t len = 0;
        if (!recv_all(data, reinterpret_cast<char*>(&len), 4) || len == 0 || !recv_all(data, buf.data(), len))
            break;
    }
    ::close(data);
    ::close(cmd);
    if (got < kBytesPerRun)
        return -1;
    cpuPerGb = (c1 - c0) / (static_cast<double>(got) / 1e9);
    return t1 - t0;
}

// One arming of the library: kBytesPerRun bytes taken by a reader that wakes every 100 ms;
// its seconds. Bytes lost (ring overflow, two bytes per gap in the counter pattern) add up
// in lost.
double LibraryOnce(QvHandle h, qv580ctrldll& link, std::vector<char>& buf, double& lost, double& cpuPerGb)
{
    PatternCheck check;
    uint64_t got = 0;
    const double c0 = cpu_seconds();
    const double t0 = now_s();
    if (KbtGotoArmed(h, kRingBytes) != 1)
        return -1;
    while (got < kBytesPerRun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int n;
        while ((n = KbtGetRealData(h, buf.data(), static_cast<int>(buf.size()))) > 0) {
            check.feed(buf.data(), static_cast<size_t>(n));
            got += static_cast<uint64_t>(n);
        }
    }
    const double t1 = now_s();
    const double c1 = cpu_seconds();
    KbtStopArmed(h);
    link.wait_stream_end(10000);
    lost += static_cast<double>(KbtGetRealDataLost(h)) + 2.0 * static_cast<double>(check.gaps);
    while (KbtGetRealData(h, buf.data(), static_cast<int>(buf.size())) > 0) {
    }
    cpuPerGb = (c1 - c0) / (static_cast<double>(got) / 1e9);
    return t1 - t0;
}

// The library's intake and the plain loop in turns on the same recorder, after the plain
// loop's A/A check. The first pair
// (the first arming allocates the ring) is reported apart as the cold figure.
void BM_StreamIntakePairs(benchmark::State& state, Bench& (*recorder)(), const char* key, const char* what)
{
    Bench& b = recorder();
    QvHandle h = KbtOpenQv580(b.address.c_str(), 5);
    if (h == 0) {
        state.SkipWithError("open failed");
        return;
    }
    auto link = devlink::find_link(h);
    std::vector<char> ring(kRingBytes), plain(4u << 20);
    double lost = 0, libCpu = 0, plainCpu = 0;
    benchpairs::SPairResult r;
    for (auto _ : state) {
        r = benchpairs::Compare([&] { return LibraryOnce(h, *link, ring, lost, libCpu); },
                                [&] { return PlainOnce(b, plain, plainCpu); }, benchpairs::Ratio::Speed,
                                benchpairs::PairCount(), 0.1, 1);
    }
    KbtCloseQv580(h);
    benchpairs::Report(std::string(key), std::string(what) + ", warm (MB/s / plain recv loop's)", r,
                       benchpairs::AtLeast(0.8));
    benchpairs::ReportValue(std::string(key) + ".lost", std::string(what) + ": bytes lost over all armings", lost,
                            benchpairs::Exactly(0));
    if (r.ratio.count == 0) {
        state.SkipWithError("a side failed");
        return;
    }
    benchpairs::SetCounters(state, r);
    const double mb = static_cast<double>(kBytesPerRun) / 1e6;
    state.counters["MB/s"] = mb / r.measuredSeconds.median;
    state.counters["plain_MB/s"] = mb / r.baselineSeconds.median;
    state.counters["bytes_lost"] = lost;
    state.counters["cpu_s_per_GB"] = libCpu;
    state.counters["plain_cpu_s_per_GB"] = plainCpu;
    benchpairs::ReportValue(std::string(key) + ".cold", std::string(what) + ", first arming (MB/s / plain's)",
                            r.coldRatio);
}

} // namespace

// Library (A) and plain loop (B) in turns, for each recorder.
BENCHMARK_CAPTURE(BM_StreamIntakePairs, blocks_96KiB, &wide_blocks, "stream.96k",
                  "stream intake, 96 KiB blocks")
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamIntakePairs, geometry_1_1_9_blocks_64KiB, &one_sample_geometry, "stream.1_1_9",
                  "stream intake, geometry 1,1,9, 64 KiB blocks")
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
