#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"

namespace {
namespace played_surfaces {

constexpr int32_t kSide = 8;

constexpr uint32_t Colour(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 255) {
    return red | green << 8 | blue << 16 | alpha << 24;
}

using Surface = std::array<uint32_t, kSide * kSide>;

// The four surfaces as tests/packages/surfaces.kpk draws them, from the drawing rules: a filled
// rectangle covers the pixels whose centres lie inside it with its far corner one pixel (and a
// hundredth) on; a surface drawn at scale 1 lands texel on pixel, its colour times the tint; a
// copy replaces pixels, alpha too; a surface through a buffer comes back as it was.
std::array<Surface, 4> Expected() {
    std::array<Surface, 4> s{};
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const bool square = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            s[0][y * kSide + x] = square ? Colour(0, 255, 0) : Colour(255, 0, 0);
        }
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            uint32_t pixel = Colour(0, 0, 255);
            if (x >= 2 && y >= 1) {
                const uint32_t from = s[0][(y - 1) * kSide + (x - 2)];
                pixel = from & 0xFFFF00FFu; // the magenta tint keeps red, blue and alpha
            }
            s[1][y * kSide + x] = pixel;
        }
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            s[2][y * kSide + x] = x >= 1 && y >= 1 ? s[1][(y - 1) * kSide + (x - 1)] : 0u;
    s[3] = s[1];
    return s;
}

// The package draws, copies and moves its surfaces, prints every pixel it reads back, and saves
// the copy's destination as a PNG file that Debian's tools check and read back.
TEST(SurfacesPackage, PixelsReadBackAndSavedAreWhatTheRulesGive) {
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/surfaces.kpk";
    run.folder = &folder;
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;

    std::istringstream lines(output);
    std::vector<double> ids;
    int32_t reads = 0;
    const std::array<Surface, 4> expected = Expected();
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head == "ids") {
            for (double id; fields >> id;) ids.push_back(id);
        } else if (head == "read") {
            int32_t s = -1, x = -1, y = -1;
            double value = -1;
            ASSERT_TRUE(fields >> s >> x >> y >> value) << line;
            ASSERT_TRUE(s >= 0 && s < 4 && x >= 0 && x < kSide && y >= 0 && y < kSide) << line;
            EXPECT_EQ(value, expected[s][y * kSide + x]) << line;
            ++reads;
        }
    }
    // The game reads surface s as the first id plus s: ids count up in the order made.
    ASSERT_EQ(ids.size(), 4u) << output;
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[0] + static_cast<double>(i));
    EXPECT_EQ(reads, 4 * kSide * kSide) << output;

    const std::string path = folder.Path() + "/Surfaces/shot.png";
    EXPECT_NE(RunTool("/usr/bin/pngcheck '" + path + "'").find("OK"), std::string::npos);
    const std::string rgba = RunTool("/usr/bin/convert '" + path + "' -depth 8 rgba:- | " + kPython +
                                     " -c 'import sys; print(sys.stdin.buffer.read().hex())'");
    EXPECT_EQ(rgba, HexOf(expected[2].data(), expected[2].size() * 4) + "\n");
}

// A Draw event that pops a surface it never set, while the room draw has the application surface
// set around it: the error is raised at the call, and its report names the Draw event and the
// object that ran, not an event of no object.
TEST(SurfacesPackage, AnUnbalancedResetInADrawEventNamesTheEventAndObject) {
    std::string output;
    EXPECT_NE(PlayPackage("surface_reset_in_draw.kpk", &output), 0) << output;
    EXPECT_NE(output.find("ERROR in\naction number 1\nof Draw Event\nfor object obj_resetter:\n\n\nUnbalanced surface "
                          "stack. you are trying to pop a surface that has not been set."),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("for object <undefined>"), std::string::npos) << output;
}

} // namespace played_surfaces
} // namespace
