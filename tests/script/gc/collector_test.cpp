#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "collector_fixture.h"
#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/gc/weak_ref.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "support/child_process.h"
#include "support/console_capture.h"
#include "support/gc_checks.h"

namespace {

bool MarkedThisCycle(const CVObjectBase* object) { return object->m_markStamp == GC_GetCycle(); }

void* CollectFully(void*) {
    GC_CollectFull();
    return nullptr;
}

// Marking follows references with the collector's own queue: arrays nested 5,000 deep are all
// kept, then all freed, by collections that run on a thread whose whole stack is 64 KB, which a
// frame per level would overflow.
TEST_F(CollectorTest, DeeplyNestedArraysAreMarkedAndFreedWithoutRecursion) {
    constexpr int32_t kDepth = 5000;
    RValue chain{};
    CreateArrayOfReals(&chain, 1, 1.0);
    RValue innermost = chain;
    for (int32_t level = 1; level < kDepth; ++level) {
        RValue outer{};
        CreateArrayOfReals(&outer, 0);
        ArrayPushValue(&outer, &chain);
        RValue_SetUndefined(&chain);
        chain = outer;
    }
    CVObjectBase* root = RootedStruct();
    root->SetMemberValue("chain", &chain, 7);
    RValue_SetUndefined(&chain);
    ObjectWatch watch(innermost.arr);
    const int32_t live = GC_GetLiveObjectCount();
    auto collectOnSmallStack = [] {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 64 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, CollectFully, nullptr), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    };
    collectOnSmallStack();
    EXPECT_TRUE(watch.Alive());
    EXPECT_GE(GC_GetLiveObjectCount(), kDepth);
    root->SetMemberNull("chain", 7);
    collectOnSmallStack();
    EXPECT_FALSE(watch.Alive());
    EXPECT_LE(GC_GetLiveObjectCount(), live - kDepth);
}

// An object that an incremental collection has not reached yet is moved from a part of the graph
// still to be traced into an object the collection has traced already. Through the barrier it is
// queued and survives; a store that skips the barrier loses it.
TEST_F(CollectorTest, ObjectMovedIntoATracedObjectSurvivesTheIncrementalCollection) {
    bool verify = GC_IsVerifyMode();
    for (bool barrier : {true, false}) {
        SCOPED_TRACE(barrier ? "with the barrier" : "without it");
        // The lost object is a reachable object freed: only the unchecked case may do that.
        GC_SetVerifyMode(barrier && verify);
        CVObjectBase* root = RootedStruct();
        CVObjectBase* traced = Struct();
        root->SetMemberObject("traced", traced, 7);
        // Longer than the marks a step makes before it looks at the clock, whatever the tests
        // before this one allocated.
        CVObjectBase* late = Chain(root, 2 * GC_GetMarkPace() + 1000);
        CVObjectBase* moved = Struct();
        late->SetMemberObject("moved", moved, 7);
        ObjectWatch watch(moved);

        GC_ScheduleGeneration(0);
        FakeClock::Use(1000000); // every look at the clock finds the budget spent
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsMarking());
        ASSERT_TRUE(MarkedThisCycle(traced));
        ASSERT_FALSE(MarkedThisCycle(late));

        if (barrier) {
            traced->SetMemberObject("moved", moved, 7);
        } else {
            StoreWithoutBarrier(traced, "moved", moved);
        }
        late->SetMemberNull("moved", 7);
        FakeClock::Use(0);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsFinished());
        EXPECT_EQ(watch.Alive(), barrier);
        traced->SetMemberNull("moved", 7); // no dangling member left behind
        GC_RemoveGlobalRoot(root);
    }
    GC_SetVerifyMode(verify);
}

// A young object stored into an old one that a young collection does not trace survives it: the
// barrier put it in its generation's remembered set.
TEST_F(CollectorTest, YoungObjectStoredIntoAnOldOneSurvivesAYoungCollection) {
    bool verify = GC_IsVerifyMode();
    for (bool barrier : {true, false}) {
        SCOPED_TRACE(barrier ? "with the barrier" : "without it");
        GC_SetVerifyMode(barrier && verify);
        CVObjectBase* old = RootedStruct();
        GC_Collect(2);
        ASSERT_EQ(old->m_generation, 1) << "a generation-2 collection promotes";
        CVObjectBase* young = Struct();
        ObjectWatch watch(young);
        if (barrier) {
            old->SetMemberObject("young", young, 7);
        } else {
            StoreWithoutBarrier(old, "young", young);
        }
        GC_Collect(0);
        EXPECT_EQ(watch.Alive(), barrier);
        old->SetMemberNull("young", 7);
        GC_RemoveGlobalRoot(old);
    }
    GC_SetVerifyMode(verify);
}

// A game that gives an old struct a new structure every step, dropping the last, keeps one: the
// collections of the structure's generation free each one dropped, whatever the generations of the
// struct and of the structure. (Remembering what was stored rather than the struct that holds it,
// every dropped structure stayed a root of those collections until an older one ran.)
TEST_F(CollectorTest, WhatAnOldStructNoLongerHoldsIsNoRootOfTheYoungCollections) {
    struct Case {
        int32_t holder;
        int32_t stored;
    };
    for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{3, 1}, Case{4, 1}}) {
        SCOPED_TRACE("holder of generation " + std::to_string(c.holder) + ", structures of generation " +
                     std::to_string(c.stored));
        GC_SetAllocGeneration(c.holder);
        CVObjectBase* holder = RootedStruct();
        GC_SetAllocGeneration(0);
        ASSERT_EQ(holder->m_generation, c.holder);
        constexpr int kSteps = 12;
        constexpr int kLength = 300;
        const int32_t liveBefore = GC_GetLiveObjectCount();
        std::vector<std::unique_ptr<ObjectWatch>> heads;
        for (int step = 0; step < kSteps; ++step) {
            GC_SetAllocGeneration(c.stored);
            CVObjectBase* head = Struct();
            Chain(head, kLength - 1);
            GC_SetAllocGeneration(0);
            holder->SetMemberObject("structure", head, 7);
            heads.push_back(std::make_unique<ObjectWatch>(head));
            GC_Collect(c.stored);
            ASSERT_TRUE(GC_IsFinished());
        }
        for (int step = 0; step + 1 < kSteps; ++step) EXPECT_FALSE(heads[step]->Alive()) << "structure " << step;
        EXPECT_TRUE(heads.back()->Alive());
        // What the collections left: the structure held, and the watches' references.
        EXPECT_LT(GC_GetLiveObjectCount() - liveBefore, 2 * kLength + 2 * kSteps);
        heads.clear();
        GC_RemoveGlobalRoot(holder);
        GC_CollectFull();
    }
}

// An older collection's marking ends though the game stores a new structure, more than a step
// marks, into an object it has traced every step: marking those for the young collections between
// its slices is their work, which it helps with but does not wait for. (Waiting, it marked each
// new structure and never ended before the live count passed its limit.)
TEST_F(CollectorTest, AnOlderMarkingEndsThoughEachStepStoresANewStructureIntoATracedObject) {
    ConsoleCapture consoles;
    CVObjectBase* root = StartAnOldMarking(2000);
    const int32_t liveAtStart = GC_GetLiveObjectCount();
    CVObjectBase* last = nullptr;
    int steps = 0;
    for (; GC_IsMarking() && steps < 1000; ++steps) {
        CVObjectBase* head = Struct();
        Chain(head, 4 * GC_MARK_CHECK_INTERVAL);
        root->SetMemberObject("fresh", head, 7);
        last = head;
        GC_Collect(-1);
    }
    EXPECT_FALSE(GC_IsMarking());
    EXPECT_LT(GC_GetLiveObjectCount() - liveAtStart, GC_LIVE_HEADROOM) << "after " << steps << " steps";
    EXPECT_EQ(consoles.Error(), "") << "the marking ended only past its limit";
    ObjectWatch held(last);
    FakeClock::Use(0);
    for (int i = 0; i < 1000 && (GC_IsMarking() || GC_IsSweeping()); ++i) GC_Collect(-1);
    GC_Collect(0);
    GC_Collect(1);
    EXPECT_TRUE(held.Alive());
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
}

