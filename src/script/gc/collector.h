#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// The collector's side of object life that objects need from the day they exist: the object
// table, generations and their slot ranges, the cycle counter, the write barrier, the mark queue
// that each class's `Mark` feeds, and the main-thread free path. Collections themselves (the
// incremental step, sweep, compaction and escalation) are not run yet: until they are, objects
// that nothing reaches are simply kept.

constexpr int32_t GC_GENERATION_COUNT = 5;

// One generation's bookkeeping. Its remembered set and statistics join it with the collections.
struct GCGeneration {
    int32_t listGeneration;
    int32_t lowestSlot;  // lowest table slot of an object of this generation; 0x7FFFFFFF when none
    int32_t highestSlot; // highest such slot; -1 when none
};

GCGeneration* GC_GetGeneration(int32_t generation);
void GCGeneration_AddSlot(GCGeneration* generation, int32_t slot);

// Always on in this engine; the root stack and the write barrier do nothing while it is off.
bool GC_IsCollectorOn();
// The collection-cycle counter: starts at 1 and rises once per collection. Mark stamps and birth
// cycles are values of it.
uint32_t GC_GetCycle();
// Generation given to new objects: 0, or 4 while the package loader builds what the game keeps.
int32_t GC_GetAllocGeneration();
void GC_SetAllocGeneration(int32_t generation);

// Enters an object in the object table and returns its slot.
int32_t GC_AddToObjectTable(CVObjectBase* object);
// Takes an object out of the table (its slot becomes -1 and its generation 0).
void GC_RemoveFromObjectTable(CVObjectBase* object);
CVObjectBase* GC_GetTableObject(int32_t slot);
int32_t GC_GetTableCapacity();
int32_t GC_GetLiveObjectCount();

// Table entry, generation stamp, slot range and kind: what every constructor of the object family
// and `CreateObjectOfKind` do once the record exists.
void GC_EnterNewObject(CVObjectBase* object, int32_t objectKind);

// Every store of an object or array reference into an object calls this with the container
// written (the top of the temporary root stack for value copies). It keeps the generations'
// remembered sets once collections run; nothing needs recording before then.
void GC_WriteBarrier(CVObjectBase* container, CVObjectBase* stored);

// Queues the object of an array, object or accessor value for marking.
void GC_MarkValue(const RValue* value);

// The mark queue that `CVObjectBase::QueueMark` fills and a collection drains.
struct GCMarkEntry {
    CVObjectBase* object;
    uint8_t unused;
    uint8_t force;
};
int32_t GC_GetMarkQueueCount();
const GCMarkEntry* GC_GetMarkQueueEntry(int32_t index);
void GC_ClearMarkQueue();
// The marking state that `Mark` reads: generation limit (5 outside a collection), the force-next
// flag and the count of objects touched.
int32_t GC_GetGenerationLimit();
bool GC_TakeForceNext();
void GC_SetForceNext(bool force);
void GC_CountTouched();
int32_t GC_GetObjectsTouched();
void GC_PushMarkEntry(CVObjectBase* object, bool force);

// The main-thread free of one object: out of the table, then freed, or for plain structs,
// accessor pairs and native properties, emptied and kept on their kind's recycling list.
void GC_FreeObject(CVObjectBase* object, bool keepMap);
