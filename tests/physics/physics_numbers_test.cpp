#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "physics/physics_object.h"
#include "physics/physics_registrars.h"
#include "physics/physics_room_test.h"
#include "physics/physics_test_bodies.h"
#include "physics/physics_variables.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/errors/runtime_error.h"
#include "support/call_builtin.h"

// Numbers a script hands the physics built-ins and variables that the library cannot take: not
// finite, far past its range, or below 0 where it asserts 0 or more. The library is built with its
// assertions on, and one that fails ends the process: each call below must be refused with a
// runtime error that names the built-in (or variable) and the number, and the world must step on
// with every body and particle finite. The table proves itself by completing.

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<RValue> Reals(const std::vector<double>& numbers) {
    std::vector<RValue> values(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&values[i], numbers[i]);
    return values;
}

// The runtime error a built-in raised with that self ("" when none), its first line.
std::string Raised(const char* name, const std::vector<double>& numbers, CInstance* self) {
    std::string error;
    try {
        RValue result = CallBuiltin(name, Reals(numbers), self, self);
        RValue_Free(&result);
    } catch (const CVVTLException& e) {
        error = e.Message();
    }
    return error.substr(0, error.find('\n'));
}

// Ids of what the fixture below makes: the joints in the order it makes them, and its template;
// the crate and the wheel stand in a case's numbers as kCrate and kWheel, their instance ids taken
// when the case runs (each setting up takes new ones).
constexpr double kDistance = 1, kRevolute = 2, kPrismatic = 3, kRope = 4, kFriction = 5, kTemplate = 1;
constexpr double kCrate = -1000, kWheel = -1001;

// A ground, a crate resting on it and a wheel beside it, joined by joints of each kind the
// setters reach; a circle template; a block of water above the crate. Ids are fixed: the joints
// 1 to 5 in the order below, the template 1.
class PhysicsNumbersTest : public PhysicsRoomTest {
protected:
    void SetUp() override {
        PhysicsRoomTest::SetUp();
        int32_t index = -1;
        if (!Function_Find("physics_world_create", &index)) RegisterPhysicsFunctions();
        BuiltinVariable_FreeTable();
        RegisterPhysicsInstanceVariables();
        const int32_t object = m_world.AddObject("obj_numbers");
        const auto body = [&](b2BodyType type, float x, float y, int32_t id) {
            CInstance* instance = m_world.AddInstance(object, id);
            AddTestBody(World()->m_world, type, x, y, 0.0f, instance);
            return instance;
        };
        m_ground = body(b2_staticBody, 5.0f, 7.0f, m_nextId++);
        m_crate = body(b2_dynamicBody, 5.0f, 6.0f, m_nextId++);
        m_wheel = body(b2_dynamicBody, 8.0f, 6.0f, m_nextId++);
        const double ground = m_ground->i_id, crate = m_crate->i_id, wheel = m_wheel->i_id;
        const std::vector<std::pair<const char*, std::vector<double>>> made = {
            {"physics_joint_distance_create", {crate, wheel, 50, 60, 80, 60, 0}},
            {"physics_joint_revolute_create", {ground, crate, 50, 60, -45, 45, 1, 10, 1, 1, 0}},
            {"physics_joint_prismatic_create", {ground, wheel, 80, 60, 1, 0, -10, 10, 1, 5, 1, 1, 0}},
            {"physics_joint_rope_create", {crate, wheel, 50, 60, 80, 60, 40, 0}},
            {"physics_joint_friction_create", {crate, wheel, 65, 60, 1, 1, 0}},
            {"physics_fixture_create", {}},
            {"physics_fixture_set_circle_shape", {kTemplate, 5}},
            {"physics_fixture_set_density", {kTemplate, 1}},
            {"physics_particle_group_begin", {0, 0, 50, 30, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0}},
            {"physics_particle_group_box", {10, 10}},
            {"physics_particle_group_end", {}},
        };
        for (const auto& [name, numbers] : made) ASSERT_EQ(Raised(name, numbers, m_crate), "") << name;
        ASSERT_EQ(World()->m_world->GetJointCount(), 5);
    }
    void TearDown() override {
        BuiltinVariable_FreeTable();
        PhysicsRoomTest::TearDown();
    }
    CPhysicsWorld* World() { return m_world.Room().m_physicsWorld; }

    // A phy_ variable written with that number: the error it raised, "" when none.
    std::string Written(const char* name, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        CurrentBuiltinScope scope("");
        try {
            BuiltinVariable_Set(m_crate, BuiltinVariable_Find(name), 0, &value);
        } catch (const CVVTLException& e) {
            const std::string error = e.Message();
            return error.substr(0, error.find('\n'));
        }
        return "";
    }

