/*
 * Checks the folder, file, name-part, environment and temp-name helpers, mostly against a real
 * folder tree on disk. A test that needs the disk builds its own FileAreaTree, puts files, links
 * and permissions in it, calls a helper and then looks at the disk again. Helpers that return
 * allocated text go through Take, which copies and frees it. Environment variables and the temp
 * folder setting belong to the whole process, so the tests that change them depend on the order of
 * their steps.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files/file_names.h"
#include "foundation/files/file_system.h"
#include "foundation/files/temp_directory.h"
#include "foundation/memory/memory_manager.h"
#include "support/file_area_tree.h"

namespace fs = std::filesystem;

namespace {

// Takes ownership of text from the memory manager. A null becomes "<null>", so the comparison
// fails with a readable message instead of building a std::string from a null pointer.
std::string Take(char* text) {
    std::string result = text != nullptr ? text : "<null>";
    MemoryManager_Free(text);
    return result;
}

// Needs a writable buffer because CreateDirectoryTree takes a plain char*, which is why callers
// pass data() of a named string and not c_str() of a temporary.
bool MakeTree(char* path) { return CreateDirectoryTree(path); }

TEST(FileSystem, CreateDirectoryTreeMakesEveryMissingParent) {
    FileAreaTree tree;
    std::string path = tree.Path("a/b/c");
    // Only "a" exists beforehand, so the call has to step over a present parent and then make both
    // b and c.
    fs::create_directories(tree.Path("a"));
    EXPECT_TRUE(MakeTree(path.data()));
    EXPECT_TRUE(DirectoryExists(tree.Path("a/b/c").c_str()));

    // A tree that is already there counts as success, with or without a final separator.
    std::string existing = tree.Path("a/b/");
    EXPECT_TRUE(MakeTree(existing.data()));
    std::string backslashes = tree.Path("x\\y\\z\\");
    EXPECT_TRUE(MakeTree(backslashes.data()));
    EXPECT_TRUE(DirectoryExists(tree.Path("x/y/z").c_str()));

    std::string root = "/";
    EXPECT_TRUE(MakeTree(root.data()));
    std::string empty;
    EXPECT_FALSE(MakeTree(empty.data()));
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    std::string single = "lonely"; // a relative single name has no parent to stand on
    EXPECT_FALSE(MakeTree(single.data()));
    EXPECT_FALSE(tree.Exists("cwd/lonely"));

    // A plain file stands where a parent folder is needed, so "file/sub" cannot be made.
    tree.Write("file", "f");
    std::string underFile = tree.Path("file/sub");
    EXPECT_FALSE(MakeTree(underFile.data()));
    // Unlike the tree version, making a single folder reports failure when the folder already
    // exists, hence true and then false for the same path.
    EXPECT_TRUE(CreateDirectoryUtf8(tree.Path("one").c_str()));
    EXPECT_FALSE(CreateDirectoryUtf8(tree.Path("one").c_str()));
}

TEST(FileSystem, ExistenceTestsTellFilesFromFolders) {
    FileAreaTree tree;
    tree.Write("f.txt", "x");
    EXPECT_TRUE(FileExists(tree.Path("f.txt").c_str()));
    EXPECT_FALSE(DirectoryExists(tree.Path("f.txt").c_str()));
    EXPECT_TRUE(DirectoryExists(tree.Path("game").c_str()));
    EXPECT_FALSE(FileExists(tree.Path("game").c_str()));
    // The device exists but is not a regular file, so mere existence is not enough for FileExists.
    EXPECT_FALSE(FileExists("/dev/null"));
    EXPECT_FALSE(FileExists(tree.Path("missing").c_str()));
    EXPECT_FALSE(DirectoryExists(tree.Path("missing").c_str()));
}

TEST(FileSystem, DeleteDirectoryTreeRemovesEverythingButFollowsNoLink) {
    FileAreaTree tree;
    tree.Write("victim/keep.txt", "keep");
    tree.Write("doomed/a/b/c.txt", "c");
    tree.Write("doomed/.hidden", "h");
    tree.Write("doomed/a/.dotdir/x", "x");
    tree.Write("doomed/readonly.txt", "r");
    // On POSIX, removing a file needs write permission on its folder, not on the file, so mode
    // 0444 must not stop the deletion.
    chmod(tree.Path("doomed/readonly.txt").c_str(), 0444);
    tree.Write("doomed/locked/inner.txt", "i");
    // Mode 0555 does stop an ordinary user from removing entries, so the deletion has to cope with
    // the folder's mode before it can empty it. The mode is set after inner.txt is written, since
    // the file could not be created afterwards.
    chmod(tree.Path("doomed/locked").c_str(), 0555);
    // Three links are planted: to a folder, to a file and to nothing. Each must be removed as a
    // link; following the first two would destroy victim/keep.txt, which is read back below.
    fs::create_symlink(tree.Path("victim"), tree.Path("doomed/link-to-dir"));
    fs::create_symlink(tree.Path("victim/keep.txt"), tree.Path("doomed/a/link-to-file"));
    fs::create_symlink(tree.Path("nowhere"), tree.Path("doomed/dangling"));

    EXPECT_TRUE(DeleteDirectoryTree(tree.Path("doomed").c_str()));
    EXPECT_FALSE(tree.Exists("doomed"));
    EXPECT_EQ(tree.Read("victim/keep.txt"), "keep");

    // A path that is itself a link is refused, and what it points at stays.
    fs::create_symlink(tree.Path("victim"), tree.Path("alias"));
    EXPECT_FALSE(DeleteDirectoryTree(tree.Path("alias").c_str()));
    EXPECT_TRUE(tree.Exists("alias"));
    EXPECT_EQ(tree.Read("victim/keep.txt"), "keep");

    // A missing path and a plain file are both refused, since neither is a folder.
    EXPECT_FALSE(DeleteDirectoryTree(tree.Path("missing").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(tree.Path("victim/keep.txt").c_str()));
    DeleteDirectoryTreeUtf8(nullptr);
    DeleteDirectoryTreeUtf8(tree.Path("victim").c_str());
    EXPECT_FALSE(tree.Exists("victim"));
}

TEST(FileSystem, DeepTreesAndLongPathsAreDeleted) {
    FileAreaTree tree;
    std::string relative = "deep";
    // Each round adds a separator and 60 letters, so relative ends at 4 + 60 * 61 = 3664
    // characters. Single names stay well under the usual 255-byte limit; only the whole path is
    // long.
    for (int i = 0; i < 60; ++i) relative += "/" + std::string(60, static_cast<char>('a' + i % 26));
    fs::create_directories(tree.Path(relative));
    tree.Write(relative + "/leaf.txt", "leaf");
    // Guards the test itself: with a shorter path the deletion would pass without proving anything
    // about long ones.
    ASSERT_GT(tree.Path(relative).size(), 3000u);
    EXPECT_TRUE(DeleteDirectoryTree(tree.Path("deep").c_str()));
    EXPECT_FALSE(tree.Exists("deep"));
}

TEST(FileSystem, RenameNeverReplacesAFile) {
    FileAreaTree tree;
    tree.Write("a.txt", "a");
    tree.Write("b.txt", "b");
    // Zero means success. POSIX rename would silently replace b.txt, so the helper must refuse an
    // existing target. That a.txt survives the refusal is shown by the next rename, which still
    // finds it.
    EXPECT_NE(RenameFileUtf8(tree.Path("a.txt").c_str(), tree.Path("b.txt").c_str()), 0);
    EXPECT_EQ(tree.Read("b.txt"), "b");
    EXPECT_EQ(RenameFileUtf8(tree.Path("a.txt").c_str(), tree.Path("c.txt").c_str()), 0);
    EXPECT_EQ(tree.Read("c.txt"), "a");
    EXPECT_FALSE(tree.Exists("a.txt"));
    EXPECT_NE(RenameFileUtf8(tree.Path("missing").c_str(), tree.Path("d.txt").c_str()), 0);
}

TEST(FileSystem, NameParts) {
    // Expected parts for each path. The extension starts at the last dot, so "archive.tar.gz"
    // gives ".gz". The folder keeps the separator style of its input, and "/top" gives an empty
    // folder in both forms.
    struct {
        const char* path;
        const char* drive;
        const char* ext;
        const char* name;
        const char* dir;
        const char* dirWithSeparator;
    } const cases[] = {
        {"archive.tar.gz", "", ".gz", "archive.tar.gz", "", ""},
        {"noext", "", "", "noext", "", ""},
        {"C:/x/y.png", "C:", ".png", "y.png", "C:/x", "C:/x/"},
        {"C:\\x\\y.png", "C:", ".png", "y.png", "C:\\x", "C:\\x\\"},
        {"/home/p/caf\xC3\xA9.txt", "", ".txt", "caf\xC3\xA9.txt", "/home/p", "/home/p/"},
        {"/top", "", "", "top", "", ""},
        {"dir/", "", "", "", "dir", "dir/"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(FilenameDrive(c.path)), c.drive) << c.path;
        EXPECT_EQ(Take(FilenameExt(c.path)), c.ext) << c.path;
        EXPECT_EQ(Take(FilenameName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(ExtractFileDir(c.path, false)), c.dir) << c.path;
        EXPECT_EQ(Take(ExtractFileDir(c.path, true)), c.dirWithSeparator) << c.path;
    }
    // The arrays are writable copies because the function takes a buffer it may shorten. Either
    // separator is removed, but a text of one character is left alone.
    char a[] = "C:\\dir\\";
    EXPECT_STREQ(StripTrailingBackslash(a), "C:\\dir");
    char b[] = "/srv/";
    EXPECT_STREQ(StripTrailingBackslash(b), "/srv");
    char c[] = "\\";
    EXPECT_STREQ(StripTrailingBackslash(c), "\\"); // too short
}

TEST(FileSystem, EnvironmentAndCurrentFolder) {
    FileAreaTree tree;
    setenv("KESTLE_TEST_VARIABLE", "value \xC3\xA9", 1);
    EXPECT_EQ(Take(GetEnvironmentVariableUtf8("KESTLE_TEST_VARIABLE")), "value \xC3\xA9");
    unsetenv("KESTLE_TEST_VARIABLE");
    // An unset variable gives null, not an empty text, so the result is compared directly and
    // there is nothing to free.
    EXPECT_EQ(GetEnvironmentVariableUtf8("KESTLE_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(Take(GetCurrentDirectoryUtf8()), tree.Cwd());
}

TEST(TempDirectory, FolderFromTheEnvironmentAndExclusiveNames) {
    FileAreaTree tree;
    EXPECT_STREQ(InitTempDirectory(), tree.Path("tmp").c_str());
    // From here each source is removed before the next is tried: TMPDIR, then TEMP, then TMP, and
    // last the fixed "/tmp".
    unsetenv("TMPDIR");
    setenv("TEMP", (tree.Path("tmp") + "/").c_str(), 1);
    EXPECT_STREQ(InitTempDirectory(), tree.Path("tmp").c_str()); // one final separator goes
    unsetenv("TEMP");
    const char* tmp = std::getenv("TMP");
    // The value is copied before unsetenv because the pointer from getenv may no longer be valid
    // afterwards. Later, tmp is only tested for null, to tell an unset variable from an empty one.
    std::string savedTmp = tmp != nullptr ? tmp : "";
    unsetenv("TMP");
    EXPECT_STREQ(InitTempDirectory(), "/tmp");
    if (tmp != nullptr) setenv("TMP", savedTmp.c_str(), 1);

    ASSERT_TRUE(SetTempDirectory(tree.Path("tmp").c_str()));
    EXPECT_EQ(Take(GetTempDirectory()), tree.Path("tmp"));
    std::string seen[50];
    for (std::string& name : seen) {
        name = Take(MakeTempFileName(".png"));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        ASSERT_EQ(name.rfind(tree.Path("tmp/a"), 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png");
        // Reads the digits after the "a" and stops at the dot: "a123.png" gives 123. The number
        // must lie between 0 and 99999.
        int number = std::atoi(name.c_str() + tree.Path("tmp/a").size());
        EXPECT_GE(number, 0);
        EXPECT_LT(number, 100000);
        // Each name is taken at once, so no later call hands it out again.
        EXPECT_TRUE(fs::is_regular_file(name));
    }
    // Compares every pair once, 50 * 49 / 2 = 1225 in all.
    for (int i = 0; i < 50; ++i)
        for (int j = i + 1; j < 50; ++j) EXPECT_NE(seen[i], seen[j]);

    // Setting a folder that does not exist still succeeds. The failure shows up only when a name
    // is asked for, as null.
    ASSERT_TRUE(SetTempDirectory(tree.Path("no/such/folder").c_str()));
    EXPECT_EQ(MakeTempFileName(".png"), nullptr);
    // The setting outlives this tree, so it is pointed away from the missing folder for whatever
    // runs next.
    SetTempDirectory("/tmp");
}

} // namespace
