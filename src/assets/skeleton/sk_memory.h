#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/memory/memory_manager.h"

// Every block the skeletal-animation runtime holds comes from the memory manager, so that its
// totals and leak reports see skeletons like any other asset: its containers use this allocator,
// and its records are made with SkNew and freed with SkDelete.
template <typename T>
struct SkAllocator {
    using value_type = T;
    SkAllocator() = default;
    template <typename U>
    SkAllocator(const SkAllocator<U>&) {}
    T* allocate(size_t count) {
        return static_cast<T*>(MemoryManager_Alloc(count * sizeof(T), __FILE__, __LINE__, false));
    }
    void deallocate(T* pointer, size_t) { MemoryManager_Free(pointer); }
    template <typename U>
    bool operator==(const SkAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const SkAllocator<U>&) const { return false; }
};

template <typename T>
using SkVector = std::vector<T, SkAllocator<T>>;
using SkString = std::basic_string<char, std::char_traits<char>, SkAllocator<char>>;

template <typename T, typename... Args>
T* SkNew(Args&&... args) {
    void* block = MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, false);
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void SkDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    MemoryManager_Free(object);
}
