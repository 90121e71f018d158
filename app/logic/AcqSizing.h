// The sizes of one acquisition, worked out from the master condition, the chart width and
// the screen width before anything is allocated or armed. Pure; sizes are 64-bit.
//
//   o      = samples per second taken by the worker (the rate, at least 1)
//   u      = o x chart width (samples in one chart width)
//   w      = screen width in pixels, at least 10
//   B      = max(u / w, 1) samples per display row (points per compression cell)
//   cells  = max(o / B, 1) display rows per second (the compression buffer holds
//            kCompressionSeconds of them, CompressionCells)
//   rows   = 2u / B display rows in the monitor buffer
//   E      = sub-sampling factor (3 or 6 at exactly 0.1 Hz with SUB_SAMP 1 or 2, else 1)
//   row interval = B x E / rate seconds
//   frames = max(10, 10 x o) sample frames in each library ring (ten seconds)
//
// A rate of 0 (external clock) counts as 1 Hz for all of these.
#pragma once

#include <cstdint>
#include <vector>

enum class AcqSizingError {
    None,
    RingTooLarge,     // a library ring over 2,147,483,647 bytes
    MonitorTooSmall,  // a monitor buffer of less than one row
};

struct SAcqSizingInput {
    double rateHz = 1.0;           // master rate; 0 = external clock
    int subSamp = 0;               // master SUB_SAMP
    std::int64_t chartWidthSec = 10;
    int screenWidth = 1920;
    int preTimeSec = 0;            // master HDD_PRE_TIME
    std::int64_t rowWords = 0;     // words of one row with calculated channels (all recorders)
    std::vector<std::int64_t> frameWords;   // per recorder, without calculated channels
};

struct SAcqSizing {
    double rate = 1.0;             // the rate the sizes use
    std::int64_t o = 1;
    std::int64_t u = 0;
    std::int64_t w = 10;
    std::int64_t B = 1;
    std::int64_t cells = 1;
    std::int64_t rows = 0;
    int E = 1;
    double rowInterval = 1.0;
    std::int64_t frames = 10;
    std::vector<std::int64_t> ringBytes;    // per recorder: 2 x frames x words
    std::int64_t preTrgWords = 0;           // 0: no pre-trigger ring
    AcqSizingError error = AcqSizingError::None;
    std::int64_t errorBytes = 0;            // the ring size that was too large
};

constexpr std::int64_t kMaxRingBytes = 2147483647;

// Seconds of display rows the compression buffer holds: the window's thread may stand still
// that long (a modal wait, a slow repaint, a loaded machine) before the chart loses a row.
constexpr std::int64_t kCompressionSeconds = 10;
// What the compression buffer may take beyond one second of display rows, in bytes.
constexpr std::int64_t kCompressionMaxBytes = 64ll << 20;

// Ring bytes of one recorder for a number of frames (frames below 10 count as 10).
std::int64_t RingBytes(std::int64_t frames, std::int64_t frameWords);
// The sub-sampling factor for a rate and SUB_SAMP.
int SubSamplingFactor(double rateHz, int subSamp);
SAcqSizing ComputeAcqSizing(const SAcqSizingInput& in);
// The compression buffer's cells for `values` monitored values: kCompressionSeconds of
// display rows, fewer when those would take more than kCompressionMaxBytes (16 bytes a
// value), never fewer than one second's.
std::int64_t CompressionCells(const SAcqSizing& s, int values);
