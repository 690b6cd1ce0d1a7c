#include <gtest/gtest.h>

#include <box2d/b2_common.h>

#include <cmath>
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

// The numbers after a line's first word ("box n 0 -1 p 2 ..." gives 0, -1, 2, ...), words skipped.
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> numbers;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') numbers.push_back(value);
    }
    return numbers;
}

// Bodies made from the objects' physics blocks: a box falls onto a static floor and rests on it,
// and the last contact reads the same in both instances' collision events: a unit normal along
// y, two points on the floor's top edge (y 200, x from 100 to 116). Objects without a collision
// event between them pass through each other; an object with one with itself collides with
// itself. A carried persistent instance and a persistent room's instances get their bodies again
// in the room they enter.
TEST(PhysicsBodiesPackage, BoxesFromObjectsRestCollideAndPassThroughByTheirEventsAndComeBackWithRooms) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_bodies.kpk", &output), 0) << output;
    const std::vector<std::string> lines = Marked(output);
    ASSERT_EQ(lines.size(), 8u) << output;
    ASSERT_EQ(lines[0].rfind("box n ", 0), 0u) << output;
    ASSERT_EQ(lines[1].rfind("floor n ", 0), 0u) << output;
    EXPECT_EQ(lines[0].substr(3), lines[1].substr(5)) << "both events read one contact";
    const std::vector<double> contact = Numbers(lines[0]);
    ASSERT_EQ(contact.size(), 7u) << lines[0];
    // Pixels: the skins of the two polygons and the solver's slop at a scale of 0.1.
    const double skin = (b2_polygonRadius + b2_linearSlop) / 0.1;
    EXPECT_EQ(contact[0], 0.0);
    EXPECT_EQ(std::fabs(contact[1]), 1.0);
    EXPECT_EQ(contact[2], 2.0);
    for (size_t i = 3; i < 7; i += 2) {
        EXPECT_GE(contact[i], 100.0 - skin);
        EXPECT_LE(contact[i], 116.0 + skin);
        EXPECT_NEAR(contact[i + 1], 200.0, skin);
    }
    EXPECT_NE(contact[3], contact[5]) << "the two corners";
    const std::vector<double> hits = Numbers(lines[2]);
    ASSERT_EQ(lines[2].rfind("self hits ", 0), 0u) << output;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GT(hits[0], 0.0);
    // Resting: the floor's top less the box's height, the skins apart less the slop (2 decimals
    // printed).
    ASSERT_EQ(lines[3].rfind("box y ", 0), 0u) << output;
    const double resting = 200.0 - 16.0 - (2.0 * b2_polygonRadius - b2_linearSlop) / 0.1;
    EXPECT_NEAR(Numbers(lines[3]).at(0), resting, b2_linearSlop / 0.1 + 0.005);
    EXPECT_EQ(lines[4], "ghost x 40");
    EXPECT_EQ(lines[5], "ghost x 44");
    EXPECT_EQ(lines[6], "carried 1");
    ASSERT_EQ(lines[7].rfind("box back 1 ", 0), 0u) << output;
    EXPECT_NEAR(Numbers(lines[7]).at(1), resting, b2_linearSlop / 0.1 + 0.005);
}

} // namespace

// Water particles dropped into an open box of static bodies: after 300 frames none is lost or
// outside the box, the block has spread into a lower layer at rest, and a box dropped onto the
// water rests higher than the same box dropped into the empty box beside it.
TEST(PhysicsWaterPackage, WaterSettlesInAnOpenBoxAndHoldsUpABox) {
    std::string output;
    ASSERT_EQ(PlayPackage("physics_water.kpk", &output), 0) << output;
    const std::vector<std::string> lines = Marked(output);
    ASSERT_EQ(lines.size(), 4u) << output;
    ASSERT_EQ(lines[0].rfind("start ", 0), 0u) << output;
    ASSERT_EQ(lines[1].rfind("settled ", 0), 0u) << output;
    // count, inside, lowest y, highest y, mean speed (pixels a second)
    const std::vector<double> start = Numbers(lines[0]);
    const std::vector<double> settled = Numbers(lines[1]);
    ASSERT_EQ(start.size(), 5u) << lines[0];
    ASSERT_EQ(settled.size(), 5u) << lines[1];
    EXPECT_GT(start[0], 100);
    EXPECT_EQ(settled[0], start[0]) << "no particle lost";
    EXPECT_EQ(settled[1], 1) << "every particle inside the box";
    EXPECT_LT(settled[3] - settled[2], start[3] - start[2]) << "a lower layer";
    EXPECT_GT(settled[2], 150) << "resting on the floor";
    EXPECT_LT(settled[4], 10) << "at rest: under 1 m/s";
    double onWater = 0, onFloor = 0;
    for (size_t i = 2; i < 4; ++i) {
        ASSERT_EQ(lines[i].rfind("box ", 0), 0u) << output;
        const std::vector<double> box = Numbers(lines[i]);
        ASSERT_EQ(box.size(), 2u) << lines[i];
        (box[0] < 250 ? onWater : onFloor) = box[1];
    }
    EXPECT_GT(onFloor, 175) << "the bare box's floor is at 200";
    EXPECT_LT(onWater, onFloor - 5);
}
