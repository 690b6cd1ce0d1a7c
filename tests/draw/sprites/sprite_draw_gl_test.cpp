#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_registrars.h"
#include "draw/sprites/sprite_draw.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/collector.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gl_frame_fixture.h"
#include "support/vm_fixture.h"

namespace {

constexpr int32_t kSpriteSide = 32;
constexpr uint32_t kSpriteBackground = Rgba(20, 40, 60);

// A page of two 4 x 4 frames side by side, every texel its own opaque colour, and a sprite of the
// table over them (origin (1, 2), bounding radius 4) on a 32 x 32 frame with its 2-D view.
class SpritePixels : public GlFrameTest {
protected:
    void SetUp() override {
        GlFrameTest::SetUp();
        int32_t index;
        if (!Function_Find("draw_sprite", &index)) RegisterGraphicsFunctions();
        Draw_ResetColour();
        StartFrame(kSpriteSide, kSpriteSide);
        GR_Clear(kSpriteBackground, 1.0f, 0, kClearAll);
        std::vector<uint32_t> texels(8 * 4);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 8; ++i) texels[j * 8 + i] = Rgba(30 * i + 10, 60 * j + 20, i < 4 ? 200 : 90);
        ASSERT_TRUE(MakeTwoFrameSprite(std::move(texels), 1, 2));
        m_sprite->m_boundingRadius = Sprite_BoundingRadius(4, 4, 1, 2);
    }
    void TearDown() override {
        if (m_sprite != nullptr) m_sprite->m_nineSlice = nullptr;
        GlFrameTest::TearDown();
        GR_SetSpriteCullBypass(false);
        Draw_ResetColour();
    }
    // The texel of frame f at the frame's own (lx, ly), or the background outside it.
    uint32_t Texel(int32_t f, double lx, double ly) const {
        if (lx < 0 || lx >= 4 || ly < 0 || ly >= 4) return kSpriteBackground;
        return m_texels[static_cast<int32_t>(ly) * 8 + 4 * f + static_cast<int32_t>(lx)];
    }
};

