#include <gtest/gtest.h>

#include <string>

#include "support/play_package.h"
#include "support/virtual_display.h"

namespace {

std::string LineAfter(const std::string& output, const std::string& head) {
    const size_t at = output.find(head);
    if (at == std::string::npos) return "";
    return output.substr(at, output.find('\n', at) - at);
}

// The program on a virtual 1920 x 1080 X server: a start in full screen covers the display, the
// return to the window restores the header's 800 x 600, and a change to the current size (asked
// for again, then display_reset) neither prints "Resizing window..." nor moves the window.
TEST(WindowModesOnX, AFullScreenStartReturnsToTheHeaderSizeAndTheSameSizeStaysPut) {
    VirtualDisplay display(1920, 1080);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    PlayRun run;
    run.source = "tests/packages/window_modes.kpk";
    // No session bus on the virtual display (see the window tests on X).
    run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_EQ(LineAfter(output, "start "), "start 1920x1080") << output;
    const std::string windowed = LineAfter(output, "windowed ");
    EXPECT_EQ(windowed.rfind("windowed 800x600 at ", 0), 0u) << output;
    const std::string after = LineAfter(output, "after ");
    EXPECT_EQ(after.substr(after.find(' ')), windowed.substr(windowed.find(' '))) << output;
    const size_t reset = output.find("reset\n");
    ASSERT_NE(reset, std::string::npos) << output;
    EXPECT_NE(output.find("Resizing window...\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Resizing window...\n", reset), std::string::npos) << output;
    EXPECT_NE(output.find("Resizing swap chain...\n", reset), std::string::npos) << output;
}

} // namespace
