#include "foundation/memory/page_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void PageTable::Init(uint32_t capacity) {
    std::free(m_pairs);
    m_pairs = static_cast<uintptr_t*>(std::calloc(capacity * 2u, sizeof(uintptr_t)));
    if (m_pairs == nullptr) std::abort();
    m_count = 0;
    m_capacity = capacity;
}

void PageTable::Release() {
    std::free(m_pairs);
    m_pairs = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void PageTable::Insert(uintptr_t first, uintptr_t last) {
    if (m_count + 1 >= m_capacity) {
        uint32_t grown = m_capacity * 3 / 2;
        auto* pairs = static_cast<uintptr_t*>(std::realloc(m_pairs, grown * 2u * sizeof(uintptr_t)));
        if (pairs == nullptr) std::abort();
        std::memset(pairs + m_capacity * 2u, 0, (grown - m_capacity) * 2u * sizeof(uintptr_t));
        m_pairs = pairs;
        m_capacity = grown;
    }
    uint32_t at = 0;
    while (at < m_count && m_pairs[at * 2] != 0 && m_pairs[at * 2] <= first) ++at;
    std::memmove(m_pairs + (at + 1) * 2, m_pairs + at * 2, (m_count - at) * 2u * sizeof(uintptr_t));
    m_pairs[at * 2] = first;
    m_pairs[at * 2 + 1] = last;
    ++m_count;
}

// Seen as one sorted run of 2 x count addresses, the first address at or above the pointer sits
// at an odd position exactly when the pointer lies inside that page, past its first byte.
const uint8_t* PageTable::Find(const void* pointer) const {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t* begin = m_pairs;
    const uintptr_t* end = begin + m_count * 2u;
    const uintptr_t* at = std::lower_bound(begin, end, address);
    if (at == end || ((at - begin) & 1) == 0) return nullptr;
    return reinterpret_cast<const uint8_t*>(at[-1]);
}
