/*
 * Checks how one library is picked from a "|"-separated list, loaded and called through a named
 * export, and how paths out of the game folder are refused. The fixture puts real copies of the
 * test library inside and outside the game folder. Each call of the export leaves a line in a log
 * file named by an environment variable, so a test can compare the answer, that log and the
 * console text. The last test reaches the same calls through the sections of an options text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/files/ini_file.h"
#include "foundation/run/game_settings.h"
#include "game/start/options_ini.h"
#include "support/command_line_reset.h"
#include "support/console_capture.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"
#include "system/pre_graphics_init.h"

namespace {

// A game folder holding copies of the test library, with the game's package path pointing into it.
class PreGraphicsInit : public testing::Test {
protected:
    void SetUp() override {
        ResetGamePaths();
        // No such file is written here; the path only makes m_game the folder that
        // GameSettings_GameFolder() answers.
        GameSettings_SetPackagePath(m_game.File("data.win").c_str());
        std::string library = BinaryPath("tests/native_test_library.so");
        ASSERT_TRUE(std::filesystem::exists(library)) << library;
        mkdir(m_game.File("sub").c_str(), 0777);
        for (const char* copy : {"native.so", "sub/native.so"}) {
            std::filesystem::copy_file(library, m_game.File(copy));
        }
        // The same working library, so a refusal is due to where it lies and not to a failed load.
        std::filesystem::copy_file(library, m_outside.File("native.so"));
        std::ofstream(m_game.File("bad.so")) << "not a library";
        setenv("KESTLE_NATIVE_TEST_LOG", m_game.File("calls.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KESTLE_NATIVE_TEST_LOG");
        ResetGamePaths();
    }

    // A log that was never written reads as "", which is how the tests see that the export was not
    // called.
    std::string Calls() const { return ReadFileText(m_game.File("calls.txt")); }

    TempDirectory m_game;
    TempDirectory m_outside;
};

TEST_F(PreGraphicsInit, LoadsTheFirstExistingFileInsideTheGameFolder) {
    struct Case {
        std::string list;
        int32_t result;
        std::string calls;
        std::string loaded; // the file named in the load line, "" for none
    };
    // The first existing file decides. In the second row the missing and the empty piece are
    // skipped, and native.so is not called after sub/native.so. In the fourth, bad.so exists but
    // cannot be loaded, and native.so is not tried in its place.
    const Case cases[] = {
        {"native.so", 0, "arg\n", "native.so"},
        {"missing.so||sub/native.so|native.so", 0, "arg\n", "sub/native.so"},
        {"./sub/../native.so", -1, "", ""}, // ".." is refused even when it stays inside
        {"bad.so|native.so", -1, "", "bad.so"},
        {"|", -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The log grows with each call, so the lines of the row before must go first.
        std::filesystem::remove(m_game.File("calls.txt"));
        ConsoleCapture consoles;
        EXPECT_EQ(Extension_PreGraphicsInit(GameSettings_GameFolder(), c.list.c_str(), "PreGraphicsInitialisation", "arg"),
                  c.result);
        EXPECT_EQ(Calls(), c.calls);
        if (!c.loaded.empty()) {
            EXPECT_NE(consoles.Output().find("Loading pre-graphics library " + m_game.File(c.loaded) + "\n"),
                      std::string::npos)
                << consoles.Output();
        } else {
            EXPECT_NE(consoles.Output().find("Failed to initialized extension, tried files: " + c.list + ".\n"),
                      std::string::npos)
                << consoles.Output();
        }
    }
}

// Files outside the game's folder are never loaded, however they are named.
TEST_F(PreGraphicsInit, RefusesPathsThatLeaveTheGameFolder) {
    std::string outside = m_outside.File("native.so");
    // Climbs one level and goes down into the other temporary folder, which reaches the real
    // library when both folders share a parent.
    std::string relative = "../" + std::filesystem::path(m_outside.Path()).filename().string() + "/native.so";
    // On a POSIX file system the backslash piece would be one odd file name inside the folder; it
    // must still count as a path that climbs out.
    for (const std::string& list : {outside, relative, std::string("..\\x\\native.so")}) {
        ConsoleCapture consoles;
        EXPECT_EQ(Extension_PreGraphicsInit(GameSettings_GameFolder(), list.c_str(), "PreGraphicsInitialisation", "arg"), -1)
            << list;
        EXPECT_EQ(Calls(), "");
        EXPECT_NE(consoles.Error().find("Refusing to load " + list), std::string::npos) << consoles.Error();
    }
    // The folder is the one handed over: with none, every piece is outside.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        ConsoleCapture consoles;
        EXPECT_EQ(Extension_PreGraphicsInit(none, "native.so", "PreGraphicsInitialisation", "arg"), -1);
        EXPECT_EQ(Calls(), "");
        EXPECT_NE(consoles.Error().find("Refusing to load native.so"), std::string::npos) << consoles.Error();
    }
}

TEST_F(PreGraphicsInit, MissingExportAnswersMinusOne) {
    ConsoleCapture consoles;
    EXPECT_EQ(Extension_PreGraphicsInit(GameSettings_GameFolder(), "native.so", "NoSuchExport", "arg"), -1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(PreGraphicsInit, OptionsIniCallsEachSectionInFileOrder) {
    IniFile ini;
    // Three kinds of section: both keys given, a file without an argument, and an argument without
    // a file, which calls nothing.
    ini.LoadFromString("[first]\nPreGraphicsInitFile=native.so\nPreGraphicsInitArg=one\n"
                       "[Windows]\nPreGraphicsInitFile=sub/native.so\n"
                       "[last]\nPreGraphicsInitArg=ignored\n");
    ConsoleCapture consoles;
    ReadOptionsIniWindows(&ini);
    EXPECT_EQ(Calls(), "one\n\n") << "a section without an argument passes an empty text";
}

} // namespace
