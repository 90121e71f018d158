/*
 * Holds one anonymous private mapping, unmapped on release, on destruction and before each new
 * allocation.
 */
#include "devlink/ring_memory.h"

#include <sys/mman.h>

ring_memory::~ring_memory()
{
    release();
}

bool ring_memory::allocate(uint32_t bytes)
{
    release();
    // The old mapping is already gone here, so a zero request leaves the object empty.
    if (bytes == 0)
        return false;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    base = static_cast<char*>(p);
    length = bytes;
    return true;
}

void ring_memory::release()
{
    if (base)
        ::munmap(base, length);
    base = nullptr;
    length = 0;
}
