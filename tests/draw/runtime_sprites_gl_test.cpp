/*
 * Checks, on a GL device, sprites made or changed while a game runs: duplicated, extended from a
 * surface, merged, created from a surface, or filled with a placeholder. The fixture uploads a
 * small texture page and lays a two-frame sprite over it through page entries, without bitmaps of
 * its own. The tests mostly call the script builtins by name, which needs the function table
 * filled in SetUp, and compare the resulting bitmaps pixel by pixel with the colours that went in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_registrars.h"
#include "draw/sprites/sprite_url_loads.h"
#include "game/registrars/game_registrars.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/draw_colour.h"
#include "graphics/textures/texture_create.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gl_device_fixture.h"

namespace runtime_sprites_gl {

RValue N(double value) { return RValue_Number(value); }

// A page of 8 x 4 texels, every one its own colour, some transparent, and a sprite over it as a
// package makes them: frame 0 the left half, frame 1 the right half trimmed to 3 x 2 texels that
// lie at (1, 1) of its 4 x 4 frame.
class RuntimeSpritesOnDevice : public GlDeviceTest {
protected:
    // The base fixture comes first, and the device must exist before the page is uploaded. The
    // function table is emptied and filled again so that the builtins called by name are found.
    void SetUp() override {
        GlDeviceTest::SetUp();
        Sprite_Init();
        Function_FreeTable();
        RegisterResourceFunctions();
        MakeDevice(16, 16, kStartShowOnce);
        // Red follows x and green follows y, so a texel read from the wrong place shows up: (5, 2)
        // is 160, 140, 77. Only (2, 3) has alpha 0, and it keeps its colour, which the copy has to
        // preserve too.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) m_texels.push_back(Rgba(30 * x + 10, 60 * y + 20, 77, x == 2 && y == 3 ? 0 : 255));
        m_page = Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(m_texels.data()),
                                        static_cast<uint32_t>(m_texels.size() * 4));
        ASSERT_GE(m_page, 0);
        const auto page = static_cast<int16_t>(m_page);
        m_entries[0] = TPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page};
        // The trimmed frame: 3 x 2 texels from (4, 0) on the page, placed at (1, 1) in a 4 x 4
        // frame.
        m_entries[1] = TPageEntry{4, 0, 3, 2, 1, 1, 3, 2, 4, 4, page};
        m_package = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(m_package);
        // The sprite gets an array of pointers, but the entries are members of the fixture, which
        // outlive the Sprite_Free in TearDown.
        sprite->m_frames = new TPageEntry*[2]{&m_entries[0], &m_entries[1]};
        sprite->m_frameCount = 2;
        sprite->m_width = sprite->m_height = 4;
    }
    void TearDown() override {
        Sprite_Free();
        Texture_Free(m_page);
        Function_FreeTable();
        GlDeviceTest::TearDown();
    }
    // The texels lie row by row, eight to a row, as they were uploaded.
    uint32_t Texel(int32_t x, int32_t y) const { return m_texels[static_cast<size_t>(y) * 8 + x]; }

    std::vector<uint32_t> m_texels;
    int32_t m_page = -1;
    TPageEntry m_entries[2]{};
    int32_t m_package = -1;
    ConsoleCapture m_consoles;
};

// A duplicate reads its frames back from the page, each at its place in the untrimmed frame, and
// then takes what only sprites with images of their own take.
TEST_F(RuntimeSpritesOnDevice, ADuplicatedPackageSpriteHasItsPixelsAndCanBeChanged) {
    const double copy = CallBuiltinReal("sprite_duplicate", {N(m_package)});
    ASSERT_GE(copy, 0);
    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(copy));
    ASSERT_EQ(sprite->m_bitmaps.size(), 2u);
    EXPECT_TRUE(sprite->OwnsPageEntries());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(sprite->m_bitmaps[0]->Pixel(x, y), Texel(x, y)) << x << ", " << y;
            // Inside the trimmed part, frame pixel (1, 1) is page texel (4, 0) and (3, 2) is (6,
            // 1). Around it the frame must be filled with 0, transparent black.
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(sprite->m_bitmaps[1]->Pixel(x, y), inside ? Texel(4 + x - 1, y - 1) : 0u) << x << ", " << y;
        }
    EXPECT_NE(sprite->m_textures[0], m_page) << "textures of its own";

    const int32_t surface = Surface_Create(6, 6, -1);
    ASSERT_GE(surface, 0);
    std::vector<uint32_t> surfacePixels;
    // Red rises by 7 a pixel, up to 245 at the last, so each of the 36 pixels has a colour of its
    // own.
    for (int32_t i = 0; i < 36; ++i) surfacePixels.push_back(Rgba(7 * i, 255 - 7 * i, 3 * i));
    Surface_WritePixels(surface, surfacePixels.data());

    struct Case {
        const char* what;
        const char* builtin;
        std::vector<RValue> arguments;
        const char* error;
    };
    // The cases run in this order on the same sprites, and the later checks build on the frames
    // they add. An empty error means that the call succeeds.
    const Case cases[] = {
        {"a package sprite takes no surface frame", "sprite_add_from_surface",
         {N(m_package), N(surface), N(0), N(0), N(2), N(2), N(0), N(0)},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"a package sprite takes no merge", "sprite_merge", {N(m_package), N(copy)},
         "sprite_merge() requires the destination sprite to have been duplicated"},
        {"its copy takes a surface frame", "sprite_add_from_surface",
         {N(copy), N(surface), N(1), N(1), N(2), N(2), N(0), N(0)}, ""},
        {"and a merge with itself", "sprite_merge", {N(copy), N(copy)}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.error) << c.what;
    // Two frames from the duplicate, one from the surface, then the merge with itself doubles
    // three to six. The merge has to append only the frames present at its start.
    ASSERT_EQ(sprite->m_frameCount, 6);
    // The 2 x 2 rectangle at (1, 1) scaled to 4 x 4.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(sprite->m_bitmaps[2]->Pixel(x, y), surfacePixels[static_cast<size_t>(1 + y / 2) * 6 + 1 + x / 2])
                << x << ", " << y;
    // Frames 3 to 5 are the copies of 0 to 2, so the last one matches the surface frame.
    EXPECT_EQ(sprite->m_bitmaps[5]->Pixel(3, 3), sprite->m_bitmaps[2]->Pixel(3, 3)) << "the merge appended copies";

    // A 4 x 3 rectangle at (2, 3), with the origin at (1, 2). It reaches exactly to the surface's
    // right and bottom edges.
    const double made = CallBuiltinReal("sprite_create_from_surface",
                                        {N(surface), N(2), N(3), N(4), N(3), N(0), N(0), N(1), N(2)});
    const CSprite* fromSurface = Sprite_Data(static_cast<int32_t>(made));
    ASSERT_NE(fromSurface, nullptr);
    EXPECT_EQ(fromSurface->m_width, 4);
    EXPECT_EQ(fromSurface->m_height, 3);
    EXPECT_EQ(fromSurface->m_originX, 1);
    EXPECT_EQ(fromSurface->m_originY, 2);
    ASSERT_EQ(fromSurface->m_bitmaps.size(), 1u);
    // The frame's last pixel is column 2 + 3 = 5 of row 3 + 2 = 5, the last of the surface.
    EXPECT_EQ(fromSurface->m_bitmaps[0]->Pixel(3, 2), surfacePixels[5 * 6 + 5]);
    Surface_Free(surface, false);
}

// The picture a download that brought no image may leave: one 64 x 64 frame, a disc of radius 32
// in the draw colour, the corners (the background, bottom left) transparent. An empty slot or an
// index outside the table gets nothing.
TEST_F(RuntimeSpritesOnDevice, ThePlaceholderIsADiscInTheDrawColour) {
    const uint32_t colour = Draw_GetColour();
    const int32_t depth = Surface_StackDepth();
    // The low byte is red, so the disc is expected as 0x99, 0x66, 0x33.
    Draw_SetColour(0x00336699);
    const int32_t index = Sprite_AddEmpty();
    EXPECT_EQ(Sprite_MakePlaceholder(index), index);
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // carry the colour over to others.
    Draw_SetColour(colour);
    const CSprite* sprite = Sprite_Data(index);
    ASSERT_EQ(sprite->m_frameCount, 1);
    ASSERT_EQ(sprite->m_bitmaps.size(), 1u);
    EXPECT_EQ(sprite->m_width, 64);
    EXPECT_EQ(sprite->m_height, 64);
    const CBitmap32* frame = sprite->m_bitmaps[0];
    EXPECT_EQ(frame->Pixel(32, 32), Rgba(0x99, 0x66, 0x33));
    // 28 pixels above the centre, still within the radius of 32; the corners lie about 45 away.
    EXPECT_EQ(frame->Pixel(32, 4), Rgba(0x99, 0x66, 0x33));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(frame->Pixel(x, y) >> 24, 0u) << x << ", " << y;
    // An index past the table's end comes back unchanged.
    EXPECT_EQ(Sprite_MakePlaceholder(Sprite_Count() + 5), Sprite_Count() + 5);
    EXPECT_EQ(Surface_StackDepth(), depth) << "the target is given back";
}

} // namespace runtime_sprites_gl
