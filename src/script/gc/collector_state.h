#pragma once

// The collector's own state, shared by its files (the table, the step, the sweep, the thread and
// the checks). Nothing outside src/script/gc/ includes this.

#include <algorithm>
#include <cstdint>
#include <exception>

#include "script/gc/collector.h"
#include "script/gc/object_base.h"

class CVObjectBase;

struct GCObjectTable {
    CVObjectBase** entries = nullptr;
    // Each entry's generation, kept beside the entries so that packing a range reads the objects
    // that move or rise and no others.
    uint8_t* generations = nullptr;
    // Each entry's slot flags (below), so that a sweep frees most dead objects without reading them.
    uint8_t* slotFlags = nullptr;
    // A bit per slot for each of the two youngest generations: a young sweep finds its objects
    // from these and the mark bits alone, whatever else its range holds.
    uint32_t* youngBits[2] = {nullptr, nullptr};
    int32_t capacity = 0;
    int32_t liveCount = 0;
    int32_t scanHint = 0;
    int32_t* freeSlots = nullptr;
    int32_t freeCount = 0;
    int32_t sweepLo = 0; // the sweep range of a collection that is marking; 0 and 0 otherwise
    int32_t sweepHi = 0;
    // New objects may take slots inside the sweep range (GCTable_LetNewObjectsIn).
    bool newObjectsInRange = false;
    // The range new objects stay out of: the sweep range, or 0 and 0 while they may take its
    // slots (kept apart from the flag, so that finding a slot reads two bounds and no more).
    int32_t reservedLo = 0;
    int32_t reservedHi = 0;
};
extern GCObjectTable GCTable;

// Slot flags. Each is set when it may hold and only cleared when the object leaves the table, so a
// clear flag is a promise and a set one a hint.
// The object may be in a remembered set.
constexpr uint8_t GC_SLOT_REMEMBERED = 1;
// Dying needs the object's own `ClearWeakRefs` on the main thread: it has had weak references, or
// it is of a kind whose clearing does more (instances leave their lists, weak references their
// target's list).
constexpr uint8_t GC_SLOT_CLEAR_ON_MAIN = 2;
// The object is always freed on the main thread (method values).
constexpr uint8_t GC_SLOT_FREE_ON_MAIN = 4;

inline void GCTable_FlagSlot(int32_t slot, uint8_t flag) {
    if (slot >= 0 && slot < GCTable.capacity) GCTable.slotFlags[slot] |= flag;
}
// The entry's generation, in the side array and the young bits.
void GCTable_SetGeneration(int32_t slot, int32_t generation);
inline bool GCTable_YoungBit(int32_t generation, int32_t slot) {
    return (GCTable.youngBits[generation][slot >> 5] & (1u << (slot & 31))) != 0;
}
// Takes an object out of the table by its slot alone, without reading or writing the object: the
// collector thread gives the object its "no slot" marks when it frees it.
void GCTable_ReleaseSlot(int32_t slot);
// The same for the slots of one bitmap word whose flags are clear: `base` a multiple of 32, `bits`
// the slots to release.
void GCTable_ReleaseSlots(int32_t base, uint32_t bits);

// The slots freed while one lives leave the stack of free slots when it ends, so that only the
// scan hint finds them. (Taking them off at the end, rather than a flag that each release reads,
// costs the releases nothing.)
struct GCUnlistedFrees {
    const int32_t listed = GCTable.freeCount;
    GCUnlistedFrees() = default;
    ~GCUnlistedFrees() { GCTable.freeCount = std::min(GCTable.freeCount, listed); }
    GCUnlistedFrees(const GCUnlistedFrees&) = delete;
    GCUnlistedFrees& operator=(const GCUnlistedFrees&) = delete;
};

