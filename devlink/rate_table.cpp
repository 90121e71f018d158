/*
 * Converts between a rate code, its name and its value in hertz, all read from one constant table
 * indexed by the code. Both lookups by code check the range first, so a bad code yields an empty
 * name or 0 Hz instead of a read past the table. The search by name runs the other way and hands
 * back the caller's fallback when nothing matches.
 */
#include "devlink/rate_table.h"

#include "devlink/inventory.h"

namespace qvrate {

namespace {

struct rate_row {
    std::string_view name;
    double hz;
};

// Position is the code, so rows must keep their order: code 9 is "1kHz". Rows with an empty name
// hold the place of codes without a rate, such as 21 to 23.
constexpr rate_row kRates[kRateCodes] = {
    {"1Hz", 1},         {"2Hz", 2},         {"5Hz", 5},         {"10Hz", 10},        {"20Hz", 20},
    {"50Hz", 50},       {"100Hz", 100},     {"200Hz", 200},     {"500Hz", 500},      {"1kHz", 1000},
    {"2kHz", 2000},     {"5kHz", 5000},     {"10kHz", 10000},   {"20kHz", 20000},    {"50kHz", 50000},
    {"100kHz", 100000}, {"200kHz", 200000}, {"3Hz", 3},         {"30Hz", 30},        {"300Hz", 300},
    {"3kHz", 3000},     {"", 0},            {"", 0},            {"", 0},             {"0.1Hz", 0.1},
    {"0.2Hz", 0.2},     {"0.5Hz", 0.5},     {"", 0},            {"", 0},             {"", 0},
    {"", 0},            {"", 0},            {"12.8Hz", 12.8},   {"25.6Hz", 25.6},    {"51.2Hz", 51.2},
    {"128Hz", 128},     {"256Hz", 256},     {"512Hz", 512},     {"1.28kHz", 1280},   {"2.56kHz", 2560},
    {"5.12kHz", 5120},  {"12.8kHz", 12800}, {"25.6kHz", 25600}, {"51.2kHz", 51200},  {"128kHz", 128000},
    {"256kHz", 256000},
};

}  // namespace

std::string_view rate_name(int code) {
    if (code < 0 || code >= kRateCodes) return {};
    return kRates[code].name;
}

int rate_code_for(std::string_view name, int unchanged) {
    // Without this test an empty text would match the first unnamed row, code 21.
    if (name.empty()) return unchanged;
    for (int code = 0; code < kRateCodes; ++code) {
        if (kRates[code].name == name) return code;
    }
    return unchanged;
}

double rate_hz(int code) {
    if (code < 0 || code >= kRateCodes) return 0;
    return kRates[code].hz;
}

}  // namespace qvrate

// The link core sizes its data time-out from the rate of the stream's rate code.
double rate_hz_for_code(int code) {
    return qvrate::rate_hz(code);
}
