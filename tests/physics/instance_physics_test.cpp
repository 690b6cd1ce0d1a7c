#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "physics/physics_fixture.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"

namespace {

// An object whose physics block the test writes, its instances in a room whose world has scale
// 0.1, and a 16 x 16 sprite for them.
class InstancePhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Physics_ResetState();
        m_world.Room().m_physicsWorld = new CPhysicsWorld(0.1f, 60);
        m_object = m_world.AddObject("obj_shape");
        m_sprite = m_sprites.AddBox(16, 16, 0, 0, 15, 15, 0, 0);
        // Colliding with itself gives it a category slot, so its fixtures touch.
        Object()->m_usesPhysics = true;
        Object()->m_density = 1.0f;
    }
    void TearDown() override {
        delete m_world.Room().m_physicsWorld;
        m_world.Room().m_physicsWorld = nullptr;
        Physics_ResetState();
    }
    CObject* Object() { return Object_Find(m_object); }
    void Shape(int32_t kind, const std::vector<ShapePoint>& points) {
        CObject* object = Object();
        MemoryManager_Free(object->m_shapePoints);
        object->m_shapePoints = nullptr;
        object->m_shapeKind = kind;
        object->m_shapePointCount = static_cast<int32_t>(points.size());
        if (points.empty()) return;
        object->m_shapePoints =
            static_cast<ShapePoint*>(MEMORY_ALLOC_ZERO(points.size() * sizeof(ShapePoint)));
        for (size_t i = 0; i < points.size(); ++i)
            object->m_shapePoints[i] = points[i];
    }
    // A new instance at (x, y) with those scales, bound from its object: the error raised ("" when
    // none).
    std::string Make(float xscale, float yscale, CInstance** made, bool sprite = true) {
        CInstance* instance = m_world.AddInstance(m_object, m_nextId++);
        instance->i_x = 100.0f;
        instance->i_y = 50.0f;
        instance->SetSpriteIndex(sprite ? m_sprite : 99);
        instance->i_imagescalex = xscale;
        instance->i_imagescaley = yscale;
        *made = instance;
        CurrentBuiltinScope scope("instance_physics");
        try {
            instance->CreatePhysicsFixture(&m_world.Room());
        } catch (const CVVTLException& e) {
            return e.Message();
        }
        return "";
    }

    InstanceFixture m_world;
    TestSprites m_sprites;
    int32_t m_object = -1;
    int32_t m_sprite = -1;
    int32_t m_nextId = 100001;
};

TEST_F(InstancePhysicsTest, CirclesTakeTheirRadiusAndCentreFromThePointsScaled) {
    // Centre (16, 16) from the sprite's origin, radius 10 pixels; the scale must be the same on
    // both axes, to within 0.0001.
    Shape(0, {{16.0f, 16.0f}, {10.0f, 0.0f}});
    const std::string kUneven =
        "Image scale for physics object using circle collision should not vary across axes: obj_shape\n";
    struct Case {
        float xscale, yscale;
        std::string error;
    };
    const Case cases[] = {{2.0f, 2.0f, ""}, {2.0f, 2.00005f, ""}, {2.0f, 2.1f, kUneven}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xscale) + " x " + std::to_string(c.yscale));
        CInstance* instance = nullptr;
        const std::string error = Make(c.xscale, c.yscale, &instance);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        const CPhysicsObject* object = PhysicsObject_Of(instance);
        if (!c.error.empty()) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        const b2Fixture* fixture = object->m_body->GetFixtureList();
        ASSERT_NE(fixture, nullptr);
        EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 2.0f);
        EXPECT_FLOAT_EQ(object->m_offsetX, -32.0f);
        EXPECT_FLOAT_EQ(object->m_offsetY, -32.0f);
        // The body's origin is the centre: 32 pixels right of and below the instance.
        EXPECT_FLOAT_EQ(object->m_body->GetPosition().x, 13.2f);
        EXPECT_FLOAT_EQ(object->m_body->GetPosition().y, 8.2f);
    }
    // Fewer than two points name no radius.
    Shape(0, {{16.0f, 16.0f}});
    CInstance* instance = nullptr;
    EXPECT_EQ(Make(1.0f, 1.0f, &instance).rfind("Corrupt shape data for obj_shape\n", 0), 0u);
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr);
    // No template is left behind by the errors or the binds.
    EXPECT_EQ(PhysicsFixture_Find(0), nullptr);
}

