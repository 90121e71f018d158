// The acquisition worker's hot path and the ".dat" writer, each against a baseline run in
// turns with it (in blocks of A B, B A; QV_BENCH_PAIRS pairs, at least 6;
// the median of the blocks' ratios with its range):
//
//   BM_Writer/<rate>      a recording of 64 INT16 channels at 0.1 Hz, 1 kHz and 256 kHz as
//                         the worker writes it: opened (its first header), rows in the
//                         blocks one pass hands over (a tenth of a second, a fifth from
//                         2 kHz), the header refreshed through CThreadInfo::WriteData at
//                         its period of rows, closed with its final header, against a
//                         plain write(2) loop that keeps the same promise: the rows flushed
//                         (fdatasync) and a small file of the header's size replaced
//                         (temporary, fsync, rename) at the same rows, first and last, the
//                         folder flushed after the first. Speed ratio after the plain
//                         loop's A/A check, at least 0.9 wanted; also each side's MB/s and
//                         the writer's longest WriteData call (a refresh with its syncs)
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
// The files go to a folder below $QV_BENCH_DIR on a disk (a memory file system is refused;
// the folder's file system type is printed and named in the writer's figures). The 1 GiB
// pair is skipped with a message below 3 GiB free. The closing lines print the figures
// against their goals.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/logic/CAcqPass.h"
#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"
#include "app/logic/CDocCore.h"
#include "model/KbtApi.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kGiB = 1u << 30;

// The benchmark's folder on a disk (made once; empty when there is none) and its file
// system type.
const fs::path& BenchDir()
{
    static const fs::path dir = benchdisk::NewDiskFolder("qvbench_hdd");
    return dir;
}

std::string BenchFsType() { return benchdisk::FileSystemType(BenchDir()); }

void EmptyFolder(const fs::path& dir)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove(e.path(), ec);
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

// ---- the ".dat" writer at a recorder's rates -----------------------------------------------

// A recording's rate and how much recording time each side writes: enough rows for a few
// header periods (10 s of rows each) at every rate.
// Short sides get more pairs: a disk shared with other work varies from one flush to the
// next.
struct SWriterCase {
    const char* rate;
    double hz;
    double seconds;
    int pairs;   // at least
};
constexpr SWriterCase kWriterCases[] = {
    {"0.1Hz", 0.1, 2000.0, 16},    // 200 rows, each one a header period
    {"1kHz", 1000.0, 500.0, 16},   // 64 MB, 50 periods
    {"256kHz", 256000.0, 24.0, 10} // 786 MB, 2 periods and the first rows
};
constexpr int kWriterChannels = 64;
constexpr std::uint64_t kWriterRowBytes = 2 * kWriterChannels;

// The rows one pass hands to the writer at hz: a tenth of a second, a fifth from 2 kHz,
// at least one row (the worker's smallest take).
std::uint64_t PassRows(double hz)
{
    const double o = std::max(std::floor(std::max(hz, 1.0)), 1.0);
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(hz >= 2000.0 ? o / 5 : o / 10), 1);
}

