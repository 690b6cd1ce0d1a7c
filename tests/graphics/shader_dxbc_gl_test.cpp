#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shader_programs.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/graphics_state.h"
#include "graphics/textures/texture_create.h"
#include "packbuilder/source.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"

namespace {

constexpr uint32_t kBlank = Rgba(0, 0, 0);
constexpr int32_t kSprite = 0, kTint = 1, kOffset = 2, kRefused = 3, kTexel = 4, kBits = 5, kLoop = 6;

// The package of Direct3D shaders (tests/packages/shaders_dxbc.kpk) loaded with the device in place,
// and a 4 x 4 sprite image of sixteen different texels.
class DxbcShaderDraws : public GlPackageTest {
protected:
    void Start(int32_t width, int32_t height, bool clipSpace) {
        MakeDevice(width, height, kStartShowOnce, clipSpace);
        ASSERT_TRUE(LoadPackageFile("tests/packages/shaders_dxbc.kpk"));
        MakeImage();
        GR_BeginFrame();
        GR_Clear(kBlank, 1.0f, 0, kClearAll);
    }
    void MakeImage() {
        m_texels.clear();
        for (uint32_t i = 0; i < 16; ++i) m_texels.push_back(Rgba(16 * i, 255 - 13 * i, 7 * i + 20, 255));
        m_image = Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(m_texels.data()), 64);
    }
    void TearDown() override {
        GR_FlushBatch();
        GlPackageTest::TearDown();
    }

    // The image on a quad from (x0, y0) to (x1, y1), in the target's space, in white.
    void Quad(float x0, float y0, float x1, float y1) {
        auto* v = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, Texture_GetDevice(m_image), kVertexFormatTextured, 6));
        const TexturedVertex corners[4] = {{0, 0, Rgba(255, 255, 255), x0, y0, 0},
                                           {1, 0, Rgba(255, 255, 255), x1, y0, 0},
                                           {1, 1, Rgba(255, 255, 255), x1, y1, 0},
                                           {0, 1, Rgba(255, 255, 255), x0, y1, 0}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
    }

    static double Uniform(int32_t shader, const char* name) {
        RValue text{};
        RValue_InitString(&text, name);
        const double value = CallBuiltinReal("shader_get_uniform", {RValue_Number(shader), text});
        RValue_Free(&text);
        return value;
    }

    std::vector<uint32_t> m_texels;
    int32_t m_image = -1;
};

// The passthrough program draws the image over the whole target: each pixel is its texel, to the
// byte, so the inputs reached their places by semantic, the matrices their rows and the sampler its
// stage.
TEST_F(DxbcShaderDraws, APassthroughShaderDrawsTheSpritesPixels) {
    Start(4, 4, true);
    ASSERT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(kSprite)}), 1.0);
    CallBuiltin("shader_set", {RValue_Number(kSprite)});
    Quad(-1, 1, 1, -1);
    GR_FlushBatch();
    EXPECT_EQ(Pixels(GR_BackbufferTexture()), m_texels);
}

// A colour uniform set with shader_set_uniform_f multiplies each texel, saturated, as the
// program's arithmetic gives it.
TEST_F(DxbcShaderDraws, AColourUniformMultipliesTheTexels) {
    Start(4, 4, true);
    CallBuiltin("shader_set", {RValue_Number(kTint)});
    const double colour[4] = {0.5, 1.0, 0.25, 1.0};
    CallBuiltin("shader_set_uniform_f", {RValue_Number(Uniform(kTint, "u_Colour")), RValue_Number(colour[0]),
                                         RValue_Number(colour[1]), RValue_Number(colour[2]), RValue_Number(colour[3])});
    Quad(-1, 1, 1, -1);
    GR_FlushBatch();
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(pixels.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) {
            const double texel = static_cast<double>((m_texels[i] >> (8 * c)) & 0xFF);
            const int expected = static_cast<int>(std::lround(texel * colour[c]));
            const int actual = static_cast<int>((pixels[i] >> (8 * c)) & 0xFF);
            EXPECT_LE(std::abs(actual - expected), 1) << "pixel " << i << " channel " << c;
        }
    }
}

// In the window's own 2-D view (pixels), a uniform offset of (2, 3) moves the 4 x 4 picture drawn
// at the corner by two pixels right and three down.
TEST_F(DxbcShaderDraws, AVertexOffsetMovesThePicture) {
    Start(8, 8, false);
    CallBuiltin("shader_set", {RValue_Number(kOffset)});
    CallBuiltin("shader_set_uniform_f", {RValue_Number(Uniform(kOffset, "u_Offset")), RValue_Number(2),
                                         RValue_Number(3), RValue_Number(0), RValue_Number(0)});
    Quad(0, 0, 4, 4);
    GR_FlushBatch();
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(pixels.size(), 64u);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            EXPECT_EQ(pixels[8 * y + x], inside ? m_texels[4 * (y - 3) + (x - 2)] : kBlank) << x << ", " << y;
        }
}

