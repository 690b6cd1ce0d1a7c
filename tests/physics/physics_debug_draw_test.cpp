#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "physics/builtins/builtins_physics_bodies.h"
#include "physics/builtins/builtins_physics_world.h"
#include "physics/draw/physics_debug_render.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

struct DebugVertex {
    float x, y;
    uint32_t colour;
};

// What the last run of the batch holds, whichever of the two built-in formats it is in (lines are
// written in the 16-byte one, filled shapes in the 24-byte one): read back without a device.
std::vector<DebugVertex> PendingColourVertices(int32_t* primitive) {
    struct Colour16 {
        float x, y, z;
        uint32_t colour;
    };
    const PendingVertices p = VertexBatch_Pending();
    *primitive = p.primitive;
    std::vector<DebugVertex> out;
    for (int32_t i = 0; i < p.count; ++i) {
        if (p.format == kVertexFormatTextured) {
            const TexturedVertex& t = static_cast<const TexturedVertex*>(p.vertices)[i];
            out.push_back({t.x, t.y, t.colour});
        } else {
            EXPECT_EQ(p.format, kVertexFormatColour);
            const Colour16& c = static_cast<const Colour16*>(p.vertices)[i];
            out.push_back({c.x, c.y, c.colour});
        }
    }
    return out;
}

std::string DebugRaised(BuiltinRoutine* routine, uint32_t flags, int32_t argc = 1) {
    RValue result{};
    RValue_InitUndefined(&result);
    RValue arg{};
    RValue_SetReal(&arg, flags);
    CurrentBuiltinScope scope("physics");
    try {
        routine(&result, nullptr, nullptr, argc, &arg);
    } catch (const CVVTLException& e) {
        return e.Message();
    }
    return "";
}

// A room whose world (scale 0.1: ten pixels a metre) holds a static box 1 m square centred at
// (1, 1) m and, when asked, a dynamic box joined to it by a distance joint. The batch starts empty
// at depth 0, in opaque black.
class PhysicsDebugDraw : public ::testing::Test {
protected:
    void SetUp() override {
        Draw_ResetColour();
        GR_SetDrawDepth(0.0f);
        // A staging block large enough that every drawing here joins one run per primitive.
        GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatTextured, 1024);
        GR_FlushBatch();
        m_world = new CPhysicsWorld(0.1f, 60);
        m_room.Room().m_physicsWorld = m_world;
        m_ground = AddBox(b2_staticBody, 1.0f, 1.0f);
    }
    void TearDown() override {
        GR_FlushBatch();
        delete m_room.Room().m_physicsWorld;
        m_room.Room().m_physicsWorld = nullptr;
        Draw_ResetColour();
    }
    b2Body* AddBox(b2BodyType type, float x, float y) {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x, y);
        b2Body* body = m_world->m_world->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&box, 1.0f);
        return body;
    }
    // A dynamic box at (4, 1) m joined to the ground's centre at its rest length: the library
    // marks the rest point, which is then the dynamic box's centre.
    void AddJoint() {
        b2Body* other = AddBox(b2_dynamicBody, 4.0f, 1.0f);
        b2DistanceJointDef def;
        def.Initialize(m_ground, other, m_ground->GetPosition(), other->GetPosition());
        def.minLength = def.maxLength = def.length;
        m_world->m_world->CreateJoint(&def);
    }

    InstanceFixture m_room;
    CPhysicsWorld* m_world = nullptr;
    b2Body* m_ground = nullptr;
};

// A library colour component becomes trunc(c × 256) held to a byte: 0.5 → 128, 0.9 → 230.
TEST_F(PhysicsDebugDraw, ShapesFillTheBoxInTheLibrarysStaticColourAtTheDrawAlpha) {
    Draw_SetAlpha(1.0f);
    m_world->DebugDraw(1);
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveTriangleList);
    ASSERT_EQ(v.size(), 6u) << "two filled triangles, no outline";
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const DebugVertex& d : v) {
        EXPECT_EQ(d.colour, 0xFF80E680u);
        left = std::min(left, d.x), right = std::max(right, d.x);
        top = std::min(top, d.y), bottom = std::max(bottom, d.y);
    }
    // Filled triangles stand at the draw state's pixel offset.
    const float ox = Draw_State().offsetX, oy = Draw_State().offsetY;
    EXPECT_NEAR(left, 5.0f + ox, 0.02f);
    EXPECT_NEAR(right, 15.0f + ox, 0.02f);
    EXPECT_NEAR(top, 5.0f + oy, 0.02f);
    EXPECT_NEAR(bottom, 15.0f + oy, 0.02f);
    EXPECT_EQ(m_world->m_debugRender.GetFlags(), 0u) << "the library's flags are cleared after the drawing";
}

