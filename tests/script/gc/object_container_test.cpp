/*
 * Checks the collector's object container as a set, its use as the holder of global roots, and the
 * hash of its pointer keys. Objects are added, repeated and removed directly, then through the
 * global root calls, which act on whichever container is currently installed. That container is
 * process-wide, so the roots test saves the old one, installs its own and puts the old one back at
 * the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"

namespace {

std::vector<CVObjectBase*> NewStructs(int count) {
    std::vector<CVObjectBase*> objects;
    for (int i = 0; i < count; ++i) objects.push_back(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    return objects;
}

TEST(ObjectContainer, HoldsASetOfObjects) {
    auto* container = new GCObjectContainer();
    EXPECT_EQ(container->m_kind, OBJECT_KIND_CONTAINER);
    EXPECT_EQ(container->m_defaultSlotKind, KIND_UNSET);
    EXPECT_EQ(container->m_members->Size(), 8);
    std::vector<CVObjectBase*> objects = NewStructs(3);
    for (CVObjectBase* object : objects) container->Add(object);
    container->Add(objects[0]);
    EXPECT_EQ(container->m_members->Count(), 3) << "a set: adding twice keeps one entry";
    EXPECT_TRUE(container->Remove(objects[1]));
    EXPECT_FALSE(container->Remove(objects[1]));
    EXPECT_TRUE(container->Contains(objects[0]));
    EXPECT_FALSE(container->Contains(objects[1]));
}

// Removing all but 3 of 100 roots: the set halves each time it falls below a quarter full, down
// to its smallest size of 8 entries.
TEST(ObjectContainer, GlobalRootsShrinkInSteps) {
    GCObjectContainer* previous = GC_GetGlobalRootContainer();
    auto* roots = new GCObjectContainer();
    GC_SetGlobalRootContainer(roots);
    std::vector<CVObjectBase*> objects = NewStructs(100);
    for (CVObjectBase* object : objects) GC_AddGlobalRoot(object);
    EXPECT_EQ(roots->m_members->Size(), 256);
    std::vector<int32_t> sizes;
    // With 256 entries a quarter is 64, so the set halves when 63 roots remain, then at 31, 15, 7
    // and 3. The 97th removal leaves 3 and causes the last step.
    for (int i = 0; i < 97; ++i) {
        GC_RemoveGlobalRoot(objects[i]);
        // Records a size when it differs from the one before, so a skipped or repeated step would
        // change the list.
        if (sizes.empty() || sizes.back() != roots->m_members->Size()) sizes.push_back(roots->m_members->Size());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{256, 128, 64, 32, 16, 8}));
    for (int i = 97; i < 100; ++i) EXPECT_TRUE(roots->Contains(objects[i]));

    GC_SetGlobalRootContainer(nullptr);
    // The old container is checked below to show that neither call reached it: object 99 stays and
    // object 0 is not added back.
    GC_AddGlobalRoot(objects[0]); // nothing to add to: no effect
    GC_RemoveGlobalRoot(objects[99]);
    EXPECT_TRUE(roots->Contains(objects[99]));
    EXPECT_FALSE(roots->Contains(objects[0]));
    GC_SetGlobalRootContainer(previous);
}

TEST(ObjectContainer, PointerSetHash) {
    // 0x1000 shifted by 6 is 64, and 64 * 7 + 1 is 449.
    EXPECT_EQ(PointerSetKeyTraits::Hash(0x1000), (0x1000u >> 6) * 7u + 1u);
    // -64 shifted by 6 is -1, or 0xFFFFFFFF as unsigned, and the product wraps to give 0xFFFFFFFA.
    // A logical shift would give a different hash.
    EXPECT_EQ(PointerSetKeyTraits::Hash(-64), 0xFFFFFFFFu * 7u + 1u) << "the shift is arithmetic";
}

} // namespace
