#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "matrix_and_gpu_fixture.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/gl_device_fixture.h"

namespace {

// The matrix, GPU state and light built-ins driving the device: a frame open on the 4 x 4 back
// buffer, vertices in clip space, and every pixel read back compared with the blend, fog and light
// formulas.
class MatrixAndGpuDrawing : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        RegisterMatrixAndGpuOfTheNewerFormat();
        MakeDevice(4, 4, kStartShowOnce);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
    }
    uint32_t Pixel(int32_t x, int32_t y) { return Pixels(GR_BackbufferTexture()).at(y * 4 + x); }
    static void Call(const char* name, std::initializer_list<double> values) {
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_Number(v));
        RValue result = CallBuiltin(name, args);
        RValue_SetUndefined(&result);
    }
};

int PixelChannel(uint32_t pixel, int channel) { return static_cast<int>((pixel >> (8 * channel)) & 0xFF); }

void ExpectChannels(uint32_t pixel, const double expected[3], const char* what) {
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(PixelChannel(pixel, ch), expected[ch], 1.0) << what << " channel " << ch;
}

// The additive mode adds source x alpha to the target; the subtractive one keeps target x
// (1 - source); the normal one mixes by alpha.
TEST_F(MatrixAndGpuDrawing, BlendModesFollowTheirFactors) {
    const uint32_t target = Rgba(100, 150, 200);
    const uint32_t source = Rgba(40, 80, 120, 128);
    const double a = 128 / 255.0;
    const struct {
        double mode;
        double expected[3];
    } cases[] = {
        {1, {100 + 40 * a, 150 + 80 * a, std::min(255.0, 200 + 120 * a)}},
        {3, {100 * (1 - 40 / 255.0), 150 * (1 - 80 / 255.0), 200 * (1 - 120 / 255.0)}},
        {0, {100 + (40 - 100) * a, 150 + (80 - 150) * a, 200 + (120 - 200) * a}},
    };
    for (const auto& c : cases) {
        Call("gpu_set_blendenable", {0});
        FillQuad(target);
        Call("gpu_set_blendenable", {1});
        Call("gpu_set_blendmode", {c.mode});
        FillQuad(source);
        ExpectChannels(Pixel(1, 1), c.expected, c.mode == 1 ? "add" : c.mode == 3 ? "subtract" : "normal");
    }
}

// Fog through gpu_set_fog mixes its colour in by (z - start) / (end - start); switching it off
// leaves the colour and range for the next time.
TEST_F(MatrixAndGpuDrawing, FogSetByScriptMixesByDepth) {
    Call("gpu_set_blendenable", {0});
    const uint32_t colour = Rgba(200, 40, 0);
    Call("gpu_set_fog", {1, 0xFF6400, 0.25, 0.75});
    for (float z : {0.25f, 0.5f, 0.6f, 0.9f}) {
        FillQuad(colour, z);
        const double fog = std::clamp((z - 0.25) / 0.5, 0.0, 1.0);
        const double expected[3] = {200 + fog * (0x00 - 200), 40 + fog * (0x64 - 40), 0 + fog * (0xFF - 0)};
        ExpectChannels(Pixel(2, 2), expected, "fogged");
    }
    Call("gpu_set_fog", {0, 0, 0, 0});
    FillQuad(colour, 0.5f);
    EXPECT_EQ(Pixel(2, 2), colour);
    Call("gpu_set_fog", {1, 0xFF6400, 0.25, 0.75});
    FillQuad(colour, 0.5f);
    const double half[3] = {100, 40 + 0.5 * 60, 127.5};
    ExpectChannels(Pixel(2, 2), half, "fog on again");
}

// Two white triangles of 36-byte vertices covering the target, facing the viewer (normal
// (0, 0, -1)) at z = 0; corner (x, y) is sqrt(x^2 + y^2 + 1) from the point (0, 0, -1).
void LitTriangles() {
    auto* v = static_cast<NormalVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatNormal, 6));
    const uint32_t white = 0xFFFFFFFFu;
    const NormalVertex tl = {-1, 1, 0, 0, 0, -1, white, 0, 0}, tr = {1, 1, 0, 0, 0, -1, white, 1, 0};
    const NormalVertex bl = {-1, -1, 0, 0, 0, -1, white, 0, 1}, br = {1, -1, 0, 0, 0, -1, white, 1, 1};
    v[0] = tl, v[1] = tr, v[2] = bl, v[3] = tr, v[4] = br, v[5] = bl;
    GR_FlushBatch();
}

// A directional light along +z lights a face turned to the viewer with its whole colour; a point
// light at (0, 0, -1) in range adds its colour x dot(-N, D / |D|) = 1 / |D| for the vertex's
// distance |D| = sqrt(3) (lighting is per vertex, and every corner is that far); the ambient colour
// adds; the sum stops at 1.
TEST_F(MatrixAndGpuDrawing, ScriptLightsLightA36ByteTriangleList) {
    Call("gpu_set_blendenable", {0});
    Call("draw_light_define_direction", {0, 0, 0, 1, 0x000066});
    Call("draw_light_define_point", {4, 0, 0, -1, 10, 0x00C800});
    Call("draw_light_define_ambient", {0x300000});
    Call("draw_set_lighting", {1});
    const double reach = 1 / std::sqrt(3.0);
    const struct {
        bool directional, point;
        double expected[3];
    } cases[] = {
        {true, false, {0x66, 0, 0x30}},
        {false, true, {0, 200 * reach, 0x30}},
        {true, true, {0x66, 200 * reach, 0x30}},
        {false, false, {0, 0, 0x30}},
    };
    for (const auto& c : cases) {
        Call("draw_light_enable", {0, c.directional ? 1.0 : 0.0});
        Call("draw_light_enable", {4, c.point ? 1.0 : 0.0});
        LitTriangles();
        ExpectChannels(Pixel(1, 2), c.expected, c.directional ? (c.point ? "both" : "directional") : c.point ? "point" : "none");
    }
    Call("draw_set_lighting", {0});
    LitTriangles();
    EXPECT_EQ(Pixel(1, 2), 0xFFFFFFFFu);
}

// With a device, matrix_set stores what matrix_get reads back; the world matrix moves what is drawn.
TEST_F(MatrixAndGpuDrawing, MatrixSetAndGetGoThroughTheRenderer) {
    Call("gpu_set_blendenable", {0});
    FillQuad(Rgba(0, 0, 0));
    RValue moved{};
    CreateArrayOfReals(&moved, 16, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0);
    RValue result = CallBuiltin("matrix_set", {RValue_Number(2), moved});
    RValue_SetUndefined(&result);
    result = CallBuiltin("matrix_get", {RValue_Number(2)});
    ASSERT_EQ(RValue_Kind(&result), KIND_ARRAY);
    ASSERT_EQ(result.arr->m_length, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(result.arr->m_items[i].real, moved.arr->m_items[i].real) << i;
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&moved);
    // The left half of clip space moved right by 1 covers the right half of the target.
    DrawRect(-1, 1, 0, -1, Rgba(255, 0, 0));
    GR_FlushBatch();
    EXPECT_EQ(Pixel(3, 1), Rgba(255, 0, 0));
    EXPECT_EQ(Pixel(0, 1), Rgba(0, 0, 0));
}

} // namespace
