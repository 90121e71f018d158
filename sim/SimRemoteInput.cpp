/*
 * Converts remote inputs to their command words and back. The parser trims and upper-cases the
 * text, then compares it with the words the name function gives, so both directions share one
 * spelling.
 */
#include "sim/SimRemoteInput.h"

#include <string>

namespace qvsim {

namespace {

// The parser tries just these values, so a new input needs an entry here as well as a name.
constexpr SimRemoteInput kAllRemoteInputs[] = {SimRemoteInput::Arm, SimRemoteInput::Start, SimRemoteInput::Stop,
                                               SimRemoteInput::Disarm};

}  // namespace

const char* SimRemoteInputName(SimRemoteInput input) {
    switch (input) {
        case SimRemoteInput::Arm: return "ARM";
        case SimRemoteInput::Start: return "START";
        case SimRemoteInput::Stop: return "STOP";
        case SimRemoteInput::Disarm: return "DISARM";
    }
    return "";
}

std::optional<SimRemoteInput> SimParseRemoteInput(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    std::string upper(text);
    // ASCII only, whatever the locale: " arm\r\n" ends up as "ARM".
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (SimRemoteInput input : kAllRemoteInputs)
        if (upper == SimRemoteInputName(input)) return input;
    return std::nullopt;
}

}  // namespace qvsim
