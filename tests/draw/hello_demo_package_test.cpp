#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_fixture.h"
#include "support/pixel_reads.h"
#include "support/play_package.h"
#include "support/scripted_window.h"
#include "support/temp_directory.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

namespace {

constexpr const char* kDemo = "examples/hello/hello.kpk";

// What the demo's source says about its picture: the colours of its pages (0xBBGGRR), the pixels
// of its tile page (rows from the top, RRGGBBAA words), the ground tilemap's cells and place, and
// the player's position.
struct DemoData {
    std::vector<std::vector<std::string>> pages; // each page line's words
    std::vector<uint32_t> cells;
    int32_t mapWidth = 0, mapHeight = 0, mapX = 0, mapY = 0;
    int32_t tileSize = 0;
    int32_t playerX = 0, playerY = 0;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

DemoData ReadDemo() {
    DemoData data;
    std::ifstream in(SourcePath(kDemo));
    EXPECT_TRUE(in.good()) << "cannot read " << kDemo;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "page" && w.size() > 1 && w[1] == "raw") data.pages.push_back(w);
        if (w[0] == "tile_size") data.tileSize = std::stoi(w.at(1));
        if (w[0] == "layer_tilemap") {
            data.mapWidth = std::stoi(w.at(2));
            data.mapHeight = std::stoi(w.at(3));
            for (size_t i = 4; i < w.size(); ++i) data.cells.push_back(static_cast<uint32_t>(std::stoul(w[i])));
        }
        if (w[0] == "layer_offset") {
            data.mapX = std::stoi(w.at(1));
            data.mapY = std::stoi(w.at(2));
        }
        if (w[0] == "instance" && w.size() > 3 && w[3] == "obj_player") {
            data.playerX = std::stoi(w[1]);
            data.playerY = std::stoi(w[2]);
        }
    }
    return data;
}

// A one-colour page's colour (0xAABBGGRR in the source) as the pixel reads give it.
uint32_t PageColour(const std::vector<std::string>& page) {
    for (size_t i = 0; i + 1 < page.size(); ++i)
        if (page[i] == "colour") return static_cast<uint32_t>(std::stoul(page[i + 1], nullptr, 16)) & 0xFFFFFFu;
    ADD_FAILURE() << "a page without a colour";
    return 0;
}

// The tile page's pixel (x, y), RRGGBBAA in the source, as 0xBBGGRR.
uint32_t PagePixel(const std::vector<std::string>& page, int32_t x, int32_t y) {
    const int32_t width = std::stoi(page.at(2));
    size_t first = 0;
    while (first < page.size() && page[first] != "pixels") ++first;
    const uint32_t rgba = static_cast<uint32_t>(std::stoul(page.at(first + 1 + y * width + x), nullptr, 16));
    return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u);
}

// A ground pixel: the cell's tile, its image tile's column on the page (tile n is column n).
uint32_t GroundPixel(const DemoData& demo, int32_t x, int32_t y) {
    const int32_t column = (x - demo.mapX) / demo.tileSize, row = (y - demo.mapY) / demo.tileSize;
    const uint32_t tile = demo.cells.at(static_cast<size_t>(row * demo.mapWidth + column));
    return PagePixel(demo.pages.at(1), static_cast<int32_t>(tile) * demo.tileSize + (x - demo.mapX) % demo.tileSize,
                     (y - demo.mapY) % demo.tileSize);
}

uint8_t Channel(uint32_t colour, int c) { return static_cast<uint8_t>(colour >> (8 * c)); }

