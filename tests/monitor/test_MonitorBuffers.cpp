// Compression buffer, monitor ring buffer and pre-trigger ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "monitor/logic/CCpsBuf_double.h"
#include "monitor/logic/CMonitorRingBuf.h"
#include "monitor/logic/CSampleRingBuf.h"
#include "tests/support/NonFinite.h"

namespace {

using qvtest::kInf;

// A ring that records what reaches its Add.
class RecordingRing : public CMonitorRingBuf {
public:
    // Overrides the virtual Add, so rows that TransferTo sends through a reference to the base
    // class are seen here as well. Each row is copied, so the record does not depend on the
    // caller's memory.
    void Add(const SMinMax* row, int count) override
    {
        rows.emplace_back(row, row + count);
        // Passing the row on keeps the ring working normally, so its count and indices can be
        // checked beside the record.
        CMonitorRingBuf::Add(row, count);
    }
    std::vector<std::vector<SMinMax>> rows;
};

// A ring of capacity rows already holding n one-channel rows (values 0 .. n-1).
void Fill(CMonitorRingBuf& ring, std::int64_t n)
{
    // Minimum and maximum both equal the row's number, so a value read back tells when that row
    // was added.
    for (std::int64_t i = 0; i < n; ++i) {
        const SMinMax r{static_cast<double>(i), static_cast<double>(i)};
        ring.Add(&r, 1);
    }
}

// The results of Add are ignored, so a buffer that runs full here goes unnoticed; callers create
// enough cells.
void AddRows(CCpsBuf_double& cps, const std::vector<double>& values)
{
    for (double v : values) cps.Add(&v, 1);
}

} // namespace

// ---- compression buffer ----------------------------------------------------------------

