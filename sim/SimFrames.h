// Deterministic frame content of the simulated stream, and a checker for the counter pattern.
#pragma once

#include "sim/SimState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvsim {

class SimFrameSource {
public:
    SimFrameSource() = default;
    SimFrameSource(std::vector<SimStreamChannel> channels, SimPattern pattern, double rateHz, int hashId = 0);

    int frameWords() const { return m_words; }
    // Appends `count` frames, from frame number `first` on, as little-endian 16-bit words.
    void generate(uint64_t first, uint64_t count, std::vector<uint8_t>& out) const;
    // The frame-hash pattern's hash of recorder r, word index w and frame number k.
    static uint16_t HashWord(int recorder, int word, uint64_t k) {
        uint64_t x = k * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(recorder & 0xFF) << 56) ^
                     (static_cast<uint64_t>(word) << 40) ^ 0xD1B54A32D192ED03ull;
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 31;
        return static_cast<uint16_t>(x & 0xFFFF);
    }
    // Frame-hash pattern: word w of frame k of recorder r in a frame of `words` words.
    static uint16_t FrameHashWord(int recorder, int words, int word, uint64_t k) {
        if (word == 0) return static_cast<uint16_t>(k & 0xFFFF);
        if (word == 1 && words >= 2) return static_cast<uint16_t>((k >> 16) & 0xFFFF);
        return HashWord(recorder, word, k);
    }
    // Counter pattern word w of frame f.
    static uint16_t CounterWord(uint64_t frame, int frameWords, int word) {
        return static_cast<uint16_t>((frame * static_cast<uint64_t>(frameWords) +
                                      static_cast<uint64_t>(word)) & 0xFFFF);
    }

private:
    std::vector<SimStreamChannel> m_channels;
    SimPattern m_pattern = SimPattern::Counter;
    double m_rateHz = 1.0;
    int m_words = 0;
    int m_hashId = 0;
};

// Follows a counter-pattern byte stream (any split into pieces) and reports the first word
// that breaks the pattern: a lost, repeated or shifted frame.
class SimCounterChecker {
public:
    explicit SimCounterChecker(int frameWords) : m_words(frameWords) {}
    // Feeds bytes; false once the pattern is broken (error() says where).
    bool feed(const uint8_t* data, size_t n);
    uint64_t words() const { return m_index; }
    uint64_t frames() const { return m_words > 0 ? m_index / static_cast<uint64_t>(m_words) : 0; }
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    int m_words;
    uint64_t m_index = 0;  // words checked
    bool m_haveLow = false;
    uint8_t m_low = 0;
    std::string m_error;
};

}  // namespace qvsim
