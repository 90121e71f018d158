/*
 * Turns a number into display text by a format kind and a digit count, and keeps that pair as six
 * little-endian bytes. Format hands the object's pair to the static FormatValue, which also works
 * without an object; the elapsed kind, and the clock kind without a start time, end in FormatSpan.
 * Store and Load share one byte layout, so they must change together.
 */
#include "model/CDataFormat.h"

#include <cmath>
#include <cstdlib>

#include "model/Helpers.h"
#include "model/LeBytes.h"
#include "model/NumText.h"

namespace {

// "HH:MM:SS" of whole seconds, hours within a day; a negative span is "-"
// and the absolute span.
std::string FormatSpan(long long secs) {
    std::string sign;
    unsigned long long s;
    if (secs < 0) {
        sign = "-";
        // Negating in unsigned arithmetic also gives the right size for the smallest long long,
        // where a signed negation would overflow.
        s = 0ull - static_cast<unsigned long long>(secs);
    } else {
        s = static_cast<unsigned long long>(secs);
    }
    // Whole days drop out: 90061 seconds is 25:01:01 and shows as "01:01:01".
    unsigned h = static_cast<unsigned>((s / 3600) % 24);
    unsigned m = static_cast<unsigned>((s / 60) % 60);
    unsigned sec = static_cast<unsigned>(s % 60);
    return sign + FormatC("%02u:%02u:%02u", h, m, sec);
}

} // namespace

std::string CDataFormat::FormatValue(int kind, int digits, double value,
                                     std::optional<std::time_t> startTime, bool withDate) {
    int n = digits < 0 ? 0 : (digits > 300 ? 300 : digits);
    switch (kind) {
    case KindExponent: return FormatC("% *.*E", n + 2, n, value);
    case KindFixed: return FormatC("% *.*f", n + 2, n, value);
    case KindSignificant: return FormatSignificant(digits, value);
    case KindElapsed: return FormatSpan(ClampToInt64(value));
    case KindClock:
        if (startTime) {
            long long secs = ClampToInt64(value);
            // keep the sum within the range of time_t arithmetic
            const long long limit = 1LL << 40;
            if (secs > limit) secs = limit;
            if (secs < -limit) secs = -limit;
            std::time_t t = *startTime + static_cast<std::time_t>(secs);
            return FormatLocalTime(t, withDate ? "%y/%m/%d %X" : "%X");
        }
        return FormatSpan(ClampToInt64(value));
    default: return {};
    }
}

std::string CDataFormat::Format(double value, std::optional<std::time_t> startTime, bool withDate) const {
    return FormatValue(m_Kind, m_Digits, value, startTime, withDate);
}

void CDataFormat::Store(std::vector<std::uint8_t>& out) const {
    lebytes::PutU16(out, static_cast<std::uint16_t>(m_Kind & 0xFFFF));
    lebytes::PutU32(out, static_cast<std::uint32_t>(m_Digits));
}

bool CDataFormat::Load(const std::vector<std::uint8_t>& data, std::size_t& pos) {
    // Work on a copy, so that short data leaves pos and both members unchanged.
    std::size_t p = pos;
    std::uint16_t kind;
    std::uint32_t digits;
    if (!lebytes::GetU16(data, p, kind) || !lebytes::GetU32(data, p, digits))
        return false;
    // The byte form holds 16 bits of the kind; the upper half keeps its present value.
    m_Kind = static_cast<int>((static_cast<unsigned>(m_Kind) & 0xFFFF0000u) | kind);
    m_Digits = static_cast<int>(digits);
    pos = p;
    return true;
}
