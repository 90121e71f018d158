// Helpers for the library tests that run against in-process simulated recorders.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimRecorder.h"

namespace simtest {

using namespace std::chrono_literals;

// A started recorder on its own loopback address.
inline std::unique_ptr<qvsim::SimRecorder> start_recorder(const std::string& address,
                                                          std::function<void(qvsim::SimRecorderConfig&)> tweak = nullptr)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    if (tweak)
        tweak(cfg);
    auto r = std::make_unique<qvsim::SimRecorder>(address, cfg);
    r->start();
    return r;
}

// Checks the counter pattern: word w of frame f is (f * words + w) mod 65536, so each word
// is the previous one plus 1. Counts the places where it is not.
class counter_check {
public:
    void feed(const char* data, size_t n)
    {
        size_t i = 0;
        if (have_half && n > 0) {
            half[1] = data[0];
            take(half);
            have_half = false;
            i = 1;
        }
        for (; i + 1 < n; i += 2)
            take(data + i);
        if (i < n) {
            half[0] = data[i];
            have_half = true;
        }
        bytes += n;
    }
    uint64_t words = 0;
    uint64_t jumps = 0;
    uint64_t bytes = 0;

private:
    void take(const char* p)
    {
        uint16_t w;
        std::memcpy(&w, p, 2);
        if (words > 0 && w != static_cast<uint16_t>(last + 1))
            ++jumps;
        last = w;
        ++words;
    }
    uint16_t last = 0;
    char half[2] = {0, 0};
    bool have_half = false;
};

// Waits until pred() holds or the time runs out.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The recorder's latest arming (a default record before the first).
inline qvsim::SimArmingStats last_arming(const qvsim::SimRecorder& r)
{
    auto a = r.armings();
    return a.empty() ? qvsim::SimArmingStats{} : a.back();
}

// Commands the recorder received on any link, in order.
inline std::vector<std::string> wire(const qvsim::SimRecorder& r)
{
    return r.commands(0);
}

// The commands after the inventory read at open (from the first that is not GSN/GSI/GCI).
inline std::vector<std::string> after_open(const qvsim::SimRecorder& r)
{
    std::vector<std::string> all = r.commands(0), out;
    bool started = false;
    for (const auto& c : all) {
        if (!started && (c == "GSN" || c.rfind("GSI ", 0) == 0 || c.rfind("GCI ", 0) == 0))
            continue;
        started = true;
        out.push_back(c);
    }
    return out;
}

} // namespace simtest