// Collections of generations 0 and 1 free what is unreachable and move nothing; from generation 2
// the survivors rise one generation and are packed together.
TEST_F(CollectorTest, GenerationTwoCollectionPromotesAndPacks) {
    CVObjectBase* root = RootedStruct();
    std::vector<CVObjectBase*> kept;
    for (int i = 0; i < 40; ++i) {
        CVObjectBase* object = Struct();
        if (i % 3 == 0) {
            root->SetMemberObject(("k" + std::to_string(i)).c_str(), object, 7);
            kept.push_back(object);
        }
    }
    for (int g : {0, 1}) {
        std::vector<int32_t> slots;
        for (CVObjectBase* object : kept) slots.push_back(object->m_tableSlot);
        GC_Collect(g);
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i]->m_generation, 0) << g;
            EXPECT_EQ(kept[i]->m_tableSlot, slots[i]) << g;
        }
    }
    for (int i = 0; i < 40; ++i) Struct(); // garbage between the survivors' slots
    GC_Collect(2);
    for (CVObjectBase* object : kept) {
        EXPECT_EQ(object->m_generation, 1);
        EXPECT_EQ(GC_GetTableObject(object->m_tableSlot), object);
    }
    // The collected generations' range holds no gap.
    int32_t lowest = 0x7FFFFFFF;
    int32_t highest = -1;
    for (int g = 0; g <= 2; ++g) {
        lowest = std::min(lowest, GC_GetGeneration(g)->lowestSlot);
        highest = std::max(highest, GC_GetGeneration(g)->highestSlot);
    }
    ASSERT_LE(lowest, highest);
    for (int32_t slot = lowest; slot <= highest; ++slot) EXPECT_NE(GC_GetTableObject(slot), nullptr) << slot;
    GC_RemoveGlobalRoot(root);
}

struct DisposeLog {
    static int calls;
    static CVObjectBase* self;
    static bool raise;
    static void Routine(RValue*, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
        ++calls;
        DisposeLog::self = self;
        if (raise) ReportRuntimeError("dispose failed");
    }
    static void Reset(bool raising) {
        calls = 0;
        self = nullptr;
        raise = raising;
    }
};
int DisposeLog::calls = 0;
CVObjectBase* DisposeLog::self = nullptr;
bool DisposeLog::raise = false;

CVObjectBase* DisposableStruct() {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    object->SetMemberObject("@@Dispose@@", CreateNativeFunctionObject(DisposeLog::Routine, 0, false), 7);
    return object;
}

// An unreachable struct with a dispose routine has it called once, with itself as self, and
// survives that collection; the next collection frees it without calling it again.
TEST_F(CollectorTest, DisposeRunsOnceAndItsObjectSurvivesThatCollection) {
    for (bool multithreaded : {false, true}) {
        SCOPED_TRACE(multithreaded ? "multithreaded" : "main thread");
        GC_SetMultithreaded(multithreaded);
        Run_SetGameRunning(true);
        DisposeLog::Reset(false);
        CVObjectBase* object = DisposableStruct();
        ObjectWatch watch(object);
        GC_Collect(0);
        EXPECT_FALSE(GC_IsFinished()) << "a collection that disposed is given up";
        EXPECT_EQ(DisposeLog::calls, 1);
        EXPECT_EQ(DisposeLog::self, object);
        EXPECT_TRUE(watch.Alive());
        GC_Collect(0);
        EXPECT_TRUE(GC_IsFinished());
        EXPECT_EQ(DisposeLog::calls, 1);
        EXPECT_FALSE(watch.Alive());
    }

    // Not while the game is not running: the object is simply freed.
    Run_SetGameRunning(false);
    DisposeLog::Reset(false);
    ObjectWatch quiet(DisposableStruct());
    GC_Collect(0);
    EXPECT_EQ(DisposeLog::calls, 0);
    EXPECT_FALSE(quiet.Alive());
}

// A dispose routine that raises an error gives the collection up cleanly: the error goes on to
// the caller, the routine is not run again, and the next collection frees the object.
TEST_F(CollectorTest, RaisingDisposeRoutineLeavesTheCollectorConsistent) {
    Run_SetGameRunning(true);
    DisposeLog::Reset(true);
    ObjectWatch watch(DisposableStruct());
    EXPECT_EQ(RaisedMessage([] { GC_Collect(0); }), "dispose failed");
    EXPECT_FALSE(GC_IsMarking());
    EXPECT_TRUE(watch.Alive());
    GC_Collect(0);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(DisposeLog::calls, 1);
    EXPECT_FALSE(watch.Alive());
}

// A struct's own "dispose" member runs when a main-thread sweep frees the struct. Every such routine
// runs before the sweep frees anything, so a routine that was itself made before its struct (a
// lower slot) is still there to be called; a routine that makes its struct reachable again keeps
// it, and what it holds; a routine that raises stops neither the others nor the collection, and
// its error reaches the step's caller afterwards.
struct MemberDispose {
    static int calls;
    static CVObjectBase* keeper; // where a reviving routine puts its self
    static void Count(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { ++calls; }
    static void Revive(RValue*, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
        ++calls;
        keeper->SetMemberObject("revived", self, 7);
    }
    static void Raise(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
        ++calls;
        ReportRuntimeError("dispose member failed");
    }
};
int MemberDispose::calls = 0;
CVObjectBase* MemberDispose::keeper = nullptr;

TEST_F(CollectorTest, DisposeMembersRunBeforeTheMainThreadSweepFreesAnything) {
    GC_SetMultithreaded(false);
    Variable_FindOrAddName("dispose");
    auto disposable = [](BuiltinFn routine, bool routineFirst) {
        CVObjectBase* function = routineFirst ? CreateNativeFunctionObject(routine, 0, false) : nullptr;
        CVObjectBase* object = CollectorTest::Struct();
        if (function == nullptr) function = CreateNativeFunctionObject(routine, 0, false);
        object->SetMemberObject("dispose", function, 7);
        return object;
    };

    MemberDispose::calls = 0;
    ObjectWatch first(disposable(MemberDispose::Count, true));
    ObjectWatch second(disposable(MemberDispose::Count, false));
    GC_Collect(0);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(MemberDispose::calls, 2);
    EXPECT_FALSE(first.Alive());
    EXPECT_FALSE(second.Alive());

    MemberDispose::keeper = RootedStruct();
    MemberDispose::calls = 0;
    CVObjectBase* revived = disposable(MemberDispose::Revive, true);
    CVObjectBase* held = Struct();
    revived->SetMemberObject("held", held, 7);
    ObjectWatch revivedWatch(revived);
    ObjectWatch heldWatch(held);
    GC_Collect(0);
    EXPECT_EQ(MemberDispose::calls, 1);
    EXPECT_TRUE(revivedWatch.Alive());
    EXPECT_TRUE(heldWatch.Alive());
    // Dropped again with its keeper, it is freed: its routine's store goes into the dying keeper.
    // (A full collection: the keeper stays in the young remembered set until one runs.)
    GC_RemoveGlobalRoot(MemberDispose::keeper);
    GC_CollectFull();
    EXPECT_EQ(MemberDispose::calls, 2);
    EXPECT_FALSE(revivedWatch.Alive());
    EXPECT_FALSE(heldWatch.Alive());

    MemberDispose::calls = 0;
    ObjectWatch raising(disposable(MemberDispose::Raise, false));
    ObjectWatch counted(disposable(MemberDispose::Count, false));
    EXPECT_EQ(RaisedMessage([] { GC_Collect(0); }), "dispose member failed");
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_FALSE(GC_IsMarking());
    EXPECT_EQ(MemberDispose::calls, 2);
    EXPECT_FALSE(raising.Alive());
    EXPECT_FALSE(counted.Alive());
}

// However much the survivors grow, a step schedules generation 3 at most; only full collections
// take generation 4.
TEST_F(CollectorTest, StepNeverSchedulesTheOldestGeneration) {
    GC_SetTargetFrameTime(1000000000); // every step completes its collection
    CVObjectBase* root = RootedStruct();
    CVObjectBase* tail = root;
    std::set<int32_t> collected;
    for (int frame = 0; frame < 60; ++frame) {
        tail = Chain(tail, 300); // the live set grows every frame
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsFinished());
        collected.insert(GC_GetLastGenerationCollected());
        ASSERT_LT(GC_GetNextGeneration(), 4);
    }
    EXPECT_EQ(collected.count(4), 0u);
    EXPECT_GT(collected.size(), 1u) << "the steps escalated";

