#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/play_package.h"

// tests/packages/rollback_sync.kpk played as a game: a two-player sync test started from its
// scripts, every frame simulated again and compared, ended by game_end() at frame 600.

namespace {

constexpr const char* kRollbackSync = "tests/packages/rollback_sync.kpk";

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The fixture (or `text`) with one piece of its code replaced.
std::string Changed(const std::string& from, const std::string& to, std::string text = ReadSource(kRollbackSync)) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

int Play(const std::string& sourceText, std::string* output) {
    PlayRun run;
    run.source = kRollbackSync;
    run.sourceText = sourceText;
    return PlayPackage(run, output);
}

// A deterministic game re-simulates to the same state on all its 600 frames, though its Draw
// event reseeds and draws random numbers: the rollback start event reaches the scripts, the player
// objects are made, the first state's summary is printed once between dashed lines, and the game
// ends itself.
TEST(RollbackSyncPackage, ASyncTestRunsSixHundredFramesWithoutAMismatch) {
    std::string output;
    ASSERT_EQ(Play(ReadSource(kRollbackSync), &output), 0) << output;
    EXPECT_NE(output.find("Starting in local synctest mode\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Game is running! You are player 0.\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Creating 2 player objects in room.\n@ player 0\n@ player 1\n"), std::string::npos) << output;
    const size_t start = output.find("@ start {");
    ASSERT_NE(start, std::string::npos) << output;
    const std::string startLine = output.substr(start, output.find('\n', start) - start);
    EXPECT_NE(startLine.find("first_start : 1"), std::string::npos) << startLine;
    EXPECT_NE(startLine.find("num_players : 2"), std::string::npos) << startLine;
    EXPECT_EQ(CountOf(output, "** state summary **"), 1) << output;
    EXPECT_NE(output.find("--------------------------\n** state summary **\ncurrent frame: 0\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Success sync_on_frame: 600, change room to -100.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Checksum for frame"), std::string::npos) << output;
    EXPECT_EQ(output.find(" diff in "), std::string::npos) << output;
}

// The "@ frames C F" lines a played game printed: its rollback_current_frame and
// rollback_confirmed_frame, in order.
std::vector<std::string> FrameLines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t at = output.find("@ frames "); at != std::string::npos; at = output.find("@ frames ", at + 1))
        lines.push_back(output.substr(at + 9, output.find('\n', at) - at - 9));
    return lines;
}

// The frame variables as every simulated frame reads them (the re-simulations of the sync test
// included), and after rollback_leave_game at frame 3 ended the session: the frame being simulated
// and the session's confirmed frame, the sync test's being its frame count and the one-player
// session's the frame it last played; once the session is gone, 0 and -1.
TEST(RollbackSyncPackage, TheFrameVariablesReadTheSessionAndGoBackWhenTheGameLeaves) {
    // Each step prints both variables; at frame 3 the game leaves, and the first step after it
    // ends the game. The player objects read their input only while the session runs.
    const std::string step = "code vtl_Object_obj_control_Step_0 {\n"
                             "    push.s \"@ frames \"\n    conv.s.v\n"
                             "    push.v builtin.rollback_current_frame\n    call string 1\n    add.v.v\n"
                             "    push.s \" \"\n    conv.s.v\n    add.v.v\n"
                             "    push.v builtin.rollback_confirmed_frame\n    call string 1\n    add.v.v\n"
                             "    call show_debug_message 1\n    popz.v\n"
                             "    push.v global.outside\n    push.i.e 1\n    conv.i.v\n    set.v.v eq\n    bf playing\n"
                             "    call game_end 0\n    popz.v\n    exit\n"
                             "playing:\n"
                             "    push.v builtin.rollback_current_frame\n    push.i 3\n    set.i.v eq\n    bf done\n"
                             "    call rollback_leave_game 0\n    popz.v\n"
                             "    push.i.e 1\n    pop.v.i global.outside\n"
                             "done:\n    exit\n}\n";
    std::string source = ReadSource(kRollbackSync);
    const size_t from = source.find("code vtl_Object_obj_control_Step_0 {");
    ASSERT_NE(from, std::string::npos);
    source.replace(from, source.find("}\n", from) + 2 - from, step);
    source = Changed("code vtl_Object_obj_player_Step_0 {\n",
                     "code vtl_Object_obj_player_Step_0 {\n    push.v builtin.rollback_game_running\n    conv.v.b\n    bf idle\n", source);
    source = Changed("    pop.v.v self.x\n    exit\n", "    pop.v.v self.x\nidle:\n    exit\n", source);
    const std::string onePlayer = Changed("    push.i.e 2\n    conv.i.v\n    call rollback_create_game 1\n",
                                          "    push.i.e 0\n    conv.i.v\n    push.i.e 1\n    conv.i.v\n"
                                          "    call rollback_create_game 2\n",
                                          source);
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"a two-player sync test", source, {"0 0", "1 1", "1 1", "2 2", "2 2", "3 3", "0 -1"}},
        {"a one-player session", onePlayer, {"0 -1", "1 0", "2 1", "3 2", "0 -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        ASSERT_EQ(Play(c.source, &output), 0) << output;
        EXPECT_NE(output.find("Resetting the game state\n"), std::string::npos) << output;
        EXPECT_EQ(FrameLines(output), c.frames) << output;
    }
}

