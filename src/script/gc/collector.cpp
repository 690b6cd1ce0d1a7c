// The collector's state, the generation records and their remembered sets, the write barrier and
// the mark queue.
#include "script/gc/collector.h"

#include <atomic>
#include <cstring>

#include "script/values/ref_array.h"

#include "foundation/run/timing.h"
#include "script/gc/collector_state.h"
#include "script/gc/gc_thread.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/object_base.h"

GCState GC;

namespace {

constexpr int32_t kRememberedSetSize = 16;

GCGeneration MakeGeneration(int32_t generation) {
    GCGeneration record{};
    record.listGeneration = generation;
    record.lowestSlot = 0x7FFFFFFF;
    record.highestSlot = -1;
    record.lastCollectedAt = -1;
    record.ratioBaseline = 4096.0f;
    return record;
}

GCGeneration g_generations[GC_GENERATION_COUNT] = {MakeGeneration(0), MakeGeneration(1), MakeGeneration(2),
                                                   MakeGeneration(3), MakeGeneration(4)};

GCPointerSet* RememberedSet(GCGeneration* generation) {
    if (generation->rememberedSet == nullptr) generation->rememberedSet = new GCPointerSet(kRememberedSetSize);
    return generation->rememberedSet;
}

bool InTableSweepRange(int32_t slot) { return slot >= GCTable.sweepLo && slot < GCTable.sweepHi; }

// The most members a remembered holder has when it is given a younger object (see RemembersHolder).
constexpr uint32_t kRememberedHolderMembers = 4096;

// Whether an older object given a younger one is remembered itself, in the remembered sets of the
// younger one's generation up to its own, rather than the younger object: a plain struct or an
// instance of at most kRememberedHolderMembers members, whose references are its members. A young
// collection then marks from what the holder holds when it runs. Remembering the younger object
// made a root of every one a member had held since the last older collection, with all it
// reaches, so that a game storing a new structure into an old instance each step had the young
// collections mark one more structure each step, and each young collection take longer than the
// last. Arrays (which may be long), object containers and the engine's classes remember the
// younger object as before.
bool RemembersHolder(const CVObjectBase* container) {
    if (container->m_kind != OBJECT_KIND_STRUCT && container->m_kind != OBJECT_KIND_INSTANCE) return false;
    const PropertyMap* map = container->m_propertyMap;
    return container->m_inlineCount + static_cast<uint32_t>(map != nullptr ? map->Count() : 0) <= kRememberedHolderMembers;
}

} // namespace

GCGeneration* GC_GetGeneration(int32_t generation) { return &g_generations[generation]; }

void GCGeneration_AddSlot(GCGeneration* generation, int32_t slot) {
    if (slot < generation->lowestSlot) generation->lowestSlot = slot;
    if (slot > generation->highestSlot) generation->highestSlot = slot;
}

void GCGeneration_Add(GCGeneration* generation, CVObjectBase* object) {
    if (object == nullptr) return;
    PointerSet_Add(RememberedSet(generation), object);
    GCTable_FlagSlot(object->m_tableSlot, GC_SLOT_REMEMBERED);
}

void GCGeneration_Remove(GCGeneration* generation, CVObjectBase* object) {
    if (object != nullptr && generation->rememberedSet != nullptr && generation->rememberedSet->Count() > 0)
        PointerSet_Remove(generation->rememberedSet, object);
}

void GC_RemoveFromGenerations(CVObjectBase* object) {
    if (object == nullptr) return;
    const int32_t generation = GC_RisenGeneration(object);
    int32_t top = generation < GC_GENERATION_COUNT ? generation : GC_GENERATION_COUNT - 1;
    for (int32_t g = 0; g <= top; ++g) GCGeneration_Remove(&g_generations[g], object);
}

bool GC_IsCollectorOn() { return true; }
uint32_t GC_GetCycle() { return GC.cycle; }
int32_t GC_GetAllocGeneration() { return GC.allocGeneration; }
void GC_SetAllocGeneration(int32_t generation) { GC.allocGeneration = generation; }

int64_t GC_Now() { return GC.clock != nullptr ? GC.clock() : Timing_Time(); }
void GC_SetClock(GCClock clock) { GC.clock = clock; }