// Writes all of data to fd; false on an error.
bool WriteAll(int fd, const char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// The plain loop's small file: written to a temporary beside it, flushed, renamed over it.
bool ReplaceSmallFile(const fs::path& path, const std::string& bytes)
{
    const std::string tmp = path.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

bool SyncFolder(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A recording of 64 channels written as the worker and Stop ACQ write it (A) and the plain
// loop with the same flushes (B), in turns with the plain loop's A/A check between its blocks; each side
// timed from the open to its last header, the files removed between them, untimed.
void BM_Writer(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const SWriterCase& wc = kWriterCases[state.range(0)];
    const fs::path& dir = BenchDir();
    if (dir.empty()) {
        state.SkipWithError("no folder on a disk");
        return;
    }
    auto doc = MakeDoc(kWriterChannels, wc.rate, dir, 1);
    if (!doc) {
        state.SkipWithError("no context");
        return;
    }
    CThreadInfo& ctx = *doc->m_pThreadInfo;
    CAcqPass pass(ctx);
    const std::uint64_t totalRows = static_cast<std::uint64_t>(std::llround(wc.hz * wc.seconds));
    const std::uint64_t blockRows = PassRows(wc.hz);
    // The writer's period of rows, as it works it out (the sub-sampling included).
    const double rowRate = ctx.m_dRate / std::max(ctx.m_nSubSamp, 1);
    const std::uint64_t period = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(std::chrono::duration<double>(ctx.m_HeaderPeriod).count() * rowRate), 1);
    std::vector<char> block(static_cast<std::size_t>(blockRows * kWriterRowBytes));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13 + 7);
    // The plain loop's small file has the size of the recording's header.
    std::string headerBytes;
    {
        SHddRecording probe;
        probe.basePath = (dir / "probe").string();
        probe.rowBytes = kWriterRowBytes;
        for (const std::string& line : ctx.BuildHeader(probe, totalRows, std::time(nullptr))) headerBytes += line + "\r\n";
    }
    double longestWrite = 0;
    auto recording = [&]() -> double {
        const auto t0 = Clock::now();
        bool ok = pass.StartHddRecord(CAcqPass::Origin::User) && ctx.IsDataFileOpen();
        for (std::uint64_t done = 0; ok && done < totalRows; done += blockRows) {
            const std::uint64_t rows = std::min(blockRows, totalRows - done);
            const auto w0 = Clock::now();
            ok = ctx.WriteData(block.data(), static_cast<std::size_t>(rows * kWriterRowBytes)) == HddWrite::Written;
            longestWrite = std::max(longestWrite, benchpairs::SecondsSince(w0));
        }
        const std::optional<SHddRecording> rec = ctx.CloseRecording();
        ok = ok && rec && ctx.WriteHeader(*rec).empty();
        const double s = benchpairs::SecondsSince(t0);
        EmptyFolder(dir);
        return ok ? s : -1;
    };
    int file = 0;
    auto plain = [&]() -> double {
        const fs::path dat = dir / ("plain" + std::to_string(file) + ".dat");
        const fs::path hdr = dir / ("plain" + std::to_string(file++) + ".hdr");
        const auto t0 = Clock::now();
        const int fd = ::open(dat.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        bool ok = fd >= 0 && ReplaceSmallFile(hdr, headerBytes) && SyncFolder(dir);
        std::uint64_t written = 0, described = 0;
        auto refresh = [&] {
            ok = ok && ::fdatasync(fd) == 0 && ReplaceSmallFile(hdr, headerBytes);
            described = written;
        };
        for (std::uint64_t done = 0; ok && done < totalRows; done += blockRows) {
            std::uint64_t left = std::min(blockRows, totalRows - done);
            const char* p = block.data();
            while (ok && left > 0) {
                if (written - described >= period)
                    refresh();
                const std::uint64_t rows = std::min(left, period - (written - described));
                ok = ok && WriteAll(fd, p, static_cast<std::size_t>(rows * kWriterRowBytes));
                p += rows * kWriterRowBytes;
                left -= rows;
                written += rows;
            }
            if (described == 0 && written > 0)
                refresh();
        }
        refresh();
        if (fd >= 0)
            ok = ::close(fd) == 0 && ok;
        const double s = benchpairs::SecondsSince(t0);
        EmptyFolder(dir);
        return ok ? s : -1;
    };
    const std::string fsType = BenchFsType();
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(recording, plain, benchpairs::Ratio::Speed, std::max(wc.pairs, benchpairs::PairCount()),
                                0.05, 1);
    doc.reset();
    EmptyFolder(dir);
    const double mb = static_cast<double>(totalRows * kWriterRowBytes) / 1e6;
    char key[64], what[200];
    std::snprintf(key, sizeof key, "writer.%s", wc.rate);
    std::snprintf(what, sizeof what,
                  ".dat writer, 64 ch x %s, %g s of rows on %s (speed / plain write(2) loop's, same flushes)", wc.rate,
                  wc.seconds, fsType.c_str());
    benchpairs::Report(key, what, r, benchpairs::AtLeast(0.9));
    std::snprintf(key, sizeof key, "writer.%s.cold", wc.rate);
    std::snprintf(what, sizeof what, ".dat writer, 64 ch x %s, first pair (speed / plain write(2) loop's)", wc.rate);
    benchpairs::ReportValue(key, what, r.coldRatio);
    if (r.ratio.count == 0) {
        state.SkipWithError("write");
        return;
    }
    benchpairs::SetCounters(state, r);
    state.counters["plain_MBps"] = mb / r.baselineSeconds.median;
    state.counters["dat_MBps"] = mb / r.measuredSeconds.median;
    state.counters["longest_write_ms"] = longestWrite * 1e3;
    state.counters["header_period_rows"] = static_cast<double>(period);
    std::printf("%s on %s: %.1f MB per side in blocks of %llu rows, a header every %llu rows; writer %.1f MB/s, "
                "plain loop %.1f MB/s; the writer's longest WriteData %.1f ms\n",
                wc.rate, fsType.c_str(), mb, static_cast<unsigned long long>(blockRows),
                static_cast<unsigned long long>(period), mb / r.measuredSeconds.median, mb / r.baselineSeconds.median,
                longestWrite * 1e3);
    std::snprintf(key, sizeof key, "writer.%s.stall", wc.rate);
    std::snprintf(what, sizeof what, ".dat writer, 64 ch x %s: longest WriteData call, ms", wc.rate);
    benchpairs::ReportValue(key, what, longestWrite * 1e3);
}
// Argument: the index into kWriterCases.
BENCHMARK(BM_Writer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr double kPassRate = 12800.0;

// One pass step (A) and a memcpy of the bytes it moves (B) in turns, QV_BENCH_PAIRS x 4
// pairs (at least 21).
void PassStep(benchmark::State& state, bool recording)
{
    using Clock = std::chrono::steady_clock;
    const int values = static_cast<int>(state.range(0));
    const fs::path& dir = BenchDir();
    if (dir.empty()) {
        state.SkipWithError("no folder on a disk");
        return;
    }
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
            r = benchpairs::RunPairs(step, copy, benchpairs::Ratio::Time, std::max(22, 4 * benchpairs::PairCount()));
        if (recording) (void)doc->m_pThreadInfo->CloseRecording();
    }
    SetKbtApi(previous);
    EmptyFolder(dir);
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
    benchpairs::ReportPairs(recording ? "pass.recording" : "pass", what, r);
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
    const fs::path& dir = BenchDir();
    if (dir.empty()) {
        state.SkipWithError("no folder on a disk");
        return;
    }
    if (benchdisk::FreeBytes(dir) < 3ull * kGiB) {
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
    auto clean = [&] { EmptyFolder(dir); };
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
    EmptyFolder(dir);
    if (r.ratio.count == 0) {
        state.SkipWithError("dump");
        return;
    }
    benchpairs::SetCounters(state, r);
    benchpairs::ReportPairs("dump", "pre-trigger dump of 1 GiB (time / plain write of the same bytes)", r);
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
    const fs::path& dir = BenchDir();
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
    EmptyFolder(dir);
}
BENCHMARK(BM_IdleWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int rc = benchpairs::RunAll(argc, argv);
    std::error_code ec;
    if (!BenchDir().empty())
        fs::remove_all(BenchDir(), ec);
    return rc;
}
