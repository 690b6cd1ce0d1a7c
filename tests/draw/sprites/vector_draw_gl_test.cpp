#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/sprites/vector_sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_state.h"
#include "draw/sprites/sprite_draw.h"
#include "draw/sprites/vector_fill_images.h"
#include "graphics/draw_colour.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/view.h"
#include "packbuilder/source.h"
#include "packbuilder/vector_sprite_writer.h"
#include "support/console_capture.h"
#include "support/gl_frame_fixture.h"
#include "support/package_fixture.h"

namespace {

constexpr int32_t kVectorSide = 32;
constexpr uint32_t kVectorBackground = Rgba(20, 40, 60);
// Vector units per pixel.
constexpr float kVectorUnitsPerPixel = 20.0f;

// A rectangle in pixels as a convex polygon in vector units.
packbuilder::VectorSubshapeSource RectMesh(float left, float top, float right, float bottom) {
    packbuilder::VectorSubshapeSource sub;
    packbuilder::FanConvexPolygon({left * kVectorUnitsPerPixel, top * kVectorUnitsPerPixel, right * kVectorUnitsPerPixel, top * kVectorUnitsPerPixel, right * kVectorUnitsPerPixel,
                                   bottom * kVectorUnitsPerPixel, left * kVectorUnitsPerPixel, bottom * kVectorUnitsPerPixel},
                                  &sub);
    return sub;
}

// A filled rectangle of one solid colour (0xAABBGGRR).
packbuilder::VectorCharacterSource SolidRect(int32_t id, float left, float top, float right, float bottom,
                                             uint32_t colour) {
    packbuilder::VectorCharacterSource shape;
    shape.id = id;
    shape.groups.emplace_back();
    packbuilder::VectorFillSource fill;
    fill.type = VECTOR_FILL_SOLID;
    fill.colour = colour;
    shape.groups[0].fills.push_back(fill);
    packbuilder::VectorSubshapeSource sub = RectMesh(left, top, right, bottom);
    sub.fillStyle = 0;
    shape.groups[0].subshapes.push_back(sub);
    return shape;
}

packbuilder::VectorItemSource Place(int32_t character, int32_t depth = 1) {
    packbuilder::VectorItemSource item;
    item.character = character;
    item.depth = depth;
    return item;
}

// Pixels drawn with blending off, so that each covered pixel holds its vertex colour as it is, on a
// 32 x 32 frame with its 2-D view.
class VectorPixels : public GlFrameTest {
protected:
    void SetUp() override {
        GlFrameTest::SetUp();
        StartFrame(kVectorSide, kVectorSide);
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        GR_Clear(kVectorBackground, 1.0f, 0, kClearAll);
    }
    void TearDown() override {
        m_package.reset();
        m_vector.Clear();
        GlFrameTest::TearDown();
    }
    // The sprite from its block, as the package reader makes it: a vector sprite with its size from
    // the bounds (in pixels) and its origin.
    void Load(packbuilder::VectorSpriteSource source, float width, float height, int32_t originX = 0,
              int32_t originY = 0) {
        source.bounds[1] = width * kVectorUnitsPerPixel;
        source.bounds[3] = height * kVectorUnitsPerPixel;
        packbuilder::ByteBuffer block;
        std::string error;
        ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;
        ASSERT_TRUE(m_vector.ReadVectorData(block.Data().data(), block.Size(), originX, originY, &error)) << error;
        m_vector.m_kind = SPRITE_KIND_VECTOR;
    }
    void Clear() { GR_Clear(kVectorBackground, 1.0f, 0, kClearAll); }
    // A package built from source text by the package builder, loaded; its first sprite.
    CSprite* LoadBuiltSprite(const std::string& text) {
        m_package.reset();
        const packbuilder::BuildResult built = packbuilder::BuildFromSource(text);
        EXPECT_TRUE(built.Ok()) << built.error;
        if (!built.Ok()) return nullptr;
        m_package = std::make_unique<PackageFixture>(built.bytes);
        EXPECT_TRUE(m_package->Load()) << m_package->Consoles().Error();
        return Sprite_Data(0);
    }

