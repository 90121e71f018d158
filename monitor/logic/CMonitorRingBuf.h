// The document's monitor buffer: the last rows of compressed display data, each row one
// {minimum, maximum} pair per monitored value, with the time of every row.
//
// CMonitorRingBuf keeps the rows; CMonitorPeakRingBuf adds a lock and a running minimum
// and maximum per value. Rows are written on the UI thread (the document's
// UpdateMonitorData, through CMyCpsBuf_double::TransferTo) and read by the views while
// painting; both take the lock (GetLock). Lock order: the acquisition context's
// compression-buffer lock first, this lock second.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One display cell of one value.
struct SMinMax {
    double min = 0.0;
    double max = 0.0;
};

class CMonitorRingBuf {
public:
    CMonitorRingBuf() = default;
    virtual ~CMonitorRingBuf() = default;
    CMonitorRingBuf(const CMonitorRingBuf&) = delete;
    CMonitorRingBuf& operator=(const CMonitorRingBuf&) = delete;

    // Allocates rows x channels pairs; false (and nothing held) when rows or channels
    // are below 1 or the memory cannot be obtained.
    [[nodiscard]] bool Create(std::int64_t rows, int channels, double startTime, double rowInterval);
    bool IsAllocated() const { return m_bAllocated; }

    // Appends one row of count pairs; a full buffer drops its oldest row and its start
    // time moves on by one row interval. A count other than the channel count, or a
    // buffer without memory, adds nothing.
    virtual void Add(const SMinMax* row, int count);

    std::int64_t GetCapacity() const { return m_nCapacity; }
    int GetChannels() const { return m_nChannels; }
    // Rows held (0 .. capacity).
    std::int64_t GetCount() const;
    bool IsFull() const { return m_nCapacity > 0 && GetCount() == m_nCapacity; }
    // Index of the newest row counted from the oldest; -1 while empty.
    std::int64_t GetNewestIndex() const { return GetCount() - 1; }
    // Row at logical index i (0 = oldest); nullptr outside 0 .. count - 1.
    const SMinMax* GetRow(std::int64_t i) const;
    // Calls f(row, i) for the rows at logical indices first .. last in order (those held),
    // stepping through the slots without a division per row.
    template <class F>
    void ForEachRow(std::int64_t first, std::int64_t last, F&& f) const
    {
        first = std::max<std::int64_t>(first, 0);
        last = std::min(last, GetCount() - 1);
        if (first > last)
            return;
        std::int64_t slot = (m_nOldest + first) % m_nCapacity;
        for (std::int64_t i = first; i <= last; ++i) {
            f(static_cast<const SMinMax*>(m_Data.get() + slot * m_nChannels), i);
            if (++slot == m_nCapacity)
                slot = 0;
        }
    }
    // Time in seconds of the row at logical index i.
    double GetRowTime(std::int64_t i) const { return m_dStartTime + static_cast<double>(i) * m_dRowInterval; }
    // Time of the newest row; the start time while empty.
    double GetNewestTime() const;
    double GetStartTime() const { return m_dStartTime; }
    double GetRowInterval() const { return m_dRowInterval; }
    // Moves every row's time on by a number of row intervals (rows the acquisition
    // could not hand over count as time that passed).
    void AdvanceTime(double intervals) { m_dStartTime += intervals * m_dRowInterval; }

    // Physical slots, for tests: the slot of the oldest and newest row (-1 while empty).
    std::int64_t GetOldestSlot() const { return m_nOldest; }
    std::int64_t GetNewestSlot() const { return m_nNewest; }

protected:
    std::unique_ptr<SMinMax[]> m_Data;
    std::int64_t m_nCapacity = 0;
    int m_nChannels = 0;
    std::int64_t m_nOldest = -1;
    std::int64_t m_nNewest = -1;
    double m_dStartTime = 0.0;
    double m_dRowInterval = 0.0;
    bool m_bAllocated = false;
};

class CMonitorPeakRingBuf : public CMonitorRingBuf {
public:
    [[nodiscard]] bool Create(std::int64_t rows, int channels, double startTime, double rowInterval);

    // As the base, and widens the running minimum and maximum of every value, under
    // the lock.
    void Add(const SMinMax* row, int count) override;

    // The views hold it while they read rows or the running table.
    std::mutex& GetLock() const { return m_Lock; }
    // Running minimum and maximum per value; min > max means no value yet.
    const std::vector<SMinMax>& GetRunning() const { return m_Running; }
    // Back to no value (+infinity / -infinity), under the lock.
    void ResetRunning();

private:
    mutable std::mutex m_Lock;
    std::vector<SMinMax> m_Running;
};
