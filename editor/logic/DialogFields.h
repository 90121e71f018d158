// Reading the number fields of the setting dialogs: '.' as the decimal point whatever the
// locale, the range and parse messages the dialogs show, and the texts numbers are shown
// with. A failed read leaves the value unchanged and names the message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dlgfield {

// "Please enter an integer between %d and %d." for a text that is no whole number in
// [lo, hi] (surrounding blanks allowed).
[[nodiscard]] bool ReadInt(std::string_view text, int lo, int hi, int& value, std::string& message);
// "Please enter a positive integer." for a text that is no unsigned 32-bit decimal number.
[[nodiscard]] bool ReadUnsigned(std::string_view text, std::uint32_t& value, std::string& message);
// "Please enter a number." for a text that is no finite number ("inf" and "nan" are not).
[[nodiscard]] bool ReadNumber(std::string_view text, double& value, std::string& message);
// "Please enter a number between %s and %s." (bounds shown with FormatNumber) for a text
// that is no finite number in [lo, hi].
[[nodiscard]] bool ReadNumberInRange(std::string_view text, double lo, double hi, double& value,
                                     std::string& message);

// A double as the dialogs show it: 15 significant digits, '.' as the decimal point.
std::string FormatNumber(double value);
// An integer as decimal text.
std::string FormatInt(long long value);

// The leading decimal number of a text, 0.0 when there is none or it is not finite.
double LeadingNumber(std::string_view text);

} // namespace dlgfield
