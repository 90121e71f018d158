/*
 * Converts a scale to and from its fixed little-endian byte form; Load must read the fields in the
 * order Store wrote them.
 */
#include "model/CScale.h"

#include "model/LeBytes.h"

void CScale::Store(std::vector<std::uint8_t>& out) const {
    lebytes::PutF64(out, m_Min);
    lebytes::PutF64(out, m_Max);
    lebytes::PutF64(out, m_Step);
    lebytes::PutU32(out, static_cast<std::uint32_t>(m_Count));
}

bool CScale::Load(const std::vector<std::uint8_t>& data, std::size_t& pos) {
    // Reading moves a copy, so short input leaves pos and the members as they were.
    std::size_t p = pos;
    double mn, mx, st;
    std::uint32_t count;
    if (!lebytes::GetF64(data, p, mn) || !lebytes::GetF64(data, p, mx) || !lebytes::GetF64(data, p, st) ||
        !lebytes::GetU32(data, p, count))
        return false;
    m_Min = mn;
    m_Max = mx;
    m_Step = st;
    m_Count = static_cast<int>(count);
    pos = p;
    return true;
}
