/*
 * Plays one stored package twice, first with frames and then with -headless, and checks that a
 * fixed list of lines appears in its output in order. The skeleton's JSON and atlas come from
 * source files and the page images are encoded on the spot; all of them go to the run as bundle
 * files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packbuilder/png_page.h"
#include "support/external_tools.h"
#include "support/play_package.h"
#include "support/package_fixture.h"

namespace skeleton_sprites_package {

// A failed encoding is only recorded here, because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::string SolidPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(packbuilder::EncodeSolidPng(width, height, 0xFF336699u, true, &png, &error)) << error;
    return std::string(png.begin(), png.end());
}

// tests/packages/skeleton_sprites.kpk played with frames and head-less: its two skeleton sprites
// and one added from the bundle answer the sprite queries.
TEST(SkeletonSpritesPackage, PackagedAndAddedSkeletonsAnswerTheSpriteQueries) {
    const std::string json = ReadSource("tests/packages/skeleton_arm.json");
    const std::string atlas = ReadSource("tests/packages/skeleton_arm.atlas");
    const std::vector<std::string> expected = {
        "number one 2147483647",     "number two 2147483647", "atlas one 2", "atlas two 2",
        "animations [ \"walk\",\"run\",\"blink\",\"still\" ]", "skins [ \"default\",\"red\" ]",
        "flush -1",                  "First page name: arm.png, size: 32, 32", "Default skin name: default",
        "added kind 2",              "added number 2147483647", "alone -1",
    };
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "head-less" : "with frames");
        PlayRun run;
        run.source = "tests/packages/skeleton_sprites.kpk";
        // The same JSON goes in twice: as arm.json with an atlas of its name beside it, and as
        // alone.json without one.
        run.bundleFiles = {{"skel/arm.json", json},
                           {"skel/arm.atlas", atlas},
                           {"skel/arm.png", SolidPng(32, 32)},
                           {"skel/arm2.png", SolidPng(8, 4)},
                           {"skel/alone.json", json}};
        if (headless) run.arguments = {"-headless"};
        std::string output;
        ASSERT_EQ(PlayPackage(run, &output), 0) << output;
        EXPECT_EQ(output.find("Spine Error Detected"), std::string::npos) << output;
        // Each search starts where the last match ended, so a line found only before its
        // predecessor counts as missing. A missing line leaves the position alone, and the later
        // ones are still checked.
        size_t at = 0;
        for (const std::string& line : expected) {
            const size_t found = output.find(line, at);
            EXPECT_NE(found, std::string::npos) << "\"" << line << "\" in order in:\n" << output;
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

} // namespace skeleton_sprites_package