    CSprite m_vector;
    std::unique_ptr<PackageFixture> m_package;
};

// One channel by the integer rule: the fill's byte times the draw set's over 256, then the item's
// multiplier over 256 plus its offset, clamped.
int32_t ExpectedChannel(int32_t fill, int32_t set, int32_t multiply, int32_t add) {
    const int32_t base = (fill * set) >> 8;
    return std::clamp(((multiply * base) >> 8) + add, 0, 255);
}

TEST_F(VectorPixels, SolidFillUnderTheItemsColourTransform) {
    const struct {
        const char* how;
        uint32_t fill;   // 0xAABBGGRR
        uint32_t colour; // 0xBBGGRR
        float alpha;
        int32_t alphaByte;
        int32_t multiply[4];
        int32_t add[4];
    } cases[] = {
        {"plain", 0xFF336699u, 0xFFFFFF, 1.0f, 255, {256, 256, 256, 256}, {0, 0, 0, 0}},
        {"draw colour and alpha", 0xFF336699u, 0x804020, 0.5f, 127, {256, 256, 256, 256}, {0, 0, 0, 0}},
        {"multipliers and offsets", 0xC0F08040u, 0xFFFFFF, 1.0f, 255, {128, 512, -256, 300}, {10, -20, 300, 5}},
        {"alpha above 1", 0x80FFFFFFu, 0x00FF00, 7.0f, 255, {256, 100, 256, 256}, {-300, 3, 0, 0}},
        {"alpha below 0", 0xFF102030u, 0xFFFFFF, -1.0f, 0, {256, 256, 256, 256}, {0, 0, 0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        packbuilder::VectorSpriteSource source;
        source.characters = {SolidRect(1, 2, 2, 12, 12, c.fill)};
        packbuilder::VectorItemSource item = Place(0);
        std::copy(c.multiply, c.multiply + 4, item.multiply);
        std::copy(c.add, c.add + 4, item.add);
        source.frames.push_back({{}, {item}, {}});
        Load(source, 14, 14);
        Clear();
        Sprite_Draw(&m_vector, 0, 4, 6, 1, 1, 0, c.colour, c.alpha);
        const std::vector<uint32_t> screen = Screen();
        const int32_t set[4] = {static_cast<int32_t>(c.colour & 0xFF), static_cast<int32_t>(c.colour >> 8 & 0xFF),
                                static_cast<int32_t>(c.colour >> 16 & 0xFF), c.alphaByte};
        uint32_t expected = 0;
        for (int32_t ch = 0; ch < 4; ++ch)
            expected |= static_cast<uint32_t>(
                            ExpectedChannel(static_cast<int32_t>(c.fill >> (8 * ch) & 0xFF), set[ch], c.multiply[ch],
                                            c.add[ch]))
                        << (8 * ch);
        // The rectangle covers pixels 6 .. 15 across and 8 .. 17 down.
        for (int32_t y = 0; y < kVectorSide; ++y)
            for (int32_t x = 0; x < kVectorSide; ++x) {
                const bool inside = x >= 6 && x < 16 && y >= 8 && y < 18;
                ASSERT_EQ(screen[y * kVectorSide + x], inside ? expected : kVectorBackground) << x << "," << y;
            }
    }
}

// Every pixel against the rectangle taken back through the placement: the origin goes to the
// position, the scales apply, and the angle turns counter-clockwise on screen.
TEST_F(VectorPixels, FramePlacement) {
    const uint32_t red = 0xFF0000FFu;
    const struct {
        const char* how;
        int32_t originX, originY;
        float x, y, xScale, yScale, angle;
        int32_t left, top, right, bottom; // the pixels covered
    } cases[] = {
        {"at the origin", 0, 0, 3, 4, 1, 1, 0, 3, 4, 13, 10},
        {"origin moved", 5, 3, 16, 16, 1, 1, 0, 11, 13, 21, 19},
        {"scaled", 0, 0, 2, 2, 2, 0.5f, 0, 2, 2, 22, 5},
        {"mirrored", 0, 0, 20, 2, -1, 1, 0, 10, 2, 20, 8},
        {"a quarter turn", 0, 0, 10, 20, 1, 1, 90, 10, 10, 16, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        packbuilder::VectorSpriteSource source;
        source.characters = {SolidRect(1, 0, 0, 10, 6, red)};
        source.frames.push_back({{}, {Place(0)}, {}});
        Load(source, 10, 6, c.originX, c.originY);
        Clear();
        Sprite_Draw(&m_vector, 0, c.x, c.y, c.xScale, c.yScale, c.angle, 0xFFFFFF, 1);
        const std::vector<uint32_t> screen = Screen();
        const uint32_t drawn = Rgba(254, 0, 0, 254);
        for (int32_t y = 0; y < kVectorSide; ++y)
            for (int32_t x = 0; x < kVectorSide; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(screen[y * kVectorSide + x], inside ? drawn : kVectorBackground) << x << "," << y;
            }
    }
}

// A stroke draws its own triangles in the group's line colour, under the same rules as a solid
// fill; a fill style or line colour past its list draws nothing, and a triangle naming a vertex the
// subshape does not have is left out.
TEST_F(VectorPixels, StrokesAndStylesOutsideTheirLists) {
    packbuilder::VectorCharacterSource shape = SolidRect(1, 0, 0, 4, 4, 0xFF00FF00u);
    shape.groups[0].lineColours = {0xFFFF0000u};
    packbuilder::VectorSubshapeSource line = RectMesh(6, 0, 10, 4);
    line.lineVertices = line.fillVertices;
    line.lineTriangles = line.fillTriangles;
    line.fillTriangles.clear();
    line.lineStyle = 0;
    shape.groups[0].subshapes.push_back(line);
    packbuilder::VectorSubshapeSource badFill = RectMesh(0, 6, 4, 10);
    badFill.fillStyle = 1;
    shape.groups[0].subshapes.push_back(badFill);
    packbuilder::VectorSubshapeSource badLine = RectMesh(6, 6, 10, 10);
    badLine.lineVertices = badLine.fillVertices;
    badLine.lineTriangles = badLine.fillTriangles;
    badLine.lineStyle = 1;
    badLine.fillStyle = 0;
    // The first triangle names a vertex far past the subshape's 4: only the second half of the
    // square is drawn, and nothing is read past the points.
    badLine.fillTriangles[0] = 60000;
    shape.groups[0].subshapes.push_back(badLine);
    packbuilder::VectorSpriteSource source;
    source.characters = {shape};
    source.frames.push_back({{}, {Place(0)}, {}});
    Load(source, 10, 10);
    Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> screen = Screen();
    const uint32_t green = Rgba(0, 254, 0, 254), blue = Rgba(0, 0, 254, 254);
    EXPECT_EQ(screen[1 * kVectorSide + 1], green);
    EXPECT_EQ(screen[1 * kVectorSide + 7], blue);
    EXPECT_EQ(screen[7 * kVectorSide + 1], kVectorBackground);
    // The fan's first triangle (0, 1, 2) is the upper right half; the lower left one is drawn.
    EXPECT_EQ(screen[6 * kVectorSide + 9], kVectorBackground);
    EXPECT_EQ(screen[9 * kVectorSide + 6], green);
}

// A polygon with a line style, written in a package's source, is outlined: the builder tessellates
// its stroke, centred on the outline at its line colour's width (one pixel unless given), into
// the subshape's line mesh, which draws over the fill with square corners. The square's sides are
// at 8 and 24 pixels on screen (drawn twice its size); every pixel is the fill's, the line's or the
// background.
TEST_F(VectorPixels, APolygonsLineColourStrokesItsOutlineAtItsWidth) {
    const uint32_t red = Rgba(254, 0, 0, 254), blue = Rgba(0, 0, 254, 254);
    const struct {
        const char* how;
        const char* lineColour;
        int32_t fill;
        int32_t style; // the polygon's line style: the one of colour 0xFFFF0000
        float half;    // the stroke's half width on screen
    } cases[] = {
        {"one pixel unless given", "line_colour 0xFFFF0000", 0, 0, 1.0f},
        {"two pixels", "line_colour 0xFFFF0000 width 40", 0, 0, 2.0f},
        {"the second line colour, four", "line_colour 0xFF00FF00 width 10 0xFFFF0000 width 80", 0, 1, 4.0f},
        {"the outline alone", "line_colour 0xFFFF0000 width 40", -1, 0, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CSprite* sprite = LoadBuiltSprite(std::string("sprite spr_badge {\n kind 1\n vector 8\n shape 1 0 0 320 320\n group\n"
                                                      " fill solid 0xFF0000FF\n ") +
                                          c.lineColour + "\n polygon " + std::to_string(c.fill) + " " +
                                          std::to_string(c.style) + " 80 80 240 80 240 240 80 240\n"
                                          " timeline 0 320 0 320\n frame 0 320 0 320\n item 0\n}\n");
        ASSERT_NE(sprite, nullptr);
        Clear();
        Sprite_Draw(sprite, 0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> screen = Screen();
        for (int32_t y = 0; y < kVectorSide; ++y)
            for (int32_t x = 0; x < kVectorSide; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const auto within = [&](float from, float to) { return px > from && px < to && py > from && py < to; };
                const uint32_t expected = within(8 + c.half, 24 - c.half) ? (c.fill == 0 ? red : kVectorBackground)
                                          : within(8 - c.half, 24 + c.half) ? blue
                                                                            : kVectorBackground;
                ASSERT_EQ(screen[y * kVectorSide + x], expected) << x << "," << y;
            }
    }
}

// Frames wrap (-1 is the last), items draw in order over each other, an item not drawn and a
// bitmap character draw nothing, and the simple draw is white and opaque whatever the draw alpha.
TEST_F(VectorPixels, FramesAndItems) {
    packbuilder::VectorSpriteSource source;
    packbuilder::VectorCharacterSource bitmap;
    bitmap.type = VECTOR_CHARACTER_BITMAP;
    bitmap.id = 9;
    source.characters = {SolidRect(1, 0, 0, 8, 8, 0xFF0000FFu), SolidRect(2, 4, 4, 8, 8, 0xFF00FF00u), bitmap};
    packbuilder::VectorItemSource hidden = Place(1, 3);
    hidden.drawn = 0;
    source.frames.push_back({{}, {Place(0, 1), hidden, Place(2, 4)}, {}});
    source.frames.push_back({{}, {Place(0, 1), Place(1, 2)}, {}});
    Load(source, 8, 8);
    const uint32_t red = Rgba(254, 0, 0, 254), green = Rgba(0, 254, 0, 254);
    const struct {
        const char* how;
        int32_t frame;
        bool simple;
        uint32_t corner, centre;
    } cases[] = {
        {"frame 0", 0, false, red, red},   {"frame 1", 1, false, red, green}, {"frame -1", -1, false, red, green},
        {"frame 2 wraps", 2, false, red, red}, {"simple, frame -1", -1, true, red, green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Clear();
        if (c.simple) {
            Draw_SetAlpha(0.25f);
            Sprite_DrawSimple(&m_vector, c.frame, 0, 0);
            Draw_ResetColour();
        } else
            Sprite_Draw(&m_vector, static_cast<float>(c.frame), 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> screen = Screen();
        EXPECT_EQ(screen[1 * kVectorSide + 1], c.corner);
        EXPECT_EQ(screen[6 * kVectorSide + 6], c.centre);
        EXPECT_EQ(screen[9 * kVectorSide + 9], kVectorBackground);
    }
}

// Tiled along x only: one row of copies a sprite's width apart across the area, at y.
TEST_F(VectorPixels, TiledAlongXOnly) {
    packbuilder::VectorSpriteSource source;
    source.characters = {SolidRect(1, 0, 0, 3, 2, 0xFF0000FFu)};
    source.frames.push_back({{}, {Place(0)}, {}});
    Load(source, 5, 4);
    Sprite_DrawTiled(&m_vector, 0, 7, 9, 1, 1, true, false, 0, 0, kVectorSide, kVectorSide, 0xFFFFFF, 1);
    const std::vector<uint32_t> screen = Screen();
    const uint32_t red = Rgba(254, 0, 0, 254);
    for (int32_t y = 0; y < kVectorSide; ++y)
        for (int32_t x = 0; x < kVectorSide; ++x) {
            // Copies start at 7 - 5k: 2, 7, 12, ... each 3 wide, and 2 high from row 9.
            const bool inside = y >= 9 && y < 11 && (x + 5 - 2) % 5 < 3;
            ASSERT_EQ(screen[y * kVectorSide + x], inside ? red : kVectorBackground) << x << "," << y;
        }
    // A scale of 0 draws nothing.
    Clear();
    Sprite_DrawTiled(&m_vector, 0, 7, 9, 0, 1, true, true, 0, 0, kVectorSide, kVectorSide, 0xFFFFFF, 1);
    for (uint32_t pixel : Screen()) ASSERT_EQ(pixel, kVectorBackground);
}

// A linear gradient across the shape shows, pixel by pixel, the gradient's colour at that ratio
// (the fill matrix puts each pixel's centre on a texel's centre). A gradient without an image draws
// no fill, but its stroke; a gradient on a page that is missing ends its style group.
TEST_F(VectorPixels, GradientFills) {
    const std::vector<std::pair<int32_t, uint32_t>> stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    packbuilder::VectorCharacterSource shape = SolidRect(1, 0, 0, kVectorSide, 4, 0);
    packbuilder::VectorFillSource linear;
    linear.type = VECTOR_FILL_GRADIENT;
    linear.gradientKind = VECTOR_GRADIENT_LINEAR;
    linear.stops = stops;
    // Gradient space -16384 .. 16384 across the width, moved by half a texel.
    linear.matrix[0] = 32768.0f / (kVectorSide * kVectorUnitsPerPixel);
    linear.matrix[2] = -16384.0f + 64.0f;
    packbuilder::VectorFillSource noImage = linear;
    noImage.gradientKind = 7;
    shape.groups[0].fills = {linear, noImage};
    shape.groups[0].lineColours = {0xFF00FF00u};
    packbuilder::VectorSubshapeSource stroked = RectMesh(0, 6, 4, 10);
    stroked.fillStyle = 1;
    stroked.lineVertices = RectMesh(6, 6, 10, 10).fillVertices;
    stroked.lineTriangles = stroked.fillTriangles;
    stroked.lineStyle = 0;
    shape.groups[0].subshapes.push_back(stroked);
    // A group whose gradient lies on page 3 of none: neither it nor the solid after it is drawn.
    packbuilder::VectorGroupSource paged;
    packbuilder::VectorFillSource onPage = linear;
    onPage.pageEntry = 3;
    packbuilder::VectorFillSource solid;
    solid.type = VECTOR_FILL_SOLID;
    solid.colour = 0xFFFFFFFFu;
    paged.fills = {onPage, solid};
    packbuilder::VectorSubshapeSource first = RectMesh(0, 12, 4, 16), second = RectMesh(6, 12, 10, 16);
    first.fillStyle = 0;
    second.fillStyle = 1;
    paged.subshapes = {first, second};
    shape.groups.push_back(paged);
    // A later group draws again.
    packbuilder::VectorGroupSource after;
    after.fills = {solid};
    packbuilder::VectorSubshapeSource third = RectMesh(12, 12, 16, 16);
    third.fillStyle = 0;
    after.subshapes = {third};
    shape.groups.push_back(after);

    packbuilder::VectorSpriteSource source;
    source.characters = {shape};
    source.frames.push_back({{}, {Place(0)}, {}});
    Load(source, kVectorSide, 16);
    Sprite_MakeVectorTextures(&m_vector);
    Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> screen = Screen();
    std::vector<VectorGradientStop> gradient;
    for (const auto& [ratio, colour] : stops) gradient.push_back({ratio, colour});
    for (int32_t x = 0; x < kVectorSide; ++x)
        EXPECT_EQ(screen[2 * kVectorSide + x], CSprite::GradientColourAt(gradient, 8 * x + 4)) << x;
    const uint32_t white = Rgba(254, 254, 254, 254);
    const struct {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    } pixels[] = {
        {"no image: no fill", 2, 8, kVectorBackground}, {"no image: the stroke", 8, 8, Rgba(0, 254, 0, 254)},
        {"missing page", 2, 14, kVectorBackground},     {"after it in its group", 8, 14, kVectorBackground},
        {"the next group", 14, 14, white},
    };
    for (const auto& p : pixels) EXPECT_EQ(screen[p.y * kVectorSide + p.x], p.expected) << p.what;
}

// A bitmap fill of a 2 x 2 image, one image pixel a screen pixel, over a 6 x 2 rectangle: repeated
// when the mode has no bit but bit 1, else clamped to its edge.
TEST_F(VectorPixels, BitmapFillsRepeatOrClamp) {
    const uint32_t texels[4] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
    const struct {
        int32_t mode;
        bool repeats;
    } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        packbuilder::VectorCharacterSource bitmap;
        bitmap.type = VECTOR_CHARACTER_BITMAP;
        bitmap.id = 5;
        bitmap.bitmapKind = 7;
        bitmap.width = bitmap.height = 2;
        const auto* bytes = reinterpret_cast<const uint8_t*>(texels);
        bitmap.data.assign(bytes, bytes + sizeof texels);
        packbuilder::VectorCharacterSource shape = SolidRect(1, 0, 0, 6, 4, 0);
        packbuilder::VectorFillSource& fill = shape.groups[0].fills[0];
        fill.type = VECTOR_FILL_BITMAP;
        fill.bitmapId = 5;
        fill.bitmapMode = c.mode;
        fill.matrix[0] = fill.matrix[4] = 1.0f / kVectorUnitsPerPixel;
        packbuilder::VectorSpriteSource source;
        source.version = 7;
        source.characters = {bitmap, shape};
        source.frames.push_back({{}, {Place(1)}, {}});
        Load(source, 6, 4);
        Sprite_MakeVectorTextures(&m_vector);
        Clear();
        Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> screen = Screen();
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const int32_t column = c.repeats ? x % 2 : std::min(x, 1), row = c.repeats ? y % 2 : std::min(y, 1);
                EXPECT_EQ(screen[y * kVectorSide + x], texels[row * 2 + column]) << x << "," << y;
            }
    }
}

// Two nested clip masks (up to depth 4): an item inside both shows only where both cover it, an
// item at the masks' clip depth is still clipped, and the first item deeper ends them. The masks
// themselves draw nothing. A mask still open at the frame's end leaves the stencil as it was.
TEST_F(VectorPixels, NestedClipMasks) {
    packbuilder::VectorSpriteSource source;
    source.characters = {SolidRect(1, 0, 0, 16, 32, 0xFFFFFFFFu), SolidRect(2, 0, 0, 32, 16, 0xFFFFFFFFu),
                         SolidRect(3, 0, 0, 32, 32, 0xFF0000FFu), SolidRect(4, 12, 8, 20, 12, 0xFFFF0000u),
                         SolidRect(5, 24, 24, 32, 32, 0xFF00FF00u)};
    packbuilder::VectorItemSource outer = Place(0, 1), inner = Place(1, 2);
    outer.clipDepth = inner.clipDepth = 4;
    packbuilder::VectorItemSource lastMask = Place(1, 6);
    lastMask.clipDepth = 9;
    source.frames.push_back({{}, {outer, inner, Place(2, 3), Place(3, 4), Place(4, 5), lastMask}, {}});
    Load(source, kVectorSide, kVectorSide);
    const uint32_t red = Rgba(254, 0, 0, 254), blue = Rgba(0, 0, 254, 254), green = Rgba(0, 254, 0, 254);
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The second draw finds the stencil as the first left it.
        GR_Clear(kVectorBackground, 1.0f, 0, pass == 0 ? kClearAll : kClearColour);
        Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> screen = Screen();
        for (int32_t y = 0; y < kVectorSide; ++y)
            for (int32_t x = 0; x < kVectorSide; ++x) {
                uint32_t expected = kVectorBackground;
                if (x < 16 && y < 16) expected = red;
                if (x >= 12 && x < 16 && y >= 8 && y < 12) expected = blue;
                if (x >= 24 && y >= 24) expected = green;
                ASSERT_EQ(screen[y * kVectorSide + x], expected) << x << "," << y;
            }
    }
    EXPECT_EQ(GPUState_GetRenderState(RS_STENCILENABLE), 0u);
    EXPECT_EQ(GPUState_GetRenderState(RS_COLORWRITEENABLE), 15u);
}

// The vertices the frame's draw left in the batch (one solid run), as the 16-byte format holds them.
std::vector<ColourVertex> PendingColourVertices() {
    const PendingVertices pending = VertexBatch_Pending();
    EXPECT_EQ(pending.format, kVertexFormatColour);
    const auto* first = static_cast<const ColourVertex*>(pending.vertices);
    return std::vector<ColourVertex>(first, first + pending.count);
}

// With anti-aliasing on, each outline edge gets two fringe triangles before the fill: inner points
// in the fill colour, outer points one pixel (times the level) out along their offsets, in the fill
// colour with alpha 0. Off, or for a clip mask, there is no fringe.
TEST_F(VectorPixels, AntiAliasedFringe) {
    packbuilder::VectorSpriteSource source;
    source.characters = {SolidRect(1, 2, 3, 12, 9, 0xFF336699u)};
    const packbuilder::VectorSubshapeSource& sub = source.characters[0].groups[0].subshapes[0];
    source.frames.push_back({{}, {Place(0)}, {}});
    packbuilder::VectorItemSource mask = Place(0);
    mask.clipDepth = 3;
    source.frames.push_back({{}, {mask}, {}});
    Load(source, 14, 14);
    const uint32_t fill = Rgba(0x99 * 255 >> 8, 0x66 * 255 >> 8, 0x33 * 255 >> 8, 254);
    const uint32_t edge = fill & 0x00FFFFFFu;
    const struct {
        const char* how;
        bool on;
        float level;
        int32_t frame;
        bool fringe;
    } cases[] = {
        {"off", false, 1.0f, 0, false},       {"level 1", true, 1.0f, 0, true},  {"level 0.5", true, 0.5f, 0, true},
        {"level 0", true, 0.0f, 0, true},     {"a clip mask", true, 1.0f, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Draw_SetSwfAntiAlias(c.on);
        Draw_SetSwfAntiAliasLevel(c.level);
        GR_FlushBatch();
        Sprite_Draw(&m_vector, static_cast<float>(c.frame), 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<ColourVertex> points = PendingColourVertices();
        Draw_SetSwfAntiAlias(false);
        Draw_SetSwfAntiAliasLevel(1.0f);
        const size_t edges = sub.fillEdges.size() / 2, triangles = sub.fillTriangles.size() / 3;
        ASSERT_EQ(points.size(), (c.fringe ? 6 * edges : 0) + 3 * triangles);
        const auto inner = [&](uint32_t i) {
            return std::pair<float, float>{sub.fillVertices[2 * i] / kVectorUnitsPerPixel,
                                           sub.fillVertices[2 * i + 1] / kVectorUnitsPerPixel};
        };
        const auto outer = [&](uint32_t i) {
            const auto [x, y] = inner(i);
            return std::pair<float, float>{x + sub.fillEdgeOffsets[2 * i] * c.level,
                                           y + sub.fillEdgeOffsets[2 * i + 1] * c.level};
        };
        const auto expect = [&](const ColourVertex& p, std::pair<float, float> at, uint32_t colour) {
            EXPECT_NEAR(p.x, at.first, 1e-3);
            EXPECT_NEAR(p.y, at.second, 1e-3);
            EXPECT_EQ(p.colour, colour);
        };
        size_t k = 0;
        if (c.fringe) {
            for (size_t e = 0; e < edges; ++e) {
                const uint32_t i = sub.fillEdges[2 * e], j = sub.fillEdges[2 * e + 1];
                expect(points[k++], inner(i), fill);
                expect(points[k++], inner(j), fill);
                expect(points[k++], outer(i), edge);
                expect(points[k++], outer(i), edge);
                expect(points[k++], inner(j), fill);
                expect(points[k++], outer(j), edge);
            }
        }
        for (uint32_t index : sub.fillTriangles) expect(points[k++], inner(index), fill);
        GR_FlushBatch();
    }
}

// A fill of more vertices than the point tables hold is refused with a message (once for the
// sprite, not at every draw), its stroke with it; a stroke of more draws what its triangles name
// among the first 65,536.
TEST_F(VectorPixels, PointLimits) {
    const struct {
        const char* how;
        size_t fillPoints, linePoints;
        size_t vertices;
        const char* message;
    } cases[] = {
        {"65,536 fill points", 65536, 3, 6, ""},
        {"65,537 fill points", 65537, 3, 0, "SWF subshape has too many verts!!\n"},
        {"70,000 line points", 3, 70000, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        packbuilder::VectorCharacterSource shape = SolidRect(1, 0, 0, 1, 1, 0xFFFFFFFFu);
        shape.groups[0].lineColours = {0xFF0000FFu};
        packbuilder::VectorSubshapeSource& sub = shape.groups[0].subshapes[0];
        sub.fillVertices.assign(2 * c.fillPoints, 10.0f);
        sub.fillTriangles = {0, 1, 2};
        sub.fillEdges.clear();
        sub.fillEdgeOffsets.clear();
        sub.lineVertices.assign(2 * c.linePoints, 20.0f);
        sub.lineTriangles = {0, 1, 2};
        if (c.linePoints > 65536) sub.lineTriangles.insert(sub.lineTriangles.end(), {65535, 65534, 1});
        sub.lineStyle = 0;
        packbuilder::VectorSpriteSource source;
        source.characters = {shape};
        source.frames.push_back({{}, {Place(0)}, {}});
        Load(source, 4, 4);
        ConsoleCapture consoles;
        GR_FlushBatch();
        const int64_t before = VertexBatch_Figures().uploadedVertices;
        Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        GR_FlushBatch();
        EXPECT_EQ(consoles.Take(), c.message);
        EXPECT_EQ(VertexBatch_Figures().uploadedVertices - before, static_cast<int64_t>(c.vertices));
        Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        GR_FlushBatch();
        EXPECT_EQ(consoles.Take(), "") << "the second draw says nothing";
        EXPECT_EQ(VertexBatch_Figures().uploadedVertices - before, 2 * static_cast<int64_t>(c.vertices));
    }
}

// Under a user shader a solid fill is drawn in the textured format with the sprite's first page and
// the corner of its region on that page, so that the shader can tell where the page lies; without
// one it stays in the colour-only format.
TEST_F(VectorPixels, SolidFillUnderAUserShaderCarriesThePagesCoordinate) {
    const int32_t texture = Texture_AddDevice(GR_Texture_CreateDevice(16, 8, 0, 0, kDeviceFormatRGBA8), false);
    ASSERT_GE(texture, 0);
    TPageEntry entry{};
    entry.sourceX = 4;
    entry.sourceY = 2;
    entry.sourceWidth = entry.sourceHeight = 2;
    entry.texture = static_cast<int16_t>(texture);
    packbuilder::VectorSpriteSource source;
    source.characters = {SolidRect(1, 2, 3, 12, 9, 0xFF336699u)};
    const size_t triangles = source.characters[0].groups[0].subshapes[0].fillTriangles.size();
    source.frames.push_back({{}, {Place(0)}, {}});
    Load(source, 14, 14);
    m_vector.m_vectorPages = {&entry};
    const uint32_t fill = Rgba(0x99 * 255 >> 8, 0x66 * 255 >> 8, 0x33 * 255 >> 8, 254);
    CShader* shader = Shader_Add();
    const struct {
        const char* how;
        CShader* shader;
        uint32_t format;
    } cases[] = {{"no shader", nullptr, kVertexFormatColour}, {"a user shader", shader, kVertexFormatTextured}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Shader_SetPending(c.shader);
        Shader_Apply();
        GR_FlushBatch();
        Sprite_Draw(&m_vector, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const PendingVertices pending = VertexBatch_Pending();
        EXPECT_EQ(pending.format, c.format);
        ASSERT_EQ(static_cast<size_t>(pending.count), triangles);
        if (c.format == kVertexFormatTextured) {
            EXPECT_EQ(pending.texture, Texture_GetDevice(texture));
            const auto* points = static_cast<const TexturedVertex*>(pending.vertices);
            for (int32_t i = 0; i < pending.count; ++i) {
                EXPECT_FLOAT_EQ(points[i].u, 4.0f / 16.0f);
                EXPECT_FLOAT_EQ(points[i].v, 2.0f / 8.0f);
                EXPECT_EQ(points[i].colour, fill);
            }
        } else {
            for (const ColourVertex& p : PendingColourVertices()) EXPECT_EQ(p.colour, fill);
        }
        GR_FlushBatch();
    }
    Shader_SetPending(nullptr);
    Shader_Apply();
    Shaders_FreeAll();
    m_vector.m_vectorPages.clear();
    Texture_Free(texture);
}

} // namespace
