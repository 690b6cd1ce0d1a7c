#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxbc/dxbc_assembler.h"
#include "graphics/shaders/dxbc_rewrite.h"
#include "graphics/shaders/shader_translate.h"
#include "graphics/shaders/shaders.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/build_or_fail.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"

namespace {

uint32_t WordAt(const std::vector<uint8_t>& c, size_t at) {
    return static_cast<uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 | c[at + 3] << 24);
}

void PutWordAt(std::vector<uint8_t>* c, size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) (*c)[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// The bytes as a quoted text of the package source, every byte escaped.
std::string Quoted(const std::vector<uint8_t>& bytes) {
    std::string out = "\"";
    for (uint8_t b : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", b);
        out += escape;
    }
    return out + "\"";
}

std::vector<uint8_t> Assembled(const std::string& text) {
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(dxbc::Assemble(text, &container, &error)) << error;
    return container;
}

// A whole vertex program, its token stream last in the container.
const char* const kVertex = "vs_4_0\nisgn POSITION 0 v0.xyz\nosgn SV_Position 0 o0.xyzw position\n"
                            "dcl_input v0.xyz\ndcl_output_siv o0.xyzw, position\nmov o0.xyzw, v0.xyzx\nret\n";

// Damaged Direct3D programs, each resealed so that only the damage is wrong. The container's own
// sizes and offsets are refused as the package is read, naming the shader and what is wrong; a
// token stream the translation cannot follow leaves the shader uncompiled with the library's word.
// Under the sanitizer build none of them reads outside its bytes.
TEST(DxbcDamage, DamagedProgramsAreRefusedWithTheirText) {
    // Each damage answers the text it expects after "Damaged game package: the SHDR chunk's vertex
    // program of shader 0: " (read) or as the shader's error (translation); the container's block
    // in the package is one byte longer than it (the line's end the builder adds).
    const struct {
        const char* what;
        bool atRead;
        std::function<std::string(std::vector<uint8_t>*)> damage;
    } cases[] = {
        {"size past the block", true,
         [](std::vector<uint8_t>* c) {
             const uint32_t block = static_cast<uint32_t>(c->size()) + 1;
             PutWordAt(c, 24, block + 63);
             return "Direct3D program: its size (" + std::to_string(block + 63) + " bytes) runs past its block of " +
                    std::to_string(block) + " bytes";
         }},
        {"chunk offset outside", true,
         [](std::vector<uint8_t>* c) {
             PutWordAt(c, 32 + 4, 0x7FFFFFF0u);
             return "Direct3D program: its chunk 1 (at offset 2147483632) lies outside its " + std::to_string(c->size()) +
                    " bytes";
         }},
        {"truncated token stream", true,
         [](std::vector<uint8_t>* c) {
             // The last two words go, and the container and its last chunk say so; the stream's own
             // length still counts them.
             c->resize(c->size() - 8);
             PutWordAt(c, 24, static_cast<uint32_t>(c->size()));
             const uint32_t last = WordAt(*c, 32 + 8);
             PutWordAt(c, last + 4, WordAt(*c, last + 4) - 8);
             return "Direct3D program: its token stream of " + std::to_string(WordAt(*c, last + 12)) +
                    " words is truncated at " + std::to_string(WordAt(*c, last + 4)) + " bytes";
         }},
        {"signature elements apart from its head", true,
         [](std::vector<uint8_t>* c) {
             // The OSGN chunk's second word says its elements start 4 bytes later than they do.
             PutWordAt(c, WordAt(*c, 32 + 4) + 12, 12);
             return std::string("Direct3D program: its OSGN chunk's elements do not follow its head");
         }},
        {"ISG1 elements past their chunk", true,
         [](std::vector<uint8_t>* c) {
             // An ISG1 chunk before the program's own, its one element (32 bytes) followed by a name
             // of 20 bytes, counted as two: as ISGN elements of 24 bytes two would fit.
             *c = Assembled(std::string("chunk ISG1\nisgn POSITION_AND_MORE_0 0 v0.xyz\nend_chunk\n") + kVertex);
             PutWordAt(c, WordAt(*c, 32) + 8, 2);
             return std::string("Direct3D program: its ISG1 chunk's elements reach past the chunk");
         }},
        {"unknown opcode", false,
         [](std::vector<uint8_t>* c) {
             const uint32_t last = WordAt(*c, 32 + 8);
             PutWordAt(c, last + 8 + 8, 0x030007FFu); // the first declaration's opcode token
             return std::string("Vertex shader not compatible with this device\nthe program's opcode 2047 (word 2) is no "
                                "instruction of the format");
         }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> container = Assembled(kVertex);
        const std::string text = c.damage(&container);
        dxbc::Reseal(&container);
        const std::string source = "shader sh_damaged {\n type 4\n input POSITION 0\n vertex " + Quoted(container) +
                                   "\n pixel_asm \"ps_4_0\"\n pixel_asm \"ret\"\n}\n";
        packbuilder::BuildResult built = BuildOrFail(source);
        PackageFixture fixture(built.bytes);
        if (c.atRead) {
            EXPECT_FALSE(fixture.Load()) << c.what;
            EXPECT_EQ(fixture.Consoles().Error(),
                      "Damaged game package: the SHDR chunk's vertex program of shader 0: " + text + "\n")
                << c.what;
            continue;
        }
        ASSERT_TRUE(fixture.Load()) << c.what << ": " << fixture.Consoles().Error();
        EXPECT_EQ(CallBuiltinReal("shader_is_compiled", {RValue_Number(0)}), 0.0) << c.what;
        EXPECT_EQ(Shader_Get(0)->error, text) << c.what;
    }
}

} // namespace

namespace dxbc_translation {

ShaderReflection PixelStage(const std::string& body, const std::string& declarations = "dcl_temps 2\n") {
    ShaderReflection stage;
    stage.program = Assembled("ps_5_0\nosgn SV_Target 0 o0.xyzw\ndcl_output o0.xyzw\n" + declarations + body +
                              "\nmov o0.xyzw, l(0, 0, 0, 1.0)\nret\n");
    return stage;
}

// Token streams that vkd3d-shader 1.2 takes on trust (it stops the process on a failed assertion,
// or misreads them): each is refused before the library sees it, saying what is wrong.
TEST(DxbcTranslation, StreamsTheLibraryTakesOnTrustAreRefused) {
    const struct {
        const char* what;
        const char* declarations;
        const char* body;
        const char* message;
    } cases[] = {
        {"a temporary past the count", "dcl_temps 1\n", "mov r1.x, l(1.0)", "uses r1 beyond its 1 declared temporaries"},
        {"a temporary without a count", "", "mov r0.x, l(1.0)", "uses r0 beyond its 0 declared temporaries"},
        {"two counts", "dcl_temps 1\ndcl_temps 2\n", "", "declares the temporaries a second time"},
        {"an undeclared indexable temporary", "dcl_temps 1\n", "mov r0.x, x0[0].x", "uses x0, which is not declared"},
        {"an indexable temporary past its size", "dcl_temps 1\ndcl_indexableTemp x0[4], 4\n",
         "mov x0[4].xyzw, l(1.0, 0, 0, 1.0)", "uses x0[4] past its 4 registers"},
        {"a temporary indexed by a register", "dcl_temps 2\n", "mov r0.x, r[r1.x + 0].x",
         "indexes a register of type 0 by a register"},
        {"endif alone", "dcl_temps 1\n", "endif", "ends a block it does not stand at the end of"},
        {"endloop closing an if", "dcl_temps 1\n", "mov r0.x, l(0x1)\nif_nz r0.x\nendloop", "ends a block"},
        {"else alone", "dcl_temps 1\n", "else", "has no if to belong to"},
        {"two elses", "dcl_temps 1\n", "mov r0.x, l(0x1)\nif_nz r0.x\nelse\nelse\nendif", "has no if to belong to"},
        {"case outside a switch", "dcl_temps 1\n", "case l(0x1)", "stands outside a switch"},
        {"case of a register", "dcl_temps 1\n", "mov r0.x, l(0x1)\nswitch r0.x\ncase r0.x\nbreak\nendswitch",
         "takes no single immediate value"},
        {"two defaults", "dcl_temps 1\n", "mov r0.x, l(0x1)\nswitch r0.x\ndefault\nbreak\ndefault\nbreak\nendswitch",
         "stands outside a switch, or twice in one"},
        {"break outside a loop", "dcl_temps 1\n", "break", "stands outside a loop and a switch"},
        {"continue in a switch", "dcl_temps 1\n", "mov r0.x, l(0x1)\nswitch r0.x\ndefault\ncontinue\nendswitch",
         "stands outside a loop"},
        {"a loop left open", "dcl_temps 1\n", "loop", "the program ends inside an if, a loop or a switch"},
        // mov of an immediate into an immediate; mov into no component; add of two operands.
        {"an immediate destination", "dcl_temps 1\n", "raw 0x05000036 0x00004001 0x3F800000 0x00004001 0x3F800000",
         "has operand 0 of type 4, which it cannot take there"},
        {"a constant buffer in a resource's place", "dcl_temps 1\ndcl_constantbuffer cb0[1]\n",
         "ld r0.xyzw, l(0x0, 0x0, 0x0, 0x0), cb0[0].xyzw", "has operand 2 of type 8, which it cannot take there"},
        {"a texture not declared", "dcl_temps 1\n", "ld r0.xyzw, l(0x0, 0x0, 0x0, 0x0), t3.xyzw",
         "uses t3, which is not declared"},
        // vkd3d-shader's own refusal, after it has written the module (which the sanitizer build
        // sees leak unless it is freed); found by the fuzz target.
        {"a texture past the bound ones", "dcl_temps 1\ndcl_resource_texture2d (float,float,float,float) t39\n",
         "ld r0.xyzw, l(0x0, 0x0, 0x0, 0x0), t39.xyzw", "Could not find descriptor binding"},
        // A register of no components, and of one; an output declared with its operand and more.
        {"a destination of no components", "dcl_temps 1\n", "raw 0x05000036 0x00100000 0x0 0x00004001 0x3F800000",
         "has operand 0 of 0 components"},
        {"a temporary of one component", "dcl_temps 1\n", "raw 0x05000036 0x00100001 0x0 0x00004001 0x3F800000",
         "has operand 0 of 1 components"},
        {"a declaration longer than its form", "dcl_temps 1\nraw 0x04000065 0x001020F2 0x1 0x0\n", "",
         "has the wrong length"},
        // An opcode of the format's 11 bits whose low byte is mov's.
        {"an opcode past the format's", "dcl_temps 1\n", "raw 0x05000136 0x00100012 0x0 0x00004001 0x3F800000",
         "the program's opcode 310 (word 7) is no instruction of the format"},
        {"a resource of no dimension it has", "dcl_temps 1\nraw 0x04005858 0x00107E46 0x0 0x5555\n", "",
         "declares a resource of a kind it has not"},
        {"a 64-bit immediate", "dcl_temps 1\n", "raw 0x06000036 0x00100012 0x0 0x00005001 0x0 0x3FF00000",
         "has a 64-bit immediate operand"},
        {"an input past the stage's", "dcl_temps 1\n", "mov r0.x, v40.x", "past the stage's 32"},
        {"bufinfo's second component", "dcl_temps 1\ndcl_resource_buffer (float,float,float,float) t1\n",
         "bufinfo r0.xy, t1.xyzw", "reads a component of its one result other than the first"},
        {"an empty mask", "dcl_temps 1\n", "raw 0x05000036 0x00100002 0x0 0x00004001 0x3F800000",
         "writes no component of its destination"},
        {"an operand short", "dcl_temps 1\n", "raw 0x05000000 0x00100012 0x0 0x00004001 0x3F800000", "has 2 operands, not 3"},
        {"an index of no known form", "dcl_temps 1\n", "raw 0x05000036 0x01D00012 0x0 0x00004001 0x3F800000",
         "has an operand index of an unknown form"},
        {"an instruction past the end", "dcl_temps 1\n", "raw 0x7F000036", "runs past the stream's end"},
        // Custom data whose token also has length bits: vkd3d-shader would take those as its length
        // and read the data's words as instructions (here a mov into r220).
        {"custom data of length bits", "dcl_temps 1\n",
         "raw 0x05000035 0x00000008 0x0 0x0 0x0 0x05000036 0x000000DC 0x0 0x0010000A 0x0",
         "custom data at word 7 is of a class or length no program has"},
        {"custom data of length 1", "dcl_temps 1\n", "raw 0x00000035 0x00000001", "is of a class or length no program has"},
        {"a pixel declaration in a vertex program", nullptr, nullptr, "belongs to pixel programs"},
        {"an output of sample_index", nullptr, "", "names system value 10, which it cannot here"},
        {"a system value its signature does not give", "dcl_temps 1\nisgn SV_Position 0 v0.xyzw\n"
         "dcl_input_ps_siv v0.xy, position\n", "", "names system value 1, which its signature does not give the register"},
        {"a signature's component of no type", nullptr, "sig", "signature's element 0 (SV_Target) has a component type"},
        // Found by the fuzz target: vkd3d-shader writes a register whose elements overlap through
        // the one its declaration finds, then stores the other one too, as of no type.
        {"output elements sharing a component", "dcl_temps 1\nosgn TEXCOORD 0 o1.xy\nosgn TEXCOORD 1 o1.xyzw\n"
         "dcl_output o1.xyzw\nmov o1.xyzw, l(0, 0, 0, 1.0)\n", "",
         "output signature's elements 1 (TEXCOORD) and 2 (TEXCOORD) share a component of register 1"},
        {"input elements sharing a component", "dcl_temps 1\nisgn TEXCOORD 0 v1.xy\nisgn TEXCOORD 1 v1.yz\n"
         "dcl_input_ps linear v1.xy\n", "",
         "input signature's elements 0 (TEXCOORD) and 1 (TEXCOORD) share a component of register 1"},
        {"a lone OSG1 signature of register 40", nullptr, "osg1",
         "output signature's element 0 (SV_Target) has a component type, mask, register or system value no program has"},
        {"a shader model past 5.0", nullptr, "model", "the program's shader model 11.13 is none of 4.0, 4.1 and 5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderReflection stage;
        bool pixel = true;
        if (c.declarations != nullptr) {
            stage = PixelStage(c.body, c.declarations);
        } else if (c.body == nullptr || c.body[0] == 0) {
            stage.program = Assembled(std::string("vs_4_0\nisgn TEXCOORD 0 v1.xy\nosgn SV_Position 0 o0.xyzw position\n") +
                                      (c.body == nullptr ? "dcl_input_ps linear v1.xy\n" : "") +
                                      "dcl_output_siv o0.xyzw, " + (c.body == nullptr ? "position" : "sample_index") +
                                      "\nret\n");
            pixel = false;
        } else if (std::string(c.body) == "osg1") {
            // The only output signature is an OSG1 (the program's own OSGN renamed to a tag no
            // reader takes), which vkd3d-shader reads as it would OSGN.
            stage.program = Assembled("chunk OSG1\nosgn SV_Target 0 o40.xyzw\nend_chunk\nps_4_0\nosgn SV_Target 0 o0.xyzw\n"
                                      "dcl_output o0.xyzw\nmov o0.xyzw, l(0, 0, 0, 1.0)\nret\n");
            const uint32_t osgn = WordAt(stage.program, 32 + 4 * 2);
            ASSERT_EQ(std::string(stage.program.begin() + osgn, stage.program.begin() + osgn + 4), "OSGN");
            std::memcpy(stage.program.data() + osgn, "XSGN", 4);
            dxbc::Reseal(&stage.program);
        } else if (std::string(c.body) == "sig") {
            // The output signature's first element's component type (word 3 of its 6) made 0.
            stage = PixelStage("", "dcl_temps 1\n");
            const uint32_t osgn = WordAt(stage.program, 32 + 4) + 8;
            PutWordAt(&stage.program, osgn + 8 + 12, 0);
            dxbc::Reseal(&stage.program);
        } else {
            // The token stream's version word (its first, after the last chunk's head) says 11.13
            // of a pixel program.
            stage = PixelStage("", "dcl_temps 1\n");
            const uint32_t chunks = WordAt(stage.program, 28);
            PutWordAt(&stage.program, WordAt(stage.program, 32 + 4 * (chunks - 1)) + 8, 0xBD);
            dxbc::Reseal(&stage.program);
        }
        TranslatedStage out;
        std::string message;
        EXPECT_FALSE(ShaderTranslate_ToGlsl(stage, pixel, &out, &message));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// A program's token stream grown to `words` words (its head's two among them) by nops after its
// ret, the last of them `last`, the container's sizes written anew and sealed.
std::vector<uint8_t> Grown(std::vector<uint8_t> container, uint32_t words, uint32_t last) {
    const uint32_t chunks = WordAt(container, 28);
    const uint32_t stream = WordAt(container, 32 + 4 * (chunks - 1)) + 8;
    const uint32_t had = WordAt(container, stream + 4);
    EXPECT_EQ(stream + 4 * had, container.size()) << "the stream is the container's last chunk";
    container.resize(stream + 4 * static_cast<size_t>(words));
    for (uint32_t i = had; i < words; ++i) PutWordAt(&container, stream + 4 * i, i + 1 < words ? 0x0100003Au : last);
    PutWordAt(&container, stream + 4, words);
    PutWordAt(&container, stream - 4, 4 * words);
    PutWordAt(&container, 24, static_cast<uint32_t>(container.size()));
    dxbc::Reseal(&container);
    return container;
}

// A program of more words than kDxbcStreamWordsMost is refused for its length before any of its
// instructions is read or translated; one of that many words is read to its end (where an abort
// stands, which is refused for itself).
TEST(DxbcTranslation, AProgramPastTheLongestIsRefusedForItsLength) {
    const struct {
        uint32_t words;
        const char* message;
    } cases[] = {
        {kDxbcStreamWordsMost, "the program's abort instruction cannot be translated"},
        {kDxbcStreamWordsMost + 1, "the program's token stream of 65537 words is longer than the 65536 a program may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        ShaderReflection stage = PixelStage("");
        stage.program = Grown(stage.program, c.words, 0x010000CFu);
        TranslatedStage out;
        std::string message;
        EXPECT_FALSE(ShaderTranslate_ToGlsl(stage, true, &out, &message));
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

int32_t g_offeredVersion = 330;
bool g_offersExtensions = false;

// The GLSL a program of shader-model-5 bit instructions is written in follows the device: the least
// version with its built-ins when the device offers it, else 3.30 with the extension that gives
// them, else a refusal naming the instruction.
TEST(DxbcTranslation, BitInstructionsTakeTheGlslTheDeviceOffers) {
    GraphicsDeviceLayer layer = NullGraphicsDeviceLayer;
    layer.glslVersion = [] { return g_offeredVersion; };
    layer.hasExtension = [](const char*) { return g_offersExtensions; };
    GraphicsDeviceLayer_Install(&layer);
    const struct {
        int32_t version;
        bool extensions;
        const char* body;
        const char* start; // of the GLSL, or of the refusal
    } cases[] = {
        {450, false, "mov r0.x, l(0x7)", "#version 330\n"},
        {450, false, "countbits r0.x, l(0x7)", "#version 400\n"},
        {450, false, "countbits r0.x, l(0x7)\nf32tof16 r0.y, l(1.0)", "#version 420\n"},
        {410, true, "countbits r0.x, l(0x7)\nf32tof16 r0.y, l(1.0)",
         "#version 410\n#extension GL_ARB_shading_language_packing : require\n"},
        {330, true, "countbits r0.x, l(0x7)", "#version 330\n#extension GL_ARB_gpu_shader5 : require\n"},
        {330, false, "countbits r0.x, l(0x7)",
         "the program's countbits instruction needs GLSL 4.00 or GL_ARB_gpu_shader5, which the device has not (it "
         "offers GLSL 3.30)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        g_offeredVersion = c.version;
        g_offersExtensions = c.extensions;
        TranslatedStage out;
        std::string message;
        const bool translated = ShaderTranslate_ToGlsl(PixelStage(c.body), true, &out, &message);
        EXPECT_EQ((translated ? out.glsl : message).rfind(c.start, 0), 0u) << (translated ? out.glsl : message);
    }
    GraphicsDeviceLayer_Install(nullptr);
}

} // namespace dxbc_translation
