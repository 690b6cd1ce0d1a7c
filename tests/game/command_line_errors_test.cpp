#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/program_run.h"

// What a person who starts `kestle` from a terminal is told when something is wrong: every error
// is on standard error (before any box), and the run ends with exit status 1.

namespace {

std::string BuildInto(const ScratchDir& folder, const std::string& source, const std::string& name) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return folder.Write(name, std::string(built.bytes.begin(), built.bytes.end()));
}

// No display for a box: the run is what a terminal without one sees.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY="};

ProgramResult RunWithoutDisplay(std::vector<std::string> arguments) {
    ProgramRun run;
    run.arguments = std::move(arguments);
    run.environment = kNoDisplay;
    return RunKestle(run);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

} // namespace

TEST(CommandLineErrors, NoPackageAndMistypedSwitchesTellStandardError) {
    ASSERT_FALSE(Exists(BinaryPath("data.win"))) << "a data.win beside the program would be played";
    const std::string noGame = "Unable to find game!!\nkestle: see kestle --help\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string errors;
    };
    const Case cases[] = {
        {"nothing", {}, noGame},
        {"head-less", {"-headless"}, noGame},
        {"mistyped -game", {"-gmae", "x.win"}, "kestle: unknown switch -gmae\n" + noGame},
        // Each unknown word that looks like a switch is named; the game's own "--" parameters and
        // negative numbers are not, nor the argument a switch takes.
        {"several", {"-Headless", "--frames", "-5", "-minidumpdir", "-x", "-noaudio", "-z9"},
         "kestle: unknown switch -Headless\nkestle: unknown switch -z9\n" + noGame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = RunWithoutDisplay(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, c.errors);
    }
}

