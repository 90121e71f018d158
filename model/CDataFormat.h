// How a value becomes the text of a label, a channel panel or a digit cell.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class CDataFormat {
public:
    enum Kind : int {
        KindExponent = 0,    // "% {n+2}.{n}E", three exponent digits
        KindFixed = 1,       // "% {n+2}.{n}f"
        KindSignificant = 2, // FormatSignificant(n, v)
        KindElapsed = 3,     // "HH:MM:SS" of a span, hours within a day
        KindClock = 4,       // start time + v as "%X" or "%y/%m/%d %X"
    };

    CDataFormat() = default;
    CDataFormat(int kind, int digits) : m_Kind(kind), m_Digits(digits) {}

    std::string Format(double value, std::optional<std::time_t> startTime = std::nullopt,
                       bool withDate = false) const;
    static std::string FormatValue(int kind, int digits, double value,
                                   std::optional<std::time_t> startTime = std::nullopt,
                                   bool withDate = false);

    // Byte form: kind as 16-bit word, then digits as 32-bit int, little-endian.
    void Store(std::vector<std::uint8_t>& out) const;
    // Reads from data[pos]; advances pos; false when too short.
    bool Load(const std::vector<std::uint8_t>& data, std::size_t& pos);

    int m_Kind = KindFixed;
    int m_Digits = 0;
};
