// Send DB of 128 records to a CAN-P card of a simulated recorder (clear, ids,
// records, end, every command built and checked first) against 128 bare
// KbtSetCommand exchanges of the same record commands with the same recorder.
// The two run in turns (QV_BENCH_PAIRS pairs, at least 12); the median of the blocks' time
// ratios with its range (at most 1.2 wanted).
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"

#include <memory>
#include <string>

#include "devlink/qv580dll.h"
#include "model/CDevice.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"

namespace {

constexpr const char* kAddress = "127.0.1.50";
constexpr int kSlot = 2; // the "can" card set: CAN-P in slot 2

struct SSetup {
    std::unique_ptr<qvsim::SimRecorder> rec;
    CDevice dev{kAddress};
    CDBCData page;
    std::vector<std::string> records;

    SSetup()
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset("can");
        rec = std::make_unique<qvsim::SimRecorder>(kAddress, cfg);
        rec->start();
        if (!dev.Open()) return;
        page.m_CroId = "1234";
        page.m_DtoId = "1235";
        for (int i = 0; i < 128; ++i) {
            auto item = std::make_unique<CDBCItem>();
            item->m_MsgId = std::to_string(100 + i / 4);
            item->m_MsgLength = 8;
            item->m_Start = 1 + 2 * (i % 4);
            item->m_BitLength = 16;
            item->m_ByteOrder = 1;
            item->m_Factor = 0.1;
            item->m_Name = "Signal" + std::to_string(i);
            item->m_Unit = "km/h";
            item->m_DataType = DbcUInt16;
            item->m_Selected = 1;
            records.push_back(std::to_string(kSlot) + "DBW " + std::to_string(i + 1) + "," + item->m_MsgId +
                              ",,8," + std::to_string(item->m_Start) + ",1,16,1,0.100,0.000," + item->m_Name +
                              ",km/h,1");
            page.m_Items.push_back(std::move(item));
        }
    }
};

SSetup& Setup()
{
    static SSetup s;
    return s;
}

// Send DB of the 128 records (A) and the 128 bare exchanges (B) in turns; the recorder's
// command log, which grows with every exchange, is emptied before each side, untimed.
void BM_SendDbPairs(benchmark::State& state)
{
    SSetup& s = Setup();
    if (!s.dev.IsOpen()) {
        state.SkipWithError("recorder not reached");
        return;
    }
    CDBCData* pages[] = {&s.page};
    auto sendDb = [&]() -> double {
        s.rec->clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = s.dev.WriteCanPDB(kSlot, pages);
        const double t = benchpairs::SecondsSince(t0);
        return ok ? t : -1;
    };
    auto bare = [&]() -> double {
        s.rec->clearLog();
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& cmd : s.records) {
            unsigned char ack = 0;
            if (KbtSetCommand(s.dev.m_Handle, cmd.c_str(), static_cast<int>(cmd.size()), ack) != 1 || ack != 6)
                return -1;
        }
        return benchpairs::SecondsSince(t0);
    };
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare(sendDb, bare, benchpairs::Ratio::Time, std::max(12, benchpairs::PairCount()), 0.1);
    benchpairs::Report("can.senddb", "Send DB of 128 records (time / 128 bare KbtSetCommand exchanges')", r,
                       benchpairs::AtMost(1.2));
    if (r.ratio.count == 0) {
        state.SkipWithError("Send DB or a record refused");
        return;
    }
    benchpairs::SetCounters(state, r);
}

BENCHMARK(BM_SendDbPairs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
