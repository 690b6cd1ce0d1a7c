// One collection of a generation: the incremental mark, the dispose pass, the sweep, the promotion
// of remembered sets, compaction with promotion, the young collections between an older one's
// slices (marking, sweep and packing), and the generation's statistics.
#include <algorithm>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/deferred_release_list.h"
#include "script/gc/gc_thread.h"
#include "script/gc/grow_doubling.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"

namespace {

constexpr float kGrowthFactor = 3.0f;
constexpr float kGrowthSmoothing = 0.02f;

// The live count when this call started: the sweep stops once it has seen that many objects.
int64_t g_liveAtCallStart = 0;

// Arrays that a main-thread sweep frees wait here until the sweep ends: an object freed later in
// the same sweep may still drop its reference to one of them.
DeferredReleaseList g_sweptArrays = {};

bool Marked(int32_t slot) { return (GC.bitmap[slot >> 5] & (1u << (slot & 31))) != 0; }

// One bit per table slot. A new collection clears the words of its sweep range, the only ones
// the sweep reads; a resumed one clears only the words the table's growth added.
void PrepareBitmap(bool starting, int32_t lo, int32_t hi) {
    int32_t words = (GCTable.capacity + 31) / 32;
    if (words != GC.bitmapWords) {
        auto* grown = static_cast<uint32_t*>(MEMORY_REALLOC(GC.bitmap, static_cast<size_t>(words) * sizeof(uint32_t)));
        if (grown == nullptr) return;
        if (!starting && words > GC.bitmapWords)
            std::memset(grown + GC.bitmapWords, 0, static_cast<size_t>(words - GC.bitmapWords) * sizeof(uint32_t));
        GC.bitmap = grown;
        GC.bitmapWords = words;
        if (starting) std::memset(GC.bitmap, 0, static_cast<size_t>(words) * sizeof(uint32_t));
        return;
    }
    if (starting && hi > lo) {
        int32_t first = lo >> 5;
        int32_t last = std::min(words, (hi + 31) >> 5);
        std::memset(GC.bitmap + first, 0, static_cast<size_t>(last - first) * sizeof(uint32_t));
    }
}

void SlotRange(int32_t g, int32_t* lo, int32_t* hi) {
    int32_t lowest = 0x7FFFFFFF;
    int32_t highest = -1;
    for (int32_t k = 0; k <= g; ++k) {
        lowest = std::min(lowest, GC_GetGeneration(k)->lowestSlot);
        highest = std::max(highest, GC_GetGeneration(k)->highestSlot);
    }
    if (highest < 0) {
        *lo = 0;
        *hi = 0;
        return;
    }
    *lo = lowest;
    *hi = highest + 1;
}

void QueueRoot(CVObjectBase* object) {
    if (object != nullptr) object->QueueMark(true);
}

// The growth of the arrays' items during a collection past which its marking finishes at once,
// whatever was last found live in its generations (half of that when more); half of it makes a
// step mark ahead. A big array takes many steps to mark (an item is an eighth of a unit), and a
// game that makes one each step would otherwise make several more before the collection that
// frees the first ends.
constexpr int64_t kArrayBytesHeadroom = 16 << 20;

void StartCollection(int32_t g) {
    ++GC.cycle;
    GC.collecting = g;
    GCGeneration* record = GC_GetGeneration(g);
    record->traversalTime = 0;
    int32_t lo = 0;
    int32_t hi = 0;
    SlotRange(g, &lo, &hi);
    GCTable_SetSweepRange(lo, hi);
    if (g <= 1) GCTable_LetNewObjectsIn();
    PrepareBitmap(true, lo, hi);
    GC_ResetMarkStack();
    GC.marking = true;
    GC.objectsMadeAtStart = GC.objectsMade;
    GC.risenUnjudged = 0;
    GC.ownMarkedByOlder = 0;
    GC.bornMarkedByOlder = 0;
    GC.objectsTouched = 0;
    GC.arrayBytesTouched = 0;
    GC.markSteps = 0;
    GC.markDebt = 0;
    GC.finishedEarly = false;
    GC.markedAhead = false;
    int32_t live = GCTable.liveCount;
    const int64_t headroom = std::max<int64_t>(live / 2, GC_LIVE_HEADROOM);
    GC.liveLimit = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{live} + headroom));
    GC.hardLiveLimit = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{live} + 2 * headroom));
    GC.arrayBytesAtStart = GC_GetArrayStorageBytes();
    GC.bytesHeadroom = std::max<int64_t>(record->bytesTouched / 4, kArrayBytesHeadroom) / 2;
    GC.generationLimit = g;
    GC.collectionRootAge = 0;
    // From generation 2 up a collection is long: young collections run between its slices.
    GC.splitGrey = g >= 2;
    if (record->rememberedSet != nullptr) {
        for (auto& entry : *record->rememberedSet) {
            CVObjectBase* object = entry.value;
            if (object->m_generation == g)
                GC.collectionRootAge = std::max(GC.collectionRootAge, GC.cycle - object->m_birthCycle);
            object->QueueMark(true);
        }
    }
    // The engine's room-held objects.
    record->rootCount = 0;
    for (CVObjectBase* root : GC.engineRoots) {
        if (root == nullptr) continue;
        if (!GC_GrowDoubling(&record->rootList, &record->rootCapacity, record->rootCount, 4)) break;
        record->rootList[record->rootCount++] = root;
        QueueRoot(root);
    }
}

// Objects that native code holds on the temporary root stack are roots too (the stack is empty
// between frames, so this only matters for a collection run from inside native code).
void QueueTemporaryRoots() {
    for (int32_t i = 0; i < GCRoots.count; ++i) QueueRoot(GCRoots.roots[i]);
}

// Whether the older collection's own marking takes a born grey object next: it marks them for the
// young collections between its slices, one for each of its own, and never more than it marked of
// its own. (Marking every one before it may end, it did not end while a game stored a new structure
// into a traced object each step that took more than a step to mark.)
bool OlderTakesBorn() { return GC.bornGrey.count > 0 && GC.bornMarkedByOlder < GC.ownMarkedByOlder; }

