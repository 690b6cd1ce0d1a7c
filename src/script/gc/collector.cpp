#include "script/gc/collector.h"

#include "foundation/memory_manager.h"
#include "script/gc/object_base.h"

namespace {

GCGeneration g_generations[GC_GENERATION_COUNT] = {
    {0, 0x7FFFFFFF, -1}, {1, 0x7FFFFFFF, -1}, {2, 0x7FFFFFFF, -1}, {3, 0x7FFFFFFF, -1}, {4, 0x7FFFFFFF, -1},
};

uint32_t g_cycle = 1;
int32_t g_allocGeneration = 0;
int32_t g_generationLimit = GC_GENERATION_COUNT;
bool g_forceNext = false;
int32_t g_objectsTouched = 0;

GCMarkEntry* g_markQueue = nullptr;
int32_t g_markCount = 0;
int32_t g_markCapacity = 0;

} // namespace

GCGeneration* GC_GetGeneration(int32_t generation) { return &g_generations[generation]; }

void GCGeneration_AddSlot(GCGeneration* generation, int32_t slot) {
    if (slot < generation->lowestSlot) generation->lowestSlot = slot;
    if (slot > generation->highestSlot) generation->highestSlot = slot;
}

bool GC_IsCollectorOn() { return true; }
uint32_t GC_GetCycle() { return g_cycle; }
int32_t GC_GetAllocGeneration() { return g_allocGeneration; }
void GC_SetAllocGeneration(int32_t generation) { g_allocGeneration = generation; }

void GC_EnterNewObject(CVObjectBase* object, int32_t objectKind) {
    object->m_tableSlot = GC_AddToObjectTable(object);
    object->m_generation = GC_GetAllocGeneration();
    GCGeneration_AddSlot(GC_GetGeneration(object->m_generation), object->m_tableSlot);
    object->m_kind = objectKind;
}

void GC_WriteBarrier(CVObjectBase* container, CVObjectBase* stored) {
    if (container == nullptr || stored == nullptr || !GC_IsCollectorOn()) return;
    // No collection runs yet, so no object is traced and no generation is older than another's
    // view of it: there is nothing to remember.
}

void GC_MarkValue(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    if ((kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr)
        value->obj->QueueMark(false);
}

void GC_PushMarkEntry(CVObjectBase* object, bool force) {
    if (g_markCount == g_markCapacity) {
        int32_t capacity = g_markCapacity == 0 ? 1 : g_markCapacity * 2;
        auto* grown = static_cast<GCMarkEntry*>(
            MEMORY_REALLOC(g_markQueue, static_cast<size_t>(capacity) * sizeof(GCMarkEntry)));
        if (grown == nullptr) return;
        g_markQueue = grown;
        g_markCapacity = capacity;
    }
    g_markQueue[g_markCount++] = GCMarkEntry{object, 0, static_cast<uint8_t>(force ? 1 : 0)};
}

int32_t GC_GetMarkQueueCount() { return g_markCount; }
const GCMarkEntry* GC_GetMarkQueueEntry(int32_t index) { return &g_markQueue[index]; }

void GC_ClearMarkQueue() {
    for (int32_t i = 0; i < g_markCount; ++i) g_markQueue[i].object->m_flags &= ~OBJECT_FLAG_QUEUED;
    g_markCount = 0;
}

int32_t GC_GetGenerationLimit() { return g_generationLimit; }

bool GC_TakeForceNext() {
    bool force = g_forceNext;
    g_forceNext = false;
    return force;
}

void GC_SetForceNext(bool force) { g_forceNext = force; }
void GC_CountTouched() { ++g_objectsTouched; }
int32_t GC_GetObjectsTouched() { return g_objectsTouched; }
