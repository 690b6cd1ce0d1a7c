#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "physics/physics_contacts.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_variables.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// What a collision event saw through the phy_ variables: "unset" where a read left no value.
struct Seen {
    int32_t self;
    int32_t other;
    std::string points;
    std::vector<std::string> normalX, normalY, pointX, pointY; // indexes 0 to 6
};
std::vector<Seen> g_seen;
// What the next collision event does to the other instance's body after it looked.
enum class Then { Nothing, RemoveOthersFixture, DestroyOthersBody };
Then g_then = Then::Nothing;

std::string Read(CInstance* instance, const char* name, int32_t index) {
    RValue out;
    RValue_InitUnset(&out);
    if (!BuiltinVariable_Get(instance, BuiltinVariable_Find(name), index, &out)) return "false";
    return Describe(out);
}

// test_contact(): records what the running collision event sees, then does what the test asked.
BUILTIN(TestContact, 0) {
    auto* instance = static_cast<CInstance*>(self);
    auto* partner = static_cast<CInstance*>(other);
    Seen seen{instance->i_id, partner->i_id, Read(instance, "phy_collision_points", 0), {}, {}, {}, {}};
    for (int32_t i = 0; i <= 6; ++i) {
        seen.normalX.push_back(Read(instance, "phy_col_normal_x", i));
        seen.normalY.push_back(Read(instance, "phy_col_normal_y", i));
        seen.pointX.push_back(Read(instance, "phy_collision_x", i));
        seen.pointY.push_back(Read(instance, "phy_collision_y", i));
    }
    g_seen.push_back(seen);
    CPhysicsObject* body = PhysicsObject_Of(partner);
    if (g_then == Then::RemoveOthersFixture) body->RemoveFixture(0);
    if (g_then == Then::DestroyOthersBody) {
        Room_Current()->m_physicsWorld->DestroyBody(body);
        PhysicsObject_Forget(partner);
    }
    g_then = Then::Nothing;
}

void RegisterContactBuiltins() {
    RegisterTestBuiltins();
    int32_t index;
    if (!Function_Find("test_contact", &index)) Function_Add("test_contact", TestContact, 0);
}

// Pair mode (feature bit 57): obj_box (0) and obj_floor (1) have collision events with each
// other, obj_quiet (2) has none.
const char* const kSource = "gen8 {\n feature_flags 144115188075855872\n}\n"
                            "code c_contact {\n call test_contact 0\n popz.v\n exit\n}\n"
                            "object obj_box {\n event 4 1 c_contact\n}\n"
                            "object obj_floor {\n event 4 0 c_contact\n}\n"
                            "object obj_quiet {\n}\n";

// A current room with a world of scale 0.1 that never sleeps, bodies bound from templates, and
// only the phy_ variables in the built-in variable table.
class ContactWorld {
  public:
    explicit ContactWorld(int32_t updateSpeed)
        : m_package((RegisterContactBuiltins(), WithTestVariables(kSource))) {
        g_seen.clear();
        g_then = Then::Nothing;
        Physics_ResetState();
        BuiltinVariable_FreeTable();
        RegisterPhysicsInstanceVariables();
        Object_BuildEventLists();
        Room_SetCurrent(m_room);
        m_room->m_physicsWorld = new CPhysicsWorld(0.1f, updateSpeed);
        m_room->m_physicsWorld->m_world->SetAllowSleeping(false);
    }
    ~ContactWorld() {
        delete m_room->m_physicsWorld;
        m_room->m_physicsWorld = nullptr;
        Run_PendingActivations().Clear();
        g_Run.PendingRoom = ROOM_NONE;
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
        BuiltinVariable_FreeTable();
        Physics_ResetState();
    }
    CPhysicsWorld& World() { return *m_room->m_physicsWorld; }
    // An instance at (x, y) pixels with a box of those half extents (metres) and density bound.
    CInstance* Add(int32_t object, float x, float y, float halfWidth, float halfHeight, float density,
                   bool sensor = false) {
        auto* instance = new CInstance(x, y, 100001 + static_cast<int32_t>(m_instances.size()), object, true);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        CPhysicsFixture* box = PhysicsFixture_Create();
        box->SetBoxShape(halfWidth, halfHeight);
        box->m_definition.density = density;
        box->m_definition.isSensor = sensor;
        EXPECT_EQ(World().BindFixture(box, instance, 0.0f, 0.0f, false), 0);
        return instance;
    }
    // Frames at 60 a second until some collision event ran (at most `limit`); the frames run.
    int Until(int limit) {
        int frames = 0;
        while (frames < limit && g_seen.empty()) {
            World().Step(60, false);
            ++frames;
        }
        return frames;
    }
    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }

    LoadedPackage m_package;
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
};

