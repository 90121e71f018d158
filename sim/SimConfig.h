// Configuration of one simulated recorder: its card set, stream geometry and pacing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qvsim {

// How one channel's samples are carried on the wire: one 16-bit word, or two words
// (low half first) holding a 32-bit integer or a 32-bit float.
enum class SimWordKind { Int16, Int32, Float32 };

inline int SimWordsOf(SimWordKind k) { return k == SimWordKind::Int16 ? 1 : 2; }

// Per-channel signal used when the recorder streams signals instead of the counter pattern.
struct SimSignal {
    enum class Kind { Sine, Ramp, Constant, Counter };
    Kind kind = Kind::Sine;
    double amplitude = 10000.0;  // raw counts
    double offset = 0.0;         // raw counts
    double frequency = 1.0;      // Hz (sine) or ramps per second (ramp)
};

struct SimChannel {
    bool on = true;
    SimWordKind kind = SimWordKind::Int16;
    SimSignal signal;
    std::string range;   // current range text
    std::string filter;  // current filter text
    int words() const { return SimWordsOf(kind); }
};

struct SimSlot {
    int position = 1;          // 1-based slot position
    int id = 1;                // five-digit slot id ("%05d")
    int cardType = 1;          // card type code
    std::string name;          // card name as listed by the slot inquiry
    std::string partNumber;    // part number for inquiries
    std::vector<std::string> ranges;   // ranges the card offers
    std::vector<std::string> filters;  // filters the card offers
    std::vector<SimChannel> channels;  // channel count = channels.size()
};

// What the stream carries: the counter pattern (word w of frame f is (f * words + w) mod 65536,
// words = words per frame), each channel's own signal, or the frame-hash pattern (words 0
// and 1 of frame k carry k, low half first; a one-word frame carries k's low half; every
// other word w is SimFrameSource::HashWord(recorder, w, k)).
enum class SimPattern { Counter, Signals, FrameHash };

struct SimRecorderConfig {
    std::vector<SimSlot> slots;
    int rateCode = 9;                              // initial rate code (1kHz)
    int maxLinks = 4;                              // command links held at once
    std::chrono::milliseconds armDelay{0};         // RMT 80 / SOL 0 take effect after this
    bool paced = true;                             // false: blocks as fast as the socket takes them
    double speed = 1.0;                            // paced: frames come this many times faster
                                                   // than the rate (slow rates in tests)
    int framesPerBlock = 0;                        // 0: max(1, rate / 10)
    uint64_t blockLimit = 0;                       // > 0: blocks sent per arming; then the
                                                   // recorder stays armed, silent until disarmed
    SimPattern pattern = SimPattern::Counter;
    int hashId = -1;                               // frame hash: the recorder's number (-1: the
                                                   // last number of its address)
    std::string syncGroup;                         // recorders of one group start their frame
                                                   // clock together ("" : none)
    std::string model = "QV580";                   // model name (discovery)
    std::string version = "1.1";                   // firmware version text (discovery)

    // A small default card set: a voltage card (8 channels) and a strain card (4 channels).
    static std::vector<SimSlot> DefaultCardSet();
};

// Rate in Hz of a rate code; 0 for a code that names no rate.
double SimRateHz(int rateCode);
// Rate name of a rate code ("1kHz"); empty for a code that names no rate.
const char* SimRateName(int rateCode);

}  // namespace qvsim
