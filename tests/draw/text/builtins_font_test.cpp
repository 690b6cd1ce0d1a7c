/*
 * Checks the script built-ins for fonts and colours by calling them by name and comparing their
 * answers with fixed numbers or with the font object behind the same index. The fixture fills the
 * function table and empties the sprite and font tables before a test, so a test begins with no
 * fonts and makes the ones it needs: TrueType fonts, a font over sprite frames, or a font over a
 * region of a texture. Struct answers are taken apart with ReadMember, and Real also checks the
 * kind of what was read. Sprites and sheet fonts point at entries that the fixture holds, so the
 * tables must be emptied while the fixture still exists. The colour tests use the same fixture but
 * make no fonts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_registrars.h"
#include "draw/draw_state.h"
#include "draw/text/truetype_font.h"
#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "graphics/textures/texture_create.h"
#include "graphics/textures/texture_queries.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/object_members.h"

namespace font_builtins {

RValue N(double number) { return RValue_Number(number); }

// Reports a wrong kind but still returns the raw field, because an ASSERT cannot be used in a
// function that returns a value. Only KIND_NUMBER passes, so a KIND_BOOL member has to be read
// without this helper.
double Real(const RValue& value) {
    EXPECT_EQ(RValue_Kind(&value), KIND_NUMBER) << RValue_KindName(&value);
    return value.real;
}

// A member the struct does not have.
bool Absent(const RValue& value) { return RValue_Kind(&value) == KIND_UNSET || RValue_Kind(&value) == KIND_UNDEFINED; }

// The resource and graphics families in the table, empty sprite and font tables and the font
// settings of the game's start; all of it emptied again at the end.
class FontBuiltins : public testing::Test {
protected:
    void SetUp() override {
        // The format is saved before it is overwritten, since TearDown puts this value back for
        // the tests that follow.
        m_newer = RunSettings_NewPackageFormat();
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(true);
        RegisterResourceFunctions();
        RegisterGraphicsFunctions();
        Sprite_Free();
        Font_Init();
        Draw_InitDefaults();
    }
    void TearDown() override {
        // Fonts and sprites go first: they refer to m_sheet, m_entries and the textures, which
        // must outlast them. The textures made by AddSheetFont are freed only after that.
        Font_Shutdown();
        Sprite_Free();
        for (int32_t texture : m_textures) Texture_Free(texture);
        Draw_InitDefaults();
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(m_newer);
    }

    // A sprite of `frames` 8 x 8 frames on no page.
    int32_t AddSprite(int32_t frames) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        sprite->m_width = sprite->m_height = 8;
        sprite->m_frameCount = frames;
        sprite->m_frames = new TPageEntry*[frames];
        // One inner vector holds all the frames of a sprite and is never resized afterwards. When
        // m_entries itself grows, the inner vectors are moved and keep their buffers, so the
        // pointers stored in earlier sprites stay valid.
        m_entries.emplace_back(frames, TPageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        for (int32_t i = 0; i < frames; ++i) sprite->m_frames[i] = &m_entries.back()[i];
        return index;
    }

    // A font over a sheet at (40, 24), 30 x 20 placed, on a 128 x 64 texture: two glyphs.
    int32_t AddSheetFont() {
        const int32_t texture = Texture_Create(128, 64, false, 0, 0);
        m_textures.push_back(texture);
        // The font keeps the address of m_sheet, not a copy, and there is only one such member. A
        // second call in the same test would therefore change the region under the first font. The
        // texture index is narrowed to 16 bits here, so it has to fit in them.
        m_sheet = TPageEntry{40, 24, 30, 20, 0, 0, 30, 20, 30, 20, static_cast<int16_t>(texture)};
        static const int16_t kRecords[2][6] = {{1, 2, 5, 9, 6, 0}, {7, 3, 4, 9, 5, 1}};
        auto* font = new CFontVT();
        font->InitFromGlyphTable(kRecords, 2, &m_sheet);
        return Font_AddMade(font);
    }

    FileAreaTree m_tree;
    ConsoleCapture m_consoles;
    std::vector<std::vector<TPageEntry>> m_entries;
    std::vector<int32_t> m_textures;
    TPageEntry m_sheet{};
    bool m_newer = false;
};

// What the getters answer for an index that names no font.
TEST_F(FontBuiltins, GettersOfAMissingFont) {
    // Making and deleting a font gives an index that was valid once, so the getters meet an
    // emptied slot as well as a negative index and one far past the end.
    const int32_t deleted = Font_AddTrueType("DejaVuSans.ttf", 10, false, false, 32, 127);
    ASSERT_GE(deleted, 0);
    ASSERT_TRUE(Font_Delete(deleted));
    struct Case {
        const char* name;
        double expected;
    };
    // The range getters answer -1 because 0 is a first character that an existing font can have,
    // as the next test shows.
    const Case cases[] = {{"font_exists", 0}, {"font_get_size", 0}, {"font_get_bold", 0}, {"font_get_italic", 0},
                          {"font_get_first", -1}, {"font_get_last", -1}};
    for (double index : {-1.0, static_cast<double>(deleted), 99.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << "(" << index << ")");
            EXPECT_EQ(CallBuiltinReal(c.name, {N(index)}), c.expected);
        }
        RValue name = CallBuiltin("font_get_name", {N(index)});
        EXPECT_STREQ(RValue_GetText(&name), "<undefined>");
        RValue_Free(&name);
        RValue face = CallBuiltin("font_get_fontname", {N(index)});
        EXPECT_STREQ(RValue_GetText(&face), "");
        RValue_Free(&face);
        RValue info = CallBuiltin("font_get_info", {N(index)});
        EXPECT_EQ(RValue_Kind(&info), KIND_UNDEFINED);
        // Unlike the getters above, the texture, UV, glyph caching and delete built-ins raise an
        // error for a missing font, and the message is what is compared.
        for (const char* texture : {"font_get_texture", "font_get_uvs"})
            EXPECT_EQ(CallBuiltinError(texture, {N(index)}), "trying to get texture from non-existing font");
        EXPECT_EQ(CallBuiltinError("font_cache_glyph", {N(index), N(65)}), "trying to get texture from non-existing font");
        EXPECT_EQ(CallBuiltinError("font_delete", {N(index)}), "Trying to delete non-existing font.");
    }
}

// font_add makes a TrueType font with the settings of the time, and the getters read it back.
TEST_F(FontBuiltins, AddedFontsAnswerTheirGetters) {
    EXPECT_EQ(CallBuiltinReal("font_add_get_enable_aa", {}), 1);
    // The setting has to change before font_add, since the font takes it over when it is made;
    // m_antialias is checked for the 0 below.
    CallBuiltin("font_add_enable_aa", {N(0)});
    EXPECT_EQ(CallBuiltinReal("font_add_get_enable_aa", {}), 0);
    RValue file{};
    RValue_InitString(&file, "DejaVuSerif");
    // The requested range of -5 to 300 is cut to 0 to 255, as the font_get_first and font_get_last
    // cases expect. The file string is released straight after the call, so the face name read
    // back later cannot depend on the caller's value.
    const double index = CallBuiltinReal("font_add", {file, N(14), N(1), N(0), N(-5), N(300)});
    RValue_Free(&file);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Font_Data(static_cast<int32_t>(index))->m_antialias, 0);
    struct Case {
        const char* name;
        double expected;
    };
    const Case cases[] = {{"font_exists", 1}, {"font_get_size", 14}, {"font_get_bold", 1}, {"font_get_italic", 0},
                          {"font_get_first", 0}, {"font_get_last", 255}, {"font_set_cache_size", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is there for font_set_cache_size; the getters receive it too, and it
        // must not change their answers.
        EXPECT_EQ(CallBuiltinReal(c.name, {N(index), N(64)}), c.expected);
    }
    RValue face = CallBuiltin("font_get_fontname", {N(index)});
    EXPECT_STREQ(RValue_GetText(&face), "DejaVuSerif");
    RValue_Free(&face);
    RValue name = CallBuiltin("font_get_name", {N(index)});
    // The name is made from the index, so a font at index 0 is called "__newfont0".
    EXPECT_EQ(std::string(RValue_GetText(&name)), "__newfont" + std::to_string(static_cast<int32_t>(index)));
    RValue_Free(&name);
    EXPECT_EQ(CallBuiltinReal("font_delete", {N(index)}), 1);
    EXPECT_FALSE(Font_Exists(static_cast<int32_t>(index)));
    RValue missing{};
    RValue_InitString(&missing, "no-such-face");
    // A face that cannot be found is answered with -1 and not with an error, so scripts have to
    // test the index.
    EXPECT_EQ(CallBuiltinReal("font_add", {missing, N(14), N(0), N(0), N(32), N(127)}), -1);
    RValue_Free(&missing);
}

// A sprite font's glyphs in font_get_info carry only "char", holding their frame indices.
TEST_F(FontBuiltins, InfoOfASpriteFontGivesFrameIndices) {
    const int32_t font = Font_AddSprite(AddSprite(3), 'a', false, 0);
    ASSERT_GE(font, 0);
    RValue info = CallBuiltin("font_get_info", {N(font)});
    ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
    // The sprite table was emptied in SetUp, so the one sprite added here has index 0.
    EXPECT_EQ(Real(ReadMember(info.obj, "spriteIndex")), 0);
    RValue glyphs = ReadMember(info.obj, "glyphs");
    ASSERT_EQ(RValue_Kind(&glyphs), KIND_OBJECT);
    const char* letters[] = {"a", "b", "c"};
    // The font starts at 'a' and the sprite has three frames, so "a", "b" and "c" hold frames 0, 1
    // and 2, not their character codes.
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(letters[i]);
        RValue glyph = ReadMember(glyphs.obj, letters[i]);
        ASSERT_EQ(RValue_Kind(&glyph), KIND_OBJECT);
        EXPECT_EQ(Real(ReadMember(glyph.obj, "char")), i);
        for (const char* other : {"x", "w", "shift", "kerning"}) {
            RValue absent = ReadMember(glyph.obj, other);
            EXPECT_TRUE(Absent(absent)) << other;
        }
    }
    // Only the outer struct is released; the values read out of it are not freed one by one.
    RValue_Free(&info);
}

// A TrueType glyph with two kerning pairs lists them as four numbers: each preceding character
// and its amount, in order; the struct's other members are the font's and the glyph's own.
TEST_F(FontBuiltins, InfoOfATrueTypeGlyphListsItsKerning) {
    const int32_t font = Font_AddTrueType("DejaVuSans.ttf", 24, false, true, 'A', 'Z');
    ASSERT_GE(font, 0);
    const CFontVT& data = *Font_Data(font);
    // Two pairs are the fewest that can show the order of the list as well as its layout. The
    // search depends on the font file: with another face there may be no such capital, and the
    // ASSERT below stops the test.
    const FontGlyph* twoPairs = nullptr;
    for (int32_t i = 0; i < data.m_glyphCount && twoPairs == nullptr; ++i)
        if (data.m_glyphs[i]->kerningCount == 2) twoPairs = data.m_glyphs[i];
    ASSERT_NE(twoPairs, nullptr) << "some capital kerns after exactly two others";
    RValue info = CallBuiltin("font_get_info", {N(font)});
    ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
    EXPECT_EQ(Real(ReadMember(info.obj, "size")), 24);
    EXPECT_EQ(Real(ReadMember(info.obj, "texture")), data.m_texture);
    EXPECT_EQ(Real(ReadMember(info.obj, "spriteIndex")), -1);
    RValue italic = ReadMember(info.obj, "italic");
    // The flag is a bool, so Real would report it as a wrong kind; kind and value are checked
    // separately.
    EXPECT_EQ(RValue_Kind(&italic), KIND_BOOL);
    EXPECT_EQ(italic.real, 1);
    RValue face = ReadMember(info.obj, "name");
    EXPECT_STREQ(RValue_GetText(&face), "DejaVuSans.ttf");
    RValue_SetUndefined(&face);
    RValue glyphs = ReadMember(info.obj, "glyphs");
    const std::string letter(1, static_cast<char>(twoPairs->code));
    RValue glyph = ReadMember(glyphs.obj, letter.c_str());
    ASSERT_EQ(RValue_Kind(&glyph), KIND_OBJECT);
    EXPECT_EQ(Real(ReadMember(glyph.obj, "char")), twoPairs->code);
    EXPECT_EQ(Real(ReadMember(glyph.obj, "shift")), twoPairs->shift);
    EXPECT_EQ(Real(ReadMember(glyph.obj, "x")), -1) << "not drawn yet";
    RValue kerning = ReadMember(glyph.obj, "kerning");
    ASSERT_EQ(RValue_Kind(&kerning), KIND_ARRAY);
    std::vector<double> numbers;
    // The array is flat: character, amount, character, amount. Pair 1 is therefore at elements 2
    // and 3, and the null for element 4 shows that the list ends there.
    for (int32_t i = 0; i < 4; ++i) numbers.push_back(Real(*RValue_ElementPointer(&kerning, i)));
    EXPECT_EQ(RValue_ElementPointer(&kerning, 4), nullptr);
    EXPECT_LT(numbers[0], numbers[2]) << "in order of the preceding character";
    for (int32_t pair = 0; pair < 2; ++pair) {
        int32_t amount = 0;
        // The amounts are compared with the font's own lookup, which takes the preceding
        // character's code and the glyph that follows it.
        ASSERT_TRUE(data.FindKerning(static_cast<uint32_t>(numbers[2 * pair]), twoPairs, &amount));
        EXPECT_EQ(numbers[2 * pair + 1], amount);
        EXPECT_NE(amount, 0);
    }
    // A glyph without pairs has no "kerning".
    RValue plain = ReadMember(glyphs.obj, "I");
    RValue none = ReadMember(plain.obj, "kerning");
    EXPECT_TRUE(Absent(none));
    RValue_Free(&info);
}

// font_cache_glyph renders a TrueType glyph into its cell and answers where, plus a sheet font's
// region origin; the texture and the UVs come from the sheet or the cache texture.
TEST_F(FontBuiltins, TexturesUVsAndCachedGlyphs) {
    const int32_t truetype = Font_AddTrueType("DejaVuSans.ttf", 12, false, false, 32, 127);
    const int32_t sheet = AddSheetFont();
    ASSERT_GE(truetype, 0);
    ASSERT_GE(sheet, 0);
    struct Case {
        int32_t font;
        uint32_t code;
        double originX, originY;
    };
    // A TrueType glyph's position already counts from the corner of the cache texture, so nothing
    // is added. A sheet glyph's position counts from its region, so the answer must be moved by
    // the region's corner, (40, 24).
    const Case cases[] = {{truetype, 'Q', 0, 0}, {sheet, 33, 40, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        RValue place = CallBuiltin("font_cache_glyph", {N(c.font), N(c.code)});
        ASSERT_EQ(RValue_Kind(&place), KIND_OBJECT);
        // The glyph is looked up after the call, because a TrueType glyph has x = -1 until it has
        // been rendered into a cell.
        const FontGlyph* glyph = Font_Data(c.font)->GetGlyph(c.code);
        ASSERT_GE(glyph->x, 0) << "cached";
        EXPECT_EQ(Real(ReadMember(place.obj, "x")), glyph->x + c.originX);
        EXPECT_EQ(Real(ReadMember(place.obj, "y")), glyph->y + c.originY);
        RValue_Free(&place);
    }
    // The font exists but lacks this character, which gives undefined, where a missing font raises
    // an error.
    RValue none = CallBuiltin("font_cache_glyph", {N(sheet), N(0x2603)});
    EXPECT_EQ(RValue_Kind(&none), KIND_UNDEFINED) << "no glyph and no fallback";

    RValue cacheTexture = CallBuiltin("font_get_texture", {N(truetype)});
    ASSERT_EQ(RValue_Kind(&cacheTexture), KIND_PTR);
    // For a TrueType font the pointer value is the texture index itself, not an address. The sheet
    // font's answer below is a handle that has to be resolved through FrameHandle_Find.
    EXPECT_EQ(reinterpret_cast<intptr_t>(cacheTexture.ptr), Font_Data(truetype)->m_texture);
    RValue sheetTexture = CallBuiltin("font_get_texture", {N(sheet)});
    ASSERT_EQ(RValue_Kind(&sheetTexture), KIND_PTR);
    EXPECT_EQ(FrameHandle_Find(reinterpret_cast<intptr_t>(sheetTexture.ptr)), &m_sheet) << "a frame handle";
    // The handle refers to a member of the fixture, so it is removed before that member goes away.
    FrameHandle_Remove(&m_sheet);

    struct Uvs {
        int32_t font;
        double expected[4];
    };
    // The cache texture is used whole, hence 0 to 1. The sheet's region ends at 40 + 30 = 70 and
    // 24 + 20 = 44, and each edge is divided by the texture's 128 x 64.
    const Uvs uvs[] = {{truetype, {0, 0, 1, 1}}, {sheet, {40.0 / 128, 24.0 / 64, 70.0 / 128, 44.0 / 64}}};
    for (const Uvs& u : uvs) {
        SCOPED_TRACE(u.font);
        RValue array = CallBuiltin("font_get_uvs", {N(u.font)});
        ASSERT_EQ(RValue_Kind(&array), KIND_ARRAY);
        for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(Real(*RValue_ElementPointer(&array, i)), u.expected[i]) << i;
        RValue_Free(&array);
    }
}

// The colours of the examples: components not clamped, a hue of 255 meaning 360 and so red, and a
// merge rounding each channel.
TEST_F(FontBuiltins, ColoursMadeAndMerged) {
    struct Case {
        const char* name;
        double a, b, c, expected;
    };
    // Red is the low byte and blue the third, so a red of 256 carries into green and gives 256.
    // Merging black and white by half gives 127.5 in each channel, rounded to 128, which is
    // 0x808080 or 8421504. The last case shows that bits above the three channels are dropped by a
    // merge.
    const Case cases[] = {
        {"make_colour_rgb", 255, 0, 0, 255},         {"make_color_rgb", 0, 0, 255, 16711680},
        {"make_colour_rgb", 256, 0, 0, 256},         {"make_colour_hsv", 0, 0, 255, 16777215},
        {"make_color_hsv", 0, 255, 255, 255},        {"make_colour_hsv", 255, 255, 255, 255},
        {"merge_colour", 0, 16777215, 0.5, 8421504}, {"merge_color", 0x1000000 | 0xFF, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.a << ", " << c.b << ", " << c.c << ")");
        EXPECT_EQ(CallBuiltinReal(c.name, {N(c.a), N(c.b), N(c.c)}), c.expected);
    }
}

// The component getters over both spellings: the bytes as they are, and hue, saturation and
// value from the conversion scaled to 0-255 without rounding (pure green's hue is 120 degrees).
TEST_F(FontBuiltins, ColourComponentsRead) {
    struct Case {
        const char* name;
        double colour, expected;
    };
    // 0x123456 splits into blue 0x12, green 0x34 and red 0x56, and bits above these are ignored.
    // Green's hue is 120 * 255 / 360 = 85. A grey has no hue or saturation, so both read 0, and
    // the value is the largest channel: 64 for 0x000040.
    const Case cases[] = {
        {"colour_get_red", 0x123456, 0x56},       {"color_get_green", 0x123456, 0x34},
        {"colour_get_blue", 0x123456, 0x12},      {"color_get_red", 0x7F000000 | 0xFF, 0xFF},
        {"colour_get_hue", 0x00FF00, 85},         {"color_get_hue", 0x808080, 0},
        {"colour_get_saturation", 0x808080, 0},   {"color_get_value", 0x808080, 128},
        {"colour_get_hue", 0x0000FF, 0},          {"color_get_saturation", 0x00FF00, 255},
        {"colour_get_value", 0x000040, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.colour << ")");
        EXPECT_EQ(CallBuiltinReal(c.name, {N(c.colour)}), c.expected);
    }
    // A hue between the whole numbers stays between them.
    const double hue = CallBuiltinReal("colour_get_hue", {N(0x0080FF)});
    EXPECT_NEAR(hue, 60.0 * 128.0 / 255.0 * 255.0 / 360.0, 0.01); // 30.1 degrees
    EXPECT_NE(hue, std::floor(hue));
}

} // namespace font_builtins
