/*
 * Translates rate codes to frequencies and names through one constant table, and builds the
 * default set of two cards. The table position is the rate code, so both lookups share one range
 * check and entries must not be moved or removed.
 */
#include "sim/SimConfig.h"

namespace qvsim {

namespace {
struct RateEntry {
    const char* name;
    double hz;
};
// Rate codes 0..45; empty names are codes that name no rate.
constexpr RateEntry kRates[] = {
    {"1Hz", 1},         {"2Hz", 2},         {"5Hz", 5},           {"10Hz", 10},
    {"20Hz", 20},       {"50Hz", 50},       {"100Hz", 100},       {"200Hz", 200},
    {"500Hz", 500},     {"1kHz", 1000},     {"2kHz", 2000},       {"5kHz", 5000},
    {"10kHz", 10000},   {"20kHz", 20000},   {"50kHz", 50000},     {"100kHz", 100000},
    {"200kHz", 200000}, {"3Hz", 3},         {"30Hz", 30},         {"300Hz", 300},
    {"3kHz", 3000},     {"", 0},            {"", 0},              {"", 0},
    {"0.1Hz", 0.1},     {"0.2Hz", 0.2},     {"0.5Hz", 0.5},       {"", 0},
    {"", 0},            {"", 0},            {"", 0},              {"", 0},
    {"12.8Hz", 12.8},   {"25.6Hz", 25.6},   {"51.2Hz", 51.2},     {"128Hz", 128},
    {"256Hz", 256},     {"512Hz", 512},     {"1.28kHz", 1280},    {"2.56kHz", 2560},
    {"5.12kHz", 5120},  {"12.8kHz", 12800}, {"25.6kHz", 25600},   {"51.2kHz", 51200},
    {"128kHz", 128000}, {"256kHz", 256000},
};
// Follows the table by itself: 46 entries make 45 the highest valid code. The configuration reader
// has its own limit of 45, which must be changed along with the table.
constexpr int kRateCount = sizeof(kRates) / sizeof(kRates[0]);
}  // namespace

// Code 9 gives 1000 and code 32 gives 12.8. Code 21 is inside the table but blank, so it gives 0
// just like a code out of range.
double SimRateHz(int rateCode) {
    if (rateCode < 0 || rateCode >= kRateCount) return 0.0;
    return kRates[rateCode].hz;
}

// Never returns null; the text is a literal, so the caller may keep the pointer.
const char* SimRateName(int rateCode) {
    if (rateCode < 0 || rateCode >= kRateCount) return "";
    return kRates[rateCode].name;
}

std::vector<SimSlot> SimRecorderConfig::DefaultCardSet() {
    std::vector<SimSlot> slots;
    SimSlot v;
    v.position = 1;
    v.id = 1;
    v.cardType = 1;
    v.name = "VOLTAGE";
    v.partNumber = "QV-V8";
    v.ranges = {"10V", "5V", "2V", "1V", "500mV", "200mV", "100mV"};
    v.filters = {"OFF", "10Hz", "100Hz", "1kHz"};
    for (int c = 0; c < 8; ++c) {
        SimChannel ch;
        ch.range = "10V";
        ch.filter = "OFF";
        ch.signal.kind = SimSignal::Kind::Sine;
        // Each channel gets its own sine so that channels can be told apart: channel 0 has 8000
        // counts at 0.5 Hz, channel 7 has 15000 at 4 Hz, still within a 16-bit word.
        ch.signal.amplitude = 8000.0 + 1000.0 * c;
        ch.signal.frequency = 0.5 * (c + 1);
        v.channels.push_back(ch);
    }
    slots.push_back(v);

    SimSlot s;
    s.position = 2;
    s.id = 2;
    s.cardType = 19;
    s.name = "STRAIN";
    s.partNumber = "QV-S4";
    s.ranges = {"20000uST", "10000uST", "5000uST", "2000uST", "1000uST"};
    s.filters = {"OFF", "10Hz", "100Hz", "1kHz"};
    for (int c = 0; c < 4; ++c) {
        SimChannel ch;
        ch.range = "2000uST";
        ch.filter = "OFF";
        // Odd channels ramp and even ones are constant, with offsets of 0, 100, 200 and 300
        // counts.
        ch.signal.kind = c % 2 ? SimSignal::Kind::Ramp : SimSignal::Kind::Constant;
        ch.signal.amplitude = 5000.0;
        ch.signal.offset = 100.0 * c;
        ch.signal.frequency = 0.25;
        s.channels.push_back(ch);
    }
    slots.push_back(s);
    return slots;
}

}  // namespace qvsim