// The draw alpha stays as it was; only the colour bits change. A full component is 255 and one
// outside 0 to 1 is held there.
TEST_F(PhysicsDebugDraw, ColourConversionKeepsTheDrawAlpha) {
    Draw_SetAlpha(0.5f);
    const struct {
        float r, g, b;
        uint32_t colour;
    } cases[] = {{0.5f, 0.9f, 0.5f, 0x80E680u}, {1.0f, 0.0f, 0.0f, 0x0000FFu}, {0.999f, 0.3f, 0.7f, 0xB34CFFu},
                 {0.0f, 1.5f, -0.5f, 0x00FF00u}};
    for (const auto& c : cases) {
        CPhysicsDebugRender::SetColour(b2Color(c.r, c.g, c.b));
        EXPECT_EQ(Draw_GetColour(), Colour_WithAlpha(c.colour, 127)) << c.r << " " << c.g << " " << c.b;
    }
}

// Bits 16, 32 and those above 64 map to nothing; 64 is the pair bit, which the library draws
// nothing for.
TEST_F(PhysicsDebugDraw, IgnoredAndPairFlagsDrawNothing) {
    AddJoint();
    for (const uint32_t flags : {16u, 32u, 64u, 128u, 0xFFFFFF80u, 0u}) {
        GR_FlushBatch();
        m_world->DebugDraw(flags);
        EXPECT_EQ(VertexBatch_Pending().count, 0) << flags;
    }
}

// The joint bit draws the distance joint: its segment, then its rest point (8 pixels square) in the
// library's grey, 0.7 × 256 = 179.
TEST_F(PhysicsDebugDraw, JointFlagDrawsTheDistanceJoint) {
    AddJoint();
    m_world->DebugDraw(2);
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveTriangleList);
    ASSERT_EQ(v.size(), 6u);
    const float ox = Draw_State().offsetX, oy = Draw_State().offsetY;
    for (const DebugVertex& d : v) {
        EXPECT_EQ(d.colour & 0xFFFFFFu, 0xB3B3B3u);
        EXPECT_NEAR(std::fabs(d.x - 40.0f - ox), 4.0f, 0.02f);
        EXPECT_NEAR(std::fabs(d.y - 10.0f - oy), 4.0f, 0.02f);
    }
    // The segment itself, drawn the same way the library asks for it.
    GR_FlushBatch();
    m_world->m_debugRender.DrawSegment(b2Vec2(1.0f, 1.0f), b2Vec2(4.0f, 1.0f), b2Color(0.9f, 0.3f, 0.3f));
    const std::vector<DebugVertex> line = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveLineList);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].colour & 0xFFFFFFu, Draw_MakeColour(230, 76, 76));
    EXPECT_NEAR(line[0].x, 10.0f, 1.0f);
    EXPECT_NEAR(line[1].x, 40.0f, 1.0f);
}

// The centre-of-mass bit draws each body's transform: red along x, then blue along y, 0.4 m
// (4 pixels) each.
TEST_F(PhysicsDebugDraw, CentreOfMassFlagDrawsTheAxes) {
    m_world->DebugDraw(4);
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveLineList);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(v[2].colour & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NEAR(std::hypot(v[1].x - v[0].x, v[1].y - v[0].y), 4.0f, 1.01f);
    EXPECT_GT(v[1].x - v[0].x, 2.9f);
    EXPECT_GT(v[3].y - v[2].y, 2.9f);
}

// The bounding-box bit draws the box's outline as lines.
TEST_F(PhysicsDebugDraw, BoundingBoxFlagDrawsAnOutline) {
    m_world->DebugDraw(8);
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveLineList);
    EXPECT_EQ(v.size(), 8u) << "four closing lines";
}

