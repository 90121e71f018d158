// Marks, the pass-through of program-built commands, and the library version.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr unsigned char kAck = 6;
inline constexpr unsigned char kNak = 21;

// "a, b, c, d" -> a << 24 | b << 16 | c << 8 | d (each part taken to 8 bits).
uint32_t pack_version(std::string_view text);
