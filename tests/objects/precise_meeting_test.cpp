#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/program_entry.h"
#include "packbuilder/source.h"
#include "support/child_process.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// Two instances with precise masks close in on each other (tests/packages/precise_meeting.kpk):
// their boxes overlap from step 33, their solid pixels from step 39, and the collision events of
// both run first in step 39. The package is played in a child process as `kestle -game PACKAGE`.
TEST(CollisionPackage, PreciseMasksMeetWhenTheirSolidPixelsDoNotWhenTheirBoxesDo) {
    std::ifstream file(SourcePath("tests/packages/precise_meeting.kpk"));
    std::stringstream source;
    source << file.rdbuf();
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source.str());
    ASSERT_TRUE(built.Ok()) << built.error;
    ScratchDir folder;
    const std::string path = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    std::string output;
    const int status = RunInChildProcessWithOutput(
        [&] {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
            std::string program = "kestle", game = "-game", package = path;
            char* argv[] = {program.data(), game.data(), package.data()};
            std::exit(Kestle_Main(3, argv));
        },
        &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("left", 0) == 0 || line.rfind("right", 0) == 0 || line == "timeout") lines.push_back(line);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(lines, (std::vector<std::string>{"left hit 39", "right hit 39"})) << output;
}

} // namespace
