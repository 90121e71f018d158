// The simulated recorders run.sh starts: recorder `index` of its configuration file
// (tools/run-recorders.json) as qv580sim makes it, with its card sets and its memory card.
#pragma once

#include <memory>
#include <string>

#include "sim/SimCardConfig.h"
#include "sim/SimCardStore.h"
#include "sim/SimConfigFile.h"
#include "sim/SimJson.h"
#include "sim/SimRecorder.h"

namespace qvtest {

// Not started; nullptr with the reason in err when the file does not give that recorder.
// signals: streams the signal pattern instead of the simulator's default one.
inline std::unique_ptr<qvsim::SimRecorder> MakeRunRecorder(const std::string& configFile, int index,
                                                           const std::string& address, std::string& err,
                                                           bool signals = true)
{
    std::string text;
    qvsim::SimJson config;
    if (!qvsim::SimReadTextFile(configFile, text, err) || !qvsim::SimJson::Parse(text, config, err))
        return nullptr;
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    if (signals)
        cfg.pattern = qvsim::SimPattern::Signals;
    if (!qvsim::SimApplyConfig(config, index, cfg, err))
        return nullptr;
    auto recorder = std::make_unique<qvsim::SimRecorder>(address, cfg);
    qvsim::SimCardPreload card;
    if (!qvsim::SimParseCardConfig(config, index, card, err))
        return nullptr;
    if (!card.empty() && !qvsim::SimApplyCardPreload(qvsim::SimCardStoreOf(*recorder), card, err))
        return nullptr;
    return recorder;
}

}  // namespace qvtest
