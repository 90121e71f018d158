// Little-endian byte writing and reading for the small serialised records.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace lebytes {

// Writes integers and doubles to a byte vector lowest byte first, and reads them back from a
// position the caller holds. Put functions append, so their call order is the record's layout, and
// the Get calls must follow it. A Get that finds too few bytes returns false and leaves position
// and value as they were.
inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void PutF64(std::vector<std::uint8_t>& out, double v) {
    std::uint64_t u;
    // memcpy carries the bit pattern over unchanged, where a cast would convert the number and
    // lose its fraction.
    std::memcpy(&u, &v, sizeof u);
    PutU64(out, u);
}

inline bool GetU16(const std::vector<std::uint8_t>& in, std::size_t& pos, std::uint16_t& v) {
    // Testing pos first keeps in.size() - pos from wrapping to a huge unsigned number.
    if (pos > in.size() || in.size() - pos < 2)
        return false;
    v = static_cast<std::uint16_t>(in[pos] | (in[pos + 1] << 8));
    pos += 2;
    return true;
}

inline bool GetU32(const std::vector<std::uint8_t>& in, std::size_t& pos, std::uint32_t& v) {
    if (pos > in.size() || in.size() - pos < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[pos + i]) << (8 * i);
    pos += 4;
    return true;
}

inline bool GetU64(const std::vector<std::uint8_t>& in, std::size_t& pos, std::uint64_t& v) {
    if (pos > in.size() || in.size() - pos < 8)
        return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(in[pos + i]) << (8 * i);
    pos += 8;
    return true;
}

inline bool GetF64(const std::vector<std::uint8_t>& in, std::size_t& pos, double& v) {
    std::uint64_t u;
    if (!GetU64(in, pos, u))
        return false;
    std::memcpy(&v, &u, sizeof v);
    return true;
}

} // namespace lebytes