// A box of half height 0.5 m resting on a floor whose top is at 9.5 m: the two polygons' skins
// apart, less the overlap the solver leaves (the library's linear slop).
constexpr float kResting = 9.5f - 0.5f - 2.0f * b2_polygonRadius + b2_linearSlop;

double NumberOf(const std::string& described) {
    return described.rfind("number ", 0) == 0 ? std::stod(described.substr(7)) : std::nan("");
}

// A box (half 0.5 m) falls onto a floor whose top is at 9.5 m (95 pixels): each frame it rests
// there one record gives A's event, then B's, both reading the same normal (a unit vector along y)
// and the two points on the floor's top edge; point index 2 and on give nothing.
TEST(PhysicsContacts, ABoxOnAFloorGivesBothInstancesTheSameContact) {
    ContactWorld world(60);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* floor = world.Add(1, 0.0f, 100.0f, 20.0f, 0.5f, 0.0f);
    CInstance* box = world.Add(0, 0.0f, 80.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_LT(world.Until(60), 60);
    for (int frame = 0; frame < 60; ++frame)
        world.World().Step(60, false);
    g_seen.clear();
    world.World().Step(60, false);
    ASSERT_EQ(g_seen.size(), 2u);
    const Seen& a = g_seen[0];
    const Seen& b = g_seen[1];
    EXPECT_EQ(a.self, b.other);
    EXPECT_EQ(a.other, b.self);
    EXPECT_TRUE((a.self == box->i_id && a.other == floor->i_id) ||
                (a.self == floor->i_id && a.other == box->i_id));
    EXPECT_EQ(a.points, "number 2");
    for (const Seen* seen : {&a, &b}) {
        EXPECT_EQ(seen->points, a.points);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(seen->normalX[i], a.normalX[i]);
            EXPECT_EQ(seen->normalY[i], a.normalY[i]);
            EXPECT_NEAR(NumberOf(seen->normalX[i]), 0.0, 1e-6);
            EXPECT_NEAR(std::fabs(NumberOf(seen->normalY[i])), 1.0, 1e-6);
            // On the floor's top edge, within the shapes' skin and the library's slop (in pixels).
            EXPECT_NEAR(NumberOf(seen->pointY[i]), 95.0, (b2_polygonRadius + b2_linearSlop) / 0.1);
            EXPECT_NEAR(std::fabs(NumberOf(seen->pointX[i])), 5.0, (b2_polygonRadius + b2_linearSlop) / 0.1);
        }
        for (int32_t i = 2; i <= 6; ++i) {
            EXPECT_EQ(seen->normalX[i], "unset");
            EXPECT_EQ(seen->pointY[i], "unset");
        }
    }
    EXPECT_NEAR(PhysicsObject_Of(box)->m_body->GetPosition().y, kResting, b2_linearSlop);
    // Outside an event there is no current collision.
    EXPECT_EQ(Read(box, "phy_collision_points", 0), "number 0");
    EXPECT_EQ(Read(box, "phy_collision_x", 0), "unset");
}

