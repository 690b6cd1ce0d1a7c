#pragma once

#include <cstdint>

class CBucketPool;

// The sorted table of (first byte, last byte) address pairs of every page of the memory manager's
// size classes, which tells a freed pointer's pool by binary search. Its storage comes from the C
// heap directly: it grows by half whenever an insert would fill it.
class PageTable {
public:
    void Init(uint32_t capacity);
    // Gives the storage back (the manager's own table lives until the process ends).
    void Release();
    void Insert(uintptr_t first, uintptr_t last);
    // The page whose bytes after its first one hold the pointer, or null.
    const uint8_t* Find(const void* pointer) const;

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }

private:
    uintptr_t* m_pairs = nullptr; // first0, last0, first1, last1, ...
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
