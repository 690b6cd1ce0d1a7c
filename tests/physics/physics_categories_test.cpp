#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <string>
#include <vector>

#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "support/vm_fixture.h"

namespace {

// Packages in pair mode (feature bit 57), every collision event running the same empty code.
std::string PairPackage(const std::string& objects) {
    return "gen8 {\n feature_flags 144115188075855872\n}\ncode c_hit {\n exit\n}\n" + objects;
}

// The error a category lookup raised, "" when none.
std::string CategoryError(CPhysicsWorld& world, int32_t objectIndex, int32_t* slot) {
    CurrentBuiltinScope scope("physics_categories");
    try {
        *slot = world.GetCollisionCategory(objectIndex);
    } catch (const CVVTLException& e) {
        *slot = -2;
        return e.Message();
    }
    return "";
}

// A pair-mode package of the objects, a world, a dynamic box template, and the instances bound in
// the world, freed with it.
class BoundBodies {
public:
    explicit BoundBodies(const std::string& objects) : package(PairPackage(objects)) {
        Object_BuildEventLists();
        Physics_ResetState();
        world = new CPhysicsWorld(0.1f, 60);
        box = PhysicsFixture_Create();
        box->SetBoxShape(0.5f, 0.5f);
        box->m_definition.density = 1.0f;
    }
    ~BoundBodies() {
        delete world;
        for (CInstance* instance : instances) GC_FreeObject(instance, false);
        Physics_ResetState();
    }
    BoundBodies(const BoundBodies&) = delete;
    BoundBodies& operator=(const BoundBodies&) = delete;

    // An instance of the object at (x, y), the fixture bound to it as its first.
    void Bind(CPhysicsFixture* fixture, int32_t object, float x, float y) {
        instances.push_back(new CInstance(x, y, 100001 + static_cast<int32_t>(instances.size()), object, false));
        EXPECT_EQ(world->BindFixture(fixture, instances.back(), 0.0f, 0.0f, false), 0);
    }

