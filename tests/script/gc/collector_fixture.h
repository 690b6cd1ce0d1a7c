#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/run/run_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"

// A chain of `length` new structs hanging from `from` through "next"; returns the last one.
inline CVObjectBase* Chain(CVObjectBase* from, int length) {
    CVObjectBase* last = from;
    for (int i = 0; i < length; ++i) {
        CVObjectBase* next = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        last->SetMemberObject("next", next, 7);
        last = next;
    }
    return last;
}

// A clock the step reads instead of the engine's: each read moves it on by `step` microseconds.
struct FakeClock {
    static int64_t now;
    static int64_t step;
    static int32_t reads;
    static int64_t Read() {
        ++reads;
        now += step;
        return now;
    }
    static void Use(int64_t stepMicroseconds) {
        step = stepMicroseconds;
        reads = 0;
        GC_SetClock(Read);
    }
};
inline int64_t FakeClock::now = 0;
inline int64_t FakeClock::step = 0;
inline int32_t FakeClock::reads = 0;

// Collector tests run from a known state: the game roots exist, the step has its default budget on
// the engine clock with a pace that follows nothing yet, and no collection is in progress. They drive every step themselves, so the
// torture mode is off while they run (verification stays as the environment set it).
class CollectorTest : public testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        m_torture = GC_IsTortureMode();
        GC_SetTortureMode(false);
        Restore();
        GC_CollectFull();
    }
    void TearDown() override {
        Restore();
        GC_SetTortureMode(m_torture);
    }

    static void Restore() {
        GC_SetClock(nullptr);
        GC_SetTargetFrameTime(100);
        GC_SetEnabled(true);
        GC_SetMultithreaded(true);
        GC_SetFullCollectionsBlocked(false);
        Run_SetGameRunning(false);
        GC_ForgetPace();
    }

    static CVObjectBase* Struct() { return CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

    // A struct the global root container keeps alive.
    static CVObjectBase* RootedStruct() {
        CVObjectBase* object = Struct();
        GC_AddGlobalRoot(object);
        return object;
    }

    // A rooted struct with a chain of `length` structs, raised to generation 3 as a game's
    // long-kept data is, and a collection of that generation started, each of whose steps stops at
    // its first look at the clock.
    static CVObjectBase* StartAnOldMarking(int length) {
        CVObjectBase* root = RootedStruct();
        Chain(root, length);
        for (int i = 0; i < 3; ++i) GC_CollectFull();
        EXPECT_EQ(root->m_generation, 3);
        GC_ScheduleGeneration(3);
        FakeClock::Use(1000000);
        GC_Collect(-1);
        EXPECT_TRUE(GC_IsMarking());
        return root;
    }

    // A member store that skips the write barrier, as native code that forgets it would do.
    static void StoreWithoutBarrier(CVObjectBase* container, const char* name, CVObjectBase* stored) {
        *container->GetSlot(Variable_FindOrAddName(name)) = ObjectValue(stored);
    }

private:
    bool m_torture = false;
};
