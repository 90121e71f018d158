// The recorder's sampling rates: a rate code is an index into a fixed table of names.
#pragma once

#include <string_view>

namespace qvrate {

inline constexpr int kRateCodes = 46;

// The name of a rate code ("1kHz"); the empty text for a code that names no rate or lies
// outside the table.
std::string_view rate_name(int code);

// The first code whose name equals the text exactly (same length, same bytes). Codes with
// an empty name are never matched; a text that matches no name gives `unchanged`.
int rate_code_for(std::string_view name, int unchanged);

// The rate in hertz of a code, 0 for a code that names no rate.
double rate_hz(int code);

}  // namespace qvrate
