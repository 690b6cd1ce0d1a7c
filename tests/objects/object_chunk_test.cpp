/*
 * Loads small packages written as text and checks what the object table then holds: indexes,
 * names, fields, parent links, events and the internal object behind the package's own slots. A
 * LoadedPackage keeps its objects only while it lives, so lookups happen inside its scope and
 * after Loaded() has been checked. ThreeSlots gives the same objects at different versions, so
 * differences in the result come from the version alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/lifecycle.h"
#include "objects/asset_names.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "script/calls/code_entry.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"

namespace {

// Three slots, the second empty: obj_a with physics, points, a step event and the package marker
// bit in its sprite field; obj_b, a child of obj_a, whose sprite field has bit 28 set too.
std::string ThreeSlots(int version) {
    return "gen8 {\n version " + std::to_string(version) + "\n}\n" + R"(
code vtl_Object_obj_a_Step_0 {
    exit
}
code vtl_Object_obj_b_Draw_0 {
    exit
}
object obj_a {
    sprite 0x80000005
    solid 1
    depth 12
    physics 1
    shape 2
    density 0.75
    friction 0.5
    awake 0
    kinematic 1
    point 1 2
    point 3 4
    event 3 0 vtl_Object_obj_a_Step_0
}
object empty
object obj_b {
    sprite 0x90000005
    parent 0
    mask 7
    visible 0
    persistent 1
    managed 1
    event 8 0 vtl_Object_obj_b_Draw_0
}
)";
}

TEST(ObjectChunk, EachVersionLayoutLoadsWithTheMarkerAnEmptySlotAndTheInternalObject) {
    struct Case {
        int version;
        bool physics;    // the block is there (6 and on)
        bool ownFriction; // friction, awake and kinematic are read (9 and on)
    };
    // Version 5 has no physics block, 8 has one without its own friction, awake and kinematic, and
    // 16 reads those too.
    for (Case c : {Case{5, false, false}, Case{8, true, false}, Case{16, true, true}}) {
        SCOPED_TRACE(c.version);
        LoadedPackage package(ThreeSlots(c.version));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        // Three slots in the text plus the internal object give 4; the internal one takes the
        // index after the last slot, 3, which is also in its name.
        EXPECT_EQ(Object_Count(), 4);
        EXPECT_EQ(Object_InternalIndex(), 3);
        EXPECT_STREQ(Object_GetName(3), "__CVInternalObject__3");
        EXPECT_FALSE(Object_Exists(1));
        EXPECT_STREQ(Object_GetName(1), "<undefined>");
        EXPECT_NE(Object_PackageMarker(), 0u);

        const CObject* a = Object_Find(0);
        const CObject* b = Object_Find(2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(a->m_name, "obj_a");
        // 0x80000005 without bit 31 is 5. In 0x90000005 bit 28 is set as well, so the field is
        // taken whole and becomes a negative int32_t.
        EXPECT_EQ(a->m_spriteIndex, 5) << "the marker bit leaves the index";
        EXPECT_EQ(b->m_spriteIndex, static_cast<int32_t>(0x90000005u)) << "with bit 28 set the field is the index";
        // obj_a has no visible line and is still expected to be visible; obj_b loses the flag by
        // saying visible 0.
        EXPECT_EQ(a->m_flags & (OBJECT_TYPE_SOLID | OBJECT_TYPE_VISIBLE), OBJECT_TYPE_SOLID | OBJECT_TYPE_VISIBLE);
        EXPECT_EQ(b->m_flags & (OBJECT_TYPE_VISIBLE | OBJECT_TYPE_PERSISTENT | OBJECT_TYPE_MANAGED),
                  OBJECT_TYPE_PERSISTENT | OBJECT_TYPE_MANAGED);
        EXPECT_EQ(a->m_depth, 12);
        EXPECT_EQ(b->m_maskIndex, 7);
        EXPECT_EQ(b->m_parent, a);
        EXPECT_EQ(a->m_children.Count(), 1);

        EXPECT_EQ(a->m_usesPhysics, c.physics);
        EXPECT_EQ(a->m_shapePointCount, c.physics ? 2 : 0);
        if (c.physics) {
            EXPECT_FLOAT_EQ(a->m_density, 0.75f);
            EXPECT_FLOAT_EQ(a->m_shapePoints[1].x, 3.0f);
            EXPECT_FLOAT_EQ(a->m_shapePoints[1].y, 4.0f);
        }
        // The text says 0.5 at each version: 16 gives 0.5, 8 gives 0.2 because the value is not
        // read, and 5 leaves 0. Likewise awake is true at version 8 although the text says 0.
        EXPECT_FLOAT_EQ(a->m_friction, c.ownFriction ? 0.5f : c.physics ? 0.2f : 0.0f);
        EXPECT_EQ(a->m_awake, c.physics && !c.ownFriction);
        EXPECT_EQ(a->m_kinematic, c.ownFriction);

        const CEvent* step = a->FindOwnEvent(EVENT_STEP, 0);
        ASSERT_NE(step, nullptr);
        ASSERT_NE(step->m_code, nullptr);
        EXPECT_STREQ(step->m_code->m_name, "vtl_Object_obj_a_Step_0");
        // Compares pointers: the child finds the parent's own CEvent, not a copy, while
        // FindOwnEvent leaves inherited events out.
        EXPECT_EQ(b->FindEvent(EVENT_STEP, 0), step) << "the child shares its parent's event";
        EXPECT_EQ(b->FindOwnEvent(EVENT_STEP, 0), nullptr);
        EXPECT_NE(b->FindOwnEvent(EVENT_DRAW, 0), nullptr);

        EXPECT_EQ(Object_FindByName("obj_b"), 2);
        EXPECT_EQ(Object_FindByName("obj_none"), -1);
        // The new object gets the old count, 4, as its index. The next gets 5 although 4 is gone,
        // so the index is not reused.
        EXPECT_EQ(Object_Add(), 4);
        EXPECT_STREQ(Object_GetName(4), "__CVInternalObject__4");
        EXPECT_TRUE(Object_Delete(4));
        EXPECT_EQ(Object_Add(), 5) << "deleting does not lower the count";
    }
}

TEST(ObjectChunk, APackageWithoutCodeGivesEventsWithoutCode) {
    LoadedPackage package("object obj_a {\n event 0 0 5\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // The event line names code 5 but the package has no code. The event must exist all the same,
    // so its users have to expect a null m_code.
    const CEvent* create = Object_Find(0)->FindOwnEvent(EVENT_CREATE, 0);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->m_code, nullptr);
}

TEST(ObjectChunk, TheLastOfTwoEventsWithOneKeyWins) {
    LoadedPackage package(R"(
code first {
    exit
}
code second {
    exit
}
object obj_a {
    event 2 3 first
    event 2 3 second
}
)");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const CEvent* alarm = Object_Find(0)->FindOwnEvent(EVENT_ALARM, 3);
    ASSERT_NE(alarm, nullptr);
    EXPECT_STREQ(alarm->m_code->m_name, "second");
}

} // namespace

namespace {

TEST(ObjectChunk, EachPackageStartsFromAnEmptyTableAndItsObjectsGoWithIt) {
    {
        // The inner scope ends this package before the second one loads, so leftovers would show
        // as a count above 2 or a hit for obj_first.
        LoadedPackage first("object obj_first {\n}\nobject obj_second {\n}\n");
        ASSERT_TRUE(first.Loaded()) << first.Errors();
        EXPECT_EQ(Object_Count(), 3);
        EXPECT_STREQ(Asset_GetName(1, 0), "obj_second");
        EXPECT_EQ(Asset_GetName(2, 0), Object_GetName(2));
        EXPECT_EQ(Asset_GetName(7, 0), nullptr);
    }
    EXPECT_EQ(Object_Count(), 0) << "gone with the package";
    EXPECT_EQ(Object_InternalIndex(), -1);
    LoadedPackage second("object obj_only {\n}\n");
    ASSERT_TRUE(second.Loaded()) << second.Errors();
    EXPECT_EQ(Object_Count(), 2);
    EXPECT_EQ(Object_FindByName("obj_first"), -1);
    ConsoleCapture consoles;
    // The capture starts after loading, so the text is preparation's alone; its 2 is obj_only plus
    // the internal object.
    EXPECT_TRUE(Object_Prepare());
    EXPECT_EQ(consoles.Debug(), "Preparing 2 objects:\n");
}

TEST(ObjectChunk, InstanceIdsFollowTheHeadersLastOne) {
    LoadedPackage package("gen8 {\n last_instance_id 123456\n}\nobject obj_a {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Lifecycle_PackageLoaded();
    EXPECT_EQ(Instance_LastId(), 123456);
    EXPECT_EQ(Instance_NextId(), 123457);
    EXPECT_EQ(Instance_LastId(), 123457);
}

TEST(ObjectChunk, TheFirstOfTwoObjectsWithOneNameIsFoundInTableOrder) {
    LoadedPackage package("object obj_twin {\n}\nobject obj_other {\n}\nobject obj_twin {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(Object_FindByName("obj_twin"), 0);
}

} // namespace
