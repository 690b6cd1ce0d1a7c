/*
 * Checks how fixture templates become Box2D bodies on instances, and how the physics built-ins and
 * the phy_ variables then read and change those bodies. Most tests make an instance, bind a
 * template to it with BindFixture, and compare the b2Body reached through PhysicsObject_Of with
 * values worked out by hand. The room holds the world, so a test takes the world away by setting
 * the room's pointer to null and must put it back before teardown. Script-side values are in
 * pixels and degrees while the body holds metres and radians, and a scale of 0.1 makes 10 pixels
 * one metre.
 */
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "objects/objects_hooks.h"
#include "physics/builtins/builtins_physics_bodies.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_variables.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A built-in called with that self: the runtime error it raised ("" when none) and its result.
struct Call {
    std::string error;
    // Stays 0 when the routine leaves a result that is not a number, so an expected 0 does not by
    // itself prove that the routine wrote one.
    double result = 0.0;
};

// Passes the instance as both self and other and turns each argument into a real. A runtime error
// is caught here, so the caller goes on after it and can restore whatever it changed for the call.
Call CallOn(BuiltinRoutine* routine, CInstance* self, std::vector<double> numbers) {
    std::vector<RValue> args;
    for (double n : numbers) {
        RValue v{};
        RValue_SetReal(&v, n);
        args.push_back(v);
    }
    RValue result{};
    RValue_InitUndefined(&result);
    CurrentBuiltinScope scope("physics_bind");
    Call call;
    try {
        routine(&result, self, self, static_cast<int32_t>(args.size()), args.data());
    } catch (const CVVTLException& e) {
        call.error = e.Message();
    }
    // Read after an error too: a routine can set its result before it raises, which is how the
    // tests see -1 next to an error text.
    if (result.kind == KIND_NUMBER) call.result = result.real;
    return call;
}

// Templates bound to instances of one object in a room whose world has scale 0.1.
class PhysicsBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics_ResetState();
        // The test owns this world through the room's raw pointer. With a scale of 0.1 an instance
        // at x 30 has its body at 3 metres.
        m_world.Room().m_physicsWorld = new CPhysicsWorld(0.1f, 60);
        m_object = m_world.AddObject("obj_body");
    }
    void TearDown() override {
        // Deletes whatever the room holds at this point, so a test that left the pointer null
        // would leak the world. The pointer is cleared afterwards because the room outlives this
        // function.
        delete m_world.Room().m_physicsWorld;
        m_world.Room().m_physicsWorld = nullptr;
        Physics_ResetState();
    }
    // Dereferences the room's current pointer, so it must not be called while a test has set that
    // pointer to null.
    CPhysicsWorld& World() { return *m_world.Room().m_physicsWorld; }
    // Gives an instance without a body; the first bind makes one. Position and image angle have to
    // be set before that bind, which takes the body's place and angle from them.
    CInstance* Make(float x, float y, float imageAngle = 0.0f) {
        CInstance* instance = m_world.AddInstance(m_object, m_nextId++);
        instance->i_x = x;
        instance->i_y = y;
        instance->i_imageangle = imageAngle;
        return instance;
    }
    // A template with a circle of that radius (metres) and density.
    CPhysicsFixture* Circle(float radius, float density, bool kinematic = false) {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetCircleShape(radius);
        fixture->m_definition.density = density;
        // Matters for a density of 0: a template that is both dense and kinematic still makes a
        // dynamic body.
        fixture->m_kinematic = kinematic;
        return fixture;
    }

    // The room and its instances, not the physics world, which World() returns.
    InstanceFixture m_world;
    int32_t m_object = -1;
    int32_t m_nextId = 100001;
};

// The type is settled in order: a density above 0 makes a dynamic body, otherwise the kinematic
// flag makes a kinematic one, otherwise the body is static. Each case uses a new instance, so its
// binds are numbered from 0 again.
TEST_F(PhysicsBindTest, TheFirstBindChoosesTheBodyTypeAndLaterBindsKeepIt) {
    struct Case {
        const char* name;
        float density;
        bool kinematic;
        b2BodyType type;
    };
    const Case cases[] = {
        {"dense", 1.0f, false, b2_dynamicBody},
        {"dense and kinematic", 1.0f, true, b2_dynamicBody},
        {"kinematic", 0.0f, true, b2_kinematicBody},
        {"neither", 0.0f, false, b2_staticBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = Make(30.0f, 50.0f);
        EXPECT_EQ(World().BindFixture(Circle(0.5f, c.density, c.kinematic), instance, 0.0f, 0.0f, false), 0);
        const CPhysicsObject* object = PhysicsObject_Of(instance);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_body->GetType(), c.type);
        EXPECT_EQ(object->m_body->GetPosition(), b2Vec2(3.0f, 5.0f));
        // The link also runs backwards, from the Box2D body to the instance it stands for.
        EXPECT_EQ(PhysicsBody_Instance(object->m_body), instance);
        // A dynamic template bound later joins the body without changing its type.
        EXPECT_EQ(World().BindFixture(Circle(0.25f, 2.0f), instance, 0.0f, 0.0f, false), 1);
        EXPECT_EQ(object->m_body->GetType(), c.type);
        EXPECT_EQ(object->m_fixtures.size(), 2u);
    }
}

