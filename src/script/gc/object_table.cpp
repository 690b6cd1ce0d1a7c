// The object table: every collected object by table slot, with a stack of freed slots and a scan
// hint. While a collection is marking or packing, its sweep range [lo, hi) is off limits to new
// objects (but for a young collection's marking and a split sweep, whose new objects are born
// marked); the table grows by half when no free slot is left outside. (Growing ahead by the
// range's size, whether or not the slots outside it are used up, made a table whose young objects
// are spread over all of it grow by the whole range at every old collection.) Growth writes the
// new entries, flags, bits and free slots once, without clearing them first (a clear before the
// writes went over the new memory twice, inside the allocation that grew the table).
#include <algorithm>

#include "foundation/memory/memory_manager.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/object_base.h"

GCObjectTable GCTable;

namespace {

GCObjectTable& g_table = GCTable;

// The range new objects stay out of: the sweep range, unless new objects may take its slots.
int32_t ReservedLo() { return g_table.reservedLo; }
int32_t ReservedHi() { return g_table.reservedHi; }
int32_t Reserve() { return ReservedHi() > ReservedLo() ? ReservedHi() - ReservedLo() : 0; }
bool Reserved(int32_t slot) { return slot >= ReservedLo() && slot < ReservedHi(); }

bool Grow() {
    GCObjectTable& t = g_table;
    int32_t capacity = t.capacity + t.capacity / 2;
    if (capacity <= t.capacity) capacity = t.capacity + 16; // an empty or tiny table would not grow
    auto* entries = static_cast<CVObjectBase**>(
        MEMORY_RESIZE(t.entries, static_cast<size_t>(capacity) * sizeof(CVObjectBase*)));
    if (entries == nullptr) return false;
    auto* freeSlots =
        static_cast<int32_t*>(MEMORY_RESIZE(t.freeSlots, static_cast<size_t>(capacity) * sizeof(int32_t)));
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
    auto* slotFlags = static_cast<uint8_t*>(MEMORY_RESIZE(t.slotFlags, static_cast<size_t>(capacity)));
    if (slotFlags == nullptr) {
        t.entries = entries;
        t.freeSlots = freeSlots;
        return false;
    }
    t.slotFlags = slotFlags;
    size_t oldWords = (static_cast<size_t>(t.capacity) + 31) / 32;
    size_t words = (static_cast<size_t>(capacity) + 31) / 32;
    for (uint32_t*& bits : t.youngBits) {
        auto* grown = static_cast<uint32_t*>(MEMORY_RESIZE(bits, words * sizeof(uint32_t)));
        if (grown == nullptr) {
            t.entries = entries;
            t.freeSlots = freeSlots;
            return false;
        }
        for (size_t w = oldWords; w < words; ++w) grown[w] = 0;
        bits = grown;
    }
    for (int32_t i = t.capacity; i < capacity; ++i) {
        entries[i] = nullptr;
        slotFlags[i] = 0;
    }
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
    const int32_t lo = ReservedLo();
    const int32_t hi = ReservedHi();
    while (t.freeCount > 0) {
        int32_t slot = t.freeSlots[--t.freeCount];
        if (!Reserved(slot) && t.entries[slot] == nullptr) return slot;
    }
    int32_t slot = ScanForFree(t.scanHint, std::min(t.capacity, lo));
    if (slot >= 0) {
        t.scanHint = slot + 1;
        return slot;
    }
    int32_t start = std::max(t.scanHint, hi);
    int32_t budget = t.capacity - start - Reserve() + hi;
    for (int32_t i = 0, position = start; i < budget; ++i, ++position) {
        if (position >= t.capacity) position = 0;
        if (t.entries[position] == nullptr) {
            t.scanHint = position + 1;
            return position;
        }
    }
    return ScanForFree(hi, std::min(t.capacity, t.scanHint));
}

void ClearYoungBits(int32_t slot) {
    uint32_t keep = ~(1u << (slot & 31));
    g_table.youngBits[0][slot >> 5] &= keep;
    g_table.youngBits[1][slot >> 5] &= keep;
}

void SetYoungBit(int32_t slot, int32_t generation) {
    if (generation < 2) g_table.youngBits[generation][slot >> 5] |= 1u << (slot & 31);
}

} // namespace

