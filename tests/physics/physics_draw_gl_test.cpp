#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_state.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "physics/draw/physics_particle_draw.h"
#include "physics/physics_world.h"
#include "support/gl_frame_fixture.h"

namespace {

constexpr int32_t kSide = 48;
constexpr uint32_t kBackground = Rgba(20, 40, 60);

// A 48 x 48 frame with its 2-D view over its pixels, at depth 0 in opaque white, and an empty
// world of ten pixels a metre.
class PhysicsPixels : public GlFrameTest {
protected:
    void SetUp() override {
        GlFrameTest::SetUp();
        Draw_ResetColour();
        GR_SetDrawDepth(0.0f);
        StartFrame(kSide, kSide);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        m_world = new CPhysicsWorld(0.1f, 60);
    }
    void TearDown() override {
        delete m_world;
        GlFrameTest::TearDown();
        Draw_ResetColour();
    }
    b2Body* AddBody(b2BodyType type, float x, float y, bool box) {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x, y);
        b2Body* body = m_world->m_world->CreateBody(&def);
        if (box) {
            b2PolygonShape shape;
            shape.SetAsBox(1.0f, 1.0f);
            body->CreateFixture(&shape, 1.0f);
        }
        return body;
    }

    CPhysicsWorld* m_world = nullptr;
};

// The shape bit fills a static box 2 m square about (2, 2) m, pixels 10 to 30, in the library's
// static colour (0.5, 0.9, 0.5) as trunc(c × 256) bytes at draw alpha 1, and nothing outside it.
// Bits 16 and 64 (and 32) then leave every pixel as it was, a joint and a second body present.
TEST_F(PhysicsPixels, ShapeBitFillsTheStaticBoxAndOtherBitsLeaveThePixels) {
    b2Body* ground = AddBody(b2_staticBody, 2.0f, 2.0f, true);
    // A body without fixtures, joined to the box: the shape bit draws neither.
    b2Body* other = AddBody(b2_dynamicBody, 4.0f, 4.0f, false);
    b2DistanceJointDef joint;
    joint.Initialize(ground, other, ground->GetPosition(), other->GetPosition());
    m_world->m_world->CreateJoint(&joint);
    m_world->DebugDraw(1);
    const std::vector<uint32_t> drawn = Screen();
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const bool inside = x >= 11 && x < 29 && y >= 11 && y < 29;
            const bool outside = x < 9 || x > 30 || y < 9 || y > 30;
            const uint32_t pixel = drawn[y * kSide + x];
            if (inside) {
                EXPECT_EQ(pixel, Rgba(128, 230, 128)) << x << ", " << y;
            } else if (outside) {
                EXPECT_EQ(pixel, kBackground) << x << ", " << y;
            }
        }
    for (const uint32_t flags : {16u, 32u, 64u}) {
        m_world->DebugDraw(flags);
        EXPECT_EQ(Screen(), drawn) << "flags " << flags;
    }
}

// The row or column of pixels a line at that coordinate covers: lines stand at the draw state's
// pixel offset.
int32_t LinePixel(float at, float offset) { return static_cast<int32_t>(std::floor(at + offset)); }

// The joint bit draws a distance joint's segment, from (2.05, 1.05) m to (4.05, 1.05) m: pixels
// along y 10.5 from x 20 to 40 in the library's segment grey (0.4 × 256 = 102), then its rest
// point, a square 8 pixels wide about the far end in grey 0.7 (179). Neither body has fixtures.
TEST_F(PhysicsPixels, JointBitDrawsTheDistanceJointsSegmentAndRestPoint) {
    b2Body* a = AddBody(b2_staticBody, 2.05f, 1.05f, false);
    b2Body* b = AddBody(b2_dynamicBody, 4.05f, 1.05f, false);
    b2DistanceJointDef joint;
    joint.Initialize(a, b, a->GetPosition(), b->GetPosition());
    joint.minLength = joint.maxLength = joint.length;
    m_world->m_world->CreateJoint(&joint);
    m_world->DebugDraw(2);
    const std::vector<uint32_t> drawn = Screen();
    const int32_t row = LinePixel(10.5f, Draw_State().offsetY);
    for (int32_t x = 22; x < 35; ++x)
        for (int32_t y = 0; y < kSide; ++y)
            EXPECT_EQ(drawn[y * kSide + x], y == row ? Rgba(102, 102, 102) : kBackground) << x << ", " << y;
    for (int32_t y = 8; y < 13; ++y)
        for (int32_t x = 38; x < 43; ++x) EXPECT_EQ(drawn[y * kSide + x], Rgba(179, 179, 179)) << x << ", " << y;
    EXPECT_EQ(drawn[30 * kSide + 30], kBackground);
}

