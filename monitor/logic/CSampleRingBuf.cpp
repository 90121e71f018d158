/*
 * Tracks the held rows by the oldest slot and a row count, so an empty ring and a full one cannot
 * be confused. AppendRow fills free slots first and then overwrites the oldest; GetRow and ReadOut
 * count on from the oldest slot and wrap at the capacity. There is no lock, so one thread has to
 * do it all.
 */
#include "monitor/logic/CSampleRingBuf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

bool CSampleRingBuf::Alloc(std::int64_t words, int rowWords)
{
    if (words < 1 || rowWords < 1 || words / rowWords < 1) return false;
    // Whole rows only: 1000 words in rows of 300 give 3 rows, and 100 words go unused.
    const std::int64_t rows = words / rowWords;
    Free();
    if (static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(rowWords) >
        std::numeric_limits<std::size_t>::max() / sizeof(std::uint16_t))
        return false;
    m_Data.reset(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowWords)]);
    if (!m_Data) return false;
    m_nRowWords = rowWords;
    m_nCapacityRows = rows;
    return true;
}

void CSampleRingBuf::Free()
{
    m_Data.reset();
    m_nRowWords = 0;
    m_nCapacityRows = 0;
    m_nFirst = 0;
    m_nRows = 0;
}

void CSampleRingBuf::Clear()
{
    m_nFirst = 0;
    m_nRows = 0;
}

void CSampleRingBuf::AppendRow(const std::uint16_t* row, int count)
{
    if (!m_Data || !row || count != m_nRowWords) return;
    std::int64_t slot;
    if (m_nRows < m_nCapacityRows) {
        slot = (m_nFirst + m_nRows) % m_nCapacityRows;
        ++m_nRows;
    } else {
        // When full, the oldest slot is reused and the next becomes the oldest: with capacity 3
        // and first slot 2, the row goes to 2 and the first becomes 0.
        slot = m_nFirst;
        m_nFirst = (m_nFirst + 1) % m_nCapacityRows;
    }
    std::memcpy(m_Data.get() + slot * m_nRowWords, row, sizeof(std::uint16_t) * static_cast<std::size_t>(count));
}

const std::uint16_t* CSampleRingBuf::GetRow(std::int64_t i) const
{
    if (!m_Data || i < 0 || i >= m_nRows) return nullptr;
    return m_Data.get() + ((m_nFirst + i) % m_nCapacityRows) * m_nRowWords;
}

void CSampleRingBuf::ReadOut(std::vector<std::uint16_t>& out) const
{
    if (!m_Data || m_nRows == 0) return;
    // Rows up to the array's end come first: capacity 5, first slot 3 and 5 rows give slots 3 and
    // 4, then 0 to 2.
    const std::int64_t firstPart = std::min(m_nRows, m_nCapacityRows - m_nFirst);
    const std::uint16_t* base = m_Data.get();
    out.insert(out.end(), base + m_nFirst * m_nRowWords, base + (m_nFirst + firstPart) * m_nRowWords);
    out.insert(out.end(), base, base + (m_nRows - firstPart) * m_nRowWords);
}
