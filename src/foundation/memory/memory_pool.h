#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-size element pools. The memory manager's eight size classes are pools entered in its page
// table; free-standing pools (the collector's value slots, the interpreter's stack chunks) keep
// their own pages and check a pointer against them before taking it back.
class CBucketBase {
public:
    virtual void Reset() = 0;
    virtual bool Validate() = 0;
    virtual int GetElementSize() = 0;
    virtual bool Free(void* element) = 0;

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
};

// The pool mechanism with its sizes held at run time, so that its code lives in one place.
//
// A page is one large block of page bytes + element bytes + 16: the first 8 bytes link to the
// previous newest page, the next 8 name the owning pool (manager pools only). Elements start at
// (page + 16 + E) rounded down to a multiple of E, which aligns each to its own size. An element
// handed out for the first time reads as 0x78 bytes, so that memory handed out without
// zero-filling is recognisable.
//
// A new page is not written beyond its header: its elements stay a fresh run, handed out from
// the highest down once the free list is empty, each filled as it goes. The memory of a page no
// one has used is then never touched (a fill of the whole page at once made the process fault in
// megabytes at start-up that nothing had asked for). Free elements are those of the free list
// and of the fresh run, in that order.
//
// A pool that adds a page also takes the block of its next page at once (a spare, counted as a
// large block, never written by the pool until it becomes the page) and queues it to be touched
// in off the frame's path (page_prefault.h): growth then meets memory already faulted in.
//
// A page block of a large page (2 MiB) or more starts on a large-page boundary and the system is
// asked to back it with large pages: walks over every element of such a pool (the instance
// records) then stay within the processor's address cache.
class CBucketPool : public CBucketBase {
public:
    constexpr CBucketPool(uint32_t elementBytes, uint32_t pageBytes, bool managerPool)
        : m_pages(nullptr), m_freeList(nullptr), m_inUse(0), m_freeCount(0), m_elementBytes(elementBytes),
          m_pageBytes(pageBytes), m_managerPool(managerPool) {}

    // Pops a free element, adding a page first when none is free; null when no page can be had.
    // The caller of a manager pool holds the manager's lock.
    void* Alloc(bool zeroFill);
    // Takes up to `wanted` free elements at once as a chain linked through their first 8 bytes
    // (adding a page when none is free) and answers how many; they count as in use from here.
    int32_t TakeChain(int32_t wanted, void** head);
    // Puts a chain of `count` elements back on the free list.
    void GiveChain(void* head, int32_t count);

    void Reset() override;
    bool Validate() override;
    int GetElementSize() override { return static_cast<int>(m_elementBytes); }
    bool Free(void* element) override;

    bool Contains(const void* pointer) const;
    int32_t InUseCount() const { return m_inUse; }
    int32_t FreeCount() const { return m_freeCount; }
    uint32_t PageBytes() const { return m_pageBytes; }
    size_t PageBlockBytes() const { return size_t{m_pageBytes} + m_elementBytes + 16; }
    int32_t ElementsPerPage() const { return static_cast<int32_t>(m_pageBytes / m_elementBytes) - 1; }
    // The block the next page will be, or null before the first page.
    const void* SpareBlock() const { return m_spare; }

private:
    bool AddPage();
    // The next element of the fresh run, filled; null when the run is spent.
    void* TakeFresh();

    uint8_t* m_pages;  // newest page
    uint8_t* m_spare = nullptr;
    // The newest page's elements not handed out yet: [m_freshLow, m_freshTop), the highest first.
    uintptr_t m_freshLow = 0;
    uintptr_t m_freshTop = 0;
    void* m_freeList;  // each free element holds the next in its first 8 bytes
    int32_t m_inUse;
    int32_t m_freeCount;
    uint32_t m_elementBytes;
    uint32_t m_pageBytes;
    bool m_managerPool;
};

// The pool template of the engine: element size, page bytes, and 1 for the manager's own classes.
template <uint32_t kElementBytes, uint32_t kPageBytes, int kManagerPool>
class CBucket final : public CBucketPool {
public:
    constexpr CBucket() : CBucketPool(kElementBytes, kPageBytes, kManagerPool != 0) {}
};
