#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dxbc/dxbc_assembler.h"
#include "graphics/shaders/shaders.h"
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
        {"unknown opcode", false,
         [](std::vector<uint8_t>* c) {
             const uint32_t last = WordAt(*c, 32 + 8);
             PutWordAt(c, last + 8 + 8, 0x030007FFu); // the first declaration's opcode token
             return std::string("Vertex shader not compatible with this device\nvkd3d-shader: VKD3D_ERROR_INVALID_SHADER");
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
