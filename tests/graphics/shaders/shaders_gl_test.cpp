#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "packbuilder/source.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"

namespace {
namespace shaders_gl {

constexpr uint32_t kBase = Rgba(200, 100, 50);
constexpr uint32_t kOverlay = Rgba(40, 80, 120);
constexpr uint32_t kVertexColour = Rgba(255, 128, 255);
constexpr uint32_t kClear = Rgba(0, 0, 0);

// A package of shaders loaded with the device in place, as a start-up loads it, on a 4 x 4 target.
class ShaderPackageTest : public GlPackageTest {
protected:
    explicit ShaderPackageTest(const char* source) : m_source(source) {}
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        ASSERT_TRUE(LoadPackageFile(m_source));
    }
    void TearDown() override {
        GlPackageTest::TearDown();
    }

    const char* m_source;
};

// The shader package, its target given in clip space; a 2 x 2 base texture and overlay of one
// colour each.
class ShaderDraws : public ShaderPackageTest {
protected:
    ShaderDraws() : ShaderPackageTest("tests/packages/shaders.kpk") {}
    void SetUp() override {
        ShaderPackageTest::SetUp();
        if (HasFatalFailure()) return;
        m_base = Solid(kBase);
        m_overlay = Solid(kOverlay);
        GR_BeginFrame();
        GR_Clear(kClear, 1.0f, 0, kClearAll);
    }
    void TearDown() override {
        GR_FlushBatch();
        ShaderPackageTest::TearDown();
    }

    static int32_t Solid(uint32_t colour) {
        const std::vector<uint32_t> pixels(4, colour);
        return Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 16);
    }

    static double Number(const char* builtin, double shader, const char* name) {
        RValue text{};
        RValue_InitString(&text, name);
        const double value = CallBuiltinReal(builtin, {RValue_Number(shader), text});
        RValue_Free(&text);
        return value;
    }

    // A quad of 24-byte vertices from x0 to x1 (clip space) over the whole height.
    void TexturedQuad(float x0, float x1) {
        auto* v = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, Texture_GetDevice(m_base), kVertexFormatTextured, 6));
        const TexturedVertex corners[4] = {{0, 0, kVertexColour, x0, 1, 0},
                                           {1, 0, kVertexColour, x1, 1, 0},
                                           {1, 1, kVertexColour, x1, -1, 0},
                                           {0, 1, kVertexColour, x0, -1, 0}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
    }

    // The target's pixel as the shader's formula gives it: base x vertex colour x tint + overlay x
    // weight, each channel clamped.
    static uint32_t Formula(const float tint[4], float weight, uint32_t overlay = kOverlay) {
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const auto channel = [c](uint32_t colour) { return static_cast<float>((colour >> (8 * c)) & 0xFF) / 255.0f; };
            const float value = channel(kBase) * channel(kVertexColour) * tint[c] + channel(overlay) * weight;
            pixel |= static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)) << (8 * c);
        }
        return pixel;
    }

    static void ExpectNear(uint32_t actual, uint32_t expected, const std::string& where) {
        for (int c = 0; c < 4; ++c) {
            const int a = static_cast<int>((actual >> (8 * c)) & 0xFF);
            const int e = static_cast<int>((expected >> (8 * c)) & 0xFF);
            EXPECT_LE(std::abs(a - e), 1) << where << " channel " << c << ": " << std::hex << actual << " vs " << expected;
        }
    }

    void SetTint(const float tint[4]) {
        CallBuiltin("shader_set_uniform_f", {RValue_Number(Number("shader_get_uniform", 0, "u_Tint")), RValue_Number(tint[0]),
                                             RValue_Number(tint[1]), RValue_Number(tint[2]), RValue_Number(tint[3])});
    }

    int32_t m_base = -1;
    int32_t m_overlay = -1;
};

