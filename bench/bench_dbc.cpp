// Reading a generated 5 MB DBC file into a CAN database against reading the
// same file into lines (CTextFile::ReadLines). Compare the ratios, not the
// absolute times. Two files: one laid out as exported databases are (each
// signal with its start-value attribute, about half of them commented, value
// tables), and a dense one of signal lines only (the worst case: one item
// per ~90 bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/CDBCData.h"
#include "model/CTextFile.h"

namespace {

std::string MakeDbc(const char* name, bool annotated)
{
    std::string path = "/tmp/qv_bench_dbc_" + std::to_string(getpid()) + "_" + name + ".dbc";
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

void ReadLines(benchmark::State& state, const std::string& path)
{
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        std::string err = CTextFile::ReadLines(path, lines);
        benchmark::DoNotOptimize(err);
    }
}

template <class Data>
void ReadDbc(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        Data db;
        std::string err = db.Read(path);
        benchmark::DoNotOptimize(err);
        if (db.m_Items.empty()) state.SkipWithError("no signal read");
    }
}

void BM_Annotated_ReadLines(benchmark::State& s) { ReadLines(s, AnnotatedDbc()); }
void BM_Annotated_CanP(benchmark::State& s) { ReadDbc<CDBCData>(s, AnnotatedDbc()); }
void BM_Annotated_CanQ(benchmark::State& s) { ReadDbc<CDBCData_Q>(s, AnnotatedDbc()); }
void BM_Dense_ReadLines(benchmark::State& s) { ReadLines(s, DenseDbc()); }
void BM_Dense_CanP(benchmark::State& s) { ReadDbc<CDBCData>(s, DenseDbc()); }
void BM_Dense_CanQ(benchmark::State& s) { ReadDbc<CDBCData_Q>(s, DenseDbc()); }

BENCHMARK(BM_Annotated_ReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Annotated_CanP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Annotated_CanQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_ReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_CanP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_CanQ)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(AnnotatedDbc().c_str());
    std::remove(DenseDbc().c_str());
    benchmark::Shutdown();
}
