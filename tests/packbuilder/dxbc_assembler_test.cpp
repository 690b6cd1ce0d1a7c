#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dxbc/dxbc_assembler.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

std::string ReadSource(const std::string& relative) {
    const std::string path = SourcePath(relative);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    std::string text;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    std::fclose(file);
    return text;
}

// Every fixture program assembles into a container that Debian's vkd3d-compiler takes (it checks
// the container's checksum) and whose SPIR-V spirv-val passes; a changed byte without a new
// checksum is refused by the same tool, so the checksum is what the library computes. Programs
// growing by 20 bytes at a time put the checksum's last data at every place of its last block,
// on both sides of the edge where the padding takes a second block.
TEST(DxbcAssembler, FixturesPassTheLibrariesOwnTools) {
    ScratchDir scratch;
    for (const char* name : {"sprite_vs", "sprite_ps", "tint_ps", "offset_vs"}) {
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(dxbc::Assemble(ReadSource(std::string("tests/packages/dxbc/") + name + ".asm"), &container, &error))
            << name << ": " << error;
        const std::string input = scratch.Write(std::string(name) + ".dxbc", std::string(container.begin(), container.end()));
        const std::string spirv = scratch.Path() + "/" + name + ".spv";
        RunTool("vkd3d-compiler -x dxbc-tpf -b spirv-binary -o " + spirv + " " + input + " 2>&1");
        RunTool("spirv-val " + spirv + " 2>&1");
        EXPECT_NE(RunTool("spirv-dis " + spirv).find("OpEntryPoint"), std::string::npos) << name;
    }
    std::string program = "vs_4_0\nosgn SV_Position 0 o0.xyzw position\ndcl_output_siv o0.xyzw, position\n"
                          "dcl_temps 1\n";
    std::string command;
    for (int movs = 0; movs < 16; ++movs) {
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(dxbc::Assemble(program + "mov o0.xyzw, r0.xyzw\nret\n", &container, &error)) << error;
        const std::string name = "grown" + std::to_string(movs) + ".dxbc";
        scratch.Write(name, std::string(container.begin(), container.end()));
        command += "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o /dev/null " + scratch.Path() + "/" + name + " && ";
        program += "mov r0.x, l(1.0)\n";
    }
    RunTool(command + "true 2>&1");
    std::vector<uint8_t> container;
    std::string error;
    ASSERT_TRUE(dxbc::Assemble(ReadSource("tests/packages/dxbc/sprite_ps.asm"), &container, &error)) << error;
    container[container.size() - 8] ^= 0x01;
    const std::string changed = scratch.Write("changed.dxbc", std::string(container.begin(), container.end()));
    EXPECT_NE(RunTool("vkd3d-compiler -x dxbc-tpf -b spirv-binary -o /dev/null " + changed + " 2>&1; true")
                  .find("Invalid DXBC checksum"),
              std::string::npos);
    dxbc::Reseal(&container);
    scratch.Write("resealed.dxbc", std::string(container.begin(), container.end()));
    RunTool("vkd3d-compiler -x dxbc-tpf -b spirv-binary -o /dev/null " + scratch.Path() + "/resealed.dxbc 2>&1");
}

