#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/page_blocks.h"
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

namespace {

// The guide's section, its sections of source (blocks without a language word) and its commands.
struct Guide {
    std::string text = PageSection(::ReadSource("tools/packbuilder/README.md"), "## A first game");
    std::vector<std::string> sources;
    std::vector<std::string> commands;

    std::vector<std::string> setup; // the first block of commands: the programs and the folder

    Guide() {
        for (const PageBlock& block : PageBlocks(text)) {
            if (block.language.empty()) sources.push_back(BlockText(block));
            if (block.language != "sh") continue;
            if (setup.empty()) setup = block.lines;
            for (const std::string& line : block.lines) commands.push_back(line);
        }
    }
    // The setup's commands but `make run` (the test's build tree has the programs already), as
    // one shell command.
    std::string Setup() const {
        std::string shell;
        for (const std::string& line : setup) {
            if (line.rfind("make ", 0) == 0) continue;
            std::string command = line.substr(0, line.find("  #"));
            command.erase(command.find_last_not_of(' ') + 1);
            shell += (shell.empty() ? "" : " && ") + command;
        }
        return shell;
    }
    // The text in backticks that follows `lead` in the prose.
    std::string Quoted(const std::string& lead) const {
        const size_t at = text.find(lead + "`");
        if (at == std::string::npos) return "";
        const size_t start = at + lead.size() + 1;
        return text.substr(start, text.find('`', start) - start);
    }
    // The text in backticks that `trail` follows in the prose.
    std::string QuotedBefore(const std::string& trail) const {
        const size_t end = text.find("`" + trail);
        if (end == std::string::npos) return "";
        const size_t start = text.rfind('`', end - 1) + 1;
        return text.substr(start, end - start);
    }
    // The command that starts with `program`, as the page writes it.
    std::string Command(const std::string& program) const {
        for (const std::string& line : commands)
            if (line.rfind(program + " ", 0) == 0) return line;
        return "";
    }
};

// Inserts the line into the block of the source that starts with `header`, before its closing brace.
void AddToBlock(std::string* source, const std::string& header, const std::string& line) {
    const size_t start = source->find(header + " {\n");
    ASSERT_NE(start, std::string::npos) << header;
    const size_t end = source->find("\n}\n", start);
    ASSERT_NE(end, std::string::npos) << header;
    source->insert(end + 1, "    " + line + "\n");
}

// The lines of a source without comments and blanks, sorted: what it says, whatever the order of
// its sections and of the lines within one.
std::vector<std::string> Content(const std::string& source) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < source.size();) {
        const size_t end = source.find('\n', at);
        std::string line = source.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? source.size() : end + 1;
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Each step of the guide, built from the page's own sections with the page's own commands, builds
// without a warning and plays; a watcher the test adds to a copy, placed after every other
// instance, reads what the step gave the game and ends it. The commands run as a reader runs them:
// the setup's from the top of a clone (whose build/release/ is this build's programs), with a home
// folder of the test's own, then the picture, the sound and the build in the folder it made. The
// four steps together say what examples/first/game.kpk says.
TEST(GuideExample, EachStepBuildsFromTheGuidesOwnTextAndPlays) {
    const Guide guide;
    ASSERT_EQ(guide.sources.size(), 4u) << guide.text;
    // A clone's top whose build/release/ holds this build's programs, and a home of the test's own.
    ScratchDir top, home;
    RunTool("mkdir -p '" + top.Path() + "/build' && ln -s '" + BinaryPath("") + "' '" + top.Path() + "/build/release'");
    const std::string setup = guide.Setup();
    ASSERT_EQ(setup, "export PATH=\"$PWD/build/release:$PATH\" && mkdir -p ~/first && cd ~/first");
    // Each command as the reader types it, after the setup in the same shell.
    const auto shell = [&](const std::string& command) {
        return RunTool("cd '" + top.Path() + "' && HOME='" + home.Path() + "' && " + setup + " && " + command +
                       " 2>&1; echo \"exit $?\"");
    };
    ASSERT_EQ(shell(guide.Command("convert") + " && " + guide.Command("sox")), "exit 0\n");
    const std::string folder = home.Path() + "/first";
    const std::string build = guide.Command("kestle-pack");
    ASSERT_EQ(build, "kestle-pack game.kpk -o data.win && kestle -game data.win");
    const std::string instanceLine = guide.Quoted("and in the room the line ");
    const std::string createLine = guide.QuotedBefore(" in the object.");
    ASSERT_EQ(instanceLine, "instance 160 120 obj_player 100001");
    ASSERT_EQ(createLine, "event create player_create");

    const struct {
        const char* watch; // the watcher's step code at its tenth step, before it ends the game
        std::vector<std::string> lines;
    } steps[] = {
        {" push.v builtin.room_width\n call show_debug_message 1\n popz.v\n"
         " push.v builtin.background_colour\n call show_debug_message 1\n popz.v\n",
         {"320", "4202512"}},
        {" push.i.e spr_player\n conv.i.v\n call sprite_get_width 1\n call show_debug_message 1\n popz.v\n", {"16"}},
        {" push.v 0.x\n call show_debug_message 1\n popz.v\n", {"178"}},
        {" push.i.e snd_beep\n conv.i.v\n call audio_exists 1\n call show_debug_message 1\n popz.v\n"
         " push.v 0.x\n call show_debug_message 1\n popz.v\n",
         {"1", "178"}},
    };
    std::string game;
    for (size_t step = 0; step < guide.sources.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        game += (step == 0 ? "" : "\n") + guide.sources[step];
        if (step == 2) AddToBlock(&game, "room rm_main", instanceLine);
        if (step == 3) AddToBlock(&game, "object obj_player", createLine);
        home.Write("first/game.kpk", game);
        EXPECT_EQ(shell(build.substr(0, build.find(" && "))), "exit 0\n");

        // The watcher presses the right arrow in each of its steps (the player, stepped first,
        // moves in the next nine) and reads the step's facts at its tenth.
        std::string watched = game;
        AddToBlock(&watched, "room rm_main", "instance 0 0 obj_watch 100002");
        watched += "code watch_create {\n push.i.e 0\n conv.i.v\n pop.v.v self.steps\n exit\n}\n"
                   "code watch_step {\n push.i.e vk_right\n conv.i.v\n call keyboard_key_press 1\n popz.v\n"
                   " push.v self.steps\n push.i.e 1\n add.i.v\n pop.v.v self.steps\n"
                   " push.v self.steps\n push.i.e 10\n conv.i.v\n set.v.v lt\n bt done\n" +
                   std::string(steps[step].watch) +
                   " call game_end 0\n popz.v\ndone:\n exit\n}\n"
                   "object obj_watch {\n event create watch_create\n event step watch_step\n}\n";
        home.Write("first/watched.kpk", watched);
        ProgramRun pack;
        pack.program = "kestle-pack";
        pack.arguments = {folder + "/watched.kpk", "-o", folder + "/watched.win"};
        ASSERT_EQ(RunKestle(pack).exitCode, 0);
        ProgramRun run;
        run.arguments = {"-game", folder + "/watched.win"};
        const ProgramResult played = RunKestle(run);
        EXPECT_EQ(played.exitCode, 0) << played.errors;
        size_t at = 0;
        for (const std::string& line : steps[step].lines) {
            at = played.output.find("\n" + line + "\n", at);
            ASSERT_NE(at, std::string::npos) << line << " in\n" << played.output;
            at += line.size() + 1;
        }
    }
    EXPECT_EQ(Content(game), Content(::ReadSource("examples/first/game.kpk")));
}
