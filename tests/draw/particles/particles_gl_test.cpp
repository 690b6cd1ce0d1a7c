/*
 * Draws particle systems into a small device frame and reads back the pixel at its middle, to
 * check blending, draw order and the cases where a draw stops early. The fixture opens and clears
 * the frame before the test body runs and closes it after, so a body just fills a system, draws it
 * and looks. The squares lie over that middle pixel, which makes its colour tell which of them
 * were drawn and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "draw/particles/particles.h"
#include "foundation/random_well512.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "support/gl_device_fixture.h"

namespace {
namespace particles_gl {

constexpr int32_t kParticleSide = 32;
constexpr uint32_t kParticleBackground = Rgba(40, 80, 120);

// A 32 x 32 frame with its 2-D view over its pixels, the particle textures made, the tables empty.
class ParticlePixels : public GlDeviceTest {
protected:
    // The device is made before the particle textures, and the frame is begun and cleared last, so
    // a test body starts inside an open frame that holds the background colour.
    void SetUp() override {
        GlDeviceTest::SetUp();
        Particles_Reset();
        Random_SetSeed(42);
        Draw_ResetColour();
        EmbeddedTextures_InitProgram();
        MakeDevice(kParticleSide, kParticleSide, kStartShowOnce, false);
        Particles_CreateTextures();
        GR_BeginFrame();
        GR_Clear(kParticleBackground, 1.0f, 0, kClearAll);
    }
    // The frame ends and the particle side shuts down while the device is still up; the base
    // TearDown comes after both.
    void TearDown() override {
        GR_EndFrame(false);
        Particles_Shutdown();
        GlDeviceTest::TearDown();
        Draw_ResetColour();
        Random_Reset();
    }
    // Vertices wait in a batch until flushed, so without the flush the texture could lack the
    // square just drawn. The index is row 16, column 16: 16 * 32 + 16 = 528.
    uint32_t Centre() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture())[16 * kParticleSide + 16];
    }
};

// A square of size 0.25 (16 pixels a side) centred on the frame, of one colour and alpha.
int32_t SquareType(uint32_t colour, float alpha, bool additive, int32_t life = 10) {
    // Minimum and maximum are equal for size and life, so neither varies. Sixteen pixels centred
    // on 16 reach from 8 to 24, which keeps the middle pixel well away from the edges.
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, PT_SHAPE_SQUARE);
    ParticleType_SetSize(type, 0.25f, 0.25f, 0, 0);
    ParticleType_SetColour1(type, static_cast<int32_t>(colour));
    ParticleType_SetAlpha1(type, alpha);
    ParticleType_SetBlend(type, additive);
    ParticleType_SetLife(type, life, life);
    return type;
}

int32_t Channel(uint32_t word, int32_t channel) { return static_cast<int32_t>((word >> (8 * channel)) & 0xFF); }

// The square over the background, normal (source alpha over the rest) and additive (source alpha
// added): what the blend computes from the vertex alpha, a byte cut from alpha x 255.
TEST_F(ParticlePixels, SquareBlendsOverTheBackground) {
    // Row one, first channel: alpha 0.5 is cut to 127, so a = 127 / 255 = 0.498 and 200 * 0.498 +
    // 40 * 0.502 is about 119.7. The additive row with the same colour keeps the whole background:
    // 99.6 + 40 = 139.6. In the last row 187 + 120 passes 255 and is held there.
    const struct {
        uint32_t colour;
        float alpha;
        bool additive;
    } cases[] = {{Rgba(200, 100, 0, 0), 0.5f, false},
                 {Rgba(255, 255, 255, 0), 1.0f, false},
                 {Rgba(200, 100, 0, 0), 0.5f, true},
                 {Rgba(250, 250, 250, 0), 0.75f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " alpha " << c.alpha << " additive " << c.additive);
        Particles_Reset();
        GR_Clear(kParticleBackground, 1.0f, 0, kClearAll);
        const int32_t system = ParticleSystem_Create(-1, false);
        Particles_Create(system, 16, 16, SquareType(c.colour, c.alpha, c.additive), 1);
        ParticleSystem_DrawIt(system);
        const uint32_t pixel = Centre();
        const double a = static_cast<int32_t>(c.alpha * 255.0f) / 255.0;
        // The top byte, alpha, is left out; the margin of 1 allows for rounding in the blend.
        for (int32_t channel = 0; channel < 3; ++channel) {
            const double source = Channel(c.colour, channel), back = Channel(kParticleBackground, channel);
            const double wanted = c.additive ? std::min(255.0, source * a + back) : source * a + back * (1 - a);
            EXPECT_NEAR(Channel(pixel, channel), wanted, 1.0) << "channel " << channel;
        }
        // Normal blending is back once the draw is over.
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLEND), 6u);
    }
}

// Both squares are opaque and share one place, so the one drawn last hides the other: oldest first
// leaves the new colour on top, newest first the old one.
TEST_F(ParticlePixels, DrawOrderDecidesWhichIsOnTop) {
    const uint32_t oldColour = Rgba(255, 0, 0, 0), newColour = Rgba(0, 0, 255, 0);
    const struct {
        bool oldestFirst;
        uint32_t onTop;
    } cases[] = {{true, newColour}, {false, oldColour}};
    for (const auto& c : cases) {
        Particles_Reset();
        GR_Clear(kParticleBackground, 1.0f, 0, kClearAll);
        const int32_t system = ParticleSystem_Create(-1, false);
        ParticleSystem_SetDrawOrder(system, c.oldestFirst);
        Particles_Create(system, 16, 16, SquareType(oldColour, 1, false), 1);
        Particles_Create(system, 16, 16, SquareType(newColour, 1, false), 1);
        ParticleSystem_DrawIt(system);
        EXPECT_EQ(Centre(), c.onTop | 0xFF000000u) << "oldest first " << c.oldestFirst;
    }
}

// A particle of no life ends the draw where it is met; a bad shape does as well, and automatic
// drawing off keeps `Draw` from drawing at all.
TEST_F(ParticlePixels, DrawStopsAtDeadParticlesAndBadShapes) {
    const uint32_t colour = Rgba(0, 255, 0, 0);
    for (const int32_t badShape : {-1, 14}) {
        Particles_Reset();
        GR_Clear(kParticleBackground, 1.0f, 0, kClearAll);
        const int32_t system = ParticleSystem_Create(-1, false);
        // The bad particle is made first and is met first in the default order, so a plain
        // background shows that the good square behind it was not reached.
        const int32_t bad = SquareType(colour, 1, false);
        ParticleType_SetShape(bad, badShape);
        Particles_Create(system, 16, 16, bad, 1);
        Particles_Create(system, 16, 16, SquareType(colour, 1, false), 1);
        ParticleSystem_DrawIt(system);
        EXPECT_EQ(Centre(), kParticleBackground) << "shape " << badShape;
    }
    Particles_Reset();
    // No clear is needed here, as the loop left the background untouched. Below, the reversed
    // order meets the living square before the dead one, so it does get drawn once automatic
    // drawing is on.
    const int32_t system = ParticleSystem_Create(-1, false);
    Particles_Create(system, 16, 16, SquareType(colour, 1, false, 0), 1);
    Particles_Create(system, 16, 16, SquareType(colour, 1, false), 1);
    ParticleSystem_DrawIt(system);
    EXPECT_EQ(Centre(), kParticleBackground);
    ParticleSystem_SetDrawOrder(system, false);
    ParticleSystem_SetAutoDraw(system, false);
    ParticleSystem_Draw(system);
    EXPECT_EQ(Centre(), kParticleBackground);
    ParticleSystem_SetAutoDraw(system, true);
    ParticleSystem_Draw(system);
    EXPECT_EQ(Centre(), colour | 0xFF000000u);
}

} // namespace particles_gl
} // namespace