// The centre-of-mass bit: from the centre of a box at (2.05, 2.05) m, a red line along x and then a
// blue one along y, each 0.4 m (4 pixels) long and no longer; the box itself is not drawn.
TEST_F(PhysicsPixels, CentreOfMassBitDrawsRedAndBlueAxesFourPixelsLong) {
    AddBody(b2_staticBody, 2.05f, 2.05f, true);
    m_world->DebugDraw(4);
    const std::vector<uint32_t> drawn = Screen();
    const uint32_t red = Rgba(255, 0, 0), blue = Rgba(0, 0, 255);
    const int32_t column = LinePixel(20.5f, Draw_State().offsetX), row = LinePixel(20.5f, Draw_State().offsetY);
    for (int32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(drawn[row * kSide + column + k], red) << "x " << k;
        EXPECT_EQ(drawn[(row + k) * kSide + column], blue) << "y " << k;
    }
    for (int32_t k = 6; k < 20; ++k) {
        EXPECT_EQ(drawn[row * kSide + column + k], kBackground) << "x " << k;
        EXPECT_EQ(drawn[(row + k) * kSide + column], kBackground) << "y " << k;
    }
    EXPECT_EQ(drawn[(row + 2) * kSide + column + 2], kBackground) << "nothing between the axes";
    EXPECT_EQ(drawn[15 * kSide + 15], kBackground) << "the shape bit is not set";
}

// A page of two 4 x 4 frames side by side (frame 0 every texel its own opaque colour, frame 1
// white) and a sprite over them with its origin at (2, 2); one particle at (20, 20) pixels.
class PhysicsParticlePixels : public PhysicsPixels {
protected:
    void SetUp() override {
        PhysicsPixels::SetUp();
        std::vector<uint32_t> texels(8 * 4);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 8; ++i) texels[j * 8 + i] = i < 4 ? Rgba(60 * i + 10, 60 * j + 20, 200) : Rgba(255, 255, 255);
        ASSERT_TRUE(MakeTwoFrameSprite(std::move(texels), 2, 2));
    }
};

// Each quad lands centred on its particle, its frame's texels times the vertex colour: frame 0
// upright in white; the last frame (sub-image -1, all white) in the particle's red; the _ext form
// turned a quarter (each pixel's texel found by turning the pixel back) and, at 0.01 degrees,
// upright. Around the quad the background stays.
TEST_F(PhysicsParticlePixels, ParticlesDrawTheirFrameCentredOnThemselves) {
    const struct {
        const char* name;
        int32_t colour; // the particle's, 0xBBGGRR
        int32_t subImage;
        bool ext;
        float degrees;
        uint32_t tint; // what white texels become
    } cases[] = {
        {"own colour, frame 0", 0xFFFFFF, 0, false, 0.0f, Rgba(255, 255, 255)},
        {"own colour, last frame", 0x0000FF, -1, false, 0.0f, Rgba(255, 0, 0)},
        {"ext turned 90", 0x00FF00, 0, true, 90.0f, Rgba(255, 255, 255)},
        {"ext at 0.01 degrees", 0x00FF00, 2, true, 0.01f, Rgba(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        delete m_world;
        m_world = new CPhysicsWorld(0.1f, 60);
        m_world->CreateParticle(0, 20.0f, 20.0f, 0, 0, c.colour, 1.0f, 0);
        if (c.ext)
            PhysicsParticles_DrawExt(m_world, 0, 0, m_index, c.subImage, 1.0f, 1.0f, c.degrees, 0xFFFFFF, 1.0f);
        else
            PhysicsParticles_Draw(m_world, 0, 0, m_index, c.subImage);
        const std::vector<uint32_t> drawn = Screen();
        const int32_t frame = ((c.subImage % 2) + 2) % 2;
        const float theta = c.degrees * std::numbers::pi_v<float> / 180.0f;
        const float cs = std::fabs(theta) >= 0.001f ? std::cos(theta) : 1.0f;
        const float sn = std::fabs(theta) >= 0.001f ? std::sin(theta) : 0.0f;
        for (int32_t py = 16; py < 24; ++py)
            for (int32_t px = 16; px < 24; ++px) {
                const float x = px + 0.5f - 20.0f, y = py + 0.5f - 20.0f;
                const int32_t lx = static_cast<int32_t>(std::floor(x * cs - y * sn + 2.0f));
                const int32_t ly = static_cast<int32_t>(std::floor(x * sn + y * cs + 2.0f));
                uint32_t wanted = kBackground;
                if (lx >= 0 && lx < 4 && ly >= 0 && ly < 4) {
                    wanted = m_texels[ly * 8 + 4 * frame + lx];
                    if (wanted == Rgba(255, 255, 255)) wanted = c.tint;
                }
                EXPECT_EQ(drawn[py * kSide + px], wanted) << px << ", " << py;
            }
    }
}

}  // namespace
