// Turns samples of a device's own rate (floats in -1..1) into unsigned 8-bit samples at
// 11025 Hz: each output sample is the mean of the input samples of its period (the last
// one repeated where the device is slower).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CVoiceRateConverter {
public:
    explicit CVoiceRateConverter(int inputRate);
    // Appends the converted samples of in[0..n) to out.
    void Convert(const float* in, std::size_t n, std::vector<std::uint8_t>& out);
    static std::uint8_t ToUnsigned8(double v);

private:
    long m_InRate;
    long m_Phase = 0;     // output periods passed, in units of 1 / (inRate * outRate)
    double m_Sum = 0.0;
    long m_Count = 0;
    double m_Last = 0.0;
};
