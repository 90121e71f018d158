// Stream intake: an unpaced simulated recorder streams the counter pattern; the library's
// acquisition thread writes it into the real-data ring and a reader drains the ring every
// 100 ms. Baseline in the same run: a plain recv loop reading the same recorder's stream on
// connections of its own. Two recorders: 96 KiB blocks as "GDI" reports them (loopback
// 127.0.0.220), and 64 KiB blocks while "GDI" reports the geometry "1,1,9", one sample a
// block (127.0.0.221).
//
// Reported per run: MB/s, the ratio to the plain loop, bytes lost (ring overflow; gaps in
// the counter pattern add one word each), and CPU seconds per GB (whole process: both ends of loopback).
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

void BM_PlainRecvLoop(benchmark::State& state, Bench& (*recorder)())
{
    Bench& b = recorder();
    std::vector<char> buf(4u << 20);
    double mb_s = 0, cpu_per_gb = 0;
    for (auto _ : state) {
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
        mb_s = static_cast<double>(got) / 1e6 / (t1 - t0);
        cpu_per_gb = (c1 - c0) / (static_cast<double>(got) / 1e9);
        state.SetIterationTime(t1 - t0);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(got));
    }
    b.plain_mb_s = mb_s;
    state.counters["MB/s"] = mb_s;
    state.counters["cpu_s_per_GB"] = cpu_per_gb;
}

void BM_LibraryStreamIntake(benchmark::State& state, Bench& (*recorder)())
{
    Bench& b = recorder();
    double mb_s = 0, cpu_per_gb = 0, lost = 0;
    QvHandle h = KbtOpenQv580(b.address.c_str(), 5);
    if (h == 0) {
        state.SkipWithError("open failed");
        return;
    }
    auto link = devlink::find_link(h);
    std::vector<char> buf(kRingBytes);
    // One arming beforehand allocates the ring; later armings of the same size reuse it.
    KbtGotoArmed(h, kRingBytes);
    KbtStopArmed(h);
    link->wait_stream_end(10000);
    while (KbtGetRealData(h, buf.data(), static_cast<int>(buf.size())) > 0) {
    }
    for (auto _ : state) {
        PatternCheck check;
        uint64_t got = 0;
        const double c0 = cpu_seconds();
        const double t0 = now_s();
        if (KbtGotoArmed(h, kRingBytes) != 1) {
            state.SkipWithError("arming failed");
            break;
        }
        // The reader wakes every 100 ms and takes everything waiting.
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
        link->wait_stream_end(10000);
        lost = static_cast<double>(KbtGetRealDataLost(h)) + 2.0 * static_cast<double>(check.gaps);
        while (KbtGetRealData(h, buf.data(), static_cast<int>(buf.size())) > 0) {
        }
        mb_s = static_cast<double>(got) / 1e6 / (t1 - t0);
        cpu_per_gb = (c1 - c0) / (static_cast<double>(got) / 1e9);
        state.SetIterationTime(t1 - t0);
        state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(got));
    }
    KbtCloseQv580(h);
    state.counters["MB/s"] = mb_s;
    state.counters["ratio_to_plain"] = b.plain_mb_s > 0 ? mb_s / b.plain_mb_s : 0;
    state.counters["bytes_lost"] = lost;
    state.counters["cpu_s_per_GB"] = cpu_per_gb;
}

} // namespace

// Each library run follows the plain loop of the same recorder.
BENCHMARK_CAPTURE(BM_PlainRecvLoop, blocks_96KiB, &wide_blocks)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibraryStreamIntake, blocks_96KiB, &wide_blocks)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainRecvLoop, geometry_1_1_9_blocks_64KiB, &one_sample_geometry)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibraryStreamIntake, geometry_1_1_9_blocks_64KiB, &one_sample_geometry)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
