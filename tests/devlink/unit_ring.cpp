// The real-data ring: wrap arithmetic, reads, overflow without overwriting, and one writer
// thread against one reader thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <cstring>
#include <thread>
#include <vector>

#include "devlink/qv580ctrl.h"
#include "devlink/trace.h"

namespace {

// Byte i holds first + i, cut to a char, so a reordered or shifted byte shows up in a compare.
// Beyond 256 bytes the pattern repeats.
std::vector<char> bytes(size_t n, int first)
{
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<char>(first + static_cast<int>(i));
    return v;
}

// Positions and sizes are in bytes. block_bytes must be even, because the block is passed on as
// block_bytes / 2 words. The expected waiting count is (want_wpos - rpos) modulo size.
struct ring_case {
    const char* name;
    uint32_t size, wpos, rpos, block_bytes;
    uint32_t want_wpos, want_waiting;
};

} // namespace

class RingWrite : public ::testing::TestWithParam<ring_case> {};

TEST_P(RingWrite, PositionsAndWaitingBytes)
{
    const ring_case c = GetParam();
    qv580ctrldll link;
    link.set_ring_size(c.size);
    link.reset_real_buffer();
    // Placed after the reset, which empties the ring. Equal positions mean an empty ring, as in
    // the cases that start at 90/90 and 0/0.
    link.set_positions_for_test(c.wpos, c.rpos);
    auto block = bytes(c.block_bytes, 1);
    // The second argument counts 16-bit words, not bytes: a block of 20 bytes is passed as 10.
    link.put_real_data(block.data(), static_cast<int>(c.block_bytes / 2));
    EXPECT_EQ(link.write_position(), c.want_wpos);
    EXPECT_EQ(link.real_data_count(), c.want_waiting);
    EXPECT_EQ(link.real_data_lost(), 0u);
}

// "wraps_at_end": 90 + 20 = 110, so the write position becomes 10 with 20 waiting.
// "ends_exactly_at_end": 80 + 20 = 100 must become 0, and 0 - 50 + 100 leaves 50 waiting.
// "write_behind_read" starts with 60 waiting (20 - 60 + 100), so 39 are free and 30 more still
// fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingWrite,
    ::testing::Values(ring_case{"wraps_at_end", 100, 90, 90, 20, 10, 20},
                      ring_case{"ends_exactly_at_end", 100, 80, 50, 20, 0, 50},
                      ring_case{"fits_before_end", 100, 10, 0, 20, 30, 30},
                      ring_case{"fills_to_capacity", 100, 0, 0, 98, 98, 98},
                      ring_case{"write_behind_read", 100, 20, 60, 30, 50, 90}),
    [](const ::testing::TestParamInfo<ring_case>& i) { return std::string(i.param.name); });

TEST(Ring, WrappedBlockLandsAtTheEndAndTheStart)
{
    qv580ctrldll link;
    link.set_ring_size(100);
    link.reset_real_buffer();
    link.set_positions_for_test(90, 90);
    auto block = bytes(20, 1);
    link.put_real_data(block.data(), 10);
    char out[20];
    // Ten bytes lie at 90 to 99 and ten at 0 to 9. One read must join both parts, after which the
    // read position is 90 + 20 - 100 = 10.
    ASSERT_EQ(link.read_real_data(out, 20), 20);
    EXPECT_EQ(std::memcmp(out, block.data(), 20), 0);
    EXPECT_EQ(link.read_position(), 10u);
}

TEST(Ring, ReadsCopyOnlyWhatWaits)
{
    qv580ctrldll link;
    link.set_ring_size(100);
    link.reset_real_buffer();
    char out[64];
    EXPECT_EQ(link.read_real_data(out, 64), 0);  // nothing waiting
    auto block = bytes(30, 5);
    link.put_real_data(block.data(), 15);
    // A negative length or a null target returns 0 and consumes nothing: the read of all 30 bytes
    // below depends on that.
    EXPECT_EQ(link.read_real_data(out, -5), 0);
    EXPECT_EQ(link.read_real_data(nullptr, 5), 0);
    EXPECT_EQ(link.read_real_data(out, 64), 30);
    EXPECT_EQ(std::memcmp(out, block.data(), 30), 0);
    EXPECT_EQ(link.real_data_count(), 0u);
}