    LoadedPackage package;
    CPhysicsWorld* world = nullptr;
    CPhysicsFixture* box = nullptr;
    std::vector<CInstance*> instances;
};

TEST(PhysicsCategories, ThirtyTwoSlotsThenTheErrorWithTheObjectsName) {
    std::string objects;
    for (int i = 0; i <= 32; ++i)
        objects += "object o" + std::to_string(i) + " {\n event 4 " + std::to_string(i) + " c_hit\n}\n";
    objects += "object o_alone {\n}\n";
    LoadedPackage package(PairPackage(objects));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Object_BuildEventLists();
    CPhysicsWorld world(0.1f, 60);
    int32_t slot = 0;
    EXPECT_EQ(CategoryError(world, 33, &slot), "");
    EXPECT_EQ(slot, -1); // no partner, no slot
    for (int32_t i = 0; i < 32; ++i) {
        ASSERT_EQ(CategoryError(world, i, &slot), "");
        ASSERT_EQ(slot, i);
        // Each collides with itself: its mask has its own bit.
        EXPECT_EQ(world.m_categories[i].categoryBits, 1u << i);
        EXPECT_EQ(world.m_categories[i].maskBits, 1u << i);
    }
    EXPECT_EQ(CategoryError(world, 3, &slot), "");
    EXPECT_EQ(slot, 3); // asked again, the same slot
    const std::string error = CategoryError(world, 32, &slot);
    EXPECT_EQ(error.rfind("Unable to assign a collision category for object o32.\nConsider using parenting to reduce "
                          "collision overheads where possible.",
                          0),
              0u)
        << error;
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(world.m_categories[i].objectIndex, i);
}

TEST(PhysicsCategories, ChildrenWithTheirParentsPairsShareItsSlotAndPartnersAreLinked) {
    // obj_parent (0) collides with obj_target (1); obj_child (2) only inherits that; obj_extra (3)
    // inherits it and adds one with obj_other (4).
    LoadedPackage package(PairPackage("object obj_parent {\n event 4 1 c_hit\n}\n"
                                      "object obj_target {\n}\n"
                                      "object obj_child {\n parent 0\n}\n"
                                      "object obj_extra {\n parent 0\n event 4 4 c_hit\n}\n"
                                      "object obj_other {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Object_BuildEventLists();
    ASSERT_TRUE(Object_HasCollisionPair(2, 1));
    CPhysicsWorld world(0.1f, 60);
    int32_t child = 0, extra = 0, target = 0, parent = 0;
    EXPECT_EQ(CategoryError(world, 2, &child), "");
    EXPECT_EQ(CategoryError(world, 3, &extra), "");
    EXPECT_EQ(CategoryError(world, 1, &target), "");
    EXPECT_EQ(CategoryError(world, 0, &parent), "");
    EXPECT_EQ(child, 0);
    EXPECT_EQ(world.m_categories[0].objectIndex, 0); // taken under the parent's index
    EXPECT_EQ(parent, child);
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(world.m_categories[1].objectIndex, 3);
    EXPECT_EQ(target, 2);
    // The target's partners are the parent, the child and obj_extra: the parent's slot and
    // obj_extra's are linked with it both ways.
    EXPECT_EQ(world.m_categories[target].maskBits, (1u << 0) | (1u << 1));
    EXPECT_EQ(world.m_categories[0].maskBits, 1u << 2);
    EXPECT_EQ(world.m_categories[1].maskBits, 1u << 2);
}

// Bodies touch only where a collision event joins their objects: a box of obj_faller (0) lands
// on a floor of obj_floor (1), one of obj_ghost (2) falls through it, and one of obj_pile (3),
// which collides with itself, lands on a floor of its own kind and not on obj_floor's.
TEST(PhysicsCategories, BoundBodiesTouchOnlyWhereACollisionEventJoinsTheirObjects) {
    BoundBodies bodies("object obj_faller {\n event 4 1 c_hit\n}\n"
                       "object obj_floor {\n}\n"
                       "object obj_ghost {\n}\n"
                       "object obj_pile {\n event 4 3 c_hit\n}\n");
    ASSERT_TRUE(bodies.package.Loaded()) << bodies.package.Errors();
    CPhysicsFixture* box = bodies.box;
    CPhysicsFixture* ground = PhysicsFixture_Create();
    ground->SetBoxShape(20.0f, 0.5f);
    struct Made {
        int32_t object;
        float x, y;
        CPhysicsFixture* fixture;
    };
    const Made made[] = {
        {1, 0.0f, 100.0f, ground}, {0, -50.0f, 80.0f, box},  {2, 50.0f, 80.0f, box},
        {3, 150.0f, 120.0f, ground}, {3, 150.0f, 80.0f, box},
    };
    for (const Made& m : made) bodies.Bind(m.fixture, m.object, m.x, m.y);
    CPhysicsWorld* world = bodies.world;
    const std::vector<CInstance*>& instances = bodies.instances;
    for (int frame = 0; frame < 120; ++frame) world->m_world->Step(1.0f / 60.0f, 10, 10);
    const auto y = [&](size_t i) { return PhysicsObject_Of(instances[i])->m_body->GetPosition().y; };
    EXPECT_NEAR(y(1), 9.0f, 0.02f); // on the floor's top (9.5) by its half height
    EXPECT_GT(y(2), 12.0f);         // fell through
    EXPECT_NEAR(y(4), 11.0f, 0.02f); // through obj_floor's floor onto its own kind's (top 11.5)
}

// Binds of bodies of four objects in an order where masks grow after bodies that carry them were
// bound: obj_a (0) collides with obj_b (1) and obj_d (3), obj_c (2) with itself. Every fixture of
// every body, whenever it was bound, holds its slot's present category and mask words, both as
// the bodies are made and after more binds add nothing.
TEST(PhysicsCategories, EveryBoundFixtureHoldsItsSlotsPresentWords) {
    BoundBodies bodies("object obj_a {\n event 4 1 c_hit\n}\n"
                       "object obj_b {\n}\n"
                       "object obj_c {\n event 4 2 c_hit\n}\n"
                       "object obj_d {\n event 4 0 c_hit\n}\n");
    ASSERT_TRUE(bodies.package.Loaded()) << bodies.package.Errors();
    CPhysicsWorld* world = bodies.world;
    const auto bind = [&bodies](int32_t object) {
        bodies.Bind(bodies.box, object, 20.0f * static_cast<float>(bodies.instances.size()), 0.0f);
    };
    // Whether each fixture holds its slot's words.
    const auto check = [&](const char* when) {
        for (CInstance* instance : bodies.instances) {
            const CPhysicsObject* object = PhysicsObject_Of(instance);
            ASSERT_NE(object, nullptr);
            ASSERT_GE(object->m_categorySlot, 0);
            const auto& slot = world->m_categories[object->m_categorySlot];
            const uint64_t words = static_cast<uint64_t>(slot.categoryBits) | static_cast<uint64_t>(slot.maskBits) << 32;
            for (b2Fixture* f = object->m_body->GetFixtureList(); f != nullptr; f = f->GetNext())
                EXPECT_EQ(f->GetUserData().pointer, words) << when << ", object " << instance->i_objindex;
        }
    };
    for (const int32_t object : {0, 0, 2, 0}) bind(object);
    check("before obj_b");
    bind(1); // obj_a's mask grows by obj_b's category
    bind(2);
    check("after obj_b");
    bind(3); // and by obj_d's
    check("after obj_d");
    for (const int32_t object : {0, 1, 2, 3, 0}) bind(object);
    check("after binds of known objects");

    int32_t slotOf[4];
    for (int32_t object = 0; object < 4; ++object) ASSERT_EQ(CategoryError(*world, object, &slotOf[object]), "");
    const auto category = [&](int32_t object) { return world->m_categories[slotOf[object]].categoryBits; };
    EXPECT_EQ(world->m_categories[slotOf[0]].maskBits, category(1) | category(3));
    EXPECT_EQ(world->m_categories[slotOf[1]].maskBits, category(0));
    EXPECT_EQ(world->m_categories[slotOf[2]].maskBits, category(2));
    EXPECT_EQ(world->m_categories[slotOf[3]].maskBits, category(0));
}

} // namespace
