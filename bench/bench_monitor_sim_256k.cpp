// One simulated recorder of 64 channels at 256 kHz (32.8 MB/s), monitored and recorded for
// QV_BENCH_SECONDS (default 60) through the real library, the simulator running as its own
// program (qv580sim, frame-hash pattern) on 127.0.0.213:
//
//   BM_Record256k   counters: the program's CPU time per wall second while recording (all
//                   its threads: library reception, worker, the UI side taking the
//                   monitor data), MB/s written, frames the library dropped, and the
//                   recording verifier's gaps and mismatches.
//
// About 2 GB go to a folder below $QV_BENCH_DIR (default build/bench-data; a memory file
// system is refused); below 4 GB free the run is skipped with a message. Run it in a network namespace of its own (unshare --net) or where 127.0.0.213
// is free.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/logic/CDocCore.h"
#include "bench/BenchPairs.h"
#include "bench/BenchSimProgram.h"
#include "model/KbtApi.h"
#include "res/resource.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/RecordingVerifier.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kAddress = "127.0.0.213";

class BenchDoc : public CDocCore {
public:
    void LogLine(const std::string& text) override { std::printf("  log: %s\n", text.c_str()); }
};

void BM_Record256k(benchmark::State& state)
{
    const fs::path dir = benchsim::ScratchFolder("qvbench_256k");
    if (dir.empty()) {
        state.SkipWithError("less than 4 GB free");
        return;
    }
    const pid_t sim = benchsim::StartSimulator(dir, kAddress);
    CScriptedUi ui;
    for (auto _ : state) {
        auto doc = std::make_unique<BenchDoc>();
        doc->m_nStopSettleMs = 0;
        bool open = false;
        for (int i = 0; i < 50 && !open; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            open = doc->OpenRecorders({kAddress});
        }
        if (!open) {
            state.SkipWithError("no recorder");
            break;
        }
        CRecCnd& c = *doc->m_Conds[0];
        c.RATE = "256kHz";
        c.HDD_Rec_Folder = dir.string();
        c.BASE_FILE_NAME = "R";
        c.HDD_RecFile_Ext = 1;
        c.m_Modified = 1;
        doc->MakeNextFileName();
        ui.Answer("may be modified", MsgResult::Yes);
        if (!doc->StartAcquisition(AcqMode::Armed, true)) {
            state.SkipWithError("not armed");
            break;
        }
        auto pump = [&](double seconds) {
            const auto end = Clock::now() + std::chrono::duration<double>(seconds);
            while (Clock::now() < end) {
                ui.RunPendingCalls();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        pump(1.0);
        doc->OnCommStartAcq(qvres::ID_COMM_START_HDD_ACQ);
        pump(0.5);
        const double cpu0 = benchsim::ProcessCpuSeconds();
        const auto t0 = Clock::now();
        const std::uint64_t rows0 = doc->m_pThreadInfo->m_SamplesWritten.load();
        pump(benchsim::Seconds(60));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = benchsim::ProcessCpuSeconds() - cpu0;
        const std::uint64_t rows = doc->m_pThreadInfo->m_SamplesWritten.load() - rows0;
        const int lost = Kbt().GetRealDataLost(doc->m_Devices[0]->m_Handle);
        doc->OnCommStopAcq();
        doc->StopAcquisition();
        ui.RunPendingCalls();
        SVerifyInput in;
        in.headerPath = doc->m_RecBasePath + ".hdr";
        in.recorders.push_back(VerifyRecorderOf(c));
        const SVerifyResult r = VerifyRecording(in);
        std::printf("verifier: %s\n", r.Line().c_str());
        state.counters["cpu_per_wall"] = cpu / wall;
        state.counters["MBps_written"] = static_cast<double>(rows) * 128.0 / wall / 1e6;
        state.counters["lost_bytes"] = lost;
        state.counters["gaps"] = static_cast<double>(r.gaps);
        state.counters["mismatches"] = static_cast<double>(r.mismatches);
        state.counters["rows"] = static_cast<double>(r.rows);
        benchpairs::ReportValue("record256k.cpu", "64 ch x 256 kHz monitored and recorded: program, cores", cpu / wall,
                                benchpairs::AtMost(1.0));
        benchpairs::ReportValue("record256k.lost", "64 ch x 256 kHz monitored and recorded: bytes dropped, gaps and mismatches",
                                lost + static_cast<double>(r.gaps + r.mismatches), benchpairs::Exactly(0));
        std::printf("64 channels x 256 kHz for %.1f s: program CPU %.3f of a core, %.1f MB/s written, %d bytes "
                    "dropped by the library, %llu rows, gaps %llu, mismatches %llu\n",
                    wall, cpu / wall, static_cast<double>(rows) * 128.0 / wall / 1e6, lost,
                    static_cast<unsigned long long>(r.rows), static_cast<unsigned long long>(r.gaps),
                    static_cast<unsigned long long>(r.mismatches));
    }
    benchsim::StopSimulator(sim);
    fs::remove_all(dir);
}
BENCHMARK(BM_Record256k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