// Two halves drawn with two tints: each half is the formula of its own tint, so the uniform's new
// value went up between the draws and the first draw kept the old one.
TEST_F(ShaderDraws, PixelsFollowTheShadersFormula) {
    ASSERT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(0)}), 1.0);
    CallBuiltin("shader_set", {RValue_Number(0)});
    const float weight = 0.5f;
    CallBuiltin("shader_set_uniform_f",
                {RValue_Number(Number("shader_get_uniform", 0, "u_OverlayWeight")), RValue_Number(weight)});
    const double overlayStage = Number("shader_get_sampler_index", 0, "u_Overlay");
    ASSERT_EQ(overlayStage, 1.0);
    EXPECT_EQ(CallBuiltinError("texture_set_stage", {RValue_Number(overlayStage), RValue_Number(m_overlay)}), "");
    const float left[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    const float right[4] = {1.0f, 0.2f, 0.75f, 0.5f};
    SetTint(left);
    TexturedQuad(-1, 0);
    SetTint(right);
    TexturedQuad(0, 1);
    GR_FlushBatch();
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    ASSERT_EQ(pixels.size(), 16u);
    ExpectNear(pixels[0], Formula(left, weight), "left");
    ExpectNear(pixels[3], Formula(right, weight), "right");
    // The overlay's stage given no texture samples the device's white default.
    CallBuiltin("texture_set_stage", {RValue_Number(overlayStage), RValue_Number(-1)});
    TexturedQuad(-1, 1);
    GR_FlushBatch();
    ExpectNear(Pixels(GR_BackbufferTexture())[5], Formula(right, weight, Rgba(255, 255, 255)), "no overlay");
    // With no shader the built-in program draws the texture and vertex colour alone.
    CallBuiltin("shader_reset", {});
    TexturedQuad(-1, 1);
    GR_FlushBatch();
    const float none[4] = {1, 1, 1, 1};
    ExpectNear(Pixels(GR_BackbufferTexture())[5], Formula(none, 0.0f), "built-in");
}

// The built-in matrices reach the program as the built-in programs take them: a world matrix that
// moves the left half's quad by one (clip space) to the right draws it on the right half only. The
// matrix is set while the shader is current, and reaches it all the same.
TEST_F(ShaderDraws, TheBuiltInMatricesPlaceTheVertices) {
    CallBuiltin("shader_set", {RValue_Number(0)});
    Matrix44 world = kMatrixIdentity;
    world.m[12] = 1.0f;
    GR_SetMatrix(kMatrixWorld, &world);
    const float tint[4] = {1, 1, 1, 1};
    SetTint(tint);
    TexturedQuad(-1, 0);
    GR_FlushBatch();
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    for (int32_t row = 0; row < 4; ++row) {
        EXPECT_EQ(pixels[4 * row + 1], kClear) << row;
        ExpectNear(pixels[4 * row + 2], Formula(tint, 0.0f), "moved, row " + std::to_string(row));
    }
}

// A clear of part of the target draws its quad without the game's shader (whose inputs the quad's
// format does not meet), and the shader is current again after it.
TEST_F(ShaderDraws, APartialClearSetsTheShaderAside) {
    CallBuiltin("shader_set", {RValue_Number(0)});
    GR_SetViewport(0, 0, 2, 4);
    GR_Clear(Rgba(255, 0, 0), 1.0f, 0, kClearColour);
    GR_SetViewport(0, 0, 4, 4);
    const std::vector<uint32_t> pixels = Pixels(GR_BackbufferTexture());
    EXPECT_EQ(pixels[4], Rgba(255, 0, 0));
    EXPECT_EQ(pixels[7], kClear);
    EXPECT_EQ(Shader_Current(), Shader_Get(0));
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
}

// A format meets the program's inputs by usage: a custom format with the same elements in another
// order draws the same; a format lacking the texture coordinate the program reads is refused once,
// with the message, and draws nothing.
TEST_F(ShaderDraws, InputsMatchTheVertexFormat) {
    VertexFormat_Begin();
    VertexFormat_Add(kVertexTypeColour, kVertexUsageColour);
    VertexFormat_Add(kVertexTypeFloat3, kVertexUsagePosition);
    VertexFormat_Add(kVertexTypeFloat2, kVertexUsageTexcoord);
    const uint32_t custom = VertexFormat_End();
    CallBuiltin("shader_set", {RValue_Number(0)});
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    SetTint(tint);
    struct CustomVertex {
        uint32_t colour;
        float x, y, z;
        float u, v;
    };
    static_assert(sizeof(CustomVertex) == 24);
    auto* v = static_cast<CustomVertex*>(GR_AllocVerts(kPrimitiveTriangleList, Texture_GetDevice(m_base), custom, 3));
    // One triangle that covers the whole target.
    v[0] = {kVertexColour, -1, 1, 0, 0, 0};
    v[1] = {kVertexColour, 3, 1, 0, 1, 0};
    v[2] = {kVertexColour, -1, -3, 0, 0, 1};
    GR_FlushBatch();
    ExpectNear(Pixels(GR_BackbufferTexture())[10], Formula(tint, 0.0f), "custom format");

    GR_Clear(kClear, 1.0f, 0, kClearAll);
    for (int pass = 0; pass < 2; ++pass) {
        ConsoleCapture consoles;
        FillQuad(Rgba(255, 255, 255));
        GR_FlushBatch();
        EXPECT_EQ(consoles.Output(),
                  pass == 0 ? "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n"
                            : "")
            << pass;
    }
    EXPECT_EQ(Pixels(GR_BackbufferTexture())[5], kClear);
}

