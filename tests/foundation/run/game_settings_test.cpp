/*
 * Checks how the global game settings derive their folders from the package path, the game name
 * and the XDG environment, and how a reset undoes them. The save folder and the game folder are
 * worked out at first read and then kept until a setter changes what they depend on or the paths
 * are reset; the game file folder is instead fixed by the first setter call. The settings outlive
 * a single case, so the tests clear them between cases.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "support/command_line_reset.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"

namespace {

TEST(GameSettings, SaveFolderIsTheDataFolderPlusTheGameName) {
    FileAreaTree tree;
    ConsoleCapture capture;
    // The test sets no name or environment itself: the tree supplies the name Game and the data
    // folder.
    EXPECT_EQ(std::string(GameSettings_SaveFolder()), tree.Path("data/Game/"));
    EXPECT_EQ(capture.Take(&DebugConsole), "SavePrePend = " + tree.Path("data/Game/") + "\n")
        << "logged when first found";
    // Found once: later changes of the environment do not move it, and it is not logged again.
    setenv("XDG_DATA_HOME", tree.Path("elsewhere").c_str(), 1);
    EXPECT_EQ(std::string(GameSettings_SaveFolder()), tree.Path("data/Game/"));
    // Setting the values already in force must not drop the kept folder, or the next read would
    // pick up the new XDG_DATA_HOME and return elsewhere/Game/.
    GameSettings_SetGameName("Game");
    GameSettings_SetRoamingSaveArea(false);
    EXPECT_EQ(std::string(GameSettings_SaveFolder()), tree.Path("data/Game/")) << "the same name keeps its folder";
    EXPECT_EQ(capture.Take(&DebugConsole), "");
    // Another name finds its own, at its first read.
    GameSettings_SetGameName("Other");
    // Still silent, because setting the name does no lookup; the search and its log line come with
    // the read below.
    EXPECT_EQ(capture.Take(&DebugConsole), "");
    EXPECT_EQ(std::string(GameSettings_SaveFolder()), tree.Path("elsewhere/Other/"));
    EXPECT_EQ(capture.Take(&DebugConsole), "SavePrePend = " + tree.Path("elsewhere/Other/") + "\n");
}

TEST(GameSettings, DataFolderFallsBackToTheHomeFolderAndRoamingUsesTheConfigFolder) {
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
        // Clears the folder kept from the previous case, and the name with it, so the name has to
        // be set again before the read.
        ResetGamePaths();
        GameSettings_SetGameName("Game");
        GameSettings_SetRoamingSaveArea(c.roaming);
        if (c.dataHome != nullptr) setenv("XDG_DATA_HOME", c.dataHome, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(std::string(GameSettings_SaveFolder()), c.expected);
    }
    ResetGamePaths();
    GameSettings_SetGameName("Game");
    GameSettings_SetRoamingSaveArea(true);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(GameSettings_SaveFolder()), tree.Path("home/.config/Game/"));
}

// Separators and control characters are removed, not replaced. So "../../../etc" loses its three
// slashes and becomes "......etc", a plain folder name, while "./" shrinks to "." and, like ".."
// and an empty result, gives no save folder.
TEST(GameSettings, TheGameNameAlwaysMakesOneFolderInsideTheDataFolder) {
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
    for (const auto& c : cases) {
        ResetGamePaths();
        GameSettings_SetGameName(c.name);
        std::string expected = c.folder[0] == '\0' ? "" : tree.Path("data/") + c.folder + "/";
        EXPECT_EQ(std::string(GameSettings_SaveFolder()), expected) << c.name;
    }
    ResetGamePaths();
    EXPECT_STREQ(GameSettings_SaveFolder(), ""); // no name yet
}

// The path is made absolute against the working folder, and a backslash counts as a separator: in
// "sub/../g\data.win" the "sub/.." cancels out, which leaves g under the working folder.
TEST(GameSettings, GameFolderIsThePackagesFolder) {
    FileAreaTree tree;
    EXPECT_EQ(std::string(GameSettings_GameFolder()), tree.Game() + "/");
    struct {
        const char* package;
        std::string expected;
    } const cases[] = {
        {"/srv/g/data.win", "/srv/g/"},
        {"/data.win", "/"},
        {"data.win", tree.Cwd() + "/"},
        {"sub/../g\\data.win", tree.Cwd() + "/g/"},
    };
    for (const auto& c : cases) {
        ResetGamePaths();
        GameSettings_SetPackagePath(c.package);
        EXPECT_EQ(std::string(GameSettings_GameFolder()), c.expected) << c.package;
    }
    ResetGamePaths();
    EXPECT_STREQ(GameSettings_GameFolder(), "");
    // A new package path finds its folder again.
    GameSettings_SetPackagePath("/srv/first/data.win");
    EXPECT_STREQ(GameSettings_GameFolder(), "/srv/first/");
    // No reset in between: the new path alone discards the kept folder.
    GameSettings_SetPackagePath("/srv/second/data.win");
    EXPECT_STREQ(GameSettings_GameFolder(), "/srv/second/");
    ResetGamePaths();
}

// Unlike the game folder, this one is cut from the path as given: separators keep their style,
// nothing is made absolute, and a bare file name or a file directly under the root gives null.
TEST(GameSettings, GameFileFolderIsThePackagesFolderWithItsSeparatorSetOnce) {
    struct {
        const char* package;
        const char* expected; // null: none
    } const cases[] = {
        {"/srv/games/x/data.win", "/srv/games/x/"},
        {"C:\\games\\x\\data.win", "C:\\games\\x\\"},
        {"/a\\b/data.win", "/a\\b/"}, // the last '/' decides when there is one
        {"data.win", nullptr},
        {"/data.win", nullptr},
    };
    for (const auto& c : cases) {
        // A null path clears the folder and lets the next call count as the first again.
        GameSettings_SetGameFileFolder(nullptr);
        GameSettings_SetGameFileFolder(c.package);
        EXPECT_STREQ(GameSettings_Get().gameFileFolder, c.expected) << c.package;
        // This holds even when the first call found no folder: after "data.win" the value stays
        // null.
        GameSettings_SetGameFileFolder("/other/place/data.win");
        EXPECT_STREQ(GameSettings_Get().gameFileFolder, c.expected) << "only the first call counts";
    }

    GameSettings_SetGameFileFolder(nullptr);
    ConsoleCapture capture;
    GameSettings_SetGameFileFolder("/srv/g/data.win");
    std::string rule(73, '#');
    EXPECT_EQ(capture.Take(&DebugConsole), rule + "\n####!!!!$$$$$$ pwd - /srv/g/\n" + rule + "\n");
    GameSettings_SetGameFileFolder(nullptr);
}

// The end of a pass puts every setting back to its start, so that the next pass (the "-exit"
// change of game) finds its own paths, parameters and save folder; error dialogs follow
// "-noerrors", which outlasts the pass.
TEST(GameSettings, TheResetPutsEverySettingBack) {
    FileAreaTree tree;
    const GameSettings& settings = GameSettings_Get();
    const bool fatal = settings.errorsAlwaysFatal, dialogs = settings.errorDialogs, sandbox = settings.sandboxOff,
               audio = settings.audioEngine;
    for (bool noErrors : {false, true}) {
        SCOPED_TRACE(noErrors);
        GameSettings_SetPackagePath(tree.Path("game/data.win").c_str());
        GameSettings_SetGameName("Game");
        GameSettings_SetRoamingSaveArea(true);
        GameSettings_SetGameFileFolder(tree.Path("game/data.win").c_str());
        // These reads make both folders be found and kept, so the reset has something to clear.
        ASSERT_STRNE(GameSettings_GameFolder(), "");
        ASSERT_STRNE(GameSettings_SaveFolder(), "");
        GameSettings_ClearParameters();
        for (int i = 0; i < 150; ++i) GameSettings_AddParameter("-game");
        GameSettings_SetErrorsAlwaysFatal(true);
        // Turned off so that, without the flag, the reset has to switch the dialogs back on.
        GameSettings_SetErrorDialogs(false);
        GameSettings_SetSandboxOff(true);
        GameSettings_SetAudioEngine(true);
        g_CommandLine.noErrors = noErrors;

        GameSettings_Reset();

        EXPECT_EQ(settings.packagePath, nullptr);
        EXPECT_EQ(settings.gameName, nullptr);
        EXPECT_FALSE(settings.roamingSaveArea);
        EXPECT_STREQ(settings.gameFolder, "");
        EXPECT_STREQ(settings.saveFolder, "");
        EXPECT_EQ(settings.gameFileFolder, nullptr);
        EXPECT_EQ(settings.parameterCount, 0);
        EXPECT_FALSE(settings.errorsAlwaysFatal || settings.sandboxOff || settings.audioEngine);
        EXPECT_EQ(settings.errorDialogs, !noErrors);
        GameSettings_SetGameFileFolder(tree.Path("elsewhere/data.win").c_str());
        EXPECT_EQ(std::string(settings.gameFileFolder), tree.Path("elsewhere/")) << "the next pass takes its own";
    }
    // Clears the folder set at the end of the last round. noErrors is still true here, so the
    // dialogs stay off until the saved value is put back below.
    GameSettings_Reset();
    g_CommandLine.noErrors = false;
    GameSettings_SetErrorsAlwaysFatal(fatal);
    GameSettings_SetErrorDialogs(dialogs);
    GameSettings_SetSandboxOff(sandbox);
    GameSettings_SetAudioEngine(audio);
}

} // namespace
