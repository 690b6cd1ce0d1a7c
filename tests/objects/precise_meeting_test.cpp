#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// Two instances with precise masks close in on each other (tests/packages/precise_meeting.kpk):
// their boxes overlap from step 33, their solid pixels from step 39, and the collision events of
// both run first in step 39. The package is played in a child process as `kestle -game PACKAGE`.
TEST(CollisionPackage, PreciseMasksMeetWhenTheirSolidPixelsDoNotWhenTheirBoxesDo) {
    std::string output;
    const int status = PlayPackage("precise_meeting.kpk", &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("left", 0) == 0 || line.rfind("right", 0) == 0 || line == "timeout") lines.push_back(line);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(lines, (std::vector<std::string>{"left hit 39", "right hit 39"})) << output;
}

} // namespace
