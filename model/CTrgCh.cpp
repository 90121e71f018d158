/*
 * Tests one channel's value against a level; the two crossing kinds carry their progress between
 * calls in m_Armed.
 */
#include "model/CTrgCh.h"

#include <cmath>

bool CTrgCh::Check(const double* values, int count) {
    if (!values || m_DataIndex < 0 || m_DataIndex >= count)
        return false;
    double v = values[m_DataIndex];
    switch (m_Kind) {
    case ABS: return std::fabs(v) >= std::fabs(m_Level);
    case UP:
        if (m_Armed)
            return v >= m_Level;
        // The arming value never fires itself: with level 5, a 4 arms and a later 5 fires.
        if (v < m_Level)
            m_Armed = 1;
        return false;
    case DOWN:
        if (m_Armed)
            return v <= m_Level;
        if (v > m_Level)
            m_Armed = 1;
        return false;
    default: return false;
    }
}