// Every pixel of the screen against the frame taken back through the placement: frame pixel =
// ((pixel centre - position) turned back by the angle) / scale + origin.
TEST_F(SpritePixels, AtItsOriginScaledAndTurned) {
    const struct {
        const char* how;
        double subimg, x, y, xScale, yScale, degrees;
        int32_t frame;
    } cases[] = {
        {"at its origin", 0, 10, 10, 1, 1, 0, 0},  {"frame 3 wraps to 1", 3, 12, 6, 1, 1, 0, 1},
        {"scaled", 1, 16, 16, 2, 3, 0, 1},         {"turned by 90 degrees", 0, 20, 20, 1, 1, 90, 0},
        {"turned and scaled", 1, 8, 24, 2, 2, 90, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        GR_Clear(kSpriteBackground, 1.0f, 0, kClearAll);
        CallBuiltin("draw_sprite_ext", {RValue_Number(m_index), RValue_Number(c.subimg), RValue_Number(c.x),
                                        RValue_Number(c.y), RValue_Number(c.xScale), RValue_Number(c.yScale),
                                        RValue_Number(c.degrees), RValue_Number(0xFFFFFF), RValue_Number(1)});
        const std::vector<uint32_t> screen = Screen();
        const double a = c.degrees * 3.14159265358979 / 180.0;
        int32_t covered = 0;
        for (int32_t py = 0; py < kSpriteSide; ++py) {
            for (int32_t px = 0; px < kSpriteSide; ++px) {
                // Screen = position + R(angle) (local), R turning counter-clockwise on screen.
                const double dx = px + 0.5 - c.x, dy = py + 0.5 - c.y;
                const double lx = std::cos(a) * dx - std::sin(a) * dy;
                const double ly = std::sin(a) * dx + std::cos(a) * dy;
                const uint32_t expected = Texel(c.frame, lx / c.xScale + 1, ly / c.yScale + 2);
                covered += expected != kSpriteBackground;
                EXPECT_EQ(screen[py * kSpriteSide + px], expected) << px << "," << py;
            }
        }
        EXPECT_EQ(covered, static_cast<int32_t>(16 * c.xScale * c.yScale));
    }
}

TEST_F(SpritePixels, SimpleDrawIsTheFrameAtItsOriginInTheDrawAlpha) {
    CallBuiltin("draw_sprite", {RValue_Number(m_index), RValue_Number(-1), RValue_Number(5), RValue_Number(7)});
    std::vector<uint32_t> screen = Screen();
    // A negative subimg outside an instance is the last frame after wrapping.
    for (int32_t py = 0; py < kSpriteSide; ++py)
        for (int32_t px = 0; px < kSpriteSide; ++px)
            EXPECT_EQ(screen[py * kSpriteSide + px], Texel(1, px - 4, py - 5)) << px << "," << py;
}

// A sprite whose bounding circle lies just outside the culling bounds reserves no vertex, and is
// drawn while culling is bypassed; a stretched size of 0 draws nothing.
TEST_F(SpritePixels, CullingAndEmptySizes) {
    float world[4];
    GR_UpdateCullRect();
    GR_GetCullWorld(world);
    const float radius = static_cast<float>(m_sprite->m_boundingRadius);
    const struct {
        const char* where;
        float x, y;
        bool bypass;
        int32_t reservations;
    } cases[] = {
        {"just right of the bounds", world[2] + radius + 0.01f, 10, false, 0},
        {"touching the right bound", world[2] + radius, 10, false, 1},
        {"just above the bounds", 10, world[1] - radius - 0.01f, false, 0},
        {"outside, bypassed", world[2] + radius + 5, 10, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        GR_SetSpriteCullBypass(c.bypass);
        const int32_t before = VertexBatch_Figures().reservations;
        Sprite_Draw(m_sprite, 0, c.x, c.y, 1, 1, 0, 0xFFFFFF, 1);
        Sprite_DrawSimple(m_sprite, 0, c.x, c.y);
        EXPECT_EQ(VertexBatch_Figures().reservations - before, 2 * c.reservations);
    }
    GR_SetSpriteCullBypass(false);
    const int32_t before = VertexBatch_Figures().reservations;
    Sprite_DrawStretched(m_sprite, 0, 4, 4, 0, 10, 0xFFFFFF, 1);
    Sprite_DrawStretched(m_sprite, 0, 4, 4, 10, -1, 0xFFFFFF, 1);
    EXPECT_EQ(VertexBatch_Figures().reservations, before);
    // A stretched frame's top-left is its position, whatever the origin.
    CallBuiltin("draw_sprite_stretched", {RValue_Number(m_index), RValue_Number(0), RValue_Number(2),
                                          RValue_Number(3), RValue_Number(8), RValue_Number(4)});
    const std::vector<uint32_t> screen = Screen();
    for (int32_t py = 0; py < 10; ++py)
        for (int32_t px = 0; px < 12; ++px)
            EXPECT_EQ(screen[py * kSpriteSide + px], Texel(0, (px + 0.5 - 2) / 2, py + 0.5 - 3)) << px << "," << py;
}

// A frame its quads cannot draw (its page entry names no texture) prints the routine's line with
// the sprite's name, and the caller goes on.
TEST_F(SpritePixels, AFrameThatCannotBeDrawnPrintsItsRoutinesLine) {
    m_entries[1].texture = -1;
    const float xs[4] = {4, 8, 8, 4}, ys[4] = {4, 4, 8, 8};
    const struct {
        const char* code;
        std::function<void()> draw;
    } cases[] = {
        {"", [&] { Sprite_Draw(m_sprite, 1, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }},
        {" (7)", [&] { Sprite_DrawSimple(m_sprite, 1, 10, 10); }},
        {" (10)", [&] { Sprite_DrawStretched(m_sprite, 1, 10, 10, 5, 5, 0xFFFFFF, 1); }},
        {" (12)", [&] { Sprite_DrawPart(m_sprite, 1, 0, 0, 2, 2, 10, 10, 1, 1, 0xFFFFFF, 1); }},
        {" (14)", [&] { Sprite_DrawGeneral(m_sprite, 1, 0, 0, 2, 2, 10, 10, 1, 1, 0, 0, 0, 0, 0, 1); }},
        {" (5)", [&] { Sprite_DrawPos(m_sprite, 1, xs, ys, 0xFFFFFF, 1); }},
        {" (16)", [&] { Sprite_DrawTiled(m_sprite, 1, 10, 10, 1, 1, true, false, 0, 0, 32, 32, 0xFFFFFF, 1); }},
    };
    ConsoleCapture consoles;
    for (const auto& c : cases) {
        c.draw();
        EXPECT_EQ(consoles.Take(), std::string("Error attempting to draw sprite") + c.code + " " + Sprite_Name(m_index) + "\n");
    }
    // The frame that can be drawn prints nothing.
    Sprite_Draw(m_sprite, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(consoles.Take(), "");
}

// The part and general forms refuse a nine-slice sprite; the missing sprite is an error too.
TEST_F(SpritePixels, RefusalsOfThePartForms) {
    CNineSliceData& slices = *new CNineSliceData();
    slices.m_enabled = true;
    m_sprite->m_nineSlice = &slices;
    const std::string nineSlice = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    std::vector<RValue> part = {RValue_Number(m_index), RValue_Number(0), RValue_Number(0), RValue_Number(0),
                                RValue_Number(2), RValue_Number(2), RValue_Number(5), RValue_Number(5)};
    EXPECT_EQ(CallBuiltinError("draw_sprite_part", part), nineSlice);
    std::vector<RValue> general(16, RValue_Number(1));
    general[0] = RValue_Number(m_index);
    general[1] = RValue_Number(0);
    EXPECT_EQ(CallBuiltinError("draw_sprite_general", general), nineSlice);
    m_sprite->m_nineSlice = nullptr;
    EXPECT_EQ(CallBuiltinError("draw_sprite_part", part), "");
    part[0] = RValue_Number(m_index + 100);
    EXPECT_EQ(CallBuiltinError("draw_sprite_part", part), "Trying to draw non-existing sprite.");
    EXPECT_EQ(CallBuiltinError("draw_sprite", {RValue_Number(-1), RValue_Number(0), RValue_Number(0), RValue_Number(0)}),
              "Trying to draw non-existing sprite.");
    // The tiled forms outside a room draw nothing and report nothing.
    CRoom* const room = Room_Current();
    Room_SetCurrent(nullptr);
    const int32_t before = VertexBatch_Figures().reservations;
    EXPECT_EQ(CallBuiltinError("draw_sprite_tiled", {RValue_Number(m_index), RValue_Number(0), RValue_Number(0),
                                                     RValue_Number(0)}),
              "");
    EXPECT_EQ(VertexBatch_Figures().reservations, before);
    Room_SetCurrent(room);
    m_sprite->m_kind = SPRITE_KIND_VECTOR;
    part[0] = RValue_Number(m_index);
    EXPECT_EQ(CallBuiltinError("draw_sprite_part", part), "draw_sprite_part: not supported for vector sprites");
    m_sprite->m_kind = SPRITE_KIND_BITMAP;
}

} // namespace


namespace {

// A package's sprite over a page of real pixels, drawn through an instance: its frame comes from
// the image index truncated, where the general draw floors it.
class InstanceSpritePixels : public GlFrameTest {
protected:
    void SetUp() override {
        GlFrameTest::SetUp();
        int32_t index;
        if (!Function_Find("draw_self", &index)) RegisterGraphicsFunctions();
        Draw_ResetColour();
        StartFrame(kSpriteSide, kSpriteSide);
    }
    void TearDown() override {
        GlFrameTest::TearDown();
        Draw_ResetColour();
    }
};

TEST_F(InstanceSpritePixels, TheInstancesFrameAtItsPlace) {
    // Two 1 x 1 frames: red and green.
    LoadedPackage package(
        "tpag {\n entry red page 0 source 0 0 1 1\n entry green page 0 source 1 0 1 1\n}\n"
        "textures {\n page raw 2 1 pixels ff0000ff 00ff00ff\n}\n"
        "sprite spr {\n size 1 1\n frames red green\n}\n"
        "object obj_a {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CSprite* sprite = Sprite_Data(0);
    ASSERT_NE(sprite, nullptr);
    auto* instance = new CInstance(5.0f, 6.0f, 100001, 0, false);
    instance->i_spriteindex = 0;
    const struct {
        float imageIndex;
        uint32_t instanceFrame, generalFrame;
    } cases[] = {{-0.5f, Rgba(255, 0, 0), Rgba(0, 255, 0)}, {1.7f, Rgba(0, 255, 0), Rgba(0, 255, 0)},
                 {2.2f, Rgba(255, 0, 0), Rgba(255, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "image index " << c.imageIndex);
        instance->ImageIndex() = c.imageIndex;
        GR_Clear(kSpriteBackground, 1.0f, 0, kClearAll);
        Sprite_DrawInstance(sprite, instance);
        Sprite_DrawInstanceSimple(sprite, instance);
        instance->i_x = 9.0f;
        CallBuiltin("draw_self", {}, instance);
        instance->i_x = 5.0f;
        // A negative subimg is the calling instance's image index, floored.
        CallBuiltin("draw_sprite", {RValue_Number(0), RValue_Number(-1), RValue_Number(13), RValue_Number(6)}, instance);
        GR_FlushBatch();
        const std::vector<uint32_t> screen = Pixels(GR_BackbufferTexture());
        EXPECT_EQ(screen[6 * kSpriteSide + 5], c.instanceFrame);
        EXPECT_EQ(screen[6 * kSpriteSide + 9], c.generalFrame) << "draw_self floors the image index";
        EXPECT_EQ(screen[6 * kSpriteSide + 13], c.generalFrame) << "draw_sprite with subimg -1";
        EXPECT_EQ(screen[6 * kSpriteSide + 6], kSpriteBackground);
    }
    GC_FreeObject(instance, false);
}

} // namespace
