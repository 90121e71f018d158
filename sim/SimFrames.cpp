/*
 * Produces the simulated stream's frames as little-endian 16-bit words and checks received bytes
 * against the counter pattern. Content depends only on the frame number and the source's settings,
 * so a block can be generated again, started early or started late without any rewinding. The two
 * test patterns fill the buffer directly, while the remaining path evaluates each channel's signal
 * and converts it to the channel's word kind. The checker does carry a position, so bytes must
 * reach it in stream order, though they may be split anywhere. Both sides take their numbers from
 * CounterWord, which keeps them in agreement.
 */
#include "sim/SimFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qvsim {

// A rate of zero, below zero or NaN fails the comparison and becomes 1.0, because SignalValue
// divides by it.
SimFrameSource::SimFrameSource(std::vector<SimStreamChannel> channels, SimPattern pattern,
                               double rateHz, int hashId)
    : m_channels(std::move(channels)), m_pattern(pattern), m_rateHz(rateHz > 0 ? rateHz : 1.0),
      m_hashId(hashId) {
    // The test patterns size their output from this sum, so it must match what generate() writes
    // for a channel: one word for Int16, two for Int32 and Float32.
    for (const auto& c : m_channels) m_words += c.words();
}

namespace {
double SignalValue(const SimSignal& s, uint64_t frame, double rateHz) {
    double t = static_cast<double>(frame) / rateHz;
    switch (s.kind) {
        case SimSignal::Kind::Sine:
            return s.offset + s.amplitude * std::sin(2.0 * std::numbers::pi * s.frequency * t);
        case SimSignal::Kind::Ramp: {
            double ph = s.frequency * t;
            // Keeping only the fraction makes the ramp repeat: at frequency 2 and t = 0.75 the
            // phase 1.5 becomes 0.5, which gives exactly the offset.
            ph -= std::floor(ph);
            return s.offset + s.amplitude * (2.0 * ph - 1.0);
        }
        case SimSignal::Kind::Constant:
            return s.offset + s.amplitude;
        case SimSignal::Kind::Counter:
            // Offset and amplitude play no part here. The later clamp makes an Int16 channel stay
            // at 32767 from frame 32767 on instead of wrapping.
            return static_cast<double>(frame);
    }
    return 0.0;
}

void PutWord(std::vector<uint8_t>& out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
}

int64_t ClampToInt(double v, int64_t lo, int64_t hi) {
    // NaN must be caught first, since it would pass both range checks and reach llround, whose
    // result for it is unspecified.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(std::llround(v));
}
}  // namespace

void SimFrameSource::generate(uint64_t first, uint64_t count, std::vector<uint8_t>& out) const {
    if (m_pattern == SimPattern::Counter) {
        // Consecutive words simply count up from the first frame's first word.
        size_t at = out.size();
        size_t n = static_cast<size_t>(count) * static_cast<size_t>(m_words);
        out.resize(at + 2 * n);
        uint8_t* p = out.data() + at;
        // Relies on 16-bit wrap-around to equal CounterWord's mask. With three words per frame,
        // frame 5 gives 15, 16, 17 and frame 6 goes on with 18.
        uint16_t w = CounterWord(first, m_words, 0);
        for (size_t i = 0; i < n; ++i, ++w) {
            p[2 * i] = static_cast<uint8_t>(w & 0xFF);
            p[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
        return;
    }
    if (m_pattern == SimPattern::FrameHash) {
        size_t at = out.size();
        out.resize(at + 2 * static_cast<size_t>(count) * static_cast<size_t>(m_words));
        // Taken only after the resize, which may move the buffer.
        uint8_t* p = out.data() + at;
        for (uint64_t f = first; f < first + count; ++f)
            for (int w = 0; w < m_words; ++w, p += 2) {
                const uint16_t v = FrameHashWord(m_hashId, m_words, w, f);
                p[0] = static_cast<uint8_t>(v & 0xFF);
                p[1] = static_cast<uint8_t>(v >> 8);
            }
        return;
    }
    out.reserve(out.size() + count * static_cast<uint64_t>(m_words) * 2);
    for (uint64_t f = first; f < first + count; ++f) {
        for (const auto& c : m_channels) {
            double v = SignalValue(c.signal, f, m_rateHz);
            switch (c.kind) {
                case SimWordKind::Int16: {
                    auto i = static_cast<int16_t>(ClampToInt(v, -32768, 32767));
                    PutWord(out, static_cast<uint16_t>(i));
                    break;
                }
                case SimWordKind::Int32: {
                    auto i = static_cast<int32_t>(ClampToInt(v, INT32_MIN, INT32_MAX));
                    auto u = static_cast<uint32_t>(i);
                    // The low half goes first, so 0x00012345 is sent as the bytes 45 23 01 00.
                    PutWord(out, static_cast<uint16_t>(u & 0xFFFF));
                    PutWord(out, static_cast<uint16_t>(u >> 16));
                    break;
                }
                case SimWordKind::Float32: {
                    float fv = static_cast<float>(v);
                    uint32_t u;
                    std::memcpy(&u, &fv, 4);
                    PutWord(out, static_cast<uint16_t>(u & 0xFFFF));
                    PutWord(out, static_cast<uint16_t>(u >> 16));
                    break;
                }
            }
        }
    }
}

bool SimCounterChecker::feed(const uint8_t* data, size_t n) {
    // An error is final: later calls return false without looking at their bytes, so the message
    // keeps naming the first bad word.
    if (!m_error.empty()) return false;
    if (m_words <= 0) {
        if (n) m_error = "bytes for a frame of no words";
        return m_error.empty();
    }
    for (size_t i = 0; i < n; ++i) {
        // A piece may end in the middle of a word. The low byte is then held in the object until
        // the next call brings the high one.
        if (!m_haveLow) {
            m_low = data[i];
            m_haveLow = true;
            continue;
        }
        m_haveLow = false;
        uint16_t got = static_cast<uint16_t>(m_low | (data[i] << 8));
        // With four words per frame, index 10 is word 2 of frame 2, and the expected value is 10.
        uint64_t frame = m_index / static_cast<uint64_t>(m_words);
        int word = static_cast<int>(m_index % static_cast<uint64_t>(m_words));
        uint16_t want = SimFrameSource::CounterWord(frame, m_words, word);
        if (got != want) {
            m_error = "word " + std::to_string(m_index) + " (frame " + std::to_string(frame) +
                      ", word " + std::to_string(word) + "): got " + std::to_string(got) +
                      ", expected " + std::to_string(want);
            // The index is not advanced here, so words() still counts just the words that matched.
            return false;
        }
        ++m_index;
    }
    return true;
}

}  // namespace qvsim