    // A full collection whose survivors grew past twice its baseline escalates beyond the oldest
    // generation: the schedule stops at 3 and takes generation 3's count as its new baseline.
    GCGeneration* full = GC_GetGeneration(4);
    full->touchedBaseline = 100;
    full->collectedBaseline = 0;
    GC_CollectFull();
    ASSERT_GT(full->objectsTouched - full->objectsCollected, 200);
    EXPECT_EQ(GC_GetLastGenerationCollected(), 4);
    EXPECT_EQ(GC_GetNextGeneration(), 3);
    EXPECT_EQ(GC_GetGeneration(3)->touchedBaseline, GC_GetGeneration(3)->objectsTouched);
    GC_RemoveGlobalRoot(root);
}

// A collection that finds more bytes live in its generations (a large array counts its items)
// than the last collection of the next older one found calls for that one next. Arrays that an
// old object takes and drops stay roots of the young collections (remembered), which keep them
// however few they are: the older collection frees them. Arrays that die young are the young
// collections' to free.
TEST_F(CollectorTest, BytesFoundLiveCallForTheNextOlderGeneration) {
    // A clock that stands still: every step completes its collection, and the collections, few
    // objects and no time, call for no older one by the other measures.
    FakeClock::Use(0);
    CVObjectBase* root = RootedStruct();
    for (int i = 0; i < 3; ++i) GC_CollectFull();
    ASSERT_GE(root->m_generation, 2);
    for (bool heldByOld : {false, true}) {
        SCOPED_TRACE(heldByOld ? "held by an old object" : "dropped young");
        GC_CollectFull();
        std::vector<std::unique_ptr<ObjectWatch>> arrays;
        std::set<int32_t> collected;
        for (int frame = 0; frame < 6; ++frame) {
            CVObjectBase* holder = Struct();
            RValue items;
            CreateArrayOfReals(&items, 0);
            RefDynamicArray_Resize(items.arr, 400000); // 6.4 MB of items
            arrays.push_back(std::make_unique<ObjectWatch>(items.arr));
            holder->SetMemberValue("items", &items, 7);
            RValue_SetUndefined(&items);
            if (heldByOld) root->SetMemberObject("holder", holder, 7); // in place of the last
            GC_Collect(-1);
            ASSERT_TRUE(GC_IsFinished());
            collected.insert(GC_GetLastGenerationCollected());
        }
        int32_t alive = 0;
        for (const auto& watch : arrays) alive += watch->Alive() ? 1 : 0;
        if (heldByOld) {
            EXPECT_TRUE(collected.count(1)) << "an older collection ran";
            EXPECT_LE(alive, 3) << "the dropped arrays were freed but the last";
        } else {
            EXPECT_EQ(alive, 0) << "each frame's young collection freed its array";
        }
        root->SetMemberNull("holder", 7);
    }
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
}

// A collection that touched few objects quickly schedules generation 0 next.
TEST_F(CollectorTest, SmallCollectionSchedulesGenerationZero) {
    FakeClock::Use(0);
    for (int g : {0, 1, 2, 3}) {
        GC_Collect(g);
        GC_Collect(g); // the second has a baseline to compare with
        EXPECT_LE(GC_GetGeneration(g)->objectsTouched, 200);
        EXPECT_EQ(GC_GetNextGeneration(), 0) << g;
    }
}

// A marking step looks at the clock once per check interval of work and stops at the first look
// past its budget, however far behind its pace that leaves it; it resumes in the next step, and
// what it fell short of its pace carries on as debt. A frozen clock lets it finish; forced
// collections never look.
TEST_F(CollectorTest, StepStopsAtTheFirstClockCheckPastItsBudget) {
    CVObjectBase* root = RootedStruct();
    Chain(root, 8 * GC_MARK_CHECK_INTERVAL + 2000);
    GC_Collect(0);
    // A burst of allocation: the pace asks for more than the budget allows.
    for (int i = 0; i < 20000; ++i) Struct();
    GC_ScheduleGeneration(0);
    FakeClock::Use(1000000);
    int64_t work = GC_GetMarkWork();
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsMarking());
    int64_t done = GC_GetMarkWork() - work;
    EXPECT_GE(done, GC_MARK_CHECK_INTERVAL);
    EXPECT_LT(done, GC_MARK_CHECK_INTERVAL + 64) << "one entry at most past the first look";
    EXPECT_GT(GC_GetMarkPace(), done);
    int64_t debt = GC_GetMarkDebt();
    EXPECT_GT(debt, 0);
    int32_t firstStep = GC_GetObjectsTouched();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsMarking());
    EXPECT_GT(GC_GetObjectsTouched(), firstStep) << "resumes where it stopped";
    EXPECT_GT(GC_GetMarkDebt(), debt) << "the debt carries to the next step";

    FakeClock::Use(0);
    work = GC_GetMarkWork();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsFinished());
    int64_t marked = GC_GetMarkWork() - work;
    EXPECT_GE(marked, 1000);
    EXPECT_LE(FakeClock::reads, marked / GC_MARK_CHECK_INTERVAL + 4);

    FakeClock::Use(1000000);
    GC_Collect(0);
    EXPECT_TRUE(GC_IsFinished());
    GC_RemoveGlobalRoot(root);
}

// Past its first look, a marking slice stops at the look at which one more interval, as long as
// its last one, would pass the budget: on a clock that moves evenly it ends inside the budget (the
// rule of the first look past it alone overran by an interval every time).
TEST_F(CollectorTest, AMarkingSliceStopsWhereOneMoreIntervalWouldPassItsBudget) {
    CVObjectBase* root = RootedStruct();
    Chain(root, 24 * GC_MARK_CHECK_INTERVAL);
    GC_Collect(0);
    GC_ScheduleGeneration(0);
    FakeClock::Use(1000000);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsMarking());
    const int64_t budget = GC_GetTargetFrameTime();
    struct Case {
        int64_t perLook; // clock advance per look, as a share of the budget
        int64_t intervals;
    };
    for (Case c : {Case{budget / 5, 5}, Case{budget * 3 / 10, 3}, Case{budget * 45 / 100, 2}}) {
        FakeClock::Use(c.perLook);
        int64_t work = GC_GetMarkWork();
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsMarking()) << c.perLook;
        int64_t done = GC_GetMarkWork() - work;
        EXPECT_GE(done, c.intervals * GC_MARK_CHECK_INTERVAL) << c.perLook;
        EXPECT_LT(done, c.intervals * GC_MARK_CHECK_INTERVAL + 64) << c.perLook;
        EXPECT_LE(c.intervals * c.perLook, budget) << "the last look is inside the budget";
    }
    FakeClock::Use(0);
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsFinished());
    GC_RemoveGlobalRoot(root);
}

// The mark queue reuses the front its slices have taken rather than growing by every entry a
// collection queues: marking a long chain in slices keeps a queue far shorter than the chain (as
// long as the room earlier collections left it at most), and every link survives.
TEST_F(CollectorTest, TheMarkQueueReusesItsTakenFront) {
    constexpr int kLength = 60000;
    CVObjectBase* root = RootedStruct();
    ObjectWatch last(Chain(root, kLength));
    GC_Collect(0);
    GC_ScheduleGeneration(1);
    FakeClock::Use(1000000); // a slice is one interval of work
    int32_t longest = 0;
    int steps = 0;
    do {
        GC_Collect(-1);
        longest = std::max(longest, GC_GetMarkQueueCount());
        ++steps;
    } while (GC_IsMarking() && steps < 1000);
    EXPECT_GT(steps, kLength / GC_MARK_CHECK_INTERVAL / 2);
    EXPECT_FALSE(GC_IsMarking());
    EXPECT_LE(longest, kLength / 4) << "of " << kLength << " entries queued";
    EXPECT_TRUE(last.Alive());
    FakeClock::Use(0);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
    EXPECT_FALSE(last.Alive());
}

