// The collector's checking modes. Verification re-marks everything reachable from the roots after
// each completed collection, across all generations and in one go, and requires every object it
// reaches to be still in the object table: a young collection that missed a reference (a store
// that skipped the write barrier, a remembered set that lost an entry) or an incremental one that
// missed a store shows up here, at the collection that made the mistake. It also checks the
// table's own bookkeeping. It leaves no trace in the collector: the stamps and flags it changes are
// restored afterwards.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"

namespace {

bool EnvironmentSwitch(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

[[noreturn]] void Fail(const char* what, const CVObjectBase* object, int32_t slot) {
    ErrorConsole->Output("GC verification failed after collection %d of generation %d: %s (object %p, kind %d, "
                         "slot %d)\n",
                         GC.stepCounter, GC.collecting, what, static_cast<const void*>(object),
                         object != nullptr ? object->m_kind : -1, slot);
    std::abort();
}

struct Saved {
    CVObjectBase* object;
    uint32_t markStamp;
    uint32_t flags;
};

// The table itself: every entry knows its slot and lies inside its generation's slot range (a
// young sweep walks only that range), and the live count matches.
void CheckTable() {
    int32_t live = 0;
    for (int32_t slot = 0; slot < GCTable.capacity; ++slot) {
        CVObjectBase* object = GCTable.entries[slot];
        if (object == nullptr) {
            if (GCTable_YoungBit(0, slot) || GCTable_YoungBit(1, slot)) Fail("a young bit on an empty slot", nullptr, slot);
            continue;
        }
        ++live;
        if (object->m_tableSlot != slot) Fail("entry in the wrong slot", object, slot);
        if (object->m_generation < 0 || object->m_generation >= GC_GENERATION_COUNT)
            Fail("generation out of range", object, slot);
        if (GCTable.generations[slot] != object->m_generation) Fail("the table's generation differs", object, slot);
        for (int32_t young = 0; young < 2; ++young)
            if (GCTable_YoungBit(young, slot) != (object->m_generation == young))
                Fail("the table's young bits differ", object, slot);
        // Packing rebuilds the generations' ranges as it goes: the slots it has still to look at
        // are in none yet.
        bool unpacked = GC.packing && slot >= GC.packSlot && slot <= GC.packEnd;
        const GCGeneration* generation = GC_GetGeneration(object->m_generation);
        if (!unpacked && (slot < generation->lowestSlot || slot > generation->highestSlot))
            Fail("slot outside its generation's range", object, slot);
    }
    if (live != GCTable.liveCount) Fail("live count differs from the table", nullptr, live);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        const GCPointerSet* set = GC_GetGeneration(g)->rememberedSet;
        if (set == nullptr) continue;
        for (auto& entry : *set) {
            const CVObjectBase* object = entry.value;
            if (object->m_tableSlot < 0 || GC_GetTableObject(object->m_tableSlot) != object)
                Fail("remembered object not in the table", object, object->m_tableSlot);
        }
    }
}

// Everything reachable from the roots of a full collection, whatever its generation, is still in
// the table.
// The mark queue and the young and born grey stacks of a collection still marking (a young
// collection ran between its slices), set aside while the check marks with queues of its own,
// their entries unqueued meanwhile so that the check follows them too.
struct SavedQueues {
    GCMarkEntry* markStack = GC.markStack;
    int32_t markCount = GC.markCount;
    int32_t markCapacity = GC.markCapacity;
    int32_t markProcessed = GC.markProcessed;
    GCGreyStack youngGrey = GC.youngGrey;
    GCGreyStack bornGrey = GC.bornGrey;
    bool splitGrey = GC.splitGrey;