TEST(Ring, ReadingExactlyToTheEndLeavesReadPositionZero)
{
    qv580ctrldll link;
    link.set_ring_size(100);
    link.reset_real_buffer();
    link.set_positions_for_test(90, 90);
    auto block = bytes(10, 1);
    link.put_real_data(block.data(), 5);
    // 90 + 10 = 100 is stored as 0. A position equal to the ring size would lie one past the last
    // byte.
    EXPECT_EQ(link.write_position(), 0u);
    char out[10];
    EXPECT_EQ(link.read_real_data(out, 10), 10);
    EXPECT_EQ(link.read_position(), 0u);
    EXPECT_EQ(link.real_data_count(), 0u);
}

TEST(Ring, OverflowDropsWholeBlocksAndNeverOverwritesUnreadBytes)
{
    qv580ctrldll link;
    link.set_ring_size(100);
    link.reset_real_buffer();
    devlink::trace_capture cap;
    // 15 blocks of 10 bytes (1.5 rings) with no reader: 9 fit (capacity 99), 6 are dropped.
    for (int i = 0; i < 15; ++i) {
        // Block i carries the values i * 10 to i * 10 + 9, so the nine stored blocks together read
        // as 0 to 89.
        auto block = bytes(10, i * 10);
        link.put_real_data(block.data(), 5);
    }
    EXPECT_EQ(link.real_data_count(), 90u);
    // A block that does not fit is lost whole: 90 bytes wait, 9 are free, and each of the last 6
    // blocks adds its full 10 bytes.
    EXPECT_EQ(link.real_data_lost(), 60u);
    EXPECT_TRUE(cap.contains("ring overflow"));
    std::vector<char> out(100);
    ASSERT_EQ(link.read_real_data(out.data(), 100), 90);
    // Value equals index only if no later block has overwritten the start of the ring.
    for (int i = 0; i < 90; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<char>(i)) << i;
    // Room again: the next block is stored.
    auto next = bytes(10, 7);
    link.put_real_data(next.data(), 5);
    EXPECT_EQ(link.real_data_count(), 10u);
    EXPECT_FALSE(link.accept_block(90));  // 10 waiting: only 89 free
    // A refused accept_block() adds its bytes to the lost count itself: 60 + 90 = 150.
    EXPECT_EQ(link.real_data_lost(), 150u);
    // One byte stays unused so that a full ring differs from an empty one: 100 - 1 - 10 = 89.
    EXPECT_TRUE(link.accept_block(89));
}

TEST(Ring, ResetEmptiesAndClearsTheLostCount)
{
    qv580ctrldll link;
    link.set_ring_size(10);
    link.reset_real_buffer();
    auto block = bytes(20, 0);
    link.put_real_data(block.data(), 10);
    // No part of an oversized block is stored: all 20 bytes count as lost, not just the excess
    // over the ring.
    EXPECT_EQ(link.real_data_lost(), 20u);
    link.set_ring_size(64);
    link.reset_real_buffer();
    EXPECT_EQ(link.ring_size(), 64u);
    EXPECT_EQ(link.real_data_lost(), 0u);
    EXPECT_EQ(link.real_data_count(), 0u);
}

TEST(Ring, LargeRingIsNotWrittenWhenAllocated)
{
    // The pages of a ring are backed as the stream fills them, not at arming.
    auto resident = [] {
        // The second field of statm is the number of resident pages. Times the page size it gives
        // the physical memory in use, in bytes.
        std::ifstream statm("/proc/self/statm");
        uint64_t size = 0, pages = 0;
        statm >> size >> pages;
        return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    };
    constexpr uint32_t kBig = 512u << 20;
    qv580ctrldll link;
    const uint64_t before = resident();
    link.set_ring_size(kBig);
    link.reset_real_buffer();
    ASSERT_TRUE(link.ring_allocated());
    EXPECT_EQ(link.ring_size(), kBig);
    // A quarter of 512 MiB is 128 MiB: room for unrelated allocations, yet far below what clearing
    // the whole ring would touch.
    EXPECT_LT(resident() - before, uint64_t{kBig} / 4);
    // It works as any ring: a block across the end arrives whole.
    link.set_positions_for_test(kBig - 10, kBig - 10);
    auto block = bytes(20, 3);
    link.put_real_data(block.data(), 10);
    char out[20];
    ASSERT_EQ(link.read_real_data(out, 20), 20);
    EXPECT_EQ(std::memcmp(out, block.data(), 20), 0);
}