// A clock that moves a microsecond per unit of marking work and a set cost for each young
// collection (each raises the step counter as it ends), so that a test chooses what a young
// collection costs against the step's budget.
struct YoungCostClock {
    static int64_t youngCost;
    static int64_t Read() { return GC_GetStepCounter() * youngCost + GC_GetMarkWork(); }
};
int64_t YoungCostClock::youngCost = 0;

// A young collection run between an older collection's slices comes out of the step's budget. One
// cheaper than the budget leaves the slice what is left: the step ends inside the budget but for
// the last look's interval, having used it. One that spends the budget takes the slice's place (no
// marking, no sweeping, the pace added to the debt), but never in two steps running, so the older
// collection still ends. Through marking, the sweep and packing, each frame making garbage enough
// for a young collection.
TEST_F(CollectorTest, AYoungCollectionBetweenSlicesComesOutOfTheStepsBudget) {
    constexpr int64_t kBudget = 1000;
    const int64_t allowance = GC_MARK_CHECK_INTERVAL + 1;
    // On the main thread a young collection runs between sweep slices only while no "dispose"
    // member can exist.
    const bool youngWhileSweeping = Variable_FindId("dispose") < 0;
    for (int64_t cost : {kBudget * 3 / 10, kBudget * 3 / 2}) {
        SCOPED_TRACE(cost);
        CVObjectBase* root = RootedStruct();
        CVObjectBase* middle = Chain(root, 12000);
        Chain(middle, 4000);
        for (int i = 0; i < 3; ++i) GC_CollectFull();
        ASSERT_EQ(middle->m_generation, 3);
        middle->SetMemberNull("next", 7); // old garbage for the sweep

        GC_SetTargetFrameTime(kBudget);
        YoungCostClock::youngCost = cost;
        GC_SetClock(YoungCostClock::Read);
        GC_ScheduleGeneration(3);
        enum Phase { kMarking, kSweeping };
        int took[2] = {0, 0};
        int young[2] = {0, 0};
        bool tookBefore = false;
        bool started = false;
        int steps = 0;
        while (steps < 2000) {
            for (int i = 0; i < 5000; ++i) Struct();
            bool marking = GC_IsMarking();
            bool sweeping = GC_IsSweeping();
            int64_t work = GC_GetMarkWork();
            int64_t debt = GC_GetMarkDebt();
            int32_t collected = GC_GetGeneration(3)->objectsCollected;
            int64_t start = YoungCostClock::Read();
            GC_Collect(-1);
            ++steps;
            int64_t elapsed = YoungCostClock::Read() - start;
            bool youngRan = GC_IsFinished() && GC_GetLastGenerationCollected() == 0;
            bool tookSlice = GC_DidYoungTakeTheSlice();
            if (marking || sweeping) {
                started = true;
                Phase phase = marking ? kMarking : kSweeping;
                young[phase] += youngRan ? 1 : 0;
                if (tookSlice) {
                    ++took[phase];
                    EXPECT_TRUE(youngRan);
                    EXPECT_FALSE(tookBefore) << "two steps running at step " << steps;
                    EXPECT_LT(GC_GetMarkWork() - work, GC_MARK_CHECK_INTERVAL) << "no slice at step " << steps;
                    EXPECT_LE(elapsed, cost + GC_MARK_CHECK_INTERVAL);
                    if (marking) {
                        EXPECT_TRUE(GC_IsMarking());
                        EXPECT_EQ(GC_GetMarkDebt() - debt, GC_GetMarkPace()) << "the pace missed is owed";
                    } else {
                        EXPECT_TRUE(GC_IsSweeping());
                        EXPECT_EQ(GC_GetGeneration(3)->objectsCollected, collected) << "nothing swept";
                    }
                } else if (youngRan && cost < kBudget) {
                    EXPECT_LE(elapsed, kBudget + allowance) << "step " << steps;
                    if (GC_IsMarking()) {
                        EXPECT_GE(elapsed, kBudget - allowance) << "the slice used what was left";
                    }
                } else if (youngRan && GC_IsMarking()) {
                    EXPECT_TRUE(tookBefore) << "step " << steps;
                    EXPECT_GE(GC_GetMarkWork() - work, GC_MARK_CHECK_INTERVAL) << "a slice after a young collection's";
                }
            }
            tookBefore = tookSlice;
            if (started && !GC_IsMarking() && !GC_IsSweeping()) break;
        }
        EXPECT_TRUE(GC_IsFinished());
        EXPECT_EQ(GC_GetLastGenerationCollected(), 3) << "the older collection ended, in " << steps << " steps";
        EXPECT_GT(young[kMarking], 10);
        EXPECT_EQ(took[kMarking] > 0, cost >= kBudget);
        EXPECT_EQ(took[kSweeping] > 0, cost >= kBudget && youngWhileSweeping);
        if (cost >= kBudget) {
            EXPECT_GE(took[kMarking], young[kMarking] / 2 - 1);
        }
        GC_SetClock(nullptr);
        GC_RemoveGlobalRoot(root);
        GC_CollectFull();
    }
}

// A kept set made young while an older collection marks (a level's data a global takes) is marked
// a share a step: the young collections between the slices stop at the step's budget like the
// slices do (one that stops frees nothing, and the next goes on from what it marked), so no step
// marks the whole set, none of it is freed, and the frames' garbage goes once the set is marked.
TEST_F(CollectorTest, AKeptSetMadeYoungDuringAnOlderMarkingIsMarkedAShareAStep) {
    constexpr int kKept = 20 * GC_MARK_CHECK_INTERVAL;
    CVObjectBase* root = StartAnOldMarking(4000);

    CVObjectBase* kept = Struct();
    root->SetMemberObject("kept", kept, 7);
    ObjectWatch first(kept);
    ObjectWatch last(Chain(kept, kKept));
    std::vector<std::unique_ptr<ObjectWatch>> garbage;
    int64_t mostInAStep = 0;
    int steps = 0;
    for (; GC_IsMarking() && steps < 10000; ++steps) {
        for (int i = 0; i < 4200; ++i) Struct(); // enough for a young collection
        garbage.push_back(std::make_unique<ObjectWatch>(Struct()));
        const int64_t work = GC_GetMarkWork();
        GC_Collect(-1);
        mostInAStep = std::max(mostInAStep, GC_GetMarkWork() - work);
    }
    ASSERT_FALSE(GC_IsMarking());
    EXPECT_LT(mostInAStep, kKept / 4) << "a step marked the kept set at once";
    int32_t alive = 0;
    for (const auto& watch : garbage) alive += watch->Alive() ? 1 : 0;
    EXPECT_LT(alive, steps / 4) << "of " << steps << " frames' garbage, the young collections freed too little";
    FakeClock::Use(0);
    for (int i = 0; i < 4 && !GC_IsFinished(); ++i) GC_Collect(-1);
    GC_CollectFull();
    EXPECT_TRUE(first.Alive());
    EXPECT_TRUE(last.Alive());
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
}

