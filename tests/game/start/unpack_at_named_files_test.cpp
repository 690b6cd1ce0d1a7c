/*
 * Lays out files in temporary folders, runs UnpackAtNamedFilesIn once over them, and checks on
 * disk which names with '@' were moved into subfolders and which stayed put. The refusal test also
 * reads the captured error output, because a refused file looks the same on disk as one that was
 * never considered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "game/start/unpack_at_named_files.h"
#include "support/console_capture.h"
#include "support/temp_directory.h"

namespace {

// The stream is a temporary, so the file is flushed and closed before the function returns. A
// missing parent folder makes the write fail silently, so folders have to be made first.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(UnpackAtNamedFiles, MovesFilesIntoTheFoldersTheirNamesSpell) {
    TempDirectory dir;
    Write(dir.File("maps@level1@a.dat"), "a");
    Write(dir.File("b@c.txt"), "c");
    Write(dir.File("plain.txt"), "p");
    Write(dir.File("ro@x.txt"), "r");
    // The mode changes only after the write, because a file that is already read-only could not be
    // opened for writing.
    chmod(dir.File("ro@x.txt").c_str(), 0444);
    Write(dir.File(".hidden@x.txt"), "h");
    mkdir(dir.File("folder@x").c_str(), 0777);
    symlink("plain.txt", dir.File("link@x.txt").c_str());

    UnpackAtNamedFilesIn(dir.Path().c_str());

    EXPECT_EQ(ReadFileText(dir.File("maps/level1/a.dat")), "a");
    EXPECT_FALSE(FileExists(dir.File("maps@level1@a.dat")));
    EXPECT_EQ(ReadFileText(dir.File("b/c.txt")), "c");
    EXPECT_TRUE(FileExists(dir.File("plain.txt")));
    bool root = geteuid() == 0; // root may write read-only files
    if (!root) {
        EXPECT_TRUE(FileExists(dir.File("ro@x.txt"))) << "read-only files stay";
    }
    EXPECT_TRUE(FileExists(dir.File(".hidden@x.txt"))) << "hidden files stay";
    struct stat info;
    EXPECT_EQ(stat(dir.File("folder@x").c_str(), &info), 0) << "folders stay";
    // lstat looks at the link itself; stat would follow it and report on plain.txt instead.
    EXPECT_EQ(lstat(dir.File("link@x.txt").c_str(), &info), 0) << "links stay";
}

// Names that would climb out of the folder, start at the root or replace a file are left alone.
TEST(UnpackAtNamedFiles, RefusesUnsafePartsAndNeverReplacesAFile) {
    TempDirectory dir;
    mkdir(dir.File("inner").c_str(), 0777);
    std::string inner = dir.File("inner");
    const char* refused[] = {"..@escape.txt", "@etc@passwd", "a@@b.txt", "a@.@b.txt", "trailing@", "x@..@..@y.txt"};
    for (const char* name : refused) Write(inner + "/" + name, name);
    Write(inner + "/keep@me.txt", "new");
    mkdir((inner + "/keep").c_str(), 0777);
    Write(inner + "/keep/me.txt", "old");

    ConsoleCapture consoles;
    UnpackAtNamedFilesIn(inner.c_str());

    for (const char* name : refused) EXPECT_TRUE(FileExists(inner + "/" + name)) << name;
    EXPECT_FALSE(FileExists(dir.File("escape.txt")));
    EXPECT_FALSE(FileExists(inner + "/a/b.txt"));
    EXPECT_EQ(ReadFileText(inner + "/keep/me.txt"), "old");
    EXPECT_EQ(ReadFileText(inner + "/keep@me.txt"), "new");
    EXPECT_NE(consoles.Error().find("Not unpacking 'x@..@..@y.txt'"), std::string::npos) << consoles.Error();
    EXPECT_EQ(consoles.Error().find("..@escape.txt"), std::string::npos) << "a hidden file is not even looked at";
    EXPECT_NE(consoles.Error().find("Not unpacking 'keep@me.txt': the file it names exists already"), std::string::npos);
}

// A folder on the way that is a link is not followed, so a planted link cannot redirect a file.
TEST(UnpackAtNamedFiles, DoesNotFollowALinkedFolder) {
    TempDirectory outside;
    TempDirectory dir;
    symlink(outside.Path().c_str(), dir.File("out").c_str());
    Write(dir.File("out@file.txt"), "x");
    UnpackAtNamedFilesIn(dir.Path().c_str());
    EXPECT_FALSE(FileExists(outside.File("file.txt")));
    EXPECT_TRUE(FileExists(dir.File("out@file.txt")));
}

} // namespace
