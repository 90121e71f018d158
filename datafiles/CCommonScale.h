// One common-scale group of a recording channel: the four values of a
// "COMMONSCL=a|b|c|d" field of its channel line (a real, a 16-bit integer, a
// 32-bit integer and a real). The header model only holds them.
#pragma once

#include <cstdint>

class CCommonScale {
public:
    std::int16_t m_Value2 = 0; // b
    double m_Value1 = 0.0;     // a
    double m_Value4 = 0.0;     // d
    std::int32_t m_Value3 = 0; // c
};
