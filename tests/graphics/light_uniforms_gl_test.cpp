#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "matrix_and_gpu_fixture.h"
#include "packbuilder/source.h"
#include "support/gl_package_fixture.h"

namespace {

// A game shader is handed the lights as scripts defined them: the stored direction (negated, with
// w = 1), each colour times its light's enabled flag, position and range, the ambient colour's
// four bytes and the lighting flag. The shader shows them a column each (tests/packages/
// light_uniforms.kpk).
class LightUniforms : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        RegisterMatrixAndGpuOfTheNewerFormat();
        MakeDevice(4, 4, kStartShowOnce);
        ASSERT_TRUE(LoadPackageFile("tests/packages/light_uniforms.kpk"));
        GR_BeginFrame();
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlPackageTest::TearDown();
    }

    // The whole target through the shader, made current again so that it is handed the lights as
    // they are now; the pixels of row 1.
    std::vector<uint32_t> Draw() {
        RValue result = CallBuiltin("shader_set", {RValue_Number(0)});
        RValue_SetUndefined(&result);
        auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatTextured, 6));
        const TexturedVertex corners[4] = {
            {0, 0, 0xFFFFFFFFu, -1, 1, 0}, {1, 0, 0xFFFFFFFFu, 1, 1, 0}, {1, 1, 0xFFFFFFFFu, 1, -1, 0}, {0, 1, 0xFFFFFFFFu, -1, -1, 0}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
        GR_FlushBatch();
        result = CallBuiltin("shader_reset", {});
        RValue_SetUndefined(&result);
        const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        return std::vector<uint32_t>(pixels.begin() + 4, pixels.begin() + 8);
    }

};

void ExpectNear(uint32_t actual, uint32_t expected, const char* what) {
    for (int c = 0; c < 4; ++c) {
        const int a = static_cast<int>((actual >> (8 * c)) & 0xFF), e = static_cast<int>((expected >> (8 * c)) & 0xFF);
        EXPECT_LE(std::abs(a - e), 1) << what << " channel " << c << ": " << std::hex << actual << " vs " << expected;
    }
}

TEST_F(LightUniforms, AGameShaderSeesTheLightsAsScriptsDefinedThem) {
    CallBuiltin("draw_light_define_direction", Numbers({0, 0, 0, 1, 0x336699}));
    CallBuiltin("draw_light_define_point", Numbers({1, 2, 4, 6, 8, 0xFFFFFF}));
    CallBuiltin("draw_light_define_ambient", Numbers({0x80402010}));
    CallBuiltin("draw_set_lighting", Numbers({1}));
    // Defined but not enabled: no colour reaches the shader.
    std::vector<uint32_t> row = Draw();
    ExpectNear(row[0], Rgba(128, 128, 0, 255), "direction (0, 0, -1, 1)");
    ExpectNear(row[1], Rgba(0, 0, 0, 0), "colour of a light that is off");
    ExpectNear(row[2], Rgba(51, 102, 153, 204), "position and range");
    ExpectNear(row[3], Rgba(0x10, 0x20, 0x40, 255), "ambient colour and lighting");
    CallBuiltin("draw_light_enable", Numbers({0, 1}));
    CallBuiltin("draw_set_lighting", Numbers({0}));
    row = Draw();
    ExpectNear(row[1], Rgba(0x99, 0x66, 0x33, 255), "colour of a light that is on");
    ExpectNear(row[3], Rgba(0x10, 0x20, 0x40, 0), "lighting off");
}

} // namespace
