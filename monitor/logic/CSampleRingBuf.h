// The pre-trigger ring: the newest raw sample rows before a recording starts, so that a
// recording can begin with the samples ahead of its trigger.
//
// It holds whole rows only: a ring of n words for rows of m words keeps the newest
// n / m rows, and reading out always yields whole rows in order, oldest first. Used by
// the acquisition worker alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CSampleRingBuf {
public:
    CSampleRingBuf() = default;
    CSampleRingBuf(const CSampleRingBuf&) = delete;
    CSampleRingBuf& operator=(const CSampleRingBuf&) = delete;

    // Room for words 16-bit words in rows of rowWords words. Returns false with nothing
    // changed when either is below 1 or no whole row fits; false with the ring freed when
    // the memory cannot be obtained.
    [[nodiscard]] bool Alloc(std::int64_t words, int rowWords);
    void Free();
    bool IsAllocated() const { return m_Data != nullptr; }

    // Appends one row of rowWords words; the oldest row goes when the ring is full.
    // A row of another width, or a ring without memory, adds nothing.
    void AppendRow(const std::uint16_t* row, int count);
    // Empties the ring (the memory stays).
    void Clear();

    int GetRowWords() const { return m_nRowWords; }
    std::int64_t GetCapacityRows() const { return m_nCapacityRows; }
    std::int64_t GetRowCount() const { return m_nRows; }
    // Appends every held row to out, oldest first. The ring is not cleared.
    void ReadOut(std::vector<std::uint16_t>& out) const;
    // Calls fn(words, rows) for the held rows, oldest first, in at most two pieces that
    // lie contiguously in the ring's memory.
    template <class Fn>
    void ForEachSpan(Fn&& fn) const
    {
        if (!m_Data || m_nRows == 0) return;
        const std::int64_t firstPart = m_nRows < m_nCapacityRows - m_nFirst ? m_nRows : m_nCapacityRows - m_nFirst;
        fn(static_cast<const std::uint16_t*>(m_Data.get() + m_nFirst * m_nRowWords), firstPart);
        if (m_nRows > firstPart) fn(static_cast<const std::uint16_t*>(m_Data.get()), m_nRows - firstPart);
    }
    // The row at logical index i (0 = oldest); nullptr outside 0 .. count - 1.
    const std::uint16_t* GetRow(std::int64_t i) const;

private:
    std::unique_ptr<std::uint16_t[]> m_Data;
    int m_nRowWords = 0;
    std::int64_t m_nCapacityRows = 0;
    std::int64_t m_nFirst = 0;   // slot of the oldest row
    std::int64_t m_nRows = 0;
};