void GCTable_SetGeneration(int32_t slot, int32_t generation) {
    g_table.generations[slot] = static_cast<uint8_t>(generation);
    ClearYoungBits(slot);
    SetYoungBit(slot, generation);
}

int32_t GC_AddToObjectTable(CVObjectBase* object) {
    GCObjectTable& t = g_table;
    int32_t slot = t.liveCount < t.capacity ? FindFreeSlot() : -1;
    if (slot < 0) {
        if (!Grow()) return -1;
        slot = FindFreeSlot();
        if (slot < 0) return -1;
    }
    t.entries[slot] = object;
    t.slotFlags[slot] = 0;
    ++t.liveCount;
    t.scanHint = slot;
    return slot;
}

void GC_RemoveFromObjectTable(CVObjectBase* object) {
    GCObjectTable& t = g_table;
    int32_t slot = object->m_tableSlot;
    if (slot >= 0 && slot < t.capacity && t.entries[slot] == object) GCTable_ReleaseSlot(slot);
    object->m_tableSlot = -1;
    object->m_generation = 0;
}

void GCTable_ReleaseSlot(int32_t slot) {
    GCObjectTable& t = g_table;
    t.entries[slot] = nullptr;
    t.slotFlags[slot] = 0;
    ClearYoungBits(slot);
    if (t.freeCount < t.capacity) t.freeSlots[t.freeCount++] = slot;
    if (slot < t.scanHint) t.scanHint = slot;
    --t.liveCount;
}

void GCTable_ReleaseSlots(int32_t base, uint32_t bits) {
    GCObjectTable& t = g_table;
    for (uint32_t rest = bits; rest != 0; rest &= rest - 1) {
        int32_t slot = base + __builtin_ctz(rest);
        t.entries[slot] = nullptr;
        if (t.freeCount < t.capacity) t.freeSlots[t.freeCount++] = slot;
    }
    t.youngBits[0][base >> 5] &= ~bits;
    t.youngBits[1][base >> 5] &= ~bits;
    int32_t lowest = base + __builtin_ctz(bits);
    if (lowest < t.scanHint) t.scanHint = lowest;
    t.liveCount -= __builtin_popcount(bits);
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
    g_table.slotFlags[to] = g_table.slotFlags[from];
    g_table.slotFlags[from] = 0;
    ClearYoungBits(from);
    SetYoungBit(to, g_table.generations[to]);
    object->m_tableSlot = to;
}

void GCTable_ClearFreeSlots() { g_table.freeCount = 0; }

// Every object of the generation lies inside its range, so the words from each end up to the
// first bit set are empty, and the range ends at those bits.
void GCTable_NarrowYoungRange(int32_t generation) {
    GCGeneration* record = GC_GetGeneration(generation);
    if (record->highestSlot < 0 || record->highestSlot >= g_table.capacity) return;
    const uint32_t* bits = g_table.youngBits[generation];
    int32_t first = record->lowestSlot >> 5;
    int32_t last = record->highestSlot >> 5;
    while (first <= last && bits[first] == 0) ++first;
    if (first > last) {
        record->lowestSlot = 0x7FFFFFFF;
        record->highestSlot = -1;
        return;
    }
    while (bits[last] == 0) --last;
    record->lowestSlot = first * 32 + __builtin_ctz(bits[first]);
    record->highestSlot = last * 32 + 31 - __builtin_clz(bits[last]);
}

void GCTable_SetSweepRange(int32_t lo, int32_t hi) {
    g_table.sweepLo = lo;
    g_table.sweepHi = hi;
    g_table.newObjectsInRange = false;
    g_table.reservedLo = lo;
    g_table.reservedHi = hi;
}

void GCTable_LetNewObjectsIn() {
    g_table.newObjectsInRange = true;
    g_table.reservedLo = 0;
    g_table.reservedHi = 0;
}
