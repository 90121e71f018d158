// The program's start against a large data folder of 20,000 files: 9,987 closed
// recordings (half of them with a ".dat" changed after its header, as a copied recording
// may be; half as the writer leaves them), one header of about 1 MiB that a kill cut off
// (NUM_SAMPS 0 beside a ".dat" holding rows, RATE 0, 8,000 MARK lines naming voice clips
// that are not there), twenty unsealed change records of about 1 MiB of a gone process
// and four stale own temporaries of another.
//
//   BM_StartRecovery   the start's work in that folder, FinishInterruptedRecordings then
//                      RecoverFolder as the program does it for each of its folders, in a
//                      new process (the benchmark started again: the recovery keeps "told
//                      once" caches per process, and its heap starts as the program's) on
//                      a freshly written copy of the folder: its seconds from the fork to
//                      the end (at most 1 wanted), the cost per entry, and the time
//                      against a bare look at the same folder (one listing and an fstatat
//                      of every entry, started the same way) in pairs with their A/A
//                      check; then a second start on the folder the first one finished.
//   BM_ProgramStart    QV580CTL started on a desktop of its own (Xvfb with openbox) in a
//                      fresh home whose profile points the View ACQ folder at a fresh
//                      copy of that folder, against the same start with an empty View ACQ
//                      folder: the time until its LOGON window is mapped, loaded / empty
//                      (at most 1.1 wanted), in pairs with the A/A check of empty against
//                      empty. The program is killed after each start.
//
// Every folder is written below $QV_BENCH_DIR (a memory file system is refused), flushed
// before it is measured and removed after; the page cache still holds it, so these are
// the figures of a warm start. Run it in a network namespace of its own, e.g.
//   QV580_NET_INTERFACES=lo tools/test-netns.sh build/bench/bench_app_start
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/logic/HddRecovery.h"
#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"
#include "model/CFileChange.h"
#include "model/CMPObject.h"
#include "model/RecordSeal.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WriterHeaders.h"
#include "tests/support/desktop/TestChild.h"
#include "tests/support/desktop/XDesktop.h"

// Last: Xlib defines None, Status and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 20000;
constexpr int kClosedRecordings = 9987;
constexpr int kRecords = 20;
constexpr int kStaleTemps = 4;
constexpr int kMarks = 8000;
constexpr std::uint64_t kPlantedRows = 10000;
constexpr const char* kPlantedBase = "CUT00001";
constexpr std::size_t kMaxRecordBytes = 1u << 20;   // what the recovery reads of a record
constexpr std::size_t kRowBytes = qvtest::kWriterRowBytes;

// One file of the folder: its bytes and its last change.
struct SPlantedFile {
    std::string name;
    std::string bytes;
    std::time_t mtime = 0;
};

struct SFolderPlan {
    std::vector<SPlantedFile> files;
    std::vector<std::string> records, temps;
};

// The cut-off recording's header: no rows named yet, a rate of 0 (which the reader
// refuses) and many marks whose voice clips are not in the folder.
std::string CutOffHeaderText(std::time_t clock)
{
    std::vector<CMPObject> marks;
    const std::string memo(90, 'm');
    for (int i = 0; i < kMarks; ++i) {
        char clip[32];
        std::snprintf(clip, sizeof clip, "VOICE%05d.wav", i + 1);
        marks.emplace_back(static_cast<std::uint64_t>(i) * 10, "12:00:00.000", clip, memo);
    }
    std::string text = qvtest::WriterHeaderText(std::string(kPlantedBase) + ".hdr", std::string(kPlantedBase) + ".dat",
                                                 0, clock, std::move(marks));
    const std::size_t rate = text.find("\r\nRATE ") + 2;
    text.replace(rate, text.find("\r\n", rate) - rate, "RATE     0");
    return text;
}

// The bytes one step adds to a record body.
std::size_t StepBytes(const qvtest::SPlantedStep& s)
{
    std::size_t n = 2 + s.from.size() + 1 + s.to.size() + 1 + s.keep.size() + 1;
    for (unsigned long long v : {s.dev, s.ino, s.size, s.keepDev, s.keepIno, s.keepSize}) n += std::to_string(v).size() + 1;
    return n;
}

