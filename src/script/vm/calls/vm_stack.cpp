/*
 * Supplies stack chunks, replaces a chunk that has run short and decodes typed stack items.
 * VM_Reserve calls VM_GrowStack when too little room is left above the limit; the contents are
 * copied to a larger block and the frame is pointed at it. Callers must go on with the returned
 * stack pointer, since the old chunk has been given back by then.
 */
#include "script/vm/calls/vm_stack.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/memory_pool.h"
#include "script/errors/runtime_error.h"

namespace {

CBucket<VM_CHUNK_BYTES, VM_POOL_PAGE_BYTES, 0> g_pool;

// The end address counts as inside: a stack that grows down starts there, so a pointer to an empty
// area at the very end must move too.
bool Within(const void* pointer, const uint8_t* start, size_t bytes) {
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto s = reinterpret_cast<uintptr_t>(start);
    return p >= s && p <= s + bytes;
}

template <typename T>
T* Moved(T* pointer, uintptr_t from, uintptr_t to) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) - from + to);
}

} // namespace

CBucketPool* VMStack_Pool() { return &g_pool; }

uint8_t* VMStack_TakeChunk() {
#if KESTLE_MM_MALLOC
    // Sanitizer builds give each chunk a block of its own, so that a stray access past a chunk
    // is caught rather than landing in its neighbour.
    return static_cast<uint8_t*>(MEMORY_ALLOC(VM_CHUNK_BYTES));
#else
    static bool counted = false;
    // The pool is registered for counting once, on the first chunk taken.
    if (!counted) {
        counted = true;
        MemoryManager_CountPool(&g_pool);
    }
    auto* chunk = static_cast<uint8_t*>(g_pool.Alloc(false));
    if (chunk == nullptr) ReportRuntimeError("Out of memory for the script stack");
    return chunk;
#endif
}

void VMStack_GiveChunk(uint8_t* chunk) {
    if (chunk == nullptr) return;
    // With KESTLE_MM_MALLOC set, chunks are separate allocations, so they take the second path as
    // grown ones do.
    if (!g_pool.Free(chunk)) MemoryManager_Free(chunk);
}

uint8_t* VM_GrowStack(VMFrame* frame, uint8_t* stack, size_t bytes) {
    const size_t oldSize = static_cast<size_t>(frame->chunkSize);
    const size_t room = static_cast<size_t>(stack - frame->chunk);
    // The room is measured from the chunk's start, so the reserve is added to leave `bytes` free
    // above the new limit.
    const size_t wanted = bytes + VM_STACK_RESERVE;
    // Half the stack again (at least VM_CHUNK_GROWTH), so that a stack that keeps growing is
    // copied only a few times its final size in all rather than once per step.
    size_t growth = oldSize / 2 / VM_CHUNK_GROWTH * VM_CHUNK_GROWTH;
    // From 32 KB the half is 16 KB, giving 48 KB; from 48 KB the half, 24 KB, rounds down to 16
    // KB, giving 64 KB. Below 32 KB it rounds to 0.
    if (growth < static_cast<size_t>(VM_CHUNK_GROWTH)) growth = VM_CHUNK_GROWTH;
    while (room + growth < wanted) growth += VM_CHUNK_GROWTH;
    if (oldSize + growth > VM_MAX_STACK_BYTES) {
        ReportRuntimeError("Stack overflow: the script stack would grow past %zu bytes", VM_MAX_STACK_BYTES);
    }
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(oldSize + growth));
    if (block == nullptr) ReportRuntimeError("Out of memory for the script stack");
    // Copied to the high end, so the new room lies below the stack pointer, where pushes go.
    std::memcpy(block + growth, frame->chunk, oldSize);

    const auto from = reinterpret_cast<uintptr_t>(frame->chunk);
    const auto to = reinterpret_cast<uintptr_t>(block + growth);
    if (frame->header != nullptr) frame->header = Moved(frame->header, from, to);
    // Arguments may lie outside this chunk; those keep their address.
    if (Within(frame->arguments, frame->chunk, oldSize)) frame->arguments = Moved(frame->arguments, from, to);
    stack = Moved(stack, from, to);

    VMStack_GiveChunk(frame->chunk);
    frame->chunk = block;
    frame->chunkSize = static_cast<int32_t>(oldSize + growth);
    frame->stackLimit = block + VM_STACK_RESERVE;
    return stack;
}

const uint8_t* VM_ReadTypedItem(RValue* out, uint32_t type, const uint8_t* item) {
    switch (type) {
    case 0:
        out->real = VM_Load<double>(item);
        out->kind = KIND_NUMBER;
        return item + 8;
    case 1:
        out->real = VM_Load<float>(item);
        out->kind = KIND_NUMBER;
        return item + 4;
    case 2:
        out->real = VM_Load<int32_t>(item);
        out->kind = KIND_NUMBER;
        return item + 4;
    case 3:
        // Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        out->real = static_cast<double>(VM_Load<int64_t>(item));
        out->kind = KIND_NUMBER;
        return item + 8;
    case 4:
        // Any nonzero word counts as true, so 7 reads as 1.0.
        out->real = VM_Load<int32_t>(item) != 0 ? 1.0 : 0.0;
        out->kind = KIND_BOOL;
        return item + 4;
    case 5:
        *out = VM_Load<RValue>(item);
        return item + 16;
    case 6:
        // The item and `out` now share one reference, so only one of them may release it.
        out->str = VM_Load<RefString*>(item);
        out->kind = KIND_STRING;
        return item + 8;
    case 9:
        out->i64 = 0;
        out->kind = KIND_UNDEFINED;
        // This type takes no bytes on the stack, so the address does not advance.
        return item;
    default:
        return item;
    }
}
