/*
 * Gives tests the roots a running game would have and ways to keep or watch objects across
 * collections. Holds are counted in a map, and an object is a global root while its count is above
 * zero. ObjectWatch roots a weak reference instead, leaving its target free to be collected. The
 * listener runs after each test, stepping the collector, forgetting the holds and ending the
 * package.
 */
#include "support/gc_checks.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "script/gc/global_object.h"
#include "game/lifecycle.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/gc/weak_ref.h"

GCObjectContainer* TestGameRoots() {
    if (GlobalObject == nullptr) {
        int32_t generation = GC_GetAllocGeneration();
        // The allocation generation is shared state: it is raised to the last one for the global
        // object and a new container, then put back for whatever is allocated next.
        GC_SetAllocGeneration(GC_GENERATION_COUNT - 1);
        CVObjectBase* global = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        if (GC_GetGlobalRootContainer() == nullptr) GC_SetGlobalRootContainer(new GCObjectContainer());
        GC_SetAllocGeneration(generation);
        global->SetMemberObject("ObjectContainer", GC_GetGlobalRootContainer(), 0);
        GCGeneration_Add(GC_GetGeneration(GC_GENERATION_COUNT - 1), global);
        Run_SetGlobalObject(global);
    }
    // A global object made elsewhere skips the block above, so the container may still be needed.
    if (GC_GetGlobalRootContainer() == nullptr) GC_SetGlobalRootContainer(new GCObjectContainer());
    return GC_GetGlobalRootContainer();
}

namespace {

CVObjectBase* HeldObject(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return (kind == KIND_OBJECT || kind == KIND_ARRAY) ? value->obj : nullptr;
}

std::unordered_map<CVObjectBase*, int>& Holds() {
    static std::unordered_map<CVObjectBase*, int> holds;
    return holds;
}

} // namespace

void TestHoldValue(const RValue* value) {
    CVObjectBase* object = HeldObject(value);
    if (object == nullptr) return;
    // The count before the increment decides: two holds add one root, and the second release,
    // taking the count from 1 to 0, removes it.
    if (Holds()[object]++ == 0) {
        TestGameRoots();
        GC_AddGlobalRoot(object);
    }
}

void TestReleaseValue(const RValue* value) {
    CVObjectBase* object = HeldObject(value);
    if (object == nullptr) return;
    auto found = Holds().find(object);
    // A value that was not held, or whose hold was dropped at a test's end, is ignored.
    if (found == Holds().end()) return;
    if (--found->second == 0) {
        Holds().erase(found);
        GC_RemoveGlobalRoot(object);
    }
}

void TortureStep(const RValue* keep) {
    if (!GC_IsTortureMode()) return;
    uint32_t kind = keep != nullptr ? RValue_Kind(keep) : KIND_UNDEFINED;
    bool holds = (kind == KIND_OBJECT || kind == KIND_ARRAY) && keep->obj != nullptr;
    // The object is on the root stack just for this collection; the pop must match the push, hence
    // the one flag for both.
    if (holds) GC_PushRoot(keep->obj);
    GC_Collect(-1);
    if (holds) GC_PopRoots(1);
}

ObjectWatch::ObjectWatch(CVObjectBase* target) : m_ref(new CWeakRef()) {
    TestGameRoots();
    m_ref->SetTarget(target);
    target->AddWeakRef(m_ref);
    // Without a root the weak reference could itself be collected, and Alive would read freed
    // memory.
    GC_AddGlobalRoot(m_ref);
}

ObjectWatch::~ObjectWatch() { GC_RemoveGlobalRoot(m_ref); }

bool ObjectWatch::Alive() const { return m_ref->m_target != nullptr; }

namespace {

// Each test ends as a game does: a collector step in the torture mode, then the package goes with
// everything keyed by it, so that the next test starts from what it builds itself.
class BetweenTestsListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        TortureStep();
        // Counts left behind would mislead the next test: a new object at an old address would
        // look held already and get no root.
        Holds().clear();
        Lifecycle_PackageGone();
        if (GC_IsTortureMode() || GC_IsVerifyMode()) TestGameRoots();
    }
};

} // namespace

void InstallGcChecks() {
    if (GC_IsTortureMode() || GC_IsVerifyMode()) TestGameRoots();
    // GoogleTest takes ownership of an appended listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new BetweenTestsListener());
}
