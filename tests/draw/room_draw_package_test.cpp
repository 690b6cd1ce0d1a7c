#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"
#include "support/virtual_display.h"

namespace room_draw_package {

constexpr uint32_t Opaque(uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

// tests/packages/room_draw.kpk's layout.
constexpr int32_t kWindowW = 128, kWindowH = 48; // what the Create event asks for
constexpr int32_t kAppW = 64, kAppH = 48;        // the header's window, which the views' ports fill
constexpr uint32_t kWindowColour = Opaque(0x20, 0x40, 0x80);
constexpr uint32_t kBack = Opaque(0xC8, 0x64, 0x32);
constexpr uint32_t kBlock = Opaque(0, 255, 0);
constexpr uint32_t kPlayer = Opaque(0, 0, 255);
constexpr uint32_t kText = Opaque(255, 255, 0);
constexpr uint32_t kCursorFrames[] = {Opaque(255, 0, 0), Opaque(255, 0, 255), Opaque(0, 255, 255)};
constexpr int32_t kCursorSide = 2;

struct View {
    int32_t worldX, worldY, portX, portY, side_w, side_h;
};
constexpr View kViews[] = {{16, 0, 0, 0, 32, 48}, {64, 0, 32, 0, 32, 48}};
struct Rect {
    int32_t x, y, w, h;
    bool Holds(int32_t px, int32_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr Rect kBlocks[] = {{24, 8, 4, 4}, {40, 8, 4, 4}, {72, 8, 4, 4}};
constexpr Rect kPlayerRect = {74, 10, 4, 4};
constexpr Rect kGlyph = {4, 20, 3, 4}; // "A" drawn at (4, 20) in GUI coordinates

// A pixel of the application surface: the view whose port holds it shows the room at the matching
// place, where the instance layer lies over the sprite layer over the background's fill.
uint32_t AppPixel(int32_t x, int32_t y) {
    for (const View& v : kViews) {
        if (!Rect{v.portX, v.portY, v.side_w, v.side_h}.Holds(x, y)) continue;
        const int32_t rx = x - v.portX + v.worldX, ry = y - v.portY + v.worldY;
        if (kPlayerRect.Holds(rx, ry)) return kPlayer;
        for (const Rect& block : kBlocks)
            if (block.Holds(rx, ry)) return kBlock;
        return kBack;
    }
    ADD_FAILURE() << "no port holds " << x << "," << y;
    return 0;
}

// The surface kept at its aspect in the wider window: centred, whole pixels, bars either side.
int32_t LetterboxLeft() {
    const float aspect = static_cast<float>(kAppW) / static_cast<float>(kAppH);
    return static_cast<int32_t>((static_cast<float>(kWindowW) - aspect * static_cast<float>(kWindowH)) * 0.5f);
}

// A pixel of the window as the Draw GUI event sees it: the surface between the bars, and the GUI,
// sized as the surface by default, mapped onto the surface's rectangle.
uint32_t WindowPixel(int32_t x, int32_t y) {
    const int32_t left = LetterboxLeft();
    if (kGlyph.Holds(x - left, y)) return kText;
    if (x >= left && x < left + kAppW) return AppPixel(x - left, y);
    return kWindowColour;
}

struct Read {
    std::string line;
    int32_t x = 0, y = 0;
    uint32_t value = 0;
};

std::vector<Read> ReadsIn(const std::string& output, const std::string& head) {
    std::vector<Read> reads;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) != 0) continue;
        Read read;
        double value = -1;
        std::istringstream fields(line.substr(head.size()));
        if (!(fields >> read.x >> read.y >> value)) {
            ADD_FAILURE() << "not a read: " << line;
            continue;
        }
        read.value = static_cast<uint32_t>(value);
        read.line = line;
        reads.push_back(read);
    }
    return reads;
}

std::string LineAfter(const std::string& output, const std::string& head) {
    const size_t at = output.find("\n" + head);
    if (at == std::string::npos) return "";
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

// The room drawn through two views into the application surface, copied into a window of another
// aspect between bars of the window colour, with the GUI over the surface's rectangle and the
// cursor sprite's frame counting the frames drawn: the pixels the game reads back, and the cursor
// on the screen of a virtual X server.
TEST(RoomDrawPackage, ViewsLayersLetterboxGuiAndCursorGiveTheLayoutsPixels) {
    VirtualDisplay display(640, 480);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/room_draw.kpk";
    run.folder = &folder;
    run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    PlayedPackage game(run);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("hold ", 0, 60)) << game.Output();
    ASSERT_TRUE(game.WaitForOutput("\n", game.Output().find("hold "))) << game.Output();
    const std::string output = game.Output();

    // The cursor, drawn after the GUI, is seen only on the screen: the picture of the last draw
    // stays there while the game waits.
    int32_t windowX = -1, windowY = -1, mouseX = -1, mouseY = -1;
    std::istringstream(LineAfter(output, "at ").substr(3)) >> windowX >> windowY;
    std::istringstream(LineAfter(output, "mouse ").substr(6)) >> mouseX >> mouseY;
    // The cursor and a pixel either side of it lie in the window.
    const bool cursorInside = mouseX >= 1 && mouseX + kCursorSide < kWindowW && mouseY >= 0 && mouseY < kWindowH;
    EXPECT_TRUE(cursorInside) << output;
    // "hold" comes once the picture was presented; the screen is read until two shots agree, so
    // that a server still busy with the presented picture is not caught half-way.
    std::string shot;
    if (windowX >= 0 && windowY >= 0 && cursorInside) {
        const std::string take = "DISPLAY=" + display.Name() + " /usr/bin/import -silent -window root -crop 4x1+" +
                                 std::to_string(windowX + mouseX - 1) + "+" + std::to_string(windowY + mouseY) +
                                 " +repage -depth 8 rgb:- | " + kPython +
                                 " -c 'import sys; print(sys.stdin.buffer.read().hex())'";
        for (std::string last; shot.empty() || shot != last;) {
            last = shot;
            shot = RunTool(take);
            if (shot.empty()) break;
        }
    }
    std::filesystem::create_directories(folder.Path() + "/RoomDraw");
    folder.Write("RoomDraw/taken", "");
    EXPECT_EQ(game.Wait(), 0) << game.Output();

    EXPECT_EQ(LineAfter(output, "view "), "view 7") << "the GUI events run with the last view's number";
    EXPECT_EQ(LineAfter(output, "sizes "), "sizes " + std::to_string(kWindowW) + " " + std::to_string(kWindowH) +
                                               " " + std::to_string(kAppW) + " " + std::to_string(kAppH));

    const std::vector<Read> app = ReadsIn(output, "app ");
    EXPECT_EQ(app.size(), 9u) << output;
    for (const Read& read : app) EXPECT_EQ(read.value, AppPixel(read.x, read.y)) << read.line;
    const std::vector<Read> window = ReadsIn(output, "win ");
    EXPECT_EQ(window.size(), 12u) << output;
    for (const Read& read : window) EXPECT_EQ(read.value, WindowPixel(read.x, read.y)) << read.line;

    // The held picture is of the draw that printed "hold N": the cursor's frame counter starts at
    // 0 with the first draw and counts one a draw; its sprite has three frames.
    int32_t draws = 0;
    std::istringstream(LineAfter(output, "hold ").substr(5)) >> draws;
    ASSERT_GT(draws, 0) << output;
    const uint32_t cursor = kCursorFrames[(draws - 1) % 3];
    auto rgb = [](uint32_t c) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
        return HexOf(bytes, 3);
    };
    if (!cursorInside) return;
    const uint32_t left = WindowPixel(mouseX - 1, mouseY);
    const uint32_t right = WindowPixel(mouseX + kCursorSide, mouseY);
    EXPECT_EQ(shot, rgb(left) + rgb(cursor) + rgb(cursor) + rgb(right) + "\n");
}

} // namespace room_draw_package
