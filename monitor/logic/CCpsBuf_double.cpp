/*
 * Compresses sample rows into minimum/maximum cells and hands finished cells to the monitor ring.
 * Create must succeed before rows can be stored; Add then folds rows into the cell after the
 * finished ones, and TransferTo empties the finished cells and keeps a partly filled one going.
 * Rows refused for lack of space are counted, and the next transfer turns that count into elapsed
 * time.
 */
#include "monitor/logic/CCpsBuf_double.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

bool CCpsBuf_double::Create(std::int64_t pointsPerCell, std::int64_t cells, int channels)
{
    if (pointsPerCell < 1 || cells < 1 || channels < 1) return false;
    // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing;
    // the - 1 leaves room for the spare element.
    if (static_cast<std::uint64_t>(cells) >
        (std::numeric_limits<std::size_t>::max() / sizeof(SMinMax) - 1) / static_cast<std::uint64_t>(channels))
        return false;
    // One spare element, as the cell layout has always had.
    const std::size_t elements = static_cast<std::size_t>(cells) * static_cast<std::size_t>(channels) + 1;
    m_Data.reset(new (std::nothrow) SMinMax[elements]);
    if (!m_Data) return false;
    // Sizes are stored after the allocation succeeds, so a new buffer whose Create failed still
    // has 0 cells and Add returns 0 without touching memory.
    m_nPointsPerCell = pointsPerCell;
    m_nCells = cells;
    m_nChannels = channels;
    return true;
}

void CCpsBuf_double::Free()
{
    m_Data.reset();
    m_nPointsPerCell = 1;
    m_nCells = 0;
    m_nChannels = 0;
    m_nFilledCells = 0;
    m_nPointsInCell = 0;
    m_nDroppedTotal = 0;
    m_nDroppedPending = 0;
}

const SMinMax* CCpsBuf_double::GetCell(std::int64_t k) const
{
    if (!m_Data || k < 0 || k >= m_nCells) return nullptr;
    return m_Data.get() + k * m_nChannels;
}

int CCpsBuf_double::Add(const double* row, int count)
{
    if (m_nFilledCells >= m_nCells) {
        // Full: the row is dropped. The full check comes before the count check.
        if (count == m_nChannels && m_nCells > 0) {
            ++m_nDroppedTotal;
            ++m_nDroppedPending;
        }
        return 0;
    }
    if (count != m_nChannels || !row) return 1;
    SMinMax* cell = m_Data.get() + m_nFilledCells * m_nChannels;
    // The first row of a cell overwrites whatever an earlier use left there, so cells need no
    // clearing.
    if (m_nPointsInCell == 0) {
        for (int i = 0; i < count; ++i) {
            cell[i].min = row[i];
            cell[i].max = row[i];
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const double v = row[i];
            cell[i].min = v < cell[i].min ? v : cell[i].min;
            cell[i].max = v > cell[i].max ? v : cell[i].max;
        }
    }
    // With 10 points per cell, the tenth row finishes the cell and the next row starts a new one.
    if (++m_nPointsInCell >= m_nPointsPerCell) {
        m_nPointsInCell = 0;
        ++m_nFilledCells;
    }
    return m_nFilledCells < m_nCells ? 1 : 0;
}

int CMyCpsBuf_double::TransferTo(CMonitorRingBuf& ring, std::int64_t& firstRowOut, std::int64_t& wrapsOut)
{
    if (m_nFilledCells <= 0) return 0;
    const std::int64_t start = ring.GetNewestIndex();
    std::int64_t wraps = 0;
    for (std::int64_t k = 0; k < m_nFilledCells; ++k) {
        // IsFull has to be asked before the Add, while it still tells whether this row will push
        // out an old one.
        if (ring.IsFull()) ++wraps;
        ring.Add(m_Data.get() + k * m_nChannels, m_nChannels);
    }
    if (m_nDroppedPending > 0) {
        // The division is done in double to keep part cells: 25 dropped rows at 10 per cell
        // advance the time by 2.5 display rows.
        ring.AdvanceTime(static_cast<double>(m_nDroppedPending) / static_cast<double>(m_nPointsPerCell));
        m_nDroppedPending = 0;
    }
    // Each pushed-out row shifts the older ones down by one: a newest index of 99 with 5 wraps
    // becomes 94.
    firstRowOut = std::max<std::int64_t>(start - wraps, 0);
    wrapsOut = wraps;
    // The open cell moves to the front before the fill count is reset. m_nPointsInCell is kept, so
    // the next Add folds into it rather than starting over.
    if (m_nPointsInCell > 0 && m_nFilledCells < m_nCells)
        std::memmove(m_Data.get(), m_Data.get() + m_nFilledCells * m_nChannels,
                     sizeof(SMinMax) * static_cast<std::size_t>(m_nChannels));
    m_nFilledCells = 0;
    return 1;
}
