/*
 * Checks how the save folder and the game's own folder are worked out from the environment, the
 * game's name and the package's path. Results are kept once computed, so each case resets them,
 * sets its inputs and then asks.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "game/start/game_paths.h"
#include "support/file_area_tree.h"

namespace {

TEST(GamePaths, SavePrefixIsTheDataFolderPlusTheGameName) {
    FileAreaTree tree;
    EXPECT_EQ(std::string(GetSavePrefix()), tree.Path("data/Game/"));
    // Computed once: later changes of the environment do not move it.
    setenv("XDG_DATA_HOME", tree.Path("elsewhere").c_str(), 1);
    EXPECT_EQ(std::string(GetSavePrefix()), tree.Path("data/Game/"));
}

TEST(GamePaths, DataFolderFallsBackToTheHomeFolderAndRoamingUsesTheConfigFolder) {
    FileAreaTree tree;
    struct {
        const char* dataHome; // null: unset
        bool roaming;
        std::string expected;
    } const cases[] = {
        {nullptr, false, tree.Path("home/.local/share/Game/")},
        {"relative/data", false, tree.Path("home/.local/share/Game/")}, // only absolute values count
        {"", false, tree.Path("home/.local/share/Game/")},
        {nullptr, true, tree.Path("config/Game/")},
    };
    for (const auto& c : cases) {
        // The reset forgets the game's name along with the computed prefix, so the name has to be
        // set again before the prefix is read.
        GamePaths_Reset();
        GameName_Set("Game");
        GameSaveArea_SetRoaming(c.roaming);
        if (c.dataHome != nullptr) setenv("XDG_DATA_HOME", c.dataHome, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(std::string(GetSavePrefix()), c.expected);
    }
    GamePaths_Reset();
    GameName_Set("Game");
    GameSaveArea_SetRoaming(true);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(GetSavePrefix()), tree.Path("home/.config/Game/"));
}

TEST(GamePaths, TheGameNameAlwaysMakesOneFolderInsideTheDataFolder) {
    FileAreaTree tree;
    struct {
        const char* name;
        const char* folder; // "" for no save folder at all
    } const cases[] = {
        {"My Game", "My Game"},
        {"../../../etc", "......etc"},
        {"..\\..\\x", "....x"},
        {"a/b\\c", "abc"},
        {"tab\there\nline\x7f", "tabhereline"},
        {"..", ""},
        {".", ""},
        {"./", ""},
        {"", ""},
        {"/", ""},
        {"Été", "Été"},
    };
    // Separators of both kinds and control characters are removed first, and the rest is then
    // judged: "../../../etc" becomes the single folder "......etc", while "./" becomes "." and
    // gets no folder.
    for (const auto& c : cases) {
        GamePaths_Reset();
        GameName_Set(c.name);
        // A refused name gives an empty prefix, not the bare data folder.
        std::string expected = c.folder[0] == '\0' ? "" : tree.Path("data/") + c.folder + "/";
        EXPECT_EQ(std::string(GetSavePrefix()), expected) << c.name;
    }
    GamePaths_Reset();
    EXPECT_STREQ(GetSavePrefix(), ""); // no name yet
}

TEST(GamePaths, GameDirectoryIsThePackagesFolder) {
    FileAreaTree tree;
    EXPECT_EQ(std::string(GetGameDirectory()), tree.Game() + "/");
    struct {
        const char* package;
        std::string expected;
    } const cases[] = {
        {"/srv/g/data.win", "/srv/g/"},
        {"/data.win", "/"},
        {"data.win", tree.Cwd() + "/"},
        {"sub/../g\\data.win", tree.Cwd() + "/g/"},
    };
    // Relative paths are resolved against the working folder. In the last case the backslash
    // counts as a separator and "sub/.." cancels out, which leaves "g/".
    for (const auto& c : cases) {
        GamePaths_Reset();
        GamePackagePath_Set(c.package);
        EXPECT_EQ(std::string(GetGameDirectory()), c.expected) << c.package;
    }
    GamePaths_Reset();
    EXPECT_STREQ(GetGameDirectory(), "");
}

} // namespace
