#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// tests/packages/layers.kpk makes a layer with a sprite, a background, a tilemap on a tile set of
// the package and a tile, changes them, reads them back, and ends the game.
TEST(LayersPackage, LayersElementsAndATilemapMadeFromScriptReadBackWhatWasSet) {
    std::string output;
    EXPECT_EQ(PlayPackage("layers.kpk", &output), 0);
    const std::vector<std::string> expected = {
        "depth 100",
        "x 12",
        "sprite alpha 0.50",
        "sprite type 4",
        "background blend 255",
        "tilemap set 1",
        "tilemap_set() - tile index outside tile set size",
        "tilemap set too far 0",
        "tilemap cell 2",
        "tilemap at pixel 2",
        "tilemap column 2",
        "tilemap type 5",
        "tile width 16",
        "tile y 7",
        "elements 4",
        "new depth 10",
        "tile mirror 1",
        "tile set ts",
        "camera width 320",
        "view visible 1",
        "exists 0",
        "###game_end###0",
    };
    std::istringstream in(output);
    std::vector<std::string> lines;
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line.rfind("depth ", 0) == 0;
        if (started && lines.size() < expected.size()) lines.push_back(line);
    }
    EXPECT_EQ(lines, expected) << output;
}

} // namespace
