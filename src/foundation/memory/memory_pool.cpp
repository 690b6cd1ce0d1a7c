#include "foundation/memory/memory_pool.h"

#include <cstring>
#include <sys/mman.h>

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/memory_manager_internal.h"
#include "foundation/memory/page_prefault.h"

namespace {

constexpr size_t kPageHeaderBytes = 16;
constexpr uint8_t kFreshFill = 0x78;

uint8_t*& PageLink(uint8_t* page) { return *reinterpret_cast<uint8_t**>(page); }
void*& NextFree(void* element) { return *static_cast<void**>(element); }

// The size of the system's large pages on the machines the engine runs on.
constexpr size_t kHugePageBytes = size_t{2} << 20;

// A page block of a large page or more starts on a large-page boundary, and the system is asked to
// back its whole large pages with large pages. The instance records of a room of a hundred thousand
// fill 25 pages of the 512-byte class: the frame's walks over every instance read one line of each
// record, and with small pages they missed the address cache every eighth instance (51 MB of
// records, where the cache covers 8 MB); large pages keep all of them in it. The block is taken
// with a large page's room to spare for the alignment: only what is used of it is ever touched in.
uint8_t* NewPageBlock(size_t blockBytes) {
    if (blockBytes < kHugePageBytes)
        return static_cast<uint8_t*>(MemoryManager_Alloc(blockBytes, __FILE__, __LINE__, false));
    auto* block =
        static_cast<uint8_t*>(MemoryManager_AllocAligned(blockBytes, kHugePageBytes, __FILE__, __LINE__, false));
#ifdef MADV_HUGEPAGE
    // Only advice: a system without large pages, or that refuses, leaves the block as it is.
    if (block != nullptr) madvise(block, blockBytes & ~(kHugePageBytes - 1), MADV_HUGEPAGE);
#endif
    return block;
}

} // namespace

bool CBucketPool::AddPage() {
    if (!m_managerPool) MemoryManager_PageHook(m_pageBytes, m_elementBytes);
    size_t blockBytes = PageBlockBytes();
    auto* page = m_spare;
    m_spare = nullptr;
    if (page == nullptr) page = NewPageBlock(blockBytes);
    if (page == nullptr) return false;

    std::memset(page, 0, kPageHeaderBytes);
    PageLink(page) = m_pages;
    m_pages = page;
    if (m_managerPool) {
        *reinterpret_cast<CBucketPool**>(page + 8) = this;
        auto first = reinterpret_cast<uintptr_t>(page);
        MemoryManager_RegisterPage(first, first + blockBytes - 1, m_elementBytes);
    }

    const uintptr_t start = (reinterpret_cast<uintptr_t>(page) + kPageHeaderBytes + m_elementBytes) &
                            ~static_cast<uintptr_t>(m_elementBytes - 1);
    const int32_t count = ElementsPerPage();
    m_freshLow = start;
    m_freshTop = start + static_cast<uintptr_t>(count) * m_elementBytes;
    m_freeCount += count;
    // The page after this one is asked for now, while this one serves: it is only mapped here,
    // and is touched in off the frame's path before the pool needs it.
    m_spare = NewPageBlock(blockBytes);
    if (m_spare != nullptr) PagePrefault_Queue(m_spare, blockBytes);
    return true;
}

void* CBucketPool::TakeFresh() {
    if (m_freshTop <= m_freshLow) return nullptr;
    m_freshTop -= m_elementBytes;
    void* element = reinterpret_cast<void*>(m_freshTop);
    std::memset(element, kFreshFill, m_elementBytes);
    return element;
}

void* CBucketPool::Alloc(bool zeroFill) {
    void* element = m_freeList;
    if (element != nullptr) {
        m_freeList = NextFree(element);
    } else {
        element = TakeFresh();
        if (element == nullptr) {
            if (!AddPage()) return nullptr;
            element = TakeFresh();
        }
    }
    ++m_inUse;
    --m_freeCount;
    if (zeroFill) {
        std::memset(element, 0, m_elementBytes);
    } else {
        std::memset(element, kFreshFill, sizeof(void*)); // the free-list link is not the caller's business
    }
    return element;
}

int32_t CBucketPool::TakeChain(int32_t wanted, void** head) {
    if (m_freeList == nullptr && m_freshTop <= m_freshLow && !AddPage()) return 0;
    // The free list first, then the fresh run, as one chain.
    void* first = nullptr;
    void* last = nullptr;
    int32_t taken = 0;
    do {
        void* element = m_freeList;
        if (element != nullptr) {
            m_freeList = NextFree(element);
        } else if ((element = TakeFresh()) == nullptr) {
            break;
        }
        if (last != nullptr) {
            NextFree(last) = element;
        } else {
            first = element;
        }
        last = element;
        ++taken;
    } while (taken < wanted);
    NextFree(last) = nullptr;
    m_inUse += taken;
    m_freeCount -= taken;
    *head = first;
    return taken;
}

void CBucketPool::GiveChain(void* head, int32_t count) {
    if (head == nullptr) return;
    void* last = head;
    while (NextFree(last) != nullptr) last = NextFree(last);
    NextFree(last) = m_freeList;
    m_freeList = head;
    m_freeCount += count;
    m_inUse -= count;
}

bool CBucketPool::Free(void* element) {
    if (!m_managerPool && !Contains(element)) return false;
    NextFree(element) = m_freeList;
    m_freeList = element;
    ++m_freeCount;
    --m_inUse;
    return true;
}

void CBucketPool::Reset() {
    m_pages = nullptr;
    m_freshLow = 0;
    m_freshTop = 0;
    m_freeList = nullptr;
    m_inUse = 0;
    m_freeCount = 0;
}

bool CBucketPool::Contains(const void* pointer) const {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    for (uint8_t* page = m_pages; page != nullptr; page = PageLink(page)) {
        auto start = reinterpret_cast<uintptr_t>(page) + kPageHeaderBytes;
        if (address >= start && address < start + m_pageBytes) return true;
    }
    return false;
}

bool CBucketPool::Validate() {
    for (void* entry = m_freeList; entry != nullptr; entry = NextFree(entry)) {
        if (!Contains(entry)) {
            if (!m_managerPool) MemoryManager_FlagCorruption(entry, m_pageBytes, m_elementBytes);
            MemoryManager_FatalCorruption(entry, m_elementBytes);
        }
    }
    return true;
}
