#pragma once

#include <cstdint>

#include "foundation/memory/memory_manager.h"

// A compact copy of a linked list's order, for the walks that visit every member each frame:
// reading the members from an array lets a walk ask for the memory of members a few places ahead
// while it works on one, instead of waiting on each link in turn (at a hundred thousand members
// each wait is a cache miss). The list counts its changes (every link, unlink and reorder); the
// copy holds while that count stands where it stood when the copy was taken. Plain data: all
// zero is an empty copy taken at count 0, which agrees with a list that never had a member; the
// owner frees it with `Free`.
// How many members ahead a walk asks for memory: far enough to cover a miss with the work of the
// members between, near enough that what it asked for is still in the cache when it gets there.
// The frame's walks do a few nanoseconds of work a member: at a hundred thousand instances, whose
// lines come from memory, 24 ahead covers a miss that 8 left half waiting (a frame 10 to 15 %
// shorter), and 32 or more gains nothing further.
constexpr int32_t kOrderCopyAhead = 24;
// Empty members (T{}) behind the last, so that a walk reads the members ahead of it without a
// bound check: the next one's slot and twice the distance ahead.
constexpr int32_t kOrderCopyPad = 2 * kOrderCopyAhead + 1;

template <typename T>
struct OrderCopy {
    T* items; // count members, then kOrderCopyPad empty ones
    int32_t count;
    int32_t capacity;
    uint64_t takenAt;

    // Takes the copy again when the list changed since: `fill(items)` writes its `size` members
    // in order.
    template <typename Fill>
    void Refresh(uint64_t changes, int32_t size, Fill&& fill) {
        if (takenAt == changes && count == size && items != nullptr) return;
        if (size > capacity || items == nullptr) {
            const int32_t grown = size > capacity * 2 ? size : capacity * 2;
            MemoryManager_Free(items);
            items = static_cast<T*>(
                MemoryManager_Alloc(sizeof(T) * static_cast<size_t>(grown + kOrderCopyPad), __FILE__, __LINE__, false));
            capacity = grown;
        }
        fill(items);
        for (int32_t i = 0; i < kOrderCopyPad; ++i) items[size + i] = T{};
        count = size;
        takenAt = changes;
    }

    void Free() {
        MemoryManager_Free(items);
        *this = OrderCopy{};
    }
};

// Always in line: g++ finds a function that only asks for memory free of effects and drops calls
// to it that are not in line yet when it looks (the event passes' walks lost every request so).
[[gnu::always_inline]] inline void OrderCopy_Prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }

// Visits the members of an intrusive list in order exactly as the link walk
// `for (x = first; x; x = n) { n = next(x); visit(x); }` does, the next member taken before each
// visit: from the copy while the list stands (refreshed first), by the links from the first
// change a visit makes on (an event may link, unlink or reorder members). `ahead(member)` is asked
// `kOrderCopyAhead` places before a member's visit and `farAhead(member)` twice that (for memory
// reached through the member, asked for once the member's own has arrived), each with an empty
// member (T{}) past the end; `visit(member)` returns false to stop. `changes` is the list's change
// count, read again after each visit. `*following` holds the member the walk visits next while a
// visit runs: a list that lets its owner move it on (to the member after one a visit takes out of
// the list at once) keeps the walk on the list's members.
template <typename T, typename Next, typename Ahead, typename FarAhead, typename Visit>
void OrderCopy_WalkHeld(OrderCopy<T>* copy, const uint64_t& changes, T first, int32_t size, T* following, Next&& next,
                        Ahead&& ahead, FarAhead&& farAhead, Visit&& visit) {
    copy->Refresh(changes, size, [first, size, &next](T* items) {
        int32_t i = 0;
        for (T member = first; member != nullptr && i < size; member = next(member)) items[i++] = member;
    });
    const uint64_t at = changes;
    // A visit that changes the list may take a new copy (a walk within the event): this one's
    // array is read only while the count stands.
    T* const items = copy->items;
    const int32_t count = copy->count;
    for (int32_t i = 0; i < count; ++i) {
        farAhead(items[i + 2 * kOrderCopyAhead]);
        ahead(items[i + kOrderCopyAhead]);
        *following = items[i + 1];
        if (!visit(items[i])) return;
        if (changes == at) continue;
        for (T member = *following; member != nullptr; member = *following) {
            *following = next(member);
            if (!visit(member)) return;
        }
        return;
    }
}

// The same walk over a list that moves no walk on.
template <typename T, typename Next, typename Ahead, typename FarAhead, typename Visit>
void OrderCopy_Walk(OrderCopy<T>* copy, const uint64_t& changes, T first, int32_t size, Next&& next, Ahead&& ahead,
                    FarAhead&& farAhead, Visit&& visit) {
    T following{};
    OrderCopy_WalkHeld(copy, changes, first, size, &following, next, ahead, farAhead, visit);
}