// The container's layout and the token stream's words for one small program, as the format lays
// them out: the head, three chunks, the version and length tokens, and each instruction.
TEST(DxbcAssembler, WritesTheFormatsWords) {
    std::vector<uint8_t> c;
    std::string error;
    ASSERT_TRUE(dxbc::Assemble("ps_5_0\nosgn SV_Target 0 o0.xyzw\ndcl_output o0.xyzw\n"
                               "mov_sat o0.xyzw, -l(1.0, 0, 0.5, 1)\nret\n",
                               &c, &error))
        << error;
    auto word = [&](size_t at) { return static_cast<uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 | c[at + 3] << 24); };
    EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "DXBC");
    EXPECT_EQ(word(20), 1u);
    EXPECT_EQ(word(24), c.size());
    EXPECT_EQ(word(28), 3u);
    const size_t program = word(40);
    EXPECT_EQ(std::string(c.begin() + program, c.begin() + program + 4), "SHEX");
    const std::vector<uint32_t> expected = {
        0x00000050, 15,                            // pixel program, model 5.0; 15 words
        0x03000065, 0x001020F2, 0,                 // dcl_output o0.xyzw
        0x09002036, 0x001020F2, 0, 0x80004002, 0x41, 0x3F800000, 0, 0x3F000000, 0x3F800000, // mov_sat, -l(...)
        0x0100003E,                                // ret
    };
    // The chunk holds the whole stream; the mov is 9 words: opcode, 2 destination, 6 source.
    ASSERT_EQ(word(program + 4), expected.size() * 4);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(word(program + 8 + 4 * i), expected[i]) << i;
}

// The forms beyond plain registers, each as the format words it: an immediate constant buffer (custom
// data of class 3 with its own length word), a constant buffer indexed by a register plus a number,
// a negated size (an extended operand token), a load with a texel offset (an extended opcode
// token), a conditional's test and sampleinfo's one-bit integer return type.
TEST(DxbcAssembler, WritesIndexesModifiersOffsetsAndCustomData) {
    std::vector<uint8_t> c;
    std::string error;
    ASSERT_TRUE(dxbc::Assemble("ps_5_0\ndcl_immediateConstantBuffer l(1.0, 0, 0, 0)\n"
                               "mov r0.x, cb0[r1.x + 2].y\nmov r0.x, -|r1.x|\n"
                               "ld_aoffimmi(1,-1,0) r0.xyzw, l(0x1, 0x2, 0x0, 0x0), t0.xyzw\nbreakc_nz r0.x\n"
                               "sampleinfo_uint r0.x, rasterizer.x\n",
                               &c, &error))
        << error;
    auto word = [&](size_t at) { return static_cast<uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 | c[at + 3] << 24); };
    const size_t program = word(40) + 8;
    const std::vector<uint32_t> expected = {
        0x00001835, 6, 0x3F800000, 0, 0, 0,                               // icb: class 3, six words
        0x08000036, 0x00100012, 0, 0x0620801A, 0, 2, 0x0010000A, 1,       // cb0[r1.x + 2].y
        0x06000036, 0x00100012, 0, 0x8010000A, 0x000000C1, 1,             // -|r1.x|
        0x8B00002D, 0x0001E201, 0x001000F2, 0, 0x00004002, 1, 2, 0, 0, 0x00107E46, 0, // ld, offsets (1, -1, 0)
        0x03040003, 0x0010000A, 0,                                         // breakc_nz r0.x
        0x0400086F, 0x00100012, 0, 0x0000E00A,                            // sampleinfo_uint, rasterizer.x
    };
    ASSERT_EQ(word(program - 4), (expected.size() + 2) * 4);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(word(program + 8 + 4 * i), expected[i]) << std::hex << i;
}