// "-debug" after "-game" is ignored, and standard error says so and why; before it, nothing is said.
TEST(CommandLineErrors, ADebugSwitchAfterTheGameIsNamedAsIgnored) {
    ScratchDir folder;
    const std::string path = folder.Path() + "/missing.win";
    const std::string missing = "Unable to find game!!: " + path + "\nkestle: see kestle --help\n";
    const struct {
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {{"-game", path, "-debug"}, "kestle: -debug ignored: it counts only before -game names the game package\n" + missing},
        {{"-debug", "-game", path}, missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ProgramResult result = RunWithoutDisplay(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, c.errors);
    }
}

// A package that is not there, and a folder named in its place (which opens for reading, and once
// was taken for a package of some nine billion billion bytes), are each named for what they are.
TEST(CommandLineErrors, AMissingPackageOrAFolderIsNamedWithTheHelpLine) {
    ScratchDir folder;
    const std::string missing = folder.Path() + "/missing.win";
    const std::string games = folder.Path() + "/games";
    ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
    const struct {
        const char* name;
        std::string path;
        std::string reason; // the line before "Unable to find game!!"
    } cases[] = {
        {"missing", missing, ""},
        {"a folder", games,
         games + " is a folder, not a game package: name the package file in it, such as " + games + "/data.win\n"},
        {"a folder with its slash", games + "/",
         games + "/ is a folder, not a game package: name the package file in it, such as " + games + "/data.win\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = RunWithoutDisplay({"-game", c.path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, c.reason + "Unable to find game!!: " + c.path + "\nkestle: see kestle --help\n");
        EXPECT_NE(result.output.find("FAILED to load File " + c.path + "\n"), std::string::npos) << result.output;
    }
}

TEST(CommandLineErrors, AFileThatIsNotAPackageIsCalledSo) {
    ScratchDir folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a text", "# Kestle\n\nA run-time engine for 2-D games.\n"},
        {"a PNG's signature", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"four bytes", "FORX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("not-a-package.win", c.bytes);
        for (const char* mode : {"-headless", "-noaudio"}) {
            const ProgramResult result = RunWithoutDisplay({"-game", path, mode});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.errors, "Not a game package: the file does not start with \"FORM\"\nFailed to load the game\n");
            EXPECT_EQ(result.output.find("FORM length"), std::string::npos) << result.output;
        }
    }
    // A package whose "FORM" is there but whose length is wrong is still reported as damaged.
    const std::string damaged = folder.Write("damaged.win", std::string("FORM\x10\0\0\0GEN8\x04\0\0\0abcd", 20));
    const ProgramResult result = RunWithoutDisplay({"-game", damaged, "-headless"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Damaged game package: its FORM length 16 does not match"), std::string::npos)
        << result.errors;
}

// The code entry that calls a function nothing answers to is named, on standard output as before
// and on standard error.
TEST(CommandLineErrors, AnUnknownFunctionNamesTheEntryThatCallsIt) {
    ScratchDir folder;
    const std::string package =
        BuildInto(folder,
                  "code vtl_Script_first {\n call show_debug_message 0\n popz.v\n exit\n}\n"
                  "code vtl_Script_caller checks=off {\n push.i 1\n conv.i.v\n call not_a_function_anywhere 1\n popz.v\n exit\n}\n"
                  "code vtl_GlobalScript_a {\n exit\n}\nglob {\n vtl_GlobalScript_a\n}\n",
                  "data.win");
    const std::string report =
        "Error on load\nUnable to find function not_a_function_anywhere\ncalled by code entry vtl_Script_caller\n";
    for (const char* mode : {"-headless", "-noaudio"}) {
        SCOPED_TRACE(mode);
        const ProgramResult result = RunWithoutDisplay({"-game", package, mode});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, report);
        EXPECT_NE(result.output.find(report), std::string::npos) << result.output;
    }
}

// A runtime error of a game played in frames (the off-screen driver, no display for the box) is on
// standard error, whole; a code entry refused as it is prepared keeps its line break before the
// rule of '#'.
TEST(CommandLineErrors, RuntimeErrorsGoToStandardError) {
    ScratchDir folder;
    const std::string rule(92, '#');
    struct Case {
        const char* name;
        const char* source;
        std::string errors;
    };
    const Case cases[] = {
        {"a step's error",
         "gen8 {\n rooms 0\n}\n"
         "code vtl_Object_obj_a_Step_0 {\n push.i 1\n conv.i.v\n push.s \"x\"\n conv.s.v\n add.v.v\n popz.v\n exit\n}\n"
         "object obj_a {\n event 3 0 vtl_Object_obj_a_Step_0\n}\n"
         "room \"rm_a\" {\n instance 0 0 0 100001\n}\n",
         "unable to convert string \"x\" to float\nat vtl_Object_obj_a_Step_0\n" + rule + "\n"},
        {"a step's integer division by zero",
         "gen8 {\n rooms 0\n}\n"
         "code vtl_Object_obj_a_Step_0 {\n push.i.e 1\n push.i.e 0\n div.i.i\n popz.i\n exit\n}\n"
         "object obj_a {\n event 3 0 vtl_Object_obj_a_Step_0\n}\n"
         "room \"rm_a\" {\n instance 0 0 0 100001\n}\n",
         "DoDiv :: Divide by zero\nat vtl_Object_obj_a_Step_0\n" + rule + "\n"},
        {"damaged code",
         "code vtl_GlobalScript_a checks=off {\n popz.v\n exit\n}\nglob {\n vtl_GlobalScript_a\n}\n",
         "Damaged code in vtl_GlobalScript_a: the instruction at 0 takes more from the stack than it holds\n" + rule +
             "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = BuildInto(folder, c.source, "data.win");
        const ProgramResult result = RunWithoutDisplay({"-game", package, "-noaudio"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors.rfind(rule + "\nERROR in\n", 0), 0u) << result.errors;
        EXPECT_NE(result.errors.find(c.errors), std::string::npos) << result.errors;
        EXPECT_NE(result.output.find("ERROR!!! :: " + rule), std::string::npos) << result.output;
    }
}
