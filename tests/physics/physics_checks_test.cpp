#include <gtest/gtest.h>

#include <box2d/b2_polygon_shape.h>

#include <csignal>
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

LibraryEnd SetInAChild(const std::vector<b2Vec2>& points) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        b2PolygonShape shape;
        shape.Set(points.data(), static_cast<int32_t>(points.size()));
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
        const LibraryEnd end = SetInAChild(c.points);
        EXPECT_EQ(end.signal, SIGABRT) << c.what;
        EXPECT_NE(end.error.find(c.failure), std::string::npos) << c.what << ": " << end.error;
    }
}

} // namespace