// The pace follows the allocation rate (three times the new objects' share); only a heap about to
// pass its limit makes a step mark ahead of its budget, and only one about to pass twice that
// growth makes it finish the marking at once, saying each once.
TEST_F(CollectorTest, PaceFollowsAllocationAndOnlyTheLimitFinishesEarly) {
    CVObjectBase* root = RootedStruct();
    Chain(root, 8 * GC_MARK_CHECK_INTERVAL + 3000);
    GC_Collect(0);
    int32_t paceBefore = GC_GetMarkPace();
    for (int i = 0; i < 5000; ++i) Struct();
    GC_ScheduleGeneration(0);
    FakeClock::Use(1000000);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsMarking());
    EXPECT_GE(GC_GetMarkPace(), 5000 * 3 * 2 / 100 - 1);
    EXPECT_GT(GC_GetMarkPace(), paceBefore);

    ConsoleCapture consoles;
    int32_t touched = GC_GetObjectsTouched();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsMarking()) << "a small heap goes on in slices";
    EXPECT_EQ(consoles.Error(), "");
    // The live count grows past half as much again, and past the headroom, during the marking: a
    // step marks for GC_EARLY_SLICE, several of its usual slices (a clock moving 100 us a look).
    const int32_t headroom = std::max(GC_LIVE_HEADROOM, GC_GetLiveObjectCount() / 2);
    for (int i = 0; i < headroom + 1; ++i) Struct();
    FakeClock::Use(100);
    touched = GC_GetObjectsTouched();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsMarking());
    EXPECT_GT(GC_GetObjectsTouched() - touched, 4 * GC_MARK_CHECK_INTERVAL) << "it marked ahead";
    EXPECT_NE(consoles.Error().find("marks ahead of its budget"), std::string::npos) << consoles.Error();
    EXPECT_EQ(consoles.Error().find("finishes its marking at once"), std::string::npos) << consoles.Error();
    // And past twice that growth it finishes at once.
    for (int i = 0; i < headroom; ++i) Struct();
    touched = GC_GetObjectsTouched();
    GC_Collect(-1);
    EXPECT_GT(GC_GetObjectsTouched(), touched);
    EXPECT_FALSE(GC_IsMarking());
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_NE(consoles.Error().find("finishes its marking at once"), std::string::npos) << consoles.Error();
    FakeClock::Use(0);
    GC_Collect(0);
    GC_RemoveGlobalRoot(root);
}

// The limits of a collection's marking hold while its sweep and packing go on over the following
// steps: past the first a step sweeps ahead of its budget, past the second it finishes the
// collection at once, saying each once. (Within its budget whatever the game made meanwhile, the
// sweep of a range that held a frame's objects each step made the next range longer.)
TEST_F(CollectorTest, AnOlderSweepWorksAheadPastTheLimitsOfItsMarking) {
    CVObjectBase* root = RootedStruct();
    Chain(root, 12000); // a range several sweep stretches long
    for (int i = 0; i < 60000; ++i) Struct(); // and dead objects in it for the sweep to free
    GC_ScheduleGeneration(2);
    FakeClock::Use(1000000); // every look at the clock finds the budget spent
    ConsoleCapture consoles;
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsMarking());
    const int32_t live = GC_GetLiveObjectCount();
    const int32_t headroom = std::max(GC_LIVE_HEADROOM, live / 2);
    int steps = 0;
    while (GC_IsMarking() && steps++ < 10000) GC_Collect(-1);
    ASSERT_TRUE(GC_IsSweeping());
    ASSERT_FALSE(GC_IsPacking());
    EXPECT_EQ(consoles.Error(), "");
    // Past the first limit, with a clock moving 100 us a look: a step sweeps for GC_EARLY_SLICE.
    while (GC_GetLiveObjectCount() <= live + headroom) Struct();
    FakeClock::Use(100);
    GC_Collect(-1);
    EXPECT_NE(consoles.Error().find("sweeps ahead of its budget"), std::string::npos) << consoles.Error();
    EXPECT_EQ(consoles.Error().find("finishes its sweep at once"), std::string::npos) << consoles.Error();
    // Past twice that growth the collection ends in the step.
    FakeClock::Use(1000000);
    while (GC_IsSweeping() && GC_GetLiveObjectCount() <= live + 2 * headroom) Struct();
    GC_Collect(-1);
    EXPECT_FALSE(GC_IsSweeping());
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_NE(consoles.Error().find("finishes its sweep at once"), std::string::npos) << consoles.Error();
    FakeClock::Use(0);
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
}

// A frame's step is left out once a step freed nothing and no object was made since; an object
// made, a step that freed something and a collection asked for each call for the next step.
TEST_F(CollectorTest, TheFrameStepIsLeftOutWhileNothingIsMade) {
    const bool verify = GC_IsVerifyMode();
    GC_SetVerifyMode(false); // the checking mode steps every frame
    for (int i = 0; i < 8 && GC_FrameStepNeeded(); ++i) GC_Collect(-1);
    EXPECT_FALSE(GC_FrameStepNeeded()) << "settled: a step that freed nothing and nothing made since";
    const int32_t steps = GC_GetStepCounter();
    EXPECT_FALSE(GC_FrameStepNeeded());

    ObjectWatch garbage(Struct());
    EXPECT_TRUE(GC_FrameStepNeeded()) << "objects were made";
    GC_Collect(-1);
    EXPECT_FALSE(garbage.Alive());
    EXPECT_EQ(GC_GetStepCounter(), steps + 1);
    EXPECT_TRUE(GC_FrameStepNeeded()) << "the last step freed the struct";
    GC_Collect(-1);
    EXPECT_FALSE(GC_FrameStepNeeded());

    GC_RequestCollect();
    EXPECT_TRUE(GC_FrameStepNeeded()) << "a collection was asked for";
    GC_SetVerifyMode(verify);
}

TEST_F(CollectorTest, DisabledCollectorRequestsAndOutOfRangeGenerations) {
    // Disabled: a step does nothing...
    GC_SetEnabled(false);
    ObjectWatch garbage(Struct());
    int32_t steps = GC_GetStepCounter();
    GC_Collect(-1);
    EXPECT_FALSE(GC_IsFinished());
    EXPECT_EQ(GC_GetStepCounter(), steps);
    EXPECT_TRUE(garbage.Alive());
    // ...but a requested collection runs at the next step, on generation 3.
    GC_RequestCollect();
    GC_Collect(-1);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(GC_GetLastGenerationCollected(), 3);
    EXPECT_FALSE(garbage.Alive());
    // A full collection runs while disabled, and leaves it disabled.
    ObjectWatch more(Struct());
    GC_CollectFull();
    EXPECT_FALSE(more.Alive());
    EXPECT_FALSE(GC_IsEnabled());
    GC_SetEnabled(true);

    // A generation above 4 collects nothing and leaves the schedule alone.
    GC_ScheduleGeneration(1);
    ObjectWatch kept(Struct());
    GC_Collect(5);
    EXPECT_FALSE(GC_IsFinished());
    EXPECT_EQ(GC_GetNextGeneration(), 1);
    EXPECT_TRUE(kept.Alive());
    GC_Collect(-1);
    EXPECT_EQ(GC_GetLastGenerationCollected(), 1);
    EXPECT_FALSE(kept.Alive());

    // Full collections are blocked for head-less runs.
    GC_SetFullCollectionsBlocked(true);
    ObjectWatch blocked(Struct());
    GC_CollectFull();
    EXPECT_TRUE(blocked.Alive());
}

// Arrays that die together, holding one another and held by a dying struct, are freed by a sweep
// on the main thread in whatever order their slots come: none is deleted while another still has
// its reference to drop (the sanitizer build sees any use after free), and weak references to
// them are cleared.
TEST_F(CollectorTest, ArraysThatDieTogetherAreFreedSafelyOnTheMainThread) {
    RValue text = String("item");
    std::vector<std::unique_ptr<ObjectWatch>> watches;
    for (bool innerFirst : {true, false}) {
        RValue inner, outer;
        if (innerFirst) {
            CreateArrayOfReals(&inner, 0);
            CreateArrayOfReals(&outer, 0);
        } else {
            CreateArrayOfReals(&outer, 0);
            CreateArrayOfReals(&inner, 0);
        }
        ArrayPushValue(&inner, &text);
        ArrayPushValue(&outer, &inner);
        ArrayPushValue(&inner, &outer); // a cycle
        CVObjectBase* holder = Struct();
        holder->SetMemberValue("outer", &outer, 7);
        watches.emplace_back(std::make_unique<ObjectWatch>(inner.obj));
        RValue_SetUndefined(&inner);
        RValue_SetUndefined(&outer);
    }
    int32_t made = GC_GetLiveObjectCount();
    GC_Collect(0);
    EXPECT_EQ(GC_GetLiveObjectCount(), made - 6);
    for (const auto& watch : watches) EXPECT_FALSE(watch->Alive()) << "weak references to a freed array are cleared";
    EXPECT_EQ(text.str->refCount, 1);
    RValue_SetUndefined(&text);
}

