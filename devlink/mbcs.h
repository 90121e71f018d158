// Byte-string helpers that respect double-byte characters of the narrow code page (CP932):
// a lead byte and the byte after it form one character, and that second byte is never taken
// for a separator, even when it has the value of '\' (0x5C).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvmbcs {

// 0x81-0x9F and 0xE0-0xFC.
bool is_lead_byte(unsigned char c);

// The longest prefix of at most max bytes that does not split a double-byte character.
std::size_t cut_length(std::string_view text, std::size_t max);
std::string_view cut(std::string_view text, std::size_t max);
// The length of a text that was cut elsewhere, without a lead byte left alone at its end.
std::size_t whole_length(std::string_view text);

// Position of the last sep that stands as a character of its own (not the second byte of a
// double-byte character); npos when there is none. sep must be a single-byte character.
std::size_t find_last(std::string_view text, char sep);

// True when the last character of the text is sep.
bool ends_with(std::string_view text, char sep);

// Every from that stands as a character of its own becomes to.
std::string replace_all(std::string_view text, char from, char to);

}  // namespace qvmbcs