// Takes the next grey entry: the older collection's (a born one by the rule above, else the young
// stack's, then the queue's), or (`youngOnly`) the young stack's, then the born stack's; false when
// there is none.
bool NextGrey(GCMarkEntry* entry, bool youngOnly) {
    if (youngOnly ? GC.youngGrey.count == 0 && GC.bornGrey.count > 0 : OlderTakesBorn()) {
        *entry = GC.bornGrey.entries[--GC.bornGrey.count];
        if (!youngOnly) ++GC.bornMarkedByOlder;
        return true;
    }
    if (GC.youngGrey.count > 0) {
        *entry = GC.youngGrey.entries[--GC.youngGrey.count];
    } else if (!youngOnly && GC.markProcessed < GC.markCount) {
        *entry = GC.markStack[GC.markProcessed++];
    } else {
        return false;
    }
    if (!youngOnly) ++GC.ownMarkedByOlder;
    return true;
}

bool GreyLeft(bool youngOnly) {
    return GC.youngGrey.count > 0 ||
           (youngOnly ? GC.bornGrey.count > 0 : GC.markProcessed < GC.markCount || OlderTakesBorn());
}

// Drains the grey entries: the young stack and the queue, or (`youngOnly`) the young and born
// stacks, what they reach of the older collection's other generations joining its queue. Unforced, it
// looks at the clock after each GC_MARK_CHECK_INTERVAL of work (the first time after `firstLook`
// units) and stops at the first look past the deadline, or at which one more interval, as long as
// the slice's last one took, would pass it: a slice then ends inside its budget unless an interval
// takes longer than the one before it, and never overruns by more than one interval and one
// entry. Answers whether none is left.
bool DrainGrey(bool youngOnly, bool forced, int64_t deadline, int32_t firstLook = GC_MARK_CHECK_INTERVAL) {
    int32_t bits = GC.bitmapWords * 32;
    int64_t nextCheck = GC_MarkWork() + firstLook;
    int64_t lastLook = -1;
    GCMarkEntry entry{};
    while (NextGrey(&entry, youngOnly)) {
        GC_MarkEntry(entry, GC.bitmap, bits);
        ++GC.entriesMarked;
        if (forced || GC_MarkWork() < nextCheck) continue;
        if (!GreyLeft(youngOnly)) break;
        int64_t now = GC_Now();
        if (now > deadline || (lastLook >= 0 && now + (now - lastLook) > deadline)) return false;
        lastLook = now;
        nextCheck = GC_MarkWork() + GC_MARK_CHECK_INTERVAL;
    }
    return true;
}

bool MarkLoop(bool forced, int64_t deadline) { return DrainGrey(false, forced, deadline); }

// Marks the young and born grey objects and all that they reach of generation 0.
void DrainYoungGrey() { DrainGrey(true, true, 0); }

// Whether any object can have a "@@Dispose@@" member now: only while the game runs, and only once
// the name has an id. Saves the member lookup for every dead object of games that never use it.
bool DisposePossible() { return g_Run.GameRunning && Variable_FindId("@@Dispose@@") >= 0; }

// Calls the object's dispose routine when it has one; true when it did.
bool RunDispose(CVObjectBase* object) {
    RValue routine;
    RValue_InitUnset(&routine);
    object->GetDispose(&routine);
    if (RValue_Kind(&routine) == KIND_UNSET) return false;
    // Marked first, so that a routine that raises an error is not run again.
    object->m_flags |= OBJECT_FLAG_DISPOSED;
    RValue result;
    RValue_InitUndefined(&result);
    try {
        CallIfScriptRef(object, &result, &routine, 0, nullptr);
    } catch (...) {
        RValue_SetUndefined(&result);
        RValue_SetUndefined(&routine);
        throw;
    }
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&routine);
    return true;
}

// Every unreachable object of the collected generations that has a dispose routine gets it called,
// once; it then survives this collection.
bool DisposePass(int32_t g, int32_t lo, int32_t hi) {
    if (!DisposePossible()) return false;
    bool ran = false;
    for (int32_t slot = lo; slot < hi; ++slot) {
        if (Marked(slot)) continue;
        CVObjectBase* object = GCTable.entries[slot];
        if (object == nullptr || object->m_generation > g || (object->m_flags & OBJECT_FLAG_DISPOSED) != 0) continue;
        if (RunDispose(object)) ran = true;
    }
    return ran;
}

// Plain structs run their "dispose" member when they are freed. A main-thread sweep runs them all
// before it frees anything, so that no routine meets an object this sweep freed already. What a
// routine makes reachable again the write barrier queued (the sweep range is still set): it is
// marked here and the sweep keeps it. A routine that raises stops neither the others nor the
// collection; the first error is raised once the step is over.
void CallDisposeMembers(int32_t g, int32_t lo, int32_t hi) {
    if (Variable_FindId("dispose") < 0) return;
    for (int32_t slot = lo; slot < hi; ++slot) {
        if (Marked(slot)) continue;
        CVObjectBase* object = GCTable.entries[slot];
        if (object == nullptr || object->m_generation > g || !GC_HasDisposeMember(object)) continue;
        try {
            GC_CallDisposeMember(object);
        } catch (...) {
            if (!GC.pendingError) GC.pendingError = std::current_exception();
        }
    }
    if (GC.splitGrey) {
        DrainYoungGrey();
    } else {
        MarkLoop(true, 0);
    }
}

void FreeUnmarked(CVObjectBase* object, int32_t g, bool multithreaded, bool disposePossible) {
    if ((GCTable.slotFlags[object->m_tableSlot] & GC_SLOT_REMEMBERED) != 0)
        for (int32_t k = 0; k <= g; ++k) GCGeneration_Remove(GC_GetGeneration(k), object);
    if (!multithreaded && object->m_kind == OBJECT_KIND_ARRAY) {
        object->ClearWeakRefs();
        GC_RemoveFromObjectTable(object);
        object->FreeOnGCThread(false, &g_sweptArrays);
        return;
    }
    if (object->m_kind == OBJECT_KIND_METHOD || !multithreaded) {
        GC_FreeUnlisted(object, false, false);
        return;
    }
    if ((object->m_flags & OBJECT_FLAG_DISPOSED) == 0 && disposePossible && RunDispose(object)) return;
    object->ClearWeakRefs();
    GC_RemoveFromObjectTable(object);
    GC_AppendDeferredObject(object);
}

// The bits of the word at `base` (a multiple of 32) that stand for slots in [lo, hi).
uint32_t SlotsOfWord(int32_t base, int32_t lo, int32_t hi) {
    int32_t from = std::max(base, lo) - base;
    int32_t to = std::min(base + 32, hi) - base;
    return (to == 32 ? 0xFFFFFFFFu : (1u << to) - 1) & ~((1u << from) - 1);
}

