#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/memory/memory_manager.h"

// The engine's resizable arrays. Every block comes from the memory manager, whose reallocation
// zero-fills what it adds, so grown slots start null or zero. Reads are not bounds-checked:
// callers keep their indexes below the length.

// Resizes a memory-manager block to `count` elements of `elementBytes` each (what is added reads
// zero); a count of 0 or less frees it and leaves null. Answers false, with the block unchanged,
// when the manager could not provide the new size.
bool Array_Resize(void** block, int64_t count, size_t elementBytes);

// The virtual array of pointers (T is a pointer type). `ReleaseElement` is what the owning
// variants change: the plain array only forgets an element.
template <typename T>
class cArray {
    static_assert(std::is_pointer_v<T>, "cArray holds pointers");

public:
    cArray() = default;
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;
    // A variant's destructor clears through its own `ReleaseElement` first; this one then finds
    // nothing left.
    virtual ~cArray() { Clear(); }

    // Disposes of slot `index` and sets it to null; false when there is no such slot.
    virtual bool ReleaseElement(int64_t index) {
        if (index < 0 || index >= m_length || m_elements == nullptr) return false;
        m_elements[index] = nullptr;
        return true;
    }

    // Shrinking releases the dropped slots in increasing order; growing leaves the new slots null.
    // A negative length counts as 0.
    void SetLength(int64_t length) {
        if (length < 0) length = 0;
        if (length == m_length) return;
        if (m_elements != nullptr)
            for (int64_t i = length; i < m_length; ++i) ReleaseElement(i);
        void* block = m_elements;
        if (!Array_Resize(&block, length, sizeof(T))) return; // the manager has reported it
        m_elements = static_cast<T*>(block);
        for (int64_t i = m_length; i < length; ++i) m_elements[i] = nullptr;
        m_length = length;
    }

    void Clear() {
        if (m_length == 0) return;
        for (int64_t i = 0; i < m_length; ++i) ReleaseElement(i);
        MemoryManager_Free(m_elements);
        m_elements = nullptr;
        m_length = 0;
    }

    int64_t Length() const { return m_length; }
    T* Elements() const { return m_elements; }
    T& operator[](int64_t index) { return m_elements[index]; }
    const T& operator[](int64_t index) const { return m_elements[index]; }

protected:
    int64_t m_length = 0;
    T* m_elements = nullptr;
};

// Owns its elements as objects: releasing one runs its destructor and frees it.
template <typename T>
class cOwningArrayDelete final : public cArray<T> {
public:
    ~cOwningArrayDelete() override { this->Clear(); }
    bool ReleaseElement(int64_t index) override {
        if (index < 0 || index >= this->m_length || this->m_elements == nullptr) return false;
        delete this->m_elements[index];
        this->m_elements[index] = nullptr;
        return true;
    }
};

// Owns its elements as memory-manager blocks: releasing one frees it.
template <typename T>
class cOwningArrayFree final : public cArray<T> {
public:
    ~cOwningArrayFree() override { this->Clear(); }
    bool ReleaseElement(int64_t index) override {
        if (index < 0 || index >= this->m_length || this->m_elements == nullptr) return false;
        MemoryManager_Free(const_cast<void*>(static_cast<const void*>(this->m_elements[index])));
        this->m_elements[index] = nullptr;
        return true;
    }
};

// A pointer array that grows by a fixed step (8) when an append finds it full. It starts with 8
// slots.
template <typename T>
class cGrowArray {
public:
    cGrowArray() { SetCapacity(8); }
    ~cGrowArray() { SetCapacity(0); }
    cGrowArray(const cGrowArray&) = delete;
    cGrowArray& operator=(const cGrowArray&) = delete;

    // 0 frees the slots and empties the array.
    void SetCapacity(int32_t capacity) {
        if (capacity < 0) capacity = 0;
        void* block = m_elements;
        if (!Array_Resize(&block, capacity, sizeof(T))) return;
        m_elements = static_cast<T*>(block);
        m_capacity = capacity;
        if (m_count > capacity) m_count = capacity;
    }

    void Append(T element) {
        if (m_count == m_capacity) SetCapacity(m_capacity + m_step);
        if (m_count < m_capacity) m_elements[m_count++] = element;
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    T& operator[](int32_t index) { return m_elements[index]; }

private:
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_step = 8;
    T* m_elements = nullptr;
};

// A resizable array of plain records; new records start zeroed.
template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved by reallocation");

public:
    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { setLength(0); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    void setLength(int32_t length) {
        if (length < 0) length = 0;
        void* block = m_elements;
        if (!Array_Resize(&block, length, sizeof(T))) return;
        m_elements = static_cast<T*>(block);
        m_count = length;
    }

    int32_t Count() const { return m_count; }
    T* Elements() const { return m_elements; }
    T& operator[](int32_t index) { return m_elements[index]; }

private:
    int32_t m_count = 0;
    T* m_elements = nullptr;
};

// Frees every slot's block that the memory manager handed out as a large block and clears the
// slots; blocks of the game package's data and pool-sized blocks are left alone.
void ArrayMemory_FreeOwned(void** slots, int32_t count);

// An array of block pointers that owns those of its blocks the memory manager allocated (the
// room, sound and timeline name tables, whose names may also point into the package's data).
// Shrinking drops slots without freeing them; only a length of 0 frees.
template <typename T>
class cARRAY_MEMORY {
    static_assert(std::is_pointer_v<T>, "cARRAY_MEMORY holds block pointers");

public:
    cARRAY_MEMORY() = default;
    ~cARRAY_MEMORY() { setLength(0); }
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

    void setLength(int32_t length) {
        if (length < 0) length = 0;
        void* block = m_elements;
        if (length == 0) ArrayMemory_FreeOwned(static_cast<void**>(block), m_count);
        if (!Array_Resize(&block, length, sizeof(T))) return;
        m_elements = static_cast<T*>(block);
        m_count = length;
    }

    int32_t Count() const { return m_count; }
    T& operator[](int32_t index) { return m_elements[index]; }

private:
    int32_t m_count = 0;
    T* m_elements = nullptr;
};