// The offset of 16 pixels is 1.6 metres, and an image angle of 90 is a body angle of -90 degrees,
// which turns (1.6, 0) into (0, -1.6). A script bind puts the circle's centre there. An object
// bind subtracts it from the instance's place instead: (10, 20) - (0, -1.6) = (10, 21.6).
TEST_F(PhysicsBindTest, OffsetsTurnWithTheImageAngle) {
    // A script bind moves the shape by the offset turned by the body angle; a bind for the
    // object's own settings keeps the body's origin there and the instance at the offset.
    struct Case {
        const char* name;
        bool fromObject;
        float imageAngle;
        b2Vec2 bodyPosition;
        // In the body's own coordinates, as Box2D stores a circle's centre, not in room
        // coordinates.
        b2Vec2 centre;
    };
    const Case cases[] = {
        {"script at 90", false, 90.0f, {10.0f, 20.0f}, {0.0f, -1.6f}},
        {"script at 0", false, 0.0f, {10.0f, 20.0f}, {1.6f, 0.0f}},
        {"object at 90", true, 90.0f, {10.0f, 21.6f}, {0.0f, 0.0f}},
        {"object at 0", true, 0.0f, {8.4f, 20.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = Make(100.0f, 200.0f, c.imageAngle);
        World().BindFixture(Circle(0.5f, 1.0f), instance, 16.0f, 0.0f, c.fromObject);
        const CPhysicsObject* object = PhysicsObject_Of(instance);
        ASSERT_NE(object, nullptr);
        const b2Body* body = object->m_body;
        // The sign flips because room angles run against body angles when y points down.
        EXPECT_NEAR(body->GetAngle(), -c.imageAngle * kPi / 180.0f, 1e-6f);
        EXPECT_NEAR(body->GetPosition().x, c.bodyPosition.x, 1e-5f);
        EXPECT_NEAR(body->GetPosition().y, c.bodyPosition.y, 1e-5f);
        const auto* circle = static_cast<const b2CircleShape*>(body->GetFixtureList()->GetShape());
        EXPECT_NEAR(circle->m_p.x, c.centre.x, 1e-6f);
        EXPECT_NEAR(circle->m_p.y, c.centre.y, 1e-6f);
        // An object bind stores the offset, in pixels, since the body's origin is no longer at the
        // instance. A script bind has moved the shape itself and leaves the stored offset at 0.
        EXPECT_EQ(object->m_offsetX, c.fromObject ? 16.0f : 0.0f);
    }
}

// One template is bound twice, at offsets 0 and 10 pixels, to show that the second bind moves its
// own copy by 1 metre. Two chains then show that a single bind id can stand for several Box2D
// fixtures.
TEST_F(PhysicsBindTest, ShapesAreMovedOnACopyAndChainsBindAsRunsOfEdges) {
    CInstance* instance = Make(0.0f, 0.0f);
    CPhysicsFixture* polygon = PhysicsFixture_Create();
    polygon->SetPolygonShape();
    // Points are given in metres, unlike the bind offsets, which are in pixels.
    for (b2Vec2 p : {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 1.0f)}) ASSERT_TRUE(polygon->AddPoint(p.x, p.y));
    polygon->m_definition.density = 1.0f;
    ASSERT_EQ(World().BindFixture(polygon, instance, 0.0f, 0.0f, false), 0);
    const auto* kept = static_cast<const b2PolygonShape*>(polygon->m_definition.shape);
    // Copied by value between the two binds, while kept still points at the template's own shape,
    // so a change made to the template by the offset bind would show up against it.
    const b2PolygonShape before = *kept;
    ASSERT_EQ(World().BindFixture(polygon, instance, 10.0f, 0.0f, false), 1);
    // The template keeps its points bit for bit; the bound copy has its centroid moved too.
    CPhysicsObject* object = PhysicsObject_Of(instance);
    // Fixtures takes a bind id and gives the Box2D fixtures of that bind. The assertion above
    // makes sure that id 1 exists before the pointer is followed.
    const auto* moved = static_cast<const b2PolygonShape*>((*object->Fixtures(1))[0]->GetShape());
    EXPECT_EQ(kept->m_centroid, before.m_centroid);
    EXPECT_NEAR(moved->m_centroid.x, before.m_centroid.x + 1.0f, 1e-6f);
    for (int32_t i = 0; i < before.m_count; ++i) {
        EXPECT_EQ(kept->m_vertices[i], before.m_vertices[i]);
        EXPECT_NEAR(moved->m_vertices[i].x, before.m_vertices[i].x + 1.0f, 1e-6f);
        // Compared exactly, since the y offset is 0; x has gone through a float addition and needs
        // a tolerance.
        EXPECT_EQ(moved->m_vertices[i].y, before.m_vertices[i].y);
    }

    struct Case {
        bool loop;
        // Three points give two edges when open, and a third from the last point back to the first
        // when looped.
        size_t edges;
    };
    for (const Case c : {Case{false, 2}, Case{true, 3}}) {
        SCOPED_TRACE(c.loop ? "loop" : "open");
        CPhysicsFixture* chain = PhysicsFixture_Create();
        chain->SetChainShape(c.loop);
        for (b2Vec2 p : {b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f)}) ASSERT_TRUE(chain->AddPoint(p.x, p.y));
        // The id is kept from the result because the polygon binds have already used 0 and 1 on
        // this instance.
        const int32_t id = World().BindFixture(chain, instance, 0.0f, 0.0f, false);
        const std::vector<b2Fixture*>* run = object->Fixtures(id);
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->size(), c.edges);
        const auto* last = static_cast<const b2EdgeShape*>(run->back()->GetShape());
        EXPECT_TRUE(last->m_oneSided == false);
        // The end of the last edge tells the two kinds apart: a loop comes back to (0, 0), an open
        // chain stops at its last point (2, 2).
        EXPECT_EQ(last->m_vertex2, c.loop ? b2Vec2(0.0f, 0.0f) : b2Vec2(2.0f, 2.0f));
        // The body also carries the two polygon fixtures, so the test compares the drop in the
        // count and not the count itself.
        const int32_t before = [&] {
            int32_t n = 0;
            for (const b2Fixture* f = object->m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
            return n;
        }();
        // Removing the bind takes all its edges off the body. The pointers in run and last must
        // not be used after this.
        EXPECT_TRUE(object->RemoveFixture(id));
        // The id is gone after the first removal, so a repeat reports false and takes nothing more
        // away.
        EXPECT_FALSE(object->RemoveFixture(id));
        int32_t after = 0;
        for (const b2Fixture* f = object->m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) ++after;
        EXPECT_EQ(before - after, static_cast<int32_t>(c.edges));
    }
}

