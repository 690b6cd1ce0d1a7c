#pragma once

#include <cstdint>

#include "script/gc/pointer_set.h"
#include "script/values/value.h"

class CVObjectBase;

// The generational collector. Every script object lives in one object table, stamped with a
// generation from 0 (youngest) to 4 (oldest). A collection of generation g marks from that
// generation's remembered set (kept by the write barrier: the older objects that may hold objects
// of generations 0..g, and the objects of generation g that older arrays and engine objects were
// given), sweeps the slot range of generations 0..g and, from generation 2 up, packs the
// survivors towards the start of that range and promotes them. The per-frame step marks
// incrementally within a time budget and chooses the next generation from what the last
// collections found; while a collection of generation 2 or older marks, complete collections of
// generation 0 run between its slices (sharing its marks, and leaving its range to it) once
// enough objects were made since the last; full collections run at game end, at shut-down and on
// request. With the collector thread running, unreachable objects are handed to it in one batch
// per sweep instead of being freed on the main thread.

constexpr int32_t GC_GENERATION_COUNT = 5;

// One generation's bookkeeping.
struct GCGeneration {
    GCPointerSet* rememberedSet; // roots when this generation is collected
    CVObjectBase** rootList;     // extra roots of one collection
    int32_t rootCount;
    int32_t rootCapacity;
    int32_t listGeneration;
    int32_t lowestSlot;  // lowest table slot of an object of this generation; 0x7FFFFFFF when none
    int32_t highestSlot; // highest such slot; -1 when none
    int32_t lastCollectedAt; // the step counter when this generation was last collected; -1 never
    int32_t touchedBaseline;
    int32_t collectedBaseline;
    int32_t objectsTouched;   // objects marked by the last collection of this generation
    int32_t objectsCollected; // objects freed (or given their dispose call) by it
    float ratioBaseline;      // collected / touched at the baseline; 4096 at start
    int32_t ageBaseline;
    int32_t oldestRootAge; // largest age among this generation's remembered objects at its last start
    int32_t baselineGeneration;
    int64_t traversalTime; // microseconds of the last collection of this generation, all its steps
    // What the objects that the last collection of this generation or of an older one marked take:
    // a nominal GC_NOMINAL_OBJECT_BYTES each, and an array its items' storage besides.
    int64_t bytesTouched;
};

// What an object counts in `bytesTouched` whatever its kind; an array adds its items' storage.
constexpr int64_t GC_NOMINAL_OBJECT_BYTES = 128;

GCGeneration* GC_GetGeneration(int32_t generation);
void GCGeneration_AddSlot(GCGeneration* generation, int32_t slot);
// The remembered set; both do nothing for a null object.
void GCGeneration_Add(GCGeneration* generation, CVObjectBase* object);
void GCGeneration_Remove(GCGeneration* generation, CVObjectBase* object);
// Takes the object out of the remembered sets of generations 0 to its own. Code that frees an
// object directly (rather than leaving it to a collection) calls it first.
void GC_RemoveFromGenerations(CVObjectBase* object);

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
// Asks for the collector's notice (`ClearWeakRefs`, on the main thread) before the object is
// released, also when it has no weak references: for objects that leave engine tables as they die.
void GC_WantDeathNotice(CVObjectBase* object);

// Every store of an object or array reference into an object calls this with the container
// written (the top of the temporary root stack for value copies). An object stored into one that
// this collection has traced already, or into one made during it, is queued for marking. When the
// container is older, the younger collections must see the reference: a plain struct or instance
// (of at most some thousands of members) joins the remembered sets of the stored object's
// generation up to its own, and those collections mark what it holds when they run; any other
// container joins those above the stored object's generation, and the stored object joins its
// own generation's set, a root of its collections until an older one.
void GC_WriteBarrier(CVObjectBase* container, CVObjectBase* stored);

// Queues the object of an array, object or accessor value for marking.
void GC_MarkValue(const RValue* value);
// The same for a run of values (an array's items): a value of any other kind costs a test.
void GC_MarkValues(const RValue* values, int32_t count);

