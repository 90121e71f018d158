/*
 * Splits, trims and compares text, and turns numbers into text and back for the simulator's
 * commands. Parsing and formatting rest on std::from_chars and std::to_chars, which ignore the
 * locale and report errors by code. The parsers turn such an error into nullopt, while the
 * formatters for doubles fall back to a plain number text. The functions share no state, so they
 * can be called from different threads without locking.
 */
#include "sim/SimExtUtil.h"

#include <charconv>
#include <cmath>

namespace qvsim::ext {

std::vector<std::string> Split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        // The rest after the last separator is always added, even when empty, so "a," gives "a"
        // and "".
        if (p == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, p - start));
        start = p + 1;
    }
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return std::string(s.substr(i));
}

// Line ends are removed only at the back: TrimLeft skips just blanks and tabs, so a leading line
// break stays.
std::string Trim(std::string_view s) {
    std::string t = TrimLeft(s);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.pop_back();
    return t;
}

// Changes only a to z; other bytes, such as those of UTF-8 letters, pass through unchanged.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    // The size test must come first, as the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::optional<long long> ParseDec(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '+') ? 1 : 0;  // from_chars takes '-' but not '+'
    long long v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, 10);
    // Requiring the parse to stop at the very end rejects "12a", and a value too large for long
    // long fails through the error code.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i == s.size()) return std::nullopt;
    return v;
}

std::optional<unsigned long long> ParseHex(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '+') ? 1 : 0;
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || i == s.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", which are refused here.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Takes the leading run of digits and dots, then parses as much of it as forms a number: "1.2.3"
// gives 1.2, and "." alone gives nullopt. A sign in front means no number.
std::optional<double> LeadingNumber(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    if (n == 0) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + n, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

std::string Dec(long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Pads with zeros but never cuts: 5 with minDigits 2 gives "05", and 300 gives "12C".
std::string Hex(unsigned long long v, int minDigits) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    return s;
}

std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) v = 0.0;
    // The largest double has 309 digits before the point, so 400 characters leave room for a sign,
    // the point and up to 89 decimals. Beyond that the result is "0".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// Pads on the left with blanks: 1.5 with width 6 and one decimal gives three blanks and "1.5". A
// longer text is left whole.
std::string FixedW(double v, int width, int decimals) {
    std::string s = Fixed(v, decimals);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string Sci(double v) {
    if (!std::isfinite(v)) v = 0.0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    if (r.ec != std::errc()) return "0.000000e+00";
    return std::string(buf, r.ptr);
}

std::string Shortest(double v) {
    if (!std::isfinite(v)) v = 0.0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // Fixed notation spells out every digit, so 1e100 needs 101 characters, does not fit the
    // buffer and is written by Fixed with six decimals.
    if (r.ec != std::errc()) return Fixed(v, 6);
    return std::string(buf, r.ptr);
}

bool IsDottedIpv4(std::string_view s) {
    auto parts = Split(s, '.');
    if (parts.size() != 4) return false;
    for (const auto& p : parts) {
        // Split keeps empty fields, so a trailing dot or two dots in a row end here. At most three
        // characters, all checked as digits, also mean that std::stoi below cannot throw.
        if (p.empty() || p.size() > 3) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        if (std::stoi(p) > 255) return false;
    }
    return true;
}

}  // namespace qvsim::ext
