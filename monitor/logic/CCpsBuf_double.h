// Minimum/maximum compression of sample rows into display rows.
//
// Every fixed number of consecutive rows (one cell) becomes one display row holding the
// minimum and maximum of each value over those rows. The acquisition worker adds rows;
// the document moves finished cells into its monitor buffer with TransferTo. Both hold
// the acquisition context's compression-buffer lock; Create and Free run while no other
// thread uses the buffer.
//
// Rows that arrive while every cell is full are dropped and counted: TransferTo moves the
// monitor buffer's time on by the time they covered, so rows after a stalled UI are drawn
// at their own time. The recording on disk never depends on this buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "monitor/logic/CMonitorRingBuf.h"

class CCpsBuf_double {
public:
    CCpsBuf_double() = default;
    virtual ~CCpsBuf_double() { Free(); }
    CCpsBuf_double(const CCpsBuf_double&) = delete;
    CCpsBuf_double& operator=(const CCpsBuf_double&) = delete;

    // Stores the sizes and allocates cells x channels elements; false when a size is
    // below 1 or the memory cannot be obtained. Called once on a new (or freed) buffer.
    [[nodiscard]] bool Create(std::int64_t pointsPerCell, std::int64_t cells, int channels);
    // Folds one row into the current cell. Returns 0 when the buffer is (or has just
    // become) full: a row that finds it full is dropped and counted. A row whose count
    // is not the channel count changes nothing, is not counted and returns 1.
    int Add(const double* row, int count);
    // Releases the memory; every field back to its constructed value.
    void Free();

    std::int64_t GetPointsPerCell() const { return m_nPointsPerCell; }
    std::int64_t GetCells() const { return m_nCells; }
    int GetChannels() const { return m_nChannels; }
    std::int64_t GetFilledCells() const { return m_nFilledCells; }
    std::int64_t GetPointsInCell() const { return m_nPointsInCell; }
    // Cell k of the data area (channels elements); nullptr outside 0 .. cells - 1.
    const SMinMax* GetCell(std::int64_t k) const;
    // Rows dropped since Create, and those not yet accounted for by a transfer.
    std::uint64_t GetDroppedRows() const { return m_nDroppedTotal; }
    std::uint64_t GetPendingDroppedRows() const { return m_nDroppedPending; }

protected:
    std::int64_t m_nPointsPerCell = 1;
    std::int64_t m_nCells = 0;
    int m_nChannels = 0;
    std::unique_ptr<SMinMax[]> m_Data;
    std::int64_t m_nFilledCells = 0;
    std::int64_t m_nPointsInCell = 0;
    std::uint64_t m_nDroppedTotal = 0;
    std::uint64_t m_nDroppedPending = 0;
};

class CMyCpsBuf_double : public CCpsBuf_double {
public:
    // Moves the finished cells into the ring through its Add. Returns 0 when there is
    // no finished cell (outputs untouched), otherwise 1 with
    //   firstRowOut: the index, counted from the ring's oldest row after the transfer,
    //                of the last row the views already had (at least 0);
    //   wrapsOut:    the rows the transfer pushed out of the full ring.
    // Dropped rows move the ring's time on first. A partly filled cell goes on at cell 0.
    int TransferTo(CMonitorRingBuf& ring, std::int64_t& firstRowOut, std::int64_t& wrapsOut);
};