// A step that draws on state outside the saved game (a global counter) re-simulates to another
// state: the mismatch is reported and the diff names the field and both values (60 frames do).
TEST(RollbackSyncPackage, StateOutsideTheSavedGameIsReported) {
    std::string output;
    const std::string shorter = Changed("    push.i 600\n", "    push.i 60\n");
    ASSERT_EQ(Play(Changed("    pop.v.v self.x\n", "    push.v global.outside\n    push.i.e 1\n    add.i.v\n"
                                                   "    pop.v.v global.outside\n    push.v global.outside\n"
                                                   "    add.v.v\n    pop.v.v self.x\n",
                           shorter),
                   &output),
              0)
        << output;
    EXPECT_NE(output.find("Checksum for frame"), std::string::npos) << output.substr(0, 4000);
    EXPECT_NE(output.find("Instance 0 (obj_player) diff in i_x: "), std::string::npos) << output.substr(0, 4000);
}

// Managed instances cannot be made while drawing: the game stops at the error.
TEST(RollbackSyncPackage, AManagedInstanceMadeInADrawEventIsAnError) {
    std::string output;
    EXPECT_NE(Play(Changed("    push.i.e 5\n    conv.i.v\n    call random_set_seed 1\n",
                           "    push.i.e 1\n    conv.i.v\n    push.i.e 0\n    conv.i.v\n    push.i.e 0\n"
                           "    conv.i.v\n    push.i.e 0\n    conv.i.v\n    call instance_create_depth 4\n"
                           "    popz.v\n    push.i.e 5\n    conv.i.v\n    call random_set_seed 1\n"),
                   &output),
              0)
        << output;
    EXPECT_NE(output.find("Unable to create managed object during draw or destroy event and before the rollback start "
                          "event."),
              std::string::npos)
        << output;
}

// The resident size of every frame a played game logged (KESTLE_FRAME_LOG's lines: frame, work,
// collector time, resident kilobytes), by frame from 1.
std::vector<long> ResidentByFrame(const std::string& log) {
    std::vector<long> resident;
    std::istringstream lines(log);
    long frame = 0, work = 0, collector = 0, kilobytes = 0;
    while (lines >> frame >> work >> collector >> kilobytes) resident.push_back(kilobytes);
    return resident;
}

// Each player object holds a chain of 10,000 nested arrays and a list of 10,000 structs that never
// change (tests/packages/rollback_deep_state.kpk), and the sync test saves, loads and simulates
// every frame again. A load keeps the live state that the saved one still holds however deep it
// nests, so the game's resident size, once the ring of saved states has filled (by frame 30),
// stays where it is to the end; a load that made deep state anew each frame left the garbage of
// 40,000 objects a frame, and the game grew by megabytes a frame. The highest is bounded too: the
// state's ten saved copies and what a save and a load keep cost some 25 MB over the first frame
// (which already holds the state).
TEST(RollbackSyncPackage, DeepAndLongStateLeavesTheResidentSizeFlat) {
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/rollback_deep_state.kpk";
    run.folder = &folder;
    run.environment = MeasuredMemoryEnvironment();
    run.environment.push_back("KESTLE_FRAME_LOG=" + folder.Path() + "/frames.txt");
    PlayedPackage game(run);
    ASSERT_EQ(game.Wait(), 0) << game.Output().substr(0, 3000);
    const std::string output = game.Output();
    EXPECT_EQ(CountOf(output, "@ made 10000\n"), 2) << output.substr(0, 3000);
    EXPECT_EQ(output.find("Checksum for frame"), std::string::npos) << output.substr(0, 3000);
    // (The frames' own figures: the process's peak as its parent reads it holds the parent's too,
    // whose memory the started process shared until it ran the program.)
    const std::vector<long> resident = ResidentByFrame(folder.Read("frames.txt"));
    ASSERT_GE(resident.size(), 150u);
    const long highest = *std::max_element(resident.begin() + 29, resident.end());
    EXPECT_LT(highest - resident[29], 16 * 1024) << "frame 30: " << resident[29] << " KB, highest after: " << highest;
    const long peak = *std::max_element(resident.begin(), resident.end());
    EXPECT_LT(peak - resident[0], 128 * 1024) << "first frame: " << resident[0] << " KB, peak: " << peak;
}

} // namespace
