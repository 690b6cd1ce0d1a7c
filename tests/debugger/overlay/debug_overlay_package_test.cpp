#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"
#include "support/virtual_display.h"

// tests/packages/debug_overlay.kpk played under a virtual X server, with and without "-debug":
// the window's picture as the screen shows it.

namespace debug_overlay_package {

constexpr int32_t kWindowW = 128, kWindowH = 64;
constexpr uint32_t kBack = 0xC86432; // the room's fill, as 0xRRGGBB

std::string LineAfter(const std::string& output, const std::string& head) {
    const size_t at = output.find("\n" + head);
    if (at == std::string::npos) return "";
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

// The window's pixels (0xRRGGBB, rows top down) taken from the screen, empty when they could not be.
std::vector<uint32_t> Shot(const std::string& display, int32_t x, int32_t y) {
    const std::string hex = RunTool("DISPLAY=" + display + " /usr/bin/import -silent -window root -crop " +
                                    std::to_string(kWindowW) + "x" + std::to_string(kWindowH) + "+" + std::to_string(x) +
                                    "+" + std::to_string(y) + " +repage -depth 8 rgb:- | " + kPython +
                                    " -c 'import sys; print(sys.stdin.buffer.read().hex())'");
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 6 <= hex.size() && hex[i] != '\n'; i += 6)
        pixels.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, 6), nullptr, 16)));
    return pixels;
}

bool Light(uint32_t rgb) { return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) > 200 && (rgb & 0xFF) > 200; }

// With "-debug" the frame-rate line's white glyphs lie in the top-left corner over the bars, and
// the overlay leaves the rest of the window to the room; without it the room fills the window.
TEST(DebugOverlayPackage, DebugRunsShowTheFrameRateLineInTheTopLeftCorner) {
    VirtualDisplay display(640, 480);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "-debug" : "plain");
        ScratchDir folder;
        PlayRun run;
        run.source = "tests/packages/debug_overlay.kpk";
        run.folder = &folder;
        if (debug) run.leadingArguments = {"-debug"};
        run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
        PlayedPackage game(run);
        ASSERT_TRUE(game.Started());
        ASSERT_TRUE(game.WaitForOutput("hold\n", 0, 60)) << game.Output();
        int32_t windowX = -1, windowY = -1;
        std::istringstream(LineAfter(game.Output(), "at ").substr(3)) >> windowX >> windowY;
        std::vector<uint32_t> shot;
        if (windowX >= 0 && windowY >= 0) shot = Shot(display.Name(), windowX, windowY);
        std::filesystem::create_directories(folder.Path() + "/DebugOverlay");
        folder.Write("DebugOverlay/taken", "");
        EXPECT_EQ(game.Wait(), 0) << game.Output();
        ASSERT_EQ(shot.size(), static_cast<size_t>(kWindowW * kWindowH)) << game.Output();

        int32_t light = 0;
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 40; ++x) light += Light(shot[static_cast<size_t>(y * kWindowW + x)]) ? 1 : 0;
        if (debug)
            EXPECT_GT(light, 20) << "the line's glyphs";
        else
            EXPECT_EQ(light, 0);
        // Below the line's rows (and, without the overlay, everywhere) the room's fill.
        for (int32_t y = debug ? 24 : 0; y < kWindowH; ++y)
            for (int32_t x = 0; x < kWindowW; ++x)
                ASSERT_EQ(shot[static_cast<size_t>(y * kWindowW + x)], kBack) << x << "," << y;
    }
}

} // namespace debug_overlay_package