// The slots the library calls, one by one.
TEST_F(PhysicsDebugDraw, SlotsDrawTheirShapes) {
    CPhysicsDebugRender& render = m_world->m_debugRender;
    const b2Vec2 two[] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    render.DrawSolidPolygon(two, 2, b2Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(VertexBatch_Pending().count, 0) << "under three vertices nothing is filled";
    const b2Vec2 quad[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    render.DrawPolygon(quad, 4, b2Color(0.0f, 0.0f, 0.0f));
    int32_t primitive = 0;
    std::vector<DebugVertex> v = PendingColourVertices(&primitive);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NEAR(v[7].x, 0.0f, 1.0f) << "the last line closes back to the first vertex";
    EXPECT_NEAR(v[7].y, 0.0f, 1.0f);
    GR_FlushBatch();
    render.DrawSolidCircle(b2Vec2(2.0f, 2.0f), 1.0f, b2Vec2(1.0f, 0.0f), b2Color(0.0f, 0.0f, 0.0f));
    v = PendingColourVertices(&primitive);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(primitive, kPrimitiveTriangleList);
    for (const DebugVertex& d : v) {
        EXPECT_GE(d.x, 9.0f);
        EXPECT_LE(d.x, 31.5f);
    }
    GR_FlushBatch();
    render.DrawCircle(b2Vec2(2.0f, 2.0f), 1.0f, b2Color(0.0f, 0.0f, 0.0f));
    v = PendingColourVertices(&primitive);
    EXPECT_EQ(primitive, kPrimitiveLineStrip);
    EXPECT_FALSE(v.empty());
}

TEST_F(PhysicsDebugDraw, BuiltinNeedsAWorld) {
    EXPECT_EQ(DebugRaised(F_PhysicsWorldDrawDebug, 1), "");
    EXPECT_GT(VertexBatch_Pending().count, 0);
    delete m_room.Room().m_physicsWorld;
    m_room.Room().m_physicsWorld = nullptr;
    EXPECT_EQ(DebugRaised(F_PhysicsWorldDrawDebug, 1),
              "The current room does not have a physics world representation");
}

// One body's drawing in the current colour, which it leaves as it was.
class PhysicsObjectDebugDraw : public PhysicsDebugDraw {
protected:
    b2Body* AddBody(float x, float y, float angle) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.angle = angle;
        return m_world->m_world->CreateBody(&def);
    }
    // What DrawDebug writes, read back from a fresh batch.
    std::vector<DebugVertex> Drawn(b2Body* body, float scale, int32_t* primitive) {
        GR_FlushBatch();
        CPhysicsObject(body).DrawDebug(1.0f / scale);
        return PendingColourVertices(primitive);
    }
};

TEST_F(PhysicsObjectDebugDraw, CircleIsDrawnAroundTheBodyOriginNotItsOwnCentre) {
    b2Body* body = AddBody(2.0f, 2.0f, 0.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1.0f, 0.0f);
    body->CreateFixture(&circle, 1.0f);
    Draw_SetColour(0x123456);
    const uint32_t before = Draw_GetColour();
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = Drawn(body, 0.1f, &primitive);
    EXPECT_EQ(primitive, kPrimitiveLineStrip);
    ASSERT_GT(v.size(), 4u);
    float sx = 0.0f, sy = 0.0f;
    for (size_t i = 0; i + 1 < v.size(); ++i) sx += v[i].x, sy += v[i].y;
    const float n = static_cast<float>(v.size() - 1);
    EXPECT_NEAR(sx / n, 20.0f, 1.01f);
    EXPECT_NEAR(sy / n, 20.0f, 1.01f);
    for (const DebugVertex& d : v) EXPECT_EQ(d.colour, before);
    EXPECT_EQ(Draw_GetColour(), before);
}

TEST_F(PhysicsObjectDebugDraw, PolygonIsTurnedByTheBodyAngle) {
    b2Body* body = AddBody(3.0f, 3.0f, b2_pi / 2.0f);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.25f);
    body->CreateFixture(&box, 1.0f);
    int32_t primitive = 0;
    const std::vector<DebugVertex> v = Drawn(body, 0.1f, &primitive);
    EXPECT_EQ(primitive, kPrimitiveLineList);
    ASSERT_EQ(v.size(), 8u);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const DebugVertex& d : v) {
        left = std::min(left, d.x), right = std::max(right, d.x);
        top = std::min(top, d.y), bottom = std::max(bottom, d.y);
    }
    EXPECT_NEAR(right - left, 5.0f, 1.01f) << "the long side now runs down the room";
    EXPECT_NEAR(bottom - top, 20.0f, 1.01f);
    EXPECT_NEAR((left + right) / 2.0f, 30.0f, 1.01f);
    EXPECT_NEAR((top + bottom) / 2.0f, 30.0f, 1.01f);
}

// The cross is in pixels: 4 × 4 at any scale, on anchor A.
TEST_F(PhysicsObjectDebugDraw, RevoluteCrossIsFourPixelsSquareAtEveryScale) {
    for (const float scale : {0.1f, 0.02f}) {
        SCOPED_TRACE(scale);
        m_world->m_scale = scale;
        b2Body* body = AddBody(1.0f, 1.0f, 0.0f);
        b2RevoluteJointDef def;
        def.Initialize(m_ground, body, b2Vec2(1.0f, 1.0f));
        m_world->m_world->CreateJoint(&def);
        int32_t primitive = 0;
        const std::vector<DebugVertex> v = Drawn(body, scale, &primitive);
        EXPECT_EQ(primitive, kPrimitiveLineList);
        ASSERT_EQ(v.size(), 4u);
        for (size_t line = 0; line < 2; ++line) {
            EXPECT_NEAR(std::fabs(v[2 * line + 1].x - v[2 * line].x), 4.0f, 1.01f);
            EXPECT_NEAR(std::fabs(v[2 * line + 1].y - v[2 * line].y), 4.0f, 1.01f);
            EXPECT_NEAR((v[2 * line].x + v[2 * line + 1].x) / 2.0f, 1.0f / scale, 1.01f);
        }
        m_world->m_world->DestroyBody(body);
    }
}

