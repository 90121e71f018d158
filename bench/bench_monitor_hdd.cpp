// The acquisition worker's hot path and the ".dat" writer, each against a baseline run in
// turns with it (A B A B ..., QV_BENCH_PAIRS pairs, at least 5; the median of the pairs'
// ratios with its range):
//
//   BM_WriteCompare/<KiB>/<sync>  256 MiB in blocks of <KiB> written as a recording through
//                         CThreadInfo::WriteData (the file lock per block, the split test)
//                         against plainly by write(2), same folder, open to close (sync 1:
//                         fdatasync before the close); speed ratio, at least 0.9 wanted
//   BM_PassStep/<values>  CAcqPass::Run on one second of frames from a scripted source:
//                         4 recorders x <values>/4 INT16 channels at 12.8 kHz, reads,
//                         conversion, min/max/current, compression, pre-trigger ring,
//                         monitoring only (no recording), against a memcpy of the bytes
//                         it moves; its cost per value
//   BM_PassStepRecording  the same while recording into the folder
//   BM_PreTriggerDump     a recording that starts with the largest pre-trigger ring
//                         (1 GiB) against the same bytes written plainly from its memory
//                         in 1 MiB pieces; the dump's seconds (inside the library's 10-s
//                         ring wanted)
//   BM_IdleWorker         a real worker armed without data for 5 s (after 1 s of set-up):
//                         the process's CPU time / wall (at most 0.02 wanted)
//
// The folder is $QV_BENCH_DIR (default /tmp). The 1 GiB pair is skipped with a message
// below 3 GiB free. The closing lines print the figures against their goals.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/CAcqPass.h"
#include "bench/BenchPairs.h"
#include "app/logic/CDocCore.h"
#include "model/KbtApi.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTotal = 256u << 20;
constexpr std::size_t kGiB = 1u << 30;

fs::path BenchDir()
{
    const char* d = std::getenv("QV_BENCH_DIR");
    return fs::path(d && *d ? d : "/tmp") / ("qvbench_hdd_" + std::to_string(::getpid()));
}

