#pragma once

#include "foundation/memory/memory_manager.h"

// The memory report that the debugger installs into the foundation (foundation_hooks.h): the heap
// in use (heap_usage.h) is handed to the callback, when one is given, as "totalUsed", then printed
// as "Total memory used = %lld(0x%08llx) bytes %.2fMB\n" on the error console.
void Debug_ReportMemory(MemoryTotalsCallback callback, void* userData);
