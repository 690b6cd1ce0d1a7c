#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "assets/textures/texture_table.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shader_programs.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/textures/texture_create.h"
#include "objects/asset_names.h"
#include "packbuilder/source.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/build_or_fail.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"

namespace {

// Values handed to built-ins that own a record (texts, arrays) are let go of with the test.
class HeldValues {
public:
    ~HeldValues() {
        for (RValue& value : m_values) RValue_Free(&value);
    }
    RValue Text(const char* text) {
        RValue value{};
        RValue_InitString(&value, text);
        m_values.push_back(value);
        return value;
    }
    RValue Array(const std::vector<double>& items) {
        RValue value{};
        value.arr = RefDynamicArray_Create();
        value.flags = 0;
        value.kind = KIND_ARRAY;
        for (double item : items) {
            const RValue number = RValue_Number(item);
            RefDynamicArray_Push(value.arr, &number);
        }
        return value;
    }

private:
    std::vector<RValue> m_values;
};

// The shader package loaded on the null device, which takes every GLSL program; the selection and
// the matrices start afresh.
class ShaderPackage : public testing::Test {
protected:
    void SetUp() override {
        m_built = packbuilder::BuildFromFile(SourcePath("tests/packages/shaders.kpk"));
        ASSERT_TRUE(m_built.Ok()) << m_built.error;
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        ASSERT_TRUE(m_fixture->Load()) << m_fixture->Consoles().Error();
        GraphicsState_Reset();
    }
    void TearDown() override {
        m_fixture.reset();
        GraphicsState_Reset();
    }

