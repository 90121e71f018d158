// The program's own windows at full load, the end-to-end check of a recording: one
// simulated recorder of 64 channels at 256 kHz (the simulator program qv580sim, frame-hash
// pattern, on 127.0.0.214) opened as a document, armed through the Comm menu with the
// per-channel monitor frame open on a 1920 x 1080 main window, every channel at 10 V so that
// the pattern's words fill each panel's whole scale, then recorded to a folder on a disk for
// QV_BENCH_SECONDS (default 60) with the frame showing every channel live:
//
//   BM_MonitorFrame256k   counters: dropped monitor rows (the compression buffer's count;
//                         must be 0), bytes the library dropped, the recording verifier's
//                         gaps and mismatches (all 0 wanted), the writer's longest
//                         WriteData call (a header refresh with its flushes; well inside
//                         the library's 10-s ring wanted), the UI thread's CPU time per
//                         wall second (event loop, monitor hand-over, chart and digit-list
//                         drawing) and the whole program's, MB/s written, the UI thread's
//                         longest stall since arming, how far the chart's time axis trails
//                         the newest monitor row at the end; the times at which rows were
//                         dropped; the charted channels whose rows span 90 % of their scale
//                         (all but the second, the frame count's high word: a slow ramp).
//
// About 2 GB per minute go to a folder below $QV_BENCH_DIR (on a disk: a memory file system
// is refused; below 4 GB free the run is skipped with a message). It needs a display: run
// it under Xvfb in a network namespace of its own, e.g.
//   unshare --net bash -c 'ip link set lo up;
//       xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_monitor_frame_256k'
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"
#include "bench/BenchWx.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "app/CMZ640SetApp.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "app/CNestedProgress.h"
#include "bench/BenchSimProgram.h"
#include "model/KbtApi.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniChartView.h"
#include "res/resource.h"
#include "tests/support/RecordingVerifier.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kAddress = "127.0.0.214";

// Answers the program's questions as a user running a recording would (OK, Yes) and prints them.
class CAnswerDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override
    {
        wxString text = dlg->GetTitle();
        if (auto* msg = dynamic_cast<wxMessageDialogBase*>(dlg)) {
            text += ": " + msg->GetMessage();
            std::printf("  dialog: %s\n", text.utf8_str().data());
            return (msg->GetMessageDialogStyle() & wxYES_NO) ? wxID_YES : wxID_OK;
        }
        std::printf("  dialog: %s (cancelled)\n", text.utf8_str().data());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

double ThreadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the program's event loop for a while, as the program does between user actions.
void RunFor(double seconds)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(static_cast<int>(seconds * 1000));
    loop.Run();
}

// Runs the event loop until pred holds or the time runs out.
template <class Pred>
bool RunUntil(Pred pred, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        RunFor(0.05);
    }
    return true;
}

void MenuCommand(CMZ640SetApp& app, int id)
{
    CMainFrame* frame = app.GetMainFrame();
    wxCommandEvent menu(wxEVT_MENU, id);
    menu.SetEventObject(frame);
    frame->HandleWindowEvent(menu);
}

CMZ640SetDoc* FirstDocument(CMZ640SetApp& app)
{
    for (wxDocument* d : app.GetDocManager()->GetDocumentsVector())
        if (auto* doc = dynamic_cast<CMZ640SetDoc*>(d))
            return doc;
    return nullptr;
}

std::uint64_t DroppedMonitorRows(CMZ640SetDoc& doc)
{
    if (!doc.m_pThreadInfo)
        return 0;
    std::lock_guard<std::mutex> lock(doc.m_pThreadInfo->m_CpsLock);
    return doc.m_pThreadInfo->m_CpsBuf.GetDroppedRows();
}