// The statistics `gc_get_stats` reads describe the last completed collection.
// A collection of generation 2 or older sweeps a long range over several steps, but what its
// mark found dead loses its weak references in the step where the mark ended: the reference reads
// nothing while the dead object still waits in the table for the sweep to reach it. A forced
// collection meanwhile finishes the sweep before it starts.
TEST_F(CollectorTest, WeakReferencesClearWhenTheMarkEndsWhileTheSweepIsSplit) {
    for (bool forcedMidway : {false, true}) {
        for (bool multithreaded : {false, true}) {
            SCOPED_TRACE(std::string(multithreaded ? "multithreaded" : "main thread") +
                         (forcedMidway ? ", forced midway" : ""));
            GC_SetMultithreaded(multithreaded);
            CVObjectBase* root = RootedStruct();
            Chain(root, 12000); // a range several sweep stretches long
            // Of generation 1, so that the young collections between the marking's slices leave
            // it to this collection.
            GC_SetAllocGeneration(1);
            CVObjectBase* doomed = Struct();
            GC_SetAllocGeneration(0);
            auto* weak = new CWeakRef();
            weak->SetTarget(doomed);
            doomed->AddWeakRef(weak);
            root->SetMemberObject("weak", weak, 7);
            int32_t doomedSlot = doomed->m_tableSlot;

            // Every clock read is a second on: each step stops at its first look at the clock.
            GC_ScheduleGeneration(2);
            FakeClock::Use(1000000);
            int steps = 0;
            do {
                GC_Collect(-1);
                ++steps;
            } while (GC_IsMarking() && steps < 10000);
            ASSERT_FALSE(GC_IsMarking());
            ASSERT_TRUE(GC_IsSweeping()) << "the step where the mark ended did not finish the sweep";
            EXPECT_FALSE(GC_IsFinished() && GC_GetLastGenerationCollected() == 2);
            EXPECT_EQ(weak->m_target, nullptr) << "cleared in the step whose mark found the target dead";
            EXPECT_EQ(GC_GetTableObject(doomedSlot), doomed) << "not swept yet";
            EXPECT_EQ(doomed->m_weakRefCount, 0u);

            // An object made now must keep out of the range the sweep has still to walk, or the
            // sweep, which never marked it, would free it.
            CVObjectBase* fresh = Struct();
            root->SetMemberObject("fresh", fresh, 7);

            if (forcedMidway) {
                GC_Collect(0);
                EXPECT_FALSE(GC_IsSweeping());
            } else {
                int more = 0;
                while (GC_IsSweeping() && more < 100) {
                    GC_Collect(-1);
                    ++more;
                    if (GC_IsSweeping()) {
                        EXPECT_FALSE(GC_IsFinished());
                    }
                }
                EXPECT_GT(more, 0);
                EXPECT_FALSE(GC_IsSweeping());
                EXPECT_TRUE(GC_IsFinished());
                EXPECT_EQ(GC_GetLastGenerationCollected(), 2);
            }
            EXPECT_NE(GC_GetTableObject(doomedSlot), doomed) << "the sweep freed it";
            EXPECT_EQ(weak->m_target, nullptr);
            EXPECT_EQ(fresh->m_tableSlot >= 0 ? GC_GetTableObject(fresh->m_tableSlot) : nullptr, fresh);
            FakeClock::Use(0);
            GC_SetClock(nullptr);
            GC_RemoveGlobalRoot(root);
            GC_CollectFull();
        }
    }
}

// Packing after a split sweep goes on over several steps too, its objects rising first a slice at
// a time: a young object stored between two slices into one that will rise but has not yet is
// remembered all the same, and so is one stored into one that rose; the next young collection
// keeps both. At the end the survivors stand side by side, in their old order.
TEST_F(CollectorTest, PackingIsSplitAcrossStepsAndKeepsWhatIsStoredBetweenThem) {
    bool verify = GC_IsVerifyMode();
    GC_SetVerifyMode(true);
    CVObjectBase* root = RootedStruct();
    std::vector<CVObjectBase*> kept;
    CVObjectBase* last = root;
    for (int i = 0; i < 6000; ++i) {
        CVObjectBase* next = Struct();
        last->SetMemberObject("next", next, 7);
        kept.push_back(next);
        last = next;
        Struct(); // a hole once swept
    }
    ASSERT_EQ(last->m_generation, 0);

    GC_ScheduleGeneration(2);
    FakeClock::Use(1000000); // each step stops at its first look at the clock
    int steps = 0;
    while (!GC_IsPacking() && steps < 10000) {
        GC_Collect(-1);
        ++steps;
    }
    ASSERT_TRUE(GC_IsPacking()) << "packing ended in the step it started";
    EXPECT_TRUE(GC_IsSweeping());
    EXPECT_FALSE(GC_IsFinished());
    ASSERT_TRUE(GC_IsRising());
    EXPECT_EQ(kept.front()->m_generation, 1) << "the first slice raises the first objects";
    EXPECT_EQ(last->m_generation, 0) << "the last rises in a later slice";

    CVObjectBase* late = Struct();
    last->SetMemberObject("late", late, 7);
    int slices = 0;
    while (GC_IsRising() && slices < 10000) {
        GC_Collect(-1);
        ++slices;
    }
    EXPECT_GT(slices, 1);
    EXPECT_TRUE(GC_IsPacking());
    EXPECT_EQ(last->m_generation, 1);
    CVObjectBase* risen = Struct();
    kept.front()->SetMemberObject("late", risen, 7);
    slices = 0;
    while (GC_IsSweeping() && slices < 10000) {
        GC_Collect(-1);
        ++slices;
    }
    EXPECT_GT(slices, 1);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(GC_GetLastGenerationCollected(), 2);
    // The holes between them are gone (other live objects may stand among them).
    for (size_t i = 1; i < kept.size(); ++i) ASSERT_GT(kept[i]->m_tableSlot, kept[i - 1]->m_tableSlot);
    EXPECT_LT(kept.back()->m_tableSlot - kept.front()->m_tableSlot, static_cast<int32_t>(kept.size() + kept.size() / 10));

    FakeClock::Use(0);
    GC_Collect(0);
    EXPECT_EQ(GC_GetTableObject(late->m_tableSlot), late) << "the young collection freed what a rising object holds";
    EXPECT_EQ(GC_GetTableObject(risen->m_tableSlot), risen) << "the young collection freed what a risen object holds";
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
    GC_CollectFull();
    GC_SetVerifyMode(verify);
}

// A young object made while an older collection runs lies outside the range it sweeps; the young
// survivors rise when it packs, and its remembered sets move up with them. Stored into an old
// object, into a young survivor or into one of generation 1 (in the marking, the sweep or the
// packing), it outlives the young collections after the older one ends.
TEST_F(CollectorTest, YoungObjectsStoredDuringAnOlderCollectionOutliveTheYoungCollectionsAfter) {
    enum Phase { kMarking, kSweeping, kPacking };
    for (Phase phase : {kMarking, kSweeping, kPacking}) {
        SCOPED_TRACE(phase == kMarking ? "marking" : phase == kSweeping ? "sweeping" : "packing");
        CVObjectBase* root = RootedStruct();
        CVObjectBase* old = Struct();
        root->SetMemberObject("old", old, 7);
        Chain(old, 12000); // a range several sweep stretches long
        for (int i = 0; i < 3; ++i) GC_CollectFull();
        ASSERT_EQ(old->m_generation, 3);
        GC_SetAllocGeneration(1);
        CVObjectBase* middle = Struct();
        GC_SetAllocGeneration(0);
        root->SetMemberObject("middle", middle, 7);
        CVObjectBase* young = Struct();
        root->SetMemberObject("young", young, 7);

        GC_ScheduleGeneration(3);
        FakeClock::Use(1000000); // each step stops at its first look at the clock
        auto reached = [phase] {
            if (phase == kMarking) return GC_IsMarking();
            if (phase == kSweeping) return GC_IsSweeping() && !GC_IsPacking();
            return GC_IsPacking();
        };
        int steps = 0;
        do {
            GC_Collect(-1);
            ++steps;
        } while (!reached() && steps < 10000);
        ASSERT_TRUE(reached());
        std::vector<std::unique_ptr<ObjectWatch>> watches;
        for (CVObjectBase* container : {old, young, middle}) {
            CVObjectBase* stored = Struct();
            container->SetMemberObject("late", stored, 7);
            watches.push_back(std::make_unique<ObjectWatch>(stored));
        }
        while ((GC_IsMarking() || GC_IsSweeping()) && steps < 20000) {
            GC_Collect(-1);
            ++steps;
        }
        ASSERT_TRUE(GC_IsFinished());
        ASSERT_EQ(GC_GetLastGenerationCollected(), 3);
        FakeClock::Use(0);
        GC_Collect(0);
        GC_Collect(1);
        for (size_t i = 0; i < watches.size(); ++i) EXPECT_TRUE(watches[i]->Alive()) << "container " << i;
        GC_SetClock(nullptr);
        GC_RemoveGlobalRoot(root);
        watches.clear();
        GC_CollectFull();
    }
}