// The bits of the word at `base` (a multiple of 32) whose slots have a flag set: the flag bytes
// are read eight at a time.
uint32_t FlaggedSlots(int32_t base) {
    const uint8_t* flags = GCTable.slotFlags + base;
    if (base + 32 > GCTable.capacity) {
        uint32_t bits = 0;
        for (int32_t i = 0; base + i < GCTable.capacity; ++i) bits |= (flags[i] != 0 ? 1u : 0u) << i;
        return bits;
    }
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t eight;
        std::memcpy(&eight, flags + 8 * k, sizeof eight);
        // The high bit of each byte that is not 0, then the eight high bits gathered into one byte.
        const uint64_t low = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t high = (((eight & low) + low) | eight) & ~low;
        bits |= static_cast<uint32_t>(((high >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return bits;
}

// The bits of the word at `base` that stand for objects of generations 0 to g (g at most 1).
uint32_t YoungWord(int32_t g, int32_t base) {
    return GCTable.youngBits[0][base >> 5] | (g == 1 ? GCTable.youngBits[1][base >> 5] : 0);
}

// Frees what this collection left unmarked in [lo, hi). An older generation's sweep stops once it
// has seen `liveLimit` objects, since nothing lies beyond them (a split sweep, over which the table
// changes, walks on); a young one finds its objects from the young bits, 32 slots a word.
// The bitmap says which slots died and the table's side arrays say their generation and whether
// they need more than their slot back: a dead object that is in no remembered set, has no weak
// references and no dispose routine to run is handed to the collector thread without being read.
// With `stoppedAt`, it also stops once it has freed `batch` objects and tells where it got to.
int32_t SweepSlots(int32_t g, int32_t lo, int32_t hi, bool multithreaded, int64_t liveLimit,
                   int32_t batch = INT32_MAX, int32_t* stoppedAt = nullptr) {
    bool disposePossible = DisposePossible();
    bool handOff = multithreaded && !disposePossible;
    int64_t seen = 0;
    int32_t collected = 0;
    // A young sweep in one go walks its range downwards, so that the slots it frees go on the
    // stack of free slots highest first and the lowest are taken again first: its objects keep to
    // the low end of the table. (Walked upwards, the slots that objects made high in the table
    // while an older collection kept its range to itself had held came back first, and the young
    // generation's range reached that high from then on.)
    const int32_t first = lo & ~31;
    const int32_t last = (hi - 1) & ~31;
    const bool downward = g <= 1 && stoppedAt == nullptr;
    const int32_t words = hi > lo ? (last - first) / 32 + 1 : 0;
    for (int32_t i = 0; i < words && seen < liveLimit; ++i) {
        const int32_t base = downward ? last - 32 * i : first + 32 * i;
        uint32_t word = GC.bitmap[base >> 5];
        uint32_t inRange = SlotsOfWord(base, lo, hi);
        uint32_t dead = ~word & inRange;
        if (g <= 1) {
            // Only the young objects of the range can die here, and their bits say where they are.
            dead &= YoungWord(g, base);
            // Those that need only their slot back (most of a frame's garbage) leave the table
            // and join the thread's batch a word at a time.
            // (A young bit stands for an object of that generation: the entry is there.)
            const uint32_t plainBits = handOff && dead != 0 && batch - collected >= 32 ? dead & ~FlaggedSlots(base) : 0;
            if (plainBits != 0) {
                CVObjectBase* plain[32];
                int32_t count = 0;
                for (uint32_t rest = plainBits; rest != 0; rest &= rest - 1)
                    plain[count++] = GCTable.entries[base + __builtin_ctz(rest)];
                GCTable_ReleaseSlots(base, plainBits);
                GC_AppendDeferredObjects(plain, count);
                collected += count;
                dead &= ~plainBits;
            }
        } else {
            seen += __builtin_popcount(word & inRange);
        }
        while (dead != 0) {
            int32_t slot = base + __builtin_ctz(dead);
            dead &= dead - 1;
            // Read afresh: a "dispose" routine run by a free may have grown the table.
            CVObjectBase* object = GCTable.entries[slot];
            if (object == nullptr) continue;
            if (g > 1) ++seen;
            if (GCTable.generations[slot] > g) continue;
            if (handOff && GCTable.slotFlags[slot] == 0) {
                GCTable_ReleaseSlot(slot);
                GC_AppendDeferredObject(object);
                if (++collected >= batch) {
                    *stoppedAt = slot + 1;
                    return collected;
                }
                continue;
            }
            if (object->m_tableSlot != slot) {
                ErrorConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->m_tableSlot, slot);
                object->m_tableSlot = slot;
            }
            FreeUnmarked(object, g, multithreaded, disposePossible);
            ++collected;
            if (collected >= batch) {
                *stoppedAt = slot + 1;
                return collected;
            }
        }
    }
    if (stoppedAt != nullptr) *stoppedAt = hi;
    return collected;
}

int32_t Sweep(int32_t g, int32_t lo, int32_t hi, bool multithreaded) {
    int32_t collected = SweepSlots(g, lo, hi, multithreaded, g_liveAtCallStart);
    DeferredRelease_Process(&g_sweptArrays);
    return collected;
}

// Whether none of the 32 slots from `base` (a multiple of 32) has the flag: their flag bytes are
// read eight at a time, so that the common case, no such slot, costs four loads.
bool NoSlotFlagged(int32_t base, uint8_t flag) {
    if (base + 32 > GCTable.capacity) return false;
    uint64_t any = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t eight;
        std::memcpy(&eight, GCTable.slotFlags + base + 8 * k, sizeof eight);
        any |= eight;
    }
    return (any & (0x0101010101010101ull * flag)) == 0;
}

// The weak references of every object this collection found dead let go of it now, in the frame
// whose mark ended, even when the sweep that frees the objects runs on over later frames. Answers
// how many objects of generation 0 in the range were found live.
int32_t ClearDeadWeakRefs(int32_t g, int32_t lo, int32_t hi) {
    int32_t youngLive = 0;
    for (int32_t base = lo & ~31; base < hi; base += 32) {
        const uint32_t inRange = SlotsOfWord(base, lo, hi);
        youngLive += __builtin_popcount(GC.bitmap[base >> 5] & inRange & GCTable.youngBits[0][base >> 5]);
        uint32_t dead = ~GC.bitmap[base >> 5] & inRange;
        if (g <= 1) dead &= YoungWord(g, base);
        if (dead == 0 || NoSlotFlagged(base, GC_SLOT_CLEAR_ON_MAIN)) continue;
        while (dead != 0) {
            int32_t slot = base + __builtin_ctz(dead);
            dead &= dead - 1;
            if ((GCTable.slotFlags[slot] & GC_SLOT_CLEAR_ON_MAIN) == 0) continue;
            CVObjectBase* object = GCTable.entries[slot];
            if (object == nullptr || GCTable.generations[slot] > g || object->m_weakRefCount == 0) continue;
            object->ClearWeakRefs();
        }
    }
    return youngLive;
}

// Slots a split sweep walks between looks at the clock.
constexpr int32_t kSweepChunk = 4096;
// A young range longer than this is swept in slices too (after an older collection the garbage of
// all its frames waits there).
constexpr int32_t kLongYoungRange = 32 * kSweepChunk;
// Slots packing walks between looks at the clock (a move writes to the object).
constexpr int32_t kPackChunk = 1024;

// The remembered objects of generation k are remembered by k + 1 once its objects have risen; so
// are the older objects remembered as holders of younger ones, while they stay older than k + 1
// (one that rises level with what it holds is no root of a younger collection).
void PromoteRememberedSets(int32_t g) {
    for (int32_t k = g - 2; k >= 0; --k) {
        GCGeneration* from = GC_GetGeneration(k);
        if (from->rememberedSet == nullptr || from->rememberedSet->Count() == 0) continue;
        GCGeneration* to = GC_GetGeneration(k + 1);
        for (auto& entry : *from->rememberedSet) {
            const int32_t generation = entry.value->m_generation;
            const int32_t risen = generation < g - 1 ? generation + 1 : generation;
            if (generation <= k || risen > k + 1) GCGeneration_Add(to, entry.value);
        }
        from->rememberedSet->Clear();
    }
}

// Packing: every object of the collected generations' range moves towards its start, in order,
// and the objects of the younger generations rise one; the generation ranges are rebuilt from the
// result. The objects rise first, over the range, and the moves follow. Both run in slices like
// the split sweep: while they go on, the range stays reserved (new objects go elsewhere, and add
// their slots to generation 0 as always), no other collection starts, and only the slots from the
// cursor on are still to be looked at. A slot freed meanwhile leaves a hole that packing steps
// over. While the objects rise, the write barrier and the remembered sets take every object that
// will rise as risen already (GC_RisenGeneration), so that they never judge a store between two
// objects of which only one has risen yet (a young object stored into one that rises later would
// be missing from the remembered sets), and no young collection runs (it would take the objects
// still to rise for young ones).
void StartPacking(int32_t g) {
    int32_t lo = 0x7FFFFFFF;
    int32_t hi = -1;
    for (int32_t k = 0; k <= g; ++k) {
        GCGeneration* record = GC_GetGeneration(k);
        lo = std::min(lo, record->lowestSlot);
        hi = std::max(hi, record->highestSlot);
        record->lowestSlot = 0x7FFFFFFF;
        record->highestSlot = -1;
    }
    GC.packing = hi >= lo;
    GC.rising = GC.packing;
    GC.risenUnjudged = GC.objectsMade - GC.objectsMadeAtStart;
    GC.riseSlot = lo;
    GC.riseBelow = g - 1;
    GC.packSlot = lo;
    GC.packEnd = hi;
    GC.packCursor = lo - 1;
    GCTable_SetSweepRange(GC.packing ? lo : 0, GC.packing ? hi + 1 : 0);
}

// Slots the rise looks at between looks at the clock, and the objects it raises in that time at
// most (a rise writes to the object).
constexpr int32_t kRiseChunk = 8192;
constexpr int32_t kRiseObjects = 512;

// Raises the objects on until the deadline (forced: to the end); true once every one has risen.
// Only the objects that rise are read: an old generation packed already costs a look at its
// generation bytes.
bool RiseOn(bool forced, int64_t deadline) {
    CVObjectBase** entries = GCTable.entries;
    uint8_t* generations = GCTable.generations;
    const int32_t below = GC.riseBelow;
    const int32_t end = GC.packEnd;
    int32_t slot = GC.riseSlot;
    while (slot <= end) {
        int32_t stop = std::min(end + 1, slot + kRiseChunk);
        for (int32_t risen = 0; slot < stop && risen < kRiseObjects; ++slot) {
            if (generations[slot] >= below || entries[slot] == nullptr) continue;
            int32_t generation = generations[slot] + 1;
            entries[slot]->m_generation = generation;
            GCTable_SetGeneration(slot, generation);
            ++risen;
        }
        // (Moved on before the look: the objects behind the cursor have risen.)
        GC.riseSlot = slot;
        if (!forced && slot <= end && GC_Now() > deadline) return false;
    }
    GC.rising = false;
    GC.youngDuringSweep = true; // the young survivors of the range are young no more
    return true;
}

// Packs on until the deadline (forced: to the end); true once the range is packed.
bool PackOn(bool forced, int64_t deadline) {
    CVObjectBase** entries = GCTable.entries;
    uint8_t* generations = GCTable.generations;
    int32_t cursor = GC.packCursor;
    int32_t slot = GC.packSlot;
    int32_t end = GC.packEnd;
    while (slot <= end) {
        int32_t stop = std::min(end + 1, slot + kPackChunk);
        for (; slot < stop; ++slot) {
            if (entries[slot] == nullptr) continue;
            // Objects that do not move are not touched.
            int32_t generation = generations[slot];
            if (cursor + 1 < slot) {
                GCTable_Move(slot, cursor + 1);
                ++cursor;
            } else {
                cursor = slot;
            }
            GCGeneration_AddSlot(GC_GetGeneration(generation), cursor);
        }
        if (!forced && slot <= end && GC_Now() > deadline) break;
    }
    GC.packCursor = cursor;
    GC.packSlot = slot;
    if (slot <= end) return false;
    GC.packing = false;
    GCTable_ClearFreeSlots();
    if (cursor + 1 < GCTable.scanHint) GCTable.scanHint = cursor + 1;
    return true;
}

void RecordStatistics(GCGeneration* record, int32_t g, int64_t start) {
    int32_t touched = GC.objectsTouched;
    int32_t previous = record->lastCollectedAt;
    if (previous == -1) {
        record->collectedBaseline = record->objectsCollected;
        record->touchedBaseline = touched;
        record->baselineGeneration = g;
    } else if (GC.stepCounter > previous + 1) {
        record->baselineGeneration = g;
        for (int32_t h = g + 1; h < GC_GENERATION_COUNT; ++h) {
            if (GC_GetGeneration(h)->lastCollectedAt <= previous) continue;
            record->touchedBaseline = touched;
            record->ratioBaseline =
                touched == 0 ? 4096.0f : static_cast<float>(record->objectsCollected) / static_cast<float>(touched);
            record->ageBaseline = record->oldestRootAge;
            record->baselineGeneration = h;
        }
    }
    record->oldestRootAge = static_cast<int32_t>(GC.collectionRootAge);
    record->lastCollectedAt = GC.stepCounter;
    record->objectsTouched = touched;
    // What it found live is all that lives in the generations it took: the younger ones' figure too.
    const int64_t bytes = static_cast<int64_t>(touched) * GC_NOMINAL_OBJECT_BYTES + GC.arrayBytesTouched;
    for (int32_t k = 0; k <= g; ++k) GC_GetGeneration(k)->bytesTouched = bytes;
    record->traversalTime += GC_Now() - start;
}

// The end of a collection: the statistics, and the checks of the verification mode.
GCRunResult CompleteCollection(int32_t g, int64_t start) {
    RecordStatistics(GC_GetGeneration(g), g, start);
    if (g <= 1) {
        GC.bornSinceYoung = 0;
        // The ranges of the young generations grow with every object made and narrow only here
        // and at packing: the slots of young objects that a young sweep freed at either end of the
        // range (those made high in the table while an older collection kept its range to itself)
        // would otherwise stay in it, and the next older collection's range, reserved while it
        // sweeps, would take in nearly all the table, which grew by half for what it made meanwhile
        // each time.
        for (int32_t k = 0; k <= g; ++k) GCTable_NarrowYoungRange(k);
    }
    GC_EndMarking();
    GC.sweeping = false;
    GC.finished = true;
    if (GC.verify) GC_VerifyCollection();
    return GCRunResult::Finished;
}

GCRunResult PackingOn(int32_t g, int64_t start, bool forced, int64_t deadline) {
    if ((GC.rising && !RiseOn(forced, deadline)) || (GC.packing && !PackOn(forced, deadline))) {
        GC_GetGeneration(g)->traversalTime += GC_Now() - start;
        return GCRunResult::StillSweeping;
    }
    return CompleteCollection(g, start);
}

// What follows the sweep: the hand-over, the remembered sets, then packing, which an unforced
// step leaves to the coming steps once its budget is spent.
GCRunResult SweepDone(int32_t g, int64_t start, bool forced, int64_t deadline, bool multithreaded) {
    if (multithreaded) GC_HandOverDeferred();
    PromoteRememberedSets(g);
    if (g <= 1) return CompleteCollection(g, start);
    StartPacking(g);
    GC.sweeping = true;
    GC.sweepCursor = GCTable.sweepHi; // nothing more to sweep
    return PackingOn(g, start, forced, deadline);
}

// Walks the split sweep on until the deadline (forced: to its end); the collection completes in
// the step that reaches the end of the range.
GCRunResult SweepOn(bool forced, int64_t start, int64_t deadline) {
    int32_t g = GC.collecting;
    if (GC.packing) return PackingOn(g, start, forced, deadline);
    GCGeneration* record = GC_GetGeneration(g);
    int32_t hi = GCTable.sweepHi;
    bool multithreaded = GC.sweepMultithreaded;
    try {
        // A young range is walked by its young bits, a word for 32 slots: its slices are long in
        // slots and bounded by the objects they free. Like marking, a young step keeps up with
        // allocation: it may stop only once it has freed its pace (three times what the program
        // makes per step), or once it has swept for GC_EARLY_SLICE (a pace that a burst of
        // allocation raised may ask for more than that). (What is made during an older sweep lies
        // outside its range.)
        int32_t slots = g <= 1 ? 32 * kSweepChunk : kSweepChunk;
        int32_t freed = 0;
        while (GC.sweepCursor < hi) {
            int32_t to = std::min(hi, GC.sweepCursor + slots);
            int32_t reached = to;
            int32_t collected = 0;
            {
                // The slots it frees are found from the scan hint, lowest first, rather than from
                // the stack of free slots: walked upwards slice by slice, the stack gave the highest
                // back first, and what the game made went ever higher in the table.
                GCUnlistedFrees unlisted;
                collected = SweepSlots(g, GC.sweepCursor, to, multithreaded, INT64_MAX, kSweepChunk, &reached);
            }
            record->objectsCollected += collected;
            freed += collected;
            GC.sweepCursor = reached;
            if (forced || GC.sweepCursor >= hi) continue;
            const int64_t now = GC_Now();
            if (now > deadline && (g > 1 || freed >= GC.markPace || now > start + GC_EARLY_SLICE)) {
                record->traversalTime += GC_Now() - start;
                return GCRunResult::StillSweeping;
            }
        }
    } catch (...) {
        DeferredRelease_Process(&g_sweptArrays);
        if (multithreaded) GC_HandOverDeferred();
        GC.sweeping = false;
        GC_EndMarking();
        throw;
    }
    DeferredRelease_Process(&g_sweptArrays);
    return SweepDone(g, start, forced, deadline, multithreaded);
}

// The part of a collection that runs once marking is complete. Script code can run here (dispose
// routines); if it raises an error the collection is given up cleanly and the error goes on.
GCRunResult FinishCollection(int32_t g, int64_t start, bool forced) {
    // The young grey objects of the range are all marked; those made since the collection began
    // were the young collections' to mark, and none runs between its slices any more.
    GC_DropBornGrey();
    GC.splitGrey = false;
    GCGeneration* record = GC_GetGeneration(g);
    int32_t lo = GCTable.sweepLo;
    int32_t hi = GCTable.sweepHi;
    GC.multithreadActive = GC.multithreadRequested && GC_IsThreadRunning();
    GC.generationLimit = GC_GENERATION_COUNT;
    bool multithreaded = GC.multithreadActive;
    // A main-thread sweep may delete an array that a release the thread's frees left refers to.
    if (!multithreaded && GC_GetWaitingReleaseCount() > 0) GC_ProcessFreeLists();
    try {
        if (DisposePass(g, lo, hi)) {
            GC_EndMarking();
            return GCRunResult::Abandoned;
        }
        record->objectsCollected = 0;
        if (!multithreaded) CallDisposeMembers(g, lo, hi);
        if (!forced && (g >= 2 || hi - lo > kLongYoungRange)) {
            // An older generation's range can be long: its sweep is split over the coming steps.
            // New objects stay out of the range meanwhile (the table keeps it reserved) and no
            // other collection starts until the sweep is done.
            const int32_t youngLive = ClearDeadWeakRefs(g, lo, hi);
            // A young collection between the sweep's slices marks every object of generation 0
            // still reachable, those of this range too (they rise only once the sweep is done):
            // when this collection found more of them live than its own marking marked in a
            // step, the sweep goes on without young collections.
            GC.youngDuringSweep = youngLive <= GC.objectsTouched / std::max(1, GC.markSteps);
            GC.marking = false;
            GC.sweeping = true;
            GC.sweepCursor = lo;
            GC.sweepMultithreaded = multithreaded;
            // New objects take the free slots of the range too, born marked: kept out of a range
            // that held nearly all the table, what a game made while the sweep went on needed the
            // table to grow each time.
            GCTable_LetNewObjectsIn();
            return SweepOn(false, start, start + GC.budget);
        }
        record->objectsCollected = Sweep(g, lo, hi, multithreaded);
    } catch (...) {
        DeferredRelease_Process(&g_sweptArrays);
        if (multithreaded) GC_HandOverDeferred();
        GC_EndMarking();
        throw;
    }
    return SweepDone(g, start, forced, start + GC.budget, multithreaded);
}

// Takes the collector thread's last batch back before a step's sweep appends the next: a sweep that
// hands its dead to the thread leaves what is left to release past a slice to the coming steps.
void TakeBackBatch(bool threadSweepFollows) {
    GC_WaitForThread();
    GC_RunDisposeCallbacks();
    if (threadSweepFollows) {
        GC_ProcessFreeListsSliced();
    } else {
        GC_ProcessFreeLists();
    }
}

// Objects made since the last young collection that call for one between an older collection's
// slices.
constexpr int32_t kYoungDuringMarkingTrigger = 4096;

// The sweep of a young collection run between an older collection's slices, which keeps the step's
// budget too, a stretch at a time: what it leaves is unreachable and stays unmarked, and the next
// young collection (in the next step) frees it. A stretch frees up to twice the objects that call
// for a young collection, so that one stretch frees a frame's garbage. Answers the objects freed.
int32_t SweepYoungWithin(int32_t lo, int32_t hi, bool multithreaded, int64_t deadline) {
    int32_t collected = 0;
    for (int32_t from = lo; from < hi;) {
        int32_t reached = hi;
        collected += SweepSlots(0, from, std::min(hi, from + 32 * kSweepChunk), multithreaded, INT64_MAX,
                                2 * kYoungDuringMarkingTrigger, &reached);
        from = reached;
        if (from < hi && GC_Now() > deadline) {
            GC.bornSinceYoung = kYoungDuringMarkingTrigger;
            break;
        }
    }
    return collected;
}

// The end of a young collection run between an older collection's slices: its statistics (the
// built-ins report it as the last collection) and the checks of the verification mode.
void CompleteYoungBetweenSlices(int32_t touched, int32_t collected, int64_t start) {
    GCGeneration* young = GC_GetGeneration(0);
    young->objectsTouched = touched;
    young->objectsCollected = collected;
    young->lastCollectedAt = GC.stepCounter;
    young->traversalTime = GC_Now() - start;
    GC.lastCollected = 0;
    ++GC.stepCounter;
    GC.finished = true;
    if (GC.verify) GC_VerifyCollection();
}

// A complete collection of generation 0 between two slices of an older collection's marking, so
// that the young garbage of its frames does not pile up. It shares the older collection's marks:
// what it marks is marked for that collection too (black: what it reaches of the older
// generations joins that collection's queue), and what that collection marked already it takes as
// live. It leaves the older collection's range alone, whose objects that collection frees: it
// frees the unmarked objects of generation 0 made since that collection began (outside its range),
// whose mark bits were cleared as they were made. Its roots are a young collection's, less the
// remembered objects of that range (taken for roots, a remembered object that its older holder had
// dropped would be marked for the older collection too, and kept): generation 0's remembered set,
// the engine's and the temporary roots, and the young grey objects (those that the older
// collection's traced objects or the write barrier queued; the barrier queues a young object
// stored into an object of the range that the older marking has not traced yet).
// Its marking keeps the step's budget: when the young grey objects are more than the budget can
// mark (a kept set made young is marked through them), the collection stops there, freeing
// nothing; what it marked is the older collection's progress, and the next one starts again from
// its roots (those marked already cost a look each) and goes on with the rest.
void CollectYoungDuringMarking(int64_t deadline) {
    int64_t start = GC_Now();
    // The last young collection's batch is taken back first, as the end of a marking does: the
    // batch appended next starts empty.
    TakeBackBatch(GC.multithreadRequested && GC_IsThreadRunning());
    GCGeneration* young = GC_GetGeneration(0);
    const int32_t rangeLo = GCTable.sweepLo;
    const int32_t rangeHi = GCTable.sweepHi;
    if (young->rememberedSet != nullptr) {
        for (auto& entry : *young->rememberedSet) {
            const int32_t slot = entry.value->m_tableSlot;
            if (slot < rangeLo || slot >= rangeHi) entry.value->QueueMark(true);
        }
    }
    for (CVObjectBase* root : GC.engineRoots) QueueRoot(root);
    QueueTemporaryRoots();
    int32_t touched = GC.objectsTouched;
    if (!DrainGrey(true, false, deadline)) return;
    GC.bornSinceYoung = 0;
    int32_t lo = 0;
    int32_t hi = 0;
    SlotRange(0, &lo, &hi);
    // The slots of generation 0 below the older range and above it.
    const int32_t spans[2][2] = {{lo, std::min(hi, rangeLo)}, {std::max(lo, rangeHi), hi}};
    bool multithreaded = GC.multithreadRequested && GC_IsThreadRunning();
    int32_t collected = 0;
    try {
        // A dispose routine that ran keeps its object for this collection: the next one frees it.
        for (const auto& span : spans)
            if (span[0] < span[1] && DisposePass(0, span[0], span[1])) return;
        if (!multithreaded)
            for (const auto& span : spans)
                if (span[0] < span[1]) CallDisposeMembers(0, span[0], span[1]);
        for (const auto& span : spans)
            if (span[0] < span[1] && GC.bornSinceYoung == 0)
                collected += SweepYoungWithin(span[0], span[1], multithreaded, deadline);
    } catch (...) {
        DeferredRelease_Process(&g_sweptArrays);
        if (multithreaded) GC_HandOverDeferred();
        throw;
    }
    DeferredRelease_Process(&g_sweptArrays);
    if (multithreaded) GC_HandOverDeferred();
    CompleteYoungBetweenSlices(GC.objectsTouched - touched, collected, start);
}

// Whether a young collection may run between the slices of an older collection's sweep or
// packing. No script code may run in it: a dispose routine or member could make reachable again an
// object that the older sweep has still to free. While that sweep goes on, what it frees waits in
// one batch for the collector thread until its end, and the young collection adds to that batch;
// while packing, the young collection takes the last batch back first, and so waits for no thread
// still freeing one. None runs while packing's objects rise, nor during a sweep whose collection
// found more young objects live than a step marks (FinishCollection), nor after one whose marking
// did not fit its step, until the objects have risen.
bool YoungDuringSweepPossible() {
    if (GC.collecting < 2 || GC.bornSinceYoung < kYoungDuringMarkingTrigger || GC.rising ||
        !GC.youngDuringSweep || DisposePossible())
        return false;
    bool multithreaded = GC.packing ? GC.multithreadRequested && GC_IsThreadRunning() : GC.sweepMultithreaded;
    if (!multithreaded && Variable_FindId("dispose") >= 0) return false;
    return !GC.packing || !GC_IsHandOverPending();
}

// Puts the older collection's marks back however the young collection run between its sweep's
// slices ends.
struct SweepYoungMarks {
    uint32_t* bitmap = GC.bitmap;
    int32_t words = GC.bitmapWords;
    int32_t limit = GC.generationLimit;
    int32_t touched = GC.objectsTouched;
    int64_t bytes = GC.arrayBytesTouched;
    ~SweepYoungMarks() {
        GC.bitmap = bitmap;
        GC.bitmapWords = words;
        GC.generationLimit = limit;
        GC.objectsTouched = touched;
        GC.arrayBytesTouched = bytes;
    }
};

// A complete collection of generation 0 between two slices of an older collection's sweep or
// packing, so that the young garbage of their frames does not pile up either. Its marks are its own
// (the sweep still reads the older collection's), and it frees the unreachable objects of
// generation 0 wherever they lie: an object of the older range that the young marking does not
// reach is garbage whichever sweep frees it. Its roots are a young collection's, less the
// remembered objects that the older collection found dead and its sweep has still to free: what
// they hold may be freed already. (No live object holds a dead one: the marking saw every store.)
// While the sweep goes on, what this collection frees joins the sweep's batch and its arrays wait
// with the sweep's for its end, since an object the sweep frees later may still drop its reference
// to one of them; once packing, it hands its own batch over as a young collection does. A marking
// that passes the step's deadline is given up (its marks are its own).
void CollectYoungDuringSweep(int64_t deadline) {
    int64_t start = GC_Now();
    bool packing = GC.packing;
    bool multithreaded = packing ? GC.multithreadRequested && GC_IsThreadRunning() : GC.sweepMultithreaded;
    if (packing) TakeBackBatch(multithreaded);
    SweepYoungMarks older;
    ++GC.cycle;
    GC.generationLimit = 0;
    GC_ResetMarkStack();
    GCGeneration* young = GC_GetGeneration(0);
    if (young->rememberedSet != nullptr) {
        for (auto& entry : *young->rememberedSet) {
            int32_t slot = entry.value->m_tableSlot;
            if (!packing && slot >= GCTable.sweepLo && slot < GCTable.sweepHi && !Marked(slot)) continue;
            entry.value->QueueMark(true);
        }
    }
    for (CVObjectBase* root : GC.engineRoots) QueueRoot(root);
    QueueTemporaryRoots();
    int32_t lo = 0;
    int32_t hi = 0;
    SlotRange(0, &lo, &hi);
    int32_t words = (GCTable.capacity + 31) / 32;
    if (words != GC.sweepYoungBitmapWords) {
        auto* grown = static_cast<uint32_t*>(
            MEMORY_REALLOC(GC.sweepYoungBitmap, static_cast<size_t>(words) * sizeof(uint32_t)));
        if (grown == nullptr) {
            GC_ResetMarkStack();
            return;
        }
        GC.sweepYoungBitmap = grown;
        GC.sweepYoungBitmapWords = words;
    }
    if (hi > lo)
        std::memset(GC.sweepYoungBitmap + (lo >> 5), 0,
                    static_cast<size_t>(std::min(words, (hi + 31) >> 5) - (lo >> 5)) * sizeof(uint32_t));
    GC.bitmap = GC.sweepYoungBitmap;
    GC.bitmapWords = words;
    // (The first look at the clock comes after as much work as a frame's garbage calls for.)
    if (!DrainGrey(false, false, deadline, kYoungDuringMarkingTrigger)) {
        // More young objects live than a step marks: none runs again until the older
        // collection's objects have risen (or it ends).
        GC_ResetMarkStack();
        GC.youngDuringSweep = false;
        return;
    }
    int32_t touched = GC.objectsTouched - older.touched;
    GC.bornSinceYoung = 0;
    int32_t collected = SweepYoungWithin(lo, hi, multithreaded, deadline);
    if (packing) {
        DeferredRelease_Process(&g_sweptArrays);
        if (multithreaded) GC_HandOverDeferred();
    }
    CompleteYoungBetweenSlices(touched, collected, start);
}

// Says on the error console that this collection goes past its budget, and why.
void ReportOverLimit(const char* what, int32_t live, int32_t liveLimit, int64_t made, int64_t madeLimit) {
    if (made > madeLimit) {
        ErrorConsole->Output("GC: the collection of generation %d %s: arrays' items grew by %lld bytes since it "
                             "began, past its limit of %lld\n",
                             GC.collecting, what, static_cast<long long>(made), static_cast<long long>(madeLimit));
    } else {
        ErrorConsole->Output("GC: the collection of generation %d %s: %d live objects would pass its limit of %d\n",
                             GC.collecting, what, live, liveLimit);
    }
}

// How far the heap has grown past this collection's limits, by its live count (`coming`: what it
// will be by the next step) or by the arrays' items: within them, past the first (a step then works
// ahead of its budget, for GC_EARLY_SLICE) or past the second (it finishes what it is doing at
// once). Says each on the error console once a collection, with what the step does.
enum class HeapGrowth { Within, Ahead, AtOnce };
HeapGrowth GrowthPastLimits(int64_t coming, int32_t live, const char* ahead, const char* atOnce) {
    const int64_t made = GC_GetArrayStorageBytes() - GC.arrayBytesAtStart;
    if (coming > GC.hardLiveLimit || made > 2 * GC.bytesHeadroom) {
        if (!GC.finishedEarly) {
            GC.finishedEarly = true;
            ReportOverLimit(atOnce, live, GC.hardLiveLimit, made, 2 * GC.bytesHeadroom);
        }
        return HeapGrowth::AtOnce;
    }
    if (coming > GC.liveLimit || made > GC.bytesHeadroom) {
        if (!GC.markedAhead) {
            GC.markedAhead = true;
            ReportOverLimit(ahead, live, GC.liveLimit, made, GC.bytesHeadroom);
        }
        return HeapGrowth::Ahead;
    }
    return HeapGrowth::Within;
}

// Whether the young collection just run between an older collection's slices (if one ran) spent
// the step's budget, so that it takes the place of this step's slice and the step ends now: never
// in two steps running, so the older collection goes on at least every other step however long
// the young collections take (they run in every step of a game that makes much garbage).
bool YoungTookTheSlice(bool youngRan, int64_t deadline) {
    GC.youngTookSlice = youngRan && !GC.youngTookPreviousSlice && GC_Now() >= deadline;
    return GC.youngTookSlice;
}

} // namespace

