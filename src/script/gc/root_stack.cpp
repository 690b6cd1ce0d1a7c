/*
 * Keeps object pointers in one growing array, last in, first out. Pops only lower the count, so
 * the memory is reused by later pushes.
 */
#include "script/gc/root_stack.h"

#include "foundation/memory/memory_manager.h"
#include "script/gc/collector.h"

GCRootStack GCRoots = {nullptr, 0, 0};

void GC_PushRoot(CVObjectBase* object) {
    if (!GC_IsCollectorOn()) return;
    if (GCRoots.count == GCRoots.capacity) {
        // Capacity runs 1, 2, 4, 8.
        int32_t capacity = GCRoots.capacity == 0 ? 1 : GCRoots.capacity * 2;
        auto* grown = static_cast<CVObjectBase**>(
            MEMORY_REALLOC(GCRoots.roots, static_cast<size_t>(capacity) * sizeof(CVObjectBase*)));
        if (grown == nullptr) return;
        GCRoots.roots = grown;
        GCRoots.capacity = capacity;
    }
    GCRoots.roots[GCRoots.count++] = object;
}

void GC_PopRoots(int32_t count) {
    if (count <= 0) return;
    // Popping 5 from a stack of 3 leaves 0.
    GCRoots.count = count >= GCRoots.count ? 0 : GCRoots.count - count;
}

