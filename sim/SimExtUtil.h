// Text and number helpers of the simulator's command families. Every number is written and
// read locale-independently ('.' as decimal point, whatever the process locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim::ext {

// Splits at every occurrence of sep; "a,,b" gives three fields, "" gives one empty field.
std::vector<std::string> Split(std::string_view text, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

std::string TrimLeft(std::string_view s);
std::string Trim(std::string_view s);
std::string UpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// Whole-text parsers: nullopt unless the whole text is a number (no blanks, no sign for hex).
std::optional<long long> ParseDec(std::string_view s);
std::optional<unsigned long long> ParseHex(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);

// Leading decimal number of a text ("2000uST" -> 2000); nullopt when none.
std::optional<double> LeadingNumber(std::string_view s);

std::string Dec(long long v);
std::string Hex(unsigned long long v, int minDigits = 0);  // upper case
// printf "%.<decimals>f" without the locale.
std::string Fixed(double v, int decimals);
// printf "%<width>.<decimals>f" without the locale.
std::string FixedW(double v, int width, int decimals);
// printf "%e" without the locale ("1.000000e-04").
std::string Sci(double v);
// Shortest text that reads back as the same double ("2", "1.9", "0.002").
std::string Shortest(double v);

// Dotted IPv4 text of four decimal parts 0-255, no blanks, no leading '+'.
bool IsDottedIpv4(std::string_view s);

}  // namespace qvsim::ext