// A distance joint is a line between its anchors, from either body's side.
TEST_F(PhysicsObjectDebugDraw, DistanceJointIsALineBetweenItsAnchors) {
    b2Body* body = AddBody(4.0f, 1.0f, 0.0f);
    b2DistanceJointDef def;
    def.Initialize(m_ground, body, b2Vec2(1.0f, 1.0f), b2Vec2(4.0f, 1.0f));
    m_world->m_world->CreateJoint(&def);
    for (b2Body* side : {body, m_ground}) {
        int32_t primitive = 0;
        const std::vector<DebugVertex> v = Drawn(side, 0.1f, &primitive);
        // The ground's own box is drawn first: its four lines come before the joint's.
        ASSERT_GE(v.size(), 2u);
        const DebugVertex& a = v[v.size() - 2];
        const DebugVertex& b = v[v.size() - 1];
        EXPECT_NEAR(a.x, 10.0f, 1.01f);
        EXPECT_NEAR(b.x, 40.0f, 1.01f);
        EXPECT_NEAR(a.y, 10.0f, 1.01f);
    }
}

// A prismatic joint is a line from anchor A to the drawn body's own origin; a pulley is the drawn
// body's own rope (anchor A to ground anchor A for body A, anchor B to ground anchor B for body B)
// and then the line between the ground anchors. The bodies (at (1, 3) and (4, 3) m, scale 0.1)
// have no fixtures, so the joint's lines are all that is drawn: endpoints in pixels.
TEST_F(PhysicsObjectDebugDraw, PrismaticAndPulleyMarksDependOnTheDrawnSide) {
    struct Line {
        float x0, y0, x1, y1;
    };
    const struct {
        const char* name;
        bool pulley;
        bool drawA;
        std::vector<Line> lines;
    } cases[] = {
        {"prismatic from A", false, true, {{20, 30, 10, 30}}},
        {"prismatic from B", false, false, {{20, 30, 40, 30}}},
        {"pulley from A", true, true, {{10, 30, 10, 0}, {10, 0, 40, 0}}},
        {"pulley from B", true, false, {{40, 30, 40, 0}, {10, 0, 40, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b2Body* a = AddBody(1.0f, 3.0f, 0.0f);
        b2Body* b = AddBody(4.0f, 3.0f, 0.0f);
        if (c.pulley) {
            b2PulleyJointDef def;
            def.Initialize(a, b, b2Vec2(1.0f, 0.0f), b2Vec2(4.0f, 0.0f), a->GetPosition(), b->GetPosition(), 1.0f);
            m_world->m_world->CreateJoint(&def);
        } else {
            // Anchor A between the two, on neither origin.
            b2PrismaticJointDef def;
            def.Initialize(a, b, b2Vec2(2.0f, 3.0f), b2Vec2(1.0f, 0.0f));
            m_world->m_world->CreateJoint(&def);
        }
        int32_t primitive = 0;
        const std::vector<DebugVertex> v = Drawn(c.drawA ? a : b, 0.1f, &primitive);
        EXPECT_EQ(primitive, kPrimitiveLineList);
        ASSERT_EQ(v.size(), 2 * c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v[2 * i].x, c.lines[i].x0, 1.01f);
            EXPECT_NEAR(v[2 * i].y, c.lines[i].y0, 1.01f);
            EXPECT_NEAR(v[2 * i + 1].x, c.lines[i].x1, 1.01f);
            EXPECT_NEAR(v[2 * i + 1].y, c.lines[i].y1, 1.01f);
        }
        m_world->m_world->DestroyBody(a);
        m_world->m_world->DestroyBody(b);
    }
}

TEST_F(PhysicsObjectDebugDraw, BuiltinNeedsAWorldAndDrawsNothingWithoutABody) {
    EXPECT_EQ(DebugRaised(F_PhysicsDrawDebug, 0, 0), "");
    EXPECT_EQ(VertexBatch_Pending().count, 0);
    delete m_room.Room().m_physicsWorld;
    m_room.Room().m_physicsWorld = nullptr;
    EXPECT_EQ(DebugRaised(F_PhysicsDrawDebug, 0, 0), "The current room does not have a physics world representation");
}

} // namespace
