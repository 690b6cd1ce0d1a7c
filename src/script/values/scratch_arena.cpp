/*
 * Hands out memory by advancing an offset in the newest block, and chains a larger block in front
 * when the remaining room is too short. A reset frees the older blocks and rewinds the newest, so
 * later reservations overwrite the same bytes.
 */
#include "script/values/scratch_arena.h"

#include <cstdint>

#include "foundation/memory/memory_manager.h"

namespace {

// A block: its link to the previous block and its capacity, then the bytes handed out.
struct ScratchBlock {
    ScratchBlock* previous;
    size_t capacity;
    size_t used;
    size_t padding;
};
static_assert(sizeof(ScratchBlock) % 16 == 0, "reservations start 16-byte aligned");

ScratchBlock* g_current = nullptr;

size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~static_cast<size_t>(15); }

uint8_t* BlockBytes(ScratchBlock* block) { return reinterpret_cast<uint8_t*>(block + 1); }

} // namespace

void* Scratch_Alloc(size_t bytes) {
    // A request for 0 bytes still takes 16, so every reservation gets an address of its own.
    bytes = RoundUp16(bytes == 0 ? 1 : bytes);
    if (g_current == nullptr || g_current->capacity - g_current->used < bytes) {
        size_t capacity = g_current != nullptr ? g_current->capacity : 256;
        // A first block holds 256 + 128 = 384 bytes and the next 576; a first request of 1000
        // steps through 384, 576 and 864 to 1296.
        capacity += capacity / 2;
        while (capacity < bytes) capacity += capacity / 2;
        capacity = RoundUp16(capacity);
        auto* block = static_cast<ScratchBlock*>(MEMORY_ALLOC(sizeof(ScratchBlock) + capacity));
        if (block == nullptr) return nullptr;
        *block = ScratchBlock{g_current, capacity, 0, 0};
        g_current = block;
    }
    void* reservation = BlockBytes(g_current) + g_current->used;
    g_current->used += bytes;
    return reservation;
}

void Scratch_Reset() {
    if (g_current == nullptr) return;
    // The newest block is the largest; it stays for the next round.
    ScratchBlock* block = g_current->previous;
    while (block != nullptr) {
        ScratchBlock* previous = block->previous;
        MemoryManager_Free(block);
        block = previous;
    }
    g_current->previous = nullptr;
    g_current->used = 0;
}
