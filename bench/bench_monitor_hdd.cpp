// The acquisition worker's hot path and the ".dat" writer, each against a baseline
// measured in the same run:
//
//   BM_WriteCompare/<KiB>/<sync>  256 MiB in blocks of <KiB>, in turn written plainly by
//                         write(2) and as a recording through CThreadInfo::WriteData (the
//                         file lock per block, the split test), same folder, open to close
//                         (sync 1: fdatasync before the close); dat_per_plain is the ratio
//   BM_Memcpy/<values>    memcpy of one second of frames (the bytes the pass moves)
//   BM_PassStep/<values>  CAcqPass::Run on one second of frames from a scripted source:
//                         4 recorders x <values>/4 INT16 channels at 12.8 kHz, reads,
//                         conversion, min/max/current, compression, pre-trigger ring,
//                         monitoring only (no recording)
//   BM_PassStepRecording  the same while recording into the folder
//   BM_PlainWrite1G / BM_PreTriggerDump   the largest pre-trigger ring (1 GiB) written
//                         plainly from its memory in 1 MiB pieces, against a recording
//                         that starts with it
//   BM_IdleWorker         a real worker armed without data for 5 s (after 1 s of set-up):
//                         the process's CPU time / wall
//
// The folder is $QV_BENCH_DIR (default /tmp). The 1 GiB pair is skipped with a message
// below 3 GiB free. The closing lines print the ratios.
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

// Each iteration writes 256 MiB in blocks twice, plainly and as a recording, each timed from
// the open to the close (with fdatasync when asked), in turn so that neither meets the page
// cache's write-back in a different state; the files are removed between them, untimed.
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
    double plainSeconds = 0.0, datSeconds = 0.0;
    int file = 0;
    auto clean = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string path = (dir / ("plain" + std::to_string(file++) + ".dat")).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        for (std::size_t done = 0; done < kTotal; done += block)
            if (::write(fd, data.data(), block) != static_cast<ssize_t>(block)) state.SkipWithError("write");
        if (sync) ::fdatasync(fd);
        ::close(fd);
        plainSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        clean();

        t0 = Clock::now();
        if (!pass.StartHddRecord(CAcqPass::Origin::User)) state.SkipWithError("open");
        for (std::size_t done = 0; done < kTotal; done += block)
            if (ctx.WriteData(data.data(), block) != HddWrite::Written) state.SkipWithError("write");
        if (sync) {
            const int rd = ::open(ctx.GetDataFilePath().c_str(), O_RDONLY | O_CLOEXEC);
            ::fdatasync(rd);
            ::close(rd);
        }
        (void)ctx.CloseRecording();
        datSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        clean();
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(kTotal);
    state.counters["plain_MBps"] = bytes / plainSeconds / 1e6;
    state.counters["dat_MBps"] = bytes / datSeconds / 1e6;
    state.counters["dat_per_plain"] = plainSeconds / datSeconds;
    doc.reset();
    fs::remove_all(dir);
}
// Arguments: block KiB, fdatasync before the close.
BENCHMARK(BM_WriteCompare)->Args({64, 0})->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond)->Iterations(8);

constexpr double kPassRate = 12800.0;

void BM_Memcpy(benchmark::State& state)
{
    const std::size_t values = static_cast<std::size_t>(state.range(0));
    const std::size_t bytes = values * 2 * static_cast<std::size_t>(kPassRate);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(values) *
                            static_cast<std::int64_t>(kPassRate));
}
BENCHMARK(BM_Memcpy)->Arg(128)->Unit(benchmark::kMillisecond);

void PassStep(benchmark::State& state, bool recording)
{
    const int values = static_cast<int>(state.range(0));
    const fs::path dir = BenchDir();
    fs::create_directories(dir);
    g_Pattern.assign(static_cast<std::size_t>(values / 4) * 2 * static_cast<std::size_t>(kPassRate), 0);
    for (std::size_t i = 0; i < g_Pattern.size(); ++i) g_Pattern[i] = static_cast<char>(i * 7);
    g_Endless = true;
    const SKbtApi* previous = SetKbtApi(&EndlessApi());
    {
        auto doc = MakeDoc(values / 4, "12.8kHz", dir, 4, 1);
        if (!doc) {
            state.SkipWithError("no context");
            SetKbtApi(previous);
            return;
        }
        CAcqPass pass(*doc->m_pThreadInfo);
        if (recording && !pass.StartHddRecord(CAcqPass::Origin::User)) state.SkipWithError("open");
        for (auto _ : state) {
            if (!pass.Run()) {
                state.SkipWithError(pass.GetEndText().c_str());
                break;
            }
            // The document's side: the compressed rows and the values taken.
            doc->UpdateMonitorData();
            doc->UpdateMaxMin();
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * values *
                                static_cast<std::int64_t>(kPassRate));
        if (recording) (void)doc->m_pThreadInfo->CloseRecording();
    }
    SetKbtApi(previous);
    fs::remove_all(dir);
}

