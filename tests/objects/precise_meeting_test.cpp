#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// The lines of a played package's output that the meeting packages print.
std::vector<std::string> MeetingLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const char* start : {"left", "right", "boxes", "meeting", "timeout"})
            if (line.rfind(start, 0) == 0) {
                lines.push_back(line);
                break;
            }
    return lines;
}

// Two instances with precise masks close in on each other (tests/packages/precise_meeting.kpk):
// their boxes overlap from step 33, their solid pixels from step 39, and the collision events of
// both run first in step 39. The package is played in a child process as `kestle -game PACKAGE`.
TEST(CollisionPackage, PreciseMasksMeetWhenTheirSolidPixelsDoNotWhenTheirBoxesDo) {
    std::string output;
    const int status = PlayPackage("precise_meeting.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(MeetingLines(output), (std::vector<std::string>{"left hit 39", "right hit 39"})) << output;
}

// The same meeting with a precise vector sprite (tests/packages/vector_meeting.kpk), whose masks
// come from its vector block and whose box from the block's bounds: the boxes overlap from step 32,
// yet neither the collision events nor place_meeting find the other before the solid columns touch.
TEST(CollisionPackage, PreciseVectorSpritesMeetByTheirBlocksMasks) {
    std::string output;
    const int status = PlayPackage("vector_meeting.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(MeetingLines(output), (std::vector<std::string>{"boxes 32", "left hit 39", "right hit 39", "meeting 39"}))
        << output;
}

} // namespace
