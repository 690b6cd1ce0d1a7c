#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace skeleton_play_package {

// The lines a played package printed that start with one of the words.
std::vector<std::string> LinesStarting(const std::string& output, std::initializer_list<const char*> words) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const char* word : words)
            if (line.rfind(word, 0) == 0) {
                lines.push_back(line);
                break;
            }
    return lines;
}

// tests/packages/skeleton_play.kpk played with frames: a skeleton instance walking left at one
// pixel a step towards a solid 4 x 4 block at x 30 to 33.
//
// The skeleton's posed box reaches from its x to x + 24, but only its square polygon (x + 20 to
// x + 24) can meet the block. A rectangle query without precision over the block finds the box
// from x = 32 on (at x = 33 the overlap rounds to no pixel). The polygons meet the block's pixels
// only once a column of them lies in the square (its edges count as inside): the block's last
// column, 33, is on the square's left edge at x = 13, nineteen steps after the boxes met. The
// collision event and place_meeting both find it first there, and nothing earlier.
//
// The walk animation lasts 30 frames and keys "step", "step" and "land" at 15, 22.5 and 26.25:
// drawn for 70 steps, each key passes twice, in order. draw_skeleton from an instance whose sprite
// is the drawn sprite moves its state to the named animation and skin.
TEST(SkeletonPlayPackage, AnimationEventsCollisionsAndANamedDraw) {
    PlayRun run;
    run.source = "tests/packages/skeleton_play.kpk";
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_EQ(output.find("Spine Error Detected"), std::string::npos) << output;

    EXPECT_EQ(LinesStarting(output, {"box", "hit", "meet"}), (std::vector<std::string>{"box 32", "hit 13", "meet 13"}))
        << output;
    const std::vector<std::string> events = LinesStarting(output, {"event"});
    const std::vector<std::string> keys = {"event step", "event step", "event land"};
    ASSERT_GE(events.size(), 6u) << output;
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], keys[i % 3]) << "key " << i;
    EXPECT_EQ(LinesStarting(output, {"before", "after"}),
              (std::vector<std::string>{"before walk default", "after run red"}))
        << output;
}

// tests/packages/skeleton_pose_code.kpk played with frames: the code the draw's poses run changes
// the drawn instance's sprite, destroys it, deletes its sprite, or sets another animation. Each
// happens once, nothing the poses read afterwards was freed (the sanitizer builds would end the
// game), the instance whose animation was set shows it, and the game goes on to its own end.
TEST(SkeletonPlayPackage, CodeRunByTheDrawsPoseMayLetGoOfTheSkeleton) {
    PlayRun run;
    run.source = "tests/packages/skeleton_pose_code.kpk";
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    // Each once, in whichever order the draw reaches the instances.
    std::vector<std::string> lines = LinesStarting(output, {"swapped", "destroyed", "deleted", "changed"});
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"changed to run", "deleted while posed", "destroyed while posed",
                                               "swapped while posed"}))
        << output;
}

} // namespace skeleton_play_package
