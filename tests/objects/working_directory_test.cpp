#include <cstdarg>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "foundation/console.h"
#include "objects/working_directory.h"

namespace {

struct DebugCapture final : tagIConsole {
    DebugCapture() : previous(DebugConsole) { DebugConsole = this; }
    ~DebugCapture() override { DebugConsole = previous; }
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    tagIConsole* previous;
    std::string text;
};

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
    for (const auto& c : cases) {
        WorkingDirectory_Reset();
        InitWorkingDirectory(c.package);
        EXPECT_STREQ(WorkingDirectory_Get(), c.expected) << c.package;
        InitWorkingDirectory("/other/place/data.win");
        EXPECT_STREQ(WorkingDirectory_Get(), c.expected) << "only the first call counts";
    }

    WorkingDirectory_Reset();
    DebugCapture capture;
    InitWorkingDirectory("/srv/g/data.win");
    std::string rule(73, '#');
    EXPECT_EQ(capture.text, rule + "\n####!!!!$$$$$$ pwd - /srv/g/\n" + rule + "\n");
    WorkingDirectory_Reset();
}

} // namespace
