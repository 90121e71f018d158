// Reply splitting and number texts of the command protocol.
//
// Every number that goes on the wire or comes back from the recorder passes through these
// helpers: they never look at the process locale, so a program that switched to a
// decimal-comma locale still sends "1.000000".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvwire {

// Splits at every separator: n separators give n + 1 fields; the empty text gives one
// empty field.
std::vector<std::string> split(std::string_view text, char sep);

// Field i of a split reply, or the empty text when the reply has fewer fields.
std::string_view field_at(const std::vector<std::string>& fields, std::size_t i);

// Leading-number readers in the manner of atoi, atof and strtoul(.., 16): leading blanks,
// an optional sign, then as many digits as there are; 0 when there are none. Integers
// saturate instead of overflowing; a hexadecimal text with a minus sign reads as 0.
int64_t to_int64(std::string_view text);
int to_int(std::string_view text);
double to_double(std::string_view text);
uint64_t to_hex(std::string_view text);

// True when the text is one or more hexadecimal digits and nothing else.
bool is_hex_number(std::string_view text);

// A double as a whole number: NaN gives 0, values beyond the int32 range are clamped,
// everything else is truncated toward zero.
int32_t trunc_to_int32(double v);

// printf("%d"), printf("%0*d", width), printf("%X"), printf("%0*X", width), printf("%f").
std::string dec(int64_t v);
std::string dec_pad(int64_t v, int width);
std::string hex(uint32_t v);
std::string hex_pad(uint32_t v, int width);
std::string fixed6(double v);

// Copies a text into a character array of n bytes: cut to at most n - 1 bytes without
// splitting a double-byte character, then NUL.
void copy_text(char* dst, std::size_t n, std::string_view src);

template <std::size_t N>
void copy_text(char (&dst)[N], std::string_view src) {
    copy_text(dst, N, src);
}

// The text held in a caller's character array, which need not be NUL-terminated.
std::string_view array_text(const char* arr, std::size_t n);

template <std::size_t N>
std::string_view array_text(const char (&arr)[N]) {
    return array_text(arr, N);
}

// True when the text can stand as one field of a comma-separated command:
// no comma and no byte below 0x20.
bool is_plain_field(std::string_view text);

// ASCII-only case folding.
bool iequals(std::string_view a, std::string_view b);
bool iends_with(std::string_view text, std::string_view suffix);

}  // namespace qvwire
