// A channel computed on the PC from one or two recorded channels; written as
// the "CACH" line of the condition file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/CChCnd.h"

class CCalcChCnd : public CChCnd {
public:
    static constexpr int kCalcSlot = 19;
    static constexpr int kCalcAmpCode = 153;

    enum Func : int { FuncNone = -1, FuncRatio = 0, FuncRootSquares = 1, FuncNegate = 2 };

    CCalcChCnd();
    CCalcChCnd(const CCalcChCnd&) = default;
    CCalcChCnd& operator=(const CCalcChCnd&) = default;

    void Reset() override;
    // Physical units per raw count: (scale maximum - scale minimum) x 0.00002.
    double GetGain() const override;
    std::string Format() const override;
    bool Parse(std::string_view text) override;
    // Physical value of raw 0 (the middle of the scale).
    double GetPhyZero() const;

    // Copies every field, the calculated ones included.
    void CopyFrom(const CCalcChCnd& other) { *this = other; }

    // The 16-bit raw word of a computed value: NaN gives -32768, values beyond
    // the 16-bit range saturate, others are cut toward zero.
    std::int16_t ToRawWord(double physical) const;

    int FUNC = FuncNone;
    std::array<std::uint32_t, 4> PARAM{}; // 1-based input positions (1, 2); 3, 4 kept
    double m_ScaleMax = 0.0;              // physical value at raw +25000
    double m_ScaleMin = 0.0;              // physical value at raw -25000
    std::int16_t m_DataIndex1 = -1;       // inputs' places in the value row
    std::int16_t m_DataIndex2 = -1;
};