// The mark queue that `CVObjectBase::QueueMark` fills and a collection drains.
struct GCMarkEntry {
    CVObjectBase* object;
    uint8_t unused;
    uint8_t force;
    // Above 0: the marked array's items go on from this index. A long array is marked a stretch
    // at a time, so that one array cannot hold a step past its budget.
    int32_t resumeAt;
};
void GC_PushMarkContinuation(CVObjectBase* array, int32_t resumeAt);
// Marks what one queue entry stands for.
void GC_MarkEntry(const GCMarkEntry& entry, uint32_t* bitmap, int32_t bitCount);
int32_t GC_GetMarkQueueCount();
const GCMarkEntry* GC_GetMarkQueueEntry(int32_t index);
void GC_ClearMarkQueue();
// An object freed while it waits on the grey queue of a cycle being marked in slices leaves it, so
// that no later slice reads it.
void GC_DropFromMarkQueue(CVObjectBase* object);
// The marking state that `Mark` reads: generation limit (5 outside a collection), the force-next
// flag and the count of objects touched.
int32_t GC_GetGenerationLimit();
bool GC_TakeForceNext();
void GC_SetForceNext(bool force);
void GC_CountTouched();
int32_t GC_GetObjectsTouched();
// Adds an array's item storage to what this collection found live.
void GC_CountTouchedBytes(int64_t bytes);
// The item storage of every array: what it grew (or, negative, shrank) by, and what it takes. Any
// thread (arrays are deleted on the collector thread).
void GC_CountArrayStorage(int64_t bytes);
int64_t GC_GetArrayStorageBytes();
void GC_PushMarkEntry(CVObjectBase* object, bool force);

// The main-thread free of one object: out of the remembered sets and the table, then freed, or for
// plain structs, accessor pairs and native properties, emptied and kept on their kind's recycling
// list.
void GC_FreeObject(CVObjectBase* object, bool keepMap);

// Collections ------------------------------------------------------------------------------------

// One step: -1 is the frame's incremental step on the scheduled generation; 0 to 4 a forced,
// complete collection of that generation (above 4 does nothing).
void GC_Collect(int32_t generation);
// A complete collection of every generation, even while the collector is disabled; nothing while
// full collections are blocked.
void GC_CollectFull();
// The same, even while full collections are blocked: when a package has gone, whatever its game
// made and nothing holds any more is freed at once (its class names point into the package).
void GC_CollectEverything();
// Shut-down: waits for the collector thread and forgets the global object, the global root
// container and the function prototype, so that the following full collection frees everything.
void GC_Finish();
// Shut-down: the schedule, every generation record and the checks of ptr values back to their
// start values.
void GC_Reset();

// The dispose list: objects whose "dispose" member is called, each once, at the points where the
// collector thread's work is taken back. Nothing in the engine fills it yet.
void GC_AddDisposeCallback(CVObjectBase* object);
void GC_RunDisposeCallbacks();

// Switches: `gc_enable`; `gc_collect` (a forced collection of generation 3 at the next step);
// "-headless" blocks full collections; the multithreaded switch takes effect at the next sweep.
void GC_SetEnabled(bool enabled);
bool GC_IsEnabled();
void GC_RequestCollect();
void GC_SetFullCollectionsBlocked(bool blocked);
void GC_SetMultithreaded(bool on);
bool GC_IsMultithreadedRequested();
bool GC_IsMultithreadedActive();
// The step's time budget in microseconds (100 by default; negative values become 0).
void GC_SetTargetFrameTime(int64_t microseconds);
int64_t GC_GetTargetFrameTime();

// Microseconds that steps and collections spent on the calling thread since the last take (the
// frame log reads it once a frame).
int64_t GC_TakeStepTime();

