// Results compared with results recorded earlier: a digest of everything a reader gave
// (texts byte for byte, numbers bit for bit) and a reproducible stream of damaged copies
// of an input line, the same on every machine and every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qvtest {

// FNV-1a over a record of fields; each text is preceded by its length, so that
// field boundaries count.
class CResultDigest {
public:
    void Bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_Value ^= p[i];
            m_Value *= 0x100000001b3ull;
        }
    }
    void Text(std::string_view s)
    {
        Int(static_cast<long long>(s.size()));
        Bytes(s.data(), s.size());
    }
    void Int(long long v)
    {
        const auto u = static_cast<std::uint64_t>(v);
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
        Bytes(b, 8);
    }
    // The bits of the double (a different NaN or -0.0 is a different result).
    void Real(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Int(static_cast<long long>(bits));
    }
    std::uint64_t Value() const { return m_Value; }

private:
    std::uint64_t m_Value = 0xcbf29ce484222325ull;
};

inline std::string DigestHex(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llxull", static_cast<unsigned long long>(v));
    return buf;
}

// Damaged copies of a line: bytes deleted, inserted, replaced, doubled, or the line
// cut short, at positions taken from a fixed 64-bit generator (no library
// distributions, so the copies never change).
class CLineDamage {
public:
    explicit CLineDamage(std::uint64_t seed) : m_State(seed * 2862933555777941757ull + 3037000493ull) {}

    std::uint64_t Next()
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        return m_State >> 17;
    }
    std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(Next() % n) : 0; }

    // One damaged copy of line; the inserted bytes come from alphabet.
    std::string Damage(std::string_view line, std::string_view alphabet)
    {
        std::string s(line);
        const int edits = 1 + static_cast<int>(Below(3));
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = Below(s.size() + 1);
            const char c = alphabet[Below(alphabet.size())];
            switch (Below(6)) {
            case 0:
                if (pos < s.size()) s.erase(pos, 1);
                break;
            case 1: s.insert(pos, 1, c); break;
            case 2:
                if (pos < s.size()) s[pos] = c;
                break;
            case 3: {
                const std::size_t len = 1 + Below(6);
                if (pos < s.size()) s.insert(pos, s.substr(pos, len));
                break;
            }
            case 4:
                if (e == edits - 1 && Below(4) == 0) s.resize(pos);
                break;
            default: s.insert(pos, std::string(1 + Below(3), c)); break;
            }
        }
        return s;
    }

private:
    std::uint64_t m_State;
};

} // namespace qvtest