std::uint64_t FreeBytes(const fs::path& dir)
{
    struct statvfs s {};
    if (::statvfs(dir.c_str(), &s) != 0) return 0;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

// ---- a source of endless frames for the pass step ---------------------------------------

std::vector<char> g_Pattern;       // one second of frames of one recorder
std::atomic<bool> g_Endless{true}; // false: no data at all (idle worker)

const SKbtApi& EndlessApi()
{
    static const SKbtApi api = [] {
        SKbtApi a = RealKbtApi();
        a.CloseQv580 = [](QvHandle) { return 1; };
        a.GetStatus = [](QvHandle) { return 1; };
        a.StopArmed = [](QvHandle) { return 1; };
        a.GetRealDataLost = [](QvHandle) { return 0; };
        a.GetRealDataCount = [](QvHandle) { return g_Endless ? static_cast<int>(g_Pattern.size()) : 0; };
        a.GetRealData = [](QvHandle, char* buffer, int size) {
            const int n = std::min<int>(size, static_cast<int>(g_Pattern.size()));
            std::memcpy(buffer, g_Pattern.data(), static_cast<std::size_t>(n));
            return n;
        };
        return a;
    }();
    return api;
}

class BenchDoc : public CDocCore {};

// A document of 4 recorders x channels INT16 channels at rate, armed without recorders.
std::unique_ptr<BenchDoc> MakeDoc(int channels, const std::string& rate, const fs::path& folder, int recorders = 4,
                                  int preTime = 0)
{
    auto doc = std::make_unique<BenchDoc>();
    doc->m_nStopSettleMs = 0;
    for (int r = 0; r < recorders; ++r) {
        auto dev = std::make_unique<CDevice>();
        dev->m_Handle = static_cast<QvHandle>(r + 1);
        dev->m_Address = "bench";
        doc->m_Devices.push_back(std::move(dev));
        auto c = std::make_unique<CRecCnd>();
        for (int i = 0; i < channels; ++i) {
            auto ch = std::make_unique<CChCnd>();
            ch->AMP_CODE = 1;
            ch->m_Slot = static_cast<std::int16_t>(1 + i / 8);
            ch->m_Ch = static_cast<std::int16_t>(i % 8);
            ch->ON = 1;
            ch->RANGE = "10V";
            c->m_Channels.push_back(std::move(ch));
        }
        c->RATE = rate;
        c->HDD_Rec_Folder = folder.string();
        c->BASE_FILE_NAME = "B";
        c->HDD_RecFile_Ext = 1;
        c->SYNC = recorders == 1 ? CRecCnd::SyncSingle : (r == 0 ? CRecCnd::SyncMaster : CRecCnd::SyncSlave);
        c->HDD_PRE_TIME = preTime;
        c->m_Modified = 0;
        doc->m_Conds.push_back(std::move(c));
    }
    doc->MakeNextFileName();
    if (!doc->CreateAcqContext(AcqMode::Armed, true)) return nullptr;
    return doc;
}

// 256 MiB in blocks written as a recording (A) and plainly (B) in turns, each timed from
// the open to the close (with fdatasync when asked); the files are removed between them,
// untimed. QV_BENCH_PAIRS pairs (at least 5).
void BM_WriteCompare(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const fs::path dir = BenchDir();
    fs::create_directories(dir);
    const std::size_t block = static_cast<std::size_t>(state.range(0)) << 10;
    const bool sync = state.range(1) != 0;
    std::vector<char> data(block, 'x');
    auto doc = MakeDoc(8, "1kHz", dir, 1);
    if (!doc) {
        state.SkipWithError("no context");
        return;
    }
    CThreadInfo& ctx = *doc->m_pThreadInfo;
    CAcqPass pass(ctx);
    int file = 0;
    auto clean = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    };
    auto plain = [&]() -> double {
        const auto t0 = Clock::now();
        const std::string path = (dir / ("plain" + std::to_string(file++) + ".dat")).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        bool ok = fd >= 0;
        for (std::size_t done = 0; ok && done < kTotal; done += block)
            ok = ::write(fd, data.data(), block) == static_cast<ssize_t>(block);
        if (sync) ::fdatasync(fd);
        ::close(fd);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        clean();
        return ok ? s : -1;
    };
    auto recording = [&]() -> double {
        const auto t0 = Clock::now();
        bool ok = pass.StartHddRecord(CAcqPass::Origin::User);
        for (std::size_t done = 0; ok && done < kTotal; done += block)
            ok = ctx.WriteData(data.data(), block) == HddWrite::Written;
        if (sync) {
            const int rd = ::open(ctx.GetDataFilePath().c_str(), O_RDONLY | O_CLOEXEC);
            ::fdatasync(rd);
            ::close(rd);
        }
        (void)ctx.CloseRecording();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        clean();
        return ok ? s : -1;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs(recording, plain, benchpairs::Ratio::Speed, benchpairs::PairCount());
    doc.reset();
    fs::remove_all(dir);
    if (r.ratio.count == 0) {
        state.SkipWithError("write");
        return;
    }
    benchpairs::SetCounters(state, r);
    state.counters["plain_MBps"] = static_cast<double>(kTotal) / r.baselineSeconds.median / 1e6;
    state.counters["dat_MBps"] = static_cast<double>(kTotal) / r.measuredSeconds.median / 1e6;
    char key[64], what[160];
    std::snprintf(key, sizeof key, "writer.%ldk%s", static_cast<long>(state.range(0)), sync ? ".sync" : "");
    std::snprintf(what, sizeof what, ".dat writer, 256 MiB in %ld KiB blocks%s (speed / plain write(2)'s)",
                  static_cast<long>(state.range(0)), sync ? ", fdatasync" : "");
    benchpairs::Report(key, what, r.ratio, benchpairs::AtLeast(0.9));
}
// Arguments: block KiB, fdatasync before the close.
BENCHMARK(BM_WriteCompare)->Args({64, 0})->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr double kPassRate = 12800.0;

// One pass step (A) and a memcpy of the bytes it moves (B) in turns, QV_BENCH_PAIRS x 4
// pairs (at least 21).
void PassStep(benchmark::State& state, bool recording)
{
    using Clock = std::chrono::steady_clock;
    const int values = static_cast<int>(state.range(0));
    const fs::path dir = BenchDir();
    fs::create_directories(dir);
    g_Pattern.assign(static_cast<std::size_t>(values / 4) * 2 * static_cast<std::size_t>(kPassRate), 0);
    for (std::size_t i = 0; i < g_Pattern.size(); ++i) g_Pattern[i] = static_cast<char>(i * 7);
    g_Endless = true;
    const std::size_t bytes = static_cast<std::size_t>(values) * 2 * static_cast<std::size_t>(kPassRate);
    std::vector<char> from(bytes, 1), to(bytes);
    const SKbtApi* previous = SetKbtApi(&EndlessApi());
    benchpairs::SPairResult r;
    {
        auto doc = MakeDoc(values / 4, "12.8kHz", dir, 4, 1);
        if (!doc) {
            state.SkipWithError("no context");
            SetKbtApi(previous);
            return;
        }
        CAcqPass pass(*doc->m_pThreadInfo);
        if (recording && !pass.StartHddRecord(CAcqPass::Origin::User)) state.SkipWithError("open");
        auto step = [&]() -> double {
            const auto t0 = Clock::now();
            if (!pass.Run())
                return -1;
            // The document's side: the compressed rows and the values taken.
            doc->UpdateMonitorData();
            doc->UpdateMaxMin();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        auto copy = [&]() -> double {
            const auto t0 = Clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        for (auto _ : state)
            r = benchpairs::RunPairs(step, copy, benchpairs::Ratio::Time, std::max(21, 4 * benchpairs::PairCount()));
        if (recording) (void)doc->m_pThreadInfo->CloseRecording();
    }
    SetKbtApi(previous);
    fs::remove_all(dir);
    if (r.ratio.count == 0) {
        state.SkipWithError(recording ? "the recording pass failed" : "the pass failed");
        return;
    }
    benchpairs::SetCounters(state, r);
    const double perValue = r.measuredSeconds.median / (values * kPassRate);
    state.counters["ns_per_value"] = perValue * 1e9;
    state.counters["x_real_time"] = 1.0 / r.measuredSeconds.median;
    const std::string what = std::string("pass step") + (recording ? " while recording" : "") +
                             ", 4 x 32 ch x 12.8 kHz (time / memcpy's of its bytes)";
    benchpairs::Report(recording ? "pass.recording" : "pass", what, r.ratio);
    benchpairs::ReportValue(recording ? "pass.recording.ns" : "pass.ns",
                            std::string("pass step") + (recording ? " while recording" : "") + ", ns per value",
                            perValue * 1e9);
}

void BM_PassStep(benchmark::State& state) { PassStep(state, false); }
void BM_PassStepRecording(benchmark::State& state) { PassStep(state, true); }
BENCHMARK(BM_PassStep)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PassStepRecording)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- the largest pre-trigger dump --------------------------------------------------------

// A recording that starts with the full 1 GiB pre-trigger ring (A) and the same bytes from
// the same memory written plainly in pieces of 1 MiB (B), in turns; files removed untimed.
void BM_PreTriggerDump(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const fs::path dir = BenchDir();
    fs::create_directories(dir);
    if (FreeBytes(dir) < 3ull * kGiB) {
        state.SkipWithError("less than 3 GiB free in the bench folder");
        return;
    }
    auto doc = MakeDoc(64, "256kHz", dir, 1);
    if (!doc) {
        state.SkipWithError("no context");
        return;
    }
    CThreadInfo& ctx = *doc->m_pThreadInfo;
    const int words = 64;
    if (!ctx.m_PreTrgRing.Alloc(static_cast<std::int64_t>(kGiB / 2), words)) {
        state.SkipWithError("no memory for a 1 GiB ring");
        return;
    }
    std::vector<std::uint16_t> row(static_cast<std::size_t>(words), 0x1234);
    for (std::int64_t i = 0; i < ctx.m_PreTrgRing.GetCapacityRows() + 100; ++i) ctx.m_PreTrgRing.AppendRow(row.data(), words);
    const std::size_t words_ = static_cast<std::size_t>(words);
    CAcqPass pass(ctx);
    auto clean = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    };
    auto dump = [&]() -> double {
        const auto t0 = Clock::now();
        const bool ok = pass.StartHddRecord(CAcqPass::Origin::User);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        (void)ctx.CloseRecording();
        clean();
        return ok ? s : -1;
    };
    auto plain = [&]() -> double {
        const auto t0 = Clock::now();
        bool ok = true;
        const int fd = ::open((dir / "plain.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ctx.m_PreTrgRing.ForEachSpan([&](const std::uint16_t* w, std::int64_t rows) {
            const char* p = reinterpret_cast<const char*>(w);
            std::size_t left = static_cast<std::size_t>(rows) * words_ * 2;
            while (left > 0) {
                const std::size_t n = std::min<std::size_t>(left, 1u << 20);
                ok = ::write(fd, p, n) == static_cast<ssize_t>(n) && ok;
                p += n;
                left -= n;
            }
        });
        ::close(fd);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        clean();
        return ok ? s : -1;
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs(dump, plain, benchpairs::Ratio::Time, benchpairs::PairCount());
    doc.reset();
    fs::remove_all(dir);
    if (r.ratio.count == 0) {
        state.SkipWithError("dump");
        return;
    }
    benchpairs::SetCounters(state, r);
    benchpairs::Report("dump", "pre-trigger dump of 1 GiB (time / plain write of the same bytes)", r.ratio);
    benchpairs::Report("dump.s", "pre-trigger dump of 1 GiB, seconds (inside the library's 10-s ring)",
                       r.measuredSeconds, benchpairs::AtMost(10));
}
BENCHMARK(BM_PreTriggerDump)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a worker armed without data -----------------------------------------------------------

double ThreadCpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleWorker(benchmark::State& state)
{
    g_Endless = false;
    const SKbtApi* previous = SetKbtApi(&EndlessApi());
    const fs::path dir = BenchDir();
    fs::create_directories(dir);
    for (auto _ : state) {
        auto doc = MakeDoc(32, "12.8kHz", dir);
        if (!doc) {
            state.SkipWithError("no context");
            break;
        }
        // After a second of set-up (the worker's buffers), five seconds armed.
        doc->m_pThreadInfo->StartWorker();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_per_wall"] = (ThreadCpuSeconds() - cpu0) / wall;
        benchpairs::ReportValue("worker.idle", "worker armed without data, share of a core",
                                (ThreadCpuSeconds() - cpu0) / wall, benchpairs::AtMost(0.02));
        doc->m_pThreadInfo->StopWorker();
    }
    SetKbtApi(previous);
    fs::remove_all(dir);
}
BENCHMARK(BM_IdleWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
