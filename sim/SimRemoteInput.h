// The remote inputs of a recorder under online control ("SOL 0"): ARM arms it, START
// starts recording (arming first when idle), STOP stops recording (it stays armed),
// DISARM disarms it (stopping a recording first). The simulator takes them from
// SimRecorder::remoteInput and from the simulator-only command "SIMREMOTE <input>".
#pragma once

#include <optional>
#include <string_view>

namespace qvsim {

enum class SimRemoteInput { Arm, Start, Stop, Disarm };

// "ARM", "START", "STOP" or "DISARM" in any case; nothing for any other text.
std::optional<SimRemoteInput> SimParseRemoteInput(std::string_view text);
const char* SimRemoteInputName(SimRemoteInput input);

}  // namespace qvsim
