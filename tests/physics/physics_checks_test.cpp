#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "physics/physics_checks.h"
#include "script/errors/runtime_error.h"

// The checks that stand in front of the library against the library itself: a polygon the checks
// let through is the one the library builds, and one they refuse makes the library fail the same
// assertion, which ends a process (a child process here).

namespace {

struct Outcome {
    bool taken;
    std::string text;
};

Outcome Check(const std::vector<b2Vec2>& points) {
    Physics_ResetErrorHook();
    try {
        return {PhysicsCheck_Polygon(points.data(), static_cast<int32_t>(points.size())), ""};
    } catch (const CVVTLException& e) {
        return {false, e.Message()};
    }
}

struct Case {
    const char* what;
    std::vector<b2Vec2> points;
    const char* refusal; // the library's expression, or null when it takes the points
    const char* failure; // its assertion as the library reports it, with its constants expanded
};

const Case kCases[] = {
    {"a square given clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, nullptr, nullptr},
    {"a square given anti-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, nullptr, nullptr},
    {"a concave outline, taken as its hull", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, nullptr, nullptr},
    {"an octagon", {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}, nullptr, nullptr},
    {"a point welded to another", {{0, 0}, {1, 0}, {1, 0.001f}, {1, 1}}, nullptr, nullptr},
    {"two points", {{0, 0}, {1, 0}}, "3 <= count && count <= b2_maxPolygonVertices",
     "Assertion `3 <= count && count <= 8' failed"},
    {"four points in a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "false", "Assertion `false' failed"},
    {"three points welded into one", {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}}, "false", "Assertion `false' failed"},
    {"a sliver", {{0, 0}, {10, 0}, {5, 1e-8f}}, "area > b2_epsilon", "Assertion `area > 1.19209"},
};

TEST(PhysicsChecks, PolygonsTheChecksTakeAreThoseTheLibraryBuilds) {
    for (const Case& c : kCases) {
        if (c.refusal != nullptr) continue;
        const Outcome outcome = Check(c.points);
        ASSERT_TRUE(outcome.taken) << c.what << ": " << outcome.text;
        b2PolygonShape shape;
        shape.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        b2Vec2 hull[b2_maxPolygonVertices];
        int32_t count = 0;
        ASSERT_TRUE(PhysicsCheck_PolygonHull(c.points.data(), static_cast<int32_t>(c.points.size()), hull, &count));
        ASSERT_EQ(count, shape.m_count) << c.what;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(hull[i].x, shape.m_vertices[i].x) << c.what << " vertex " << i;
            EXPECT_EQ(hull[i].y, shape.m_vertices[i].y) << c.what << " vertex " << i;
        }
    }
}

// What the library does with the points in a child process: the signal that ended it (0 when it
// returned) and what it wrote on standard error.
struct LibraryEnd {
    int signal;
    std::string error;
};

LibraryEnd InAChild(const std::function<void()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        work();
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string error;
    char bytes[512];
    for (ssize_t got; (got = read(pipeEnds[0], bytes, sizeof bytes)) > 0;) error.append(bytes, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, error};
}

TEST(PhysicsChecks, PolygonsTheChecksRefuseEndTheLibraryWithTheSameAssertion) {
    for (const Case& c : kCases) {
        if (c.refusal == nullptr) continue;
        const Outcome outcome = Check(c.points);
        EXPECT_FALSE(outcome.taken) << c.what;
        EXPECT_EQ(outcome.text, std::string(c.refusal) + " ") << c.what;
        const LibraryEnd end = InAChild([&] {
            b2PolygonShape shape;
            shape.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        });
        EXPECT_EQ(end.signal, SIGABRT) << c.what;
        EXPECT_NE(end.error.find(c.failure), std::string::npos) << c.what << ": " << end.error;
    }
}

// A check's answer and the message of its refusal ("" when it took the numbers).
Outcome Checked(const std::function<bool()>& check) {
    Physics_ResetErrorHook();
    try {
        return {check(), ""};
    } catch (const CVVTLException& e) {
        return {false, e.Message()};
    }
}

// The mass the checks work out for a dynamic body against the library's own sum: a small circle
// far from the body's origin loses its inertia about its centre to single precision somewhere
// along the sweep. Wherever the checks refuse, the library fails its assertion; wherever they
// take the body, the library makes it.
TEST(PhysicsChecks, BodyMassesTheChecksRefuseEndTheLibraryAndTheRestItMakes) {
    int refused = 0;
    for (const float distance : {1.0f, 10.0f, 30.0f, 100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f}) {
        SCOPED_TRACE(distance);
        b2CircleShape circle;
        circle.m_radius = 0.01f;
        circle.m_p.Set(distance, distance * 0.5f);
        b2MassData part;
        circle.ComputeMass(&part, 1.0f);
        const Outcome outcome = Checked([&] { return PhysicsCheck_BodyMass(&part, 1, false); });
        const LibraryEnd end = InAChild([&] {
            b2World world(b2Vec2(0.0f, 10.0f));
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            world.CreateBody(&definition)->CreateFixture(&circle, 1.0f);
        });
        if (outcome.taken) {
            EXPECT_EQ(end.signal, 0) << end.error;
            continue;
        }
        ++refused;
        EXPECT_EQ(outcome.text.rfind("m_I > 0.0f ", 0), 0u) << outcome.text;
        EXPECT_EQ(end.signal, SIGABRT);
        EXPECT_NE(end.error.find("Assertion `m_I > 0.0f' failed"), std::string::npos) << end.error;
    }
    EXPECT_GT(refused, 0) << "the sweep reaches past single precision";
    EXPECT_LT(refused, 8) << "and starts where it still holds";
}

// Refusals of numbers that would reach an assertion of the library, each beside the library
// given the same numbers.
TEST(PhysicsChecks, NumbersTheChecksRefuseEndTheLibraryWithItsAssertion) {
    const struct {
        const char* what;
        std::function<bool()> check;
        std::function<void()> library;
        const char* refusal;
        const char* failure;
    } cases[] = {
        {"mass data of no number",
         [] {
             b2MassData data{std::nanf(""), b2Vec2(0.0f, 0.0f), 1.0f};
             return PhysicsCheck_MassData(data, true);
         },
         [] {
             b2World world(b2Vec2(0.0f, 10.0f));
             b2BodyDef definition;
             definition.type = b2_dynamicBody;
             b2MassData data{std::nanf(""), b2Vec2(0.0f, 0.0f), 1.0f};
             world.CreateBody(&definition)->SetMassData(&data);
         },
         "", "Assertion `m_I > 0.0f' failed"},
        {"a box moved a thousand kilometres from its body",
         [] {
             b2PolygonShape box;
             box.SetAsBox(0.01f, 0.01f, b2Vec2(1.0e6f, 0.0f), 0.0f);
             return PhysicsCheck_PolygonArea(box.m_vertices, box.m_count);
         },
         [] {
             b2World world(b2Vec2(0.0f, 10.0f));
             b2BodyDef definition;
             definition.type = b2_dynamicBody;
             b2PolygonShape box;
             box.SetAsBox(0.01f, 0.01f, b2Vec2(1.0e6f, 0.0f), 0.0f);
             world.CreateBody(&definition)->CreateFixture(&box, 1.0f);
         },
         "area > b2_epsilon", "Assertion `area > 1.19209"},
        {"a gear over a joint whose second body is static",
         [] {
             b2World world(b2Vec2(0.0f, 10.0f));
             b2BodyDef definition;
             const b2Body* ground = world.CreateBody(&definition);
             return PhysicsCheck_GearBodies(ground, ground);
         },
         [] {
             b2World world(b2Vec2(0.0f, 10.0f));
             b2BodyDef definition;
             b2Body* ground = world.CreateBody(&definition);
             definition.type = b2_dynamicBody;
             b2Body* a = world.CreateBody(&definition);
             b2Body* b = world.CreateBody(&definition);
             b2RevoluteJointDef first, second;
             first.Initialize(a, ground, b2Vec2(0.0f, 0.0f));
             second.Initialize(ground, b, b2Vec2(0.0f, 0.0f));
             b2GearJointDef gear;
             gear.bodyA = a;
             gear.bodyB = b;
             gear.joint1 = world.CreateJoint(&first);
             gear.joint2 = world.CreateJoint(&second);
             world.CreateJoint(&gear);
         },
         "m_bodyA->m_type == b2_dynamicBody", "Assertion `m_bodyA->m_type == b2_dynamicBody' failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Checked(c.check);
        EXPECT_FALSE(outcome.taken);
        EXPECT_EQ(outcome.text.rfind(c.refusal, 0), 0u) << outcome.text;
        const LibraryEnd end = InAChild(c.library);
        EXPECT_EQ(end.signal, SIGABRT);
        EXPECT_NE(end.error.find(c.failure), std::string::npos) << end.error;
    }
}

} // namespace