void BM_PassStep(benchmark::State& state) { PassStep(state, false); }
void BM_PassStepRecording(benchmark::State& state) { PassStep(state, true); }
BENCHMARK(BM_PassStep)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassStepRecording)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the largest pre-trigger dump --------------------------------------------------------

void BigWrite(benchmark::State& state, bool dump)
{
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
    for (auto _ : state) {
        if (dump) {
            if (!pass.StartHddRecord(CAcqPass::Origin::User)) state.SkipWithError("dump");
            state.PauseTiming();
            (void)ctx.CloseRecording();
            state.ResumeTiming();
        } else {
            // The same bytes from the same memory, in pieces of 1 MiB.
            const int fd = ::open((dir / "plain.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            ctx.m_PreTrgRing.ForEachSpan([&](const std::uint16_t* words, std::int64_t rows) {
                const char* p = reinterpret_cast<const char*>(words);
                std::size_t left = static_cast<std::size_t>(rows) * words_ * 2;
                while (left > 0) {
                    const std::size_t n = std::min<std::size_t>(left, 1u << 20);
                    if (::write(fd, p, n) != static_cast<ssize_t>(n)) state.SkipWithError("write");
                    p += n;
                    left -= n;
                }
            });
            ::close(fd);
        }
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kGiB));
    doc.reset();
    fs::remove_all(dir);
}

void BM_PlainWrite1G(benchmark::State& state) { BigWrite(state, false); }
void BM_PreTriggerDump(benchmark::State& state) { BigWrite(state, true); }
BENCHMARK(BM_PlainWrite1G)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreTriggerDump)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        doc->m_pThreadInfo->StopWorker();
    }
    SetKbtApi(previous);
    fs::remove_all(dir);
}
BENCHMARK(BM_IdleWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            for (const char* c : {"bytes_per_second", "items_per_second", "cpu_per_wall", "dat_per_plain"}) {
                auto it = run.counters.find(c);
                if (it != run.counters.end()) m_Values[name + ":" + c] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto v = [this](const std::string& k) { return m_Values.count(k) ? m_Values[k] : 0.0; };
        std::printf("\nRatios against the baselines of this run:\n");
        for (const auto& [key, value] : m_Values)
            if (key.find(":dat_per_plain") != std::string::npos)
                std::printf("  .dat writer, %s: %.3f x plain write\n", key.substr(0, key.find(':')).c_str(), value);
        const double copy = v("BM_Memcpy/128:items_per_second");
        for (const char* p : {"BM_PassStep/128", "BM_PassStepRecording/128"}) {
            const double pass = v(std::string(p) + ":items_per_second");
            if (pass > 0 && copy > 0)
                std::printf("  %s: %.2f ns per value, %.1f x memcpy's time, %.0f x real time at 4 x 32 ch x 12.8 kHz\n", p,
                            1e9 / pass, copy / pass, pass / (128 * kPassRate));
        }
        const double plain1 = v("BM_PlainWrite1G:bytes_per_second");
        const double dump = v("BM_PreTriggerDump:bytes_per_second");
        if (plain1 > 0 && dump > 0)
            std::printf("  pre-trigger dump of 1 GiB: %.2f s, %.3f x bytes / plain write bandwidth (%.2f s)\n", kGiB / dump,
                        plain1 / dump, kGiB / plain1);
        if (m_Values.count("BM_IdleWorker:cpu_per_wall"))
            std::printf("  worker armed without data: %.4f of a core\n", v("BM_IdleWorker:cpu_per_wall"));
    }

private:
    std::map<std::string, double> m_Values;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
