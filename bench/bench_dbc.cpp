// Reading a generated 5 MB DBC file into a CAN database against reading the
// same file into lines (CTextFile::ReadLines), both in a folder below $QV_BENCH_DIR, in
// turns with the A/A check between its blocks (QV_BENCH_PAIRS pairs, at least 6): the median of the blocks' time ratios with its range (at most 4
// wanted). Two files: one laid out as exported databases are (each
// signal with its start-value attribute, about half of them commented, value
// tables), and a dense one of signal lines only (the worst case: one item
// per ~90 bytes).
#include <benchmark/benchmark.h>

#include "bench/BenchDisk.h"
#include "bench/BenchPairs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/CDBCData.h"
#include "model/CTextFile.h"

namespace {

std::string MakeDbc(const char* name, bool annotated)
{
    static const std::filesystem::path dir = benchdisk::NewFolder("qv_bench_dbc");
    std::string path = (dir / (std::string(name) + ".dbc")).string();
    std::ofstream out(path, std::ios::binary);
    out << "VERSION \"\"\r\n\r\nNS_ :\r\n\tCM_\r\n\tBA_DEF_\r\n\tBA_\r\n\tVAL_\r\n\r\nBS_:\r\n\r\nBU_: ECU1 ECU2\r\n\r\n";
    std::string tail; // comments, attributes and value tables follow the messages
    std::size_t size = 0;
    for (int m = 0; size < 5u * 1024 * 1024; ++m) {
        const std::string id = std::to_string(100 + m);
        std::string block = "BO_ " + id + " Message_" + std::to_string(m) + ": 8 ECU1\r\n";
        std::string notes;
        for (int s = 0; s < 8; ++s) {
            const std::string sig = "Signal_" + std::to_string(m) + "_" + std::to_string(s);
            const int bits = s % 4 == 3 ? 32 : (s % 2 ? 16 : 8);
            block += " SG_ " + sig + (s == 1 ? " m1" : "") + " : " + std::to_string(s * 8) + "|" +
                     std::to_string(bits) + (s % 3 ? "@1+" : "@0-") + " (0.0125,-40) [-40|779.1875] \"degC\" ECU2\r\n";
            if (!annotated) continue;
            if (s % 2 == 0) notes += "CM_ SG_ " + id + " " + sig + " \"Generated signal " + sig + " for the benchmark.\";\r\n";
            notes += "BA_ \"GenSigStartValue\" SG_ " + id + " " + sig + " 0;\r\n";
        }
        if (annotated) {
            notes += "CM_ BO_ " + id + " \"Generated message for the benchmark.\";\r\n";
            notes += "BA_ \"GenMsgCycleTime\" BO_ " + id + " 100;\r\n";
            notes += "VAL_ " + id + " Signal_" + std::to_string(m) + "_0 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\r\n";
        }
        if (m % 10 == 0) notes += "SIG_VALTYPE_ " + id + " Signal_" + std::to_string(m) + "_3 : 1;\r\n";
        out << block;
        tail += notes;
        size += block.size() + notes.size();
    }
    out << "\r\n" << tail;
    return path;
}

const std::string& AnnotatedDbc()
{
    static const std::string path = MakeDbc("annotated", true);
    return path;
}

const std::string& DenseDbc()
{
    static const std::string path = MakeDbc("dense", false);
    return path;
}

double ReadLinesOnce(const std::string& path)
{
    std::vector<std::string> lines;
    const auto t0 = std::chrono::steady_clock::now();
    std::string err = CTextFile::ReadLines(path, lines);
    benchmark::DoNotOptimize(err);
    return benchpairs::SecondsSince(t0);
}

template <class Data>
double ReadDbcOnce(const std::string& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    bool ok;
    {
        Data db;
        std::string err = db.Read(path);
        benchmark::DoNotOptimize(err);
        ok = !db.m_Items.empty();
    }
    const double t = benchpairs::SecondsSince(t0);
    return ok ? t : -1;
}

// Reading the database (A) and reading the same file into lines (B) in turns; the first pair apart (cold).
template <class Data>
void DbcPairs(benchmark::State& state, const std::string& path, const std::string& key, const std::string& what)
{
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::Compare([&] { return ReadDbcOnce<Data>(path); }, [&] { return ReadLinesOnce(path); },
                                benchpairs::Ratio::Time, benchpairs::PairCount(), 0.1, 1);
    benchpairs::Report(key, what + " (time / CTextFile::ReadLines')", r, benchpairs::AtMost(4));
    if (r.ratio.count == 0) {
        state.SkipWithError("no signal read");
        return;
    }
    benchpairs::SetCounters(state, r);
}

void BM_Annotated_CanP(benchmark::State& s)
{
    DbcPairs<CDBCData>(s, AnnotatedDbc(), "dbc.annotated.canp", "5 MB DBC as exported, CAN-P database");
}
void BM_Annotated_CanQ(benchmark::State& s)
{
    DbcPairs<CDBCData_Q>(s, AnnotatedDbc(), "dbc.annotated.canq", "5 MB DBC as exported, CAN-Q database");
}
void BM_Dense_CanP(benchmark::State& s)
{
    DbcPairs<CDBCData>(s, DenseDbc(), "dbc.dense.canp", "5 MB DBC of signal lines only, CAN-P database");
}
void BM_Dense_CanQ(benchmark::State& s)
{
    DbcPairs<CDBCData_Q>(s, DenseDbc(), "dbc.dense.canq", "5 MB DBC of signal lines only, CAN-Q database");
}

BENCHMARK(BM_Annotated_CanP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Annotated_CanQ)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dense_CanP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dense_CanQ)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchpairs::PrintGoals();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(AnnotatedDbc()).parent_path(), ec);
    benchmark::Shutdown();
}
