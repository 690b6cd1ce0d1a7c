#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// A game reads its package's curve by name, evaluates its linear and bezier channels, builds a
// curve of its own from script (points and channels assigned as arrays), evaluates and destroys it
// (tests/packages/anim_curves.kpk), played as `kestle -game PACKAGE`.
TEST(AnimCurvesPackage, AGameEvaluatesItsOwnAndThePackagesCurves) {
    std::string output;
    const int status = PlayPackage("anim_curves.kpk", &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const char* start : {"package ", "script ", "destroyed "})
            if (line.rfind(start, 0) == 0) lines.push_back(line);
    EXPECT_EQ(status, 0) << output;
    // x at 0.25 lies halfway from 0 to 10; x at 7 is clamped to the last point; the bezier channel
    // without handles runs along the diagonal; the script's channel is halfway from 10 to 30.
    EXPECT_EQ(lines, (std::vector<std::string>{"package 5 4 0.50", "script 20 1", "destroyed 0"})) << output;
}

} // namespace
