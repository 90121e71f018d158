// Reading the simulator program's configuration and fault files (JSON).
//
// Configuration: an object with any of
//   "rateCode", "maxLinks", "armDelayMs", "paced", "speed" (paced frames come this many
//   times faster than the rate), "framesPerBlock",
//   "pattern" ("counter" | "signals" | "framehash"), "hashId" (framehash: the recorder's
//   number, default the last number of its address), "syncGroup" (recorders of one group
//   start their frame clock together when the last of them is armed), "model", "version",
//   "slots": [ { "position", "id", "type", "name", "partNumber", "ranges": [..], "filters": [..],
//                "channelCount" (channels made with defaults) or
//                "channels": [ { "on", "kind" ("int16" | "int32" | "float"), "range", "filter",
//                                "signal": { "kind" ("sine"|"ramp"|"constant"|"counter"),
//                                            "amplitude", "offset", "frequency" } } ] } ],
//   "recorders": [ {...same keys, for recorder 0, 1, ...} ],
//   "faults": [ ...as in a fault file... ],
//   "card": { ...the memory card's contents, sim/SimCardConfig.h... }
// Fault file: an array, or an object with "faults": [ { "recorder" (index, default all),
//   "kind" (a fault name such as "drip", "ng", "stall"), "prefix", "nth", "from" (that
//   occurrence and every later one), "once", "delayMs", "text", "count" } ].
#pragma once

#include "sim/SimConfig.h"
#include "sim/SimFaults.h"
#include "sim/SimJson.h"

#include <string>
#include <vector>

namespace qvsim {

struct SimProgramFault {
    int recorder = -1;  // -1: every recorder
    SimFault fault;
};

bool SimReadTextFile(const std::string& path, std::string& out, std::string& err);

// Applies the top-level settings, then those of "recorders"[index] when present.
bool SimApplyConfig(const SimJson& doc, int recorderIndex, SimRecorderConfig& cfg, std::string& err);
bool SimParseFaults(const SimJson& doc, std::vector<SimProgramFault>& out, std::string& err);
bool SimParseFault(const SimJson& item, SimProgramFault& out, std::string& err);

}  // namespace qvsim
