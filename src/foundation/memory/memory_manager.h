#pragma once

#include <cstddef>
#include <cstdint>

// Every heap block of the engine passes through here. Small requests come from eight size-class
// pools once they are switched on; every other request is a large block from the C heap with a
// 32-byte header in front. Any thread may allocate and free: each thread keeps a cache of small
// blocks in front of the pools, and one re-entrant lock, "MemoryManagerMutex", guards the pools
// themselves, the large blocks and the totals. The source file and line are accepted and not kept.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool zeroFill);
void* MemoryManager_Realloc(void* pointer, size_t size, const char* file, int line);
// Realloc that leaves the new room as it comes, for a caller that fills what it uses (the clear
// of room it fills anyway is a pass over memory for nothing).
void* MemoryManager_Resize(void* pointer, size_t size, const char* file, int line);
// The large blocks kept for reuse after their free (the last ones freed of the sizes the heap maps
// on their own, 64 MB of them at most) go back to the system.
void MemoryManager_ReleaseKeptBlocks();
void* MemoryManager_ReallocPtr(void** pointerVariable, size_t size, const char* file, int line);
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool zeroFill);
void MemoryManager_Free(void* pointer);

bool MemoryManager_IsAllocated(const void* pointer);
size_t MemoryManager_BlockSize(const void* pointer);
// The bytes a block from MemoryManager_Alloc may hold (at least what was asked for): its pool
// class's size, or a large block's size; 0 for any other pointer. Takes no lock: the caller owns
// the block.
size_t MemoryManager_UsableSize(const void* pointer);
void MemoryManager_EnablePools();

// The memory report (the one the debugger installs, foundation_hooks.h): each total is handed to
// the callback and the total line printed on the error console. Nothing without a report.
using MemoryTotalsCallback = void (*)(void* userData, const char* key, int64_t value);
void MemoryManager_DumpTotals(MemoryTotalsCallback callback, void* userData);
// Bytes waiting on the free lists of the size classes and of the pools counted with them.
uint64_t MemoryManager_GetPoolBytes();
void MemoryManager_ValidateAllPools(const char* label);
void MemoryManager_FlagCorruption(void* pointer, size_t pageBytes, size_t elementBytes);
int32_t MemoryManager_CorruptionFlag();

// The engine's handler turns an exhausted heap into a runtime error with the given text. The
// memory report is printed first.
using OutOfMemoryHandler = void (*)(const char* message, bool flag);
void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler);

struct MemoryTotals {
    int64_t largeBytes;   // bytes of large blocks in use (pool pages included, pool elements not)
    uint32_t largeBytes32; // the same figure as the 32-bit field the debug overlay shows
    int32_t largeCount;
};
MemoryTotals MemoryManager_GetTotals();

// Per-class figures of the size-class pools, for diagnostics and tests.
struct MemoryPoolCounts {
    int32_t inUse;
    int32_t freeCount;
};
MemoryPoolCounts MemoryManager_GetPoolCounts(uint32_t elementBytes);

class CBucketPool;
// A free-standing pool whose free bytes belong in `MemoryManager_GetPoolBytes` (the interpreter's
// stack chunks).
void MemoryManager_CountPool(CBucketPool* pool);

// Hooks that other code calls at fixed points; they record nothing.
void MemoryManager_MainLoopHook();
void MemoryManager_FrameHook();
void MemoryManager_PushTag(const char* label);
void MemoryManager_PopTag();
void MemoryManager_PageHook(size_t pageBytes, size_t elementBytes);
void MemoryRecorder_Event(const char* format, ...);

// Allocation labels numbered from 0 in order of first use. `MemoryLabel_GetId` adds an unknown
// label (keeping its own copy of the text); `MemoryLabel_Find` answers -1 for one.
int32_t MemoryLabel_GetId(const char* label);
int32_t MemoryLabel_Find(const char* label);
// Forgets every label: the next one used is number 0 again.
void MemoryLabel_Reset();

// The current call stack as a new C-heap text, one line per frame, numbered down to 0.
char* MemoryManager_StackTrace();

#define MEMORY_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define MEMORY_ALLOC_ZERO(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC(pointer, size) MemoryManager_Realloc((pointer), (size), __FILE__, __LINE__)
#define MEMORY_RESIZE(pointer, size) MemoryManager_Resize((pointer), (size), __FILE__, __LINE__)
