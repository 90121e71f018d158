// Raw-count conversion of the acquisition path: conversions per second of the
// per-call formula and of the conversion prepared at arming, and the
// calculated channels per row, each set against memcpy of the same samples in
// the same run. The closing lines print the ratios and the headroom over a
// 256 kHz recorder with all channels on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/CRecCnd.h"

namespace {

constexpr int kChannels = 16;
constexpr int kFrames = 4096;
constexpr double kMaxRateHz = 256000.0;

// A recorder with a mix of cards: plain voltage, strain with a residual,
// two-segment scaling, CAN coefficients.
struct Fixture {
    CRecCnd cnd;
    std::vector<std::int16_t> raw;
    std::vector<double> out;

    Fixture() {
        for (int i = 0; i < kChannels; ++i) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(1 + i / 4);
            ch->m_Ch = static_cast<std::int16_t>(i % 4);
            ch->ON = 1;
            switch (i % 4) {
            case 0:
                ch->AMP_CODE = 1;
                ch->RANGE = "10V";
                break;
            case 1:
                ch->AMP_CODE = 3;
                ch->RANGE = "2000uST";
                ch->m_BalResidual = -120;
                ch->PhyVal1 = 123.4;
                ch->AmpVal1 = 1987.5;
                break;
            case 2:
                ch->AMP_CODE = 1;
                ch->RANGE = "5V";
                ch->PhyVal1 = 50.0;
                ch->AmpVal1 = 1.5;
                ch->PhyOffset = 10.0;
                ch->AmpOffset = 0.25;
                ch->PhyVal2 = -30.0;
                ch->AmpVal2 = -0.5;
                break;
            default:
                ch->AMP_CODE = 11;
                ch->m_Coeff = 0.01;
                ch->m_Offset = -40.0;
                break;
            }
            cnd.m_Channels.push_back(std::move(ch));
        }
        cnd.CALC = 1;
        for (int k = 0; k < 4; ++k) {
            CCalcChCnd& c = cnd.m_CalcCh[static_cast<std::size_t>(k)];
            c.ON = 1;
            c.FUNC = k % 3;
            c.PARAM = {1, 2, 0, 0};
            c.m_DataIndex1 = 0;
            c.m_DataIndex2 = 1;
            c.m_ScaleMax = 100.0;
            c.m_ScaleMin = -100.0;
        }
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> d(-32768, 32767);
        raw.resize(static_cast<std::size_t>(kChannels) * kFrames);
        for (auto& r : raw)
            r = static_cast<std::int16_t>(d(rng));
        out.resize(raw.size() + 4 * kFrames);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_Memcpy(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<std::int16_t> dst(f.raw.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), f.raw.data(), f.raw.size() * sizeof(std::int16_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}

void BM_RawToPhysical_PerCall(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<const CChCnd*> on;
    for (const auto& ch : f.cnd.m_Channels)
        on.push_back(ch.get());
    for (auto _ : state) {
        const std::int16_t* r = f.raw.data();
        double* o = f.out.data();
        for (int frame = 0; frame < kFrames; ++frame)
            for (int c = 0; c < kChannels; ++c)
                *o++ = on[static_cast<std::size_t>(c)]->RawToPhysical(*r++);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}

void BM_RawToPhysical_Prepared(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<CRawConverter> conv = f.cnd.PrepareRawToPhysical();
    for (auto _ : state) {
        const std::int16_t* r = f.raw.data();
        double* o = f.out.data();
        for (int frame = 0; frame < kFrames; ++frame)
            for (int c = 0; c < kChannels; ++c)
                *o++ = conv[static_cast<std::size_t>(c)](*r++);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}

// The conversion of a whole row followed by the calculated channels, as the
// acquisition thread does it per frame.
void BM_RowWithCalcChannels(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<CRawConverter> conv = f.cnd.PrepareRawToPhysical();
    std::vector<double> row(kChannels + 4);
    std::int16_t calcRaw[4];
    for (auto _ : state) {
        const std::int16_t* r = f.raw.data();
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int c = 0; c < kChannels; ++c)
                row[static_cast<std::size_t>(c)] = conv[static_cast<std::size_t>(c)](*r++);
            f.cnd.CalcChannels(row.data(), kChannels, kChannels + 4, calcRaw);
            benchmark::DoNotOptimize(row.data());
            benchmark::DoNotOptimize(calcRaw);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_RawToPhysical_PerCall);
BENCHMARK(BM_RawToPhysical_Prepared);
BENCHMARK(BM_RowWithCalcChannels);

// Keeps the samples per second of every run and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_Rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double base = m_Rates.count("BM_Memcpy") ? m_Rates["BM_Memcpy"] : 0.0;
        const double need = kMaxRateHz * kChannels;
        std::printf("\nSamples per second relative to memcpy of the same samples (same run):\n");
        for (const auto& [name, rate] : m_Rates) {
            if (name == "BM_Memcpy" || base <= 0.0)
                continue;
            std::printf("  %-28s %8.4f x memcpy   %8.1f x headroom over %g Hz x %d channels\n", name.c_str(),
                        rate / base, rate / need, kMaxRateHz, kChannels);
        }
    }

private:
    std::map<std::string, double> m_Rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
