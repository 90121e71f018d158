// File Transfer against a simulated recorder on 127.0.0.227: a 512 MiB recording copied
// through the controller (private folder, placing, list refill) against KbtCopy alone into
// the same folder below $QV_BENCH_DIR, and a card of 1,000 recordings listed through the
// controller (scan, tree, sorted source list) against a bare KbtGetDataStatus.
//
// The sides run in turns, in blocks of A B, B A, with the A/A check of the
// baseline against itself (QV_BENCH_PAIRS pairs, at least 12 for the copy and 10 for the
// listing). A copy side takes about a third of a second, so that a pair's ratio resolves a
// few per cent. Reported: the median of the blocks' ratios with its range (copy: MB/s, at
// least 0.95 wanted, the first pair apart as the cold figure; listing: time, at most 1.1
// wanted), and whether every copy is byte-equal to the card's file. The controller copies
// with KbtCopy into its private folder and renames the file into place, so its speed cannot
// pass KbtCopy's by more than the pairs' spread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"
#include "datafiles/CFileTransferCtl.h"
#include "datafiles/ICardOps.h"
#include "devlink/qv580dll.h"
#include "model/CDevice.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddress = "127.0.0.227";
constexpr uint64_t kDataBytes = 512ull << 20;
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
        dir = benchdisk::NewFolder("qv580transferbench");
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

// The copy through the controller (A) and KbtCopy alone (B) in turns into the same
// folder; each copy is compared with the card's file and removed, untimed. The first pair
// is reported apart (cold).
void BM_CopyPairs(benchmark::State& state)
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
    bool equal = true;
    auto controller = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        ctl.Transfer(ETransferKind::Copy, items);
        const double s = Since(t0);
        equal = b.SameAsCard(b.dir / "big.dat") && equal;
        b.Clear();
        return s;
    };
    auto kbtCopy = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = KbtCopy(b.device->m_Handle, (b.dir / "big.hdr").c_str(), "DATA\\big.hdr");
        const double s = Since(t0);
        equal = b.SameAsCard(b.dir / "big.dat") && equal;
        b.Clear();
        return ok == 1 ? s : -1;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(controller, kbtCopy, benchpairs::Ratio::Speed, std::max(12, benchpairs::PairCount()),
                                0.025, 1);
    benchpairs::Report("transfer.copy", "512 MiB copy through the controller, warm (MB/s / KbtCopy's)", r,
                       benchpairs::AtLeast(0.95));
    if (r.ratio.count == 0) {
        state.SkipWithError("KbtCopy failed");
        return;
    }
    benchpairs::SetCounters(state, r);
    const double mb = static_cast<double>(kDataBytes) / 1e6;
    state.counters["MB_s"] = mb / r.measuredSeconds.median;
    state.counters["KbtCopy_MB_s"] = mb / r.baselineSeconds.median;
    state.counters["byte_equal"] = equal ? 1 : 0;
    benchpairs::ReportValue("transfer.copy.cold", "512 MiB copy through the controller, first pair (MB/s / KbtCopy's)",
                            r.coldRatio);
    benchpairs::ReportValue("transfer.copy.equal", "copies byte-equal to the card's file (1 yes)", equal ? 1 : 0,
                            benchpairs::Exactly(1));
}

// The listing through the controller (A) and a bare KbtGetDataStatus (B) in turns.
void BM_ListingPairs(benchmark::State& state)
{
    Bench& b = bench();
    CFileTransferCtl ctl(*b.ops);
    ctl.SetTargetFolder(b.dir.string());
    std::size_t listed = 0;
    auto controller = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        if (!ctl.Open()) return -1;
        for (std::size_t i = 0; i < ctl.Tree().Items().size(); ++i)
            if (ctl.Tree().Items()[i].text == "LIST") ctl.SelectTreeItem(static_cast<int>(i));
        const double s = Since(t0);
        listed = ctl.Source().Entries().size();
        return s;
    };
    auto bare = [&]() -> double {
        SDataInfo info{};
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = KbtGetDataStatus(b.device->m_Handle, &info);
        const double s = Since(t0);
        return ok == 1 ? s : -1;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(controller, bare, benchpairs::Ratio::Time, std::max(10, benchpairs::PairCount()), 0.05);
    benchpairs::Report("transfer.listing", "1,000-entry card listed through the controller (time / KbtGetDataStatus's)",
                       r, benchpairs::AtMost(1.1));
    if (r.ratio.count == 0) {
        state.SkipWithError("listing failed");
        return;
    }
    benchpairs::SetCounters(state, r);
    state.counters["listed"] = static_cast<double>(listed);
}

BENCHMARK(BM_CopyPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListingPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
