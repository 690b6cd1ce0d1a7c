#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fake_zenity.h"
#include "support/play_package.h"

namespace dialogs_package_tests {

// A game asks four asynchronous dialogs in its create event; the stand-in zenity answers each in
// turn, and the game prints every "Dialog" event's map.
TEST(DialogsPackage, TheAsynchronousDialogsArriveAsDialogEventsInTurn) {
    FakeZenity fake;
    fake.Answer(0, "3.7\n", 0);
    fake.Answer(1, "a#b\ncd\n", 0);
    // Exit status 1 is Cancel, so the third event has status 0 and an empty result.
    fake.Answer(2, "", 1);
    fake.Answer(3, "", 0);
    PlayRun run;
    run.source = "tests/packages/dialogs.kpk";
    // Both variables are emptied so that the run finds no real display to open a window on.
    run.environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;

    std::vector<std::string> ids;
    std::vector<std::string> events;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("asked ", 0) == 0) ids.push_back(line.substr(6));
        // The whole line is kept, so the comparison below covers the keys, their values and the
        // order of the events.
        if (line.rfind("dialog ", 0) == 0) events.push_back(line);
    }
    ASSERT_EQ(ids.size(), 4u) << output;
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(std::stoi(ids[i]), std::stoi(ids[i - 1]) + 1);
    // string() of a real shows two decimals.
    const std::vector<std::string> expected = {
        "dialog id=" + ids[0] + " status=1 result=3.7 value=3.70 username=undefined password=undefined",
        "dialog id=" + ids[1] + " status=4 result=undefined value=undefined username=a#b password=cd",
        "dialog id=" + ids[2] + " status=0 result= value=0 username=undefined password=undefined",
        "dialog id=" + ids[3] + " status=1 result=undefined value=undefined username=undefined password=undefined",
    };
    EXPECT_EQ(events, expected) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos);

    const std::vector<std::string> kinds = {"--entry", "--forms", "--question", "--info"};
    ASSERT_EQ(fake.Calls(), 4);
    for (int call = 0; call < 4; ++call) {
        const std::vector<std::string> arguments = fake.Arguments(call);
        ASSERT_FALSE(arguments.empty()) << call;
        EXPECT_EQ(arguments[0], kinds[static_cast<size_t>(call)]);
        // Other processes can read a command line, so this word must not stand in one.
        for (const std::string& argument : arguments) EXPECT_EQ(argument.find("secret"), std::string::npos);
    }
}

} // namespace dialogs_package_tests
