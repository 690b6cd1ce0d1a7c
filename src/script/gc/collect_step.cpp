// The per-frame step and its schedule (which generation the next collection takes), full
// collections, the dispose list, shut-down, and the statistics the collector built-ins read.
#include <algorithm>

#include "foundation/run/timing.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/object_base.h"
#include "script/gc/object_container.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"

namespace {

constexpr float kSurvivorGrowthLimit = 2.0f;
constexpr int32_t kSmallTouchedCount = 200;
constexpr int64_t kSmallTime = 500;
constexpr float kCollectRatioLimit = 4.0f;
constexpr float kRatioChangeLimit = 0.5f;
constexpr float kRatioDecay = 1.1f;
constexpr float kTimeRatioLimit = 2.0f;
constexpr int32_t kRememberedSetMinimum = 16;

CVObjectBase** g_disposeList = nullptr;
int32_t g_disposeCount = 0;
int32_t g_disposeCapacity = 0;

void ShrinkRememberedSets(int32_t below) {
    for (int32_t k = 0; k < below; ++k) {
        GCPointerSet* set = GC_GetGeneration(k)->rememberedSet;
        if (set == nullptr) continue;
        if (set->Size() > kRememberedSetMinimum && set->Count() * 16 < set->Size())
            PointerSet_Shrink(&GC_GetGeneration(k)->rememberedSet, kRememberedSetMinimum);
    }
}

// Live bytes in the generations a collection takes past which it calls for the next older one,
// whatever the next older one's last collection found.
constexpr int64_t kEscalateBytes = 4 << 20;

// Whether the collection of generation c just finished calls for the next older one. Besides the
// counts and times below, bytes: when what it found live in its generations takes more than all
// that the last collection taking the next older one found live (and more than kEscalateBytes).
// Objects that older ones keep as roots of younger collections (a large array a global gets and
// drops each step) survive younger collections however few they are, and only an older collection
// frees them; garbage that dies young does not count, so a game making much of it over a large old
// generation is not driven into older collections it does not need.
bool ShouldEscalate(int32_t c) {
    GCGeneration* record = GC_GetGeneration(c);
    // (A step never schedules the oldest generation, which the bytes would ask for each time.)
    if (c + 1 < GC_GENERATION_COUNT - 1 &&
        record->bytesTouched > std::max(kEscalateBytes, GC_GetGeneration(c + 1)->bytesTouched))
        return true;
    if (record->touchedBaseline == 0) return false;
    if (record->objectsTouched <= kSmallTouchedCount && record->traversalTime <= kSmallTime) return false;
    int32_t divisor = record->touchedBaseline - record->collectedBaseline;
    float survivorGrowth = divisor > 0 ? static_cast<float>(record->objectsTouched - record->objectsCollected) /
                                             static_cast<float>(divisor)
                                       : 0.0f;
    if (survivorGrowth > kSurvivorGrowthLimit) return true;
    if (c < 3 && record->objectsTouched > 0) {
        float baseline = record->ratioBaseline;
        if (baseline == 0.0f) return true;
        if (baseline > 0.0f) {
            float ratio = static_cast<float>(record->objectsCollected) / static_cast<float>(record->objectsTouched);
            record->ratioBaseline = baseline * kRatioDecay;
            if (ratio < kCollectRatioLimit && ratio / baseline < kRatioChangeLimit) return true;
        }
    }
    if (c == 1 || c == 2) {
        int64_t younger = GC_GetGeneration(c - 1)->traversalTime;
        if (younger > 0) {
            auto ratio = static_cast<float>(static_cast<double>(record->traversalTime) / static_cast<double>(younger));
            if (ratio > kTimeRatioLimit) return true;
        }
    }
    return false;
}

// Whether the collection of generation c just finished leaves generation 1 holding more objects
// that no marking judged than it found live: what the game made while it marked and swept rose
// with its survivors. Garbage among them (a game's every frame while the collection ran) is freed
// only by a collection of generation 1 or older, which the young collections, finding little live,
// never call for.
bool LeftUnjudgedObjects(int32_t c) {
    return c >= 2 && GC.risenUnjudged > GC_GetGeneration(c)->objectsTouched;
}

void ScheduleNext(int32_t c) {
    GC.lastCollected = c;
    if (!ShouldEscalate(c)) {
        GC.nextGeneration = LeftUnjudgedObjects(c) ? 1 : 0;
    } else {
        // A step never schedules the oldest generation: only full collections take it.
        GC.nextGeneration = c + 1;
        if (GC.nextGeneration >= GC_GENERATION_COUNT - 1) {
            GC.nextGeneration = GC_GENERATION_COUNT - 2;
            GCGeneration* oldest = GC_GetGeneration(GC.nextGeneration);
            oldest->touchedBaseline = oldest->objectsTouched;
        }
    }
    ++GC.stepCounter;
}

void RaisePendingError() {
    if (!GC.pendingError) return;
    std::exception_ptr error = GC.pendingError;
    GC.pendingError = nullptr;
    std::rethrow_exception(error);
}

// Waits for the collector thread's batch and takes back what it left.
void TakeBackThreadWork() {
    GC_WaitForThread();
    GC_RunDisposeCallbacks();
    GC_ProcessFreeLists();
}

void ResetGeneration(GCGeneration* record) {
    if (record->rememberedSet != nullptr) record->rememberedSet->Clear();
    record->lowestSlot = 0x7FFFFFFF;
    record->highestSlot = -1;
    record->lastCollectedAt = -1;
    record->touchedBaseline = 0;
    record->objectsTouched = 0;
    record->bytesTouched = 0;
    record->ratioBaseline = 4096.0f;
    record->ageBaseline = 0;
    record->oldestRootAge = 0;
    record->baselineGeneration = 0;
    record->rootCount = 0;
}

// Adds the time of one call of GC_Collect to the step time, however the call ends.
struct StepTimer {
    int64_t start = Timing_Time();
    ~StepTimer() { GC.stepTime += Timing_Time() - start; }
};

} // namespace

