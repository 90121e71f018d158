// What the simulator program puts on a recorder's memory card before it starts, read from
// the "card" object of its configuration (top level for every recorder, or in an entry of
// "recorders", which then replaces the top-level one for that recorder):
//
//   "card": {
//     "present": true,                       // false: no card ("GCF" answers 0)
//     "folders": ["DATA\\SUB"],              // empty folders
//     "recordings": [ { "folder": "DATA\\SUB", "base": "TEST0002",
//                       "types": [0, 2, 4],  // FMT per channel (channel count = entries)
//                       "channels": 2,       // without "types": INT16 channels
//                       "rows": 1000, "rateHz": 1000,
//                       "voiceMemos": [ { "name": "TEST0002_1.wav", "samples": 11025 } ],
//                       "time": [2024, 3, 15, 10, 20, 30] } ],
//     "files": [ { "path": "README.TXT", "text": "..." } ]
//   }
#pragma once

#include "sim/SimCardStore.h"
#include "sim/SimJson.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvsim {

struct SimCardPreload {
    std::optional<bool> present;
    std::vector<std::string> folders;
    std::vector<SimCardRecordingSpec> recordings;
    std::vector<std::pair<std::string, std::string>> files;  // path, bytes
    bool empty() const { return !present && folders.empty() && recordings.empty() && files.empty(); }
};

// Reads the "card" object for recorder `recorderIndex` (nothing when there is none).
bool SimParseCardConfig(const SimJson& doc, int recorderIndex, SimCardPreload& out, std::string& err);
// Puts it on the card; false with err naming the entry that could not be added.
bool SimApplyCardPreload(SimCardStore& card, const SimCardPreload& preload, std::string& err);

}  // namespace qvsim
