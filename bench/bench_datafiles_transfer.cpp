// File Transfer against a simulated recorder on 127.0.0.227: a 100 MB recording copied
// through the controller (private folder, placing, list refill) against KbtCopy alone into
// the same folder, and a card of 1,000 recordings listed through the controller (scan, tree,
// sorted source list) against a bare KbtGetDataStatus.
//
// Reported: MB/s and the ratio to the baseline of the same run (copy: at least 0.95 wanted),
// whether the copies are byte-equal to the card's file; listing time and its ratio (at most
// 1.1 wanted).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/CFileTransferCtl.h"
#include "datafiles/ICardOps.h"
#include "devlink/qv580dll.h"
#include "model/CDevice.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddress = "127.0.0.227";
constexpr uint64_t kDataBytes = 100ull << 20;
constexpr int kListed = 1000;

struct Bench {
    Bench()
    {
        setenv("QV580_NET_INTERFACES", "lo", 1);
        rec = std::make_unique<qvsim::SimRecorder>(kAddress);
        rec->start();
        auto& card = qvsim::SimCardStoreOf(*rec);
        card.addFile("DATA\\BIG.hdr", "VERSION 1\r\nFILENAME BIG.dat\r\n");
        card.addPatternFile("DATA\\BIG.dat", kDataBytes);
        for (int i = 0; i < kListed; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "LIST\\R%04d.DAT", i);
            card.addFile(name, "x");
        }
        char t[] = "/tmp/qv580transferbench.XXXXXX";
        dir = mkdtemp(t);
        device = std::make_unique<CDevice>(kAddress);
        device->Open();
        ops = std::make_unique<CDeviceCardOps>(*device);
    }
    ~Bench()
    {
        ops.reset();
        device.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Clear()
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    }
    // The copy is the card's file, byte for byte.
    bool SameAsCard(const fs::path& pc)
    {
        auto content = qvsim::SimCardStoreOf(*rec).content("DATA\\BIG.dat");
        std::ifstream in(pc, std::ios::binary);
        if (!content || !in) return false;
        std::vector<char> a(1 << 20), b(1 << 20);
        uint64_t off = 0;
        while (off < content->size()) {
            const size_t n = content->read(off, a.data(), a.size());
            in.read(b.data(), static_cast<std::streamsize>(n));
            if (static_cast<size_t>(in.gcount()) != n || std::memcmp(a.data(), b.data(), n) != 0) return false;
            off += n;
        }
        return in.peek() == std::char_traits<char>::eof();
    }

    std::unique_ptr<qvsim::SimRecorder> rec;
    fs::path dir;
    std::unique_ptr<CDevice> device;
    std::unique_ptr<CDeviceCardOps> ops;
    double kbtCopyMBs = 0;
    double bareListingMs = 0;
};

Bench& bench()
{
    static Bench b;
    return b;
}

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_KbtCopyAlone(benchmark::State& state)
{
    Bench& b = bench();
    double wall = 0;
    uint64_t bytes = 0;
    bool equal = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = KbtCopy(b.device->m_Handle, (b.dir / "big.hdr").c_str(), "DATA\\big.hdr");
        wall += Since(t0);
        state.PauseTiming();
        if (ok != 1) state.SkipWithError("KbtCopy failed");
        equal = equal && b.SameAsCard(b.dir / "big.dat");
        bytes += kDataBytes;
        b.Clear();
        state.ResumeTiming();
    }
    b.kbtCopyMBs = wall > 0 ? static_cast<double>(bytes) / 1e6 / wall : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB_s"] = b.kbtCopyMBs;
    state.counters["byte_equal"] = equal ? 1 : 0;
}

void BM_ControllerCopy(benchmark::State& state)
{
    Bench& b = bench();
    CFileTransferCtl ctl(*b.ops);
    ctl.SetTargetFolder(b.dir.string());
    if (!ctl.Open()) {
        state.SkipWithError("no card");
        return;
    }
    // The DATA folder and its BIG.DAT.
    int item = -1;
    for (std::size_t i = 0; i < ctl.Tree().Items().size(); ++i)
        if (ctl.Tree().Items()[i].text == "DATA") item = static_cast<int>(i);
    ctl.SelectTreeItem(item);
    std::vector<int> items;
    for (const auto& e : ctl.Source().Entries())
        if (e.name == "BIG.dat") items.push_back(e.data);
    double wall = 0;
    uint64_t bytes = 0;
    bool equal = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ctl.Transfer(ETransferKind::Copy, items);
        wall += Since(t0);
        state.PauseTiming();
        equal = equal && b.SameAsCard(b.dir / "big.dat");
        bytes += kDataBytes;
        b.Clear();
        state.ResumeTiming();
    }
    const double mbs = wall > 0 ? static_cast<double>(bytes) / 1e6 / wall : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB_s"] = mbs;
    state.counters["byte_equal"] = equal ? 1 : 0;
    state.counters["ratio"] = b.kbtCopyMBs > 0 ? mbs / b.kbtCopyMBs : 0;
    if (b.kbtCopyMBs > 0)
        std::printf("controller copy / KbtCopy = %.3f (%.1f MB/s vs %.1f MB/s), byte-equal: %s\n",
                    mbs / b.kbtCopyMBs, mbs, b.kbtCopyMBs, equal ? "yes" : "NO");
}

void BM_BareDataStatus(benchmark::State& state)
{
    Bench& b = bench();
    double wall = 0;
    int n = 0;
    for (auto _ : state) {
        SDataInfo info{};
        const auto t0 = std::chrono::steady_clock::now();
        if (KbtGetDataStatus(b.device->m_Handle, &info) != 1) state.SkipWithError("listing failed");
        wall += Since(t0);
        ++n;
    }
    b.bareListingMs = n ? wall * 1000 / n : 0;
    state.counters["ms"] = b.bareListingMs;
}

void BM_ControllerListing(benchmark::State& state)
{
    Bench& b = bench();
    CFileTransferCtl ctl(*b.ops);
    ctl.SetTargetFolder(b.dir.string());
    double wall = 0;
    int n = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!ctl.Open()) state.SkipWithError("no card");
        for (std::size_t i = 0; i < ctl.Tree().Items().size(); ++i)
            if (ctl.Tree().Items()[i].text == "LIST") ctl.SelectTreeItem(static_cast<int>(i));
        wall += Since(t0);
        listed = ctl.Source().Entries().size();
        ++n;
    }
    const double ms = n ? wall * 1000 / n : 0;
    state.counters["ms"] = ms;
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["ratio"] = b.bareListingMs > 0 ? ms / b.bareListingMs : 0;
    if (b.bareListingMs > 0)
        std::printf("controller listing / KbtGetDataStatus = %.3f (%.1f ms vs %.1f ms, %zu entries)\n",
                    ms / b.bareListingMs, ms, b.bareListingMs, listed);
}

// The baselines run first: the ratios refer to them.
BENCHMARK(BM_KbtCopyAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDataStatus)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerListing)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
