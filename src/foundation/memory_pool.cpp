/*
 * Hands out fixed-size elements cut from larger pages, keeping the free list in the first pointer
 * of each unused element. Alloc and TakeChain pop from that list and add a page only when it is
 * empty, while Free and GiveChain push back onto it. Pages form a list of their own, which
 * Contains walks to tell whether a pointer belongs here.
 */
#include "foundation/memory_pool.h"

#include <cstring>

#include "foundation/memory_manager.h"
#include "foundation/memory_manager_internal.h"

namespace {

constexpr size_t kPageHeaderBytes = 16;
constexpr uint8_t kFreshFill = 0x78;

uint8_t*& PageLink(uint8_t* page) { return *reinterpret_cast<uint8_t**>(page); }
void*& NextFree(void* element) { return *static_cast<void**>(element); }

} // namespace

// Element sizes must be powers of two, since a mask rounds the first address: a page at 0x1000
// with 32-byte elements starts them at 0x1020, past the header. On false the lists and counts are
// unchanged.
bool CBucketPool::AddPage() {
    if (!m_managerPool) MemoryManager_PageHook(m_pageBytes, m_elementBytes);
    size_t blockBytes = PageBlockBytes();
    auto* page = static_cast<uint8_t*>(MemoryManager_Alloc(blockBytes, __FILE__, __LINE__, false));
    if (page == nullptr) return false;

    std::memset(page, 0, kPageHeaderBytes);
    std::memset(page + kPageHeaderBytes, kFreshFill, blockBytes - kPageHeaderBytes);
    PageLink(page) = m_pages;
    m_pages = page;
    if (m_managerPool) {
        *reinterpret_cast<CBucketPool**>(page + 8) = this;
        auto first = reinterpret_cast<uintptr_t>(page);
        MemoryManager_RegisterPage(first, first + blockBytes - 1, m_elementBytes);
    }

    // Pushed in increasing address order, so the highest element is handed out first.
    uintptr_t start = (reinterpret_cast<uintptr_t>(page) + kPageHeaderBytes + m_elementBytes) &
                      ~static_cast<uintptr_t>(m_elementBytes - 1);
    int32_t count = ElementsPerPage();
    for (int32_t i = 0; i < count; ++i) {
        void* element = reinterpret_cast<void*>(start + static_cast<uintptr_t>(i) * m_elementBytes);
        NextFree(element) = m_freeList;
        m_freeList = element;
        ++m_freeCount;
    }
    return true;
}

void* CBucketPool::Alloc(bool zeroFill) {
    if (m_freeList == nullptr && !AddPage()) return nullptr;
    void* element = m_freeList;
    m_freeList = NextFree(element);
    ++m_inUse;
    --m_freeCount;
    if (zeroFill) {
        // A recycled element still holds its last user's bytes, so the whole of it is cleared.
        std::memset(element, 0, m_elementBytes);
    } else {
        std::memset(element, kFreshFill, sizeof(void*)); // the free-list link is not the caller's business
    }
    return element;
}

// May return fewer than wanted: with 3 free and 8 wanted it takes 3. A wanted below 1 still takes
// one.
int32_t CBucketPool::TakeChain(int32_t wanted, void** head) {
    if (m_freeList == nullptr && !AddPage()) return 0;
    void* first = m_freeList;
    void* last = first;
    int32_t taken = 1;
    while (taken < wanted && NextFree(last) != nullptr) {
        last = NextFree(last);
        ++taken;
    }
    m_freeList = NextFree(last);
    NextFree(last) = nullptr;
    m_inUse += taken;
    m_freeCount -= taken;
    *head = first;
    return taken;
}

// The chain must end in null and count must equal its length, as the walk to the tail does not
// count.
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

// Forgets the pages without releasing them, so Contains no longer finds elements still in use.
void CBucketPool::Reset() {
    m_pages = nullptr;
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
