// The collector's step over a heap of two hundred thousand old objects, under a clock that
// marking's own work drives, so that a slice's length is the work it did whatever the machine's
// load. The heap is large enough that its marking takes some twenty slices, each with frames of
// young objects between them: a larger one adds slices that show nothing the first twenty do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "collector_fixture.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"
#include "support/gc_checks.h"

namespace {

constexpr int32_t kOldObjects = 200000;
constexpr int64_t kBudget = 1000;       // microseconds
constexpr int64_t kUnitNanoseconds = 100; // what a unit of marking work costs on this clock
constexpr int64_t kFrameMicroseconds = 16667;
constexpr int32_t kGarbagePerFrame = 10000;
constexpr int32_t kKeptPerFrame = 1000;

// Time moves by the frames the test plays and by marking's work; nothing else costs time.
struct WorkClock {
    static int64_t frames;
    static int64_t Read() { return frames * kFrameMicroseconds + GC_GetMarkWork() * kUnitNanoseconds / 1000; }
};
int64_t WorkClock::frames = 0;

class CollectorBudgetTest : public CollectorTest {
protected:
    // The old structs, each with a member, in an array a rooted struct holds; raised to
    // generation 3 as a long-running game's data is by the full collections of its first rooms.
    CVObjectBase* BuildOldHeap() {
        CVObjectBase* root = RootedStruct();
        RValue array{};
        CreateArrayOfReals(&array, 0);
        RefDynamicArray_Resize(array.arr, kOldObjects);
        {
            GCRootScope hold(array.arr);
            for (int32_t i = 0; i < kOldObjects; ++i) {
                CVObjectBase* object = Struct();
                object->SetMemberReal("v", i, 7);
                RValue value = ObjectValue(object);
                RValue_Assign(&array.arr->m_items[i], &value);
            }
        }
        root->SetMemberValue("old", &array, 7);
        m_old = array.arr;
        RValue_SetUndefined(&array);
        for (int i = 0; i < 3; ++i) GC_CollectFull();
        return root;
    }

    static void MakeGarbage() {
        for (int32_t i = 0; i < kGarbagePerFrame; ++i) Struct()->SetMemberReal("x", i, 7);
    }

    CVObjectBase* Old(int32_t index) const { return m_old->m_items[index].obj; }

    RefDynamicArrayOfRValue* m_old = nullptr;
};

// A whole collection of generation 3 over the old objects runs in slices, each within its
// budget but for one look at the clock's interval of work (and the one entry under way then),
// while the game goes on making objects every frame: some it keeps (the heap grows), most it
// drops. Young collections run between the slices and
// free what was dropped; what was kept, young objects reachable only through old ones or through
// each other, survives them (and the verification mode checks every object reachable from the
// roots after some of them).
TEST_F(CollectorBudgetTest, EverySliceOfAnOldCollectionKeepsItsBudgetAndYoungCollectionsRunBetween) {
    CVObjectBase* root = BuildOldHeap();
    ASSERT_EQ(Old(0)->m_generation, 3);
    ASSERT_EQ(Old(kOldObjects - 1)->m_generation, 3);
    bool verify = GC_IsVerifyMode();
    GC_SetTargetFrameTime(kBudget);
    WorkClock::frames = 0;
    GC_SetClock(WorkClock::Read);

    // The largest entry here is a stretch of the old array: 256 values, 32 units.
    const int64_t allowance = (GC_MARK_CHECK_INTERVAL + kArrayMarkStretch / 8 + 1) * kUnitNanoseconds / 1000;
    GC_ScheduleGeneration(3);
    int64_t worst = 0;
    int slices = 0;
    int youngDuringMarking = 0;
    bool started = false;
    std::vector<std::unique_ptr<ObjectWatch>> kept;
    std::vector<std::unique_ptr<ObjectWatch>> dropped;
    while (slices < 100000) {
        ++WorkClock::frames;
        // Kept: a young list hanging from an old object, one list per frame.
        CVObjectBase* head = Struct();
        Old(slices % kOldObjects)->SetMemberObject("young", head, 7);
        CVObjectBase* last = head;
        for (int32_t i = 1; i < kKeptPerFrame; ++i) {
            CVObjectBase* next = Struct();
            last->SetMemberObject("next", next, 7);
            last = next;
        }
        if (slices % 8 == 0) {
            kept.push_back(std::make_unique<ObjectWatch>(last));
            dropped.push_back(std::make_unique<ObjectWatch>(Struct()));
        }
        MakeGarbage();
        GC_SetVerifyMode(slices % 40 == 20);
        int64_t start = WorkClock::Read();
        GC_Collect(-1);
        int64_t slice = WorkClock::Read() - start;
        worst = std::max(worst, slice);
        ++slices;
        ASSERT_LE(slice, kBudget + allowance) << "slice " << slices;
        if (GC_IsMarking()) {
            started = true;
            if (GC_IsFinished() && GC_GetLastGenerationCollected() == 0) ++youngDuringMarking;
        }
        if (started && !GC_IsMarking() && !GC_IsSweeping()) break;
    }
    GC_SetVerifyMode(verify);
    EXPECT_TRUE(started);
    EXPECT_TRUE(GC_IsFinished());
    EXPECT_EQ(GC_GetLastGenerationCollected(), 3);
    EXPECT_GE(GC_GetGeneration(3)->objectsTouched, kOldObjects);
    // The old objects' marks, a unit each, take twenty budgets' worth at the least.
    EXPECT_GE(slices, kOldObjects * kUnitNanoseconds / 1000 / kBudget);
    EXPECT_GT(worst, kBudget / 2) << "the slices use their budget";
    EXPECT_GE(youngDuringMarking, slices / 2) << "of " << slices << " slices";
    // What was dropped during the marking was freed by the young collections between its slices
    // (the last frames' by the collection's own end); what was kept lives.
    size_t freed = 0;
    for (const auto& watch : dropped) freed += watch->Alive() ? 0 : 1;
    EXPECT_GE(freed, dropped.size() - 2);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i]->Alive()) << i;
    EXPECT_LT(GC_GetLiveObjectCount(), kOldObjects + slices * (kKeptPerFrame + 1) + 2 * kGarbagePerFrame + 100000);

    GC_SetClock(nullptr);
    root->SetMemberNull("old", 7);
    GC_RemoveGlobalRoot(root);
    kept.clear();
    dropped.clear();
    GC_CollectFull();
}

} // namespace
