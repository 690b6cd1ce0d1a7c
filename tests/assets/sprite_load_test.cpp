/*
 * Checks what the sprite and font tables hold after a package is loaded, and what is left when the
 * package goes. Most tests have packbuilder turn source text or the fixture file into package
 * bytes, load them through PackageFixture and compare the resulting objects with the source. The
 * loaded objects are tied to the fixture's lifetime, so they are read while it is in scope. Other
 * tests call the sprite table, the bounding radius and the nine-slice attachment directly, and one
 * runs the built program on a package written to disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_gc_proxy.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "objects/asset_names.h"
#include "packbuilder/source.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "support/build_or_fail.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// The three entries differ in their source x, 0 for a, 4 for b and 8 for c, so sourceX tells which
// entry a frame or a font sheet ended up with.
const char kPages[] = "textures {\n page raw 16 16\n}\n"
                      "tpag {\n entry a page 0 source 0 0 4 4\n entry b page 0 source 4 0 4 4\n"
                      " entry c page 0 source 8 0 4 4\n}\n";

TEST(SpritePackage, TheFixtureLoadsEveryTable) {
    // The numbers expected below are those of this source file, so a change to it has to be
    // followed here.
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/graphics_chunks.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();

    // Slot 1 is a hole: it counts in the size of the table but not among the live sprites, and it
    // keeps spr_plain at index 2.
    ASSERT_EQ(Sprite_Count(), 3);
    EXPECT_EQ(Sprite_CountLive(), 2);
    EXPECT_EQ(Sprite_Find("spr_walk"), 0);
    EXPECT_EQ(Sprite_Find("spr_plain"), 2);
    EXPECT_EQ(Sprite_Find("spr_missing"), -1);
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    EXPECT_STREQ(Sprite_Name(-1), "<undefined>");
    EXPECT_EQ(Sprite_Data(1), nullptr);

    CSprite* walk = Sprite_Data(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_frameCount, 5);
    EXPECT_EQ(walk->m_width, 10);
    EXPECT_EQ(walk->m_originX, 5);
    EXPECT_EQ(walk->m_boundingRadius, 8); // ceil of 7.07
    EXPECT_FLOAT_EQ(walk->m_bbox.left, 1.0f);
    EXPECT_FLOAT_EQ(walk->m_bbox.bottom, 8.0f);
    EXPECT_TRUE(walk->m_precise);
    // One mask for five frames.
    EXPECT_FALSE(walk->m_masksPerFrame);
    EXPECT_EQ(walk->m_packedMaskCount, 1);
    // Frames are the TPAG entries, their page index now the page's texture id.
    ASSERT_NE(walk->m_frames[4], nullptr);
    // The frame is the table's own entry and not a copy, hence the comparison of pointers.
    EXPECT_EQ(walk->m_frames[4], TPageEntries_Get(4));
    EXPECT_EQ(walk->m_frames[4]->targetX, 1);
    EXPECT_EQ(walk->m_frames[4]->frameWidth, 10);
    // Frames 4 and 0 lie on different pages, so a load that gave them both the same texture would
    // show here.
    EXPECT_EQ(walk->m_frames[4]->texture, TexturePages_Id(1));
    EXPECT_EQ(walk->m_frames[0]->texture, TexturePages_Id(0));
    // The nine-slice settings, kept alive through the sprite's proxy, a collector root.
    ASSERT_NE(walk->m_nineSlice, nullptr);
    EXPECT_EQ(walk->m_nineSlice->m_left, 2);
    EXPECT_TRUE(walk->m_nineSlice->m_enabled);
    EXPECT_EQ(walk->m_nineSlice->m_tileModes[4], 4);
    ASSERT_NE(walk->m_proxy, nullptr);
    EXPECT_TRUE(GC_GetGlobalRootContainer()->Contains(walk->m_proxy));
    // A full collection with the sprite's proxy as a root. The settings must keep their slot in
    // the collector's table, which the check for a slot of at least 0 reads.
    GC_CollectEverything();
    EXPECT_GE(walk->m_nineSlice->m_tableSlot, 0) << "the collector freed settings its sprite holds";

    CSprite* plain = Sprite_Data(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_frameCount, 2);
    EXPECT_TRUE(plain->m_masksPerFrame);
    EXPECT_FALSE(plain->m_precise);
    // No nine-slice settings, so no proxy was made for this sprite.
    EXPECT_EQ(plain->m_proxy, nullptr);

    ASSERT_EQ(Font_Count(), 2);
    EXPECT_EQ(Font_CountLive(), 1);
    EXPECT_EQ(Font_Find("fnt_main"), 0);
    CFontVT* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    // m_name is the name of the typeface, while Font_Find goes by the asset's name, fnt_main.
    EXPECT_STREQ(font->m_name, "Kestle Sans");
    EXPECT_FLOAT_EQ(font->m_size, 14.5f);
    EXPECT_TRUE(font->m_bold);
    EXPECT_EQ(font->m_first, 32);
    EXPECT_EQ(font->m_charset, 1);
    EXPECT_EQ(font->m_antialias, 2);
    EXPECT_EQ(font->m_ascenderOffset, 2);
    EXPECT_EQ(font->m_ascender, 11);
    EXPECT_EQ(font->m_sheetWidth, 32);
    EXPECT_EQ(font->m_maxGlyphHeight, 12);
    ASSERT_EQ(font->m_glyphCount, 3);
    EXPECT_EQ(font->m_glyphs[2]->code, 86);
    EXPECT_EQ(font->m_glyphs[2]->kerningCount, 1);

    // The second argument picks the kind of asset, 1 for sprites and 7 for fonts. A hole or an
    // index past the end gives null here, where Sprite_Name gives "<undefined>".
    EXPECT_STREQ(Asset_GetName(0, 1), "spr_walk");
    EXPECT_EQ(Asset_GetName(1, 1), nullptr);
    EXPECT_EQ(Asset_GetName(3, 1), nullptr);
    EXPECT_STREQ(Asset_GetName(0, 7), "fnt_main");
    EXPECT_EQ(Asset_GetName(1, 7), nullptr);
}

// The package's sprites and fonts go with it: their frames, masks and glyphs point into its image.
TEST(SpritePackage, SpritesAndFontsGoWithThePackage) {
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/graphics_chunks.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    {
        // The inner block ends the fixture's life before the counts are read, while the bytes it
        // was built from live on outside.
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        ASSERT_EQ(Sprite_Count(), 3);
    }
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_EQ(TexturePages_Count(), 0);
    EXPECT_EQ(TPageEntries_Count(), 0);
    // This index had a name while the package was loaded, so null shows that the name lookup
    // follows the emptied table.
    EXPECT_EQ(Asset_GetName(0, 1), nullptr);
}

// The program loads the package without a display (the done-when's load check).
TEST(SpritePackage, TheProgramLoadsTheFixtureHeadless) {
    ScratchDir folder;
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/graphics_chunks.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    // Built from a pair of iterators, so zero bytes inside the package do not cut the string
    // short.
    const std::string path = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    // RunTool fails the test on a non-zero exit status.
    const std::string output = RunTool(BinaryPath("kestle") + " -game '" + path + "' -headless 2>&1");
    EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
    EXPECT_EQ(output.find("Damaged"), std::string::npos) << output;
}

// One form of the sprite entry: `header` and `sprite` are pasted into the package source, so each
// of their lines ends in a newline. The other fields are what the loaded sprite must show.
struct FormCase {
    const char* name;
    const char* header;  // gen8 lines
    const char* sprite;  // sprite lines
    int32_t frames;
    int32_t kind;
    // 30 is expected wherever the source sets no speed.
    float speed;
};

// Where the frame count and the frames stand in each form of the entry.
TEST(SpritePackage, EveryFormOfTheEntry) {
    // A skeleton sprite reports 0x7FFFFFFF frames, the largest int32_t, which is no length of a
    // frame array.
    const FormCase cases[] = {
        // The older format's plain form: three frame offsets at byte 60, then the mask count.
        {"older plain", "version 16\n format 1\n", "form plain\n frames a b c\n", 3, 0, 30.0f},
        // The older format's versioned form: no count word, no frames.
        {"older versioned", "version 16\n format 1\n", "version 1\n frames\n", 0, 0, 30.0f},
        // The newer format's versioned form of version 1: speed, type, then the count at 76.
        {"newer version 1", "version 16\n", "version 1\n speed 12.5\n frames a b\n", 2, 0, 12.5f},
        // Version 2 adds the sequence offset, version 3 the nine-slice offset.
        {"newer version 2", "version 16\n", "version 2\n frames c\n", 1, 0, 30.0f},
        {"newer version 3", "version 16\n", "version 3\n frames a b c\n", 3, 0, 30.0f},
        // The newer format's plain form with frame count 0: the real count follows.
        {"newer plain, count follows", "version 16\n", "form plain\n frames\n", 0, 0, 30.0f},
        // Vector sprites take their frame count from the timeline; skeleton sprites load their
        // records, their skeletons come later.
        {"vector", "version 16\n", "version 3\n kind 1\n vector 7\n timeline 0 0 0 0\n frame 0 0 0 0\n", 1, 1, 30.0f},
        {"skeleton", "version 16\n", "version 3\n kind 2\n payload 2 0 0 0 0\n", 0x7FFFFFFF, 2, 30.0f},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages come before the sprite in each source, though the vector and skeleton cases
        // name no entry from them.
        std::string source = std::string("gen8 {\n ") + c.header + "}\n" + kPages + "sprite s {\n size 4 4\n " +
                             c.sprite + "}\n";
        packbuilder::BuildResult built = BuildOrFail(source);
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->m_frameCount, c.frames);
        EXPECT_EQ(sprite->m_kind, c.kind);
        EXPECT_FLOAT_EQ(sprite->m_playbackSpeed, c.speed);
        // Limited to kind 0 with frames, because the counts of the vector and skeleton cases do
        // not describe entries in m_frames.
        if (c.kind == 0 && c.frames > 0) {
            // The case with a single frame names c, at source x 8, and the others start with a, at
            // 0. A frame list read from the wrong position would not give these entries.
            EXPECT_EQ(sprite->m_frames[0]->sourceX, c.frames == 1 ? 8 : 0);
        }
        EXPECT_EQ(sprite->m_vector, c.kind == 1);
        // The version 3 cases have room for a nine-slice offset but set nothing there, so they
        // must not gain a proxy either.
        EXPECT_EQ(sprite->m_proxy, nullptr);
    }
}

// Kind 1 sets the precise flag and kind 2 the rotated rectangle. Kinds 0 and 3 set neither, so the
// two flags are never both on here.
TEST(SpritePackage, ACollisionKindChoosesPreciseOrRotatedRectangle) {
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        packbuilder::BuildResult built =
            BuildOrFail(std::string(kPages) + "sprite s {\n collision " + std::to_string(kind) + "\n frames a\n}\n");
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        EXPECT_EQ(Sprite_Data(0)->m_precise, kind == 1);
        EXPECT_EQ(Sprite_Data(0)->m_rotatedRectangle, kind == 2);
    }
}

// Deleting leaves a hole and does not shrink the table. After slots 0 and 1 are added and 0 is
// deleted, the next sprite gets index 2 and the name "__newsprite2", so a name is not given out
// twice.
TEST(SpriteTable, AddEmptyNamesTheSlotAfterTheTableSize) {
    Sprite_Init();
    EXPECT_EQ(Sprite_AddEmpty(), 0);
    EXPECT_EQ(Sprite_AddEmpty(), 1);
    EXPECT_STREQ(Sprite_Name(1), "__newsprite1");
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_FALSE(Sprite_Delete(0));
    EXPECT_FALSE(Sprite_Exists(0));
    EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
    EXPECT_EQ(Sprite_AddEmpty(), 2);
    EXPECT_STREQ(Sprite_Name(2), "__newsprite2");
    EXPECT_EQ(Sprite_CountLive(), 2);
    Sprite_Free();
    EXPECT_EQ(Sprite_Count(), 0);
}

// The radius is the distance from the origin to the farthest corner, rounded up. For 10 x 10 with
// the origin at 5, 5 that is the root of 50, 7.07, so 8. The 3 x 4 case is exactly 5 and must not
// be rounded to 6.
TEST(SpriteTable, BoundingRadius) {
    EXPECT_EQ(Sprite_BoundingRadius(10, 10, 5, 5), 8);
    EXPECT_EQ(Sprite_BoundingRadius(3, 4, 0, 0), 5);
    EXPECT_EQ(Sprite_BoundingRadius(1, 1, 0, 0), 2); // ceil of 1.41
    // A forged record's extremes: the far corner lies beyond what an int holds.
    EXPECT_EQ(Sprite_BoundingRadius(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), INT32_MAX);
    // The origin is 2147483648 away from the corner, one more than INT32_MAX, so the result stops
    // at that limit.
    EXPECT_EQ(Sprite_BoundingRadius(0, 0, INT32_MIN, 0), INT32_MAX);
    // Half that distance fits an int and has to come back exactly, not held at the limit.
    EXPECT_EQ(Sprite_BoundingRadius(0, 0, -1073741824, 0), 1073741824);
}

// Sprites that a test makes in C++ have no proxy until nine-slice settings come, and lose it when
// they go; the collector then frees both.
TEST(SpriteNineSlice, AttachingAndDetachingTheSettings) {
    // The package holds nothing but a name. It is loaded for the collector state that loading sets
    // up.
    packbuilder::BuildResult built = BuildOrFail("gen8 {\n name \"x\"\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()); // the global root container exists from here
    // Declared after the fixture and so destroyed before it, while the collector's root container
    // still exists.
    CSprite sprite;
    auto* nineSlice = new CNineSliceData();
    sprite.SetNineSlice(nineSlice);
    Sprite_GCProxy* proxy = sprite.m_proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(GC_GetGlobalRootContainer()->Contains(proxy));
    EXPECT_EQ(proxy->m_sprite, &sprite);
    sprite.SetNineSlice(nineSlice); // a second attachment keeps the proxy
    EXPECT_EQ(sprite.m_proxy, proxy);
    // Detaching removes the proxy from the roots but leaves both objects to the next collection.
    sprite.SetNineSlice(nullptr);
    EXPECT_EQ(sprite.m_proxy, nullptr);
    EXPECT_EQ(sprite.m_nineSlice, nullptr);
    EXPECT_FALSE(GC_GetGlobalRootContainer()->Contains(proxy));
    // Counted after the detachment and before the collection, so the proxy and the settings are
    // still among the live objects.
    const int32_t live = GC_GetLiveObjectCount();
    GC_CollectEverything();
    // At least two fewer, the proxy and the settings. The collection may free other unreachable
    // objects too, so an exact count would be too strict.
    EXPECT_LE(GC_GetLiveObjectCount(), live - 2);
}

// Version 16 keeps the size as a whole number with its sign and has no ascender, which stays 0. In
// version 17 the size is a float whose negative values are turned positive, -14.0 into 14, while
// 11.5 stays as it is, and the ascender is read.
TEST(FontPackage, TheHeaderVersionChoosesTheSizeAndCountFields) {
    struct Case {
        int version;
        const char* size;
        float expected;
        int32_t ascender;
    } cases[] = {{16, "-14", -14.0f, 0}, {17, "-14.0", 14.0f, 9}, {17, "11.5", 11.5f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        packbuilder::BuildResult built = BuildOrFail(
            "gen8 {\n version " + std::to_string(c.version) + "\n}\n" + kPages + "font f {\n size " + c.size +
            "\n ascender 3 9\n sheet b\n glyph 65 0 0 4 6 5 0\n glyph 66 0 0 4 7 5 0 kern 65 2\n}\n");
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        CFontVT* font = Font_Data(0);
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(font->m_size, c.expected);
        EXPECT_EQ(font->m_ascender, c.ascender);
        // The glyph count comes after the fields that depend on the version, so a wrong layout
        // would show here, and the checks below would mean nothing.
        ASSERT_EQ(font->m_glyphCount, 2);
        // The taller of the two glyphs, 6 and 7 high.
        EXPECT_EQ(font->m_maxGlyphHeight, 7);
        // The sheet is entry b, at source x 4 and 4 wide.
        EXPECT_EQ(font->m_sheet->sourceX, 4);
        EXPECT_EQ(font->m_sheetWidth, 4);
    }
}

// The low 16 bits are the first character, the next byte the charset, and the top byte the
// antialias level plus one. 0x03010020 gives 32, 1 and 3 - 1 = 2. In 65 both upper bytes are zero,
// and the level stays 0 instead of becoming -1.
TEST(FontPackage, TheRangeWordSetsCharsetAndAntialiasOnlyWhenNonZero) {
    packbuilder::BuildResult built = BuildOrFail(
        "gen8 {\n version 17\n}\nfont a {\n range_word 0x03010020\n}\nfont b {\n range_word 65\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(Font_Data(0)->m_first, 32);
    EXPECT_EQ(Font_Data(0)->m_charset, 1);
    EXPECT_EQ(Font_Data(0)->m_antialias, 2);
    EXPECT_EQ(Font_Data(1)->m_first, 65);
    EXPECT_EQ(Font_Data(1)->m_charset, 0);
    EXPECT_EQ(Font_Data(1)->m_antialias, 0);
    // Neither font names a sheet, and the load accepts that and leaves the pointer null.
    EXPECT_EQ(Font_Data(1)->m_sheet, nullptr);
    // Deleting font 0 must not shift font b, which is still found at index 1.
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_Name(0), "<undefined>");
    EXPECT_EQ(Font_Find("a"), -1);
    EXPECT_EQ(Font_Find("b"), 1);
}

} // namespace
