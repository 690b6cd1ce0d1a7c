#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "game/start/command_line.h"
#include "game/start/program_entry.h"
#include "packbuilder/source.h"
#include "script/calls/code_execute.h"
#include "script/vm/vm_execute.h"
#include "support/child_process.h"
#include "support/command_line_reset.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/play_package.h"
#include "support/scope_end.h"
#include "version.h"

namespace {

// Builds a package into the folder and answers its path.
std::string BuildPackage(const ScratchDir& folder, const std::string& source, const std::string& name = "data.win") {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return folder.Write(name, std::string(built.bytes.begin(), built.bytes.end()));
}

// Runs the program's entry in a child process with the arguments; answers its exit code.
int RunProgram(std::vector<std::string> arguments, std::string* output) {
    return RunInChildProcessWithOutput(
        [&] {
            std::vector<char*> argv;
            std::string program = "kestle";
            argv.push_back(program.data());
            for (std::string& argument : arguments) argv.push_back(argument.data());
            std::exit(Kestle_Main(static_cast<int>(argv.size()), argv.data()));
        },
        output);
}

const char kHello[] = "code vtl_GlobalScript_hello {\n push.s \"Hello\"\n conv.s.v\n call show_debug_message 1\n"
                      " popz.v\n exit\n}\nglob {\n vtl_GlobalScript_hello\n}\n";

// The program itself plays the demo package of `make run`.
TEST(Startup, TheProgramPlaysTheHelloExample) {
    ScratchDir folder;
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("examples/hello/hello.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    const std::string path = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    const std::string stars = "**********************************.\n";
    std::string output = RunTool(BinaryPath("kestle") + " -game '" + path + "' -headless");
    // The game's preparation says how long the objects' collision events took to gather; the game
    // start builds the collision pairs and says how long that took, after the global code. Both
    // times are taken out.
    const std::string gathered = "Collision Event time(microsecs)=";
    const size_t events = output.find(gathered);
    ASSERT_NE(events, std::string::npos) << output;
    output.erase(events + gathered.size(), output.find('\n', events) - (events + gathered.size()));
    const size_t pairs = output.find("Hello\nCreateColPairs took ");
    ASSERT_NE(pairs, std::string::npos) << output;
    output.erase(pairs + 6, output.find('\n', pairs + 6) + 1 - (pairs + 6));
    EXPECT_EQ(output, "Setting scheduler resolution to 1\n" + gathered + "\nHello\n" + stars + "Entering main loop.\n" +
                          stars + "Script_Free called with 1 and global 1\nUnsetting previous scheduler resolution of 1\n");
}

TEST(Startup, FailuresEndTheRunWithExitCode1) {
    ScratchDir folder;
    std::string output;
    EXPECT_EQ(RunProgram({"-game", folder.Path() + "/missing.win", "-headless"}, &output), 1);
    EXPECT_NE(output.find("FAILED to load File " + folder.Path() + "/missing.win\nUnable to find game!!: " +
                          folder.Path() + "/missing.win"),
              std::string::npos)
        << output;

    // An error in the global initialisation code nobody catches ends the game.
    const std::string failing = BuildPackage(folder, "code vtl_GlobalScript_a {\n push.i 100000\n conv.i.v\n push.i 100000\n conv.i.v\n"
                                                     " call skeleton_animation_list 2\n popz.v\n}\n"
                                                     "glob {\n vtl_GlobalScript_a\n}\n");
    EXPECT_EQ(RunProgram({"-game", failing, "-headless"}, &output), 1);
    const std::string rule(92, '#');
    EXPECT_NE(output.find("ERROR!!! :: " + rule +
                          "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n"
                          "skeleton_animation_list: Sprite is not a Skeleton\nat vtl_GlobalScript_a\n" +
                          rule + "\nvtl_GlobalScript_a (line -1)\n"),
              std::string::npos)
        << output;

}

// A package the loader refuses, in the header scan or in the chunk walk: the reader's own message,
// then "Failed to load the game", and the game is neither prepared (its global initialisation code
// does not run) nor started; the run ends with exit code 1, not as a success.
TEST(Startup, AFailedLoadPrintsTheReadersMessageAndEndsWithExitCode1) {
    ScratchDir folder;
    struct Case {
        const char* name;
        std::string package;
        std::string message;
    };
    const Case cases[] = {
        {"FORM length", folder.Write("form.win", std::string("FORM\x10\0\0\0GEN8\x04\0\0\0abcd", 20)),
         "Damaged game package: its FORM length 16 does not match the file, which has 12 bytes after the FORM "
         "header\n"},
        {"damaged chunk",
         BuildPackage(folder, std::string(kHello) + "optn {\n flags 0\n}\ndamage {\n set_u32 OPTN 60 100\n}\n",
                      "chunk.win"),
         "Damaged game package: the OPTN chunk holds 64 bytes, but its list of constants needs 864\n"},
        {"unknown chunk", BuildPackage(folder, std::string(kHello) + "chunk ZZZZ {\n u32 1\n}\n", "unknown.win"),
         "unknown Chunk ZZZZ:1515870810\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(RunProgram({"-game", c.package, "-headless"}, &output), 1);
        EXPECT_NE(output.find(c.message + "Failed to load the game\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("Hello"), std::string::npos) << output;
        EXPECT_EQ(output.find("Entering main loop."), std::string::npos) << output;
    }
}

// The game's own handler of uncaught exceptions decides the exit code, and nothing is printed.
TEST(Startup, TheGamesUnhandledHandlerGivesTheExitCode) {
    ScratchDir folder;
    std::string output;
    const std::string package =
        BuildPackage(folder, "code vtl_Script_h arguments=1 {\n push.i.e 3\n conv.i.v\n ret.v\n}\n"
                             "code vtl_GlobalScript_a {\n push.i 100000\n conv.i.v\n"
                             " call exception_unhandled_handler 1\n popz.v\n push.i 100000\n conv.i.v\n push.i 100000\n"
                             " conv.i.v\n call skeleton_animation_list 2\n popz.v\n}\n"
                             "scripts {\n h vtl_Script_h\n}\nglob {\n vtl_GlobalScript_a\n}\n");
    EXPECT_EQ(RunProgram({"-game", package, "-headless"}, &output), 3);
    EXPECT_EQ(output.find("ERROR!!!"), std::string::npos) << output;
}

TEST(Startup, TheGameAndItsSwitchesComeFromTheCommandLine) {
    ScratchDir folder;
    const std::string path = BuildPackage(folder, kHello);
    std::string output;
    EXPECT_EQ(RunProgram({"-trace", "-game", path, "-headless", "-unknown"}, &output), 0);
    EXPECT_NE(output.find("script = vtl_GlobalScript_hello\nHello\n"), std::string::npos) << output;
    EXPECT_EQ(RunProgram({"-oldexec", "-game", path, "-headless"}, &output), 0);
    EXPECT_EQ(output.find("Hello"), std::string::npos) << "no code runs with -oldexec";
    // Words that name no switch are ignored wherever they stand, the usage's own after the first.
    for (const char* unknown : {"--frobnicate", "--help", "-h"}) {
        const std::vector<std::string> before = {"-x", unknown, "-game", path, "-headless"};
        EXPECT_EQ(RunProgram(before, &output), 0) << unknown;
        EXPECT_NE(output.find("Hello\n"), std::string::npos) << unknown << ": " << output;
    }

    // What a parse sets outlives the package: the test starts from a fresh process's settings and puts
    // them back.
    ResetCommandLineEffects();
    AtScopeEnd putBack(ResetCommandLineEffects);
    ParseCommandLine("kestle \"-game\" \"/a folder/data.win\" -trace");
    EXPECT_STREQ(GameSettings_Get().packagePath, "/a folder/data.win");
    EXPECT_TRUE(VM_ScriptTrace());
    ParseCommandLine("-oldexec -game");
    EXPECT_STREQ(GameSettings_Get().packagePath, "") << "a switch at the end of the line takes an empty argument";
    EXPECT_FALSE(Code_ExecutionOn());
    ParseCommandLine(nullptr);
    EXPECT_TRUE(Code_ExecutionOn()) << "each parse starts from the defaults";
    char first[] = "kestle";
    char second[] = "with space";
    char* arguments[] = {first, second};
    char* line = CommandLine_FromArguments(2, arguments);
    EXPECT_STREQ(line, "\"kestle\" \"with space\"");
    MemoryManager_Free(line);
}

// A package from anywhere in the tree, and files of its bundle beside it, as the demo and the games
// that read their own files are played.
TEST(Startup, APlayedPackageFindsItsBundleFiles) {
    PlayRun demo;
    demo.source = "examples/hello/hello.kpk";
    demo.arguments = {"-headless"};
    std::string output;
    EXPECT_EQ(PlayPackage(demo, &output), 0);
    EXPECT_NE(output.find("Hello\n"), std::string::npos) << output;

    PlayRun reader;
    reader.source = "tests/packages/bundle_greeting.kpk";
    reader.arguments = {"-headless"};
    reader.bundleFiles = {{"greeting.txt", "Good morning\nsecond line\n"}};
    EXPECT_EQ(PlayPackage(reader, &output), 0);
    EXPECT_NE(output.find("Good morning\n"), std::string::npos) << output;
}

// "--help" or "-h" first: the version and a line for each switch with its arguments, and the
// program ends at once with status 0.
TEST(Startup, TheUsageListsEverySwitchAndTheVersion) {
    const char* switches[] = {
        "-debug", "-trace", "-vmtrace", "-ext", "-noerrors", "-oldexec", "-noaudio", "-inawindow", "-minidump",
        "-fullminidump", "-outputdebugstring", "-minidumpdir FOLDER", "-game FILE", "-exit FILE", "-dir FOLDER",
        "-cvdebugpath PATH", "-record FILE", "-steam", "-software", "-intel", "-audiodebug", "-networkdebug",
        "-vanillaGFX", "-playback FILE", "-output FILE", "-debugoutput FILE", "-headless",
        "-profiledump FILE SECONDS", "-sleepmargin MS", "-multivb", "-novb", "-compresstextures", "-manualvsync",
        "-nodirectinput", "-runTest",
    };
    const std::string version = std::to_string(KESTLE_VERSION_MAJOR) + "." + std::to_string(KESTLE_VERSION_MINOR) +
                                "." + std::to_string(KESTLE_VERSION_BUILD);
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        std::string usage;
        EXPECT_EQ(RunProgram({ask, "-game", "/nowhere/data.win"}, &usage), 0);
        EXPECT_NE(usage.find("Kestle " + version), std::string::npos) << usage;
        for (const char* entry : switches) EXPECT_NE(usage.find(std::string("\n  ") + entry + " "), std::string::npos) << entry;
        EXPECT_EQ(usage.find("Setting scheduler resolution"), std::string::npos) << "nothing starts";
    }
}

} // namespace