// A change record of process pid as the program would write it, but without a valid
// seal: renames of plain names of the folder, as many as fit in about 1 MiB.
std::string RecordText(long pid, int index)
{
    const std::string tail = "SEAL " + std::string(64, '0') + "\nEND\n";
    const qvtest::SEntryId folder{2049, 4000000 + static_cast<unsigned long long>(index)};
    std::size_t size = qvtest::ChangeRecordBody(folder, {}).size() + tail.size();
    std::vector<qvtest::SPlantedStep> steps;
    for (int i = 0;; ++i) {
        char base[32], rnd[8], keep[8];
        std::snprintf(base, sizeof base, "%05d.hdr", i % 99999 + 1);
        std::snprintf(rnd, sizeof rnd, "r%05d", i % 100000);
        std::snprintf(keep, sizeof keep, "k%05d", i % 100000);
        qvtest::SPlantedStep s =
            qvtest::PlantedStep('R', qvtest::OwnTempName(base, pid, rnd), base, qvtest::OwnTempName(base, pid, keep),
                                {2049, 5000000 + static_cast<unsigned long long>(i)},
                                {2049, 6000000 + static_cast<unsigned long long>(i)});
        s.size = 1200;
        s.keepSize = 1180;
        const std::size_t add = StepBytes(s);
        if (size + add > kMaxRecordBytes - 512) break;
        size += add;
        steps.push_back(std::move(s));
    }
    return qvtest::ChangeRecordText(qvtest::ChangeRecordBody(folder, steps));
}

// What every copy of the folder holds (made once).
const SFolderPlan& Plan()
{
    static const SFolderPlan plan = [] {
        SFolderPlan p;
        const std::time_t t0 = ::time(nullptr) - 30 * 24 * 3600;
        for (int i = 0; i < kClosedRecordings; ++i) {
            char base[16];
            std::snprintf(base, sizeof base, "%05d", i + 1);
            const std::uint64_t rows = 20 + static_cast<std::uint64_t>(i % 100);
            const std::time_t at = t0 + i * 60;
            // The writer leaves the header last; a copy may give the ".dat" the later time.
            const bool copied = i % 2 == 0;
            p.files.push_back({std::string(base) + ".hdr", qvtest::WriterHeaderText(std::string(base) + ".hdr", std::string(base) + ".dat", rows, at), copied ? at : at + 1});
            p.files.push_back({std::string(base) + ".dat", std::string(rows * kRowBytes, '\x11'), copied ? at + 1 : at});
        }
        const std::time_t cut = t0 + 20000 * 60;
        p.files.push_back({std::string(kPlantedBase) + ".hdr", CutOffHeaderText(cut), cut});
        p.files.push_back({std::string(kPlantedBase) + ".dat", std::string(kPlantedRows * kRowBytes, '\x22'), cut + 5});
        const long recordPid = qvtest::GoneProcessId();
        const long tempPid = qvtest::GoneProcessId();
        for (int i = 0; i < kRecords; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, ".qv580-change.%ld-aaaa%02d.rec", recordPid, i);
            p.files.push_back({name, RecordText(recordPid, i), cut + 10});
            p.records.push_back(name);
        }
        for (int i = 0; i < kStaleTemps; ++i) {
            char rnd[8];
            std::snprintf(rnd, sizeof rnd, "cccc%02d", i);
            const std::string name = qvtest::OwnTempName(std::to_string(i + 1) + ".hdr", tempPid, rnd);
            p.files.push_back({name, "a header that was never renamed into place\r\n", cut + 10});
            p.temps.push_back(name);
        }
        return p;
    }();
    return plan;
}