TEST_F(PhysicsBindTest, TemplatesWithoutAShapeMakeNoBody) {
    CInstance* instance = Make(0.0f, 0.0f);
    CPhysicsFixture* none = PhysicsFixture_Create();
    CPhysicsFixture* twoPoints = PhysicsFixture_Create();
    // Two points are one short of the three a polygon needs, so this template has a shape kind but
    // no usable shape.
    twoPoints->SetPolygonShape();
    twoPoints->AddPoint(0.0f, 0.0f);
    twoPoints->AddPoint(1.0f, 0.0f);
    const int32_t bodies = World().m_world->GetBodyCount();
    // Binds are called directly here and not through CallOn, which sets up its own scope, so this
    // one covers both the loop and the last bind.
    CurrentBuiltinScope scope("physics_bind");
    for (CPhysicsFixture* fixture : {none, twoPoints}) {
        std::string error;
        try {
            // A raise leaves the statement before the comparison, so -1 is looked at when the bind
            // returns normally, and then the check on the error text below fails as well.
            EXPECT_EQ(World().BindFixture(fixture, instance, 0.0f, 0.0f, false), -1);
        } catch (const CVVTLException& e) {
            error = e.Message();
        }
        EXPECT_NE(error, "");
    }
    try {
        World().BindFixture(none, instance, 0.0f, 0.0f, false);
    } catch (const CVVTLException& e) {
        // Runs when the bind raises, which the loop above has already required of this template.
        // It looks for the text anywhere in the message, as other text may stand before it.
        EXPECT_NE(std::string(e.Message()).find("No fixture shape data present for obj_body\n"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr);
    // The count from before the attempts shows that no body was made and then left in the world.
    EXPECT_EQ(World().m_world->GetBodyCount(), bodies);
}

// The calls build on each other: first ends up with binds 0 and 1, loses both, and stays empty
// through the failing calls, while second keeps its bind 0 throughout.
TEST_F(PhysicsBindTest, BuiltinsBindEveryInstanceOfTheTargetAndRemoveByBindId) {
    CInstance* first = Make(10.0f, 10.0f);
    CInstance* second = Make(20.0f, 10.0f);
    CInstance* deactivated = Make(30.0f, 10.0f);
    // An object target passes over deactivated instances, so this one gets no body although it is
    // of the same object.
    deactivated->m_instanceFlags |= INSTANCE_DEACTIVATED;
    const double id = Circle(0.5f, 1.0f)->m_id;
    EXPECT_EQ(CallOn(F_PhysicsFixtureBind, first, {id, static_cast<double>(m_object)}).result, 0);
    EXPECT_NE(PhysicsObject_Of(first), nullptr);
    EXPECT_NE(PhysicsObject_Of(second), nullptr);
    EXPECT_EQ(PhysicsObject_Of(deactivated), nullptr);
    // -1 is self; the result is the last bind's id.
    EXPECT_EQ(CallOn(F_PhysicsFixtureBindExt, first, {id, -1, 8, 0}).result, 1);
    EXPECT_EQ(PhysicsObject_Of(first)->m_fixtures.size(), 2u);
    EXPECT_EQ(PhysicsObject_Of(second)->m_fixtures.size(), 1u);

    // The call still removes bind 1 from first, although its result is 0.
    EXPECT_EQ(CallOn(F_PhysicsRemoveFixture, first, {static_cast<double>(m_object), 1}).result, 0); // second has no 1
    EXPECT_EQ(PhysicsObject_Of(first)->m_fixtures.size(), 1u);
    EXPECT_EQ(CallOn(F_PhysicsRemoveFixture, first, {-1, 0}).result, 1);
    // An instance without a body gives -1, which differs from the 1 of a removal and the 0 of an
    // id that is not there.
    EXPECT_EQ(CallOn(F_PhysicsRemoveFixture, deactivated, {-1, 0}).result, -1);

    struct Case {
        const char* name;
        BuiltinRoutine* routine;
        std::vector<double> args;
        bool world;
        const char* error;
    };
    // The second row lacks both the template and the world and expects the template's error, which
    // fixes the order of the two checks. Removal reports a missing world in the same words as a
    // bind.
    const Case cases[] = {
        {"bind, no template", F_PhysicsFixtureBind, {999, -1}, true, "The physics fixture does not exist"},
        {"bind, no template nor world", F_PhysicsFixtureBind, {999, -1}, false, "The physics fixture does not exist"},
        {"bind, no world", F_PhysicsFixtureBind, {id, -1}, false,
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"bind_ext, no world", F_PhysicsFixtureBindExt, {id, -1, 1, 1}, false,
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"remove, no world", F_PhysicsRemoveFixture, {-1, 0}, false,
         "Cannot bind a fixture if no physics world exists for the current room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhysicsWorld* kept = m_world.Room().m_physicsWorld;
        if (!c.world) m_world.Room().m_physicsWorld = nullptr;
        const Call call = CallOn(c.routine, first, c.args);
        // Put back before the checks. CallOn has caught any script error by now, so this line is
        // reached even when the call fails.
        m_world.Room().m_physicsWorld = kept;
        EXPECT_NE(call.error.find(c.error), std::string::npos) << call.error;
        EXPECT_EQ(call.result, -1);
    }
    // An instance can have a body with no fixtures: removing the last bind leaves the physics
    // object in place.
    EXPECT_EQ(PhysicsObject_Of(first)->m_fixtures.size(), 0u);
    EXPECT_EQ(PhysicsObject_Of(second)->m_fixtures.size(), 1u);
}

// The steps run in this order because a speed changes the type of a static body: the spin is tried
// first, while the body is still static.
TEST_F(PhysicsBindTest, BodySettersFollowTheirTypeRules) {
    struct Case {
        const char* name;
        float density;
        bool kinematic;
        b2BodyType afterSpeed;
        // The spin expected after asking for 90 degrees a second, in radians: π / 2, or 0 for a
        // static body.
        float angular;
    };
    const Case cases[] = {
        {"static", 0.0f, false, b2_kinematicBody, 0.0f},
        {"kinematic", 0.0f, true, b2_kinematicBody, kPi / 2.0f},
        {"dynamic", 1.0f, false, b2_dynamicBody, kPi / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = Make(0.0f, 0.0f);
        World().BindFixture(Circle(0.5f, c.density, c.kinematic), instance, 0.0f, 0.0f, false);
        CPhysicsObject* object = PhysicsObject_Of(instance);
        // A static body keeps no spin and is not converted by it; a speed converts it.
        object->SetAngularVelocity(90.0f);
        EXPECT_NEAR(object->m_body->GetAngularVelocity(), c.angular, 1e-6f);
        object->SetLinearVelocity(0.0f, 0.0f);
        // A speed of zero converts nothing, so the type is still the one chosen by the bind.
        EXPECT_EQ(object->m_body->GetType(), c.density > 0.0f ? b2_dynamicBody : c.kinematic ? b2_kinematicBody : b2_staticBody);
        object->SetLinearVelocity(3.0f, 0.0f);
        EXPECT_EQ(object->m_body->GetType(), c.afterSpeed);
        EXPECT_EQ(object->m_body->GetLinearVelocity(), b2Vec2(3.0f, 0.0f));
        // The angle goes to the body with its sign unchanged, unlike the image angle at a bind,
        // which is negated.
        object->SetRotation(90.0f);
        EXPECT_NEAR(object->m_body->GetAngle(), kPi / 2.0f, 1e-6f);
    }
}

// The instance is forgotten through the hook table and not destroyed, so it is still there to be
// asked for its body afterwards.
TEST_F(PhysicsBindTest, AnInstanceThatGoesTakesItsBodyOutOfTheWorld) {
    CInstance* instance = Make(0.0f, 0.0f);
    World().BindFixture(Circle(0.5f, 1.0f), instance, 0.0f, 0.0f, false);
    const int32_t bodies = World().m_world->GetBodyCount();
    const PhysicsWorldOperations* physics = ObjectsHooks_Get().physicsWorlds;
    ASSERT_NE(physics, nullptr);
    physics->forgetInstance(instance);
    EXPECT_EQ(PhysicsObject_Of(instance), nullptr);
    EXPECT_EQ(World().m_world->GetBodyCount(), bodies - 1);
    physics->forgetInstance(instance); // nothing left to forget
    EXPECT_EQ(World().m_world->GetBodyCount(), bodies - 1);
}

// Each routine is tried on a new body of each type. Kinematic and static bodies must stay still
// without an error being raised.
TEST_F(PhysicsBindTest, ForcesAndImpulsesMoveDynamicBodiesOnly) {
    struct Routine {
        const char* name;
        BuiltinRoutine* routine;
        std::vector<double> args;
        bool turns; // moves the angle rather than the position
    };
    const Routine routines[] = {
        {"force", F_PhysicsApplyForce, {0, 0, 500, 0}, false},
        {"impulse", F_PhysicsApplyImpulse, {0, 0, 5, 0}, false},
        {"local force", F_PhysicsApplyLocalForce, {0, 0, 500, 0}, false},
        {"local impulse", F_PhysicsApplyLocalImpulse, {0, 0, 5, 0}, false},
        {"torque", F_PhysicsApplyTorque, {500}, true},
        {"angular impulse", F_PhysicsApplyAngularImpulse, {5}, true},
    };
    // With gravity on, a dynamic body would pick up speed by itself and the check for movement
    // would prove nothing.
    World().m_world->SetGravity(b2Vec2(0.0f, 0.0f));
    for (const Routine& r : routines) {
        for (const b2BodyType type : {b2_dynamicBody, b2_kinematicBody, b2_staticBody}) {
            SCOPED_TRACE(std::string(r.name) + " on type " + std::to_string(type));
            CInstance* instance = Make(0.0f, 0.0f, 90.0f);
            World().BindFixture(Circle(0.5f, type == b2_dynamicBody ? 1.0f : 0.0f, type == b2_kinematicBody), instance,
                                0.0f, 0.0f, false);
            const b2Body* body = PhysicsObject_Of(instance)->m_body;
            EXPECT_EQ(CallOn(r.routine, instance, r.args).error, "");
            // A force or torque changes the velocity during a step, whereas an impulse does so at
            // once; one step lets both be checked in the same way.
            World().m_world->Step(1.0f / 60.0f, 8, 3);
            World().m_world->ClearForces();
            const float moved = r.turns ? std::fabs(body->GetAngularVelocity()) : body->GetLinearVelocity().Length();
            if (type == b2_dynamicBody) EXPECT_GT(moved, 0.0f);
            else EXPECT_EQ(moved, 0.0f);
            // Picks the rows by the word local in their name, so a renamed row would silently lose
            // this check.
            if (type == b2_dynamicBody && !r.turns && std::string(r.name).find("local") != std::string::npos) {
                // The body is turned by -90 degrees: its x axis points up the room.
                EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-5f);
                // A local push of (500, 0) on a body at -90 degrees becomes (0, -500) in the room,
                // and negative y is up.
                EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
            }
        }
    }
}

// Each routine is called twice: on an instance without a body while the world exists, then on one
// with a body while the world is gone.
TEST_F(PhysicsBindTest, BodyBuiltinsReportAMissingBodyThenAMissingWorld) {
    const char kNoBody[] = "The instance does not have an associated physics representation";
    const char kNoWorld[] = "The current room does not have a physics world representation";
    struct Case {
        const char* name;
        BuiltinRoutine* routine;
        std::vector<double> args;
        // False for routines that work on the body alone and so succeed even without a world.
        bool needsWorld;
        double failed; // the result after an error
    };
    const Case cases[] = {
        {"force", F_PhysicsApplyForce, {0, 0, 1, 0}, true, 0},
        {"impulse", F_PhysicsApplyImpulse, {0, 0, 1, 0}, true, 0},
        {"local force", F_PhysicsApplyLocalForce, {0, 0, 1, 0}, true, 0},
        {"local impulse", F_PhysicsApplyLocalImpulse, {0, 0, 1, 0}, true, 0},
        {"angular impulse", F_PhysicsApplyAngularImpulse, {1}, true, 0},
        {"mass", F_PhysicsMassProperties, {1, 0, 0, 1}, true, 0},
        {"overlap", F_PhysicsTestOverlap, {0, 0, 0, -1}, true, 0},
        {"torque", F_PhysicsApplyTorque, {1}, false, 0},
        {"get density", F_PhysicsGetDensity, {0}, false, -1},
        {"get friction", F_PhysicsGetFriction, {0}, false, -1},
        {"get restitution", F_PhysicsGetRestitution, {0}, false, -1},
        {"set density", F_PhysicsSetDensity, {0, 1}, false, 0},
        {"set friction", F_PhysicsSetFriction, {0, 1}, false, 0},
        {"set restitution", F_PhysicsSetRestitution, {0, 1}, false, 0},
    };
    CInstance* bare = Make(0.0f, 0.0f);
    CInstance* bodied = Make(0.0f, 0.0f);
    World().BindFixture(Circle(0.5f, 1.0f), bodied, 0.0f, 0.0f, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Call refused = CallOn(c.routine, bare, c.args);
        // Position 0 means that the message starts with this text; more may follow it.
        EXPECT_EQ(refused.error.find(kNoBody), 0u) << refused.error;
        EXPECT_EQ(refused.result, c.failed);
        CPhysicsWorld* kept = m_world.Room().m_physicsWorld;
        m_world.Room().m_physicsWorld = nullptr;
        const Call call = CallOn(c.routine, bodied, c.args);
        m_world.Room().m_physicsWorld = kept;
        if (c.needsWorld) EXPECT_EQ(call.error.find(kNoWorld), 0u) << call.error;
        else EXPECT_EQ(call.error, "");
    }
}

TEST_F(PhysicsBindTest, MaterialsAreReadAndSetByBindId) {
    CInstance* instance = Make(0.0f, 0.0f);
    CPhysicsFixture* fixture = Circle(0.5f, 1.0f);
    fixture->m_definition.friction = 0.25f;
    fixture->m_definition.restitution = 0.75f;
    ASSERT_EQ(World().BindFixture(fixture, instance, 0.0f, 0.0f, false), 0);
    const b2Body* body = PhysicsObject_Of(instance)->m_body;
    // Taken at density 1, so a density of 5 must give five times this mass.
    const float mass = body->GetMass();
    EXPECT_EQ(CallOn(F_PhysicsGetDensity, instance, {0}).result, 1.0);
    EXPECT_EQ(CallOn(F_PhysicsGetFriction, instance, {0}).result, 0.25);
    EXPECT_EQ(CallOn(F_PhysicsGetRestitution, instance, {0}).result, 0.75);
    // A missing bind reads as 0, whereas a missing body reads as -1.
    EXPECT_EQ(CallOn(F_PhysicsGetDensity, instance, {7}).result, 0.0); // no such bind
    // The density weighs at once.
    EXPECT_EQ(CallOn(F_PhysicsSetDensity, instance, {0, 5}).result, 0.0);
    EXPECT_NEAR(body->GetMass(), 5.0f * mass, 1e-5f);
    EXPECT_EQ(CallOn(F_PhysicsSetFriction, instance, {0, 0.5}).result, 0.0);
    EXPECT_EQ(CallOn(F_PhysicsGetFriction, instance, {0}).result, 0.5);
    // A density the library cannot weigh with is refused, not handed on to abort.
    for (double refused : {-1.0, std::nan("")}) {
        const Call call = CallOn(F_PhysicsSetDensity, instance, {0, refused});
        // The message opens with the text of the library's own assertion, whose condition is
        // checked before Box2D is called.
        EXPECT_EQ(call.error.find("b2IsValid(density) && density >= 0.0f "), 0u) << call.error;
        EXPECT_NE(call.error.find("() The density must be a finite number from 0 to 1e+09"), std::string::npos)
            << call.error;
        EXPECT_NEAR(body->GetMass(), 5.0f * mass, 1e-5f);
    }
    // Mass data counts for dynamic bodies; the centre is in pixels.
    EXPECT_EQ(CallOn(F_PhysicsMassProperties, instance, {3, 10, 0, 5}).error, "");
    EXPECT_EQ(body->GetMass(), 3.0f);
    EXPECT_NEAR(body->GetLocalCenter().x, 1.0f, 1e-6f);
    // The inertia is given and read back about the body's origin. About the centre of mass, 1
    // metre away, it is 5 - 3 x 1² = 2.
    EXPECT_NEAR(body->GetInertia(), 5.0f, 1e-5f);
    // An inertia that leaves none about the centre (2 - 3 x 1²) is refused and changes nothing.
    const Call refused = CallOn(F_PhysicsMassProperties, instance, {3, 10, 0, 2});
    EXPECT_EQ(refused.error.find("m_I > 0.0f "), 0u) << refused.error;
    EXPECT_NE(refused.error.find("() The inertia 2 leaves -1 about the centre of mass"), std::string::npos) << refused.error;
    EXPECT_NEAR(body->GetInertia(), 5.0f, 1e-5f);
}

// Both circles have a radius of 0.5 metres, so they overlap when their centres are less than 1
// metre apart. Placing self at 95 pixels is 9.5 metres, half a metre from the other at 10; placing
// it at 50 pixels leaves 5 metres between them.
TEST_F(PhysicsBindTest, OverlapTestsPlaceSelfAndLookAtTheTarget) {
    CInstance* self = Make(0.0f, 0.0f);
    CInstance* other = Make(100.0f, 0.0f); // 10 m away
    World().BindFixture(Circle(0.5f, 1.0f), self, 0.0f, 0.0f, false);
    World().BindFixture(Circle(0.5f, 0.0f), other, 0.0f, 0.0f, false);
    // Stands exactly where other does, so a result of 0 for this target comes from its missing
    // body and not from distance.
    CInstance* bare = Make(100.0f, 0.0f);
    struct Case {
        const char* name;
        double x;
        // An instance id, an object index, or -1 for self, which is compared with its own body
        // where it stands.
        double target;
        double result;
    };
    const Case cases[] = {
        {"self, where it stands", 0, -1, 1},
        {"self, near", 5, -1, 1},
        {"self, far", 50, -1, 0},
        {"other, over it", 95, static_cast<double>(other->i_id), 1},
        {"other, apart", 50, static_cast<double>(other->i_id), 0},
        {"object, over one", 100, static_cast<double>(m_object), 1},
        {"no body", 100, static_cast<double>(bare->i_id), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The angle of 45 makes no difference to a circle centred on its body.
        const Call call = CallOn(F_PhysicsTestOverlap, self, {c.x, 0, 45, c.target});
        EXPECT_EQ(call.error, "");
        EXPECT_EQ(call.result, c.result);
    }
}

// The phy_ variables alone in the built-in variable table, which each test leaves empty again.
class PhysicsVariablesTest : public PhysicsBindTest {
protected:
    void SetUp() override {
        PhysicsBindTest::SetUp();
        // Emptied before registering, so names left by an earlier user of the table cannot mix
        // with the phy_ ones.
        BuiltinVariable_FreeTable();
        RegisterPhysicsInstanceVariables();
    }
    void TearDown() override {
        // Undone in the reverse order of the setup: the table first, then the world.
        BuiltinVariable_FreeTable();
        PhysicsBindTest::TearDown();
    }
    // The value read; `Number` expects a number.
    RValue Get(CInstance* instance, const char* name) {
        RValue out{};
        // Starts undefined, so a variable that writes no value is read as undefined, which the
        // tests without a body look for.
        RValue_InitUndefined(&out);
        EXPECT_TRUE(BuiltinVariable_Get(instance, BuiltinVariable_Find(name), 0, &out)) << name;
        return out;
    }
    double Number(CInstance* instance, const char* name) {
        const RValue value = Get(instance, name);
        EXPECT_EQ(value.kind, KIND_NUMBER) << name;
        // NaN equals nothing, so the caller's own comparison fails too and a wrong kind cannot
        // pass as a plausible number.
        return value.kind == KIND_NUMBER ? value.real : std::nan("");
    }
    // The error a write raised, "" when none.
    std::string Set(CInstance* instance, const char* name, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        CurrentBuiltinScope scope("phy");
        try {
            BuiltinVariable_Set(instance, BuiltinVariable_Find(name), 0, &value);
        } catch (const CVVTLException& e) {
            return e.Message();
        }
        return "";
    }
};

// Velocities are in pixels a second and speeds in pixels a frame. At 30 frames a second, 3 metres
// a second is 30 pixels a second, or 1 pixel a frame.
TEST_F(PhysicsVariablesTest, PositionsAndSpeedsAreInPixelsAndFrames) {
    m_world.Room().m_speed = 30;
    CInstance* instance = Make(30.0f, 20.0f);
    World().BindFixture(Circle(0.5f, 1.0f), instance, 0.0f, 0.0f, false);
    const b2Body* body = PhysicsObject_Of(instance)->m_body;
    EXPECT_FLOAT_EQ(Number(instance, "phy_position_x"), 30.0f);
    EXPECT_EQ(Set(instance, "phy_position_x", 50), "");
    EXPECT_FLOAT_EQ(body->GetPosition().x, 5.0f);
    // Writing one coordinate keeps the other.
    EXPECT_FLOAT_EQ(body->GetPosition().y, 2.0f);
    EXPECT_EQ(Set(instance, "phy_position_y", 40), "");
    EXPECT_FLOAT_EQ(body->GetPosition().y, 4.0f);
    PhysicsObject_Of(instance)->SetLinearVelocity(3.0f, 0.0f);
    EXPECT_FLOAT_EQ(Number(instance, "phy_linear_velocity_x"), 30.0f);
    EXPECT_FLOAT_EQ(Number(instance, "phy_speed_x"), 1.0f);
    EXPECT_FLOAT_EQ(Number(instance, "phy_speed"), 1.0f);
    EXPECT_EQ(Set(instance, "phy_speed_y", 2), "");
    // 2 pixels a frame x 30 frames x 0.1 = 6 metres a second, with the x part left at 3.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 6.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 3.0f);
    EXPECT_EQ(Set(instance, "phy_linear_velocity_x", -10), "");
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, -1.0f);
    // The circle is centred on the body's origin, so the centre of mass follows the write to x =
    // 50.
    EXPECT_FLOAT_EQ(Number(instance, "phy_com_x"), 50.0f);
    // Still the starting x: writing the position does not change the previous one.
    EXPECT_FLOAT_EQ(Number(instance, "phy_position_xprevious"), 30.0f);
}

TEST_F(PhysicsVariablesTest, BodyValuesAndFlags) {
    CInstance* instance = Make(0.0f, 0.0f);
    World().BindFixture(Circle(0.5f, 0.0f), instance, 0.0f, 0.0f, false);
    CPhysicsObject* object = PhysicsObject_Of(instance);
    EXPECT_EQ(Number(instance, "phy_dynamic"), 0.0);
    EXPECT_EQ(Number(instance, "phy_kinematic"), 0.0);
    // A static body given a speed becomes kinematic.
    EXPECT_EQ(Set(instance, "phy_linear_velocity_x", 10), "");
    // This change of type is needed further down, because a static body would not keep the angular
    // velocity written there.
    EXPECT_EQ(Number(instance, "phy_kinematic"), 1.0);
    EXPECT_FLOAT_EQ(object->m_body->GetLinearVelocity().x, 1.0f);
    struct Flag {
        double value;
        double read;
    };
    // A flag is set by a value above 0.5. The values alternate between off and on, so from the
    // second one on each write has to change the flag to pass.
    for (const Flag f : {Flag{0.5, 0}, Flag{0.6, 1}, Flag{0, 0}, Flag{1, 1}}) {
        SCOPED_TRACE(f.value);
        EXPECT_EQ(Set(instance, "phy_bullet", f.value), "");
        EXPECT_EQ(Number(instance, "phy_bullet"), f.read);
        EXPECT_EQ(Set(instance, "phy_fixed_rotation", f.value), "");
        EXPECT_EQ(Number(instance, "phy_fixed_rotation"), f.read);
    }
    // The loop has left phy_fixed_rotation on, and this rotation and the angular velocity after it
    // still read back as written.
    EXPECT_EQ(Set(instance, "phy_rotation", 90), "");
    EXPECT_FLOAT_EQ(Number(instance, "phy_rotation"), 90.0f);
    EXPECT_EQ(Set(instance, "phy_angular_velocity", 45), "");
    EXPECT_FLOAT_EQ(Number(instance, "phy_angular_velocity"), 45.0f);
    EXPECT_EQ(Set(instance, "phy_linear_damping", 0.25), "");
    EXPECT_FLOAT_EQ(Number(instance, "phy_linear_damping"), 0.25f);

    // Mass and inertia of a dynamic body, the inertia about the body's origin.
    CInstance* heavy = Make(0.0f, 0.0f);
    // An offset of 20 pixels puts the circle's centre 2 metres from the body's origin, which the
    // inertia below has to account for.
    World().BindFixture(Circle(0.5f, 1.0f), heavy, 20.0f, 0.0f, false);
    const b2Body* body = PhysicsObject_Of(heavy)->m_body;
    const float mass = 1.0f * kPi * 0.25f;
    EXPECT_NEAR(Number(heavy, "phy_mass"), mass, 1e-5);
    // A disc's own ½ m r², with r² = 0.25, plus m d² for the 2 metres to the origin. With a mass
    // of about 0.785 this is about 3.24.
    EXPECT_NEAR(Number(heavy, "phy_inertia"), mass * 0.5f * 0.25f + mass * 4.0f, 1e-4);
    EXPECT_FLOAT_EQ(Number(heavy, "phy_com_x"), body->GetWorldCenter().x / 0.1f);
    EXPECT_EQ(Number(heavy, "phy_sleeping"), 0.0);
    EXPECT_EQ(Set(heavy, "phy_active", 0), "");
    EXPECT_EQ(Number(heavy, "phy_active"), 0.0);
}

// Writes differ in what they check first. Rotation and bullet complain about the object even
// without a world, while position and speed report a missing world before a missing body.
TEST_F(PhysicsVariablesTest, WithoutABodyOrAWorldReadsAreUndefinedAndWritesAreRefusedInOrder) {
    const std::string kObjectGuard =
        "Can not set the physics property for object \"obj_body\", as physics have not been enabled for this object.";
    const std::string kWorldGuard = "Can not set any physics properties as physics has not been in this room.";
    CInstance* bare = Make(0.0f, 0.0f);
    for (const char* name : {"phy_mass", "phy_rotation", "phy_position_x", "phy_speed", "phy_position_yprevious"})
        EXPECT_EQ(Get(bare, name).kind, KIND_UNDEFINED) << name;
    struct Case {
        const char* name;
        bool world;
        std::string error;
    };
    const Case cases[] = {
        {"phy_rotation", true, kObjectGuard},
        {"phy_rotation", false, kObjectGuard},
        {"phy_bullet", false, kObjectGuard},
        {"phy_position_x", true, kObjectGuard},
        {"phy_position_x", false, kWorldGuard},
        {"phy_speed_y", false, kWorldGuard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.world ? " in a world" : " without a world"));
        CPhysicsWorld* kept = m_world.Room().m_physicsWorld;
        if (!c.world) m_world.Room().m_physicsWorld = nullptr;
        const std::string error = Set(bare, c.name, 1);
        m_world.Room().m_physicsWorld = kept;
        // Compares the start of the message, as long as the expected text, so anything that
        // follows it is ignored.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
    // A body in a room without a world reads its own values but none in pixels.
    World().BindFixture(Circle(0.5f, 1.0f), bare, 0.0f, 0.0f, false);
    CPhysicsWorld* kept = m_world.Room().m_physicsWorld;
    m_world.Room().m_physicsWorld = nullptr;
    // Whether a body is dynamic can be read from the body itself, but a position in pixels needs
    // the world's scale.
    EXPECT_EQ(Get(bare, "phy_dynamic").kind, KIND_NUMBER);
    EXPECT_EQ(Get(bare, "phy_position_x").kind, KIND_UNDEFINED);
    // Put back so that the teardown deletes the world.
    m_world.Room().m_physicsWorld = kept;
}

} // namespace
