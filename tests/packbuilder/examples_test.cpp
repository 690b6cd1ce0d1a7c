#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/program_run.h"

// The example packages of the how-tos (docs/), built as the pages say, with `kestle-pack`, and
// played with `kestle` to their own end: each prints what its page says it prints.

namespace {

// Builds the source into the folder's data.win with the kestle-pack program, as a user does; what
// the builder printed on standard error (its warnings) in `warnings`.
bool BuildWithPack(const std::string& source, const ScratchDir& folder, std::string* warnings) {
    ProgramRun pack;
    pack.program = "kestle-pack";
    pack.arguments = {source, "-o", folder.Path() + "/data.win"};
    const ProgramResult built = RunKestle(pack);
    *warnings = built.errors;
    return built.exitCode == 0;
}

// Plays the folder's data.win with the arguments after "-game PACKAGE".
ProgramResult Play(const ScratchDir& folder, const std::vector<std::string>& arguments = {}) {
    ProgramRun run;
    run.arguments = {"-game", folder.Path() + "/data.win"};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.environment = {"XDG_DATA_HOME=" + folder.Path()};
    return RunKestle(run);
}

// Where each of the lines is found in the text, in order; a failure names the first one missing.
::testing::AssertionResult HasLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line + "\n", at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in order in\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Each example builds without a warning and plays to its end, printing its page's lines.
TEST(Examples, EachBuildsWithoutAWarningAndPlaysToItsEnd) {
    const struct {
        const char* source;
        std::vector<std::string> lines; // on standard output, in this order
    } cases[] = {
        {"examples/physics/physics.kpk",
         {"the ball meets the floor", "the debug drawing fills the floor with red 128 green 230 blue 128",
          "the box rests at x 100, y 184"}},
        {"examples/rollback/rollback.kpk",
         {"Pushing 'right' with keycode '39' to input definition, size 1 bits.",
          "Pushing 'left' with keycode '37' to input definition, size 2 bits.", "Starting in local synctest mode",
          "Game is running! You are player 0.", "Creating 2 player objects in room.", "player 0 joins",
          "player 1 joins", "frame 180: every frame simulated again matched"}},
        {"examples/sprites/sprites.kpk",
         {"the hero plays wave", "hero's body at 80 120: red 0 green 255 blue 0",
          "badge's square at 228 108: red 253 green 0 blue 0", "badge's triangle at 240 116: red 1 green 0 blue 253"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ScratchDir folder;
        std::string warnings;
        ASSERT_TRUE(BuildWithPack(SourcePath(c.source), folder, &warnings)) << warnings;
        EXPECT_EQ(warnings, "");
        const ProgramResult played = Play(folder);
        EXPECT_EQ(played.exitCode, 0) << played.errors;
        EXPECT_TRUE(HasLinesInOrder(played.output, c.lines));
        EXPECT_EQ(played.errors.find("Checksum for frame"), std::string::npos) << played.errors;
    }
}

// The rollback page's broken step, which reads and changes a global variable the saved state does
// not hold: the sync test's second simulation of frame 2 differs from the first, and the report
// names the frame, both checksums and each field that differs with both values; the game's last
// line counts the frames that differed (2, 3 and 4) and does not say that every frame matched.
TEST(Examples, TheRollbackPagesDesyncIsReported) {
    std::string source = ::ReadSource("examples/rollback/rollback.kpk");
    const auto replace = [&source](const std::string& from, const std::string& to) {
        const size_t at = source.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        source.replace(at, from.size(), to);
    };
    replace("code vtl_GlobalScript_start {\n", "code vtl_GlobalScript_start {\n    push.i.e 0\n    conv.i.v\n"
                                               "    pop.v.v global.steps\n");
    replace("    pop.v.v self.x\n    exit\n}\n\ncode player_draw",
            "    pop.v.v self.x\n    push.v global.steps\n    push.i.e 1\n    add.i.v\n    pop.v.v global.steps\n"
            "    push.v self.x\n    push.v global.steps\n    add.v.v\n    pop.v.v self.x\n    exit\n}\n\ncode player_draw");
    replace("    push.i 180\n", "    push.i 4\n"); // a short game: every frame now prints a report
    ScratchDir folder;
    std::string warnings;
    ASSERT_TRUE(BuildWithPack(folder.Write("rollback.kpk", source), folder, &warnings)) << warnings;
    const ProgramResult played = Play(folder);
    EXPECT_EQ(played.exitCode, 0) << played.errors;
    EXPECT_TRUE(HasLinesInOrder(played.output, {"============= Diff =============", "Diff at byte position 78",
                                                "Instance 0 (obj_player) diff in i_x: 84.000000 86.000000"}));
    EXPECT_NE(played.output.find("Instance 1 (obj_player) diff in i_x: "), std::string::npos);
    EXPECT_NE(played.errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << played.errors;
    EXPECT_NE(played.output.find("\nframe 4: 3 of the frames simulated again did not match\n"), std::string::npos)
        << played.output;
    EXPECT_EQ(played.output.find("every frame simulated again matched"), std::string::npos) << played.output;
}
