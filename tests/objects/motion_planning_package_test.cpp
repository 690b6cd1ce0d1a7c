#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// A script plans round a column of walls (tests/packages/motion_planning.kpk): the grid's route
// goes round them, straight steps stop before them, and the planners answer as numbers. The
// package is played in a child process as `kestle -game PACKAGE`.
TEST(MotionPlanningPackage, AScriptPlansRoundAColumnOfWalls) {
    std::string output;
    const int status = PlayPackage("motion_planning.kpk", &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("grid", 0) == 0 || line.rfind("linear", 0) == 0 || line.rfind("step", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(lines, (std::vector<std::string>{"grid 1 20", "linear 0 13 8", "step 0 12"})) << output;
}

} // namespace
