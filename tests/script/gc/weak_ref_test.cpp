/*
 * Follows weak references from their creation to the end of their target. The link has two sides:
 * the reference holds m_target, and the target lists the references that point at it. SetTarget
 * sets the first side and leaves the old target's list; AddWeakRef makes the second. Freeing an
 * object empties m_target in the references it lists, after which their ref property reads as
 * undefined.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/weak_ref.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"

namespace {

CVObjectBase* NewWeakTarget() {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    return object;
}

// What weak_ref_create does: point the reference at the target and list it there.
CWeakRef* WeakRefTo(CVObjectBase* target) {
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    // Needed as well as SetTarget: the target finds its references through this list when it is
    // freed, and could not clear one that is missing from it.
    target->AddWeakRef(weak);
    return weak;
}

// A member read through the property, as the variable readers make it.
RValue ReadRef(CWeakRef* weak, int32_t index = ARRAY_INDEX_NONE) {
    RValue result{};
    RValue_InitUndefined(&result);
    // The member holds a native property, so reading the element runs its getter for weak.
    // ARRAY_INDEX_NONE marks a read without an index.
    RValue_GetElement(&result, weak->FindMemberByName("ref"), weak, index, false, false);
    return result;
}

TEST(WeakRef, IsAPlainStructWithARefProperty) {
    CWeakRef* weak = WeakRefTo(NewWeakTarget());
    EXPECT_EQ(weak->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(weak->m_className, "WeakRef");
    EXPECT_EQ(weak->m_prototype, PlainObject_GetRootPrototype());
    EXPECT_GE(weak->m_tableSlot, 0);
    const RValue* ref = weak->FindMemberByName("ref");
    ASSERT_TRUE(RValue_IsNativeProperty(ref));
    EXPECT_EQ(ref->flags, 0u);
}

TEST(WeakRef, ReadsTheTargetUntilItIsCollected) {
    CVObjectBase* target = NewWeakTarget();
    CWeakRef* weak = WeakRefTo(target);
    RValue alive = ReadRef(weak);
    EXPECT_EQ(alive.kind, KIND_OBJECT);
    EXPECT_EQ(alive.obj, target);
    EXPECT_EQ(alive.flags, 0u);

    // Nothing is called on weak itself: freeing the target has to be enough to clear it.
    GC_FreeObject(target, false);
    EXPECT_EQ(weak->m_target, nullptr);
    EXPECT_EQ(ReadRef(weak).kind, KIND_UNDEFINED);
    Objects_FreeRecycled();
}

TEST(WeakRef, ReadingWithAnIndexIsAnError) {
    CWeakRef* weak = WeakRefTo(NewWeakTarget());
    try {
        // Even index 0 counts as indexing, because a plain read passes ARRAY_INDEX_NONE instead.
        ReadRef(weak, 0);
        ADD_FAILURE() << "no error";
    } catch (const CVVTLException& error) {
        EXPECT_STREQ(error.Message(), "trying to index a property which is not an array");
    }
}

TEST(WeakRef, ClearingOneReferenceLeavesTheOther) {
    CVObjectBase* target = NewWeakTarget();
    CWeakRef* first = WeakRefTo(target);
    CWeakRef* second = WeakRefTo(target);
    ASSERT_EQ(target->m_weakRefCount, 2u);
    first->ClearWeakRefs(); // what its collection does
    EXPECT_EQ(first->m_target, nullptr);
    ASSERT_EQ(target->m_weakRefCount, 1u);
    // The list has no gap after the removal: the remaining reference is found at index 0.
    EXPECT_EQ(target->m_weakRefs[0], second);
    EXPECT_EQ(ReadRef(second).obj, target);
}

TEST(WeakRef, RetargetingLeavesTheOldTargetsList) {
    CVObjectBase* old = NewWeakTarget();
    CVObjectBase* next = NewWeakTarget();
    CWeakRef* weak = WeakRefTo(old);
    weak->SetTarget(next);
    // Off the old list, the reference can no longer be cleared by the end of an object it has
    // stopped pointing at.
    EXPECT_EQ(old->m_weakRefCount, 0u);
    EXPECT_EQ(next->m_weakRefCount, 0u) << "joining the new list is the creator's step";
    EXPECT_EQ(ReadRef(weak).obj, next);
}

// Containers can be reached from scripts (the global object holds the root container), so a weak
// reference may point at one; it must not outlive the container.
TEST(WeakRef, AFreedContainerClearsItsWeakReferences) {
    // Made with new and not through CreateObjectOfKind, yet freed by the same GC_FreeObject call
    // as the structs above.
    auto* container = new GCObjectContainer();
    CWeakRef* weak = WeakRefTo(container);
    GC_FreeObject(container, false);
    EXPECT_EQ(weak->m_target, nullptr);
    EXPECT_EQ(ReadRef(weak).kind, KIND_UNDEFINED);
}

} // namespace
