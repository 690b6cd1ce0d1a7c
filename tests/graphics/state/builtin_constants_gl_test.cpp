#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/lights.h"
#include "graphics/state/matrices.h"
#include "support/gl_device_fixture.h"

namespace {

// A frame open on the 4 x 4 back-buffer texture with blending off, so that a quad's pixels are
// what the programs computed.
class BuiltinPrograms : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        GR_BeginFrame();
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
    }
    uint32_t Pixel(int32_t x, int32_t y) { return Pixels(GR_BackbufferTexture()).at(y * 4 + x); }
};

int ChannelOf(uint32_t pixel, int channel) { return static_cast<int>((pixel >> (8 * channel)) & 0xFF); }

// The alpha test discards a pixel whose alpha is not above the reference: the reference itself
// is discarded, one step above it is drawn; without the test everything is.
TEST_F(BuiltinPrograms, TheAlphaTestDiscardsAtTheReference) {
    const struct {
        uint32_t enabled, reference, alpha;
        bool drawn;
    } cases[] = {{1, 128, 127, false}, {1, 128, 128, false}, {1, 128, 129, true}, {0, 128, 127, true},
                 {1, 0, 0, false},     {1, 0, 1, true},       {1, 255, 255, false}};
    for (const auto& c : cases) {
        FillQuad(Rgba(0, 0, 0, 0));
        GPUState_SetRenderState(RS_ALPHATESTENABLE, c.enabled);
        GPUState_SetRenderState(RS_ALPHATESTREF, c.reference);
        FillQuad(Rgba(10, 20, 30, c.alpha));
        GPUState_SetRenderState(RS_ALPHATESTENABLE, 0);
        EXPECT_EQ(Pixel(1, 1), c.drawn ? Rgba(10, 20, 30, c.alpha) : Rgba(0, 0, 0, 0))
            << c.enabled << " " << c.reference << " " << c.alpha;
    }
}

// Fog mixes the fog colour in by (view-space z - start) x scale, clamped to 0..1, where the scale is
// 1 / (end - start), or 1 when the end is not above the start. The matrices are the identity here,
// so the view-space z is the vertex's own.
TEST_F(BuiltinPrograms, FogFollowsItsFormulaWithScaleOneForAnEmptyRange) {
    const struct {
        float start, end, z;
    } cases[] = {{0, 1, 0.5f}, {0, 2, 0.5f}, {0.25f, 0.25f, 0.5f}, {0.5f, 0.1f, 0.75f}, {0, 0, 0.9f}, {0.6f, 1, 0.5f}};
    const uint32_t colour = Rgba(200, 40, 0), fogColour = Rgba(0, 100, 250);
    GPUState_SetRenderState(RS_FOGCOLOR, fogColour & 0xFFFFFF);
    for (const auto& c : cases) {
        GPUState_SetRenderState(RS_FOGENABLE, 1);
        GPUState_SetRenderStateFloat(RS_FOGSTART, c.start);
        GPUState_SetRenderStateFloat(RS_FOGEND, c.end);
        FillQuad(colour, c.z);
        const float scale = c.end - c.start > 0 ? 1 / (c.end - c.start) : 1;
        const float fog = std::clamp((c.z - c.start) * scale, 0.0f, 1.0f);
        const uint32_t pixel = Pixel(2, 2);
        for (int ch = 0; ch < 3; ++ch) {
            const float expected = ChannelOf(colour, ch) + fog * (ChannelOf(fogColour, ch) - ChannelOf(colour, ch));
            EXPECT_NEAR(ChannelOf(pixel, ch), expected, 1.0) << c.start << " " << c.end << " " << c.z << " channel " << ch;
        }
        EXPECT_EQ(ChannelOf(pixel, 3), 255) << "alpha is not fogged";
    }
    GPUState_SetRenderState(RS_FOGENABLE, 0);
    FillQuad(colour, 0.9f);
    EXPECT_EQ(Pixel(2, 2), colour);
}

// A white quad of 36-byte vertices facing the viewer (normal (0, 0, -1)) at z = 0, its corners at
// (+-1, +-1), each sqrt(3) from the point (0, 0, -1).
void LitQuad() {
    auto* v = static_cast<NormalVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, nullptr, kVertexFormatNormal, 4));
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {-1, 1, 0, 0, 0, -1, white, 0, 0};
    v[1] = {1, 1, 0, 0, 0, -1, white, 1, 0};
    v[2] = {-1, -1, 0, 0, 0, -1, white, 0, 1};
    v[3] = {1, -1, 0, 0, 0, -1, white, 1, 1};
    GR_FlushBatch();
}

// The lit program: a directional light shining along +z gives its whole colour (dot(-N, dir) = 1);
// a point light at (0, 0, -1) reaches the corners, sqrt(3) away, only when its range is above
// that, and then gives its colour times dot(-N, D / |D|) = 1 / sqrt(3); the ambient colour adds,
// and the sum stops at 1. Lighting off passes the vertex colour through.
TEST_F(BuiltinPrograms, ADirectionalAndAPointLightAtTheRangeEdge) {
    const float edge = std::sqrt(3.0f);
    const float reach = 1 / edge;
    const struct {
        bool lighting, directional, point;
        float range;
        uint32_t ambient;
        float red, green, blue;
    } cases[] = {
        {true, true, false, 0, 0x000000, 102 / 255.0f, 0, 0},
        {true, false, true, edge * 1.01f, 0x000000, 0, 200 / 255.0f * reach, 0},
        {true, false, true, edge * 0.99f, 0x000000, 0, 0, 0},
        {true, true, true, edge * 1.01f, 0x400000, 102 / 255.0f, 200 / 255.0f * reach, 0x40 / 255.0f},
        {true, true, true, edge * 0.99f, 0xFFFFFF, 1, 1, 1},
        {false, true, true, edge * 1.01f, 0x000000, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lighting << c.directional << c.point << " range " << c.range);
        GR_LightDefineDirection(0, 0, 0, 1, 102);
        GR_LightEnable(0, c.directional);
        GR_LightDefinePoint(5, 0, 0, -1, c.range, 200 << 8);
        GR_LightEnable(5, c.point);
        GR_SetAmbientColour(c.ambient);
        GPUState_SetLighting(c.lighting);
        LitQuad();
        const uint32_t pixel = Pixel(1, 2);
        EXPECT_NEAR(ChannelOf(pixel, 0), c.red * 255, 1.0);
        EXPECT_NEAR(ChannelOf(pixel, 1), c.green * 255, 1.0);
        EXPECT_NEAR(ChannelOf(pixel, 2), c.blue * 255, 1.0);
        EXPECT_EQ(ChannelOf(pixel, 3), 255);
    }
}

// The world matrix reaches the programs: a translation by half the target moves the quad.
TEST_F(BuiltinPrograms, TheWorldMatrixMovesWhatIsDrawn) {
    FillQuad(Rgba(0, 0, 0));
    const Matrix44 shift = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1}};
    GR_SetMatrix(kMatrixWorld, &shift);
    FillQuad(Rgba(255, 255, 255));
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * 4 + x], x >= 2 && y < 2 ? Rgba(255, 255, 255) : Rgba(0, 0, 0)) << x << "," << y;
    Matrix44 read;
    GR_GetMatrix(kMatrixWorldViewProjection, &read);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read.m[i], shift.m[i]) << "view and projection are the identity";
}

} // namespace