// Moves the object at `from` into the empty entry `to` (compaction).
void GCTable_Move(int32_t from, int32_t to);
// Forgets the stack of freed slots (compaction leaves it stale).
void GCTable_ClearFreeSlots();
// Narrows the slot range of generation 0 or 1 to the objects of that generation the table holds
// now, from its young bits.
void GCTable_NarrowYoungRange(int32_t generation);
// Sets the range new objects stay out of: that of the collection, which neither sweeps nor traces
// them.
void GCTable_SetSweepRange(int32_t lo, int32_t hi);
// Until the range is set again, new objects may take the free slots inside it too: they are born
// marked (GC_EnterNewObject). For the marking of a young collection, whose marks nothing shares, and
// for a split sweep (packing keeps its range to itself).
void GCTable_LetNewObjectsIn();

// A stack of grey entries.
struct GCGreyStack {
    GCMarkEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct GCState {
    bool enabled = true;
    bool collectRequest = false;
    bool fullBlocked = false;
    bool multithreadRequested = true;
    bool multithreadActive = true;
    bool finished = false;
    bool marking = false;
    bool sweeping = false;          // a split sweep is under way (see GC_ContinueSweep)
    bool sweepMultithreaded = false;
    int32_t sweepCursor = 0;        // the next slot the split sweep looks at
    bool packing = false;           // the split sweep has reached packing (see StartPacking)
    bool youngDuringSweep = true;   // young collections may run between the split sweep's slices
    // Packing's first part: the objects of the younger generations rise one, a slice at a time
    // from `riseSlot` to `packEnd`; those of generation `riseBelow` and above stay.
    bool rising = false;
    int32_t riseSlot = 0;
    int32_t riseBelow = 0;
    int32_t packSlot = 0;           // the next slot packing looks at
    int32_t packEnd = -1;           // the last slot of the range packed
    int32_t packCursor = -1;        // the last slot packed objects fill
    bool forceNext = false;
    bool verify = false;
    bool torture = false;
    bool modesRead = false; // the checking modes were taken from the environment
    int32_t collecting = 0;
    int32_t nextGeneration = 0;
    int32_t lastCollected = 0;
    int32_t stepCounter = 0;
    uint32_t cycle = 1;
    int32_t generationLimit = GC_GENERATION_COUNT;
    int32_t objectsTouched = 0;
    int64_t arrayBytesTouched = 0; // the item storage of the arrays this collection marked
    int32_t markSteps = 0;         // the steps this collection's marking took so far
    int32_t allocGeneration = 0;
    int64_t budget = 100;
    int64_t stepTime = 0; // microseconds in GC_Collect since the last GC_TakeStepTime

    uint32_t* bitmap = nullptr;
    int32_t bitmapWords = 0;
    // The marks of a young collection run during an older collection's sweep or packing, kept apart
    // from the older collection's own, which its sweep still reads.
    uint32_t* sweepYoungBitmap = nullptr;
    int32_t sweepYoungBitmapWords = 0;

    GCMarkEntry* markStack = nullptr;
    int32_t markCount = 0;
    int32_t markCapacity = 0;
    int32_t markProcessed = 0;
    // While an older collection marks, the grey objects of generation 0 wait on these stacks
    // instead, so that a young collection run between its slices finds every one of them without
    // reading the older ones' queue. Those of the older collection's range wait on `youngGrey`;
    // those made since it began (outside its range, which it neither sweeps nor needs to trace:
    // every store into them passes the write barrier) on `bornGrey`: marking them is the young
    // collections' work, which the older one helps with but does not wait for.
    GCGreyStack youngGrey;
    GCGreyStack bornGrey;
    // The entries this collection's own slices took: from the young stack and the queue, and from
    // the born stack (see OlderTakesBorn).
    int64_t ownMarkedByOlder = 0;
    int64_t bornMarkedByOlder = 0;
    bool splitGrey = false;
    // Marking's work: entries marked and values traced, since the program began (the clock is read
    // once per GC_MARK_CHECK_INTERVAL of it).
    int64_t entriesMarked = 0;
    int64_t valuesTraced = 0;
    // The marks this collection's steps fell short of its pace by, carried from step to step.
    int64_t markDebt = 0;
    // The live counts past which this collection's marking goes ahead of the budget and is
    // finished at once, and whether it did either.
    int32_t liveLimit = 0x7FFFFFFF;
    int32_t hardLiveLimit = 0x7FFFFFFF;
    // The same in the bytes of the arrays' items: what they took when the collection began, and
    // the growth past which it marks ahead (twice that: finished at once).
    int64_t arrayBytesAtStart = 0;
    int64_t bytesHeadroom = INT64_MAX;
    bool markedAhead = false;
    bool finishedEarly = false;
    // Objects entered in the table since the last young collection.
    int32_t bornSinceYoung = 0;
    // Objects entered in the table since the collector started, and how many had been when a
    // frame's step last ran (-1: none has).
    int64_t objectsMade = 0;
    int64_t objectsMadeAtFrameStep = -1;
    // Objects entered when this collection began, and of those entered since, how many rise with
    // its survivors at packing: no marking judged them.
    int64_t objectsMadeAtStart = 0;
    int64_t risenUnjudged = 0;
    // This step's young collection spent its budget and took the older collection's slice; the
    // last step's did (this step then does its slice whatever its young collection costs).
    bool youngTookSlice = false;
    bool youngTookPreviousSlice = false;

    int32_t previousLiveCount = -1;
    float smoothedGrowth = 0.0f;
    int32_t markPace = 0;
    uint32_t collectionRootAge = 0; // oldest root age found at the start of this collection
    int32_t tortureNext = 0;        // the generation a torture-mode step takes next

    CVObjectBase* engineRoots[GC_ENGINE_ROOT_COUNT] = {};
    // The first error a "dispose" member raised during a sweep, raised once the step is over.
    std::exception_ptr pendingError;
    GCClock clock = nullptr;
};
extern GCState GC;

// An object's generation as the write barrier and the remembered sets take it: while packing's
// objects rise, one that will rise already counts as risen.
inline int32_t GC_RisenGeneration(const CVObjectBase* object) {
    int32_t generation = object->m_generation;
    if (!GC.rising) [[likely]]
        return generation;
    int32_t slot = object->m_tableSlot;
    return generation < GC.riseBelow && slot >= GC.riseSlot && slot <= GC.packEnd ? generation + 1 : generation;
}

int64_t GC_Now();
// The mark stack back to empty; queued entries lose their queued flag.
void GC_ResetMarkStack();
// The same for the grey objects made since the older collection began, which its marking leaves
// to the young collections between its slices: once it ends they leave the stack.
void GC_DropBornGrey();
// A marking ended, finished or abandoned: no grey objects born since it began, no split grey
// stack, no sweep range, every generation open to the next collection.
void GC_EndMarking();
inline int64_t GC_MarkWork() { return GC.entriesMarked + GC.valuesTraced / 8; }

// One collection (or one incremental part of it) of generation g.
enum class GCRunResult { Nothing, StillMarking, StillSweeping, Abandoned, Finished };
GCRunResult GC_CollectGeneration(int32_t generation, bool forced);
// Goes on with a split sweep for one step's budget, or to its end when forced.
GCRunResult GC_ContinueSweep(bool forced);

// The main-thread free as the sweep does it: the object has left the remembered sets already. The
// sweep calls the "dispose" members itself, before it frees anything (`callDispose` false).
void GC_FreeUnlisted(CVObjectBase* object, bool keepMap, bool callDispose);
// A plain struct's own "dispose" member runs when the struct is freed: only plain structs without
// inline values have it called.
inline bool GC_HasDisposeMember(const CVObjectBase* object) {
    // Without a property map there is no member to call (the usual case: "Locals" objects).
    return object->m_kind == OBJECT_KIND_STRUCT && object->m_inlineValues == nullptr &&
           object->m_propertyMap != nullptr;
}
// Calls the member "dispose" with the object as self when it is a callable value; false when the
// object has no such member.
bool GC_CallDisposeMember(CVObjectBase* object);

// The verification of a completed collection (the verification mode).
void GC_VerifyCollection();
// Takes the checking modes from the environment once.
void GC_ReadModes();