// Young collections run between the slices of an older collection's sweep and packing too, with
// marks of their own, and free the garbage of those frames; what is stored meanwhile into an old
// object or into a young one of the older range survives them. An object of the older range that
// died before the marking reached it, holding an array made during the marking, is freed by
// whichever sweep comes first and the array by the young one, safely in either order. On the main
// thread they wait while a "dispose" member may have to run (script code could revive an object
// the older sweep has still to free). The verification mode checks after each.
TEST_F(CollectorTest, YoungCollectionsRunWhileAnOlderCollectionSweepsAndPacks) {
    bool verify = GC_IsVerifyMode();
    GC_SetVerifyMode(true);
    RValue text = String("held by the array");
    for (bool multithreaded : {false, true}) {
        SCOPED_TRACE(multithreaded ? "multithreaded" : "main thread");
        GC_SetMultithreaded(multithreaded);
        CVObjectBase* root = RootedStruct();
        std::vector<CVObjectBase*> chain;
        CVObjectBase* last = root;
        auto grow = [&](int length) {
            for (int i = 0; i < length; ++i) {
                CVObjectBase* next = Struct();
                last->SetMemberObject("next", next, 7);
                chain.push_back(next);
                last = next;
            }
        };
        // The chain rises to generation 1 but for a young tail: a sweep whose range holds more
        // young survivors than its marking marked in a step runs no young collections.
        grow(12000);
        GC_Collect(2);
        grow(10);
        GC_Collect(0); // so that no young collection runs during the marking
        ASSERT_EQ(chain[100]->m_generation, 1);
        ASSERT_EQ(chain.back()->m_generation, 0);
        CVObjectBase* survivor = chain[chain.size() - 10]; // young, the last that stays reachable

        GC_ScheduleGeneration(2);
        FakeClock::Use(1000000); // each step stops at its first look at the clock
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsMarking());
        {
            RValue array;
            CreateArrayOfReals(&array, 0);
            ArrayPushValue(&array, &text);
            chain.back()->SetMemberValue("array", &array, 7);
            RValue_SetUndefined(&array);
        }
        ObjectWatch deadEnd(chain.back());
        ObjectWatch array(chain.back()->FindMemberByName("array")->obj);
        chain[chain.size() - 10]->SetMemberNull("next", 7);
        int steps = 0;
        while (GC_IsMarking() && steps < 10000) {
            GC_Collect(-1);
            ++steps;
        }
        ASSERT_TRUE(GC_IsSweeping());

        enum Phase { kSweep, kRise, kPack };
        int young[3] = {0, 0, 0};
        int slices[3] = {0, 0, 0};
        std::vector<std::unique_ptr<ObjectWatch>> kept, dropped;
        while (GC_IsSweeping() && steps < 20000) {
            Phase phase = GC_IsRising() ? kRise : GC_IsPacking() ? kPack : kSweep;
            CVObjectBase* intoOld = Struct();
            chain[slices[0] + slices[1] + slices[2]]->SetMemberObject("late", intoOld, 7);
            CVObjectBase* intoSurvivor = Struct();
            survivor->SetMemberObject(("late" + std::to_string(kept.size())).c_str(), intoSurvivor, 7);
            kept.push_back(std::make_unique<ObjectWatch>(intoOld));
            kept.push_back(std::make_unique<ObjectWatch>(intoSurvivor));
            dropped.push_back(std::make_unique<ObjectWatch>(Struct()));
            for (int i = 0; i < 5000; ++i) Struct();
            GC_Collect(-1);
            ++steps;
            ++slices[phase];
            if (GC_IsFinished() && GC_GetLastGenerationCollected() == 0) ++young[phase];
        }
        ASSERT_TRUE(GC_IsFinished());
        EXPECT_EQ(GC_GetLastGenerationCollected(), 2);
        ASSERT_GT(slices[kSweep], 1);
        ASSERT_GT(slices[kPack], 1);
        // Every slice follows a frame's garbage, but those in which the packed objects rise; the
        // last one completes the older collection, which the statistics then report.
        bool runs = multithreaded || Variable_FindId("dispose") < 0;
        EXPECT_EQ(young[kSweep], runs ? slices[kSweep] : 0);
        EXPECT_EQ(young[kRise], 0);
        EXPECT_EQ(young[kPack], runs ? slices[kPack] - 1 : 0);
        EXPECT_FALSE(deadEnd.Alive());
        EXPECT_FALSE(array.Alive());
        if (runs) {
            size_t freed = 0;
            for (const auto& watch : dropped) freed += watch->Alive() ? 0 : 1;
            EXPECT_EQ(freed, dropped.size()) << "each by the young collection of its frame";
        }
        FakeClock::Use(0);
        GC_Collect(0);
        GC_Collect(1);
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i]->Alive()) << i;
        for (const auto& watch : dropped) EXPECT_FALSE(watch->Alive());
        GC_SetClock(nullptr);
        GC_RemoveGlobalRoot(root);
        kept.clear();
        dropped.clear();
        GC_CollectFull();
        EXPECT_EQ(text.str->refCount, 1) << "the array let go of its string";
    }
    RValue_SetUndefined(&text);
    GC_SetVerifyMode(verify);
}

// A young collection whose range is long (the garbage of every frame an older collection took
// waits there) is swept in slices too; the weak reference to an object it found dead lets go in
// the step where the mark ended.
TEST_F(CollectorTest, ALongYoungRangeIsSweptInSlices) {
    CVObjectBase* holder = RootedStruct();
    CVObjectBase* doomed = Struct();
    auto* weak = new CWeakRef();
    weak->SetTarget(doomed);
    doomed->AddWeakRef(weak);
    holder->SetMemberObject("weak", weak, 7);
    for (int i = 0; i < 140000; ++i) Struct();
    const int32_t lastSlot = Struct()->m_tableSlot;

    GC_ScheduleGeneration(0);
    FakeClock::Use(1000000);
    GC_Collect(-1);
    ASSERT_FALSE(GC_IsMarking());
    ASSERT_TRUE(GC_IsSweeping()) << "swept in one step";
    EXPECT_EQ(weak->m_target, nullptr);
    int steps = 0;
    while (GC_IsSweeping() && steps < 1000) {
        GC_Collect(-1);
        ++steps;
    }
    EXPECT_GT(steps, 1);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(GC_GetLastGenerationCollected(), 0);
    EXPECT_EQ(GC_GetTableObject(lastSlot), nullptr);
    FakeClock::Use(0);
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(holder);
    GC_CollectFull();
}

