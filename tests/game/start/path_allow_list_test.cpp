/*
 * Fills two global path lists, one for reading and one for saving, and checks which paths each
 * accepts. A directory entry covers itself and what lies beneath it, while a file entry covers one
 * whole path. The last test walks the nodes to see the order of entries and which additions are
 * skipped.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "game/start/path_allow_list.h"

namespace {

// Both global lists start empty and are emptied again after each test.
class PathAllowListTest : public testing::Test {
protected:
    // Googletest calls this after a failed assertion too, so entries left by a broken test cannot
    // change the next one's answers.
    void TearDown() override {
        PathAllowList_Clear(ReadAllowList);
        PathAllowList_Clear(SaveAllowList);
    }
};

TEST_F(PathAllowListTest, EmptyListAndEmptyEntryAcceptNothing) {
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/any/path"));
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, ""));
    // Taken as a bare prefix, an empty directory entry would cover every path, and an empty file
    // entry would equal the empty path; neither may happen.
    PathAllowList_Add(ReadAllowList, "", true);
    PathAllowList_Add(ReadAllowList, "", false);
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/any/path"));
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, ""));
}

TEST_F(PathAllowListTest, DirectoryEntriesMatchCaseSensitivelyAtSeparatorBoundaries) {
    // The entry has no trailing separator, so the match has to look at the character after it:
    // "sharedX" begins with the whole entry but goes on with 'X'. Dot parts are resolved first:
    // "shared/../secret" becomes /mnt/Games/secret, outside, and "shared/./x/../y" becomes
    // shared/y, inside.
    PathAllowList_Add(SaveAllowList, "/mnt/Games/shared", true);
    struct {
        const char* path;
        bool accepted;
    } const cases[] = {
        {"/mnt/Games/shared", true},
        {"/mnt/Games/shared/", true},
        {"/mnt/Games/shared/a/b.txt", true},
        {"/mnt/Games/shared\\c.txt", true}, // '\' separates too
        {"/mnt/games/shared/a.txt", false},  // another case is another folder
        {"/mnt/Games/sharedX/a.txt", false},
        {"/mnt/Games/shared/../secret", false},
        {"/mnt/Games/shared/./x/../y", true},
        {"/mnt/Games", false},
        {"mnt/Games/shared/a", false}, // relative names never name the same place
    };
    for (const auto& c : cases) EXPECT_EQ(PathAllowList_Matches(SaveAllowList, c.path), c.accepted) << c.path;
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/mnt/Games/shared/a")); // the other list
}

TEST_F(PathAllowListTest, EntriesAreKeptInFullForm) {
    // The backslash turns into '/', the "." goes, ".." takes "y" with it, and the trailing
    // separator stays.
    EXPECT_STREQ(PathAllowList_Add(SaveAllowList, "/mnt\\x/./y/../z/", true), "/mnt/x/z/");
    EXPECT_TRUE(PathAllowList_Matches(SaveAllowList, "/mnt/x/z/f"));
    EXPECT_FALSE(PathAllowList_Matches(SaveAllowList, "/mnt/x/y/f"));
    // A trailing separator on the entry does not widen it.
    EXPECT_FALSE(PathAllowList_Matches(SaveAllowList, "/mnt/x/zz"));
    EXPECT_STREQ(PathAllowList_Add(SaveAllowList, "relative/dir", true), "relative/dir");
}

TEST_F(PathAllowListTest, FileEntriesMatchTheWholePathInAnyCase) {
    PathAllowList_Add(ReadAllowList, "/home/p/Saves/Slot1.DAT", false);
    EXPECT_TRUE(PathAllowList_Matches(ReadAllowList, "/home/p/Saves/Slot1.DAT"));
    EXPECT_TRUE(PathAllowList_Matches(ReadAllowList, "/HOME/P/saves/slot1.dat"));
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/home/p/Saves/Slot1.DAT.bak"));
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/home/p/Saves"));
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/home/p/Saves/Slot1.DA"));
    // A file entry is no folder.
    EXPECT_FALSE(PathAllowList_Matches(ReadAllowList, "/home/p/Saves/Slot1.DAT/x"));
    // The folder query passes over file entries, even for the exact path that the plain match
    // accepts.
    EXPECT_FALSE(PathAllowList_MatchesDirectory(ReadAllowList, "/home/p/Saves/Slot1.DAT"));
}

// Follows the links from the head, so the result has the list's own order; the prefix tells a
// folder from a file of the same path.
std::vector<std::string> Entries(const PathAllowList* list) {
    std::vector<std::string> entries;
    for (const PathAllowListNode* node = PathAllowList_Head(list); node != nullptr; node = node->next)
        entries.push_back(std::string(node->isDirectory ? "dir " : "file ") + node->path);
    return entries;
}

TEST_F(PathAllowListTest, NewestFirstAndAddingOnlyWhatIsNotCovered) {
    PathAllowList_Add(SaveAllowList, "/a", true);
    PathAllowList_Add(SaveAllowList, "/b/f.txt", false);
    // The extension interface's forms add nothing that is already accepted...
    EXPECT_TRUE(PathAllowList_AddDirectoryIfNew(SaveAllowList, "/a/sub"));
    // True here means that the path is accepted, not that an entry was added: the file entry
    // already matches in any case, and the list keeps its two entries.
    EXPECT_TRUE(PathAllowList_AddFileIfNew(SaveAllowList, "/B/F.TXT"));
    EXPECT_TRUE(PathAllowList_AddFileIfNew(SaveAllowList, "/a/inside.txt"));
    EXPECT_EQ(Entries(SaveAllowList), (std::vector<std::string>{"file /b/f.txt", "dir /a"}));
    // ...and a file entry does not count as covering a folder.
    EXPECT_TRUE(PathAllowList_AddDirectoryIfNew(SaveAllowList, "/b/f.txt"));
    EXPECT_TRUE(PathAllowList_AddFileIfNew(SaveAllowList, "/c.txt"));
    EXPECT_EQ(Entries(SaveAllowList), (std::vector<std::string>{"file /c.txt", "dir /b/f.txt", "file /b/f.txt", "dir /a"}));
    // The plain form adds without asking.
    PathAllowList_Add(SaveAllowList, "/a", true);
    // Four entries stood before, so the fifth is a second "/a": duplicates are kept.
    EXPECT_EQ(Entries(SaveAllowList).size(), 5u);
    EXPECT_TRUE(Entries(ReadAllowList).empty());
}

} // namespace
