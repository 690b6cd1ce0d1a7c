#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/game_settings.h"
#include "game/start/path_allow_list.h"
#include "support/command_line_reset.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"

namespace {

const std::string kRefused = "<empty>";

std::string Refusal(const std::string& full) {
    return "Error! not allowing file operation with filename '" + full + "'.\n";
}

std::string Save(const char* name, ConsoleCapture* console, std::string* line) {
    char out[kResolvedPathBytes];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ResolveSavePath(out, sizeof out, name), 0) << name;
    *line = console->Take();
    return out[0] == '\0' ? kRefused : out;
}

std::string Bundle(const char* name) {
    char out[kResolvedPathBytes];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ResolveBundlePath(out, sizeof out, name), 0) << name;
    return out[0] == '\0' ? kRefused : out;
}

struct Case {
    std::string name;     // what the game asks for
    std::string expected; // the resolved path, or kRefused
    std::string console;  // the line on the output console
};

TEST(FileAreas, SavePathRulesAndEscapes) {
    FileAreaTree tree;
    ConsoleCapture console;
    const std::string root = tree.Root();
    const std::string save = tree.Save() + "/";
    const Case cases[] = {
        // Names in the current folder move into the save folder with the rest of their path.
        {"scores.txt", save + "scores.txt", ""},
        {"sub/deeper/x.txt", save + "sub/deeper/x.txt", ""},
        {"a\\b.txt", save + "a/b.txt", ""},
        {"./a/./../b.txt", save + "b.txt", ""},
        {tree.Cwd() + "/c.txt", save + "c.txt", ""},
        {".", save, ""},
        // Names in the game-file folder move there too; names in the save folder stay.
        {tree.Game() + "/g.txt", save + "g.txt", ""},
        {save + "s.txt", save + "s.txt", ""},
        {save + "deep/../t.txt", save + "t.txt", ""},
        // Everything else is refused, with the full path on the console.
        {"/etc/passwd", kRefused, Refusal("/etc/passwd")},
        {"../x", kRefused, Refusal(root + "/x")},
        {"../../../../../../../../etc/passwd", kRefused, Refusal("/etc/passwd")},
        {"..\\..\\x", kRefused, Refusal(root.substr(0, root.rfind('/')) + "/x")},
        {"sub/../../x", kRefused, Refusal(root + "/x")},
        {save + "../x", kRefused, Refusal(root + "/data/x")},
        {save + "..", kRefused, Refusal(root + "/data")},
        {root + "/data/GameX/a", kRefused, Refusal(root + "/data/GameX/a")},
        {tree.Cwd() + "X/a", kRefused, Refusal(root + "/cwdX/a")},
        {tree.Game() + "X/a", kRefused, Refusal(root + "/gameX/a")},
        {tree.Game() + "/../x", kRefused, Refusal(root + "/x")},
    };
    for (const Case& c : cases) {
        std::string line;
        EXPECT_EQ(Save(c.name.c_str(), &console, &line), c.expected) << c.name;
        EXPECT_EQ(line, c.console) << c.name;
    }

    char out[kResolvedPathBytes] = "x";
    EXPECT_EQ(ResolveSavePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
    out[0] = 'x';
    EXPECT_EQ(ResolveSavePath(out, sizeof out, ""), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(console.Take(), "");
}

TEST(FileAreas, BundlePathRulesAndEscapes) {
    FileAreaTree tree;
    ConsoleCapture console;
    const std::string root = tree.Root();
    const std::string game = tree.Game() + "/";
    const Case cases[] = {
        {"scores.txt", game + "scores.txt", ""},
        {"music/a.ogg", game + "music/a.ogg", ""},
        {"music\\..\\b.ogg", game + "b.ogg", ""},
        {"", game, ""},
        {game + "data.win", game + "data.win", ""},
        {tree.Save() + "/s.txt", kRefused, ""},
        {"/etc/passwd", kRefused, ""},
        {"../x", kRefused, ""},
        {"../game/x", game + "x", ""}, // in the game-file folder
        {game + "../x", kRefused, ""},
        {tree.Game() + "X/a", kRefused, ""},
        {tree.Cwd() + "X/a", kRefused, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Bundle(c.name.c_str()), c.expected) << c.name;
    // A refused bundle name is silent.
    EXPECT_EQ(console.Take(), "");

    char out[kResolvedPathBytes] = "x";
    EXPECT_EQ(ResolveBundlePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");

    // With the current folder inside the game folder, names there keep their place.
    ASSERT_EQ(chdir(tree.Game().c_str()), 0);
    EXPECT_EQ(Bundle("scores.txt"), game + "scores.txt");
    EXPECT_EQ(Bundle("../cwd/x"), kRefused);
}

TEST(FileAreas, SandboxOffAcceptsEveryPathInFullForm) {
    FileAreaTree tree;
    ConsoleCapture console;
    GameSettings_SetSandboxOff(true);
    std::string line;
    EXPECT_EQ(Save("/etc/passwd", &console, &line), "/etc/passwd");
    EXPECT_EQ(line, "");
    EXPECT_EQ(Save("../x", &console, &line), tree.Root() + "/x");
    EXPECT_EQ(Bundle("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(Bundle("/etc/../etc/./hosts"), "/etc/hosts");
    // Names inside the areas still go where they belong.
    EXPECT_EQ(Save("k.txt", &console, &line), tree.Save() + "/k.txt");
}

TEST(FileAreas, AllowListsOpenFoldersAndFilesOutsideTheAreas) {
    FileAreaTree tree;
    ConsoleCapture console;
    const std::string ext = tree.Path("ext");
    PathAllowList_Add(SaveAllowList, ext.c_str(), true);
    PathAllowList_Add(SaveAllowList, tree.Path("picked/Slot.SAV").c_str(), false);
    PathAllowList_Add(ReadAllowList, tree.Path("assets").c_str(), true);

    std::string line;
    EXPECT_EQ(Save((ext + "/f.txt").c_str(), &console, &line), ext + "/f.txt");
    EXPECT_EQ(line, "");
    EXPECT_EQ(Save(ext.c_str(), &console, &line), ext);
    EXPECT_EQ(Save(tree.Path("picked/slot.sav").c_str(), &console, &line), tree.Path("picked/slot.sav"));
    EXPECT_EQ(Save((ext + "X/f.txt").c_str(), &console, &line), kRefused);
    EXPECT_EQ(line, Refusal(ext + "X/f.txt"));
    EXPECT_EQ(Save((ext + "/../f.txt").c_str(), &console, &line), kRefused);
    EXPECT_EQ(line, Refusal(tree.Path("f.txt")));
    EXPECT_EQ(Save(tree.Path("picked/other.sav").c_str(), &console, &line), kRefused);

    // The read list serves the bundle area only, and the save list the save area only.
    EXPECT_EQ(Bundle((tree.Path("assets") + "/a.png").c_str()), tree.Path("assets/a.png"));
    EXPECT_EQ(Bundle((ext + "/f.txt").c_str()), kRefused);
    EXPECT_EQ(Save(tree.Path("assets/a.png").c_str(), &console, &line), kRefused);

    // An allow-listed name inside the current folder is still moved, and the move is reported.
    PathAllowList_Add(SaveAllowList, tree.Cwd().c_str(), true);
    EXPECT_EQ(Save("k.txt", &console, &line), tree.Save() + "/k.txt");
    EXPECT_EQ(line, "Warning! Save location - redirected to: '" + tree.Save() + "/k.txt'\n");
}

TEST(FileAreas, SaveFolderInsideTheCurrentFolderKeepsItsNames) {
    // Started from the home folder, the save folder lies inside the current folder: names in it
    // stay where they are instead of being nested again under the save folder.
    FileAreaTree tree;
    ConsoleCapture console;
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    std::string line;
    EXPECT_EQ(Save((tree.Save() + "/s.txt").c_str(), &console, &line), tree.Save() + "/s.txt");
    EXPECT_EQ(Save("data/Game/s.txt", &console, &line), tree.Save() + "/s.txt");
    EXPECT_EQ(Save("s.txt", &console, &line), tree.Save() + "/s.txt");
    // The game folder lies inside it too, and is the more specific of the two.
    EXPECT_EQ(Save((tree.Game() + "/g.txt").c_str(), &console, &line), tree.Save() + "/g.txt");
    EXPECT_EQ(Save("elsewhere/x.txt", &console, &line), tree.Save() + "/elsewhere/x.txt");
    EXPECT_EQ(line, "");
}

TEST(FileAreas, ResolvedPathNeverOverrunsTheCallersBuffer) {
    FileAreaTree tree;
    ConsoleCapture console;
    char out[16 + 8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(ResolveSavePath(out, 16, "scores.txt"), 0);
    EXPECT_STREQ(out, "");
    for (size_t i = 16; i < sizeof out; ++i) EXPECT_EQ(out[i], '#');
    EXPECT_EQ(ResolveBundlePath(out, 16, "scores.txt"), 0);
    EXPECT_STREQ(out, "");
    for (size_t i = 16; i < sizeof out; ++i) EXPECT_EQ(out[i], '#');

    std::string longName(3000, 'n');
    std::string line;
    EXPECT_EQ(Save(longName.c_str(), &console, &line), kRefused);
    EXPECT_EQ(Bundle(longName.c_str()), kRefused);
}

TEST(FileAreas, WithoutASaveFolderNothingIsSaved) {
    FileAreaTree tree;
    ConsoleCapture console;
    // A name of dots only is no name, and no name means no save folder.
    GameSettings_SetGameName("..");
    std::string line;
    EXPECT_EQ(Save("k.txt", &console, &line), kRefused);
    EXPECT_EQ(line, Refusal(tree.Cwd() + "/k.txt"));
}

TEST(FileAreas, LoadTestAndDeleteThroughTheAreas) {
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("game/level.txt", "bundled");
    tree.Write("data/Game/saved.txt", "saved");

    int32_t size = -1;
    uint8_t* data = LoadBundleFile("level.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "bundled");
    MemoryManager_Free(data);
    EXPECT_EQ(LoadBundleFile("missing.txt", &size), nullptr);
    data = LoadSaveAreaFile("saved.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "saved");
    MemoryManager_Free(data);

    EXPECT_TRUE(BundleFileExists("level.txt"));
    EXPECT_FALSE(BundleFileExists("saved.txt"));
    EXPECT_TRUE(SaveFileExists("saved.txt"));
    EXPECT_FALSE(SaveFileExists("level.txt"));
    EXPECT_FALSE(SaveFileExists("/etc/hostname"));
    EXPECT_EQ(console.Take(), Refusal("/etc/hostname"));

    ASSERT_TRUE(WriteSaveAreaFile("nested/dir/out.bin", "abc", 3));
    EXPECT_EQ(tree.Read("data/Game/nested/dir/out.bin"), "abc");
    EXPECT_FALSE(WriteSaveAreaFile("../outside.bin", "abc", 3));
    EXPECT_FALSE(tree.Exists("outside.bin"));
    EXPECT_FALSE(tree.Exists("cwd/outside.bin"));

    EXPECT_TRUE(DeleteSaveAreaFile("saved.txt"));
    EXPECT_FALSE(tree.Exists("data/Game/saved.txt"));
    EXPECT_FALSE(DeleteSaveAreaFile("saved.txt"));
    EXPECT_FALSE(DeleteSaveAreaFile("nested")); // a folder is not a file
    tree.Write("victim.txt", "keep");
    EXPECT_FALSE(DeleteSaveAreaFile("../victim.txt"));
    EXPECT_EQ(tree.Read("victim.txt"), "keep");
}

// The content of a file read through an area, or "<none>".
std::string Loaded(uint8_t* (*load)(const char*, int32_t*), const char* name) {
    int32_t size = 0;
    uint8_t* data = load(name, &size);
    if (data == nullptr) return "<none>";
    std::string text(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    MemoryManager_Free(data);
    return text;
}

// Links planted in the game folder and the save folder: those that lead out of their folder are
// refused for reads, tests, writes and deletes as a missing file is (silently, leaving the files
// outside untouched); those that stay inside keep working.
TEST(FileAreas, LinksThatLeadOutOfAnAreaAreRefusedAsMissingFiles) {
    namespace fs = std::filesystem;
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("outside/secret.txt", "secret");
    tree.Write("game/level.txt", "bundled");
    tree.Write("game/sub/f.txt", "in sub");
    tree.Write("data/Game/real.txt", "saved");
    tree.Write("data/Game/realdir/r.txt", "in realdir");
    const std::string outside = tree.Path("outside");
    fs::create_symlink(outside + "/secret.txt", tree.Path("game/secret.txt"));
    fs::create_symlink(outside, tree.Path("game/outdir"));
    fs::create_symlink("../outside", tree.Path("game/reldir"));
    fs::create_symlink(tree.Path("game/level.txt"), tree.Path("game/inside.txt"));
    fs::create_symlink("sub", tree.Path("game/insidedir"));
    fs::create_symlink(outside + "/secret.txt", tree.Path("data/Game/secret.txt"));
    fs::create_symlink(outside, tree.Path("data/Game/outdir"));
    fs::create_symlink(outside + "/created.txt", tree.Path("data/Game/dangling"));
    fs::create_symlink("loop", tree.Path("data/Game/loop"));
    fs::create_symlink(tree.Game(), tree.Path("data/Game/togame"));
    fs::create_symlink("real.txt", tree.Path("data/Game/inlink.txt"));
    fs::create_symlink(tree.Save() + "/realdir", tree.Path("data/Game/indir"));

    // Reads from the game folder.
    for (const char* name : {"secret.txt", "outdir/secret.txt", "reldir/secret.txt", "outdir"}) {
        EXPECT_EQ(Bundle(name), kRefused) << name;
        EXPECT_EQ(Loaded(LoadBundleFile, name), "<none>") << name;
        EXPECT_FALSE(BundleFileExists(name)) << name;
    }
    EXPECT_EQ(Bundle((tree.Game() + "/outdir/secret.txt").c_str()), kRefused);
    EXPECT_EQ(Loaded(LoadBundleFile, "inside.txt"), "bundled");
    EXPECT_EQ(Loaded(LoadBundleFile, "insidedir/f.txt"), "in sub");
    EXPECT_EQ(Bundle("insidedir/f.txt"), tree.Game() + "/insidedir/f.txt") << "the path is kept as the game names it";

    // Reads, tests, writes and deletes in the save folder.
    for (const char* name : {"secret.txt", "outdir/secret.txt", "outdir/new.txt", "outdir/deeper/new.txt", "dangling",
                             "dangling/x", "loop", "togame/level.txt"}) {
        std::string line;
        EXPECT_EQ(Save(name, &console, &line), kRefused) << name;
        EXPECT_EQ(line, "") << name;
        EXPECT_EQ(Loaded(LoadSaveAreaFile, name), "<none>") << name;
        EXPECT_FALSE(SaveFileExists(name)) << name;
        EXPECT_FALSE(WriteSaveAreaFile(name, "pwned", 5)) << name;
        EXPECT_FALSE(DeleteSaveAreaFile(name)) << name;
    }
    EXPECT_EQ(console.Take(), "") << "refused as a missing file is, without a word";
    EXPECT_EQ(tree.Read("outside/secret.txt"), "secret");
    EXPECT_FALSE(tree.Exists("outside/new.txt"));
    EXPECT_FALSE(tree.Exists("outside/deeper"));
    EXPECT_FALSE(tree.Exists("outside/created.txt")) << "a write through a link that leads nowhere creates nothing";
    EXPECT_EQ(tree.Read("game/level.txt"), "bundled");
    EXPECT_TRUE(tree.Exists("data/Game/secret.txt")) << "the link itself is not deleted either";

    EXPECT_EQ(Loaded(LoadSaveAreaFile, "inlink.txt"), "saved");
    ASSERT_TRUE(WriteSaveAreaFile("inlink.txt", "rewritten", 9));
    EXPECT_EQ(tree.Read("data/Game/real.txt"), "rewritten");
    ASSERT_TRUE(WriteSaveAreaFile("indir/deeper/n.txt", "n", 1));
    EXPECT_EQ(tree.Read("data/Game/realdir/deeper/n.txt"), "n");
    EXPECT_TRUE(SaveFileExists("indir/r.txt"));
    EXPECT_TRUE(DeleteSaveAreaFile("indir/r.txt"));
    EXPECT_FALSE(tree.Exists("data/Game/realdir/r.txt"));
}

// A player may keep the whole save folder or game folder elsewhere behind a link of their own:
// the area is the folder the link leads to, and names inside it work as ever.
TEST(FileAreas, AreaFoldersThatAreLinksThemselvesStillWork) {
    namespace fs = std::filesystem;
    FileAreaTree tree;
    ConsoleCapture console;
    tree.Write("elsewhere/Game/kept.txt", "kept");
    fs::create_symlink(tree.Path("elsewhere/Game"), tree.Save());
    EXPECT_EQ(Loaded(LoadSaveAreaFile, "kept.txt"), "kept");
    ASSERT_TRUE(WriteSaveAreaFile("new/n.txt", "n", 1));
    EXPECT_EQ(tree.Read("elsewhere/Game/new/n.txt"), "n");
    // A save folder that does not exist yet is judged by the folder it will be made in.
    fs::remove(tree.Save());
    ASSERT_TRUE(WriteSaveAreaFile("first.txt", "1", 1));
    EXPECT_EQ(tree.Read("data/Game/first.txt"), "1");
    EXPECT_EQ(console.Take(), "");
}

// The folders and the sandbox switch are the game settings as they stand, not the game's paths as
// they were first found; the allow lists are the installed table's. Settings naming other folders
// than the tree's: a package path elsewhere, a game-file folder of its own, another game's name.
std::string g_readAllowed, g_saveAllowed;

const FileAllowLists kOwnLists = {
    [](const char* full) { return g_readAllowed == full; },
    [](const char* full) { return g_saveAllowed == full; },
};

TEST(FileAreas, FoldersAndSandboxAreTheGameSettingsAllowListsTheInstalledTable) {
    FileAreaTree tree;
    SavedFloorHooks saved;
    ConsoleCapture console;
    for (const char* folder : {"own/game", "data/Own", "own/files"}) tree.Write(std::string(folder) + "/.keep", "");
    GameSettings_SetPackagePath(tree.Path("own/game/data.win").c_str());
    GameSettings_SetGameName("Own");
    GameSettings_SetGameFileFolder(nullptr);
    GameSettings_SetGameFileFolder(tree.Path("own/files/data.win").c_str());
    const std::string gameFile = tree.Path("own/files/");
    g_readAllowed = "/allowed/read.txt";
    g_saveAllowed = "/allowed/save.txt";
    FoundationHooks_SetFileAllowLists(&kOwnLists);
    std::string line;
    EXPECT_EQ(Save("x.txt", &console, &line), tree.Path("data/Own/x.txt"));
    EXPECT_EQ(Save((gameFile + "f.txt").c_str(), &console, &line), tree.Path("data/Own/f.txt"));
    EXPECT_EQ(Bundle("x.txt"), tree.Path("own/game/x.txt"));
    EXPECT_EQ(Bundle((gameFile + "f.txt").c_str()), tree.Path("own/game/f.txt"));
    EXPECT_EQ(Save((tree.Save() + "/s.txt").c_str(), &console, &line), kRefused) << "the first game's save folder";
    EXPECT_EQ(line, Refusal(tree.Save() + "/s.txt"));
    EXPECT_EQ(Bundle("/allowed/read.txt"), "/allowed/read.txt");
    EXPECT_EQ(Bundle("/allowed/save.txt"), kRefused);
    EXPECT_EQ(Save("/allowed/save.txt", &console, &line), "/allowed/save.txt");
    EXPECT_EQ(Save("/allowed/read.txt", &console, &line), kRefused);
    GameSettings_SetSandboxOff(true);
    EXPECT_EQ(Save("/elsewhere/y.txt", &console, &line), "/elsewhere/y.txt");
    EXPECT_EQ(Bundle("/elsewhere/y.txt"), "/elsewhere/y.txt");
    GameSettings_SetSandboxOff(false);

    // No allow lists installed: neither accepts anything, and the folders still hold.
    FoundationHooks_Reset();
    EXPECT_EQ(Bundle("/allowed/read.txt"), kRefused);
    EXPECT_EQ(Save("/allowed/save.txt", &console, &line), kRefused);
    EXPECT_EQ(Save("x.txt", &console, &line), tree.Path("data/Own/x.txt"));

    // No folders known: every name is refused.
    ResetGamePaths();
    EXPECT_EQ(Save("x.txt", &console, &line), kRefused);
    EXPECT_EQ(line, Refusal(tree.Cwd() + "/x.txt"));
    EXPECT_EQ(Bundle("x.txt"), kRefused);
}

std::string g_madeFor;
bool KeepPathMakeNothing(const char* path) {
    g_madeFor = path;
    return true;
}

// A save-area write makes its missing folders through the installed maker, with the resolved
// path; without one nothing is made and a write into a missing folder fails.
TEST(FileAreas, WritesMakeTheirFoldersThroughTheInstalledMaker) {
    FileAreaTree tree;
    SavedFloorHooks saved;
    ASSERT_TRUE(WriteSaveAreaFile("a/b/c.txt", "abc", 3));
    EXPECT_EQ(tree.Read("data/Game/a/b/c.txt"), "abc");

    FoundationHooks_SetFolderMaker(KeepPathMakeNothing);
    EXPECT_FALSE(WriteSaveAreaFile("d/e.txt", "x", 1));
    EXPECT_EQ(g_madeFor, tree.Save() + "/d/e.txt");
    FoundationHooks_SetFolderMaker(nullptr);
    EXPECT_FALSE(WriteSaveAreaFile("d/e.txt", "x", 1));
    EXPECT_FALSE(tree.Exists("data/Game/d"));
    ASSERT_TRUE(WriteSaveAreaFile("a/b/second.txt", "2", 1)) << "a folder that is there needs no maker";
    EXPECT_EQ(tree.Read("data/Game/a/b/second.txt"), "2");
}

TEST(FileAccess, PlainPathsAndTheirFailures) {
    FileAreaTree tree;
    tree.Write("f.bin", std::string("a\0b", 3));
    EXPECT_EQ(FileSizeUtf8(tree.Path("f.bin").c_str()), 3);
    EXPECT_EQ(FileSizeUtf8(tree.Path("missing").c_str()), -1);
    EXPECT_EQ(FileSizeUtf8(tree.Path("game").c_str()), -1);
    EXPECT_TRUE(FileExistsUtf8(tree.Path("f.bin").c_str()));
    EXPECT_FALSE(FileExistsUtf8(tree.Path("game").c_str()));
    EXPECT_FALSE(FileExistsUtf8(""));
    EXPECT_EQ(LoadFileUtf8(tree.Path("game").c_str(), nullptr), nullptr);
    EXPECT_EQ(OpenFileUtf8(tree.Path("game").c_str(), "rb"), nullptr);

    int32_t size = 0;
    uint8_t* data = LoadFileUtf8(tree.Path("f.bin").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[3], 0); // the terminator after the content
    MemoryManager_Free(data);

    EXPECT_TRUE(_WriteFile(tree.Path("w.bin").c_str(), "xyz", 3));
    EXPECT_EQ(tree.Read("w.bin"), "xyz");
    EXPECT_FALSE(_WriteFile(tree.Path("no/such/folder/w.bin").c_str(), "xyz", 3));
    EXPECT_FALSE(_WriteFile("/dev/full", "xyz", 3)); // a write that does not arrive is no success

    FILE* file = OpenFileUtf8(tree.Path("t.txt").c_str(), "wt");
    ASSERT_NE(file, nullptr);
    std::fputs("line\n", file);
    std::fclose(file);
    EXPECT_EQ(tree.Read("t.txt"), "line\n");
}

} // namespace