    static ShaderProgram* Program(int32_t shader) { return Shader_GetProgram(Shader_Get(shader)); }
    // The bytes of a uniform's buffer copy from the uniform's place.
    static const uint8_t* Place(int32_t shader, const char* name) {
        ShaderProgram* program = Program(shader);
        const ShaderUniform& u = program->uniforms[Shader_GetUniformIndex(Shader_Get(shader), name)];
        return program->buffers[u.buffer].copy.data() + u.offset;
    }
    static float FloatAt(const uint8_t* at, int32_t offset) {
        float value;
        std::memcpy(&value, at + offset, sizeof value);
        return value;
    }
    double Uniform(const char* name) { return CallBuiltinReal("shader_get_uniform", {RValue_Number(0), m_held.Text(name)}); }

    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
    HeldValues m_held;
};

// Uniforms answer to their declared name or that name without its leading "_"; samplers to their
// name without the "sampler__" prefix, with their bind slot. The vertex stage's uniforms come first.
TEST_F(ShaderPackage, UniformsAndSamplersAreFoundByName) {
    ASSERT_EQ(Shader_Count(), 3);
    const struct {
        const char* builtin;
        const char* name;
        double expected;
    } cases[] = {
        {"shader_get_uniform", "vt_Matrices", 0},     {"shader_get_uniform", "_vt_Matrices", 0},
        {"shader_get_uniform", "u_Tint", 1},          {"shader_get_uniform", "u_OverlayWeight", 2},
        {"shader_get_uniform", "u_Offsets", 3},       {"shader_get_uniform", "Tint", -1},
        {"shader_get_uniform", "", -1},               {"shader_get_sampler_index", "vt_BaseTexture", 0},
        {"shader_get_sampler_index", "u_Overlay", 1}, {"shader_get_sampler_index", "sampler__u_Overlay", 1},
        {"shader_get_sampler_index", "Overlay", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallBuiltinReal(c.builtin, {RValue_Number(0), m_held.Text(c.name)}), c.expected) << c.name;
    const CShader* tint = Shader_Get(0);
    EXPECT_EQ(tint->matrices, 0);
    EXPECT_EQ(tint->baseTextureSlot, 0);
    EXPECT_EQ(tint->ambientColour, -1);
    ASSERT_EQ(tint->attributes.size(), 3u);
    EXPECT_STREQ(tint->attributes[2], "in_Colour");
    // A shader without a program has no uniforms at all.
    EXPECT_EQ(CallBuiltinReal("shader_get_uniform", {RValue_Number(1), m_held.Text("u_Tint")}), -1.0);
}

// Writes through the current shader: arrays of short vectors take a 16-byte register per element
// and refuse data that is too short or too long; other uniforms take only their own size.
TEST_F(ShaderPackage, UniformWritesKeepToTheirPlaces) {
    EXPECT_EQ(CallBuiltinError("shader_set", {RValue_Number(0)}), "");
    const struct {
        const char* uniform;
        int32_t count;
        const char* warning;
        std::vector<std::pair<int32_t, float>> expected; // byte offset from the uniform, value
        int32_t untouchedFrom;                            // bytes of the buffer from here stay 0
    } cases[] = {
        {"u_Offsets", 8, "", {{0, 1}, {4, 2}, {16, 3}, {20, 4}, {48, 7}, {52, 8}, {8, 0}, {24, 0}}, 88},
        {"u_Offsets", 10, "Trying to set too much data for shader uniform u_Offsets...\n", {{0, 0}, {52, 0}}, 0},
        {"u_Offsets", 1, "Trying to set too little data for shader uniform u_Offsets...\n", {{0, 0}}, 0},
        // A part element after four whole ones would lie past the uniform: it is not written.
        {"u_Offsets", 9, "", {{0, 1}, {52, 8}}, 88},
        {"u_OverlayWeight", 4, "", {{0, 1}, {4, 0}, {8, 0}, {12, 0}}, 20},
        {"u_Tint", 3, "", {{0, 1}, {8, 3}, {12, 0}}, 12},
    };
    for (const auto& c : cases) {
        ShaderProgram* program = Program(0);
        for (ShaderConstantBuffer& buffer : program->buffers) std::fill(buffer.copy.begin(), buffer.copy.end(), 0);
        std::vector<double> values;
        for (int32_t i = 0; i < c.count; ++i) values.push_back(i + 1);
        ConsoleCapture consoles;
        EXPECT_EQ(CallBuiltinError("shader_set_uniform_f_array", {RValue_Number(Uniform(c.uniform)), m_held.Array(values)}),
                  "");
        EXPECT_EQ(consoles.Error(), c.warning) << c.uniform << " " << c.count;
        const uint8_t* at = Place(0, c.uniform);
        for (const auto& [offset, value] : c.expected)
            EXPECT_EQ(FloatAt(at, offset), value) << c.uniform << " " << c.count << " at " << offset;
        const ShaderConstantBuffer& pixel = program->buffers[1];
        if (c.untouchedFrom > 0) {
            for (size_t i = static_cast<size_t>(c.untouchedFrom); i < pixel.copy.size(); ++i)
                ASSERT_EQ(pixel.copy[i], 0) << c.uniform << " " << c.count << " byte " << i;
        }
    }
}

// Scalar setters: up to four values, each converted; an integer uniform takes truncated values;
// a handle with no value writes nothing but still marks the buffer for upload.
TEST_F(ShaderPackage, ScalarSettersAndTheUploadFlag) {
    CallBuiltin("shader_set", {RValue_Number(0)});
    CallBuiltin("shader_set_uniform_f", {RValue_Number(Uniform("u_Tint")), RValue_Number(0.5), RValue_Number(0.25),
                                         RValue_Number(1), RValue_Number(2), RValue_Number(9)});
    const uint8_t* tint = Place(0, "u_Tint");
    EXPECT_EQ(FloatAt(tint, 0), 0.5f);
    EXPECT_EQ(FloatAt(tint, 12), 2.0f);
    EXPECT_EQ(FloatAt(tint, 16), 0.0f); // the fifth value is not read; the next uniform is untouched
    // Integers truncate toward zero; numbers past the 64-bit range read as its smallest (low word
    // 0); floats past the float range become infinities.
    const struct {
        double value;
        int32_t word;
    } integers[] = {{-7.9, -7}, {7.9, 7}, {1e20, 0}, {-1e300, 0}};
    for (const auto& c : integers) {
        CallBuiltin("shader_set_uniform_i", {RValue_Number(Uniform("u_OverlayWeight")), RValue_Number(c.value)});
        int32_t word;
        std::memcpy(&word, Place(0, "u_OverlayWeight"), sizeof word);
        EXPECT_EQ(word, c.word) << c.value;
    }
    CallBuiltin("shader_set_uniform_f", {RValue_Number(Uniform("u_OverlayWeight")), RValue_Number(1e300)});
    EXPECT_EQ(FloatAt(Place(0, "u_OverlayWeight"), 0), std::numeric_limits<float>::infinity());

    ShaderProgram* program = Program(0);
    ShaderProgram_ApplyConstantBuffers(program);
    ASSERT_FALSE(program->buffers[1].dirty);
    const std::vector<uint8_t> before = program->buffers[1].copy;
    EXPECT_EQ(CallBuiltinError("shader_set_uniform_f", {RValue_Number(Uniform("u_Tint"))}), "");
    EXPECT_TRUE(program->buffers[1].dirty);
    EXPECT_EQ(program->buffers[1].copy, before);
    // Out of range, or with no shader current, nothing is written.
    const double bad[] = {-1, 4};
    for (double index : bad)
        EXPECT_FALSE(Shader_SetUniformF(static_cast<int32_t>(index), 1, &bad[0])) << index;
    CallBuiltin("shader_reset", {});
    EXPECT_FALSE(Shader_SetUniformF(1, 1, &bad[0]));
}

// Matrices of a shader of type 1 are stored transposed: applying the shader uploads the five
// matrix slots, and a matrix array of 20 elements writes one matrix from its first 16.
TEST_F(ShaderPackage, MatricesAreStoredTransposed) {
    Matrix44 world = kMatrixIdentity;
    world.m[12] = 3.0f; // translation by (3, 5, 0), as row vectors take it
    world.m[13] = 5.0f;
    // Without a device the setters store nothing: the slot is set in place.
    GraphicsState_Get().matrices[kMatrixWorld] = world;
    CallBuiltin("shader_set", {RValue_Number(0)});
    const uint8_t* matrices = Place(0, "vt_Matrices");
    // Slot 2 (world) at 128 bytes: its row 3 is the transposed matrix's column 3.
    EXPECT_EQ(FloatAt(matrices, 128 + 4 * 3), 3.0f);
    EXPECT_EQ(FloatAt(matrices, 128 + 4 * 7), 5.0f);
    EXPECT_EQ(FloatAt(matrices, 128 + 4 * 12), 0.0f);

    std::vector<double> elements;
    for (int i = 0; i < 20; ++i) elements.push_back(100 + i);
    EXPECT_EQ(CallBuiltinError("shader_set_uniform_matrix_array",
                               {RValue_Number(Uniform("vt_Matrices")), m_held.Array(elements)}),
              "");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(FloatAt(matrices, 4 * (c * 4 + r)), 100.0f + r * 4 + c) << r << c;
    // The second matrix is the projection, still the identity: nothing of elements 16 to 19 went there.
    EXPECT_EQ(FloatAt(matrices, 64), 1.0f);
    EXPECT_EQ(FloatAt(matrices, 68), 0.0f);
}

// Selection: -1 is no shader, as shader_reset is; the base texture's stage follows the shader
// applied (0 with none, -1 for a shader without one).
TEST_F(ShaderPackage, SelectingAndResetting) {
    const struct {
        const char* builtin;
        double argument;
        double current;
        int32_t stage;
    } steps[] = {
        {"shader_set", 0, 0, 0}, {"shader_set", 2, 2, -1}, {"shader_set", -1, -1, 0},
        {"shader_set", 2, 2, -1}, {"shader_reset", 0, -1, 0}, {"shader_reset", 0, -1, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(CallBuiltinError(s.builtin, {RValue_Number(s.argument)}), "") << s.builtin << " " << s.argument;
        EXPECT_EQ(CallBuiltinReal("shader_current", {}), s.current) << s.builtin << " " << s.argument;
        EXPECT_EQ(Shader_BaseTextureStage(), s.stage) << s.builtin << " " << s.argument;
        EXPECT_FALSE(Shader_Changed());
    }
}

// Device loss keeps what was written: the copies stay and the device objects come again.
TEST_F(ShaderPackage, UniformsSurviveDeviceLoss) {
    CallBuiltin("shader_set", {RValue_Number(0)});
    CallBuiltin("shader_set_uniform_f", {RValue_Number(Uniform("u_Tint")), RValue_Number(0.75)});
    Shaders_ReleaseDevice();
    EXPECT_EQ(Program(0)->linked, nullptr);
    EXPECT_FALSE(Shader_Draw(kPrimitiveTriangleList, 3, 0, kVertexFormatTextured, nullptr));
    Shaders_RecreateDevice();
    ASSERT_NE(Program(0)->linked, nullptr);
    EXPECT_TRUE(Program(0)->buffers[1].dirty);
    EXPECT_EQ(FloatAt(Place(0, "u_Tint"), 0), 0.75f);
    EXPECT_EQ(Uniform("u_Tint"), 1.0);
}

// The inputs meet a format's elements by usage and semantic index: the built-in sizes at their
// fixed places, a custom format where its elements lie; inputs a format lacks are left out.
TEST_F(ShaderPackage, InputLayoutsFollowTheFormat) {
    VertexFormat_Begin();
    VertexFormat_Add(kVertexTypeColour, kVertexUsageColour);
    VertexFormat_Add(kVertexTypeFloat3, kVertexUsagePosition);
    VertexFormat_Add(kVertexTypeFloat2, kVertexUsageTexcoord);
    const uint32_t custom = VertexFormat_End();
    VertexFormat_Begin();
    VertexFormat_Add(kVertexTypeFloat2, kVertexUsageTexcoord);
    VertexFormat_Add(kVertexTypeFloat2, kVertexUsageTexcoord);
    const uint32_t secondTexcoordOnly = VertexFormat_End();
    const struct {
        uint32_t format;
        std::vector<GpuAttribute> attributes; // location (input order: position, texcoord, colour)
        int32_t stride;
    } cases[] = {
        {kVertexFormatTextured, {{0, 3, 12}, {1, 2, 0}, {2, 5, 8}}, 24},
        {kVertexFormatColour, {{0, 3, 0}, {2, 5, 12}}, 16},
        {kVertexFormatNormal, {{0, 3, 0}, {1, 2, 28}, {2, 5, 24}}, 36},
        {custom, {{0, 3, 4}, {1, 2, 16}, {2, 5, 0}}, 24},
        {secondTexcoordOnly, {{1, 2, 0}}, 16},
    };
    for (const auto& c : cases) {
        const ShaderInputLayout* layout = ShaderProgram_GetInputLayout(Program(0), c.format);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->stride, c.stride) << c.format;
        ASSERT_EQ(layout->attributes.size(), c.attributes.size()) << c.format;
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            EXPECT_EQ(layout->attributes[i].location, c.attributes[i].location) << c.format << " " << i;
            EXPECT_EQ(layout->attributes[i].type, c.attributes[i].type) << c.format << " " << i;
            EXPECT_EQ(layout->attributes[i].offset, c.attributes[i].offset) << c.format << " " << i;
        }
    }
    // Each format's layout is made once and found again.
    const size_t made = Program(0)->layouts.size();
    EXPECT_EQ(ShaderProgram_GetInputLayout(Program(0), custom)->format, custom);
    EXPECT_EQ(Program(0)->layouts.size(), made);
}

// Misuse of the built-ins is reported with their texts and default results.
TEST_F(ShaderPackage, BadHandlesAndArguments) {
    const struct {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* error;
        int resultKind; // 0 undefined, 1 the number below
        double result;
    } cases[] = {
        {"shader_set", {RValue_Number(3)}, "Illegal shader handle", 0, 0},
        {"shader_set", {RValue_Number(-2)}, "Illegal shader handle", 0, 0},
        {"shader_get_name", {RValue_Number(7)}, "Illegal shader index 7", 0, 0},
        {"shader_get_uniform", {RValue_Number(9), m_held.Text("u_Tint")}, "Illegal shader handle", 1, -1},
        {"shader_get_sampler_index", {RValue_Number(-1), m_held.Text("u_Overlay")}, "Illegal shader handle", 1, -1},
        {"shader_is_compiled", {RValue_Number(3)}, "Illegal shader handle", 1, 0},
        {"shader_set_uniform_f_array", {RValue_Number(1), RValue_Number(5)}, "Illegal argument type", 0, 0},
        {"shader_set_uniform_i_array", {RValue_Number(1), m_held.Array({})}, "Illegal array count", 0, 0},
        {"shader_set_uniform_matrix_array", {RValue_Number(0), m_held.Array(std::vector<double>(15, 1.0))},
         "Illegal array count", 0, 0},
        {"shader_set_uniform_matrix_array", {RValue_Number(0), RValue_Number(1)}, "Illegal argument type", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.error) << c.builtin;
        ErrorCaptureScope capture;
        RValue result = CallBuiltin(c.builtin, c.arguments);
        if (c.resultKind == 0) {
            EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED) << c.builtin;
        } else {
            ASSERT_EQ(RValue_Kind(&result), KIND_NUMBER) << c.builtin;
            EXPECT_EQ(result.real, c.result) << c.builtin;
        }
    }
    RValue name = CallBuiltin("shader_get_name", {RValue_Number(2)});
    ASSERT_EQ(RValue_Kind(&name), KIND_STRING);
    EXPECT_STREQ(RValue_GetText(&name), "sh_broken");
    RValue_Free(&name);
    EXPECT_EQ(CallBuiltinReal("shaders_are_supported", {}), 1.0);
}