    SavedQueues() {
        SetQueued(false);
        GC.markStack = nullptr;
        GC.markCount = GC.markCapacity = GC.markProcessed = 0;
        GC.youngGrey = GCGreyStack{};
        GC.bornGrey = GCGreyStack{};
        GC.splitGrey = false;
    }
    void Restore() {
        MemoryManager_Free(GC.markStack);
        MemoryManager_Free(GC.youngGrey.entries);
        MemoryManager_Free(GC.bornGrey.entries);
        GC.markStack = markStack;
        GC.markCount = markCount;
        GC.markCapacity = markCapacity;
        GC.markProcessed = markProcessed;
        GC.youngGrey = youngGrey;
        GC.bornGrey = bornGrey;
        GC.splitGrey = splitGrey;
        SetQueued(true);
    }
    void SetQueued(bool on) const {
        for (int32_t i = markProcessed; i < markCount; ++i) Flag(markStack[i].object, on);
        for (const GCGreyStack* stack : {&youngGrey, &bornGrey})
            for (int32_t i = 0; i < stack->count; ++i) Flag(stack->entries[i].object, on);
    }
    static void Flag(CVObjectBase* object, bool on) {
        if (on) {
            object->m_flags |= OBJECT_FLAG_QUEUED;
        } else {
            object->m_flags &= ~OBJECT_FLAG_QUEUED;
        }
    }
};

void CheckReachable() {
    uint32_t cycle = GC.cycle;
    int32_t touched = GC.objectsTouched;
    int64_t bytes = GC.arrayBytesTouched;
    int32_t limit = GC.generationLimit;
    bool forceNext = GC.forceNext;
    // The check's marking is not the collector's work (a clock driven by that work stands still).
    int64_t entriesMarked = GC.entriesMarked;
    int64_t valuesTraced = GC.valuesTraced;
    SavedQueues saved;
    ++GC.cycle;
    GC.generationLimit = GC_GENERATION_COUNT;
    std::vector<uint32_t> bitmap(static_cast<size_t>(GC.bitmapWords > 0 ? GC.bitmapWords : 1));
    auto queue = [](CVObjectBase* object) {
        if (object != nullptr) object->QueueMark(true);
    };
    const GCPointerSet* oldest = GC_GetGeneration(GC_GENERATION_COUNT - 1)->rememberedSet;
    if (oldest != nullptr)
        for (auto& entry : *oldest) queue(entry.value);
    for (CVObjectBase* root : GC.engineRoots) queue(root);
    for (int32_t i = 0; i < GCRoots.count; ++i) queue(GCRoots.roots[i]);

    std::vector<Saved> visited;
    int32_t bits = static_cast<int32_t>(bitmap.size() * 32);
    for (int32_t i = 0; i < GC.markCount; ++i) {
        GCMarkEntry entry = GC.markStack[i];
        CVObjectBase* object = entry.object;
        if (entry.resumeAt > 0) {
            GC_MarkEntry(entry, bitmap.data(), bits);
            continue;
        }
        if (object->m_tableSlot < 0 || GC_GetTableObject(object->m_tableSlot) != object)
            Fail("a reachable object was freed", object, object->m_tableSlot);
        visited.push_back(Saved{object, object->m_markStamp, object->m_flags & ~OBJECT_FLAG_QUEUED});
        GC_MarkEntry(entry, bitmap.data(), bits);
    }
    GC.markProcessed = GC.markCount;
    GC_ResetMarkStack();
    for (const Saved& object : visited) {
        object.object->m_markStamp = object.markStamp;
        object.object->m_flags = object.flags;
    }
    saved.Restore();
    GC.cycle = cycle;
    GC.objectsTouched = touched;
    GC.arrayBytesTouched = bytes;
    GC.generationLimit = limit;
    GC.forceNext = forceNext;
    GC.entriesMarked = entriesMarked;
    GC.valuesTraced = valuesTraced;
}

} // namespace

void GC_ReadModes() {
    if (GC.modesRead) return;
    GC.modesRead = true;
    if (EnvironmentSwitch("KESTLE_GC_VERIFY")) GC.verify = true;
    if (EnvironmentSwitch("KESTLE_GC_TORTURE")) GC.torture = true;
}

void GC_SetVerifyMode(bool on) {
    GC_ReadModes();
    GC.verify = on;
}

void GC_SetTortureMode(bool on) {
    GC_ReadModes();
    GC.torture = on;
}

bool GC_IsVerifyMode() {
    GC_ReadModes();
    return GC.verify;
}

bool GC_IsTortureMode() {
    GC_ReadModes();
    return GC.torture;
}

void GC_VerifyCollection() {
    CheckTable();
    CheckReachable();
}
