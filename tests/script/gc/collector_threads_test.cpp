#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "collector_fixture.h"
#include "foundation/memory/page_prefault.h"
#include "script/gc/gc_thread.h"
#include "script/gc/weak_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/gc_checks.h"
#include "support/thread_status.h"

namespace {

// The collector thread running, as the package loader leaves it.
class CollectorThreadTest : public CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        GC_StartThread();
        ASSERT_TRUE(GC_IsThreadRunning());
    }
    void TearDown() override {
        GC_StopThread();
        CollectorTest::TearDown();
    }

    static void WaitForTheThread() {
        while (GC_IsHandOverPending()) std::this_thread::yield();
    }
};

// Unreachable objects holding one string (as a member, inline, and as an array item) are freed on
// the thread, which leaves every release of the string to the main thread: its count stays until
// the lists are processed.
TEST_F(CollectorThreadTest, HandOffKeepsStringCountsUntilTheListsAreProcessed) {
    RValue text = String("shared");
    RefString* record = text.str;

    CVObjectBase* member = Struct();
    member->SetMemberValue("s", &text, 7);
    CVObjectBase* locals = CreateObjectOfKind(2, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    RValue_Assign(&locals->m_inlineValues[1], &text);
    RValue array{};
    CreateArrayOfReals(&array, 0);
    ArrayPushValue(&array, &text);
    member->SetMemberValue("a", &array, 7);
    RValue_SetUndefined(&array);
    ASSERT_EQ(record->refCount, 4);

    GC_Collect(0);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_GE(GC_GetDeferredObjectCount(), 3) << "handed to the thread, not freed here";
    WaitForTheThread();
    EXPECT_EQ(record->refCount, 4) << "the thread released none of them";
    GC_ProcessFreeLists();
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(GC_GetDeferredObjectCount(), 0);
    RValue_SetUndefined(&text);
}

// A struct freed on the thread comes back as a recycled record once the lists are processed.
TEST_F(CollectorThreadTest, StructFreedOnTheThreadIsRecycled) {
    CVObjectBase* freed = Struct();
    freed->SetMemberReal("x", 1, 7);
    int32_t before = Objects_RecycledCount(OBJECT_KIND_STRUCT);
    GC_Collect(0);
    WaitForTheThread();
    GC_ProcessFreeLists();
    EXPECT_GT(Objects_RecycledCount(OBJECT_KIND_STRUCT), before);
    std::vector<CVObjectBase*> made;
    for (int32_t i = Objects_RecycledCount(OBJECT_KIND_STRUCT); i > 0; --i) made.push_back(Struct());
    EXPECT_NE(std::find(made.begin(), made.end(), freed), made.end());
    EXPECT_EQ(freed->m_className, nullptr);
    EXPECT_EQ(freed->FindMemberByName("x")->kind, KIND_UNSET) << "no member survives its last life";
}

// When the package goes, the thread's record starts again: the batch in hand is finished and what
// it left taken back, the thread stops and its collection time reads 0; a thread started afterwards
// frees the next batch as the first one did.
TEST_F(CollectorThreadTest, ItsRecordStartsAgainWhenThePackageGoes) {
    RValue text = String("kept");
    RefString* record = text.str;
    Struct()->SetMemberValue("s", &text, 7);
    GC_Collect(0);
    ASSERT_GE(GC_GetDeferredObjectCount(), 1) << "a batch in hand";
    GC_ResetThreadState();
    EXPECT_FALSE(GC_IsThreadRunning());
    EXPECT_FALSE(GC_IsHandOverPending());
    EXPECT_EQ(GC_GetDeferredObjectCount(), 0);
    EXPECT_EQ(GC_GetThreadCollectionTime(), 0);
    EXPECT_EQ(record->refCount, 1) << "the struct's release of the string was taken back";

    GC_StartThread();
    ASSERT_TRUE(GC_IsThreadRunning());
    Struct()->SetMemberValue("s", &text, 7);
    ASSERT_EQ(record->refCount, 2);
    GC_Collect(0);
    WaitForTheThread();
    GC_ProcessFreeLists();
    EXPECT_EQ(record->refCount, 1) << "the next batch is freed too";
    RValue_SetUndefined(&text);
}

// The voluntary context switches of the collector thread so far; -1 when the thread is not found.
int64_t CollectorThreadSwitches() {
    const ThreadStatus status = ThreadStatus_Named("GC Thread");
    return status.found ? status.voluntarySwitches : -1;
}

// With nothing handed over and no page to touch in, the thread sleeps until there is (it used to
// wake about once a frame to look): a batch handed over and a block queued wake it at once, and it
// sleeps again once they are done. Stopping it while it sleeps (the fixture's tear-down) wakes it.
TEST_F(CollectorThreadTest, AThreadWithNothingToDoSleepsUntilItIsHandedSome) {
    // Over 300 ms a thread that looked once a frame would wake ten times or more.
    const auto quietSwitches = [] {
        const int64_t before = CollectorThreadSwitches();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return CollectorThreadSwitches() - before;
    };
    ASSERT_GE(CollectorThreadSwitches(), 0) << "the thread is named in /proc";
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // its first pass done
    EXPECT_LE(quietSwitches(), 1);

    RValue text = String("woken");
    RefString* record = text.str;
    Struct()->SetMemberValue("s", &text, 7);
    GC_Collect(0);
    ASSERT_GT(GC_GetDeferredObjectCount(), 0);
    EXPECT_TRUE(Within5Seconds([] { return !GC_IsHandOverPending(); })) << "the batch is freed without a nudge";
    GC_ProcessFreeLists();
    EXPECT_EQ(record->refCount, 1);
    RValue_SetUndefined(&text);

    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<char> block(4 * page);
    ASSERT_TRUE(PagePrefault_Queue(block.data(), block.size()));
    EXPECT_TRUE(Within5Seconds([] { return PagePrefault_Waiting() == 0; })) << "the queued block is touched in";
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // what the wake-up left is done
    EXPECT_LE(quietSwitches(), 1) << "asleep again";
}

// A forced collection with a batch still in hand waits for the thread and takes its lists back
// before it sweeps.
TEST_F(CollectorThreadTest, ForcedCollectionWaitsForTheBatchInHand) {
    RValue text = String("batch");
    RefString* record = text.str;
    Struct()->SetMemberValue("s", &text, 7);
    GC_Collect(0);
    GC_Collect(0);
    EXPECT_EQ(record->refCount, 1);
    RValue_SetUndefined(&text);
}

// With the multithreaded collector off the sweep frees on the main thread: nothing is handed over.
TEST_F(CollectorThreadTest, SwitchedOffNothingIsHandedOver) {
    GC_SetMultithreaded(false);
    RValue text = String("main");
    RefString* record = text.str;
    Struct()->SetMemberValue("s", &text, 7);
    GC_Collect(0);
    EXPECT_FALSE(GC_IsMultithreadedActive());
    EXPECT_EQ(GC_GetDeferredObjectCount(), 0);
    EXPECT_FALSE(GC_IsHandOverPending());
    EXPECT_EQ(record->refCount, 1);
    RValue_SetUndefined(&text);
}

// Whatever a dead object needs besides its slot is still done when the sweep hands the rest over
// without reading it: a weak reference to it loses its target, a remembered set lets it go, and a
// plain one leaves the table and comes back recycled with no slot. In a young collection and in an
// older one, on the thread and on the main thread. An object an older array was given is
// remembered itself, and stays a root of its generation's collections until an older one frees
// it; one an older struct was given and dropped is no root at all (the struct is remembered).
TEST_F(CollectorThreadTest, DeadObjectsLeaveTheirWeakReferencesAndRememberedSets) {
    for (int generation : {0, 3}) {
        for (bool threaded : {true, false}) {
            SCOPED_TRACE(std::to_string(generation) + (threaded ? " on the thread" : " on the main thread"));
            GC_SetMultithreaded(threaded);
            CVObjectBase* holder = RootedStruct();
            RValue list{};
            CreateArrayOfReals(&list, 0);
            holder->SetMemberValue("list", &list, 7);
            RefDynamicArrayOfRValue* array = list.arr;
            RValue_SetUndefined(&list);
            GC_Collect(3);
            GC_Collect(3);
            ASSERT_GT(holder->m_generation, 0);
            ASSERT_GT(array->m_generation, 0);

            CVObjectBase* plain = Struct();
            plain->SetMemberReal("x", 1, 7);
            CVObjectBase* watched = Struct();
            auto* weak = new CWeakRef();
            weak->SetTarget(watched);
            watched->AddWeakRef(weak);
            holder->SetMemberObject("weak", weak, 7);
            // Given to the older array (so remembered), then dropped.
            CVObjectBase* remembered = Struct();
            const RValue rememberedValue = ObjectValue(remembered);
            RefDynamicArray_Push(array, &rememberedValue);
            RValue_SetUndefined(&array->m_items[0]);
            // Given to the older struct, then dropped.
            CVObjectBase* dropped = Struct();
            holder->SetMemberObject("d", dropped, 7);
            holder->SetMemberNull("d", 7);
            ObjectWatch droppedWatch(dropped);
            const GCPointerSet* set = GC_GetGeneration(0)->rememberedSet;
            auto inSet = [&](CVObjectBase* object) {
                for (auto& entry : *set)
                    if (entry.value == object) return true;
                return false;
            };
            ASSERT_TRUE(inSet(remembered));
            ASSERT_TRUE(inSet(holder));
            ASSERT_FALSE(inSet(dropped));
            const int32_t plainSlot = plain->m_tableSlot;

            GC_Collect(generation);
            EXPECT_TRUE(GC_IsFinished());
            EXPECT_EQ(weak->m_target, nullptr);
            EXPECT_NE(GC_GetTableObject(plainSlot), plain);
            EXPECT_FALSE(droppedWatch.Alive()) << "what an old struct dropped stayed a root of young collections";
            if (generation > 0) {
                EXPECT_FALSE(inSet(remembered)) << "a freed object stayed a root of young collections";
            } else {
                EXPECT_TRUE(inSet(remembered)) << "a remembered object is a root of its generation";
            }
            WaitForTheThread();
            GC_ProcessFreeLists();
            EXPECT_EQ(plain->m_tableSlot, -1) << "the recycled record kept its slot";
            GC_RemoveGlobalRoot(holder);
            GC_CollectFull();
        }
    }
}

// Young collections between the slices of an older collection's marking hand their dead to the
// thread too: each takes the last one's batch back before it appends its own, so that every
// object is freed once (a sweep that its step's budget cut short leaves the rest to the next), and
// the dropped strings' counts come back.
TEST_F(CollectorThreadTest, YoungCollectionsDuringAnOlderMarkingHandEachBatchOverOnce) {
    CVObjectBase* root = RootedStruct();
    RValue list{};
    CreateArrayOfReals(&list, 0);
    RefDynamicArray_Resize(list.arr, 20000);
    for (int32_t i = 0; i < 20000; ++i) {
        RValue value = ObjectValue(Struct());
        RValue_Assign(&list.arr->m_items[i], &value);
    }
    root->SetMemberValue("old", &list, 7);
    RValue_SetUndefined(&list);
    for (int i = 0; i < 3; ++i) GC_CollectFull();

    RValue text = String("dropped");
    RefString* record = text.str;
    GC_ScheduleGeneration(3);
    FakeClock::Use(1000000); // every slice stops at its first look at the clock
    int young = 0;
    int32_t dropped = 0; // and not handed over yet
    for (int frame = 0; frame < 20 && (frame == 0 || GC_IsMarking()); ++frame) {
        for (int i = 0; i < 5000; ++i) Struct()->SetMemberValue("s", &text, 7);
        dropped += 5000;
        GC_Collect(-1);
        if (GC_IsMarking() && GC_IsFinished() && GC_GetLastGenerationCollected() == 0) {
            ++young;
            const int32_t handed = GC_GetDeferredObjectCount();
            EXPECT_LE(handed, dropped + 100) << "the dead not handed over before alone, frame " << frame;
            dropped = std::max(0, dropped - handed);
        }
        WaitForTheThread();
    }
    EXPECT_GE(young, 3);
    FakeClock::Use(0);
    while (GC_IsMarking() || GC_IsSweeping()) GC_Collect(-1);
    GC_Collect(0);
    GC_ProcessFreeLists();
    EXPECT_EQ(record->refCount, 1) << "every dropped struct let its string go, once";
    RValue_SetUndefined(&text);
    root->SetMemberNull("old", 7);
    GC_RemoveGlobalRoot(root);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The main thread waits for a large batch asleep: the wait costs it little processor time however
// long the thread takes (a wait that yields in a loop spends about all of it), and once it is over
// everything the thread left is the main thread's to take back (every dead struct's release of
// the string arrives, once).
TEST_F(CollectorThreadTest, WaitingForTheThreadSleeps) {
    RValue text = String("freed on the thread");
    RefString* record = text.str;
    constexpr int kDead = 200000;
    double waited = 0;
    double spent = 0;
    for (int round = 0; round < 5 && waited < 0.02; ++round) {
        for (int i = 0; i < kDead; ++i) Struct()->SetMemberValue("s", &text, 7);
        GC_Collect(0);
        ASSERT_TRUE(GC_IsHandOverPending() || GC_GetDeferredObjectCount() >= kDead);
        double wall = WallSeconds();
        double cpu = ThreadSeconds();
        GC_WaitForThread();
        waited += WallSeconds() - wall;
        spent += ThreadSeconds() - cpu;
        EXPECT_FALSE(GC_IsHandOverPending());
        EXPECT_EQ(record->refCount, kDead + 1) << "the thread released none of the strings";
        GC_ProcessFreeLists();
        EXPECT_EQ(record->refCount, 1);
    }
    ASSERT_GE(waited, 0.005) << "batches too small to show the wait";
    EXPECT_LT(spent, waited / 4) << "waited " << waited * 1e3 << " ms";
    RValue_SetUndefined(&text);
}

// Structs that die together, each holding the string as a member and the array that holds it too,
// so that their frees leave two releases apiece (and the array's item one more).
void MakeDeadHolders(const RValue* text, int count) {
    RValue array{};
    CreateArrayOfReals(&array, 0);
    ArrayPushValue(&array, text);
    for (int i = 0; i < count; ++i) {
        CVObjectBase* holder = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        holder->SetMemberValue("s", text, 7);
        holder->SetMemberValue("a", &array, 7);
    }
    RValue_SetUndefined(&array);
}

// What a large batch left to release (the strings and arrays of its dead) is taken back a slice per
// step, so that no step releases it all; the arrays wait until every value that may refer to one
// is released. A full collection, or a sweep on the main thread (which may delete an array a
// waiting value refers to), takes all of it back first.
TEST_F(CollectorThreadTest, WhatALargeBatchLeftIsReleasedASliceAStep) {
    RValue text = String("held by the dead");
    RefString* record = text.str;
    constexpr int kHolders = 20000;
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending == 0 ? "steps" : ending == 1 ? "a full collection" : "a main-thread sweep");
        GC_SetMultithreaded(true);
        MakeDeadHolders(&text, kHolders);
        ASSERT_EQ(record->refCount, kHolders + 2);
        GC_Collect(0);
        WaitForTheThread();
        // The next step takes the batch back before its own sweep hands the next one over.
        Struct();
        GC_Collect(0);
        int32_t waiting = GC_GetWaitingReleaseCount();
        EXPECT_GT(waiting, 0);
        EXPECT_LT(waiting, 2 * kHolders + 1);
        EXPECT_GT(record->refCount, 1);
        if (ending == 0) {
            int steps = 1;
            while (GC_GetWaitingReleaseCount() > 0 && steps < 100) {
                WaitForTheThread();
                Struct();
                GC_Collect(0);
                ++steps;
            }
            EXPECT_GT(steps, 2) << "released over several steps";
            EXPECT_EQ(GC_GetWaitingReleaseCount(), 0);
        } else if (ending == 1) {
            GC_CollectFull();
            EXPECT_EQ(GC_GetWaitingReleaseCount(), 0);
        } else {
            GC_SetMultithreaded(false);
            GC_Collect(0);
            EXPECT_EQ(GC_GetWaitingReleaseCount(), 0);
        }
        EXPECT_EQ(record->refCount, 1);
    }
    RValue_SetUndefined(&text);
}

// A frame whose garbage leaves more releases than a fixed slice takes, frame after frame: the
// slices keep up with it, so the backlog stays near a frame's worth and never reaches the size at
// which one step would release it all.
TEST_F(CollectorThreadTest, TheReleaseSlicesKeepUpWithAFramesGarbage) {
    RValue text = String("a frame's garbage");
    RefString* record = text.str;
    constexpr int kPerFrame = 12000;
    int32_t longest = 0;
    for (int frame = 0; frame < 90; ++frame) {
        for (int i = 0; i < kPerFrame; ++i) Struct()->SetMemberValue("s", &text, 7);
        GC_Collect(0);
        GC_WaitForThread();
        longest = std::max(longest, GC_GetWaitingReleaseCount());
    }
    EXPECT_LT(longest, 4 * kPerFrame);
    GC_ProcessFreeLists();
    EXPECT_EQ(record->refCount, 1);
    RValue_SetUndefined(&text);
}

} // namespace
