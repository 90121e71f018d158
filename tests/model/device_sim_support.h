// Shared set-up of the recorder-object tests: one simulated recorder with a
// preset card set on its own loopback address, scripted UI services, and
// helpers to read the recorder's command log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

namespace devtest {

inline std::unique_ptr<qvsim::SimRecorder> StartRecorder(const std::string& address, const std::string& preset)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    auto slots = qvsim::SimCardSetPreset(preset);
    if (!slots) ADD_FAILURE() << "no card-set preset " << preset;
    else cfg.slots = *slots;
    auto rec = std::make_unique<qvsim::SimRecorder>(address, cfg);
    rec->start();
    return rec;
}

// Commands received by the recorder that start with prefix, in order.
inline std::vector<std::string> CommandsStarting(const qvsim::SimRecorder& rec, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& c : rec.commands())
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

inline bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace devtest