TEST_F(InstancePhysicsTest, PolygonsAreScaledAndAMirroredOneIsWalkedBackwards) {
    // A right triangle, clockwise on the screen.
    Shape(2, {{0.0f, 0.0f}, {20.0f, 0.0f}, {0.0f, 10.0f}});
    struct Case {
        float xscale, yscale;
        std::vector<b2Vec2> vertices; // metres, in the order added
    };
    const Case cases[] = {
        {1.0f, 1.0f, {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 1.0f}}},
        {2.0f, 1.0f, {{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 1.0f}}},
        {-1.0f, 1.0f, {{0.0f, 1.0f}, {-2.0f, 0.0f}, {0.0f, 0.0f}}},
        {-1.0f, -1.0f, {{0.0f, 0.0f}, {-2.0f, 0.0f}, {0.0f, -1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xscale) + " x " + std::to_string(c.yscale));
        CInstance* instance = nullptr;
        ASSERT_EQ(Make(c.xscale, c.yscale, &instance), "");
        const CPhysicsObject* object = PhysicsObject_Of(instance);
        ASSERT_NE(object, nullptr);
        const auto* polygon =
            static_cast<const b2PolygonShape*>(object->m_body->GetFixtureList()->GetShape());
        ASSERT_EQ(polygon->m_count, 3);
        // The library keeps the hull from its lowest-x point: compare as sets of points.
        for (const b2Vec2& expected : c.vertices) {
            bool found = false;
            for (int32_t i = 0; i < polygon->m_count; ++i)
                found = found || (b2Distance(polygon->m_vertices[i], expected) < 1e-5f);
            EXPECT_TRUE(found) << expected.x << ", " << expected.y;
        }
        EXPECT_EQ(object->m_offsetX, 0.0f);
        EXPECT_EQ(object->m_body->GetPosition(), b2Vec2(10.0f, 5.0f));
        EXPECT_EQ(object->m_body->GetType(), b2_dynamicBody);
    }
}

TEST_F(InstancePhysicsTest, NoSpriteNoPointsNoWorldOrNoPhysicsMakeNoBody) {
    Shape(1, {{0.0f, 0.0f}, {16.0f, 0.0f}, {16.0f, 16.0f}, {0.0f, 16.0f}});
    CInstance* instance = nullptr;
    EXPECT_EQ(Make(1.0f, 1.0f, &instance, false), "");
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr) << "no sprite";

    Object()->m_usesPhysics = false;
    EXPECT_EQ(Make(1.0f, 1.0f, &instance), "");
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr) << "no physics";
    Object()->m_usesPhysics = true;

    CPhysicsWorld* kept = m_world.Room().m_physicsWorld;
    m_world.Room().m_physicsWorld = nullptr;
    EXPECT_EQ(Make(1.0f, 1.0f, &instance), "");
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr) << "no world";
    m_world.Room().m_physicsWorld = kept;

    // Binding to the room again replaces the body: one body, made anew.
    EXPECT_EQ(Make(1.0f, 1.0f, &instance), "");
    ASSERT_NE(PhysicsObject_Of(instance), nullptr);
    const int32_t bodies = kept->m_world->GetBodyCount();
    instance->BindToRoomPhysics(&m_world.Room());
    EXPECT_EQ(kept->m_world->GetBodyCount(), bodies);
    ASSERT_NE(PhysicsObject_Of(instance), nullptr);
    EXPECT_EQ(PhysicsObject_Of(instance)->m_fixtures.size(), 1u);
    // An object that stopped using physics loses the body.
    Object()->m_usesPhysics = false;
    instance->BindToRoomPhysics(&m_world.Room());
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr);
    EXPECT_EQ(kept->m_world->GetBodyCount(), bodies - 1);
    Object()->m_usesPhysics = true;

    ConsoleCapture consoles;
    Shape(1, {});
    EXPECT_EQ(Make(1.0f, 1.0f, &instance), "");
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr) << "no points";
    EXPECT_EQ(consoles.Output(), "Physics data with no vertices found, ignoring\n");
}

} // namespace