TEST(Ring, ZeroSizedRingStoresNothing)
{
    qv580ctrldll link;
    link.set_ring_size(0);
    link.reset_real_buffer();
    // A size of 0 still counts as allocated. Its capacity is nothing, so the 4 bytes offered below
    // go to the lost count.
    EXPECT_TRUE(link.ring_allocated());
    auto block = bytes(4, 0);
    link.put_real_data(block.data(), 2);
    char out[4];
    EXPECT_EQ(link.read_real_data(out, 4), 0);
    EXPECT_EQ(link.real_data_count(), 0u);
    EXPECT_EQ(link.real_data_lost(), 4u);
}

TEST(Ring, OneWriterOneReaderSeeAContinuousCounter)
{
    // The writer stores 16-bit counter words in blocks of odd sizes; the reader drains in
    // other sizes. Every stored block arrives whole and in order; dropped blocks are counted.
    qv580ctrldll link;
    // 4103 is odd while words take 2 bytes, so after a wrap a word can be split between the last
    // byte and the first.
    link.set_ring_size(4096 + 7);
    link.reset_real_buffer();
    constexpr uint32_t kWords = 2'000'000;
    std::atomic<bool> done{false};
    std::vector<uint16_t> dropped_starts;
    std::thread writer([&] {
        std::vector<uint16_t> block(512);
        uint32_t next = 0;
        uint32_t n = 37;
        while (next < kWords) {
            // Gives block sizes from 1 to 500 words, within the 512 of the vector: 37 gives 272 %
            // 500 + 1 = 273, then 1924 % 500 + 1 = 425.
            n = (n * 7 + 13) % 500 + 1;
            const uint32_t count = std::min(n, kWords - next);
            for (uint32_t i = 0; i < count; ++i)
                block[i] = static_cast<uint16_t>(next + i);
            // A refusal has already counted the bytes as lost, so the put must be skipped or they
            // would be counted twice. After an acceptance the space stays free, as the reader can
            // only add to it.
            if (link.accept_block(count * 2))
                link.put_real_data(reinterpret_cast<const char*>(block.data()), static_cast<int>(count));
            // Advances for a refused block too, which leaves the gap in the counter that the
            // reader sees.
            next += count;
        }
        done.store(true);
    });
    uint64_t received = 0;
    uint16_t expect = 0;
    bool first = true;
    uint64_t jumps = 0;
    std::vector<char> buf(3001);
    for (;;) {
        // The flag is read before the ring. Read the other way round, a last block stored between
        // an empty read and the flag would be missed.
        const bool finished = done.load();
        // 3000 bytes at most: an even limit keeps a word from being split between two reads.
        int n = link.read_real_data(buf.data(), static_cast<int>(buf.size() - 1) & ~1);
        for (int i = 0; i + 1 < n; i += 2) {
            uint16_t w;
            std::memcpy(&w, buf.data() + i, 2);
            if (!first && w != expect)
                ++jumps;  // a dropped block: the counter skips ahead
            first = false;
            expect = static_cast<uint16_t>(w + 1);
        }
        received += static_cast<uint64_t>(n);
        if (finished && n == 0)
            break;
    }
    writer.join();
    // Each of the 4,000,000 bytes offered must be either received or counted as lost.
    EXPECT_EQ(received + link.real_data_lost(), 2ull * kWords);
    // Whether blocks are dropped depends on thread scheduling, so an unbroken counter is required
    // only when nothing was lost.
    if (link.real_data_lost() == 0) {
        EXPECT_EQ(jumps, 0u);
    }
}
