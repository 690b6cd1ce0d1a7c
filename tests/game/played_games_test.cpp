#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

using PrintedLines = std::vector<std::string>;

// A package under tests/packages/ played as `kestle -game PACKAGE` does, and what its code printed
// with show_debug_message: every line that begins "@ ", without the mark.
struct PlayedGame {
    const char* package;
    PrintedLines printed;
};

// Named by its package in test listings.
void PrintTo(const PlayedGame& game, std::ostream* out) { *out << game.package; }

PrintedLines Marked(const std::string& output) {
    PrintedLines lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("@ ", 0) == 0) lines.push_back(line.substr(2));
    return lines;
}

const PlayedGame kGames[] = {
    // A load gives back what the game saved: an opened door and a hidden pickup stay so, a global
    // numbered after instance variables comes back, and the first queries see the saved places.
    {"save_restores.kpk",
     {"door solid 0", "pickup visible 0", "late global 42", "door where it was saved 100002",
      "door where it was moved -4", "place_free at the door 1"}},
    // A persistent instance whose Create event leaves the first room receives Game Start in the
    // room it arrives in, before that room's Room Start.
    {"game_start_switch.kpk",
     {"keeper create", "local create", "keeper game start", "local room start", "keeper room start"}},
    // Rooms made, copied, assigned and changed at run time: the running room keeps its settings,
    // the changed and new rooms show theirs, with their placed instances, when they start.
    {"room_builtins.kpk",
     {"room_add 5", "new room __newroom5 exists 1", "duplicate of a missing room -1", "duplicate of rm_2 6 named __newroom6",
      "viewport of view 8 [ 0,0,0,0,0 ]", "viewport of view 1 [ 1,10,20,30,40 ]", "camera of view 9 -1",
      "room_width now 320", "placed 100003 then created 100004", "room_assign Error assigning a room.",
      "mark in __newroom6 at 32,48 id 100002", "mark in __newroom5 at 8,9 id 100003", "rm_3 view camera width 200",
      "mark in rm_3 at 32,48 id 100002",
      "back in rm_0, room_width 500"}},
    // Layers move by their speeds each step, their background, sprite and tilemap elements animate,
    // and a legacy background slot scrolls once a frame and answers its resource's size.
    {"layer_motion.kpk",
     {"layer x 4", "layer y -2", "background image 2", "sprite image 0.50", "tile frame 0.07", "slot x 3",
      "slot width 16", "slot height 16", "empty slot width 0"}},
    // A depth set in one step is the instance's layer's depth in the next: off a named layer to
    // the dynamic layer at the truncated depth, from one dynamic layer to another, or, moved by
    // less than 20 alone on its layer, with the layer along.
    {"depth_changes.kpk",
     {"a depth -3", "a named layer -1", "b depth 150", "b named layer -1", "c depth 210.50", "c named layer -1"}},
    // Images advance by the image speed in their sprite's unit: 15 frames a second at 60 steps a
    // second is a quarter frame a step; 1.5 frames a step wraps with the animation-end event.
    {"image_speed.kpk",
     {"seconds 0.25", "steps 1.50", "seconds 0.50", "steps 3", "steps ended", "seconds 0.75", "steps 0.50"}},
    // Object 0 is solid and has no instance: no query finds it, a move goes the whole way, and no
    // collision event runs with it.
    {"solid_object_zero.kpk",
     {"place_free 1", "place_empty 1", "place_meeting 0", "instance_place all -4", "instance_place obj_wall -4",
      "collision_point -4", "collision_rectangle -4", "instance_position -4", "instance_number 0", "moved to 14",
      "hits 0"}},
    // An error inside a called script, 20,000 times (past the call-depth limit): captured by a
    // conversion (is_nan of an instance whose valueOf fails) and caught by try/catch. An ordinary
    // call still runs after.
    {"captured_errors.kpk", {"caught 20000", "after the loop 1"}},
};

class PlayedGames : public testing::TestWithParam<PlayedGame> {};

TEST_P(PlayedGames, PrintWhatTheirRulesSay) {
    std::string output;
    const int status = PlayPackage(GetParam().package, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(Marked(output), GetParam().printed) << output;
}

INSTANTIATE_TEST_SUITE_P(Packages, PlayedGames, testing::ValuesIn(kGames), [](const auto& info) {
    std::string name = info.param.package;
    name = name.substr(0, name.find('.'));
    std::string out;
    bool upper = true;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
});

// The engine reads names from code entries as a real package gives them: a script named with the
// script prefix answers its name without it, and an error in an object's Step event, whose entry
// name ends in the event's subtype, gives that number as its action number.
TEST(PlayedGamesNames, TheEntriesPrefixesAreReadAsAPackagesAre) {
    std::string output;
    EXPECT_NE(PlayPackage("entry_names.kpk", &output), 0) << output;
    EXPECT_NE(output.find("\ngreet\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ERROR in\naction number 0\nof  Step Event0\nfor object obj_failing:\n"), std::string::npos)
        << output;
}

} // namespace
