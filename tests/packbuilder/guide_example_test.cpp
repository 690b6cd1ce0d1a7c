#include <gtest/gtest.h>

#include <string>

#include "packbuilder/source.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/program_run.h"

// The game tools/packbuilder/README.md builds step by step (examples/first/game.kpk) builds from
// its source, the picture and the sound its comment says to make, and plays: its square moves
// right while the right arrow is down, and its beep is playing once it is created.

TEST(GuideExample, TheFirstGameBuildsFromItsFilesAndPlays) {
    std::string game = ::ReadSource("examples/first/game.kpk");
    ASSERT_FALSE(game.empty());
    ScratchDir folder;
    RunTool("cd '" + folder.Path() + "' && convert -size 16x16 xc:gold PNG32:player.png && "
            "sox -n -r 22050 -c 1 -b 16 beep.wav synth 0.2 sine 880");

    // A watcher placed after the player prints whether the beep plays as it is created, presses
    // the right arrow in each of its steps (the player, stepped first, moves in the next nine) and
    // after ten prints where the player stands, then ends the game.
    const std::string player = "    instance 160 120 obj_player 100001\n";
    const size_t at = game.find(player);
    ASSERT_NE(at, std::string::npos);
    game.insert(at + player.size(), "    instance 0 0 obj_watch 100002\n");
    game += "code watch_create {\n"
            " push.i.e snd_beep\n conv.i.v\n call audio_is_playing 1\n call show_debug_message 1\n popz.v\n"
            " push.i.e 0\n conv.i.v\n pop.v.v self.steps\n exit\n}\n"
            "code watch_step {\n"
            " push.i.e vk_right\n conv.i.v\n call keyboard_key_press 1\n popz.v\n"
            " push.v self.steps\n push.i.e 1\n add.i.v\n pop.v.v self.steps\n"
            " push.v self.steps\n push.i.e 10\n conv.i.v\n set.v.v lt\n bt done\n"
            // obj_player is object 0.
            " push.v 0.x\n call show_debug_message 1\n popz.v\n"
            " call game_end 0\n popz.v\ndone:\n exit\n}\n"
            "object obj_watch {\n event create watch_create\n event step watch_step\n}\n";
    const std::string source = folder.Write("game.kpk", game);
    packbuilder::BuildResult built = packbuilder::BuildFromFile(source);
    ASSERT_TRUE(built.Ok()) << built.error;
    EXPECT_TRUE(built.warnings.empty()) << built.warnings.front();

    const std::string package = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    ProgramRun run;
    run.arguments = {"-game", package}; // under the offscreen video driver
    const ProgramResult played = RunKestle(run);
    EXPECT_EQ(played.exitCode, 0) << played.errors;
    const size_t playing = played.output.find("\n1\n");
    EXPECT_NE(playing, std::string::npos) << played.output;
    EXPECT_NE(played.output.find("\n178\n", playing), std::string::npos) << played.output;
}