void GC_Collect(int32_t request) {
    StepTimer timer;
    GC_ReadModes();
    GC_PublishFrameRate();
    GC.finished = false;
    GC.youngTookPreviousSlice = GC.youngTookSlice;
    GC.youngTookSlice = false;
    if (!GC_IsCollectorOn()) return;
    if (!GC.enabled && !GC.collectRequest) return;
    bool forced = GC.collectRequest || request >= 0;
    if (GC.torture && !forced) {
        // Every step collects completely, each generation below the oldest in turn.
        forced = true;
        request = GC.tortureNext;
        GC.tortureNext = (GC.tortureNext + 1) % (GC_GENERATION_COUNT - 1);
    }
    if (GC.sweeping) {
        // The split sweep of an older generation goes on; a forced step finishes it first.
        int32_t requested = GC.nextGeneration;
        if (GC_ContinueSweep(forced) == GCRunResult::Finished) {
            ScheduleNext(GC.collecting);
            if (GC.collectRequest) GC.nextGeneration = requested;
        }
        if (!forced) {
            RaisePendingError();
            return;
        }
    }
    if (forced && GC.marking) GC_EndMarking();
    GC.collectRequest = false;
    if (!GC.marking) {
        int32_t g = request >= 0 ? request : GC.nextGeneration;
        // A generation past the oldest collects nothing and leaves the schedule as it was.
        if (g >= GC_GENERATION_COUNT) return;
        GC.nextGeneration = g;
        ShrinkRememberedSets(g);
    }
    if (GC_CollectGeneration(GC.nextGeneration, forced) != GCRunResult::Finished) return;
    ScheduleNext(GC.collecting);
    RaisePendingError();
}

void GC_CollectFull() {
    if (GC.fullBlocked) return;
    GC_CollectEverything();
}

void GC_CollectEverything() {
    if (!GC_IsCollectorOn()) return;
    bool wasEnabled = GC.enabled;
    GC.enabled = true;
    try {
        GC_Collect(GC_GENERATION_COUNT - 1);
    } catch (...) {
        GC.enabled = wasEnabled;
        throw;
    }
    if (GC.multithreadActive) TakeBackThreadWork();
    GC.enabled = wasEnabled;
}

void GC_RequestCollect() {
    GC.collectRequest = true;
    GC.nextGeneration = 3;
}

void GC_AddDisposeCallback(CVObjectBase* object) {
    if (object == nullptr) return;
    if (!GC_GrowDoubling(&g_disposeList, &g_disposeCapacity, g_disposeCount)) return;
    g_disposeList[g_disposeCount++] = object;
}

void GC_RunDisposeCallbacks() {
    if (g_disposeCount == 0) return;
    int32_t id = Variable_FindId("dispose");
    // Taken off the list first: a routine may add to it, and one that raises must not run twice.
    int32_t count = g_disposeCount;
    g_disposeCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        CVObjectBase* object = g_disposeList[i];
        object->m_flags |= OBJECT_FLAG_DISPOSED;
        const RValue* member = id >= 0 ? object->LookupMapSlot(id) : nullptr;
        if (member == nullptr) continue;
        RValue routine = *member; // borrowed: the routine may rewrite its own slot
        RValue result;
        RValue_InitUndefined(&result);
        GCRootScope root(object);
        CallIfScriptRef(object, &result, &routine, 0, nullptr);
        RValue_SetUndefined(&result);
    }
}

void GC_Finish() {
    GC_ContinueSweep(true);
    if (GC.multithreadActive) TakeBackThreadWork();
    GC_RemoveFromGenerations(GlobalObject);
    Run_SetGlobalObject(nullptr);
    GC_SetGlobalRootContainer(nullptr);
}

void GC_Reset() {
    GC_ContinueSweep(true);
    TakeBackThreadWork();
    if (GC.marking) GC_EndMarking();
    GC.nextGeneration = 0;
    GC.stepCounter = 0;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) ResetGeneration(GC_GetGeneration(g));
    ScriptPointers_Reset();
}

int64_t GC_TakeStepTime() {
    int64_t time = GC.stepTime;
    GC.stepTime = 0;
    return time;
}

void GC_GetStats(GCStats* stats) {
    *stats = GCStats{};
    int32_t g = GC.lastCollected;
    if (GC.finished && g >= 0 && g < GC_GENERATION_COUNT) {
        const GCGeneration* record = GC_GetGeneration(g);
        stats->objectsTouched = record->objectsTouched;
        stats->objectsCollected = record->objectsCollected;
        stats->traversalTime = record->traversalTime;
    }
    stats->collectionTime = GC_GetThreadCollectionTime();
    stats->gcFrame = GC.stepCounter;
    stats->generationCollected = g;
    stats->numGenerations = GC_GENERATION_COUNT;
    for (int32_t slot = 0; slot < GCTable.capacity; ++slot) {
        const CVObjectBase* object = GCTable.entries[slot];
        if (object != nullptr && object->m_generation >= 0 && object->m_generation < GC_GENERATION_COUNT)
            ++stats->objectsInGeneration[object->m_generation];
    }
}