// Chunks of the text's own stand before the program's three in the order written, each in its
// tag's layout: an OSG1 element is eight words (a stream index, the six of an OSGN element, a
// precision), an OSG5 one seven, and a token stream chunk holds its own program's stream. Debian's
// vkd3d-compiler reads such a container (it names the second stream it skips).
TEST(DxbcAssembler, WritesChunksOfItsOwnBeforeTheProgramsThree) {
    std::vector<uint8_t> c;
    std::string error;
    ASSERT_TRUE(dxbc::Assemble("chunk OSG1\nosgn SV_Target 0 o1.xy\nend_chunk\nchunk OSG5\nosgn COLOR 2 o0.xyzw\nend_chunk\n"
                               "chunk SHDR\nvs_4_0\nret\nend_chunk\n"
                               "ps_4_0\nosgn SV_Target 0 o0.xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(0, 0, 0, 1.0)\nret\n",
                               &c, &error))
        << error;
    auto word = [&](size_t at) { return static_cast<uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 | c[at + 3] << 24); };
    ASSERT_EQ(word(28), 6u);
    const char* const tags[] = {"OSG1", "OSG5", "SHDR", "ISGN", "OSGN", "SHDR"};
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t at = word(32 + 4 * i);
        EXPECT_EQ(std::string(c.begin() + at, c.begin() + at + 4), tags[i]) << i;
    }
    // OSG1: one element of eight words after the count and the head's 8; its name after it.
    const size_t osg1 = word(32) + 8;
    const std::vector<uint32_t> element = {1, 8, 0, 8 + 32, 0, 0, 3, 1, 0x3, 0};
    for (size_t i = 0; i < element.size(); ++i) EXPECT_EQ(word(osg1 + 4 * i), element[i]) << "OSG1 word " << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data() + osg1 + 40)), "SV_Target");
    const size_t osg5 = word(32 + 4) + 8;
    const std::vector<uint32_t> element5 = {1, 8, 0, 8 + 28, 2, 0, 3, 0, 0xF};
    for (size_t i = 0; i < element5.size(); ++i) EXPECT_EQ(word(osg5 + 4 * i), element5[i]) << "OSG5 word " << i;
    // The chunk's stream: a vertex program of model 4.0, three words long.
    const size_t stream = word(32 + 8) + 8;
    EXPECT_EQ(word(stream - 4), 12u);
    EXPECT_EQ(word(stream), 0x00010040u);
    EXPECT_EQ(word(stream + 4), 3u);
    EXPECT_EQ(word(stream + 8), 0x0100003Eu);
    EXPECT_EQ(word(24), c.size());
    ScratchDir scratch;
    const std::string input = scratch.Write("chunks.dxbc", std::string(c.begin(), c.end()));
    EXPECT_NE(RunTool("vkd3d-compiler -x dxbc-tpf -b spirv-binary -o /dev/null " + input + " 2>&1").find("Multiple shader code chunks"),
              std::string::npos);
}

// Text the assembler refuses names the line and what is wrong.
TEST(DxbcAssembler, RefusesWhatItCannotWrite) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"mov r0, r1\n", "line 1: the first statement names the program: vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1 or ps_5_0"},
        {"vs_4_0\nfrobnicate r0\n", "line 2: unknown statement frobnicate"},
        {"vs_4_0\nmov r0.yx, r1\n", "line 2: mask .yx is not in xyzw order"},
        {"vs_4_0\nmov r0, r1.xy\n", "line 2: a swizzle has one or four components: r1.xy"},
        {"vs_4_0\nadd r0, r1\n", "line 2: add takes 3 operands"},
        {"vs_4_0\nmov -r0, r1\n", "line 2: a destination cannot be negated"},
        {"vs_4_0\nisgn POSITION x v0\n", "line 2: bad semantic index x"},
        {"", "no program: the first statement names it (vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1 or ps_5_0)"},
        {"vs_4_0\nchunk RDEF\n", "line 2: chunk takes one tag: SHDR, SHEX, ISGN, ISG1, OSGN, OSG1 or OSG5"},
        {"vs_4_0\nchunk OSGN\nosgn COLOR 0 o0\n", "line 2: the OSGN chunk has no end_chunk"},
        {"vs_4_0\nend_chunk\n", "line 2: end_chunk ends no chunk"},
        {"vs_4_0\nchunk ISGN\nchunk OSGN\n", "line 3: a chunk stands inside the ISGN chunk"},
        {"vs_4_0\nchunk ISGN\nosgn COLOR 0 o0\nend_chunk\n", "line 4: the ISGN chunk holds only isgn lines"},
        {"vs_4_0\nchunk SHEX\nps_5_0\nfrobnicate r0\nend_chunk\n", "line 4: unknown statement frobnicate"},
        {"vs_4_0\nchunk SHEX\nend_chunk\n", "line 3: the SHEX chunk names no program"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> container;
        std::string error;
        EXPECT_FALSE(dxbc::Assemble(c.text, &container, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

} // namespace