// Programs of the paths the translation writes itself, each drawing what the Direct3D program
// computes for every pixel: texels loaded without a sampler and the texture's size (ld, resinfo),
// shader-model-5 bit and half-float work (the GLSL 4.00 and 4.20 built-ins), and a loop whose body
// ends with its break (rewritten before vkd3d-shader reads it).
TEST_F(DxbcShaderDraws, TexelLoadsBitWorkAndLoopsDrawTheirResults) {
    Start(4, 4, true);
    auto byte = [](uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); };
    const struct {
        int32_t shader;
        const char* version;
        std::function<uint32_t(uint32_t texel)> expected;
    } cases[] = {
        {kTexel, "#version 330", [&](uint32_t t) { return Rgba(byte(t, 0), byte(t, 1), 4 + 16 * 4, 255); }},
        {kBits, "#version 420",
         [&](uint32_t t) {
             const uint32_t g = static_cast<uint32_t>(byte(t, 1));
             return Rgba(static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(byte(t, 0)))),
                         static_cast<uint32_t>(std::countl_zero(g)), static_cast<uint32_t>(byte(t, 2)), 255);
         }},
        {kLoop, "#version 330",
         [&](uint32_t t) {
             auto lift = [&](int c) { return static_cast<uint32_t>(std::lround(byte(t, c) * 0.125 + 15.9375)); };
             return Rgba(lift(0), lift(1), lift(2), 255);
         }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(c.shader)}), 1.0)
            << c.shader << ": " << Shader_Get(c.shader)->error;
        EXPECT_EQ(Shader_GetProgram(Shader_Get(c.shader))->pixelGlsl.rfind(c.version, 0), 0u) << c.shader;
        GR_Clear(kBlank, 1.0f, 0, kClearAll);
        CallBuiltin("shader_set", {RValue_Number(c.shader)});
        Quad(-1, 1, 1, -1);
        GR_FlushBatch();
        CallBuiltin("shader_reset", {});
        const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
        ASSERT_EQ(pixels.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(byte(pixels[i], k) - byte(c.expected(m_texels[i]), k)), 1)
                    << "shader " << c.shader << " pixel " << i << " channel " << k;
    }
}

// A program the translation refuses is not compiled, and selecting it raises the stage's error with
// the library's word for it; draws then use the built-in programs.
TEST_F(DxbcShaderDraws, ARefusedProgramSaysTheLibrarysMessage) {
    Start(4, 4, true);
    for (int32_t shader : {kSprite, kTint, kOffset, kTexel, kBits, kLoop})
        EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(shader)}), 1.0) << shader;
    EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(kRefused)}), 0.0);
    EXPECT_EQ(CallBuiltinLongError("shader_set", {RValue_Number(kRefused)})
                  .rfind("FATAL ERROR in Vertex Shader compilation\n\nShaderName: dx_refused\n\n\nVertex shader not "
                         "compatible with this device\nvkd3d-shader: VKD3D_ERROR_INVALID_SHADER\nthe program's uaddc "
                         "instruction: vkd3d-shader 1.2 does not read it\n",
                         0),
              0u);
    FillQuad(Rgba(0, 255, 0));
    GR_FlushBatch();
    EXPECT_EQ(Pixels(GR_BackbufferTexture())[5], Rgba(0, 255, 0));
    CallBuiltin("shader_reset", {});
}

// Device loss and a new device: the programs are made again from the GLSL kept at load, never from
// the bytecode (dropped here, so a second translation would fail), and draw the same pixels.
TEST_F(DxbcShaderDraws, ANewDeviceCompilesTheKeptGlsl) {
    Start(4, 4, true);
    ShaderProgram* program = Shader_GetProgram(Shader_Get(kSprite));
    ASSERT_NE(program, nullptr);
    const std::string vertexGlsl = program->vertexGlsl;
    EXPECT_EQ(vertexGlsl.rfind("#version 330", 0), 0u);
    EXPECT_EQ(program->pixelGlsl.rfind("#version 330", 0), 0u);
    program->vertexReflection.program.clear();
    program->pixelReflection.program.clear();
    GR_EndScene();
    GR_EndFrame(true);
    GR_D3D_RecreateDevice();
    MakeImage();
    GR_BeginFrame();
    GR_Clear(kBlank, 1.0f, 0, kClearAll);
    EXPECT_EQ(program->vertexGlsl, vertexGlsl);
    CallBuiltin("shader_set", {RValue_Number(kSprite)});
    Quad(-1, 1, 1, -1);
    GR_FlushBatch();
    EXPECT_EQ(Pixels(GR_BackbufferTexture()), m_texels);
}

} // namespace
