#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// What the game printed with show_debug_message: every line that begins "@ ", without the mark.
std::vector<std::string> Marked(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("@ ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
}

// A world set up from scripts in a persistent room, every world error caught in a room without a
// world, the world kept when the room is entered again, and game_save refused while a live room
// has a world.
TEST(PhysicsWorldPackage, WorldsAreSetUpRefusedWithoutARoomWorldAndKeptByAPersistentRoom) {
    std::string output;
    EXPECT_EQ(PlayPackage("physics_world.kpk", &output), 0) << output;
    EXPECT_EQ(Marked(output), (std::vector<std::string>{"fixture 1", "world set", "caught 6", "world kept", "caught 7"}))
        << output;
}

} // namespace