void GC_EndMarking() {
    GC.marking = false;
    GC_DropBornGrey();
    GC.splitGrey = false;
    GCTable_SetSweepRange(0, 0);
    GC.generationLimit = GC_GENERATION_COUNT;
}

GCRunResult GC_CollectGeneration(int32_t g, bool forced) {
    bool starting = !GC.marking;
    if (starting && (g < 0 || g >= GC_GENERATION_COUNT)) return GCRunResult::Nothing;
    int64_t start = GC_Now();
    bool youngRan = false;
    if (starting) {
        StartCollection(g);
    } else {
        PrepareBitmap(false, 0, 0);
        // The young collection takes its share of the step's budget first: the older collection's
        // slice gets what is left (at least one interval of work), or none when nothing is left.
        // Not once the older marking has nothing left to mark: its end comes first, and would
        // otherwise wait behind each step's young collection for the batch that one handed over.
        youngRan = !forced && GC.splitGrey && GC.bornSinceYoung >= kYoungDuringMarkingTrigger &&
                   !GC_IsHandOverPending() && GreyLeft(false);
        if (youngRan) CollectYoungDuringMarking(start + GC.budget);
    }
    GCGeneration* record = GC_GetGeneration(GC.collecting);
    int64_t deadline = start + GC.budget;
    ++GC.markSteps;
    QueueTemporaryRoots();

    // Pace: the fewer marks a step may stop after follows what the program allocates per step.
    int32_t live = GCTable.liveCount;
    if (GC.previousLiveCount != -1) {
        int32_t added = std::max(0, live - GC.previousLiveCount);
        GC.smoothedGrowth = (1.0f - kGrowthSmoothing) * GC.smoothedGrowth +
                            static_cast<float>(added) * kGrowthFactor * kGrowthSmoothing;
    }
    int32_t pace = static_cast<int32_t>(GC.smoothedGrowth);
    GC.markPace = pace;
    GC.previousLiveCount = live;
    g_liveAtCallStart = live;

    // A step marks within its budget, whatever the pace; only a heap about to pass its limit
    // makes it mark ahead, for GC_EARLY_SLICE, and one about to pass twice as much makes it finish
    // the marking now.
    const int64_t coming = live + static_cast<int64_t>(GC.smoothedGrowth / kGrowthFactor);
    const HeapGrowth growth = forced ? HeapGrowth::Within
                                     : GrowthPastLimits(coming, live, "marks ahead of its budget",
                                                        "finishes its marking at once");
    const bool early = growth == HeapGrowth::AtOnce;
    if (growth == HeapGrowth::Ahead) deadline = std::max(deadline, start + GC_EARLY_SLICE);
    if (!forced && !early && YoungTookTheSlice(youngRan, deadline)) {
        GC.markDebt += pace;
        record->traversalTime += GC_Now() - start;
        return GCRunResult::StillMarking;
    }
    int64_t marksBefore = GC.entriesMarked;
    if (!MarkLoop(forced || early, deadline)) {
        GC.markDebt = std::max<int64_t>(0, GC.markDebt + pace - (GC.entriesMarked - marksBefore));
        record->traversalTime += GC_Now() - start;
        return GCRunResult::StillMarking;
    }
    if (GC.multithreadActive) {
        if (!forced && GC_IsHandOverPending()) return GCRunResult::StillMarking;
        TakeBackBatch(GC.multithreadRequested && GC_IsThreadRunning());
        // The callbacks ran script code, whose stores may have queued objects.
        QueueTemporaryRoots();
        MarkLoop(true, 0);
    }
    return FinishCollection(GC.collecting, start, forced);
}

