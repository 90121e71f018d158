/*
 * Converts between wire text and numbers or fixed char arrays, independent of the locale. Received
 * text is cut by split() and picked with field_at(); the number readers skip leading blanks, take
 * the longest numeric prefix and give 0 when there is none, clamping integers that do not fit. The
 * writers build decimal, hexadecimal and fixed-point text. string_view results point into the
 * caller's storage, which must outlive them.
 */
#include "devlink/wire_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "devlink/mbcs.h"

namespace qvwire {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skip_blanks(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && is_blank(t[i])) ++i;
    return i;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// A separator has a field on both sides, even an empty one: "a,,b," gives a, an empty field, b and
// an empty field. Empty text gives one empty field, so the result is never empty.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// A missing field reads as empty, which the number readers turn into 0. The view must not be used
// after the vector changes.
std::string_view field_at(const std::vector<std::string>& fields, std::size_t i) {
    if (i >= fields.size()) return {};
    return fields[i];
}

int64_t to_int64(std::string_view t) {
    std::size_t i = skip_blanks(t);
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t v = 0;
    bool saturated = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        int d = t[i] - '0';
        if (saturated) continue;
        // Tests v * 10 - d before computing it, as signed overflow is undefined. After the digits
        // 922337203685477580 an 8 still fits as the minimum, while a 9 moves the bound to
        // -922337203685477579 and saturates.
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 - d;
    }
    if (saturated) return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (neg) return v;
    // A positive 9223372036854775808 was stored as the minimum, whose negation does not fit, so it
    // is clamped too.
    if (v == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return -v;
}

int to_int(std::string_view t) {
    int64_t v = to_int64(t);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double to_double(std::string_view t) {
    // from_chars takes neither leading blanks nor a plus sign, so both are consumed here and the
    // sign is applied at the end.
    std::size_t i = skip_blanks(t);
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    if (i >= t.size()) return 0.0;
    // from_chars would take a second sign; the recorder never sends one.
    if (t[i] == '+' || t[i] == '-') return 0.0;
    double v = 0.0;
    const char* first = t.data() + i;
    const char* last = t.data() + t.size();
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: behave as strtod does.
        bool tiny = false;
        for (const char* p = first; p < r.ptr; ++p) {
            if (*p == 'e' || *p == 'E') {
                tiny = p + 1 < r.ptr && p[1] == '-';
                break;
            }
        }
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    return neg ? -v : v;
}

uint64_t to_hex(std::string_view t) {
    std::size_t i = skip_blanks(t);
    if (i < t.size() && t[i] == '-') return 0;  // a count or size is never negative
    if (i < t.size() && t[i] == '+') ++i;
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && i + 2 < t.size() &&
        hex_digit(t[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t v = 0;
    bool saturated = false;
    for (; i < t.size(); ++i) {
        int d = hex_digit(t[i]);
        if (d < 0) break;
        // With more than 60 bits in use, a further shift would lose the top digit. Sixteen F
        // digits still fit and a seventeenth saturates; leading zeros do not count.
        if (v > (std::numeric_limits<uint64_t>::max() >> 4)) saturated = true;
        if (!saturated) v = (v << 4) | static_cast<uint64_t>(d);
    }
    if (saturated) return std::numeric_limits<uint64_t>::max();
    return v;
}

bool is_hex_number(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (hex_digit(c) < 0) return false;
    return true;
}

int32_t trunc_to_int32(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined, so those cases are
    // answered before the cast; other values drop their fraction, -3.9 giving -3.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string dec(int64_t v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string dec_pad(int64_t v, int width) {
    std::string digits;
    if (v < 0) {
        // Unsigned negation gives the magnitude even for the smallest int64_t. The minus sign
        // counts towards the width: -7 at width 4 gives -007. Longer numbers are not cut.
        uint64_t mag = 0 - static_cast<uint64_t>(v);
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, mag);
        digits.assign(buf, r.ptr);
        std::string out = "-";
        int pad = width - 1 - static_cast<int>(digits.size());
        if (pad > 0) out.append(static_cast<std::size_t>(pad), '0');
        return out + digits;
    }
    digits = dec(v);
    int pad = width - static_cast<int>(digits.size());
    if (pad > 0) digits.insert(0, static_cast<std::size_t>(pad), '0');
    return digits;
}

std::string hex(uint32_t v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string hex_pad(uint32_t v, int width) {
    std::string s = hex(v);
    int pad = width - static_cast<int>(s.size());
    if (pad > 0) s.insert(0, static_cast<std::size_t>(pad), '0');
    return s;
}

std::string fixed6(double v) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, which fit here.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return "0.000000";
    return std::string(buf, r.ptr);
}

void copy_text(char* dst, std::size_t n, std::string_view src) {
    if (dst == nullptr || n == 0) return;
    // One byte of n is kept back for the NUL, so the limit passed on is n - 1; src itself need not
    // be terminated.
    const std::size_t len = qvmbcs::cut_length(src, n - 1);
    if (len > 0) std::memcpy(dst, src.data(), len);
    dst[len] = '\0';
}

std::string_view array_text(const char* arr, std::size_t n) {
    if (arr == nullptr) return {};
    return std::string_view(arr, strnlen(arr, n));
}

bool is_plain_field(std::string_view text) {
    for (char c : text) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // be refused as control characters.
        if (c == ',' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool iends_with(std::string_view text, std::string_view suffix) {
    // The size test comes first because a longer suffix would make the subtraction wrap around.
    return text.size() >= suffix.size() && iequals(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qvwire