// A sensor is recorded once, when the contact begins: one pair of events while the box falls
// through it. Solid contacts at update speed 180 are solved three times a frame: one record with
// three manifolds, one pair of events a frame, the points counted over the manifolds. Ten sub-steps
// keep 8 manifolds and warn twice.
TEST(PhysicsContacts, SensorsOnceSolidContactsOnceASubStepAtMostEightManifolds) {
    struct Case {
        const char* name;
        int32_t updateSpeed;
        bool sensor;
        size_t eventsAfter; // in the 30 frames after the first events
        const char* points;
        int warnings;
    };
    const Case cases[] = {
        {"sensor", 60, true, 0, "number 1", 0},
        {"update speed 60", 60, false, 60, "number 2", 0},
        {"update speed 180", 180, false, 60, "number 6", 0},
        {"update speed 600", 600, false, 60, "number 16", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactWorld world(c.updateSpeed);
        ASSERT_TRUE(world.Loaded()) << world.Errors();
        world.Add(1, 0.0f, 100.0f, 20.0f, 0.5f, 0.0f, c.sensor);
        world.Add(0, 0.0f, 80.0f, 0.5f, 0.5f, 1.0f);
        ASSERT_LT(world.Until(60), 60);
        EXPECT_EQ(g_seen.size(), 2u);
        for (int frame = 0; frame < 30; ++frame)
            world.World().Step(60, false);
        world.m_package.Fixture().Consoles().Clear();
        const size_t first = g_seen.size();
        g_seen.clear();
        world.World().Step(60, false);
        if (c.sensor) {
            EXPECT_EQ(first + g_seen.size(), 2u) << "a sensor's contact gives one pair of events";
            // The box is through the sensor and below it.
            EXPECT_GT(PhysicsObject_Of(world.m_instances[1])->m_body->GetPosition().y, 10.0f);
            continue;
        }
        EXPECT_EQ(first, 2u + c.eventsAfter);
        ASSERT_EQ(g_seen.size(), 2u);
        EXPECT_EQ(g_seen[0].points, c.points);
        EXPECT_EQ(g_seen[1].points, c.points);
        std::string output = world.m_package.Fixture().Consoles().Output();
        int warnings = 0;
        for (size_t at = output.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
             at = output.find("WARNING: Too many manifolds in collision\n", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << output;
    }
}

// A record of a manifold of 1 point and one of 2: indexes 0 (the first manifold) and 1 and 2 (the
// second's) answer with their manifold's normal, 3 does not; nor does an instance outside the pair,
// nor anyone outside the pass. A negative index is an error; the plain name reads point 0.
TEST(PhysicsContacts, QueriesCountPointsAcrossTheManifolds) {
    ContactWorld world(60);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* a = world.Add(0, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f);
    CInstance* b = world.Add(1, 100.0f, 0.0f, 0.5f, 0.5f, 1.0f);
    CInstance* outsider = world.Add(2, 200.0f, 0.0f, 0.5f, 0.5f, 1.0f);
    PhysicsContactRecord record{};
    record.manifoldCount = 2;
    record.fixtureA = PhysicsObject_Of(a)->m_body->GetFixtureList();
    record.fixtureB = PhysicsObject_Of(b)->m_body->GetFixtureList();
    record.manifolds[0].pointCount = 1;
    record.manifolds[1].pointCount = 2;
    record.worldManifolds[0] = {b2Vec2(1.0f, 0.0f), {b2Vec2(0.1f, 0.2f), b2Vec2(9.0f, 9.0f)}};
    record.worldManifolds[1] = {b2Vec2(0.0f, 1.0f), {b2Vec2(0.3f, 0.4f), b2Vec2(0.5f, 0.6f)}};
    world.World().m_currentCollision = &record;
    struct Case {
        int32_t index;
        double normalX, normalY, pointX, pointY; // NaN: the read leaves no value
    };
    const double none = std::nan("");
    const Case cases[] = {
        {0, 1, 0, 1, 2},
        {1, 0, 1, 3, 4},
        {2, 0, 1, 5, 6},
        {3, none, none, none, none},
        {ARRAY_INDEX_NONE, 1, 0, 1, 2},
    };
    const auto expect = [](const std::string& read, double value) {
        if (std::isnan(value))
            EXPECT_EQ(read, "unset");
        else
            EXPECT_NEAR(NumberOf(read), value, 1e-5) << read;
    };
    for (CInstance* instance : {a, b}) {
        EXPECT_EQ(Read(instance, "phy_collision_points", 0), "number 3");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.index);
            expect(Read(instance, "phy_col_normal_x", c.index), c.normalX);
            expect(Read(instance, "phy_col_normal_y", c.index), c.normalY);
            expect(Read(instance, "phy_collision_x", c.index), c.pointX);
            expect(Read(instance, "phy_collision_y", c.index), c.pointY);
        }
    }
    EXPECT_EQ(Read(outsider, "phy_collision_points", 0), "number 0");
    EXPECT_EQ(Read(outsider, "phy_col_normal_y", 0), "unset");
    for (const char* name : {"phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"}) {
        CurrentBuiltinScope scope("phy");
        try {
            Read(a, name, -1);
            ADD_FAILURE() << name << " took index -1";
        } catch (const CVVTLException& e) {
            EXPECT_EQ(
                std::string(e.Message()).rfind(std::string("Invalid index passed to ") + name + " -1", 0), 0u)
                << e.Message();
        }
    }
    world.World().m_currentCollision = nullptr;
    EXPECT_EQ(Read(a, "phy_collision_points", 0), "number 0");
    EXPECT_EQ(Read(a, "phy_collision_x", 0), "unset");
    // Without a world the values are undefined.
    CPhysicsWorld* kept = world.m_room->m_physicsWorld;
    world.m_room->m_physicsWorld = nullptr;
    EXPECT_EQ(Read(a, "phy_collision_points", 0), "undefined");
    EXPECT_EQ(Read(a, "phy_col_normal_x", 0), "undefined");
    world.m_room->m_physicsWorld = kept;
}

// A's event that takes B's fixture or B's whole body away leaves B's event out, and the pass reads
// nothing freed (the sanitizer builds check). An instance waiting for a rollback destroy gets no
// event and neither does its partner.
TEST(PhysicsContacts, WhatAsEventTakesAwayAndGoneInstancesRunNoEvent) {
    for (Then then : {Then::RemoveOthersFixture, Then::DestroyOthersBody}) {
        ContactWorld world(60);
        ASSERT_TRUE(world.Loaded()) << world.Errors();
        world.Add(1, 0.0f, 100.0f, 20.0f, 0.5f, 0.0f);
        world.Add(0, 0.0f, 80.0f, 0.5f, 0.5f, 1.0f);
        for (int frame = 0; frame < 60 && g_seen.empty(); ++frame) {
            g_then = then;
            world.World().Step(60, false);
        }
        ASSERT_EQ(g_seen.size(), 1u) << "B's event ran after A took its fixture";
        const int32_t other = g_seen[0].other;
        CInstance* taken = world.m_instances[other == 100001 ? 0 : 1];
        const CPhysicsObject* object = PhysicsObject_Of(taken);
        if (then == Then::RemoveOthersFixture)
            EXPECT_EQ(object->m_body->GetFixtureList(), nullptr);
        else
            EXPECT_EQ(object, nullptr);
        for (int frame = 0; frame < 5; ++frame)
            world.World().Step(60, false);
        EXPECT_EQ(g_seen.size(), 1u);
    }
    ContactWorld world(60);
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    world.Add(1, 0.0f, 100.0f, 20.0f, 0.5f, 0.0f);
    CInstance* box = world.Add(0, 0.0f, 80.0f, 0.5f, 0.5f, 1.0f);
    box->m_instanceFlags |= INSTANCE_ROLLBACK_DESTROY_PENDING;
    for (int frame = 0; frame < 60; ++frame)
        world.World().Step(60, false);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_NEAR(PhysicsObject_Of(box)->m_body->GetPosition().y, kResting, b2_linearSlop); // it still collides
    box->m_instanceFlags &= ~INSTANCE_ROLLBACK_DESTROY_PENDING;
}

} // namespace