GCRunResult GC_ContinueSweep(bool forced) {
    if (!GC.sweeping) return GCRunResult::Nothing;
    int64_t start = GC_Now();
    if (forced) return SweepOn(true, start, start + GC.budget);
    // The limits of the marking hold until the collection ends: its sweep and packing walk a range
    // that holds all that the generations made since the last such collection, and a game that
    // makes more each step than a step's budget walks would otherwise have each range longer than
    // the last.
    const int32_t live = GCTable.liveCount;
    const HeapGrowth growth = GrowthPastLimits(live, live, "sweeps ahead of its budget", "finishes its sweep at once");
    if (growth == HeapGrowth::AtOnce) return SweepOn(true, start, start + GC.budget);
    const int64_t deadline = growth == HeapGrowth::Ahead ? start + std::max(GC.budget, GC_EARLY_SLICE) : start + GC.budget;
    // The young collection takes its share of the step's budget first: the older collection's
    // slice does at least one stretch after it, or none when nothing is left.
    bool youngRan = YoungDuringSweepPossible();
    if (youngRan) CollectYoungDuringSweep(start + GC.budget);
    if (YoungTookTheSlice(youngRan, start + GC.budget)) {
        GC_GetGeneration(GC.collecting)->traversalTime += GC_Now() - start;
        return GCRunResult::StillSweeping;
    }
    return SweepOn(false, start, deadline);
}