void GC_EnterNewObject(CVObjectBase* object, int32_t objectKind) {
    object->m_tableSlot = GC_AddToObjectTable(object);
    object->m_generation = GC_GetAllocGeneration();
    object->m_kind = objectKind;
    int32_t slot = object->m_tableSlot;
    ++GC.bornSinceYoung;
    ++GC.objectsMade;
    if (GC.splitGrey) {
        // A young collection between the older one's slices reads this slot's mark bit: the new
        // object starts white (a recycled record keeps the stamp of its last life).
        object->m_markStamp = 0;
        if (slot >= 0 && slot < GC.bitmapWords * 32) GC.bitmap[slot >> 5] &= ~(1u << (slot & 31));
    } else if (GCTable.newObjectsInRange && InTableSweepRange(slot) && slot < GC.bitmapWords * 32) {
        // Made in a free slot of the range of a young collection that marks, or of a collection
        // whose sweep is split: born marked, it outlives this collection as those made outside the
        // range do, and like them it is not traced (what is stored into it passes the write
        // barrier). Kept out of the range, the objects a game made while each young collection
        // marked went above it, and the young generation's range, which the next collection
        // reserves, rose by them every time.
        object->m_markStamp = GC.cycle;
        GC.bitmap[slot >> 5] |= 1u << (slot & 31);
    }
    if (slot >= 0) {
        GCTable_SetGeneration(slot, object->m_generation);
        if (objectKind == OBJECT_KIND_INSTANCE || objectKind == OBJECT_KIND_WEAKREF)
            GCTable.slotFlags[slot] |= GC_SLOT_CLEAR_ON_MAIN;
        if (objectKind == OBJECT_KIND_METHOD) GCTable.slotFlags[slot] |= GC_SLOT_FREE_ON_MAIN;
    }
    GCGeneration_AddSlot(GC_GetGeneration(object->m_generation), slot);
}

void GC_WantDeathNotice(CVObjectBase* object) { GCTable_FlagSlot(object->m_tableSlot, GC_SLOT_CLEAR_ON_MAIN); }

// Write barrier ------------------------------------------------------------------------------------

void GC_WriteBarrier(CVObjectBase* container, CVObjectBase* stored) {
    if (container == nullptr || stored == nullptr || !GC_IsCollectorOn()) return;
    // A stored object that this collection may still sweep and has not reached yet.
    bool inRange = InTableSweepRange(stored->m_tableSlot);
    bool unmarked = GC.marking && stored->m_markStamp < GC.cycle && stored->m_generation <= GC.collecting;
    bool unmarkedInRange = unmarked && inRange;
    bool queued = false;
    // An already traced container (or one made during this collection, which may never be
    // traced) must not hide a new child. A young object made during an older collection is swept
    // by the young collections between its slices, which trace what is not traced yet but leave
    // that collection's range alone: a traced container, or one of that range, hides it from them.
    const bool containerInRange = InTableSweepRange(container->m_tableSlot);
    if ((unmarkedInRange && (container->m_markStamp == GC.cycle || !containerInRange)) ||
        (unmarked && !inRange && GC.splitGrey && stored->m_generation == 0 &&
         (container->m_markStamp == GC.cycle || containerInRange))) {
        stored->QueueMark(false);
        queued = true;
    }
    const int32_t containerGeneration = GC_RisenGeneration(container);
    const int32_t storedGeneration = GC_RisenGeneration(stored);
    if (containerGeneration > storedGeneration) {
        int32_t holderFrom = storedGeneration;
        if (!RemembersHolder(container)) {
            GCGeneration_Add(&g_generations[storedGeneration], stored);
            holderFrom = storedGeneration + 1;
        }
        if (unmarkedInRange && !queued) stored->QueueMark(false);
        for (int32_t g = holderFrom; g < containerGeneration && g < GC_GENERATION_COUNT; ++g)
            GCGeneration_Add(&g_generations[g], container);
    }
}

// Mark queue ---------------------------------------------------------------------------------------

