/*
 * Checks what happens to objects after GC_FreeObject: structs, accessor pairs and properties go to
 * recycling lists and are handed out again by CreateObjectOfKind, while method and weak reference
 * objects are deleted. A recycled object has to look new, with a table slot, the current birth
 * cycle and default inline values, though it may keep an emptied property map. The recycling lists
 * are shared by the whole process, so the fixture empties them around each of its tests. A final
 * test checks which values resolve to something callable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "script/gc/callable.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/weak_ref.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"

namespace {

// Emptying the lists beforehand lets tests expect exact counts and addresses; emptying them
// afterwards keeps recycled objects from reaching other tests.
class RecyclingTest : public testing::Test {
protected:
    void SetUp() override { Objects_FreeRecycled(); }
    void TearDown() override { Objects_FreeRecycled(); }
};

TEST_F(RecyclingTest, FreedObjectsComeBackByKind) {
    CVObjectBase* pair = CreateObjectOfKind(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true);
    CVObjectBase* plain = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* property = CreateObjectOfKind(3, KIND_UNSET, OBJECT_KIND_PROPERTY, true);
    // Given a name so that the null check after the free shows it was cleared.
    plain->m_className = "Object";
    GC_FreeObject(pair, false);
    GC_FreeObject(plain, false);
    GC_FreeObject(property, false);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_ACCESSOR), 1);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_STRUCT), 1);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_PROPERTY), 1);
    EXPECT_EQ(plain->m_tableSlot, -1);
    EXPECT_EQ(plain->m_className, nullptr);

    CVObjectBase* again = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(again, plain) << "the struct list serves structs";
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_ACCESSOR), 1) << "and leaves accessor pairs alone";
    EXPECT_GE(again->m_tableSlot, 0);
    EXPECT_EQ(GC_GetTableObject(again->m_tableSlot), again);
    EXPECT_EQ(again->m_birthCycle, GC_GetCycle());
    EXPECT_EQ(again->m_flags, OBJECT_FLAG_EXTENSIBLE);
    // The pair is still on its own list, so a request for that kind returns the same address.
    EXPECT_EQ(CreateObjectOfKind(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true), pair);
    EXPECT_NE(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false), plain) << "the list is empty again";
}

TEST_F(RecyclingTest, LastFreedIsFirstReused) {
    CVObjectBase* a = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* b = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GC_FreeObject(a, false);
    GC_FreeObject(b, false);
    // b was freed last and becomes the head, with a behind it. Taking b makes a the head, so a's
    // back link must be cleared.
    EXPECT_EQ(b->m_recycleNext, a);
    EXPECT_EQ(a->m_scope, b) << "the scope link is the list's back link while recycled";
    EXPECT_EQ(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false), b);
    EXPECT_EQ(a->m_scope, nullptr);
    EXPECT_EQ(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false), a);
}

TEST_F(RecyclingTest, AKeptMapComesBackEmpty) {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Two slots give the object a map with entries, so an uncleared map would be noticed after
    // reuse.
    object->GetSlot(1);
    object->GetSlot(2);
    PropertyMap* map = object->m_propertyMap;
    // Passing true asks for the small map to be kept with the recycled object; the same map must
    // come back with no entries.
    GC_FreeObject(object, true);
    CVObjectBase* again = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    ASSERT_EQ(again, object);
    EXPECT_EQ(again->m_propertyMap, map);
    EXPECT_EQ(map->Count(), 0);
    EXPECT_EQ(again->FindSlot(1), nullptr);
}

TEST_F(RecyclingTest, InlineValuesOfARecycledObjectTakeTheDefaultKind) {
    CVObjectBase* locals = CreateObjectOfKind(3, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    // The old values are numbers, so any left over would be seen when the reused object should
    // hold unset values.
    for (uint32_t i = 0; i < 3; ++i) locals->m_inlineValues[i] = Number(i + 1);
    GC_FreeObject(locals, false);
    // Asks for 4 values where the object had 3, so reuse has to provide room for one more and
    // apply the new default kind to all four.
    CVObjectBase* again = CreateObjectOfKind(4, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    ASSERT_EQ(again, locals);
    ASSERT_NE(again->m_inlineValues, nullptr);
    EXPECT_EQ(again->m_inlineCapacity, 4u);
    EXPECT_EQ(again->m_inlineCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(again->m_inlineValues[i].kind, KIND_UNSET) << i;
}

CVObjectBase* g_disposedSelf = nullptr;
// Stores the object's address and nothing else, which is enough for the test to compare after the
// object has been freed.
void RecordDispose(RValue*, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) { g_disposedSelf = self; }

TEST_F(RecyclingTest, APlainStructsDisposeMemberRunsWhenItIsFreed) {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    object->SetMemberObject("dispose", CreateNativeFunctionObject(RecordDispose, 0, false), 7);
    // Cleared just before the free, so a match can come only from a call made from here on.
    g_disposedSelf = nullptr;
    GC_FreeObject(object, false);
    EXPECT_EQ(g_disposedSelf, object);
}

TEST_F(RecyclingTest, OtherKindsAreDeletedAndLoseTheirWeakReferences) {
    RValue function{};
    CScriptRef* method = RValue_NewScriptRef(&function);
    auto* weak = new CWeakRef();
    // The link is needed in both directions: the weak reference knows its target, and the target
    // knows which reference to clear when it is freed.
    weak->SetTarget(method);
    method->AddWeakRef(weak);
    GC_FreeObject(method, false);
    EXPECT_EQ(weak->m_target, nullptr);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_METHOD), 0);
    GC_FreeObject(weak, false);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_WEAKREF), 0);
}

TEST_F(RecyclingTest, FreeRecycledEmptiesEveryList) {
    // Uses two kinds, because emptying one list would not show that the others are emptied too.
    GC_FreeObject(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false), false);
    GC_FreeObject(CreateObjectOfKind(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true), false);
    Objects_FreeRecycled();
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_STRUCT), 0);
    EXPECT_EQ(Objects_RecycledCount(OBJECT_KIND_ACCESSOR), 0);
}

} // namespace

namespace {

// Until built-ins are registered and scripts loaded, only method values can be called.
TEST(ResolveCallable, MethodValuesAndIndexes) {
    RValue method{};
    RValue_NewScriptRef(&method);
    EXPECT_TRUE(ResolveCallable(&method));
    RValue plain = ObjectValue(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    EXPECT_FALSE(ResolveCallable(&plain));
    // Same object as the method value that resolved above, with one extra bit in the kind word, so
    // the bit alone makes the call fail.
    RValue marked = method;
    marked.kind |= RVALUE_MARK_NESTED_MAP;
    EXPECT_FALSE(ResolveCallable(&marked)) << "the whole kind word must say object";
    // Covers a negative index, zero, a large index and a value that is no number; the call must
    // return false for each and not use it as an index.
    for (double index : {-1.0, 0.0, 100000.0, std::nan("")}) {
        RValue number = Number(index);
        EXPECT_FALSE(ResolveCallable(&number)) << index;
    }
}

} // namespace