    // Some frames, then whether every body and particle is still where numbers can say.
    bool StepsStayFinite(int frames = 10) {
        for (int frame = 0; frame < frames; ++frame) World()->Step(60, false);
        for (const b2Body* b = World()->m_world->GetBodyList(); b != nullptr; b = b->GetNext())
            if (!b->GetPosition().IsValid() || !b->GetLinearVelocity().IsValid() || !std::isfinite(b->GetAngle()) ||
                !std::isfinite(b->GetAngularVelocity()))
                return false;
        const ParticleSystem& particles = World()->m_particles.m_system;
        for (int32_t i = 0; i < particles.Count(); ++i)
            if (!particles.Positions()[i].IsValid() || !particles.Velocities()[i].IsValid()) return false;
        return true;
    }

    // A case's numbers with the crate's and the wheel's ids in place.
    std::vector<double> WithIds(std::vector<double> numbers) const {
        for (double& n : numbers) {
            if (n == kCrate) n = m_crate->i_id;
            if (n == kWheel) n = m_wheel->i_id;
        }
        return numbers;
    }

    CInstance* m_ground = nullptr;
    CInstance* m_crate = nullptr;
    CInstance* m_wheel = nullptr;
    int32_t m_nextId = 100001;
};

// One number of one call: `slot` of `numbers` takes each bad number in turn. `negative` also
// tries -1, which the library refuses there.
struct NumberCase {
    const char* name;
    std::vector<double> numbers;
    size_t slot;
    bool negative;
};