// How long the UI thread went without running a 20-ms timer: its longest stall and the
// stalls over 250 ms and over 1 s (the compression buffer holds ten seconds of rows); and
// when the compression buffer's dropped-row count grew.
class CStallProbe {
public:
    explicit CStallProbe(std::function<std::uint64_t()> dropped) : m_Dropped(std::move(dropped))
    {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    void Start()
    {
        m_Start = m_Last = Clock::now();
        m_LastDropped = m_Dropped();
        m_Timer.Start(20);
    }
    void Stop() { m_Timer.Stop(); }
    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - m_Start).count(); }
    double longest = 0;
    int over250ms = 0, over1s = 0;

private:
    void Tick()
    {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double>(now - m_Last).count();
        m_Last = now;
        longest = std::max(longest, gap);
        over250ms += gap > 0.25 ? 1 : 0;
        over1s += gap > 1.0 ? 1 : 0;
        const std::uint64_t dropped = m_Dropped();
        if (dropped != m_LastDropped && drops.size() < 20)
            drops.push_back({std::chrono::duration<double>(now - m_Start).count(), gap, dropped - m_LastDropped});
        m_LastDropped = dropped;
    }
    std::function<std::uint64_t()> m_Dropped;
    wxTimer m_Timer;
    Clock::time_point m_Start, m_Last;
    std::uint64_t m_LastDropped = 0;

public:
    // When the dropped-row count grew: seconds into the run, the UI's gap before it, rows.
    struct SDrop {
        double at, gap;
        std::uint64_t rows;
    };
    std::vector<SDrop> drops;
};


// Channels of the document whose monitor rows since arming span at least 90 % of their
// chart scale: the charts draw full-scale signals, not flat lines.
int FullScaleChannels(CMZ640SetDoc& doc)
{
    if (!doc.m_pMonitorBuf)
        return 0;
    std::vector<SMinMax> running;
    {
        std::lock_guard<std::mutex> lock(doc.m_pMonitorBuf->GetLock());
        running = doc.m_pMonitorBuf->GetRunning();
    }
    int n = 0;
    std::size_t index = 0;
    for (const auto& c : doc.m_Conds)
        for (const auto& ch : c->m_Channels) {
            if (!ch->ON)
                continue;
            const double span = ch->SEPCHART.m_Max - ch->SEPCHART.m_Min;
            if (index < running.size() && span > 0 && running[index].max - running[index].min >= 0.9 * span)
                ++n;
            ++index;
        }
    return n;
}

