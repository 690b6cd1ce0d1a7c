// The object table: every collected object by table slot, with a stack of freed slots and a scan
// hint. While a collection is marking, its sweep range [lo, hi) is off limits to new objects, and
// the table grows early enough that a free slot outside that range always exists.
#include <algorithm>

#include "foundation/memory_manager.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/object_base.h"

GCObjectTable GCTable;

namespace {

GCObjectTable& g_table = GCTable;

int32_t Reserve() { return g_table.sweepHi > g_table.sweepLo ? g_table.sweepHi - g_table.sweepLo : 0; }
bool InSweepRange(int32_t slot) { return slot >= g_table.sweepLo && slot < g_table.sweepHi; }

bool Grow() {
    GCObjectTable& t = g_table;
    int32_t capacity = (t.capacity + Reserve()) * 3 / 2;
    if (capacity <= t.capacity) capacity = t.capacity + 16; // an empty or tiny table would not grow
    auto* entries = static_cast<CVObjectBase**>(
        MEMORY_REALLOC(t.entries, static_cast<size_t>(capacity) * sizeof(CVObjectBase*)));
    if (entries == nullptr) return false;
    auto* freeSlots =
        static_cast<int32_t*>(MEMORY_REALLOC(t.freeSlots, static_cast<size_t>(capacity) * sizeof(int32_t)));
    if (freeSlots == nullptr) {
        t.entries = entries;
        return false;
    }
    auto* generations = static_cast<uint8_t*>(MEMORY_REALLOC(t.generations, static_cast<size_t>(capacity)));
    if (generations == nullptr) {
        t.entries = entries;
        t.freeSlots = freeSlots;
        return false;
    }
    t.generations = generations;
    for (int32_t i = t.capacity; i < capacity; ++i) entries[i] = nullptr;
    // Highest first, so that the lowest new slot is on top.
    for (int32_t slot = capacity - 1; slot >= t.capacity; --slot) freeSlots[t.freeCount++] = slot;
    t.entries = entries;
    t.freeSlots = freeSlots;
    t.capacity = capacity;
    return true;
}

int32_t ScanForFree(int32_t from, int32_t to) {
    for (int32_t slot = from; slot < to; ++slot)
        if (g_table.entries[slot] == nullptr) return slot;
    return -1;
}

int32_t FindFreeSlot() {
    GCObjectTable& t = g_table;
    while (t.freeCount > 0) {
        int32_t slot = t.freeSlots[--t.freeCount];
        if (!InSweepRange(slot) && t.entries[slot] == nullptr) return slot;
    }
    int32_t slot = ScanForFree(t.scanHint, std::min(t.capacity, t.sweepLo));
    if (slot >= 0) {
        t.scanHint = slot + 1;
        return slot;
    }
    int32_t start = std::max(t.scanHint, t.sweepHi);
    int32_t budget = t.capacity - start - Reserve() + t.sweepHi;
    for (int32_t i = 0, position = start; i < budget; ++i, ++position) {
        if (position >= t.capacity) position = 0;
        if (t.entries[position] == nullptr) {
            t.scanHint = position + 1;
            return position;
        }
    }
    return ScanForFree(t.sweepHi, std::min(t.capacity, t.scanHint));
}

} // namespace

int32_t GC_AddToObjectTable(CVObjectBase* object) {
    GCObjectTable& t = g_table;
    if (t.liveCount >= t.capacity - Reserve() && !Grow()) return -1;
    int32_t slot = FindFreeSlot();
    if (slot < 0) return -1;
    t.entries[slot] = object;
    ++t.liveCount;
    t.scanHint = slot;
    return slot;
}

void GC_RemoveFromObjectTable(CVObjectBase* object) {
    GCObjectTable& t = g_table;
    int32_t slot = object->m_tableSlot;
    if (slot >= 0 && slot < t.capacity && t.entries[slot] == object) {
        t.entries[slot] = nullptr;
        if (t.freeCount < t.capacity) t.freeSlots[t.freeCount++] = slot;
        t.scanHint = std::min(t.scanHint, slot);
        --t.liveCount;
    }
    object->m_tableSlot = -1;
    object->m_generation = 0;
}

CVObjectBase* GC_GetTableObject(int32_t slot) {
    return slot >= 0 && slot < g_table.capacity ? g_table.entries[slot] : nullptr;
}

int32_t GC_GetTableCapacity() { return g_table.capacity; }
int32_t GC_GetLiveObjectCount() { return g_table.liveCount; }

void GCTable_Move(int32_t from, int32_t to) {
    CVObjectBase* object = g_table.entries[from];
    g_table.entries[to] = object;
    g_table.entries[from] = nullptr;
    g_table.generations[to] = g_table.generations[from];
    object->m_tableSlot = to;
}

void GCTable_ClearFreeSlots() { g_table.freeCount = 0; }

void GCTable_SetSweepRange(int32_t lo, int32_t hi) {
    g_table.sweepLo = lo;
    g_table.sweepHi = hi;
}
