// Memory of the real-data ring.
#pragma once

#include <cstddef>
#include <cstdint>

// Anonymous pages mapped for the ring. Nothing is written when they are allocated: a request
// the system cannot back fails at once, and the pages are backed one by one as the stream
// first writes them (they read as zero before).
class ring_memory {
public:
    ring_memory() = default;
    ~ring_memory();
    ring_memory(const ring_memory&) = delete;
    ring_memory& operator=(const ring_memory&) = delete;

    // Frees what is held, then maps bytes (> 0). False when the system refuses.
    [[nodiscard]] bool allocate(uint32_t bytes);
    void release();

    char* get() const { return base; }
    explicit operator bool() const { return base != nullptr; }

private:
    char* base = nullptr;
    std::size_t length = 0;
};
