#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "packbuilder/source.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// A package whose global initialisation code makes a struct with one member, keeps it in a global
// variable, prints it and asks for a collection. `before` adds variables that come first, so that
// the two packages number their variables apart.
std::string StructPackage(const std::string& game, const std::string& member, int value, const std::string& before) {
    return "gen8 {\n name \"" + game + "\"\n}\n"
           "code vtl_Script____struct___0 {\n" + before +
           " push.i.e " + std::to_string(value) + "\n conv.i.v\n pop.v.v self." + member + "\n exit\n}\n"
           "code vtl_GlobalScript_" + game + " {\n push.i 100000\n conv.i.v\n call @@NewVTLObject@@ 1\n"
           " pop.v.v global.held_" + member + "\n push.v global.held_" + member + "\n call string 1\n"
           " call show_debug_message 1\n popz.v\n call gc_collect 0\n popz.v\n exit\n}\n"
           "scripts {\n vtl_Script____struct___0 vtl_Script____struct___0 constructor\n}\n"
           "glob {\n vtl_GlobalScript_" + game + "\n}\n";
}

std::string Build(const ScratchDir& folder, const char* name, const std::string& source) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return folder.Write(name, std::string(built.bytes.begin(), built.bytes.end()));
}

// "-exit" plays a second package in the same process once the first has ended: the second game
// numbers its variables anew, so nothing of the first (prototypes, names, built-ins) may survive
// into it. Under the sanitizer build the program itself is the sanitized one.
TEST(GameChange, TwoPackagesPlayOneAfterTheOtherInOneProcess) {
    ScratchDir folder;
    const std::string first = Build(folder, "first.win", StructPackage("first", "apple", 1, ""));
    const std::string second =
        Build(folder, "second.win",
              StructPackage("second", "zebra", 2,
                            " push.i.e 7\n conv.i.v\n pop.v.v self.spare_a\n push.i.e 8\n conv.i.v\n"
                            " pop.v.v self.spare_b\n"));
    const std::string output =
        RunTool(BinaryPath("kestle") + " -game '" + first + "' -headless -exit '" + second + "' 2>&1");
    const size_t apple = output.find("{ apple : 1 }\n");
    const size_t zebra = output.find("{ spare_a : 7, spare_b : 8, zebra : 2 }\n");
    EXPECT_NE(apple, std::string::npos) << output;
    EXPECT_NE(zebra, std::string::npos) << output;
    EXPECT_LT(apple, zebra) << output;
    // Each pass ends with its own shut-down line, and nothing else is reported.
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    size_t ends = 0;
    for (size_t at = output.find("Script_Free called"); at != std::string::npos;
         at = output.find("Script_Free called", at + 1))
        ++ends;
    EXPECT_EQ(ends, 2u) << output;
}

// Each pass of the program has its own game settings, since the first pass's went back to their
// start with its subsystems: the second game's save folder is named for it, its game-file folder
// is its own package's, and its parameters are its own command line's (the program and its five
// arguments, then "-game" and the package).
TEST(GameChange, TheNextGameHasItsOwnFoldersAndParameters) {
    ScratchDir folder;
    const auto settings = [](const std::string& game) {
        return "gen8 {\n name \"" + game + "\"\n}\n"
               "code vtl_GlobalScript_" + game + " {\n push.v builtin.game_save_id\n call show_debug_message 1\n"
               " popz.v\n push.v builtin.working_directory\n call show_debug_message 1\n popz.v\n"
               " call parameter_count 0\n call string 1\n call show_debug_message 1\n popz.v\n exit\n}\n"
               "glob {\n vtl_GlobalScript_" + game + "\n}\n";
    };
    std::filesystem::create_directories(folder.Path() + "/next");
    const std::string first = Build(folder, "first.win", settings("first"));
    const std::string second = Build(folder, "next/second.win", settings("second"));
    const std::string output = RunTool("XDG_DATA_HOME='" + folder.Path() + "/data' " + BinaryPath("kestle") +
                                       " -game '" + first + "' -headless -exit '" + second + "' 2>&1");
    const std::string& root = folder.Path();
    const size_t firstGame = output.find(root + "/data/first/\n" + root + "/\n6\n");
    const size_t secondGame = output.find(root + "/data/second/\n" + root + "/next/\n2\n");
    EXPECT_NE(firstGame, std::string::npos) << output;
    EXPECT_NE(secondGame, std::string::npos) << output;
    EXPECT_LT(firstGame, secondGame) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

} // namespace
