/*
 * Checks that the working directory is the package path up to and including its last separator,
 * that it holds until a reset, and that setting it prints a banner.
 */
#include <gtest/gtest.h>
#include <string>

#include "objects/working_directory.h"
#include "support/file_area_tree.h"

namespace {

TEST(WorkingDirectory, FolderOfThePackageWithItsSeparatorSetOnce) {
    struct {
        const char* package;
        const char* expected;
    } const cases[] = {
        {"/srv/games/x/data.win", "/srv/games/x/"},
        {"C:\\games\\x\\data.win", "C:\\games\\x\\"},
        {"/a\\b/data.win", "/a\\b/"}, // the last '/' decides when there is one
        {"data.win", ""},
        {"/data.win", ""},
    };
    // Each case needs its own reset, since later calls are ignored. A separator at the very start
    // counts as none, so "/data.win" gives an empty folder.
    for (const auto& c : cases) {
        WorkingDirectory_Reset();
        InitWorkingDirectory(c.package);
        EXPECT_STREQ(WorkingDirectory_Get(), c.expected) << c.package;
        InitWorkingDirectory("/other/place/data.win");
        EXPECT_STREQ(WorkingDirectory_Get(), c.expected) << "only the first call counts";
    }

    WorkingDirectory_Reset();
    ConsoleCapture capture;
    InitWorkingDirectory("/srv/g/data.win");
    std::string rule(73, '#');
    EXPECT_EQ(capture.Take(&DebugConsole), rule + "\n####!!!!$$$$$$ pwd - /srv/g/\n" + rule + "\n");
    WorkingDirectory_Reset();
}

} // namespace
