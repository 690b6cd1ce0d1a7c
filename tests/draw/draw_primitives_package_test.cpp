#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {
namespace draw_primitives_package {

constexpr uint32_t Rgba(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16 | 0xFFu << 24; }

// One thing the game drew: whether it covers a pixel (by the pixel's centre) and its colour there.
struct Drawn {
    const char* what;
    std::function<bool(double cx, double cy, uint32_t* colour)> covers;
};

bool InBox(double cx, double cy, double left, double top, double right, double bottom) {
    return cx >= left && cx < right && cy >= top && cy < bottom;
}

// The package's 4 x 4 page: texel (i, j) is red 0x10 + 0x30 i, green 0x20 + 0x30 j, blue 0x30.
uint32_t Texel(int32_t i, int32_t j) { return Rgba(0x10 + 0x30 * i, 0x20 + 0x30 * j, 0x30); }

// The sprite (origin (1, 2)) at (x, y), scaled and turned: the pixel centre taken back into the
// frame.
Drawn SpriteAt(const char* what, double x, double y, double scale, double degrees) {
    return {what, [=](double cx, double cy, uint32_t* colour) {
                const double a = degrees * 3.14159265358979 / 180.0;
                const double dx = cx - x, dy = cy - y;
                const double fx = (std::cos(a) * dx - std::sin(a) * dy) / scale + 1;
                const double fy = (std::sin(a) * dx + std::cos(a) * dy) / scale + 2;
                if (fx < 0 || fx >= 4 || fy < 0 || fy >= 4) return false;
                *colour = Texel(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
                return true;
            }};
}

// A filled shape drawn as the shapes draw it: the primitive offset (1, 1) on its far corner, which
// is nudged by 0.01 when whole.
Drawn Rectangle(const char* what, double x1, double y1, double x2, double y2, uint32_t colour) {
    return {what, [=](double cx, double cy, uint32_t* out) {
                *out = colour;
                return InBox(cx, cy, x1, y1, x2 + 1.01, y2 + 1.01);
            }};
}

// The circle of 24 segments about (x + 1, y + 1): a centre inside every edge's half-plane.
Drawn Circle(double x, double y, double r, uint32_t colour) {
    return {"circle", [=](double cx, double cy, uint32_t* out) {
                *out = colour;
                for (int k = 0; k < 24; ++k) {
                    const float a0 = static_cast<float>(2 * k) * 3.1415927f / 24.0f;
                    const float a1 = static_cast<float>(2 * (k + 1)) * 3.1415927f / 24.0f;
                    const double px = x + 1 + r * std::cos(a0), py = y + 1 + r * std::sin(a0);
                    const double qx = x + 1 + r * std::cos(a1), qy = y + 1 + r * std::sin(a1);
                    if ((qx - px) * (cy - py) - (qy - py) * (cx - px) < 0) return false;
                }
                return true;
            }};
}

// A polyline through pixel centres: the centres on its segments, all but its last point.
Drawn Strip(const char* what, std::vector<std::pair<double, double>> points, uint32_t colour) {
    return {what, [=](double cx, double cy, uint32_t* out) {
                *out = colour;
                if (cx == points.back().first && cy == points.back().second) return false;
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    const auto [ax, ay] = points[i];
                    const auto [bx, by] = points[i + 1];
                    const bool onX = ay == by && cy == ay && cx >= std::min(ax, bx) && cx <= std::max(ax, bx);
                    const bool onY = ax == bx && cx == ax && cy >= std::min(ay, by) && cy <= std::max(ay, by);
                    if (onX || onY) return true;
                }
                return false;
            }};
}

// tests/packages/draw_primitives.kpk draws from its Step event, in this order, over a black
// screen, and prints the pixels it reads back; each must be the colour of the last thing drawn
// over it, or black.
TEST(DrawPrimitivesPackage, PixelsReadBackAreWhatTheDrawingRulesGive) {
    const uint32_t black = Rgba(0, 0, 0);
    const std::vector<Drawn> drawn = {
        Rectangle("rectangle", 10, 10, 20, 20, Rgba(255, 255, 255)),
        Strip("line", {{31.5, 5.5}, {41.5, 5.5}}, Rgba(0, 255, 0)),
        Circle(60, 20, 8, Rgba(0, 0, 255)),
        SpriteAt("sprite", 80, 10, 1, 0),
        SpriteAt("scaled sprite", 100, 20, 3, 0),
        SpriteAt("turned sprite", 120, 20, 1, 90),
        Strip("path", {{10.5, 40.5}, {30.5, 40.5}, {50.5, 40.5}, {50.5, 60.5}}, Rgba(0, 255, 255)),
        Rectangle("free cell", 0, 70, 8, 78, Rgba(0, 128, 0)),
        Rectangle("blocked cell", 8, 70, 16, 78, Rgba(255, 0, 0)),
    };
    std::string output;
    const int status = PlayPackage("draw_primitives.kpk", &output);
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, int32_t> readsOf;
    int32_t reads = 0;
    for (const PixelRead& read : PixelReadsIn(output)) {
        uint32_t expected = black;
        const char* by = "the clear";
        for (const Drawn& d : drawn) {
            uint32_t colour = 0;
            if (d.covers(read.x + 0.5, read.y + 0.5, &colour)) expected = colour, by = d.what;
        }
        EXPECT_EQ(read.value, expected) << read.line << " (" << by << ")";
        ++readsOf[by];
        ++reads;
    }
    EXPECT_EQ(reads, 45) << output;
    // Every drawing has a pixel read inside it.
    for (const Drawn& d : drawn) EXPECT_GT(readsOf[d.what], 0) << d.what;
}

} // namespace draw_primitives_package
} // namespace
