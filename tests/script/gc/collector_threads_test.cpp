#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "collector_fixture.h"
#include "script/gc/gc_thread.h"
#include "script/ref_array.h"
#include "script/ref_string.h"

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

} // namespace
