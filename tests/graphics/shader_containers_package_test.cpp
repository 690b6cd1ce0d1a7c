#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/play_package.h"

namespace {

// What tests/packages/shader_containers.kpk printed for each shader: "drawn NAME VALUE" gives the
// pixel its square holds (0xBBGGRR), "refused NAME: MESSAGE" the first line of why, the line after
// it the second.
struct Seen {
    std::string drawn;
    std::string refusal;
};

std::map<std::string, Seen> SeenIn(const std::string& output) {
    std::map<std::string, Seen> seen;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("drawn ", 0) == 0) {
            const size_t space = line.find(' ', 6);
            if (space != std::string::npos) seen[line.substr(6, space - 6)].drawn = line.substr(space + 1);
        } else if (line.rfind("refused ", 0) == 0) {
            const size_t colon = line.find(": ", 8);
            if (colon == std::string::npos) continue;
            std::string why;
            std::getline(in, why);
            seen[line.substr(8, colon - 8)].refusal = line.substr(colon + 2) + "\n" + why;
        }
    }
    return seen;
}

// The package's shaders hold switches whose control flow vkd3d-shader 1.2 asserts on (a break
// between a switch and its first case; a case whose break stands inside an if and that then runs
// into endswitch) or refuses or gets wrong (a case ending with a continue of the loop around it, a
// breakc out of a switch inside a loop, a last case running into endswitch), and containers whose
// second token stream or second output signature is what the library would read. The game plays
// to its end: each switch draws the colour it computes as written, each container is refused
// naming its two chunks, the switch that breaks before its first case naming its break.
TEST(ShaderContainers, SwitchesDrawAsWrittenAndContainersOfTwoOfAPartAreRefused) {
    const std::string refused = "Pixel shader not compatible with this device\n";
    const std::string twoStreams = "the program's container holds two token streams (chunk 0, SHDR, and chunk 3, ";
    const struct {
        const char* shader;
        const char* drawn;     // the pixel, or null
        std::string refusal;   // or why it is refused
    } cases[] = {
        {"sh_switch_if_break", "65280", ""},           // green
        {"sh_switch_continue", "32832", ""},           // (64, 128, 0)
        {"sh_switch_breakc", "8421376", ""},           // (0, 128, 128)
        {"sh_switch_fallthrough", "16711680", ""},     // blue
        {"sh_switch_break_first", nullptr,
         refused + "the program's break instruction (word 23) stands in a switch before its first case"},
        {"sh_streams_temps", nullptr, refused + twoStreams + "SHDR), where a program has one of each"},
        {"sh_streams_registers", nullptr, refused + twoStreams + "SHEX), where a program has one of each"},
        {"sh_output_signatures", nullptr,
         refused + "the program's container holds two output signatures (chunk 0, OSG1, and chunk 2, OSGN), where a "
                   "program has one of each"},
    };
    std::string output;
    ASSERT_EQ(PlayPackage("shader_containers.kpk", &output), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    const std::map<std::string, Seen> seen = SeenIn(output);
    EXPECT_EQ(seen.size(), std::size(cases)) << output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader);
        const auto found = seen.find(c.shader);
        ASSERT_NE(found, seen.end()) << output;
        EXPECT_EQ(found->second.drawn, c.drawn != nullptr ? c.drawn : "");
        EXPECT_EQ(found->second.refusal, c.refusal);
    }
}

} // namespace