std::vector<NumberCase> BuiltinCases() {
    const double c = kCrate, w = kWheel, f = kTemplate;
    return {
        {"physics_world_create", {0}, 0, false},
        {"physics_world_gravity", {0, 10}, 0, false},
        {"physics_world_gravity", {0, 10}, 1, false},
        {"physics_fixture_set_density", {f, 1}, 1, true},
        {"physics_fixture_set_restitution", {f, 0}, 1, false},
        {"physics_fixture_set_friction", {f, 0}, 1, false},
        {"physics_fixture_set_linear_damping", {f, 0}, 1, true},
        {"physics_fixture_set_angular_damping", {f, 0}, 1, true},
        {"physics_fixture_set_circle_shape", {f, 5}, 1, false},
        {"physics_fixture_set_box_shape", {f, 5, 5}, 1, false},
        {"physics_fixture_set_box_shape", {f, 5, 5}, 2, false},
        {"physics_fixture_set_edge_shape", {f, 0, 0, 10, 0}, 1, false},
        {"physics_fixture_set_edge_shape", {f, 0, 0, 10, 0}, 4, false},
        {"physics_fixture_add_point", {f, 0, 0}, 1, false},
        {"physics_fixture_bind_ext", {f, c, 0, 0}, 2, false},
        {"physics_fixture_bind_ext", {f, c, 0, 0}, 3, false},
        {"physics_apply_force", {50, 60, 1, 0}, 0, false},
        {"physics_apply_force", {50, 60, 1, 0}, 2, false},
        {"physics_apply_impulse", {50, 60, 1, 0}, 1, false},
        {"physics_apply_impulse", {50, 60, 1, 0}, 3, false},
        {"physics_apply_local_force", {0, 0, 1, 0}, 2, false},
        {"physics_apply_local_impulse", {0, 0, 1, 0}, 0, false},
        {"physics_apply_local_impulse", {0, 0, 1, 0}, 2, false},
        {"physics_apply_torque", {1}, 0, false},
        {"physics_apply_angular_impulse", {1}, 0, false},
        {"physics_mass_properties", {1, 0, 0, 1}, 0, false},
        {"physics_mass_properties", {1, 0, 0, 1}, 1, false},
        {"physics_mass_properties", {1, 0, 0, 1}, 3, false},
        {"physics_test_overlap", {50, 60, 0, c}, 0, false},
        {"physics_test_overlap", {50, 60, 0, c}, 2, false},
        {"physics_set_density", {0, 1}, 1, true},
        {"physics_set_friction", {0, 1}, 1, true},
        {"physics_set_restitution", {0, 1}, 1, false},
        {"physics_joint_distance_create", {c, w, 50, 60, 80, 60, 0}, 2, false},
        {"physics_joint_rope_create", {c, w, 50, 60, 80, 60, 40, 0}, 6, false},
        {"physics_joint_revolute_create", {c, w, 60, 60, -45, 45, 1, 10, 1, 1, 0}, 4, false},
        {"physics_joint_revolute_create", {c, w, 60, 60, -45, 45, 1, 10, 1, 1, 0}, 7, false},
        {"physics_joint_revolute_create", {c, w, 60, 60, -45, 45, 1, 10, 1, 1, 0}, 8, false},
        {"physics_joint_prismatic_create", {c, w, 60, 60, 1, 0, -10, 10, 1, 5, 1, 1, 0}, 4, false},
        {"physics_joint_prismatic_create", {c, w, 60, 60, 1, 0, -10, 10, 1, 5, 1, 1, 0}, 7, false},
        {"physics_joint_prismatic_create", {c, w, 60, 60, 1, 0, -10, 10, 1, 5, 1, 1, 0}, 9, false},
        {"physics_joint_pulley_create", {c, w, 50, 0, 80, 0, 0, 0, 0, 0, 1, 0}, 2, false},
        {"physics_joint_pulley_create", {c, w, 50, 0, 80, 0, 0, 0, 0, 0, 1, 0}, 6, false},
        {"physics_joint_pulley_create", {c, w, 50, 0, 80, 0, 0, 0, 0, 0, 1, 0}, 10, true},
        {"physics_joint_wheel_create", {c, w, 60, 60, 0, 1, 1, 10, 1, 4, 0.5, 0}, 5, false},
        {"physics_joint_wheel_create", {c, w, 60, 60, 0, 1, 1, 10, 1, 4, 0.5, 0}, 7, false},
        {"physics_joint_wheel_create", {c, w, 60, 60, 0, 1, 1, 10, 1, 4, 0.5, 0}, 9, true},
        {"physics_joint_wheel_create", {c, w, 60, 60, 0, 1, 1, 10, 1, 4, 0.5, 0}, 10, true},
        {"physics_joint_weld_create", {c, w, 60, 60, 0, 4, 0.5, 0}, 4, false},
        {"physics_joint_weld_create", {c, w, 60, 60, 0, 4, 0.5, 0}, 5, true},
        {"physics_joint_weld_create", {c, w, 60, 60, 0, 4, 0.5, 0}, 6, true},
        {"physics_joint_friction_create", {c, w, 60, 60, 1, 1, 0}, 4, true},
        {"physics_joint_friction_create", {c, w, 60, 60, 1, 1, 0}, 5, true},
        {"physics_joint_gear_create", {c, w, kRevolute, kPrismatic, 1}, 4, false},
        {"physics_joint_set_value", {kRevolute, 7, 1}, 2, false},
        {"physics_joint_set_value", {kRevolute, 10, 1}, 2, false},
        {"physics_joint_set_value", {kRevolute, 19, -10}, 2, false},
        {"physics_joint_set_value", {kPrismatic, 14, 1}, 2, false},
        {"physics_joint_set_value", {kDistance, 15, 3}, 2, false},
        {"physics_joint_set_value", {kDistance, 17, 0.5}, 2, true},
        {"physics_joint_set_value", {kDistance, 18, 2}, 2, true},
        {"physics_joint_set_value", {kRope, 22, 4}, 2, false},
        {"physics_joint_set_value", {kFriction, 23, 1}, 2, true},
        {"physics_joint_set_value", {kFriction, 24, 1}, 2, true},
        {"physics_particle_create", {0, 50, 20, 0, 0, 0, 1, 0}, 1, false},
        {"physics_particle_create", {0, 50, 20, 0, 0, 0, 1, 0}, 4, false},
        {"physics_particle_group_begin", {0, 0, 50, 20, 0, 0, 0, 0, 0, 1, 1, 0}, 2, false},
        {"physics_particle_group_begin", {0, 0, 50, 20, 0, 0, 0, 0, 0, 1, 1, 0}, 4, false},
        {"physics_particle_group_begin", {0, 0, 50, 20, 0, 0, 0, 0, 0, 1, 1, 0}, 5, false},
        {"physics_particle_group_begin", {0, 0, 50, 20, 0, 0, 0, 0, 0, 1, 1, 0}, 7, false},
        {"physics_particle_group_begin", {0, 0, 50, 20, 0, 0, 0, 0, 0, 1, 1, 0}, 10, false},
        {"physics_particle_group_circle", {5}, 0, false},
        {"physics_particle_group_box", {5, 5}, 1, false},
        {"physics_particle_set_radius", {5}, 0, true},
        {"physics_particle_set_density", {1}, 0, true},
        {"physics_particle_set_damping", {1}, 0, false},
        {"physics_particle_set_gravity_scale", {1}, 0, false},
    };
}