TEST(CpsBuf, FoldingDroppingAndWrongCounts)
{
    struct Case {
        const char* name;
        int pointsPerCell;
        int cells;
        std::vector<double> rows;     // one channel
        // These rows have two values for a one-channel buffer, which makes their count wrong.
        int wrongRowsAfter;           // rows of two values added at the end
        std::int64_t filled;
        int pointsInCell;
        std::uint64_t dropped;
        std::vector<SMinMax> cellValues;
        // Add returns 1 while there is room and 0 once the buffer is full. The row that fills the
        // last cell is stored and still returns 0.
        int lastResult;
    };
    // In the dropping case, 3 and 1 fill the only cell as {1, 3}; 8, 9 and 10 then find no room,
    // so three rows are dropped and the cell keeps its values. A wrong count leaves the return
    // value as the fill state dictates: 1 with room, 0 when full.
    const Case cases[] = {
        {"three points fold into one cell", 3, 4, {1, 5, 2}, 0, 1, 0, 0, {{1, 5}}, 1},
        {"a fourth row starts the next cell", 3, 4, {1, 5, 2, 9}, 0, 1, 1, 0, {{1, 5}, {9, 9}}, 1},
        {"the last cell filling reports full", 1, 2, {4, 7}, 0, 2, 0, 0, {{4, 4}, {7, 7}}, 0},
        {"rows on a full buffer are dropped and counted", 2, 1, {3, 1, 8, 9, 10}, 0, 1, 0, 3, {{1, 3}}, 0},
        {"a wrong count changes nothing and is not counted", 2, 2, {6}, 3, 0, 1, 0, {{6, 6}}, 1},
        {"a wrong count on a full buffer is not counted as dropped", 1, 1, {2}, 2, 1, 0, 0, {{2, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCpsBuf_double cps;
        ASSERT_TRUE(cps.Create(c.pointsPerCell, c.cells, 1));
        int result = 1;
        for (double v : c.rows) result = cps.Add(&v, 1);
        // Values far outside the test rows: had one been folded in, the minimum or maximum of the
        // cell would show it.
        const double two[2] = {100.0, -100.0};
        for (int i = 0; i < c.wrongRowsAfter; ++i) result = cps.Add(two, 2);
        EXPECT_EQ(result, c.lastResult);
        EXPECT_EQ(cps.GetFilledCells(), c.filled);
        EXPECT_EQ(cps.GetPointsInCell(), c.pointsInCell);
        EXPECT_EQ(cps.GetDroppedRows(), c.dropped);
        // The list may include the open cell. In the fourth-row case cell 1 is readable as {9, 9}
        // although only one cell counts as filled.
        for (std::size_t k = 0; k < c.cellValues.size(); ++k) {
            EXPECT_EQ(cps.GetCell(static_cast<std::int64_t>(k))->min, c.cellValues[k].min) << "cell " << k;
            EXPECT_EQ(cps.GetCell(static_cast<std::int64_t>(k))->max, c.cellValues[k].max) << "cell " << k;
        }
    }
}

TEST(CpsBuf, CreateRefusesEmptySizesAndFreeResets)
{
    CCpsBuf_double cps;
    EXPECT_FALSE(cps.Create(0, 10, 1));
    EXPECT_FALSE(cps.Create(1, 0, 1));
    EXPECT_FALSE(cps.Create(1, 10, 0));
    // The number of cells times 64 channels overflows 64 bits, so Create has to refuse before a
    // wrapped product turns into a small allocation.
    EXPECT_FALSE(cps.Create(1, std::numeric_limits<std::int64_t>::max() / 2, 64));
    double v = 1.0;
    EXPECT_EQ(cps.Add(&v, 1), 0);   // nothing allocated: no cell to fill
    // Unlike a row on a full buffer, a row without any buffer is not counted as dropped.
    EXPECT_EQ(cps.GetDroppedRows(), 0u);
    ASSERT_TRUE(cps.Create(4, 10, 2));
    const double row[2] = {1.0, 2.0};
    cps.Add(row, 2);
    cps.Free();
    // Points per cell go back to 1, not 0, while the other sizes become 0.
    EXPECT_EQ(cps.GetPointsPerCell(), 1);
    EXPECT_EQ(cps.GetCells(), 0);
    EXPECT_EQ(cps.GetChannels(), 0);
    EXPECT_EQ(cps.GetFilledCells(), 0);
    EXPECT_EQ(cps.GetPointsInCell(), 0);
    EXPECT_EQ(cps.GetCell(0), nullptr);
}

TEST(CpsBuf, TransferStartRowsAndWraps)
{
    // first is where the row that was newest before the transfer now stands, counted from the
    // oldest and held at 0 once it has left the ring. wraps is the number of rows pushed out:
    // rowsBefore + cells - capacity, at least 0.
    struct Case {
        const char* name;
        std::int64_t capacity;
        std::int64_t rowsBefore;
        int cells;                // finished cells to transfer
        int result;
        std::int64_t first;
        std::int64_t wraps;
        std::int64_t countAfter;
    };
    // With 99 rows and 3 cells in a ring of 100, 99 + 3 - 100 = 2 rows leave, and the former
    // newest moves from 98 to 96. With 5 rows and 20 cells in a ring of 10, 15 leave, the former
    // newest among them, so first is 0.
    const Case cases[] = {
        {"empty ring", 100, 0, 1, 1, 0, 0, 1},
        {"full ring of 100 and two cells", 100, 100, 2, 1, 97, 2, 100},
        {"ring filling in the middle of a transfer", 100, 99, 3, 1, 96, 2, 100},
        {"more cells than the capacity", 10, 5, 20, 1, 0, 15, 10},
        {"more cells than the capacity into an empty ring", 10, 0, 25, 1, 0, 15, 10},
        {"no finished cell", 10, 3, 0, 0, -7, -7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRing ring;
        ASSERT_TRUE(ring.Create(c.capacity, 1, 0.0, 1.0));
        Fill(ring, c.rowsBefore);
        // Filling the ring was recorded too; clearing leaves only what the transfer adds.
        ring.rows.clear();
        CMyCpsBuf_double cps;
        ASSERT_TRUE(cps.Create(2, 64, 1));
        // With two points per cell each pair finishes a cell whose minimum is 1000 + k and maximum
        // 2000 + k. The 64 cells hold the largest case, 25.
        for (int k = 0; k < c.cells; ++k) AddRows(cps, {1000.0 + k, 2000.0 + k});
        // A start value that no transfer produces shows that both outputs stay untouched when
        // there is no finished cell.
        std::int64_t first = -7, wraps = -7;
        EXPECT_EQ(cps.TransferTo(ring, first, wraps), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(wraps, c.wraps);
        EXPECT_EQ(ring.GetCount(), c.countAfter);
        // Each cell reaches the ring through its own Add, including those that later cells of the
        // same transfer push out: 20 calls for a ring of 10.
        EXPECT_EQ(ring.rows.size(), static_cast<std::size_t>(c.cells));
        if (c.cells > 0) {
            // The last row the views had is the former newest row, now nearer the oldest.
            const SMinMax* newest = ring.GetRow(ring.GetNewestIndex());
            EXPECT_EQ(newest->min, 1000.0 + c.cells - 1);
            EXPECT_EQ(newest->max, 2000.0 + c.cells - 1);
            // Once all earlier rows have left the ring, first no longer points at one of them and
            // there is no old value to compare.
            if (c.rowsBefore > 0 && c.wraps < c.rowsBefore) {
                EXPECT_EQ(ring.GetRow(first)->min, static_cast<double>(c.rowsBefore - 1));
            }
        }
        EXPECT_EQ(cps.GetFilledCells(), 0);
    }
}

TEST(CpsBuf, PartialCellIsCarriedOverAndKeepsItsValues)
{
    CMonitorPeakRingBuf ring;
    ASSERT_TRUE(ring.Create(10, 2, 0.0, 1.0));
    CMyCpsBuf_double cps;
    ASSERT_TRUE(cps.Create(3, 4, 2));
    const double a[2] = {5.0, -1.0}, b[2] = {2.0, 7.0}, c[2] = {9.0, 0.0}, d[2] = {4.0, 4.0};
    // Two rows into a 3-point cell: nothing to transfer, the two points stay.
    cps.Add(a, 2);
    cps.Add(b, 2);
    std::int64_t first = -1, wraps = -1;
    EXPECT_EQ(cps.TransferTo(ring, first, wraps), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(cps.GetPointsInCell(), 2);
    // The cell completes: it covers all three rows.
    cps.Add(c, 2);
    // Channel 0 saw 5, 2, 9 and channel 1 saw -1, 7, 0, so the cell must hold {2, 9} and {-1, 7}.
    // A transfer with nothing finished must not have reset it.
    EXPECT_EQ(cps.GetFilledCells(), 1);
    // A finished cell plus a partly filled one: the partial goes on at cell 0.
    cps.Add(d, 2);
    ASSERT_EQ(cps.TransferTo(ring, first, wraps), 1);
    ASSERT_EQ(ring.GetCount(), 1);
    EXPECT_EQ(ring.GetRow(0)[0].min, 2.0);
    EXPECT_EQ(ring.GetRow(0)[0].max, 9.0);
    EXPECT_EQ(ring.GetRow(0)[1].min, -1.0);
    EXPECT_EQ(ring.GetRow(0)[1].max, 7.0);
    EXPECT_EQ(cps.GetFilledCells(), 0);
    // The single point of d now stands in cell 0, and the next rows have to fold into it there.
    EXPECT_EQ(cps.GetPointsInCell(), 1);
    EXPECT_EQ(cps.GetCell(0)[0].min, 4.0);
    EXPECT_EQ(cps.GetCell(0)[1].max, 4.0);
    const double e[2] = {1.0, 10.0}, f[2] = {6.0, 3.0};
    // Together with the carried point, channel 0 gets 4, 1, 6 and channel 1 gets 4, 10, 3. Without
    // the carried values the cell would still be open after these two rows.
    cps.Add(e, 2);
    cps.Add(f, 2);
    ASSERT_EQ(cps.TransferTo(ring, first, wraps), 1);
    // The ring held one row and nothing was pushed out, so the former newest is still row 0.
    EXPECT_EQ(first, 0);
    ASSERT_EQ(ring.GetCount(), 2);
    EXPECT_EQ(ring.GetRow(1)[0].min, 1.0);
    EXPECT_EQ(ring.GetRow(1)[0].max, 6.0);
    EXPECT_EQ(ring.GetRow(1)[1].min, 3.0);
    EXPECT_EQ(ring.GetRow(1)[1].max, 10.0);
    EXPECT_EQ(cps.GetPointsInCell(), 0);
}

TEST(CpsBuf, DroppedRowsMoveTheRingTimeOn)
{
    CMonitorPeakRingBuf ring;
    ASSERT_TRUE(ring.Create(100, 1, 10.0, 0.5));
    CMyCpsBuf_double cps;
    ASSERT_TRUE(cps.Create(4, 2, 1));
    // Two cells of four points hold 8 rows, and the other 10 are dropped. The ring has 100 rows
    // and never wraps here, so a change of its start time can only come from the drops.
    for (int i = 0; i < 8 + 10; ++i) {
        const double v = i;
        cps.Add(&v, 1);
    }
    EXPECT_EQ(cps.GetDroppedRows(), 10u);
    std::int64_t first = 0, wraps = 0;
    ASSERT_EQ(cps.TransferTo(ring, first, wraps), 1);
    EXPECT_EQ(ring.GetCount(), 2);
    // 10 dropped rows are 2.5 cells of 0.5 s each.
    EXPECT_DOUBLE_EQ(ring.GetStartTime(), 10.0 + 2.5 * 0.5);
    // The transfer uses up the pending count, so the same drops cannot shift the time twice. The
    // total keeps counting for the caller.
    EXPECT_EQ(cps.GetPendingDroppedRows(), 0u);
    EXPECT_EQ(cps.GetDroppedRows(), 10u);
    // Without new drops the time stays.
    for (int i = 0; i < 4; ++i) {
        const double v = i;
        cps.Add(&v, 1);
    }
    ASSERT_EQ(cps.TransferTo(ring, first, wraps), 1);
    EXPECT_DOUBLE_EQ(ring.GetStartTime(), 11.25);
}

// One thread adds rows while another transfers every 100 us: every row is either in a
// transferred cell, dropped, or in the open cell.
TEST(CpsBuf, AddAndTransferOnTwoThreadsLoseNoRowUnaccounted)
{
    constexpr int kRows = 1000000;
    constexpr int kChannels = 4;
    constexpr int kPoints = 7;
    CMonitorPeakRingBuf ring;
    ASSERT_TRUE(ring.Create(500, kChannels, 0.0, 1.0));
    CMyCpsBuf_double cps;
    // 50 cells of 7 points hold 350 rows. If the adder gets further ahead than that between two
    // transfers, rows are dropped, and the sum at the end has to include them.
    ASSERT_TRUE(cps.Create(kPoints, 50, kChannels));
    std::mutex cpsLock;
    std::atomic<bool> done{false};
    // Needs no lock: only the main thread calls transferOnce and reads this counter, while the
    // adder never touches it.
    std::int64_t transferredCells = 0;

    std::thread adder([&] {
        double row[kChannels];
        for (int i = 0; i < kRows; ++i) {
            // The product stays below 4,000,000 and fits an int. The remainder lies between 0 and
            // 1012, which gives the bounds checked on the running table.
            for (int c = 0; c < kChannels; ++c) row[c] = static_cast<double>((i * (c + 1)) % 1013);
            // The lock is held for one row at a time, so the transferring thread can get in
            // between rows.
            std::lock_guard<std::mutex> lock(cpsLock);
            cps.Add(row, kChannels);
        }
        done = true;
    });
    auto transferOnce = [&] {
        std::lock_guard<std::mutex> lock(cpsLock);
        // The number has to be read before TransferTo empties the buffer, and under the same lock,
        // or a cell finished in between would be transferred without being counted.
        const std::int64_t cells = cps.GetFilledCells();
        std::int64_t first = 0, wraps = 0;
        if (cps.TransferTo(ring, first, wraps)) transferredCells += cells;
    };
    while (!done) {
        transferOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    adder.join();
    // The loop may end before the last finished cells were moved, so one more transfer follows
    // once the adder has stopped.
    transferOnce();
    std::lock_guard<std::mutex> lock(cpsLock);
    EXPECT_EQ(transferredCells * kPoints + static_cast<std::int64_t>(cps.GetDroppedRows()) + cps.GetPointsInCell(),
              kRows);
    // The sum above would also hold if every row had been dropped; this makes sure that cells
    // really moved.
    EXPECT_GT(transferredCells, 0);
    // The running table covers every value that reached the ring.
    {
        // GetRunning is read through a range loop, so the ring's own lock is held until the loop
        // ends.
        std::lock_guard<std::mutex> ringLock(ring.GetLock());
        for (const SMinMax& r : ring.GetRunning()) {
            EXPECT_GE(r.min, 0.0);
            EXPECT_LE(r.max, 1012.0);
            EXPECT_LE(r.min, r.max);
        }
    }
}

// ---- monitor ring buffer ------------------------------------------------------------------

TEST(MonitorRing, AddsWrapsAndTimes)
{
    struct Case {
        const char* name;
        std::int64_t capacity;
        int adds;
        std::int64_t oldest, newest, count;
        double startTime;
    };
    // Six adds into four slots go to 0, 1, 2, 3, 0, 1: the newest is in slot 1, the oldest in slot
    // 2, and the start moves by two rows, to 3.5. After 4003 adds the newest is in slot 4002 % 4 =
    // 2. An empty ring reports -1 for both slots.
    const Case cases[] = {
        {"empty", 4, 0, -1, -1, 0, 3.0},
        {"first row", 4, 1, 0, 0, 1, 3.0},
        {"full", 4, 4, 0, 3, 4, 3.0},
        {"six adds into four rows", 4, 6, 2, 1, 4, 3.0 + 2 * 0.25},
        {"many wraps keep alignment", 4, 4 * 1000 + 3, 3, 2, 4, 3.0 + (4 * 1000 + 3 - 4) * 0.25},
        {"a single row", 1, 5, 0, 0, 1, 3.0 + 4 * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMonitorRingBuf ring;
        ASSERT_TRUE(ring.Create(c.capacity, 1, 3.0, 0.25));
        Fill(ring, c.adds);
        EXPECT_EQ(ring.GetOldestSlot(), c.oldest);
        EXPECT_EQ(ring.GetNewestSlot(), c.newest);
        EXPECT_EQ(ring.GetCount(), c.count);
        EXPECT_DOUBLE_EQ(ring.GetStartTime(), c.startTime);
        if (c.count > 0) {
            // Rows keep their order and their time: the newest is the last added.
            EXPECT_EQ(ring.GetRow(c.count - 1)->min, static_cast<double>(c.adds - 1));
            // GetRow counts from the oldest row, whatever slot it is in. After six adds into four
            // rows, row 0 holds the value 2.
            EXPECT_EQ(ring.GetRow(0)->min, static_cast<double>(c.adds - c.count));
            EXPECT_DOUBLE_EQ(ring.GetNewestTime(), 3.0 + (c.adds - 1) * 0.25);
        }
        // One past the newest row gives null; for the empty ring that is already row 0.
        EXPECT_EQ(ring.GetRow(c.count), nullptr);
    }
}

TEST(MonitorRing, CreateRefusesEmptyAndHugeSizes)
{
    CMonitorPeakRingBuf ring;
    EXPECT_FALSE(ring.Create(0, 4, 0.0, 1.0));
    EXPECT_FALSE(ring.Create(4, 0, 0.0, 1.0));
    // Rows times 64 channels overflows 64 bits and has to be refused before anything is allocated.
    EXPECT_FALSE(ring.Create(std::numeric_limits<std::int64_t>::max() / 4, 64, 0.0, 1.0));
    EXPECT_FALSE(ring.IsAllocated());
    const SMinMax r{1, 2};
    ring.Add(&r, 1);   // nothing held, nothing added
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST(MonitorRing, RunningMinimumAndMaximumAndReset)
{
    CMonitorPeakRingBuf ring;
    ASSERT_TRUE(ring.Create(2, 2, 0.0, 1.0));
    // With +infinity as minimum and -infinity as maximum, the first value added replaces both
    // without a special case.
    for (const SMinMax& r : ring.GetRunning()) {
        EXPECT_EQ(r.min, kInf);
        EXPECT_EQ(r.max, -kInf);
    }
    // The third row pushes the first out of the two-row ring, yet the -5 of channel 1 came from
    // that first row and must remain. The pair {10, 9} has its larger value in min, and 10 must
    // still become the maximum.
    const SMinMax rows[3][2] = {{{1, 3}, {-5, -4}}, {{7, 2}, {0, 0}}, {{-1, -1}, {10, 9}}};
    for (const auto& row : rows) ring.Add(row, 2);
    // Running values outlive the rows that left the ring; a pair given the wrong way
    // round still widens both ends.
    EXPECT_EQ(ring.GetRunning()[0].min, -1.0);
    EXPECT_EQ(ring.GetRunning()[0].max, 7.0);
    EXPECT_EQ(ring.GetRunning()[1].min, -5.0);
    EXPECT_EQ(ring.GetRunning()[1].max, 10.0);
    ring.ResetRunning();
    EXPECT_EQ(ring.GetRunning()[0].min, kInf);
    EXPECT_EQ(ring.GetRunning()[1].max, -kInf);
    EXPECT_EQ(ring.GetCount(), 2);   // rows stay
    // Three values for a ring of two channels: the row is refused whole, so the table just reset
    // stays at its start values.
    const SMinMax wrong[3] = {{1, 1}, {2, 2}, {3, 3}};
    ring.Add(wrong, 3);
    EXPECT_EQ(ring.GetRunning()[0].min, kInf);
}

// ---- pre-trigger ring --------------------------------------------------------------------

TEST(SampleRing, KeepsTheNewestWholeRows)
{
    struct Case {
        const char* name;
        std::int64_t words;
        int rowWords;
        // The values identify both row and word, and the largest, 999 * 10 + 3, fits 16 bits.
        int rows;                      // rows appended, row r holds r*10 + word index
        std::vector<int> expectRows;   // rows read out, oldest first
    };
    // Only whole rows are kept: 10 words at 4 per row make a capacity of 2, and the other two
    // words never hold part of a row. Of the rows 0, 1 and 2 the newest two remain.
    const Case cases[] = {
        {"rows of 4 words in a 10-word ring keep the newest 2 whole rows", 10, 4, 3, {1, 2}},
        {"a ring not yet full", 12, 4, 2, {0, 1}},
        {"exactly full", 12, 4, 3, {0, 1, 2}},
        {"many wraps", 12, 4, 1000, {997, 998, 999}},
        {"one-word rows", 5, 1, 7, {2, 3, 4, 5, 6}},
        {"a ring of one row", 4, 4, 5, {4}},
        {"nothing appended", 8, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleRingBuf ring;
        ASSERT_TRUE(ring.Alloc(c.words, c.rowWords));
        EXPECT_EQ(ring.GetCapacityRows(), c.words / c.rowWords);
        std::vector<std::uint16_t> row(static_cast<std::size_t>(c.rowWords));
        for (int r = 0; r < c.rows; ++r) {
            for (int w = 0; w < c.rowWords; ++w) row[static_cast<std::size_t>(w)] = static_cast<std::uint16_t>(r * 10 + w);
            ring.AppendRow(row.data(), c.rowWords);
        }
        std::vector<std::uint16_t> expected;
        for (int r : c.expectRows)
            for (int w = 0; w < c.rowWords; ++w) expected.push_back(static_cast<std::uint16_t>(r * 10 + w));
        std::vector<std::uint16_t> out;
        // The rows come out oldest first even after a wrap, when the oldest no longer stands at
        // the start of the storage.
        ring.ReadOut(out);
        EXPECT_EQ(out, expected);
        // Reading does not clear.
        std::vector<std::uint16_t> again;
        ring.ReadOut(again);
        EXPECT_EQ(again, expected);
        EXPECT_EQ(ring.GetRowCount(), static_cast<std::int64_t>(c.expectRows.size()));
    }
}

TEST(SampleRing, AllocRefusalsAndWrongRows)
{
    CSampleRingBuf ring;
    EXPECT_FALSE(ring.Alloc(0, 4));
    EXPECT_FALSE(ring.IsAllocated());
    EXPECT_FALSE(ring.Alloc(3, 4));   // no whole row fits
    EXPECT_FALSE(ring.Alloc(8, 0));
    const std::uint16_t row[4] = {1, 2, 3, 4};
    // Without storage the row is ignored, and reading out gives an empty result instead of an
    // error.
    ring.AppendRow(row, 4);           // unallocated: nothing
    std::vector<std::uint16_t> out;
    ring.ReadOut(out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(ring.Alloc(8, 4));
    ring.AppendRow(row, 3);           // not a whole row: refused
    EXPECT_EQ(ring.GetRowCount(), 0);
    ring.AppendRow(row, 4);
    EXPECT_EQ(ring.GetRowCount(), 1);
    // A failed Alloc with a size leaves the old ring.
    EXPECT_FALSE(ring.Alloc(2, 4));
    // The earlier row is still there, so a refused size must be noticed before the old storage is
    // released.
    EXPECT_EQ(ring.GetRowCount(), 1);
    // Clear removes the rows but keeps the storage, so appending can go on without another Alloc.
    ring.Clear();
    EXPECT_EQ(ring.GetRowCount(), 0);
    EXPECT_TRUE(ring.IsAllocated());
}
