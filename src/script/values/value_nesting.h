#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/memory/memory_manager.h"

// How deep values may nest for the walks that can fail: equality, text, serialisation, JSON and
// copying stop at this many levels of arrays (and structs) inside each other with a runtime error,
// so that a package cannot make any of them exhaust memory or time by nesting. Walks keep their
// own work lists, never the native stack, so the limit is a rule of the language, not of the
// machine. Releasing and marking cannot fail and have no limit.
constexpr int32_t VALUE_NESTING_LIMIT = 10000;

// The runtime error of a walk that met the limit: "WHAT: values nested deeper than 10000 levels".
void ReportNestingTooDeep(const char* what);

// A walk's work list: frames pushed and popped at the end, in a memory-manager block that doubles
// as it fills and is freed with the list (also when an error leaves the walk).
template <typename Frame>
class NestingStack {
    static_assert(std::is_trivially_copyable_v<Frame>, "frames are moved as plain data");

public:
    NestingStack() = default;
    ~NestingStack() { MemoryManager_Free(m_frames); }
    NestingStack(const NestingStack&) = delete;
    NestingStack& operator=(const NestingStack&) = delete;

    // False, with nothing pushed, when the block could not grow.
    bool Push(const Frame& frame) {
        if (m_count == m_capacity) {
            const int32_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
            auto* grown = static_cast<Frame*>(MEMORY_REALLOC(m_frames, static_cast<size_t>(capacity) * sizeof(Frame)));
            if (grown == nullptr) return false;
            m_frames = grown;
            m_capacity = capacity;
        }
        m_frames[m_count++] = frame;
        return true;
    }
    void Pop() { --m_count; }
    Frame& Top() { return m_frames[m_count - 1]; }
    Frame& operator[](int32_t index) { return m_frames[index]; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

private:
    Frame* m_frames = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