struct Bad {
    double number;
    const char* text; // as the refusal prints it
};
constexpr Bad kBadNumbers[] = {{kNaN, "nan"}, {kInf, "inf"}, {-kInf, "-inf"}, {1e38, "1e+38"}};
constexpr Bad kNegative = {-1, "-1"};

TEST_F(PhysicsNumbersTest, EveryBuiltinRefusesNumbersTheLibraryCannotTake) {
    for (const NumberCase& c : BuiltinCases()) {
        std::vector<Bad> bad(std::begin(kBadNumbers), std::end(kBadNumbers));
        if (c.negative) bad.push_back(kNegative);
        for (const Bad& b : bad) {
            SCOPED_TRACE(std::string(c.name) + " argument " + std::to_string(c.slot) + " = " + b.text);
            TearDown();
            SetUp();
            std::vector<double> numbers = WithIds(c.numbers);
            numbers[c.slot] = b.number;
            const std::string error = Raised(c.name, numbers, m_crate);
            EXPECT_NE(error.find(std::string(c.name) + "()"), std::string::npos) << error;
            EXPECT_NE(error.find(b.text), std::string::npos) << error;
            // The template refused its number and binds as it was.
            EXPECT_EQ(Raised("physics_fixture_bind", {kTemplate, double(m_wheel->i_id)}, m_crate), "");
            EXPECT_TRUE(StepsStayFinite());
        }
    }
}

TEST_F(PhysicsNumbersTest, EveryVariableRefusesNumbersTheLibraryCannotTake) {
    const struct {
        const char* name;
        bool negative;
    } variables[] = {{"phy_rotation", false},           {"phy_position_x", false},      {"phy_position_y", false},
                     {"phy_angular_velocity", false},   {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false},
                     {"phy_speed_x", false},            {"phy_speed_y", false},         {"phy_angular_damping", true},
                     {"phy_linear_damping", true}};
    for (const auto& v : variables) {
        std::vector<Bad> bad(std::begin(kBadNumbers), std::end(kBadNumbers));
        if (v.negative) bad.push_back(kNegative);
        for (const Bad& b : bad) {
            SCOPED_TRACE(std::string(v.name) + " = " + b.text);
            TearDown();
            SetUp();
            const std::string error = Written(v.name, b.number);
            EXPECT_NE(error.find(v.name), std::string::npos) << error;
            EXPECT_NE(error.find(b.text), std::string::npos) << error;
            EXPECT_TRUE(StepsStayFinite());
        }
    }
}

// What a frame can run: update speed and iterations past their bounds are refused, naming the
// bound; 0 steps a second stays a world that stands still.
TEST_F(PhysicsNumbersTest, UpdateSpeedAndIterationsPastAFrameAreRefusedWithTheBound) {
    const struct {
        const char* name;
        double number;
        const char* bound;
    } refused[] = {{"physics_world_update_speed", 900000000, "from 0 to 10000"},
                   {"physics_world_update_speed", -1, "from 0 to 10000"},
                   {"physics_world_update_iterations", 2147483647, "from 1 to 1000"},
                   {"physics_world_update_iterations", 0, "from 1 to 1000"}};
    for (const auto& r : refused) {
        const std::string error = Raised(r.name, {r.number}, m_crate);
        EXPECT_EQ(error.rfind(std::string(r.name) + "()", 0), 0u) << error;
        EXPECT_NE(error.find(r.bound), std::string::npos) << error;
    }
    EXPECT_EQ(World()->m_updateSpeed, 60);
    EXPECT_EQ(World()->m_iterations, CPhysicsWorld::kDefaultIterations);
    EXPECT_EQ(Raised("physics_world_update_speed", {10000}, m_crate), "");
    EXPECT_EQ(Raised("physics_world_update_iterations", {1000}, m_crate), "");
    EXPECT_TRUE(StepsStayFinite(1));
    EXPECT_EQ(Raised("physics_world_update_iterations", {10}, m_crate), "");
    EXPECT_EQ(Raised("physics_world_update_speed", {0}, m_crate), "");
    const b2Vec2 before = PhysicsObject_Of(m_wheel)->m_body->GetPosition();
    EXPECT_TRUE(StepsStayFinite());
    EXPECT_EQ(PhysicsObject_Of(m_wheel)->m_body->GetPosition(), before);
    // A world whose speed came from its room, past the bound, runs as many steps as the bound.
    World()->m_updateSpeed = 900000000;
    EXPECT_TRUE(StepsStayFinite(1));
}

} // namespace
