/*
 * Adds the output rate to a phase for each input sample and emits one output each time the phase
 * reaches the input rate. Phase and partial sum carry over between calls, so input may be cut
 * anywhere.
 */
#include "monitor/logic/CVoiceRateConverter.h"

#include <algorithm>
#include <cmath>

#include "monitor/logic/VoiceWaveFile.h"

CVoiceRateConverter::CVoiceRateConverter(int inputRate) : m_InRate(std::max(inputRate, 1)) {}

std::uint8_t CVoiceRateConverter::ToUnsigned8(double v)
{
    if (std::isnan(v))
        v = 0.0;
    // An input of 1.0 gives 256, hence the second clamp to 255.
    const double s = std::round(std::clamp(v, -1.0, 1.0) * 128.0 + 128.0);
    return static_cast<std::uint8_t>(std::clamp(s, 0.0, 255.0));
}

void CVoiceRateConverter::Convert(const float* in, std::size_t n, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        m_Sum += static_cast<double>(in[i]);
        ++m_Count;
        m_Phase += voice::kSampleRate;
        // At 8000 Hz in, the third sample yields two outputs, the second repeating m_Last.
        while (m_Phase >= m_InRate) {
            m_Phase -= m_InRate;
            if (m_Count > 0)
                m_Last = m_Sum / static_cast<double>(m_Count);
            out.push_back(ToUnsigned8(m_Last));
            m_Sum = 0.0;
            m_Count = 0;
        }
    }
}