// A young collection finds its objects from the young generations' own bits: in a range where
// unreachable objects of generations 0, 1 and 2 lie together, each collection frees its own
// generations and no older one.
TEST_F(CollectorTest, YoungCollectionsFreeTheirGenerationsOnly) {
    constexpr int kEach = 40;
    auto make = [](std::vector<CVObjectBase*>* objects) {
        for (int i = 0; i < kEach; ++i) {
            CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
            GC_PushRoot(object);
            objects->push_back(object);
        }
    };
    std::vector<CVObjectBase*> second, first, young;
    make(&second);
    GC_Collect(3);
    GC_Collect(3);
    make(&first);
    GC_Collect(2);
    make(&young);
    ASSERT_EQ(second.front()->m_generation, 2);
    ASSERT_EQ(first.front()->m_generation, 1);
    ASSERT_EQ(young.front()->m_generation, 0);
    GC_PopRoots(3 * kEach);

    auto present = [](const std::vector<CVObjectBase*>& objects) {
        int count = 0;
        for (CVObjectBase* object : objects)
            if (object->m_tableSlot >= 0 && GC_GetTableObject(object->m_tableSlot) == object) ++count;
        return count;
    };
    const struct {
        int generation;
        int young, first, second;
    } cases[] = {{0, 0, kEach, kEach}, {1, 0, 0, kEach}, {2, 0, 0, 0}};
    GC_SetMultithreaded(false); // freed at once, so that the records can still be read
    for (const auto& step : cases) {
        SCOPED_TRACE(step.generation);
        GC_Collect(step.generation);
        EXPECT_EQ(present(young), step.young);
        EXPECT_EQ(present(first), step.first);
        EXPECT_EQ(present(second), step.second);
    }
}

// A long array is marked a stretch at a time, so that one array cannot hold a step past its
// budget; an item taken from the part not yet reached and stored into an object already traced
// still survives.
TEST_F(CollectorTest, LongArraysAreMarkedAStretchAtATime) {
    // Longer than a step's marks at the pace that earlier allocation left (and that this array
    // raises), so that the first step has to stop inside it.
    const int32_t kItems = 2 * GC_GetMarkPace() + 5000;
    CVObjectBase* root = RootedStruct();
    RValue array{};
    CreateArrayOfReals(&array, 0);
    RefDynamicArray_Resize(array.arr, kItems);
    RefDynamicArrayOfRValue* items = array.arr;
    {
        GCRootScope scope(items);
        for (int32_t i = 0; i < kItems; ++i) {
            RValue value = ObjectValue(Struct());
            RValue_Assign(&items->m_items[i], &value);
        }
    }
    root->SetMemberValue("items", &array, 7);
    RValue_SetUndefined(&array);
    CVObjectBase* last = items->m_items[kItems - 1].obj;
    GC_Collect(0); // no growth before the next step: the pace stays far below the array's length

    GC_ScheduleGeneration(0);
    FakeClock::Use(1000000);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsMarking());
    EXPECT_LT(GC_GetMarkQueueCount(), kItems) << "the array's items were not all queued at once";
    EXPECT_FALSE(MarkedThisCycle(last));

    RValue_SetUndefined(&items->m_items[kItems - 1]);
    root->SetMemberObject("moved", last, 7);
    FakeClock::Use(0);
    for (int step = 0; step < 100 && !GC_IsFinished(); ++step) GC_Collect(-1);
    ASSERT_TRUE(GC_IsFinished());
    EXPECT_EQ(GC_GetTableObject(last->m_tableSlot), last);
    EXPECT_TRUE(MarkedThisCycle(last));
    for (int32_t i = 0; i < kItems - 1; ++i) ASSERT_TRUE(MarkedThisCycle(items->m_items[i].obj)) << i;
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(root);
}

TEST_F(CollectorTest, StatisticsOfTheLastCollection) {
    CVObjectBase* root = RootedStruct();
    Chain(root, 10);
    for (int i = 0; i < 25; ++i) Struct();
    GC_Collect(0);
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.generationCollected, 0);
    EXPECT_EQ(stats.objectsCollected, 25);
    EXPECT_GE(stats.objectsTouched, 11);
    EXPECT_EQ(stats.gcFrame, GC_GetStepCounter());
    EXPECT_EQ(stats.numGenerations, 5);
    int32_t total = 0;
    for (int32_t count : stats.objectsInGeneration) total += count;
    EXPECT_EQ(total, GC_GetLiveObjectCount());
    GC_RemoveGlobalRoot(root);
}

// A long run of random stores, moves and drops between incremental steps that stop after every
// handful of marks, with forced collections of random generations among them. The verification
// mode checks every collection; the test checks that what it holds is never freed.
TEST_F(CollectorTest, RandomMutationsBetweenIncrementalStepsLoseNothing) {
    bool verify = GC_IsVerifyMode();
    GC_SetVerifyMode(true);
    std::mt19937 random(1234);
    CVObjectBase* root = RootedStruct();
    const char* names[] = {"a", "b", "c", "d"};
    std::vector<CVObjectBase*> held; // reachable from the root through "h<i>"
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 400; ++round) {
        for (int i = 0; i < 20; ++i) {
            switch (pick(5)) {
            case 0: { // a new object, held by the root
                CVObjectBase* object = Struct();
                root->SetMemberObject(("h" + std::to_string(held.size())).c_str(), object, 7);
                held.push_back(object);
                break;
            }
            case 1: // a new object stored into a held one
                if (!held.empty()) held[pick(held.size())]->SetMemberObject(names[pick(4)], Struct(), 7);
                break;
            case 2: // a reference moved between held objects
                if (!held.empty()) {
                    CVObjectBase* from = held[pick(held.size())];
                    CVObjectBase* to = held[pick(held.size())];
                    const char* name = names[pick(4)];
                    RValue* slot = from->FindMemberByName(name);
                    if (slot != nullptr && slot->kind == KIND_OBJECT) {
                        to->SetMemberValue(names[pick(4)], slot, 7);
                        from->SetMemberNull(name, 7);
                    }
                }
                break;
            case 3: // a dropped reference (its object becomes garbage unless held elsewhere)
                if (!held.empty()) held[pick(held.size())]->SetMemberNull(names[pick(4)], 7);
                break;
            default: // garbage
                Struct();
                break;
            }
        }
        // Now and then a forced collection, which gives up the incremental one in progress: rare,
        // so that most incremental collections run to their sweep.
        if (pick(100) == 0) {
            GC_Collect(static_cast<int32_t>(pick(5)));
        } else {
            FakeClock::Use(1000000);
            GC_Collect(-1);
        }
    }
    FakeClock::Use(0);
    GC_CollectFull();
    for (CVObjectBase* object : held) ASSERT_EQ(GC_GetTableObject(object->m_tableSlot), object);
    GC_RemoveGlobalRoot(root);
    GC_SetVerifyMode(verify);
}

// The verification mode catches a collection that freed a reachable object: here one that a store
// without the barrier hid from a young collection.
TEST_F(CollectorTest, VerificationReportsAFreedReachableObject) {
    std::string output;
    int code = RunInChildProcessWithOutput(
        [] {
            GC_SetVerifyMode(true);
            CVObjectBase* old = RootedStruct();
            GC_Collect(2);
            StoreWithoutBarrier(old, "young", Struct());
            GC_Collect(0);
        },
        &output);
    EXPECT_NE(code, 0);
    EXPECT_NE(output.find("GC verification failed"), std::string::npos) << output;
    EXPECT_NE(output.find("a reachable object was freed"), std::string::npos) << output;
}

} // namespace


namespace {

// An object freed while it waits on the grey queue (a cycle marked in slices, across frames)
// leaves the queue with it, so the next slice never reads it; the objects queued beside it stay.
TEST_F(CollectorTest, AnObjectFreedWhileQueuedLeavesTheMarkQueue) {
    GC_ClearMarkQueue();
    CVObjectBase* objects[3];
    for (CVObjectBase*& object : objects) {
        object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        object->m_flags |= OBJECT_FLAG_QUEUED;
        GC_PushMarkEntry(object, false);
    }
    ASSERT_EQ(GC_GetMarkQueueCount(), 3);
    GC_FreeObject(objects[1], false);
    ASSERT_EQ(GC_GetMarkQueueCount(), 2);
    for (int32_t i = 0; i < GC_GetMarkQueueCount(); ++i)
        EXPECT_NE(GC_GetMarkQueueEntry(i)->object, objects[1]) << "the freed object is gone from the queue";
    EXPECT_NE((objects[0]->m_flags & OBJECT_FLAG_QUEUED), 0u);
    GC_ClearMarkQueue();
    GC_FreeObject(objects[0], false);
    GC_FreeObject(objects[2], false);
}

} // namespace
