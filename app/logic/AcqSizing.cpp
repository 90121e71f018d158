/*
 * Computes buffer and display sizes for an acquisition from its rate, chart width and screen
 * width. Products saturate and divisors are kept at 1 or more, so extreme input gives a clamped
 * size or an error code instead of an overflow.
 */
#include "app/logic/AcqSizing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// a x b, saturating at the 64-bit maximum (both not negative).
std::int64_t MulSat(std::int64_t a, std::int64_t b)
{
    if (a <= 0 || b <= 0) return 0;
    // Dividing first tests for overflow without causing it.
    return a > kI64Max / b ? kI64Max : a * b;
}

// The whole part of a non-negative double, clamped to the 64-bit range; NaN gives 0.
std::int64_t WholePart(double v)
{
    if (!(v > 0.0)) return 0;
    // The limit lies just below 2^63, beyond which the conversion would be undefined.
    if (v >= 9.2e18) return kI64Max;
    return static_cast<std::int64_t>(v);
}

} // namespace

std::int64_t RingBytes(std::int64_t frames, std::int64_t frameWords)
{
    // Fewer than 10 frames count as 10: 3 frames of 8 words give 2 x 10 x 8 = 160.
    return MulSat(MulSat(2, std::max<std::int64_t>(frames, 10)), frameWords);
}

int SubSamplingFactor(double rateHz, int subSamp)
{
    if (rateHz != 0.1) return 1;
    if (subSamp == 1) return 3;
    if (subSamp == 2) return 6;
    return 1;
}

SAcqSizing ComputeAcqSizing(const SAcqSizingInput& in)
{
    SAcqSizing s;
    s.rate = (std::isfinite(in.rateHz) && in.rateHz > 0.0) ? in.rateHz : 1.0;
    s.o = std::max<std::int64_t>(WholePart(std::max(s.rate, 1.0)), 1);
    s.u = MulSat(s.o, std::max<std::int64_t>(in.chartWidthSec, 0));
    s.w = std::max<std::int64_t>(in.screenWidth, 10);
    // At 1000 Hz, 60 s and 1000 pixels, u is 60000, so B is 60, cells 16 and rows 2000.
    s.B = std::max<std::int64_t>(s.u / s.w, 1);
    s.cells = std::max<std::int64_t>(s.o / s.B, 1);
    s.rows = MulSat(s.u, 2) / s.B;
    s.E = SubSamplingFactor(s.rate, in.subSamp);
    s.rowInterval = static_cast<double>(s.B) * s.E / s.rate;
    s.frames = std::max<std::int64_t>(10, MulSat(10, s.o));
    for (std::int64_t words : in.frameWords) {
        const std::int64_t bytes = RingBytes(s.frames, words);
        s.ringBytes.push_back(bytes);
        // The first oversized ring sets the error; later sizes are still listed.
        if (bytes > kMaxRingBytes && s.error == AcqSizingError::None) {
            s.error = AcqSizingError::RingTooLarge;
            s.errorBytes = bytes;
        }
    }
    if (in.preTimeSec >= 1)
        s.preTrgWords = MulSat(std::max<std::int64_t>(in.rowWords, 0), WholePart(in.preTimeSec * s.rate));
    // Rows reach 0 only when the chart width is zero or negative.
    if (s.error == AcqSizingError::None && s.rows < 1) s.error = AcqSizingError::MonitorTooSmall;
    return s;
}

std::int64_t CompressionCells(const SAcqSizing& s, int values)
{
    const std::int64_t perSecond = std::max<std::int64_t>(s.cells, 1);
    const std::int64_t cellBytes = MulSat(std::max(values, 1), 16);
    const std::int64_t affordable = std::max<std::int64_t>(kCompressionMaxBytes / cellBytes, 1);
    // One second of cells is kept even when that exceeds the affordable number.
    return std::max(perSecond, std::min(MulSat(perSecond, kCompressionSeconds), affordable));
}