// Shaders the device cannot make: Direct3D bytecode, and GLSL that does not compile. Neither is
// compiled, and selecting one raises its stage's compilation error naming it, with why on the lines
// after (the library's words, the driver's compile log); draws then use the built-in programs.
TEST_F(ShaderDraws, ShadersTheDeviceRefuses) {
    const struct {
        int32_t shader;
        const char* message;
        const char* why;
    } cases[] = {
        {1,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_d3d\n\n\nVertex shader not compatible with this "
         "device\n",
         "VKD3D_ERROR_INVALID_SHADER"},
        {2,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken\n\n\nPixel shader not compatible with "
         "this device\n",
         "undeclared_name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(c.shader)}), 0.0) << c.shader;
        const std::string error = CallBuiltinLongError("shader_set", {RValue_Number(c.shader)});
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.shader;
        EXPECT_NE(error.find(c.why, std::strlen(c.message)), std::string::npos) << error;
        EXPECT_EQ(CallBuiltinReal("shader_current", {}), c.shader);
        FillQuad(Rgba(0, 255, 0));
        GR_FlushBatch();
        EXPECT_EQ(Pixels(GR_BackbufferTexture())[5], Rgba(0, 255, 0)) << c.shader;
        CallBuiltin("shader_reset", {});
    }
}

// A stage of the other kind never reaches the driver's linker (which may compile a fragment
// program as a vertex stage and then go wrong linking it): each is refused with its stage's
// compilation error, and a pair of the right kinds still compiles, a fragment name in a comment
// notwithstanding.
class SwappedShaders : public ShaderPackageTest {
protected:
    SwappedShaders() : ShaderPackageTest("tests/packages/swapped_shaders.kpk") {}
};

TEST_F(SwappedShaders, AStageOfTheOtherKindIsRefusedBeforeLinking) {
    const struct {
        int32_t shader;
        const char* message; // null: compiled
    } cases[] = {
        {0, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_fragment_as_vertex\n\n\nVertex shader not "
            "compatible with this device\nrefused before compiling: it never writes gl_Position"},
        {1, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_vertex_with_fragment_output\n\n\nVertex "
            "shader not compatible with this device\nrefused before compiling: it declares fragment outputs"},
        {2, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_vertex_as_pixel\n\n\nPixel shader not "
            "compatible with this device\nrefused before compiling: it writes gl_Position"},
        {3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader);
        EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(c.shader)}), c.message == nullptr ? 1.0 : 0.0);
        if (c.message != nullptr) {
            EXPECT_EQ(CallBuiltinLongError("shader_set", {RValue_Number(c.shader)}).rfind(c.message, 0), 0u);
        }
        CallBuiltin("shader_reset", {});
    }
}

// Device loss and a new device: the program is made again and draws with the values set before.
TEST_F(ShaderDraws, ANewDeviceKeepsUniformValues) {
    CallBuiltin("shader_set", {RValue_Number(0)});
    const float tint[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    SetTint(tint);
    GR_EndScene();
    GR_EndFrame(true);
    GR_D3D_RecreateDevice();
    m_base = Solid(kBase);
    GR_BeginFrame();
    GR_Clear(kClear, 1.0f, 0, kClearAll);
    TexturedQuad(-1, 1);
    GR_FlushBatch();
    ExpectNear(Pixels(GR_BackbufferTexture())[5], Formula(tint, 0.0f), "after the new device");
}

} // namespace shaders_gl
} // namespace