// The demo played head-less for 120 frames ends by itself with status 0 after greeting, and its
// last picture holds the sky, both kinds of ground tile, the player and the white text, as the
// package's own data says they look.
TEST(HelloDemo, PlaysItsFramesAndDrawsItsRoom) {
    const DemoData demo = ReadDemo();
    ASSERT_EQ(demo.pages.size(), 4u) << "sky, tiles, player, coin";
    ASSERT_GT(demo.tileSize, 0);
    ASSERT_GT(demo.mapWidth, 0);
    std::string output;
    PlayRun run;
    run.source = kDemo;
    run.arguments = {"--frames", "120"};
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_NE(output.find("Hello\n"), std::string::npos) << output;

    const uint32_t sky = PageColour(demo.pages[0]);
    const uint32_t player = PageColour(demo.pages[2]);
    const std::vector<PixelRead> reads = PixelReadsIn(output);
    ASSERT_FALSE(reads.empty()) << output;
    std::map<std::pair<int32_t, int32_t>, uint32_t> at;
    for (const PixelRead& r : reads) at[{r.x, r.y}] = r.value;

    auto ground = [&demo](int32_t x, int32_t y) { return GroundPixel(demo, x, y); };
    const struct {
        const char* what;
        int32_t x, y;
        uint32_t value;
    } cases[] = {
        {"sky", 160, 100, sky},
        {"grass", 12, 225, ground(12, 225)},
        {"earth", 4, 228, ground(4, 228)},
        {"mortar", 20, 235, ground(20, 235)},
        {"player", demo.playerX, demo.playerY, player},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = at.find({c.x, c.y});
        ASSERT_NE(read, at.end()) << output;
        EXPECT_EQ(read->second, c.value) << std::hex << read->second << " wanted " << c.value;
    }
    EXPECT_NE(ground(12, 225), ground(4, 228)) << "the reads tell the tile's rows apart";

    // The row through "Hello": some pixels white, every one between the sky and white.
    int32_t white = 0, row = 0;
    for (const PixelRead& r : reads) {
        if (r.y != 14 || r.x < 8 || r.x >= 48) continue;
        ++row;
        if (r.value == 0xFFFFFFu) ++white;
        for (int c = 0; c < 3; ++c) EXPECT_GE(Channel(r.value, c), Channel(sky, c)) << r.line;
    }
    EXPECT_EQ(row, 40);
    EXPECT_GT(white, 0) << "the text is drawn";
}

// The first picture the demo draws (read back in the second frame) shows its whole ground: the
// map lists a cell for every place, no cell is empty, and the middle of every cell shows its tile.
TEST(HelloDemo, ItsFirstPictureShowsTheWholeGround) {
    const DemoData demo = ReadDemo();
    ASSERT_EQ(demo.pages.size(), 4u) << "sky, tiles, player, coin";
    ASSERT_GT(demo.tileSize, 0);
    ASSERT_EQ(demo.cells.size(), static_cast<size_t>(demo.mapWidth) * static_cast<size_t>(demo.mapHeight));
    for (size_t i = 0; i < demo.cells.size(); ++i) EXPECT_NE(demo.cells[i], 0u) << "cell " << i;
    std::string output;
    PlayRun run;
    run.source = kDemo;
    run.arguments = {"--frames", "2"};
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    std::map<std::pair<int32_t, int32_t>, uint32_t> at;
    for (const PixelRead& r : PixelReadsIn(output)) at[{r.x, r.y}] = r.value;
    const uint32_t sky = PageColour(demo.pages[0]);
    for (int32_t row = 0; row < demo.mapHeight; ++row) {
        for (int32_t column = 0; column < demo.mapWidth; ++column) {
            const int32_t x = demo.mapX + column * demo.tileSize + demo.tileSize / 2;
            const int32_t y = demo.mapY + row * demo.tileSize + demo.tileSize / 2;
            const auto read = at.find({x, y});
            ASSERT_NE(read, at.end()) << "no read of cell " << column << ", " << row << "\n" << output;
            EXPECT_EQ(read->second, GroundPixel(demo, x, y)) << "cell " << column << ", " << row;
            EXPECT_NE(read->second, sky) << "cell " << column << ", " << row;
        }
    }
}


// A "-playback" frame file in which Escape goes down before frame `at`'s input update: released
// again before that update too (a tap shorter than a frame, which publishes the press without the
// level), or held from then on.
void WriteEscapeFrames(const std::string& file, int32_t at, bool tap) {
    constexpr int32_t kEscape = 27;
    ScriptedWindow window;
    IO_Init(file.c_str(), true, false);
    for (int32_t n = 0; n <= at + 2; ++n) {
        if (n == at) IO_OnKeyDown(kEscape, false);
        if (n == at && tap) IO_OnKeyUp(kEscape);
        IO_Update();
    }
    IO_Shutdown();
}

// Escape ends the demo with status 0, whether it is held or only tapped between two frames (a busy
// machine or a quick finger); the demo otherwise plays on until the run's time is up.
TEST(HelloDemo, EscapeEndsItHeldOrTapped) {
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "tapped" : "held");
        TempDirectory folder;
        const std::string frames = folder.File("escape.frames");
        WriteEscapeFrames(frames, 10, tap);
        ASSERT_TRUE(FileExists(frames));
        std::string output;
        PlayRun run;
        run.source = kDemo;
        run.arguments = {"-playback", frames};
        run.timeoutSeconds = 60;
        EXPECT_EQ(PlayPackage(run, &output), 0) << output;
        EXPECT_NE(output.find("Hello\n"), std::string::npos) << output;
        EXPECT_EQ(PixelReadsIn(output).size(), 0u) << "no frame count ended it";
    }
}

} // namespace