// Writes a new copy of the folder at dir (every file a new inode, the times of the plan)
// and flushes it. False when it cannot.
bool PlantFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!fs::create_directory(dir, ec)) return false;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    bool ok = true;
    for (const SPlantedFile& f : Plan().files) {
        const int fd = ::openat(dfd, f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            ok = false;
            break;
        }
        ok = ::write(fd, f.bytes.data(), f.bytes.size()) == static_cast<ssize_t>(f.bytes.size());
        const struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
        ok = ::futimens(fd, times) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok) break;
    }
    // Nothing of the copy is left to write back while it is measured.
    ok = ::syncfs(dfd) == 0 && ok;
    ::close(dfd);
    return ok;
}

void RemoveFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The modes in which the benchmark runs as a child of itself: one task on a folder, its
// answer written to descriptor 3.
constexpr const char* kRecoveryMode = "--qv-start-recovery";
constexpr const char* kBareLookMode = "--qv-bare-look";
constexpr const char* kKeyMode = "--qv-make-key";
constexpr int kAnswerFd = 3;

// Runs the benchmark's own program afresh in `mode` on folder: a new process image, so
// that its heap starts as the program's does (a child forked from this process would
// inherit a heap grown by the folder's plan, and allocate without faulting a page in).
// The seconds from the fork to its end (negative when it failed), and what it answered.
double RunSelf(const char* mode, const std::string& folder, std::string& said)
{
    said.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::fflush(stdout);
    std::fflush(stderr);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        if (fds[1] == kAnswerFd)
            ::fcntl(kAnswerFd, F_SETFD, 0);
        else if (::dup2(fds[1], kAnswerFd) < 0)
            ::_exit(126);
        ::execl("/proc/self/exe", "bench_app_start", mode, folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double s = benchpairs::SecondsSince(t0);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// What the start does in one of its folders; it says how many recordings it finished,
// how many records it left, and the seconds of each of the two parts.
std::string StartRecovery(const std::string& folder)
{
    int left = 0;
    SetFileRecoveryReport([&left](const std::string&) { ++left; });
    const auto t0 = Clock::now();
    const std::vector<std::string> told = FinishInterruptedRecordings(folder);
    const double finish = benchpairs::SecondsSince(t0);
    const auto t1 = Clock::now();
    RecoverFolder(folder);
    const double recover = benchpairs::SecondsSince(t1);
    char text[160];
    std::snprintf(text, sizeof text, "%zu %d %.6f %.6f", told.size(), left, finish, recover);
    return text;
}

// One listing of the folder and an fstatat of every entry; it says how many.
std::string BareLook(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return "0";
    long n = 0;
    struct stat st {};
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++n;
    }
    ::closedir(d);
    return std::to_string(n);
}

// Whether the folder shows the first start's work: the cut-off header names the rows of
// its ".dat", the stale temporaries are gone, every record is still there.
std::string CheckFinished(const fs::path& dir)
{
    const std::string hdr = qvtest::ReadWholeFile(dir / (std::string(kPlantedBase) + ".hdr"));
    if (hdr.find("\r\nNUM_SAMPS " + std::to_string(kPlantedRows) + "\r\n") == std::string::npos ||
        hdr.find("\r\nEND " + std::to_string(kPlantedRows) + "\r\n") == std::string::npos)
        return "the cut-off header does not name its rows";
    std::error_code ec;
    for (const std::string& t : Plan().temps)
        if (fs::exists(fs::symlink_status(dir / t, ec))) return "a stale temporary is still there: " + t;
    for (const std::string& r : Plan().records)
        if (!fs::is_regular_file(fs::symlink_status(dir / r, ec))) return "a record went: " + r;
    return {};
}

const fs::path& BenchDir()
{
    static const fs::path dir = benchdisk::NewDiskFolder("qv_bench_app_start", 1ull << 30);
    return dir;
}

// ---- the start's recovery of one folder -----------------------------------------------------

struct SRecoveryRun {
    std::vector<double> finishSeconds, recoverSeconds;
    std::string failure;
};

// One first start on a fresh copy of the folder; its seconds (negative on failure). With
// second, also a second start on the folder it finished, whose seconds go there.
double FirstStart(SRecoveryRun& run, std::vector<double>* second = nullptr)
{
    static int n = 0;
    const fs::path dir = BenchDir() / ("start" + std::to_string(++n));
    if (!PlantFolder(dir)) {
        run.failure = "cannot write " + dir.string();
        RemoveFolder(dir);
        return -1;
    }
    std::string said;
    const double s = RunSelf(kRecoveryMode, dir.string(), said);
    std::size_t finished = 0;
    int left = 0;
    double finish = 0, recover = 0;
    if (s < 0 || std::sscanf(said.c_str(), "%zu %d %lf %lf", &finished, &left, &finish, &recover) != 4 ||
        finished != 1 || left != kRecords) {
        run.failure = "the start's recovery said \"" + said + "\" (1 recording finished and " +
                      std::to_string(kRecords) + " records left wanted)";
        RemoveFolder(dir);
        return -1;
    }
    const std::string wrong = CheckFinished(dir);
    if (!wrong.empty()) {
        run.failure = wrong;
        RemoveFolder(dir);
        return -1;
    }
    run.finishSeconds.push_back(finish);
    run.recoverSeconds.push_back(recover);
    if (second) {
        const double again = RunSelf(kRecoveryMode, dir.string(), said);
        if (again < 0 || std::sscanf(said.c_str(), "%zu %d", &finished, &left) != 2 || finished != 0 ||
            left != kRecords) {
            run.failure = "the second start said \"" + said + "\"";
            RemoveFolder(dir);
            return -1;
        }
        second->push_back(again);
    }
    RemoveFolder(dir);
    return s;
}

// The bare look at a fresh copy of the folder; its seconds.
double BareLookOnce(SRecoveryRun& run)
{
    static int n = 0;
    const fs::path dir = BenchDir() / ("look" + std::to_string(++n));
    if (!PlantFolder(dir)) {
        run.failure = "cannot write " + dir.string();
        RemoveFolder(dir);
        return -1;
    }
    std::string said;
    const double s = RunSelf(kBareLookMode, dir.string(), said);
    RemoveFolder(dir);
    if (s < 0 || said != std::to_string(kEntries)) {
        run.failure = "the bare look saw " + said + " entries";
        return -1;
    }
    return s;
}

void BM_StartRecovery(benchmark::State& state)
{
    if (BenchDir().empty()) {
        state.SkipWithError("no folder on a disk");
        return;
    }
    if (Plan().files.size() != static_cast<std::size_t>(kEntries)) {
        state.SkipWithError("the folder's plan does not hold 20,000 files");
        return;
    }
    SRecoveryRun run;
    benchpairs::SPairResult r;
    std::vector<double> second;
    for (auto _ : state) {
        r = benchpairs::Compare([&] { return FirstStart(run); }, [&] { return BareLookOnce(run); },
                                benchpairs::Ratio::Time, benchpairs::PairCount(), 0.1);
        for (int i = 0; i < benchpairs::PairCount() && run.failure.empty(); ++i)
            if (FirstStart(run, &second) < 0) break;
    }
    if (!run.failure.empty()) std::printf("start recovery: %s\n", run.failure.c_str());
    const std::string what = "the start's recovery of a folder of 20,000 files (FinishInterruptedRecordings + "
                             "RecoverFolder, a fresh process)";
    benchpairs::Report("start.recovery.s", what + ", s", r.measuredSeconds, benchpairs::AtMost(1));
    benchpairs::SSpread perEntry = r.measuredSeconds;
    for (double* v : {&perEntry.median, &perEntry.low, &perEntry.high}) *v *= 1e6 / kEntries;
    benchpairs::Report("start.recovery.us", "the start's recovery, us per entry of the folder", perEntry);
    benchpairs::Report("start.recovery.ratio",
                       "the start's recovery of 20,000 files (time / a listing and an fstatat of every entry)", r,
                       benchpairs::NoGoal());
    benchpairs::Report("start.recovery.finish.s", "of it FinishInterruptedRecordings, s",
                       benchpairs::SpreadOf(run.finishSeconds));
    benchpairs::Report("start.recovery.folder.s", "of it RecoverFolder, s", benchpairs::SpreadOf(run.recoverSeconds));
    benchpairs::Report("start.recovery.bare.s", "a listing and an fstatat of every entry of the folder, s",
                       r.baselineSeconds);
    benchpairs::Report("start.recovery.second.s",
                       "a second start's recovery of the folder the first one finished (a fresh process), s",
                       benchpairs::SpreadOf(second));
    if (r.ratio.count == 0) {
        state.SkipWithError("no pair");
        return;
    }
    benchpairs::SetCounters(state, r);
}
BENCHMARK(BM_StartRecovery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the program's start ----------------------------------------------------------------------

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The program's windows on the desktop, as its window manager lists them.
class CWindowLook {
public:
    explicit CWindowLook(Display* display) : m_Display(display) {}

    // Whether a top-level window of that name is managed and mapped.
    bool Shown(const std::string& name)
    {
        XSync(m_Display, False);
        for (Window w : ClientList())
            if (NameOf(w) == name && Viewable(w)) return true;
        return false;
    }

private:
    std::vector<Window> ClientList()
    {
        std::vector<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_Display, DefaultRootWindow(m_Display),
                               XInternAtom(m_Display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        if (data) XFree(data);
        return out;
    }
    std::string NameOf(Window w)
    {
        char* name = nullptr;
        std::string out;
        if (XFetchName(m_Display, w, &name) && name) out = name;
        if (name) XFree(name);
        return out;
    }
    bool Viewable(Window w)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes(m_Display, w, &a) && a.map_state == IsViewable;
    }

    Display* m_Display;
};

struct SProgramRun {
    qvtest::CXDesktop desktop;
    Display* display = nullptr;
    std::string failure;
    int finished = 0;   // loaded starts whose stderr told the cut-off recording finished
};

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout, std::chrono::milliseconds step)
{
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// One start of the program in a fresh home with its View ACQ folder at a fresh copy of
// the folder (loaded) or at an empty folder: the seconds until LOGON is mapped.
double ProgramStart(SProgramRun& run, bool loaded)
{
    static int n = 0;
    const std::string tag = std::to_string(++n);
    const fs::path home = BenchDir() / ("home" + tag);
    const fs::path view = BenchDir() / ("view" + tag);
    auto clean = [&] {
        RemoveFolder(home);
        RemoveFolder(view);
    };
    std::error_code ec;
    fs::create_directories(home / ".config", ec);
    if (ec || !(loaded ? PlantFolder(view) : fs::create_directory(view, ec))) {
        run.failure = "cannot make " + (ec ? home.string() : view.string());
        clean();
        return -1;
    }
    qvtest::PutFile(home / ".config" / "QV580CTL.conf", "[QV580CTL_SECTION]\nView_Folder=" + view.string() + "\n");
    const std::string errPath = (home / "stderr.txt").string();

    CWindowLook look(run.display);
    qvtest::CTestChild program;
    const auto t0 = Clock::now();
    if (!program.Start({QV_PROGRAM},
                       {"DISPLAY=" + run.desktop.Name(), "HOME=" + home.string(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                        "QV580_NET_INTERFACES=lo"},
                       -1, errPath)) {
        run.failure = "the program did not start";
        clean();
        return -1;
    }
    const bool shown = WaitFor([&] { return look.Shown("LOGON"); }, std::chrono::seconds(60), std::chrono::milliseconds(2));
    const double s = benchpairs::SecondsSince(t0);
    // The folders' recovery runs beside LOGON: its report is awaited (not timed).
    const std::string told =
        std::string(kPlantedBase) + ".hdr: the recording was cut off; its header now names the " + std::to_string(kPlantedRows) + " rows";
    if (shown && loaded)
        WaitFor([&] { return qvtest::ReadWholeFile(errPath).find(told) != std::string::npos; }, std::chrono::seconds(60),
                std::chrono::milliseconds(20));
    program.Kill();
    WaitFor([&] { return !look.Shown("LOGON") && !look.Shown("QV580CTL"); }, std::chrono::seconds(10),
            std::chrono::milliseconds(20));
    const std::string err = qvtest::ReadWholeFile(errPath);
    clean();
    if (!shown) {
        run.failure = "LOGON did not come up within 60 s";
        return -1;
    }
    if (loaded) {
        if (err.find(told) == std::string::npos) {
            run.failure = "the program did not finish the cut-off recording of its View ACQ folder:\n" + err;
            return -1;
        }
        ++run.finished;
    }
    return s;
}

void BM_ProgramStart(benchmark::State& state)
{
    if (BenchDir().empty()) {
        state.SkipWithError("no folder on a disk");
        return;
    }
    if (!qvtest::CXDesktop::Installed(qvtest::CXDesktop::Wm::Openbox)) {
        state.SkipWithError("Xvfb or openbox is not installed");
        return;
    }
    SProgramRun run;
    std::string error;
    if (!run.desktop.Start(qvtest::CXDesktop::Wm::Openbox, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    XSetErrorHandler(&IgnoreXErrors);
    run.display = XOpenDisplay(run.desktop.Name().c_str());
    if (!run.display) {
        state.SkipWithError("cannot open the desktop's display");
        return;
    }
    benchpairs::SPairResult r;
    for (auto _ : state) {
        // The program's files into the page cache before anything is measured.
        (void)ProgramStart(run, false);
        r = benchpairs::Compare([&] { return ProgramStart(run, true); }, [&] { return ProgramStart(run, false); },
                                benchpairs::Ratio::Time, benchpairs::PairCount(), 0.05);
    }
    XCloseDisplay(run.display);
    run.desktop.Stop();
    if (!run.failure.empty()) std::printf("program start: %s\n", run.failure.c_str());
    benchpairs::Report("start.logon.ratio",
                       "QV580CTL to LOGON, View ACQ folder of 20,000 files (time / with an empty View ACQ folder)", r,
                       benchpairs::AtMost(1.1));
    benchpairs::Report("start.logon.loaded.s", "QV580CTL to LOGON, View ACQ folder of 20,000 files, s",
                       r.measuredSeconds);
    benchpairs::Report("start.logon.empty.s", "QV580CTL to LOGON, empty View ACQ folder, s", r.baselineSeconds);
    if (r.ratio.count == 0) {
        state.SkipWithError("no pair");
        return;
    }
    benchpairs::SetCounters(state, r);
    state.counters["finished"] = run.finished;
}
BENCHMARK(BM_ProgramStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark run as a child of itself: one task, its answer on descriptor 3.
[[noreturn]] void RunAsChild(const std::string& mode, const std::string& folder)
{
    std::string answer;
    if (mode == kRecoveryMode) {
        answer = StartRecovery(folder);
    } else if (mode == kBareLookMode) {
        answer = BareLook(folder);
    } else {
        std::string key;
        answer = recordseal::UserKey(key) ? "key" : "no key";
    }
    const bool sent = ::write(kAnswerFd, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(sent ? 0 : 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::string(argv[1]) == kRecoveryMode || std::string(argv[1]) == kBareLookMode ||
                      std::string(argv[1]) == kKeyMode))
        RunAsChild(argv[1], argv[2]);
    // The key of the records' seal goes to a data folder of the benchmark's own, made by a
    // process of its own so that every measured start reads it as the program does.
    if (!BenchDir().empty()) {
        const fs::path data = BenchDir() / "data";
        std::error_code ec;
        fs::create_directories(data, ec);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::string said;
        (void)RunSelf(kKeyMode, data.string(), said);
        if (said != "key") std::printf("no key for the records' seal in %s\n", data.c_str());
    }
    const int rc = benchpairs::RunAll(argc, argv);
    std::error_code ec;
    if (!BenchDir().empty()) fs::remove_all(BenchDir(), ec);
    return rc;
}
