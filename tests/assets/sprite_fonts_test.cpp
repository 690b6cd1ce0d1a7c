/*
 * Checks fonts that are made from sprites at run time: which glyphs result, how text is measured
 * with them, which sprites are refused, and how the font table hands out and keeps its slots.
 * AddSprite writes frames of known geometry straight into a new sprite, and the tests pass its
 * index to CFontVT::InitFromSprite or to the font table's add and replace functions. The fixture
 * empties the sprite and font tables around each test, so font indices start from 0 and can be
 * written as literals. The glyphs of such a font carry the number of their frame in the field w,
 * not a width.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/tpage_entry.h"

namespace sprite_fonts {

// Where a frame's image lies inside its frame (what trimming left): x offset and placed width.
struct Placement {
    // For example {2, 5} covers columns 2 to 6 of the ten, and {0, 10} is a frame that lost
    // nothing at its sides.
    int16_t x, width;
};

// Sprites of 10 x 12 frames in an empty sprite table, each frame placed as given, and an empty
// font table; both emptied again at the end.
class SpriteFonts : public testing::Test {
protected:
    void SetUp() override {
        Sprite_Free();
        Font_Init();
    }
    // gtest runs this before it destroys the fixture's members, so the frame entries in m_entries
    // still exist while the sprites that point at them are freed.
    void TearDown() override {
        Font_Shutdown();
        Sprite_Free();
    }

    // Fills the public fields of an empty sprite by hand, so no package or texture is needed, and
    // returns the sprite's table index.
    int32_t AddSprite(const std::vector<Placement>& frames) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        sprite->m_width = 10;
        sprite->m_height = 12;
        sprite->m_frameCount = static_cast<int32_t>(frames.size());
        sprite->m_frames = new TPageEntry*[frames.size()];
        // The inner vector gets its full size at once, so the addresses taken in the loop stay
        // put. A later AddSprite may grow the outer vector, but that moves the inner ones along
        // with their buffers and leaves the entries where they are.
        m_entries.emplace_back(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            // Source rectangle, placed rectangle, full frame size, texture. {2, 5} gives a 5 x 12
            // image placed at x 2 in a frame that stays 10 x 12.
            m_entries.back()[i] = TPageEntry{0, 0, frames[i].width, 12, frames[i].x, 0, frames[i].width, 12, 10, 12, 0};
            sprite->m_frames[i] = &m_entries.back()[i];
        }
        return index;
    }
    // Untrimmed frames: placed width and frame width are both 10, so proportional and monospaced
    // measures agree.
    int32_t AddSprite(int32_t frames) { return AddSprite(std::vector<Placement>(frames, Placement{0, 10})); }

    // Owns the entries that the sprites' frame arrays point into, one inner vector for each
    // sprite.
    std::vector<std::vector<TPageEntry>> m_entries;
};

// `frame` is compared with the glyph's w. `shift` is the advance including the separation, and
// `offset` is minus the placement's x in a proportional font and 0 in a monospaced one.
struct ExpectedGlyph {
    uint16_t code;
    int16_t frame;
    int16_t shift;
    int16_t offset;
};

// The fonts a sprite makes: one glyph a frame for the characters given, sorted by code, with a
// space added (as wide as the widest glyph) when the characters have none; `first` the smallest
// code and `last` first + the glyph count.
TEST_F(SpriteFonts, GlyphsComeFromFramesAndCharacters) {
    // Three different placements, the widest being frame 1 with 10, which is what an added space
    // takes before the separation.
    const std::vector<Placement> narrow = {{2, 5}, {0, 10}, {3, 1}};
    // Frames go to characters in the order of the text, and the sorting by code comes after. "cab"
    // gives c frame 0, a frame 1 and b frame 2. With separation 1, c then advances 5 + 1 = 6 at
    // offset -2, and b 1 + 1 = 2 at offset -3. Monospaced glyphs take the frame's 10 instead of
    // the placed width, so a separation of -3 makes them all 7.
    const struct {
        const char* how;
        std::vector<Placement> frames;
        std::string characters;
        bool proportional;
        float separation;
        // `last` follows from the count, not from the largest code: with a space, U+00E9 and
        // U+20AC it is 32 + 3 = 35.
        int32_t first, last;
        // An added space has the number of characters as its frame, 3 for "ABC", whether or not
        // the sprite has such a frame. Characters past the last frame get no glyph, as B in "A B"
        // over two frames.
        std::vector<ExpectedGlyph> glyphs;
    } cases[] = {
        {"ABC over five frames gains a space", std::vector<Placement>(5, {0, 10}), "ABC", false, 0, 32, 36,
         {{' ', 3, 10, 0}, {'A', 0, 10, 0}, {'B', 1, 10, 0}, {'C', 2, 10, 0}}},
        {"A, space, B over two frames: the space counts beyond the frames", std::vector<Placement>(2, {0, 10}),
         "A B", false, 0, 32, 34, {{' ', 1, 10, 0}, {'A', 0, 10, 0}}},
        {"more frames than characters", std::vector<Placement>(3, {0, 10}), "Z", false, 0, 32, 34,
         {{' ', 1, 10, 0}, {'Z', 0, 10, 0}}},
        {"monospaced with a separation", narrow, "abc", false, 2, 32, 36,
         {{' ', 3, 12, 0}, {'a', 0, 12, 0}, {'b', 1, 12, 0}, {'c', 2, 12, 0}}},
        {"monospaced with a negative separation", narrow, "ab", false, -3, 32, 35,
         {{' ', 2, 7, 0}, {'a', 0, 7, 0}, {'b', 1, 7, 0}}},
        {"proportional: placed width and offset", narrow, "abc", true, 0, 32, 36,
         {{' ', 3, 10, 0}, {'a', 0, 5, -2}, {'b', 1, 10, 0}, {'c', 2, 1, -3}}},
        {"proportional with a separation", narrow, "cab", true, 1, 32, 36,
         {{' ', 3, 11, 0}, {'a', 1, 11, 0}, {'b', 2, 2, -3}, {'c', 0, 6, -2}}},
        {"the text's own space keeps its frame's measure", narrow, "a c", true, 0, 32, 35,
         {{' ', 1, 10, 0}, {'a', 0, 5, -2}, {'c', 2, 1, -3}}},
        {"characters beyond 127 from UTF-8", std::vector<Placement>(2, {0, 10}), "\xC3\xA9\xE2\x82\xAC", false, 0,
         32, 35, {{' ', 2, 10, 0}, {0xE9, 0, 10, 0}, {0x20AC, 1, 10, 0}}},
        {"no characters: only the space, advancing -999", std::vector<Placement>(2, {0, 10}), "", false, 0, 32, 33,
         {{' ', 0, -999, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const int32_t sprite = AddSprite(c.frames);
        CFontVT font;
        font.InitFromSprite(sprite, c.characters.c_str(), c.proportional, c.separation);
        ASSERT_TRUE(font.m_valid);
        EXPECT_STREQ(font.m_name, Sprite_Name(sprite));
        EXPECT_EQ(font.m_spriteIndex, sprite);
        EXPECT_EQ(font.m_first, c.first);
        EXPECT_EQ(font.m_last, c.last);
        EXPECT_EQ(font.GetHeight(), 12);
        // Fatal on a mismatch, because the loop below indexes m_glyphs by the expected count.
        ASSERT_EQ(font.m_glyphCount, static_cast<int32_t>(c.glyphs.size()));
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            const FontGlyph* glyph = font.m_glyphs[i];
            EXPECT_EQ(glyph->code, c.glyphs[i].code) << i;
            EXPECT_EQ(glyph->w, c.glyphs[i].frame) << i;
            EXPECT_EQ(glyph->h, 12) << i;
            EXPECT_EQ(glyph->shift, c.glyphs[i].shift) << i;
            EXPECT_EQ(glyph->offset, c.glyphs[i].offset) << i;
            EXPECT_EQ(glyph->kerningCount, 0) << i;
            // The lookup by code has to lead back to the same glyph object, not merely to an equal
            // one.
            EXPECT_EQ(font.GetGlyph(glyph->code), glyph) << i;
        }
    }
}

// What the sprite fonts measure: the advances of a line (missing codes count nothing, as the font
// has no U+25AF glyph, and codes above 65535 never match) and the line height.
TEST_F(SpriteFonts, MeasuresWithTheirAdvances) {
    // The fourth frame, 4 wide, has the number that the space added to "abc" takes. The space must
    // still advance by the widest glyph, 10 + 1 = 11, and not by 4 + 1.
    const int32_t sprite = AddSprite({{2, 5}, {0, 10}, {3, 1}, {0, 4}});
    CFontVT proportional, monospaced, boxed;
    proportional.InitFromSprite(sprite, "abc", true, 1);
    monospaced.InitFromSprite(sprite, "abc", false, 1);
    // The bytes E2 96 AF are U+25AF in UTF-8. As the third character it takes frame 2, so it
    // advances 1.
    boxed.InitFromSprite(sprite, "ab\xE2\x96\xAF", true, 0);
    // Code 0x10061 has the low 16 bits of 'a'. Cut to the 16 bits of a glyph's code it would
    // match, and the monospaced line would measure 22 instead of 11.
    const struct {
        const char* how;
        const CFontVT* font;
        std::vector<uint32_t> text;
        int32_t width;
    } cases[] = {
        {"proportional", &proportional, {'a', 'b', 'c'}, 6 + 11 + 2},
        {"monospaced", &monospaced, {'a', 'b', 'c'}, 3 * 11},
        {"the added space is the widest", &proportional, {'a', ' ', 'c'}, 6 + 11 + 2},
        {"a missing code counts nothing", &proportional, {'a', 'z', 'c'}, 6 + 2},
        {"a code above 65535 counts nothing", &monospaced, {'a', 0x10061}, 11},
        {"a missing code takes the U+25AF glyph", &boxed, {'a', 'z', 0x10061}, 5 + 1 + 1},
        {"empty", &proportional, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> text = c.text;
        // TextWidth is given no length, so the zero ends the text. It also gives the empty case an
        // element to point at.
        text.push_back(0);
        EXPECT_EQ(c.font->TextWidth(text.data(), 0), c.width) << c.how;
    }
    EXPECT_EQ(proportional.GetHeight(), 12);
    EXPECT_EQ(boxed.GetGlyph('z'), boxed.GetGlyph(0x25AF));
    EXPECT_EQ(proportional.GetGlyph('z'), nullptr);
}

// A sprite that cannot make a font: missing, or without a frame to draw.
TEST_F(SpriteFonts, MissingSpritesAndFramesMakeNoFont) {
    const int32_t empty = Sprite_AddEmpty();
    const int32_t firstMissing = AddSprite(2);
    // The second frame stays in place, so a null first frame alone is enough for the refusal.
    Sprite_Data(firstMissing)->m_frames[0] = nullptr;
    // -1 and 99 lie outside the table, `empty` has no frames, and `firstMissing` lacks its first
    // one.
    for (int32_t sprite : {-1, 99, empty, firstMissing}) {
        CFontVT font;
        font.InitFromSprite(sprite, "ab", false, 0);
        EXPECT_FALSE(font.m_valid) << sprite;
        EXPECT_EQ(Font_AddSprite(sprite, 65, false, 0), -1) << sprite;
        EXPECT_EQ(Font_AddSpriteExt(sprite, "ab", true, 0), -1) << sprite;
    }
    EXPECT_EQ(Font_Count(), 0) << "no slot stays behind";
}

// The table: added fonts take new indices named after them, a deleted slot is never reused, and a
// replaced font keeps its slot's name.
TEST_F(SpriteFonts, TheTableAddsDeletesAndReplaces) {
    const int32_t three = AddSprite(3);
    const int32_t two = AddSprite(2);
    // 48 is '0', so the three frames become the digits 0 to 2.
    EXPECT_EQ(Font_AddSprite(three, 48, false, 0), 0);
    EXPECT_EQ(Font_AddSpriteExt(two, "xy", true, 0), 1);
    EXPECT_STREQ(Font_Name(0), "__newfont0");
    EXPECT_STREQ(Font_Name(1), "__newfont1");
    EXPECT_EQ(Font_Data(0)->m_glyphCount, 4) << "0, 1, 2 and a space";
    EXPECT_NE(Font_Data(0)->GetGlyph('2'), nullptr);
    EXPECT_EQ(Font_Data(0)->GetGlyph('3'), nullptr);
    EXPECT_EQ(Font_Find("__newfont1"), 1);

    EXPECT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_FALSE(Font_Delete(1));
    // Index 2, though slot 1 is free: the hole still counts towards the table's size.
    EXPECT_EQ(Font_AddSprite(two, 65, false, 0), 2);
    EXPECT_EQ(Font_AddSpriteExt(three, "abc", false, 0), 3);
    EXPECT_EQ(Font_Count(), 4);
    EXPECT_EQ(Font_CountLive(), 3);

    // The cases run in order on the same table, and their effects add up. The third fills the hole
    // at 1, which the live count at the end relies on.
    const struct {
        const char* how;
        int32_t font;
        int32_t sprite;
        const char* characters; // null: the characters from 'a' on
        bool replaced;
    } cases[] = {
        {"a live font", 3, two, nullptr, true},
        {"a live font from a text", 0, three, "pqr", true},
        {"an empty slot in the table", 1, two, "mn", true},
        {"an index past the table", 4, two, nullptr, false},
        {"a negative index", -1, two, "a", false},
        {"a missing sprite", 2, 99, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Null for the hole at 1. After a replacement this pointer may be stale, so it is then
        // tested for null and not followed.
        const CFontVT* before = Font_Data(c.font);
        const std::string name = Font_Name(c.font);
        const bool replaced = c.characters != nullptr ? Font_ReplaceSpriteExt(c.font, c.sprite, c.characters, false, 0)
                                                      : Font_ReplaceSprite(c.font, c.sprite, 'a', false, 0);
        EXPECT_EQ(replaced, c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(Font_Data(c.font), before);
            continue;
        }
        ASSERT_TRUE(Font_Exists(c.font));
        EXPECT_EQ(Font_Data(c.font)->m_spriteIndex, c.sprite);
        // The first character is drawn by frame 0, and w holds the frame number.
        EXPECT_EQ(Font_Data(c.font)->GetGlyph(c.characters != nullptr ? c.characters[0] : 'a')->w, 0);
        // The hole's name was "<undefined>" before the call, so the name expected there is spelled
        // out: the one that slot had before its deletion.
        EXPECT_STREQ(Font_Name(c.font), before != nullptr ? name.c_str() : "__newfont1");
    }
    // Index 4 was refused without growing the table, and filling slot 1 raised the live count from
    // 3 to 4.
    EXPECT_EQ(Font_Count(), 4);
    EXPECT_EQ(Font_CountLive(), 4);
}

} // namespace sprite_fonts
