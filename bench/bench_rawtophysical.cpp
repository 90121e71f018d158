// Raw-count conversion of the acquisition path: conversions per second of the
// per-call formula and of the conversion prepared at arming, and the
// calculated channels per row, each set against memcpy of the same samples in
// turns (QV_BENCH_PAIRS pairs, at least 12). The closing lines print the
// medians of the blocks' ratios with their ranges and the headroom over a 256
// kHz recorder with all channels on (at least 10 wanted of the prepared
// conversion).
#include <benchmark/benchmark.h>

#include "bench/BenchPairs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <functional>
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

// Each side converts (or copies) the fixture's samples kRepeat times; its seconds.
constexpr int kRepeat = 20;

double MemcpyOnce(Fixture& f, std::vector<std::int16_t>& dst) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRepeat; ++k) {
        std::memcpy(dst.data(), f.raw.data(), f.raw.size() * sizeof(std::int16_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return benchpairs::SecondsSince(t0);
}

double PerCallOnce(Fixture& f, const std::vector<const CChCnd*>& on) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRepeat; ++k) {
        const std::int16_t* r = f.raw.data();
        double* o = f.out.data();
        for (int frame = 0; frame < kFrames; ++frame)
            for (int c = 0; c < kChannels; ++c)
                *o++ = on[static_cast<std::size_t>(c)]->RawToPhysical(*r++);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    return benchpairs::SecondsSince(t0);
}

double PreparedOnce(Fixture& f, const std::vector<CRawConverter>& conv) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRepeat; ++k) {
        const std::int16_t* r = f.raw.data();
        double* o = f.out.data();
        for (int frame = 0; frame < kFrames; ++frame)
            for (int c = 0; c < kChannels; ++c)
                *o++ = conv[static_cast<std::size_t>(c)](*r++);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    return benchpairs::SecondsSince(t0);
}

// The conversion of a whole row followed by the calculated channels, as the
// acquisition thread does it per frame.
double RowWithCalcOnce(Fixture& f, const std::vector<CRawConverter>& conv) {
    std::vector<double> row(kChannels + 4);
    std::int16_t calcRaw[4];
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRepeat; ++k) {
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
    return benchpairs::SecondsSince(t0);
}

// One way of converting (A) against memcpy of the same samples (B), in turns; its speed as
// a share of memcpy's, and its headroom over a 256 kHz recorder with every channel on.
void ConversionPairs(benchmark::State& state, const std::function<double()>& side, const std::string& key,
                     const std::string& what, bool headroomGoal) {
    Fixture& f = Shared();
    std::vector<std::int16_t> dst(f.raw.size());
    benchpairs::SPairResult r;
    for (auto _ : state)
        r = benchpairs::RunPairs(side, [&] { return MemcpyOnce(f, dst); }, benchpairs::Ratio::Speed,
                                 std::max(12, benchpairs::PairCount()));
    benchpairs::SetCounters(state, r);
    const double perSecond = static_cast<double>(f.raw.size()) * kRepeat / r.measuredSeconds.median;
    const double headroom = perSecond / (kMaxRateHz * kChannels);
    state.counters["samples_per_s"] = perSecond;
    state.counters["headroom"] = headroom;
    benchpairs::ReportPairs(key, what + " (speed / memcpy's of the samples)", r);
    char text[160];
    std::snprintf(text, sizeof text, "%s: headroom over %g Hz x %d channels on one core", what.c_str(), kMaxRateHz,
                  kChannels);
    benchpairs::ReportValue(key + ".headroom", text, headroom,
                            headroomGoal ? benchpairs::AtLeast(10) : benchpairs::NoGoal());
}

void BM_RawToPhysical_PerCall(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<const CChCnd*> on;
    for (const auto& ch : f.cnd.m_Channels)
        on.push_back(ch.get());
    ConversionPairs(state, [&] { return PerCallOnce(f, on); }, "raw.percall", "RawToPhysical per call", false);
}

void BM_RawToPhysical_Prepared(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<CRawConverter> conv = f.cnd.PrepareRawToPhysical();
    ConversionPairs(state, [&] { return PreparedOnce(f, conv); }, "raw.prepared", "RawToPhysical prepared at arming",
                    true);
}

void BM_RowWithCalcChannels(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<CRawConverter> conv = f.cnd.PrepareRawToPhysical();
    ConversionPairs(state, [&] { return RowWithCalcOnce(f, conv); }, "raw.row_calc",
                    "a row converted with four calculated channels", false);
}

BENCHMARK(BM_RawToPhysical_PerCall)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawToPhysical_Prepared)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowWithCalcChannels)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchpairs::RunAll(argc, argv); }