void BM_MonitorFrame256k(benchmark::State& state)
{
    const fs::path dir = benchsim::ScratchFolder("qvbench_frame256k");
    if (dir.empty()) {
        state.SkipWithError("less than 4 GB free");
        return;
    }
    const pid_t sim = benchsim::StartSimulator(dir, kAddress);
    // The program over a profile of its own.
    const wxString configPath = wxFileName::CreateTempFileName("qvbench");
    auto config = std::make_unique<wxFileConfig>("QV580CTL", "bench", configPath, wxString(), wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* const savedConfig = wxConfigBase::Set(config.get());
    auto app = std::make_unique<CMZ640SetApp>();
    app->InitProfile(config.get());
    app->ReadSettings();
    app->ChartType = 0;
    app->CreateTemplates();
    for (auto _ : state) {
        if (!app->CreateMainFrame(true)) {
            state.SkipWithError("no main window");
            break;
        }
        app->GetMainFrame()->SetSize(wxDisplay(0u).GetGeometry());
        RunFor(0.3);
        CMZ640SetDoc* doc = nullptr;
        for (int i = 0; i < 50 && !doc; ++i) {
            RunFor(0.1);
            CMZ640SetDoc::CreateRecorderDocument(app->GetConditionTemplate(), {kAddress});
            doc = FirstDocument(*app);
        }
        if (!doc) {
            state.SkipWithError("no recorder");
            break;
        }
        CRecCnd& c = *doc->m_Conds[0];
        c.RATE = "256kHz";
        c.HDD_Rec_Folder = dir.string();
        c.BASE_FILE_NAME = "R";
        c.HDD_RecFile_Ext = 1;
        for (auto& ch : c.m_Channels) ch->GRP = ch->ON;   // every channel on the chart
        c.m_Modified = 1;
        doc->m_nStopSettleMs = 0;
        MenuCommand(*app, qvres::ID_COMM_GOTO_ARMED);
        CMoniChartFrame* frame = doc->FindMonitorFrame();
        if (!doc->IsAcquiring() || !frame || !frame->GetChartView()) {
            state.SkipWithError("not armed or no monitor frame");
            break;
        }
        CMoniChartView* chart = frame->GetChartView();
        // From here on: the UI's stalls and every growth of the dropped-row count.
        CStallProbe stalls([doc] { return DroppedMonitorRows(*doc); });
        stalls.Start();
        RunFor(2.0);
        const double recordAt = stalls.Elapsed();
        MenuCommand(*app, qvres::ID_COMM_START_HDD_ACQ);
        if (!RunUntil([&] { return doc->IsDataFileOpen(); }, 5.0)) {
            state.SkipWithError("not recording");
            break;
        }
        RunFor(0.5);
        const std::uint64_t dropped0 = DroppedMonitorRows(*doc);
        const double ui0 = ThreadCpuSeconds(), cpu0 = benchsim::ProcessCpuSeconds();
        const std::uint64_t rows0 = doc->m_pThreadInfo->m_SamplesWritten.load();
        const auto t0 = Clock::now();
        const double timedAt = stalls.Elapsed();
        RunFor(benchsim::Seconds(60));
        stalls.Stop();
        const double writerStall = static_cast<double>(doc->m_pThreadInfo->m_LongestWriteNs.load()) / 1e9;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double ui = ThreadCpuSeconds() - ui0, cpu = benchsim::ProcessCpuSeconds() - cpu0;
        const std::uint64_t rows = doc->m_pThreadInfo->m_SamplesWritten.load() - rows0;
        const std::uint64_t droppedRows = DroppedMonitorRows(*doc);
        const int lost = Kbt().GetRealDataLost(doc->m_Devices[0]->m_Handle);
        const double lag = doc->m_pMonitorBuf ? doc->m_pMonitorBuf->GetNewestTime() - chart->GetTimeAxis().m_Max : 0.0;
        const int fullScale = FullScaleChannels(*doc);
        MenuCommand(*app, qvres::ID_COMM_STOP_ACQ);
        MenuCommand(*app, qvres::ID_COMM_STOP_ARMED);
        RunFor(0.5);
        SVerifyInput in;
        in.headerPath = doc->m_RecBasePath + ".hdr";
        in.recorders.push_back(VerifyRecorderOf(c));
        const SVerifyResult r = VerifyRecording(in);
        std::printf("verifier: %s\n", r.Line().c_str());
        std::printf("armed at 0 s, recording from %.2f s, timed part from %.2f s\n", recordAt, timedAt);
        for (const auto& drop : stalls.drops)
            std::printf("  monitor rows dropped at %.2f s: %llu (the UI's gap before: %.3f s)\n", drop.at,
                        static_cast<unsigned long long>(drop.rows), drop.gap);
        state.counters["dropped_monitor_rows"] = static_cast<double>(droppedRows);
        state.counters["lost_bytes"] = lost;
        state.counters["gaps"] = static_cast<double>(r.gaps);
        state.counters["mismatches"] = static_cast<double>(r.mismatches);
        state.counters["ui_cpu_per_wall"] = ui / wall;
        state.counters["cpu_per_wall"] = cpu / wall;
        state.counters["MBps_written"] = static_cast<double>(rows) * 128.0 / wall / 1e6;
        state.counters["chart_lag_s"] = lag;
        state.counters["ui_longest_stall_s"] = stalls.longest;
        state.counters["full_scale_channels"] = fullScale;
        state.counters["writer_longest_s"] = writerStall;
        const std::string fsType = benchdisk::FileSystemType(dir);
        // All but the second channel: the pattern's second word is the high half of the
        // frame count, a slow ramp that the verifier reads.
        benchpairs::ReportValue("frame256k.fullscale",
                                "monitor frame 64 ch x 256 kHz: charted channels spanning 90 % of their scale (all but the frame count's high word)",
                                fullScale, benchpairs::Exactly(static_cast<double>(chart->ShownPanels().size()) - 1));
        benchpairs::ReportValue("frame256k.dropped", "monitor frame 64 ch x 256 kHz: dropped monitor rows",
                                static_cast<double>(droppedRows), benchpairs::Exactly(0));
        benchpairs::ReportValue("frame256k.lost", "monitor frame 64 ch x 256 kHz: bytes dropped, gaps and mismatches",
                                lost + static_cast<double>(r.gaps + r.mismatches), benchpairs::Exactly(0));
        benchpairs::ReportValue("frame256k.writer",
                                "monitor frame 64 ch x 256 kHz, " + std::to_string(static_cast<int>(wall + 0.5)) +
                                    " s recorded on " + fsType +
                                    ": the writer's longest WriteData, s (well inside the library's 10-s ring)",
                                writerStall, benchpairs::AtMost(2));
        benchpairs::ReportValue("frame256k.ui", "monitor frame 64 ch x 256 kHz: UI thread, share of a core", ui / wall);
        benchpairs::ReportValue("frame256k.cpu", "monitor frame 64 ch x 256 kHz: whole program, cores", cpu / wall);
        std::printf("64 channels x 256 kHz, %zu panels on the chart, recorded for %.1f s with the monitor frame open:\n"
                    "  dropped monitor rows %llu since arming (%llu before the timed part), %d bytes dropped by the library,\n"
                    "  verifier rows %llu, gaps %llu, mismatches %llu, %.1f MB/s written,\n"
                    "  UI thread CPU %.2f s of %.1f s wall (%.1f %%), whole program %.2f cores,\n"
                    "  the writer's longest WriteData (a header refresh with its flushes) %.3f s, on %s,\n"
                    "  UI thread's longest stall since arming %.3f s, stalls over 250 ms: %d, over 1 s: %d,\n"
                    "  newest monitor row minus the chart's time-axis end at the end: %.3f s (0 or less: shown)\n",
                    chart->ShownPanels().size(), wall, static_cast<unsigned long long>(droppedRows),
                    static_cast<unsigned long long>(dropped0), lost, static_cast<unsigned long long>(r.rows),
                    static_cast<unsigned long long>(r.gaps), static_cast<unsigned long long>(r.mismatches),
                    static_cast<double>(rows) * 128.0 / wall / 1e6, ui, wall, 100.0 * ui / wall, cpu / wall, writerStall,
                    fsType.c_str(), stalls.longest,
                    stalls.over250ms, stalls.over1s, lag);
    }
    if (wxDocManager* dm = app->GetDocManager())
        dm->CloseDocuments(true);
    RunFor(0.2);
    if (CMainFrame* frame = app->GetMainFrame())
        frame->Destroy();
    RunFor(0.2);
    app->ExitInstance();
    app.reset();
    wxConfigBase::Set(savedConfig);
    config.reset();
    wxRemoveFile(configPath);
    benchsim::StopSimulator(sim);
    fs::remove_all(dir);
}
BENCHMARK(BM_MonitorFrame256k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!benchwx::StartWx(argv[0], "bench_monitor_frame_256k"))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    {
        CWxUiServices ui;
        ui.SetAppName(AppSettings::kAppName);
        ui.SetProgressFactory(&MakeProgressWindow);
        IUiServices* previous = SetUiServices(&ui);
        CAnswerDialogs hook;
        hook.Register();
        benchmark::RunSpecifiedBenchmarks();
        benchpairs::PrintGoals();
        hook.Unregister();
        SetUiServices(previous);
    }
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