// The schedule, for the collector built-ins and tests.
bool GC_IsMarking();
// A collection of generation 2 or older whose mark has ended and whose sweep goes on over the
// next steps (each within the budget); the weak references of what it found dead are cleared.
bool GC_IsSweeping();
// The last part of such a split collection: the survivors of the collected range being packed
// towards its start, a slice per step.
bool GC_IsPacking();
// Packing's first part, in which the objects of the younger generations rise, a slice per step.
bool GC_IsRising();
bool GC_IsFinished();
// Whether the frame's step has anything to do, counting it as run when it has: false while no
// object was made since the last frame step, that step freed nothing and left nothing to take back
// from the collector thread, no collection is marking or sweeping, none is asked for and no
// checking mode collects at every step. A step then would only walk the same roots again.
bool GC_FrameStepNeeded();
int32_t GC_GetNextGeneration();
// Sets the generation the next step starts on (0 to 4; ignored while a collection is marking).
void GC_ScheduleGeneration(int32_t generation);
int32_t GC_GetLastGenerationCollected();
int32_t GC_GetStepCounter();
int32_t GC_GetCollectingGeneration();
// Pace. A marking step stops at the first look at the clock past its budget, or at which one more
// interval as long as the last would pass it; it looks once per
// GC_MARK_CHECK_INTERVAL units of work (an object marked is a unit, and so are eight values
// traced, 128 bytes), and does at least that much. The pace is the marks a step would need to
// keep up with allocation (three times what the program makes per step); what a step falls short
// of it is the debt, which carries from step to step until the collection ends. Only when the live
// count would pass its limit (half as much again as at the collection's start, and at least
// GC_LIVE_HEADROOM more), or the arrays' items grew since the collection began by a quarter of
// what was last found live in its generations (and by at least 8 MB), does a
// step mark ahead, for GC_EARLY_SLICE microseconds whatever the budget, and only when either would
// pass twice that growth does a step finish the marking at once, saying each on the error console
// once a collection; the same limits hold while its sweep and packing go on over the following
// steps, which then sweep ahead, or finish at once. A young collection run between an older
// collection's slices comes out of the same budget: the slice gets what is left, and when nothing
// is left the young collection takes its place (a slice missed adds its pace to the debt), though
// never in two steps running.
constexpr int32_t GC_MARK_CHECK_INTERVAL = 256;
constexpr int32_t GC_LIVE_HEADROOM = 1 << 17;
constexpr int64_t GC_EARLY_SLICE = 1000;
int32_t GC_GetMarkPace();
// The pace starts again from nothing, as in a new program: the growth it follows is forgotten
// (tests that measure the pace start from it, whatever ran before them).
void GC_ForgetPace();
int64_t GC_GetMarkDebt();
// Whether the last step's young collection took the place of the older collection's slice.
bool GC_DidYoungTakeTheSlice();
// The work marking has done since the program began, in the units above (tests drive a clock
// by it).
int64_t GC_GetMarkWork();

// What `gc_get_stats` reports.
struct GCStats {
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;
    int32_t collectionTime; // the collector thread's last loop, microseconds
    int32_t gcFrame;
    int32_t generationCollected;
    int32_t numGenerations;
    int32_t objectsInGeneration[GC_GENERATION_COUNT];
};
void GC_GetStats(GCStats* stats);

// Objects that engine subsystems hold for the current room (the layer system's proxy, the camera
// manager's object, the debugger's held object): marked as roots of every collection while set.
constexpr int32_t GC_ENGINE_ROOT_COUNT = 3;
void GC_SetEngineRoot(int32_t index, CVObjectBase* object);

// The clock the step's budget is measured on; null restores the engine clock.
using GCClock = int64_t (*)();
void GC_SetClock(GCClock clock);

// Checking modes. Verification: after every completed collection, everything reachable from the
// roots is marked again across all generations and must still be in the object table, and the
// table's own bookkeeping must hold; a failure is reported and aborts. Torture: every step is a
// complete collection, each of the next generation in turn. Both start from the environment
// variables KESTLE_GC_VERIFY and KESTLE_GC_TORTURE (set to 1).
void GC_SetVerifyMode(bool on);
void GC_SetTortureMode(bool on);
bool GC_IsVerifyMode();
bool GC_IsTortureMode();