// The texel queries take texture ids; -1 and other numbers below the texture count are no texture.
TEST_F(ShaderPackage, TexelSizesOfTheDeviceTexture) {
    const int32_t id = Texture_Create(100, 20, false, 0, 0);
    ASSERT_GE(id, 0);
    const struct {
        const char* builtin;
        double texture;
        double expected;
    } cases[] = {
        {"texture_get_texel_width", static_cast<double>(id), 1.0 / 128},
        {"texture_get_texel_height", static_cast<double>(id), 1.0 / 32},
        {"texture_get_texel_width", -1, 1},
        {"texture_get_texel_height", static_cast<double>(id) + 1000, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CallBuiltinReal(c.builtin, {RValue_Number(c.texture)}), c.expected) << c.texture;
    EXPECT_EQ(CallBuiltinError("texture_set_stage", {RValue_Number(0), RValue_Number(-1)}), "");
    TextureTable_Free();
}

// Shaders are assets of kind 10, found by name after the rooms.
TEST_F(ShaderPackage, ShadersAreAssetsByName) {
    EXPECT_EQ(CallBuiltinReal("asset_get_index", {m_held.Text("sh_d3d")}), 1.0);
    EXPECT_EQ(CallBuiltinReal("asset_get_type", {m_held.Text("sh_d3d")}), 10.0);
    EXPECT_STREQ(Asset_GetName(2, ASSET_SHADER), "sh_broken");
    EXPECT_EQ(Asset_GetName(3, ASSET_SHADER), nullptr);
    EXPECT_STREQ(Shader_GetName(3), "<undefined>");
}

// Entries whose stages cannot be used: their reason is the error that selecting them raises,
// worded as a compilation error of the stage; an offset of 0 takes no index. The Direct3D programs
// hold an opcode the translation refuses.
TEST(ShaderEntries, StagesThatCannotBeUsed) {
    const std::string source = "shader vertex_only {\n vertex_error \"0:1: syntax error\"\n}\n"
                               "shader empty\n"
                               "shader pixel_only {\n pixel_error \"0:3: 'x' undeclared\"\n}\n"
                               "shader neither {\n type 1\n}\n"
                               "shader direct3d {\n vertex_asm \"vs_4_0\"\n vertex_asm \"raw 0x010007FF\"\n"
                               " pixel_asm \"ps_4_0\"\n pixel_asm \"ret\"\n}\n"
                               "shader pixel_refused {\n vertex \"#version 330 core\"\n pixel_asm \"ps_4_0\"\n"
                               " pixel_asm \"raw 0x010007FF\"\n}\n";
    packbuilder::BuildResult built = BuildOrFail(source);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(fixture.Consoles().Output(), "Invalid shader (is it marked as incompatible type for this target?) \"neither\":\n");
    const struct {
        const char* name;
        const char* stage;
        const char* error;
    } cases[] = {
        {"vertex_only", "Vertex", "0:1: syntax error"},
        {"pixel_only", "Fragment", "0:3: 'x' undeclared"},
        {"neither", "Vertex", "Invalid shader"},
        {"direct3d", "Vertex", "Vertex shader not compatible with this device"},
        {"pixel_refused", "Fragment", "Pixel shader not compatible with this device"},
    };
    ASSERT_EQ(Shader_Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        EXPECT_STREQ(Shader_GetName(i), c.name);
        EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(i)}), 0.0) << c.name;
        EXPECT_EQ(CallBuiltinLongError("shader_set", {RValue_Number(i)}).rfind(std::string("FATAL ERROR in ") + c.stage +
                                                           " Shader compilation\n\nShaderName: " + c.name + "\n\n\n" +
                                                           c.error + "\n",
                                                       0),
                  0u)
            << c.name;
        CallBuiltin("shader_reset", {});
    }
}

} // namespace
