/*
 * Keeps rows in one flat array and finds them by slot modulo the capacity. Create sizes the array,
 * Add moves the newest slot on and pushes the oldest ahead of it once the buffer is full, and the
 * readers turn a logical index into a slot. Row times are computed from the start time, so
 * dropping a row has to move that too. The peak class runs the same steps under its lock and folds
 * each row into its running table.
 */
#include "monitor/logic/CMonitorRingBuf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

bool CMonitorRingBuf::Create(std::int64_t rows, int channels, double startTime, double rowInterval)
{
    m_Data.reset();
    m_bAllocated = false;
    m_nCapacity = 0;
    m_nChannels = 0;
    m_nOldest = m_nNewest = -1;
    m_dStartTime = startTime;
    m_dRowInterval = rowInterval;
    if (rows < 1 || channels < 1) return false;
    const auto perRow = static_cast<std::uint64_t>(channels);
    // Dividing keeps the check itself from overflowing; the 1 taken off leaves room for the extra
    // pair added below.
    if (static_cast<std::uint64_t>(rows) > (std::numeric_limits<std::size_t>::max() / sizeof(SMinMax) - 1) / perRow)
        return false;
    const std::size_t pairs = static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels) + 1;
    m_Data.reset(new (std::nothrow) SMinMax[pairs]);
    if (!m_Data) return false;
    m_nCapacity = rows;
    m_nChannels = channels;
    m_bAllocated = true;
    return true;
}

std::int64_t CMonitorRingBuf::GetCount() const
{
    if (m_nNewest < 0) return 0;
    // With capacity 5, oldest slot 3 and newest slot 1 this is (1 - 3 + 5) % 5 + 1 = 4 rows.
    return (m_nNewest - m_nOldest + m_nCapacity) % m_nCapacity + 1;
}

const SMinMax* CMonitorRingBuf::GetRow(std::int64_t i) const
{
    if (i < 0 || i >= GetCount()) return nullptr;
    const std::int64_t slot = (m_nOldest + i) % m_nCapacity;
    return m_Data.get() + slot * m_nChannels;
}

double CMonitorRingBuf::GetNewestTime() const
{
    const std::int64_t n = GetCount();
    return n > 0 ? GetRowTime(n - 1) : m_dStartTime;
}

void CMonitorRingBuf::Add(const SMinMax* row, int count)
{
    if (!m_bAllocated || count != m_nChannels || !row) return;
    m_nNewest = (m_nNewest + 1) % m_nCapacity;
    std::memcpy(m_Data.get() + m_nNewest * m_nChannels, row, sizeof(SMinMax) * static_cast<std::size_t>(count));
    if (m_nOldest == m_nNewest) {
        m_dStartTime += m_dRowInterval;
        m_nOldest = (m_nOldest + 1) % m_nCapacity;
    }
    // Only the first row gets here with -1, which also kept it from matching the newest slot
    // above.
    if (m_nOldest == -1) m_nOldest = 0;
}

bool CMonitorPeakRingBuf::Create(std::int64_t rows, int channels, double startTime, double rowInterval)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Running.clear();
    if (!CMonitorRingBuf::Create(rows, channels, startTime, rowInterval)) return false;
    try {
        m_Running.assign(static_cast<std::size_t>(channels),
                         SMinMax{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
    } catch (const std::bad_alloc&) {
        m_Data.reset();
        m_bAllocated = false;
        return false;
    }
    return true;
}

void CMonitorPeakRingBuf::Add(const SMinMax* row, int count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Repeats the base's test, because the base returns silently and the loop would still fold in
    // the refused row.
    if (!m_bAllocated || count != m_nChannels || !row) return;
    CMonitorRingBuf::Add(row, count);
    for (int i = 0; i < count; ++i) {
        const double lo = std::min(row[i].min, row[i].max);
        const double hi = std::max(row[i].min, row[i].max);
        SMinMax& r = m_Running[static_cast<std::size_t>(i)];
        r.min = std::min(r.min, lo);
        r.max = std::max(r.max, hi);
    }
}

void CMonitorPeakRingBuf::ResetRunning()
{
    // The mutex is not recursive: a caller already holding GetLock must not call this, Add or
    // Create.
    std::lock_guard<std::mutex> lock(m_Lock);
    for (SMinMax& r : m_Running) {
        r.min = std::numeric_limits<double>::infinity();
        r.max = -std::numeric_limits<double>::infinity();
    }
}
