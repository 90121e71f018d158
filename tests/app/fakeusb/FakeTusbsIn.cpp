// A stand-in for the USB digital-input library, built as libtusbsin.so in the test tree.
//
// The three functions the program calls, plus controls a test reaches by opening the same
// absolute path (the loader gives both the same copy):
//   FakeTusbs_SetInputs(in1, in2)    the pair the next reads return
//   FakeTusbs_SetOpenResult(r)       what Tusbs02in_Device_Open returns (0: opened)
//   FakeTusbs_SetReadResult(r)       what Tusbs02in_Read returns (0: read)
//   FakeTusbs_SetReadHold(on)        while on, a read does not return (a box that hangs)
//   FakeTusbs_WaitHeld(ms)           waits up to ms for a read to be held; 1 when one is
//   FakeTusbs_Reset()                all of the above to 0 and the counts cleared
//   FakeTusbs_Count(which)           calls so far: 0 open, 1 read, 2 close; 3: reads held now
//   FakeTusbs_ReaderCpuNs()          the CPU time of the thread that made the last read, as
//                                    that read saw it (the benchmark's worker figure)
// By hand: with QV_FAKE_USB_INPUTS naming a text file, every read takes the pair from its
// first line ("1 0"); a file that cannot be read makes the read fail.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<int> g_In1{0}, g_In2{0};
std::atomic<int> g_OpenResult{0}, g_ReadResult{0};
std::atomic<long> g_Counts[3];
std::atomic<long long> g_ReaderCpuNs{0};
std::mutex g_HoldMutex;
std::condition_variable g_HoldCv;
bool g_Hold = false;
long g_Held = 0;   // reads waiting in the hold (under g_HoldMutex)

bool ReadPairFile(const char* path, unsigned char* in1, unsigned char* in2)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    int a = 0, b = 0;
    const int n = std::fscanf(f, "%d %d", &a, &b);
    std::fclose(f);
    if (n != 2) return false;
    *in1 = static_cast<unsigned char>(a != 0);
    *in2 = static_cast<unsigned char>(b != 0);
    return true;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) short Tusbs02in_Device_Open(short /*device*/)
{
    ++g_Counts[0];
    return static_cast<short>(g_OpenResult.load());
}

__attribute__((visibility("default"))) short Tusbs02in_Read(short /*device*/, unsigned char* in1,
                                                            unsigned char* in2)
{
    ++g_Counts[1];
    {
        std::unique_lock<std::mutex> lock(g_HoldMutex);
        if (g_Hold) {
            ++g_Held;
            g_HoldCv.notify_all();
            g_HoldCv.wait(lock, [] { return !g_Hold; });
            --g_Held;
        }
    }
    timespec cpu {};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
        g_ReaderCpuNs = static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec;
    if (!in1 || !in2) return 1;
    if (const char* file = std::getenv("QV_FAKE_USB_INPUTS")) return ReadPairFile(file, in1, in2) ? 0 : 1;
    const short r = static_cast<short>(g_ReadResult.load());
    if (r != 0) return r;
    *in1 = static_cast<unsigned char>(g_In1.load());
    *in2 = static_cast<unsigned char>(g_In2.load());
    return 0;
}

__attribute__((visibility("default"))) void Tusbs02in_Device_Close(short /*device*/) { ++g_Counts[2]; }

__attribute__((visibility("default"))) void FakeTusbs_SetInputs(int in1, int in2)
{
    g_In1 = in1;
    g_In2 = in2;
}

__attribute__((visibility("default"))) void FakeTusbs_SetOpenResult(int r) { g_OpenResult = r; }

__attribute__((visibility("default"))) void FakeTusbs_SetReadResult(int r) { g_ReadResult = r; }

__attribute__((visibility("default"))) void FakeTusbs_SetReadHold(int on)
{
    {
        std::lock_guard<std::mutex> lock(g_HoldMutex);
        g_Hold = on != 0;
    }
    g_HoldCv.notify_all();
}

__attribute__((visibility("default"))) int FakeTusbs_WaitHeld(long ms)
{
    std::unique_lock<std::mutex> lock(g_HoldMutex);
    return g_HoldCv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_Held > 0; }) ? 1 : 0;
}

__attribute__((visibility("default"))) void FakeTusbs_Reset()
{
    FakeTusbs_SetReadHold(0);
    g_In1 = 0;
    g_In2 = 0;
    g_OpenResult = 0;
    g_ReadResult = 0;
    for (auto& c : g_Counts) c = 0;
    g_ReaderCpuNs = 0;
}

__attribute__((visibility("default"))) long FakeTusbs_Count(int which)
{
    if (which == 3) {
        std::lock_guard<std::mutex> lock(g_HoldMutex);
        return g_Held;
    }
    return which >= 0 && which < 3 ? g_Counts[which].load() : -1;
}

__attribute__((visibility("default"))) long long FakeTusbs_ReaderCpuNs() { return g_ReaderCpuNs.load(); }

} // extern "C"
