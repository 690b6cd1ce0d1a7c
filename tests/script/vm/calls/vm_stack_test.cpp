#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/memory/memory_pool.h"
#include "script/vm/calls/vm_stack.h"
#include "support/pools.h"

namespace {

// Chunks come 31 to a page, each on a 32 KB boundary; when the free ones run out the next take
// carves a whole new page. A chunk that is not the pool's (one that grew) is freed, not pooled.
TEST(VMStackPool, ChunksComeAlignedAndAPageAtATime) {
    SKIP_WITHOUT_POOLS();
    CBucketPool* pool = VMStack_Pool();
    std::vector<uint8_t*> taken{VMStack_TakeChunk()};
    const int32_t held = pool->InUseCount() + pool->FreeCount();
    EXPECT_EQ(held % 31, 0);
    while (pool->FreeCount() > 0) taken.push_back(VMStack_TakeChunk());
    taken.push_back(VMStack_TakeChunk());
    EXPECT_EQ(pool->InUseCount() + pool->FreeCount(), held + 31);
    EXPECT_EQ(pool->FreeCount(), 30);
    for (uint8_t* chunk : taken) EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk) % VM_CHUNK_BYTES, 0u);
    const int32_t inUse = pool->InUseCount();
    for (uint8_t* chunk : taken) VMStack_GiveChunk(chunk);
    EXPECT_EQ(pool->InUseCount(), inUse - static_cast<int32_t>(taken.size()));

    auto* grown = static_cast<uint8_t*>(MEMORY_ALLOC(VM_CHUNK_BYTES + VM_CHUNK_GROWTH));
    const int32_t free = pool->FreeCount();
    VMStack_GiveChunk(grown);
    EXPECT_EQ(pool->FreeCount(), free);
}

} // namespace
