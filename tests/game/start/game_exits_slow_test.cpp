#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/window/display_loss.h"
#include "support/child_process.h"
#include "support/fake_zenity.h"
#include "support/play_package.h"
#include "support/program_run.h"
#include "support/virtual_display.h"

namespace game_exits {

// A game whose object prints "started" in its Create event and then runs the code of the case
// there; it runs frames until something ends it.
std::string Source(const std::string& createCode) {
    return "gen8 {\n name \"GameExits\"\n rooms 0\n game_speed 60\n window 64 48\n}\n"
           "code obj_create {\n push.s \"started\"\n conv.s.v\n call show_debug_message 1\n popz.v\n" +
           createCode +
           " exit\n}\n"
           "object obj_game {\n event create obj_create\n}\n"
           "room \"rm\" {\n size 64 48\n instance 0 0 0 100001\n}\n";
}

PlayRun RunOf(const std::string& createCode) {
    PlayRun run;
    run.source = "game_exits (inline)";
    run.sourceText = Source(createCode);
    run.timeoutSeconds = 300; // a guard only: each game here is ended by the test
    return run;
}

// The environment of a game on the virtual display's X server.
std::vector<std::string> OnDisplay(const VirtualDisplay& display) {
    return {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

// A game of the case's code on the display.
PlayRun RunOn(const VirtualDisplay& display, const std::string& createCode) {
    PlayRun run = RunOf(createCode);
    run.environment = OnDisplay(display);
    return run;
}

// Create code whose runtime error nobody catches, so that the error box comes up.
constexpr const char* kUncaughtError = " push.v global.never_set\n pop.v.v self.read\n";

// How long a game told to end may take: each ends within a second or two here, but a loaded
// machine can hold a sanitizer build's exit (its leak check among it) for many seconds, and what
// these tests catch is a game that never ends.
constexpr long long kEndsWithinMs = 30'000 * kSanitizerSlowdown;

// How long the game took to end after `since`, in milliseconds, once `Wait` returned.
long long Since(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A game whose X server ends while it runs frames ends within seconds, with a status other than
// 0 and the line that says why. (libX11's own handler called exit(), whose clean-up then waited
// for the audio thread for ever.)
TEST(GameExits, AGameWhoseDisplayGoesAwayEndsAtOnceWithALine) {
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    PlayedPackage game(RunOn(display, ""));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("started", 0, 60)) << game.Output();
    usleep(200'000); // some frames, so that the end finds the game presenting them
    display.End();
    const auto ended = std::chrono::steady_clock::now();
    const int status = game.Wait();
    EXPECT_LT(Since(ended), kEndsWithinMs);
    EXPECT_EQ(status, kDisplayLostExitCode) << game.Output();
    EXPECT_NE(game.Output().find(kDisplayLostLine), std::string::npos) << game.Output();
}

// SIGTERM ends a game that waits on a modal box: SDL's error box on an X
// display (a runtime error nobody catches), which goes with it, and a modal dialog of zenity's
// that never answers. (Before, the process waited for a click however often it was told to end.)
TEST(GameExits, SigtermEndsAGameThatWaitsOnAModalBox) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    {
        SCOPED_TRACE("SDL's error box");
        VirtualDisplay display;
        if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
        PlayedPackage game(RunOn(display, kUncaughtError));
        ASSERT_TRUE(game.Started());
        // The error is printed before the box is shown; the box then takes what a loaded machine
        // gives a forked child of a large process to open its window.
        ASSERT_TRUE(game.WaitForOutput("ERROR in", 0, 300)) << game.Output();
        const bool shown = !display.WaitForWindowNamed("Code Error", [&] { return game.Running(); }).empty();
        ASSERT_TRUE(shown) << "no error box; the game and its children:\n"
                           << RunTool("ps -o pid,stat,wchan:32,args --ppid " + std::to_string(game.ProcessId()) +
                                      " -p " + std::to_string(game.ProcessId()))
                           << game.Output();
        const std::vector<std::string> below = DescendantProgramNames(game.ProcessId());
        EXPECT_NE(std::find(below.begin(), below.end(), "kestle-message-box"), below.end())
            << "the box is drawn by a program started afresh";
        game.Signal(SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_GE(game.Wait(), 0) << game.Output();
        EXPECT_LT(Since(signalled), kEndsWithinMs);
        EXPECT_TRUE(display.WindowsNamed("Code Error").empty()) << "the box went with the game";
    }
    {
        SCOPED_TRACE("zenity's entry");
        FakeZenity fake;
        fake.Hold(0);
        PlayRun run = RunOf(" push.s \"x\"\n conv.s.v\n push.s \"Name?\"\n conv.s.v\n call get_string 2\n popz.v\n"
                            " push.s \"answered\"\n conv.s.v\n call show_debug_message 1\n popz.v\n");
        run.environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
        PlayedPackage game(run);
        ASSERT_TRUE(game.Started());
        ASSERT_TRUE(game.WaitForOutput("started", 0, 60)) << game.Output();
        // The dialog starts after the line; the guard only ends a wait for one that never does.
        const auto asked = std::chrono::steady_clock::now();
        while (fake.ProcessId(0) == 0 && game.Running() && Since(asked) < kEndsWithinMs) usleep(20'000);
        ASSERT_NE(fake.ProcessId(0), 0) << "no dialog\n" << game.Output();
        game.Signal(SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(game.Wait(), 0) << "a quit's exit status\n" << game.Output();
        EXPECT_LT(Since(signalled), kEndsWithinMs);
        EXPECT_NE(kill(fake.ProcessId(0), 0), 0) << "the dialog went with the game";
        fake.Release(0);
    }
}

// A game ended outright (SIGKILL, nothing of its own runs) while its error box is up takes the
// box with it: the box's process ends its group when the game goes.
TEST(GameExits, AGameKilledOutrightLeavesNoBoxBehind) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    PlayedPackage game(RunOn(display, kUncaughtError));
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("ERROR in", 0, 300)) << game.Output();
    ASSERT_FALSE(display.WaitForWindowNamed("Code Error", [&] { return game.Running(); }).empty()) << game.Output();
    game.Kill();
    // The window goes when the last process holding it does; the guard ends a box that stays.
    const auto killed = std::chrono::steady_clock::now();
    while (!display.WindowsNamed("Code Error").empty() && Since(killed) < kEndsWithinMs) usleep(50'000);
    EXPECT_TRUE(display.WindowsNamed("Code Error").empty()) << "the box outlived the game";
}

} // namespace game_exits
