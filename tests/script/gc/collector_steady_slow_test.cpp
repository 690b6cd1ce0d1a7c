// The collector over a game that gives an old object a new structure every step and drops the
// last one: the memory it takes stays what some dozens of structures take (those made while a
// collection runs), however many steps it runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "collector_fixture.h"

namespace {

// A chain of `length` new structs through "next"; answers its first.
CVObjectBase* NewChain(int length) {
    CVObjectBase* head = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    Chain(head, length - 1);
    return head;
}

// Step by step in this process, on a clock that each look moves on by a fifth of the budget, so
// that a young collection marking one chain takes several steps and an older one's sweep and
// packing more: what each collection leaves in the object table's slots, and the young objects
// that each keeps, stay bounded. (Remembering each chain stored, the young collections kept every
// one since the last older collection; objects made while a young collection marked went above
// its range, and the table grew by half again and again.)
TEST_F(CollectorTest, AStructureReplacedEveryStepKeepsTheTableAndTheHeapTheirSize) {
    constexpr int kLength = 2000;
    constexpr int kSteps = 1500;
    CVObjectBase* holder = RootedStruct();
    for (int i = 0; i < 3; ++i) GC_CollectFull();
    ASSERT_EQ(holder->m_generation, 3);
    FakeClock::Use(GC_GetTargetFrameTime() / 5);
    int32_t mostLive = 0;
    int32_t capacityAtThird = 0;
    for (int step = 0; step < kSteps; ++step) {
        holder->SetMemberObject("structure", NewChain(kLength), 7);
        GC_Collect(-1);
        mostLive = std::max(mostLive, GC_GetLiveObjectCount());
        if (step == kSteps / 3) capacityAtThird = GC_GetTableCapacity();
    }
    EXPECT_LE(GC_GetTableCapacity(), capacityAtThird) << "the table grew after step " << kSteps / 3;
    EXPECT_LT(GC_GetTableCapacity(), 192 * kLength) << "most live " << mostLive;
    EXPECT_LT(mostLive, 48 * kLength) << "capacity " << GC_GetTableCapacity();
    GC_SetClock(nullptr);
    GC_RemoveGlobalRoot(holder);
    GC_CollectFull();
}

} // namespace
