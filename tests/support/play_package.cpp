#include "play_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "external_tools.h"
#include "game/program_entry.h"
#include "package_fixture.h"
#include "packbuilder/source.h"

int PlayPackage(const std::string& fixture, std::string* output) {
    ScratchDir folder;
    std::ifstream file(SourcePath("tests/packages/" + fixture));
    EXPECT_TRUE(file.is_open()) << "cannot read " << SourcePath("tests/packages/" + fixture);
    std::stringstream source;
    source << file.rdbuf();
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source.str());
    EXPECT_TRUE(built.Ok()) << built.error;
    const std::string path = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    return RunInChildProcessWithOutput(
        [&] {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("XDG_DATA_HOME", folder.Path().c_str(), 1); // saves stay in the scratch folder
            std::string program = "kestle", game = "-game", package = path;
            char* argv[] = {program.data(), game.data(), package.data()};
            std::exit(Kestle_Main(3, argv));
        },
        output);
}
