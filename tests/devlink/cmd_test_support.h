// Helpers of the command tests: a simulated recorder on its own loopback address with a link
// opened to it, the commands it received, and a decimal-comma locale.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/support/TestLocale.h"

namespace cmdtest {

using qvtest::DecimalCommaLocale;

inline qvsim::SimRecorderConfig config_with(const char* preset) {
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    if (preset) cfg.slots = *qvsim::SimCardSetPreset(preset);
    return cfg;
}

// A started simulated recorder and, once open() ran, a handle to it.
struct Recorder {
    explicit Recorder(const std::string& address, const char* preset = nullptr)
        : rec(std::make_unique<qvsim::SimRecorder>(address, config_with(preset))) {
        rec->start();
    }
    ~Recorder() {
        if (handle) KbtCloseQv580(handle);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    QvHandle open(uint32_t timeout_s = 2) {
        if (handle) KbtCloseQv580(handle);
        handle = KbtOpenQv580(rec->address().c_str(), timeout_s);
        return handle;
    }
    void close() {
        if (handle) KbtCloseQv580(handle);
        handle = 0;
    }

    std::vector<std::string> commands() const { return rec->commands(0); }
    // Commands starting with the text, in order.
    std::vector<std::string> commands_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : rec->commands(0))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    size_t count_starting(const std::string& prefix) const { return commands_starting(prefix).size(); }
    void clear_log() { rec->clearLog(); }
    qvsim::SimRecorder& sim() { return *rec; }

    std::unique_ptr<qvsim::SimRecorder> rec;
    QvHandle handle = 0;
};

}  // namespace cmdtest
