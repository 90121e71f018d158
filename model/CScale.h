// A display scale: minimum, maximum, step and count.
#pragma once

#include <cstdint>
#include <vector>

class CScale {
public:
    CScale() = default;
    CScale(double min, double max, double step, int count)
        : m_Min(min), m_Max(max), m_Step(step), m_Count(count) {}

    // Byte form: min, max, step as 8-byte doubles, then count as int32, little-endian.
    void Store(std::vector<std::uint8_t>& out) const;
    bool Load(const std::vector<std::uint8_t>& data, std::size_t& pos);

    double m_Min = -1.0;
    double m_Max = 1.0;
    double m_Step = 1.0;
    int m_Count = 1;
};
