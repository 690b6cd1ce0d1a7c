/*
 * Merges runs of indices back and forth between two work arrays and hands out only the finished
 * permutation. The value sort builds on this: it obtains the permutation, gathers the values into
 * a second buffer in that order, then copies the buffer back over the items. Until that last copy
 * the items keep their original positions, which the comparator's arguments refer to.
 */
#include "script/values/position_sort.h"

#include <cstring>
#include <memory>

#include "foundation/memory/memory_manager.h"

namespace {

// Returns only the memory and runs no element destructors, so freeing a block of bitwise value
// copies drops no reference.
struct BlockDeleter {
    void operator()(void* block) const { MemoryManager_Free(block); }
};
template <typename T> using Block = std::unique_ptr<T[], BlockDeleter>;

template <typename T> Block<T> AllocBlock(int32_t count) {
    return Block<T>(static_cast<T*>(MEMORY_ALLOC(static_cast<size_t>(count) * sizeof(T))));
}

} // namespace

bool SortPositions(int32_t count, PositionCompare compare, void* context, int32_t* order) {
    if (count <= 0) return true;
    Block<int32_t> work = AllocBlock<int32_t>(count);
    Block<int32_t> spare = AllocBlock<int32_t>(count);
    if (work == nullptr || spare == nullptr) return false;
    int32_t* from = work.get();
    int32_t* to = spare.get();
    for (int32_t i = 0; i < count; ++i) from[i] = i;
    // Bottom-up: runs of width 1, 2, 4 ... merged pairwise. Every index read is bounded by the run
    // ends, whatever the comparator answers.
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t start = 0; start < count; start += 2 * width) {
            // Both ends are clamped to the count. With count 5 and width 2, the pass at start 4
            // has middle and end 5, so the lone element is just copied across.
            int64_t middle = std::min<int64_t>(start + width, count);
            int64_t end = std::min<int64_t>(start + 2 * width, count);
            int64_t i = start, j = middle, k = start;
            while (i < middle && j < end) to[k++] = compare(from[i], from[j], context) > 0 ? from[j++] : from[i++];
            while (i < middle) to[k++] = from[i++];
            while (j < end) to[k++] = from[j++];
        }
        // The output of this pass is the input of the next, so the result ends in `from`,
        // whichever block that is.
        std::swap(from, to);
    }
    std::memcpy(order, from, static_cast<size_t>(count) * sizeof(int32_t));
    return true;
}

bool SortValuesByPositions(RValue* items, int32_t count, PositionCompare compare, void* context) {
    if (count <= 1) return true;
    Block<int32_t> order = AllocBlock<int32_t>(count);
    Block<RValue> sorted = AllocBlock<RValue>(count);
    if (order == nullptr || sorted == nullptr) return false;
    if (!SortPositions(count, compare, context, order.get())) return false;
    // Values move whole: each keeps its one reference, only its position changes.
    for (int32_t i = 0; i < count; ++i) std::memcpy(&sorted[i], &items[order[i]], sizeof(RValue));
    std::memcpy(items, sorted.get(), static_cast<size_t>(count) * sizeof(RValue));
    return true;
}
