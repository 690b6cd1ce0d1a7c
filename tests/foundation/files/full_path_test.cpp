/*
 * Checks the path functions that work on text alone: making a name absolute and normal, testing
 * whether a path lies in a folder, and joining two parts. Tables pair inputs with exact results,
 * and small buffers probe the size limits. Nothing is created on disk, so folders such as /cur/dir
 * need not exist.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "foundation/files/full_path.h"

namespace {

// Turns a failed call into "<fails>", which no absolute result can equal, so one comparison covers
// both outcomes.
std::string Full(const char* name, const char* current = "/cur/dir") {
    char out[256];
    if (!Path_MakeFull(name, current, out, sizeof out)) return "<fails>";
    return out;
}

TEST(FullPath, NamesBecomeAbsoluteAndLexicallyNormal) {
    // Relative names start from /cur/dir. "a/../../b" goes to /cur/dir/a, back to /cur/dir, up to
    // /cur and ends as /cur/b. Going above the root stays at the root. A final separator is kept,
    // so "./" and "." differ.
    struct {
        const char* name;
        const char* full;
    } const cases[] = {
        {"a.txt", "/cur/dir/a.txt"},
        {"", "/cur/dir"},
        {".", "/cur/dir"},
        {"./", "/cur/dir/"},
        {"sub/", "/cur/dir/sub/"},
        {"a//b///c", "/cur/dir/a/b/c"},
        {"a\\b\\c", "/cur/dir/a/b/c"},
        {"..", "/cur"},
        {"../..", "/"},
        {"../../../../x", "/x"},
        {"a/../../b", "/cur/b"},
        {"a/./b/.", "/cur/dir/a/b"},
        {"...", "/cur/dir/..."},
        {"..a/b..", "/cur/dir/..a/b.."},
        {"/abs/./x/../y", "/abs/y"},
        {"\\abs\\x", "/abs/x"},
        {"/..", "/"},
        {"/", "/"},
        {"C:\\games\\x", "/cur/dir/C:/games/x"}, // no drives here: an ordinary relative name
    };
    for (const auto& c : cases) EXPECT_EQ(Full(c.name), c.full) << c.name;
    EXPECT_EQ(Full("x", "/a/../b/./"), "/b/x"); // the current folder is made normal too
    EXPECT_EQ(Full(nullptr), "<fails>");
}

TEST(FullPath, TooLongResultsFailWithoutOverrun) {
    char out[16];
    // The calls are told the buffer holds 12 bytes although it has 16, so a write past the limit
    // would change the '#' at index 12.
    std::memset(out, '#', sizeof out);
    EXPECT_FALSE(Path_MakeFull("abcdefghijklmnop", "/", out, 12));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[12], '#');
    EXPECT_TRUE(Path_MakeFull("abcdefghij", "/", out, 12)); // "/abcdefghij" and its terminator
    EXPECT_STREQ(out, "/abcdefghij");
    // "/abcdefghij/" has 12 characters and needs 13 bytes with its terminator.
    EXPECT_FALSE(Path_MakeFull("abcdefghij/", "/", out, 12)); // the kept separator does not fit
    // A long name that comes back under the limit is fine.
    EXPECT_TRUE(Path_MakeFull("aaaaaaaaaaaaaaaaaaaa/../b", "/", out, 12));
    EXPECT_STREQ(out, "/b");
}

TEST(FullPath, FolderTestsHoldOnlyAtSeparators) {
    // The expected rest is what follows the folder and its separator. The folder itself counts as
    // inside, with an empty rest, while "/saveX/a" does not match "/save" because the match ends
    // in the middle of a name. Case matters, and an empty folder contains nothing.
    struct {
        const char* path;
        const char* folder;
        const char* rest; // null: not inside
    } const cases[] = {
        {"/save/x", "/save/", "x"},
        {"/save/x", "/save", "x"},
        {"/save", "/save/", ""},
        {"/save/", "/save", ""},
        {"/saveX/a", "/save/", nullptr},
        {"/saveX/a", "/save", nullptr},
        {"/sav", "/save", nullptr},
        {"/a/b", "/", "a/b"},
        {"/", "/", ""},
        {"/a/b", "", nullptr},
        {"/Save/x", "/save", nullptr},
    };
    for (const auto& c : cases) {
        const char* rest = Path_InFolder(c.path, c.folder);
        if (c.rest == nullptr) EXPECT_EQ(rest, nullptr) << c.path << " in " << c.folder;
        else EXPECT_STREQ(rest, c.rest) << c.path << " in " << c.folder;
    }
}

TEST(FullPath, JoinPutsOneSeparatorBetween) {
    char out[32];
    EXPECT_TRUE(Path_Join("/a/", "b", out, sizeof out));
    EXPECT_STREQ(out, "/a/b");
    // Both sides bring a separator or only one does, and the result still has just one.
    EXPECT_TRUE(Path_Join("/a", "/b", out, sizeof out));
    EXPECT_STREQ(out, "/a/b");
    EXPECT_TRUE(Path_Join("/a/", "", out, sizeof out));
    EXPECT_STREQ(out, "/a/");
    // 8 + 4 characters fill all 12 bytes and leave no room for the terminator, so the call fails
    // and empties the buffer.
    EXPECT_FALSE(Path_Join("/abcdef/", "ghij", out, 12));
    EXPECT_STREQ(out, "");
}

} // namespace
