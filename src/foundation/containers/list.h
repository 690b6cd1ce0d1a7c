#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/memory/memory_manager.h"

// A list of pointers or 32-bit values that doubles its capacity when full. It starts with 32
// slots allocated at once.
template <typename T>
class List {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "List holds pointers or small values");

public:
    List() : m_items(static_cast<T*>(MEMORY_ALLOC_ZERO(32 * sizeof(T)))), m_capacity(32), m_count(0) {}
    ~List() { MemoryManager_Free(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void Add(T item) {
        if (m_count == m_capacity) {
            int32_t capacity = m_capacity == 0 ? 32 : m_capacity * 2;
            auto* grown = static_cast<T*>(MEMORY_REALLOC(m_items, static_cast<size_t>(capacity) * sizeof(T)));
            if (grown == nullptr) return;
            m_items = grown;
            m_capacity = capacity;
        }
        m_items[m_count++] = item;
    }

    // Removes every slot that holds the item, keeping the order of the rest; true when it was met.
    bool Remove(T item) {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_count; ++i)
            if (!(m_items[i] == item)) m_items[kept++] = m_items[i];
        bool met = kept != m_count;
        m_count = kept;
        return met;
    }

    void Clear() { m_count = 0; }
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T& operator[](int32_t index) { return m_items[index]; }
    const T& operator[](int32_t index) const { return m_items[index]; }
    T* begin() const { return m_items; }
    T* end() const { return m_items + m_count; }

private:
    T* m_items;
    int32_t m_capacity;
    int32_t m_count;
};
