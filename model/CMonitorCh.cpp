/*
 * Tests one channel's value, frame by frame, against one of eight kinds of condition with the
 * limits X and Y. Evaluate picks the value out of the frame by m_DataIndex and keeps state between
 * calls: a latch for the two-stage kinds 6 and 7, a run counter for the others. Frames must
 * therefore come in order, and a copied condition starts again from the beginning.
 */
#include "model/CMonitorCh.h"

#include "model/NumText.h"

const char* const CMonitorCh::kCondTexts[CMonitorCh::KindCount] = {
    "Data = 0",
    "Data not = 0",
    "Data < X ",
    "Data >= X ",
    "X <= Data < Y",
    "Data < X or Data >= Y",
    "Data >= X -> Data < Y",
    "Data <= X -> Data > Y",
};

CMonitorCh::CMonitorCh(const CMonitorCh& o)
    : m_ChNo(o.m_ChNo), m_Name(o.m_Name), m_Kind(o.m_Kind), m_X(o.m_X), m_Y(o.m_Y), m_And(o.m_And),
      m_Flag(o.m_Flag), m_Latch(0), m_RunCount(-1), m_DataIndex(o.m_DataIndex) {}

CMonitorCh& CMonitorCh::operator=(const CMonitorCh& o) {
    if (this != &o) {
        m_ChNo = o.m_ChNo;
        m_Name = o.m_Name;
        m_Kind = o.m_Kind;
        m_X = o.m_X;
        m_Y = o.m_Y;
        m_And = o.m_And;
        m_Flag = o.m_Flag;
        m_DataIndex = o.m_DataIndex;
        m_Latch = 0;
        m_RunCount = -1;
    }
    return *this;
}

bool CMonitorCh::Evaluate(const double* values, int count, int run) {
    // A value out of reach gives false and leaves latch and run counter as they were.
    if (!values || m_DataIndex < 0 || m_DataIndex >= count)
        return false;
    double v = values[m_DataIndex];
    bool r = false;
    switch (m_Kind) {
    case 0: r = v == 0.0; break;
    case 1: r = v != 0.0; break;
    case 2: r = v < m_X; break;
    case 3: r = v >= m_X; break;
    case 4: r = m_X <= v && v < m_Y; break;
    case 5: r = v < m_X || v >= m_Y; break;
    // The frame that reaches X only sets the latch: with X 5 and Y 2 the values 6, 3, 1 give
    // false, false, true.
    case 6:
        if (m_Latch)
            r = v < m_Y;
        else if (v >= m_X)
            m_Latch = 1;
        break;
    case 7:
        if (m_Latch)
            r = v > m_Y;
        else if (v <= m_X)
            m_Latch = 1;
        break;
    default: r = false; break;
    }
    if (m_Kind == 6 || m_Kind == 7 || run == 0)
        return r;
    if (r) {
        // The first hold only starts the count at 0: with run 2, three holding frames in a row
        // give false, false, true.
        if (m_RunCount < 0) {
            m_RunCount = 0;
            return false;
        }
        if (m_RunCount < run)
            ++m_RunCount; // stays at run while the condition keeps holding
        return m_RunCount >= run;
    }
    if (m_RunCount >= 0)
        m_RunCount = -1;
    return false;
}

std::string CMonitorCh::GetXText() const { return FormatC("%5.3f", m_X); }
std::string CMonitorCh::GetYText() const { return FormatC("%5.3f", m_Y); }

std::string CMonitorCh::GetCondText() const {
    if (m_Kind < 0 || m_Kind >= KindCount)
        return {};
    return kCondTexts[m_Kind];
}

int CMonitorCh::SetCondText(std::string_view text) {
    for (int k = 0; k < KindCount; ++k) {
        if (text == kCondTexts[k]) {
            m_Kind = k;
            return 1;
        }
    }
    return 0;
}
