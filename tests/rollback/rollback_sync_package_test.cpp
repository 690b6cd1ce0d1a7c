#include <gtest/gtest.h>

#include <string>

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

} // namespace