void GC_MarkValue(const RValue* value) {
    ++GC.valuesTraced;
    uint32_t kind = RValue_Kind(value);
    if ((kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr)
        value->obj->QueueMark(false);
}

void GC_MarkValues(const RValue* values, int32_t count) {
    GC.valuesTraced += count;
    constexpr uint32_t kCollected = (1u << KIND_ARRAY) | (1u << KIND_OBJECT) | (1u << KIND_ACCESSOR);
    for (int32_t i = 0; i < count; ++i) {
        const RValue& value = values[i];
        if (((kCollected >> (value.kind & 31u)) & 1u) != 0 && value.obj != nullptr) value.obj->QueueMark(false);
    }
}

namespace {

void PushGrey(GCGreyStack* stack, const GCMarkEntry& entry) {
    if (!GC_GrowDoubling(&stack->entries, &stack->capacity, stack->count, 64)) return;
    stack->entries[stack->count++] = entry;
}

// The stack's entries leave it, their objects no longer queued.
void UnqueueGrey(GCGreyStack* stack) {
    for (int32_t i = 0; i < stack->count; ++i) stack->entries[i].object->m_flags &= ~OBJECT_FLAG_QUEUED;
    stack->count = 0;
}

void DropGrey(GCGreyStack* stack, const CVObjectBase* object) {
    for (int32_t i = 0; i < stack->count;) {
        if (stack->entries[i].object == object && stack->entries[i].resumeAt == 0) {
            stack->entries[i] = stack->entries[--stack->count];
        } else {
            ++i;
        }
    }
}

void PushEntry(const GCMarkEntry& entry) {
    if (GC.splitGrey && entry.object->m_generation == 0) {
        const int32_t slot = entry.object->m_tableSlot;
        const bool born = slot >= 0 && !InTableSweepRange(slot);
        PushGrey(born ? &GC.bornGrey : &GC.youngGrey, entry);
        return;
    }
    if (GC.markCount >= GC.markCapacity && GC.markProcessed > 0 && GC.markProcessed >= GC.markCount / 2) {
        // The queue's taken front is reused rather than the queue doubled: a collection of a large
        // heap queues many times the entries that are ever waiting at once, and doubling copied
        // the whole queue (milliseconds at a million entries) inside a slice.
        int32_t waiting = GC.markCount - GC.markProcessed;
        std::memmove(GC.markStack, GC.markStack + GC.markProcessed, static_cast<size_t>(waiting) * sizeof(GCMarkEntry));
        GC.markCount = waiting;
        GC.markProcessed = 0;
    }
    if (!GC_GrowDoubling(&GC.markStack, &GC.markCapacity, GC.markCount)) return;
    GC.markStack[GC.markCount++] = entry;
}

} // namespace

void GC_PushMarkEntry(CVObjectBase* object, bool force) {
    PushEntry(GCMarkEntry{object, 0, static_cast<uint8_t>(force ? 1 : 0), 0});
}

void GC_PushMarkContinuation(CVObjectBase* array, int32_t resumeAt) { PushEntry(GCMarkEntry{array, 0, 0, resumeAt}); }

void GC_MarkEntry(const GCMarkEntry& entry, uint32_t* bitmap, int32_t bitCount) {
    if (entry.resumeAt > 0) {
        RefDynamicArray_MarkItems(static_cast<RefDynamicArrayOfRValue*>(entry.object), entry.resumeAt);
        return;
    }
    if (entry.force != 0) GC.forceNext = true;
    entry.object->Mark(bitmap, bitCount);
    entry.object->m_flags &= ~OBJECT_FLAG_QUEUED;
}

int32_t GC_GetMarkQueueCount() { return GC.markCount; }
const GCMarkEntry* GC_GetMarkQueueEntry(int32_t index) { return &GC.markStack[index]; }

void GC_ResetMarkStack() {
    for (int32_t i = GC.markProcessed; i < GC.markCount; ++i) GC.markStack[i].object->m_flags &= ~OBJECT_FLAG_QUEUED;
    UnqueueGrey(&GC.youngGrey);
    UnqueueGrey(&GC.bornGrey);
    GC.markCount = 0;
    GC.markProcessed = 0;
}

void GC_DropBornGrey() { UnqueueGrey(&GC.bornGrey); }

void GC_DropFromMarkQueue(CVObjectBase* object) {
    for (int32_t i = GC.markProcessed; i < GC.markCount;) {
        if (GC.markStack[i].object == object && GC.markStack[i].resumeAt == 0) GC.markStack[i] = GC.markStack[--GC.markCount];
        else ++i;
    }
    DropGrey(&GC.youngGrey, object);
    DropGrey(&GC.bornGrey, object);
    object->m_flags &= ~OBJECT_FLAG_QUEUED;
}

void GC_ClearMarkQueue() {
    GC.markProcessed = 0;
    GC_ResetMarkStack();
}

int32_t GC_GetGenerationLimit() { return GC.generationLimit; }

bool GC_TakeForceNext() {
    bool force = GC.forceNext;
    GC.forceNext = false;
    return force;
}

void GC_SetForceNext(bool force) { GC.forceNext = force; }
void GC_CountTouched() { ++GC.objectsTouched; }
void GC_CountTouchedBytes(int64_t bytes) { GC.arrayBytesTouched += bytes; }

namespace {
std::atomic<int64_t> g_arrayStorageBytes{0};
} // namespace

void GC_CountArrayStorage(int64_t bytes) { g_arrayStorageBytes.fetch_add(bytes, std::memory_order_relaxed); }
int64_t GC_GetArrayStorageBytes() { return g_arrayStorageBytes.load(std::memory_order_relaxed); }
int32_t GC_GetObjectsTouched() { return GC.objectsTouched; }

// Switches and state --------------------------------------------------------------------------------

void GC_SetEnabled(bool enabled) { GC.enabled = enabled; }
bool GC_IsEnabled() { return GC.enabled; }
void GC_SetFullCollectionsBlocked(bool blocked) { GC.fullBlocked = blocked; }
void GC_SetMultithreaded(bool on) { GC.multithreadRequested = on; }
bool GC_IsMultithreadedRequested() { return GC.multithreadRequested; }
bool GC_IsMultithreadedActive() { return GC.multithreadActive; }
void GC_SetTargetFrameTime(int64_t microseconds) { GC.budget = microseconds < 0 ? 0 : microseconds; }
int64_t GC_GetTargetFrameTime() { return GC.budget; }

bool GC_IsMarking() { return GC.marking; }
bool GC_IsSweeping() { return GC.sweeping; }
bool GC_IsPacking() { return GC.packing; }
bool GC_IsRising() { return GC.rising; }
bool GC_IsFinished() { return GC.finished; }

bool GC_FrameStepNeeded() {
    const GCGeneration* last = GC_GetGeneration(GC.lastCollected);
    const bool quiet = GC.objectsMade == GC.objectsMadeAtFrameStep && !GC.marking && !GC.sweeping &&
                       !GC.collectRequest && !GC.forceNext && !GC.torture && !GC.verify &&
                       last->objectsCollected == 0 && !GC_IsHandOverPending() && GC_GetWaitingReleaseCount() == 0;
    if (quiet) return false;
    GC.objectsMadeAtFrameStep = GC.objectsMade;
    return true;
}
int32_t GC_GetNextGeneration() { return GC.nextGeneration; }
void GC_ScheduleGeneration(int32_t generation) {
    if (!GC.marking && !GC.sweeping && generation >= 0 && generation < GC_GENERATION_COUNT) GC.nextGeneration = generation;
}
int32_t GC_GetLastGenerationCollected() { return GC.lastCollected; }
int32_t GC_GetStepCounter() { return GC.stepCounter; }
int32_t GC_GetCollectingGeneration() { return GC.collecting; }
int32_t GC_GetMarkPace() { return GC.markPace; }
void GC_ForgetPace() {
    GC.smoothedGrowth = 0.0f;
    GC.markPace = 0;
    GC.previousLiveCount = -1;
}
int64_t GC_GetMarkDebt() { return GC.markDebt; }
bool GC_DidYoungTakeTheSlice() { return GC.youngTookSlice; }
int64_t GC_GetMarkWork() { return GC_MarkWork(); }

void GC_SetEngineRoot(int32_t index, CVObjectBase* object) {
    if (index >= 0 && index < GC_ENGINE_ROOT_COUNT) GC.engineRoots[index] = object;
}
