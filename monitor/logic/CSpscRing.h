// A fixed ring between one writer thread and one reader thread, without locks: the writer
// never waits and never allocates (what does not fit is dropped and counted).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class CSpscRing {
public:
    // capacity is rounded up to a power of two.
    explicit CSpscRing(std::size_t capacity)
    {
        std::size_t c = 1;
        while (c < capacity) c <<= 1;
        m_Data.assign(c, T{});
        m_Mask = c - 1;
    }

    // Writer: copies what fits; returns the count copied.
    std::size_t Write(const T* data, std::size_t n)
    {
        const std::size_t head = m_Head.load(std::memory_order_relaxed);
        const std::size_t tail = m_Tail.load(std::memory_order_acquire);
        const std::size_t room = m_Data.size() - (head - tail);
        const std::size_t k = std::min(n, room);
        for (std::size_t i = 0; i < k; ++i) m_Data[(head + i) & m_Mask] = data[i];
        m_Head.store(head + k, std::memory_order_release);
        if (k < n)
            m_Dropped.fetch_add(n - k, std::memory_order_relaxed);
        return k;
    }

    // Reader: moves up to n items into out; returns the count moved.
    std::size_t Read(T* out, std::size_t n)
    {
        const std::size_t tail = m_Tail.load(std::memory_order_relaxed);
        const std::size_t head = m_Head.load(std::memory_order_acquire);
        const std::size_t k = std::min(n, head - tail);
        for (std::size_t i = 0; i < k; ++i) out[i] = m_Data[(tail + i) & m_Mask];
        m_Tail.store(tail + k, std::memory_order_release);
        return k;
    }

    std::size_t Capacity() const { return m_Data.size(); }
    std::uint64_t Dropped() const { return m_Dropped.load(std::memory_order_relaxed); }

private:
    std::vector<T> m_Data;
    std::size_t m_Mask = 0;
    std::atomic<std::size_t> m_Head{0};
    std::atomic<std::size_t> m_Tail{0};
    std::atomic<std::uint64_t> m_Dropped{0};
};
