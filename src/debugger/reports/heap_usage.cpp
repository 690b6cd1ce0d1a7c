/*
 * Adds the ordinary and the separately mapped bytes that mallinfo2 counts as in use, then
 * subtracts the bytes held on two free lists.
 */
#include "debugger/reports/heap_usage.h"

#include <malloc.h>

#include "foundation/memory/memory_manager.h"
#include "script/gc/value_slot_pool.h"

void Debug_GetHeapUsage(uint32_t* used, int64_t* subtracted) {
    struct mallinfo2 info = mallinfo2();
    auto inUse = static_cast<int64_t>(info.uordblks + info.hblkhd);
    auto idle = static_cast<int64_t>(MemoryManager_GetPoolBytes() + RValueSlot_FreeBytes());
    *subtracted = idle;
    *used = static_cast<uint32_t>(inUse - idle);
}
