#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "draw/text/glyph_cache.h"
#include "draw/text/truetype_font.h"
#include "foundation/memory/memory_manager.h"
#include "game/lifecycle.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"

namespace truetype_fonts {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A face of Debian's DejaVu files opened by the test's own FreeType, sized as fonts are (points at
// 96 dpi), to hold the engine's answers against.
class ReferenceFace {
public:
    ReferenceFace(const std::string& path, float size) {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &m_face), 0);
        EXPECT_EQ(FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96), 0);
        EXPECT_EQ(FT_Select_Charmap(m_face, FT_ENCODING_UNICODE), 0);
    }
    ~ReferenceFace() {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    FT_Face Face() const { return m_face; }
    // Character codes the charmap yields below U+10000.
    int32_t BmpCodes() const {
        int32_t count = 0;
        FT_UInt index = 0;
        for (FT_ULong code = FT_Get_First_Char(m_face, &index); index != 0; code = FT_Get_Next_Char(m_face, code, &index))
            count += code < 0x10000;
        return count;
    }
    // The rendered coverage of the code, rows top first, and the rows between the line's top and
    // the image's top.
    std::vector<std::vector<uint8_t>> Coverage(uint32_t code, bool antialias, int32_t* top) const {
        EXPECT_EQ(FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, code), 0), 0);
        EXPECT_EQ(FT_Render_Glyph(m_face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bitmap = m_face->glyph->bitmap;
        *top = std::max(0, FixedToPixels(m_face->size->metrics.ascender - m_face->glyph->metrics.horiBearingY));
        std::vector<std::vector<uint8_t>> rows(bitmap.rows, std::vector<uint8_t>(bitmap.width));
        for (uint32_t y = 0; y < bitmap.rows; ++y)
            for (uint32_t x = 0; x < bitmap.width; ++x) {
                const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
                rows[y][x] = antialias ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
            }
        return rows;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// A player's machine of its own (the save and bundle folders, and a user's font folder at
// data/fonts), an empty font table and the font settings of the game's start.
class TrueTypeFonts : public testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        Draw_InitDefaults();
    }
    void TearDown() override {
        Font_Shutdown();
        Draw_InitDefaults();
    }

    const CTrueTypeFont* Added(int32_t index) { return dynamic_cast<const CTrueTypeFont*>(Font_Data(index)); }
    // The font's cache texture, as its CPU copy holds it.
    static uint32_t CachePixel(const CTrueTypeFont& font, int32_t x, int32_t y) {
        const CDeviceTexture* device = font.Cache().device;
        return device->cpuPixels[static_cast<size_t>(y) * device->width + x];
    }

    FileAreaTree m_tree;
};

// Advances and kerning pairs against the hmtx and kern tables as python3-fonttools reads them,
// scaled from font units to the size in pixels (points at 96 dpi). Hinting may move an advance or a
// pair by up to a pixel; a pair that scales to less than half a pixel rounds to none.
TEST_F(TrueTypeFonts, AdvancesAndKerningAgreeWithTheFontsOwnTables) {
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "cmap = f.getBestCmap()\n"
        "print('units', f['head'].unitsPerEm)\n"
        "codes = [c for c in range(32, 127) if c in cmap]\n"
        "for c in codes: print('advance', c, f['hmtx'][cmap[c]][0])\n"
        "pairs = f['kern'].kernTables[0].kernTable\n"
        "for left in codes:\n"
        "    for right in codes:\n"
        "        v = pairs.get((cmap[left], cmap[right]), 0)\n"
        "        if v: print('pair', left, right, v)\n";
    ScratchDir scratch;
    const std::string program = scratch.Write("tables.py", script);
    std::istringstream answer(RunTool(std::string(kPython) + " " + program + " " + kDejaVu + "DejaVuSans.ttf"));
    double units = 0;
    std::map<uint32_t, double> advances;
    std::map<std::pair<uint32_t, uint32_t>, double> pairs;
    for (std::string word; answer >> word;) {
        if (word == "units") answer >> units;
        uint32_t a, b;
        double v;
        if (word == "advance" && answer >> a >> v) advances[a] = v;
        if (word == "pair" && answer >> a >> b >> v) pairs[{a, b}] = v;
    }
    ASSERT_GT(units, 0);
    ASSERT_GT(advances.size(), 90u);
    ASSERT_GT(pairs.size(), 100u) << "the face kerns pairs of printable characters";

    m_tree.Write("data/fonts/DejaVuSans.ttf", FileBytes(kDejaVu + "DejaVuSans.ttf"));
    for (float size : {16.0f, 24.0f}) {
        SCOPED_TRACE(size);
        const double scale = size * 96.0 / 72.0 / units;
        const int32_t index = Font_AddTrueType("DejaVuSans", size, false, false, 32, 126);
        ASSERT_GE(index, 0);
        const CFontVT& font = *Font_Data(index);
        std::set<std::pair<uint32_t, uint32_t>> kerned;
        for (const auto& [code, advance] : advances) {
            const FontGlyph* glyph = font.GetGlyph(code);
            ASSERT_NE(glyph, nullptr);
            ASSERT_EQ(glyph->code, code);
            EXPECT_LE(std::fabs(glyph->shift - advance * scale), 1.0) << "advance of " << code;
            for (const auto& [pair, amount] : pairs) {
                if (pair.second != code) continue;
                int32_t found = 0;
                const bool has = font.FindKerning(pair.first, glyph, &found);
                if (std::fabs(amount * scale) >= 1.5) {
                    EXPECT_TRUE(has) << pair.first << " before " << code;
                }
                if (has) {
                    EXPECT_LE(std::fabs(found - amount * scale), 1.0) << pair.first << " before " << code;
                }
            }
            // And no pair the tables do not have.
            for (const auto& [previous, unused] : advances) {
                int32_t found = 0;
                if (font.FindKerning(previous, glyph, &found)) kerned.insert({previous, code});
            }
        }
        for (const auto& pair : kerned) EXPECT_TRUE(pairs.count(pair)) << pair.first << " before " << pair.second;
        EXPECT_GT(kerned.size(), 50u);
    }
}

// The file is looked for in the save area, then the bundle, then the system font folders. Each
// place holds a different face under the same name, told apart by how many characters it maps.
TEST_F(TrueTypeFonts, TheSaveAreaComesBeforeTheBundleAndTheSystemFontsLast) {
    struct Place {
        const char* folder;
        const char* face;
    };
    const Place places[] = {{"data/Game/", "DejaVuSansMono.ttf"}, {"game/", "DejaVuSerif.ttf"},
                            {"data/fonts/deep/", "DejaVuSans-Bold.ttf"}};
    struct Case {
        bool save, bundle, system;
        int32_t expected; // the place whose face is read, -1 for none
    };
    const Case cases[] = {{true, true, true, 0},  {false, true, true, 1},  {false, false, true, 2},
                          {true, false, true, 0}, {false, false, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.save << c.bundle << c.system);
        const bool present[] = {c.save, c.bundle, c.system};
        for (int32_t i = 0; i < 3; ++i) {
            const std::string file = m_tree.Path(std::string(places[i].folder) + "face.ttf");
            std::remove(file.c_str());
            if (present[i]) m_tree.Write(std::string(places[i].folder) + "face.ttf", FileBytes(kDejaVu + places[i].face));
        }
        const int32_t index = Font_AddTrueType("face.ttf", 12, false, false, 32, 127);
        if (c.expected < 0) {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_GE(index, 0);
        ReferenceFace reference(kDejaVu + places[c.expected].face, 12);
        EXPECT_EQ(Font_Data(index)->m_glyphCount, 1 + reference.BmpCodes());
        Font_Delete(index);
    }
}

// System fonts are found by a bare file name, ".ttf" added when the plain name is not there; a
// name that holds a folder part never leaves the font folders, nor finds a file inside them.
TEST_F(TrueTypeFonts, SystemFontsAreFoundByBareNameOnly) {
    m_tree.Write("data/fonts/sub/inside.ttf", FileBytes(kDejaVu + "DejaVuSans.ttf"));
    m_tree.Write("data/outside.ttf", FileBytes(kDejaVu + "DejaVuSans.ttf"));
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"inside", true},           {"inside.ttf", true},          {"outside", false},
        {"../outside", false},      {"../outside.ttf", false},     {"../data/outside.ttf", false},
        {"..\\outside.ttf", false}, {"sub/inside.ttf", false},     {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false},
        {"..", false},              {"", false},                   {"DejaVuSans", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Font_SystemFontExists(c.name), c.found);
        int32_t size = 0;
        uint8_t* bytes = Font_LoadSystemFont(c.name, &size);
        EXPECT_EQ(bytes != nullptr, c.found);
        if (bytes != nullptr) {
            EXPECT_GT(size, 100000);
        }
        MemoryManager_Free(bytes);
    }
    EXPECT_EQ(Font_AddTrueType("../data/outside", 12, false, false, 32, 127), -1);
}

// first and last are held to a byte, while the glyph table still holds every character the face
// maps below U+10000 (and the hand-made space).
TEST_F(TrueTypeFonts, TheRangeIsHeldToAByteAndTheTableCoversTheFace) {
    const int32_t index = Font_AddTrueType("DejaVuSans.ttf", 12, true, false, -5, 300);
    ASSERT_GE(index, 0);
    const CTrueTypeFont* font = Added(index);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_first, 0);
    EXPECT_EQ(font->m_last, 255);
    EXPECT_TRUE(font->m_bold);
    EXPECT_EQ(font->m_texture, font->Cache().texture);
    ReferenceFace reference(kDejaVu + "DejaVuSans.ttf", 12);
    EXPECT_EQ(font->m_glyphCount, 1 + reference.BmpCodes());
    ASSERT_NE(font->GetGlyph(0x0416), nullptr);
    EXPECT_EQ(font->GetGlyph(0x0416)->code, 0x0416) << "a character far above last";
    int32_t spaces = 0;
    for (int32_t i = 0; i < font->m_glyphCount; ++i) {
        spaces += font->m_glyphs[i]->code == 32;
        if (i > 0) {
            EXPECT_LE(font->m_glyphs[i - 1]->code, font->m_glyphs[i]->code);
        }
    }
    EXPECT_EQ(spaces, 2) << "the hand-made space beside the face's own";
}

// The cache side is halved while a square of it holds more than four times the cells the glyphs
// need.
TEST(TrueTypeCacheSize, HalvedUntilAboutFourTimesTheRoomNeeded) {
    struct Case {
        int32_t page, cellWidth, cellHeight, slots, expected;
    };
    const Case cases[] = {
        {1024, 24, 28, 201, 512},   // 1048576 / 672 = 1560 > 804; 262144 / 672 = 390 is not
        {1024, 24, 28, 390, 1024},  // 1560 is not above 1560
        {1024, 24, 28, 389, 512},
        {1024, 24, 28, 5, 64},      // 4096 / 672 = 6 is not above 20
        {2048, 12, 16, 6000, 2048},
        {0, 24, 28, 201, 0},        // what the page size gives, unchecked
        {1 << 20, 24, 28, 201, 512}, // no overflow on the way down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.slots);
        EXPECT_EQ(TrueType_FitPageSize(c.page, c.cellWidth, c.cellHeight, c.slots), c.expected);
    }
}

// The cells lie on the cache texture, apart from each other by the gaps; a face with few
// characters gets a texture fitted to them.
TEST_F(TrueTypeFonts, CellsLieApartOnTheirTexture) {
    for (int32_t pageSize : {1024, 128, 40}) {
        SCOPED_TRACE(pageSize);
        Font_SetTexturePageSize(pageSize);
        const int32_t index = Font_AddTrueType("DejaVuSansMono.ttf", 10, false, false, 32, 127);
        ASSERT_GE(index, 0);
        const GlyphCache& cache = Added(index)->Cache();
        const ReferenceFace reference(kDejaVu + "DejaVuSansMono.ttf", 10);
        const FT_Size_Metrics& metrics = reference.Face()->size->metrics;
        EXPECT_EQ(cache.textureWidth,
                  TrueType_FitPageSize(pageSize, FixedToPixels(metrics.max_advance) + 4, FixedToPixels(metrics.height) + 4,
                                       Added(index)->SlotCount()));
        EXPECT_EQ(cache.cellWidth, FixedToPixels(metrics.max_advance));
        EXPECT_EQ(cache.cellHeight, FixedToPixels(metrics.height * 9 / 8));
        int32_t cells = 0;
        std::vector<const GlyphCacheCell*> seen;
        for (const GlyphCacheCell* cell = cache.head; cell != nullptr; cell = cell->next, ++cells) {
            EXPECT_LE(cell->x + cache.cellWidth, cache.textureWidth);
            EXPECT_LE(cell->y + cache.cellHeight, cache.textureHeight);
            for (const GlyphCacheCell* other : seen)
                EXPECT_TRUE(cell->x + cache.cellWidth + 2 <= other->x || other->x + cache.cellWidth + 2 <= cell->x ||
                            cell->y + cache.cellHeight + 2 <= other->y || other->y + cache.cellHeight + 2 <= cell->y);
            seen.push_back(cell);
        }
        EXPECT_EQ(cells, cache.cellCount);
        EXPECT_GE(cells, 1);
        Font_Delete(index);
    }
}

// A glyph's first lookup renders it into a cell: the cell's alpha is FreeType's own coverage of
// the glyph, white, its top as far below the line's top as the glyph's; with antialiasing off only
// 0 and 255 occur.
TEST_F(TrueTypeFonts, CachedCoverageIsFreeTypesOwnBitmap) {
    for (bool antialias : {true, false}) {
        SCOPED_TRACE(antialias ? "antialiased" : "mono");
        Font_SetAddAntialias(antialias);
        const int32_t index = Font_AddTrueType("DejaVuSans.ttf", 16, false, false, 32, 127);
        ASSERT_GE(index, 0);
        const CTrueTypeFont& font = *Added(index);
        EXPECT_EQ(font.m_antialias, antialias ? 3 : 0);
        ReferenceFace reference(kDejaVu + "DejaVuSans.ttf", 16);
        std::set<uint32_t> alphas;
        // Only the hand-made space (no image) is placed from the start.
        int32_t uncached = 0;
        for (int32_t i = 0; i < font.m_glyphCount; ++i) uncached += font.m_glyphs[i]->x == -1;
        ASSERT_EQ(uncached, font.m_glyphCount - 1);
        for (uint32_t code : {0x41u, 0x67u, 0x57u, 0x40u, 0xE9u}) {
            SCOPED_TRACE(code);
            const FontGlyph* glyph = font.GetGlyph(code);
            ASSERT_NE(glyph, nullptr);
            ASSERT_GE(glyph->x, 0);
            int32_t top = 0;
            const auto rows = reference.Coverage(code, antialias, &top);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(glyph->w, static_cast<int16_t>(rows[0].size()));
            EXPECT_EQ(glyph->h, top + static_cast<int32_t>(rows.size()));
            const GlyphCache& cache = font.Cache();
            for (int32_t y = 0; y < cache.cellHeight; ++y)
                for (int32_t x = 0; x < cache.cellWidth; ++x) {
                    const uint32_t pixel = CachePixel(font, glyph->x + x, glyph->y + y);
                    const int32_t row = y - top;
                    const uint32_t expected = row >= 0 && row < static_cast<int32_t>(rows.size()) &&
                                                      x < static_cast<int32_t>(rows[row].size())
                                                  ? rows[row][x]
                                                  : 0;
                    ASSERT_EQ(pixel & 0xFFFFFFu, 0xFFFFFFu);
                    ASSERT_EQ(pixel >> 24, expected) << x << "," << y;
                    alphas.insert(pixel >> 24);
                }
        }
        if (antialias) {
            EXPECT_GT(alphas.size(), 10u);
        } else {
            EXPECT_EQ(alphas, (std::set<uint32_t>{0, 255}));
        }
        Font_Delete(index);
    }
}

// Once every cell has been filled, the cell filled longest ago is reused: its glyph becomes
// uncached and is rendered again when next asked for. Asking for a cached glyph does not move its
// cell.
TEST_F(TrueTypeFonts, TheCellFilledLongestAgoIsReused) {
    Font_SetTexturePageSize(40);
    const int32_t index = Font_AddTrueType("DejaVuSansMono.ttf", 8, false, false, 32, 127);
    ASSERT_GE(index, 0);
    const CTrueTypeFont& font = *Added(index);
    const int32_t cells = font.Cache().cellCount;
    ASSERT_GE(cells, 2);
    ASSERT_LT(cells, 20);
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < cells; ++i) codes.push_back('A' + i);
    for (uint32_t code : codes) font.GetGlyph(code);
    font.GetGlyph(codes[0]); // a hit: the first cell is still the next to go
    for (uint32_t code : codes) EXPECT_GE(font.GetGlyph(code)->x, 0) << code;
    const FontGlyph* first = font.GetGlyph(codes[0]);
    const int16_t x = first->x, y = first->y;
    const FontGlyph* extra = font.GetGlyph('a');
    EXPECT_EQ(first->x, -1);
    EXPECT_EQ(first->y, -1);
    EXPECT_EQ(extra->x, x);
    EXPECT_EQ(extra->y, y);
    EXPECT_GE(font.GetGlyph(codes[1])->x, 0);
    // The first comes back into the next cell in line, which held the second.
    const int16_t secondX = font.GetGlyph(codes[1])->x;
    font.GetGlyph(codes[0]);
    EXPECT_EQ(font.GetGlyph(codes[0])->x, secondX);
}

// An image larger than its cell (wider than the face's widest advance, or reaching below 9/8 of
// its line) is cut at the cell's edges: nothing lands outside the cell, and the glyph measures
// what was kept.
TEST_F(TrueTypeFonts, ImagesLargerThanTheirCellAreClipped) {
    ReferenceFace reference(kDejaVu + "DejaVuSans.ttf", 20);
    int32_t top = 0;
    const auto rows = reference.Coverage('W', true, &top);
    struct Case {
        int32_t cellWidth, cellHeight;
    };
    for (const Case& c : {Case{6, 40}, Case{40, top + 5}, Case{5, top + 3}}) {
        SCOPED_TRACE(testing::Message() << c.cellWidth << " x " << c.cellHeight);
        GlyphCache cache;
        ASSERT_TRUE(GlyphCache_Init(&cache, 64, 64, reference.Face(), 4));
        const int32_t texture = cache.texture;
        cache.cellWidth = c.cellWidth;
        cache.cellHeight = c.cellHeight;
        FontGlyph glyph{};
        glyph.code = 'W';
        const GlyphCacheCell* cell = GlyphCache_Insert(&cache, &glyph, 1, true);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(glyph.w, std::min<int32_t>(c.cellWidth, static_cast<int32_t>(rows[0].size())));
        EXPECT_EQ(glyph.h, std::min<int32_t>(c.cellHeight, top + static_cast<int32_t>(rows.size())));
        int32_t inked = 0;
        for (int32_t y = 0; y < cache.device->height; ++y)
            for (int32_t x = 0; x < cache.device->width; ++x) {
                const uint32_t alpha = cache.device->cpuPixels[y * cache.device->width + x] >> 24;
                const bool inside = x >= cell->x && x < cell->x + c.cellWidth && y >= cell->y && y < cell->y + c.cellHeight;
                if (!inside) {
                    ASSERT_EQ(alpha, 0u) << x << "," << y;
                } else {
                    const int32_t row = y - cell->y - top, column = x - cell->x;
                    const bool covered = row >= 0 && row < static_cast<int32_t>(rows.size()) &&
                                         column < static_cast<int32_t>(rows[0].size());
                    ASSERT_EQ(alpha, covered ? rows[row][column] : 0u) << x << "," << y;
                }
                inked += alpha > 0;
            }
        EXPECT_GT(inked, 0);
        GlyphCache_Clear(&cache);
        Texture_Free(texture);
    }
}

// A file that is not found, one that is no font and a cache that cannot be made: each says so on
// the output console and leaves nothing behind.
TEST_F(TrueTypeFonts, FontsThatCannotBeMadeAreNotAdded) {
    m_tree.Write("data/Game/broken.ttf", "not a font at all");
    const int32_t before = Font_Count();
    struct Case {
        const char* name;
        int32_t pageSize;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"missing-face.ttf", 1024, "FreeType :: unable to find font file missing-face.ttf\n", ""},
        {"broken.ttf", 1024, "FreeType :: error = ", " :: Unable to open font file broken.ttf\n"},
        {"DejaVuSans.ttf", -16, "FreeType :: unable to make a ", " glyph cache for DejaVuSans.ttf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture consoles;
        Font_SetTexturePageSize(c.pageSize);
        EXPECT_EQ(Font_AddTrueType(c.name, 12, false, false, 32, 127), -1);
        const std::string said = consoles.Output();
        EXPECT_EQ(said.rfind(c.start, 0), 0u) << said;
        EXPECT_TRUE(said.size() >= std::strlen(c.end) && said.compare(said.size() - std::strlen(c.end), std::string::npos, c.end) == 0)
            << said;
    }
    EXPECT_EQ(Font_Count(), before);
}

// Sizes no text is drawn at still make a font or refuse one; what is made renders into its
// texture, even a cell larger than the whole texture. A size that is not positive, or not a number,
// is refused as one FreeType cannot set.
TEST_F(TrueTypeFonts, StrangeSizesAreMadeOrRefusedSafely) {
    struct Case {
        float size;
        bool made;
    };
    const Case cases[] = {{0.5f, true},  {600, true},  {100000, false},
                          {0, false},    {-4, false},  {-5, false},
                          {std::numeric_limits<float>::quiet_NaN(), false}, {-std::numeric_limits<float>::infinity(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ConsoleCapture consoles;
        const int32_t before = Font_Count();
        const int32_t index = Font_AddTrueType("DejaVuSans.ttf", c.size, false, false, 32, 127);
        EXPECT_EQ(index >= 0, c.made) << consoles.Output();
        if (index < 0) {
            EXPECT_NE(consoles.Output().find(":: Unable to set font pixel size\n"), std::string::npos) << consoles.Output();
            EXPECT_EQ(Font_Count(), before);
            continue;
        }
        const CTrueTypeFont& font = *Added(index);
        const FontGlyph* glyph = font.GetGlyph('W');
        ASSERT_NE(glyph, nullptr);
        EXPECT_GE(glyph->x, 0);
        EXPECT_GT(glyph->w, 0);
        EXPECT_LE(glyph->w, font.Cache().cellWidth);
        EXPECT_LE(glyph->h, font.Cache().cellHeight);
        Font_Delete(index);
    }
}

// The face of a file whose style flags are the bits asked for (1 bold, 2 italic).
TEST_F(TrueTypeFonts, FacesFoundByStyle) {
    struct Case {
        const char* file;
        int32_t style, expected;
    };
    const Case cases[] = {{"DejaVuSans.ttf", 0, 0},        {"DejaVuSans.ttf", 1, -1},           {"DejaVuSans-Bold.ttf", 1, 0},
                          {"DejaVuSans-BoldOblique.ttf", 3, 0}, {"DejaVuSans-Oblique.ttf", 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.style);
        const std::string bytes = FileBytes(kDejaVu + c.file);
        EXPECT_EQ(Font_FindFaceByStyle(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), c.style),
                  c.expected);
    }
    const std::string junk = "no font here";
    EXPECT_EQ(Font_FindFaceByStyle(reinterpret_cast<const uint8_t*>(junk.data()), static_cast<int32_t>(junk.size()), 0), -1);
}

// Fonts the game added are the game's: they go when the package does.
TEST_F(TrueTypeFonts, AddedFontsGoWithThePackage) {
    const int32_t index = Font_AddTrueType("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    const int32_t texture = Font_Data(index)->m_texture;
    ASSERT_TRUE(Texture_Exists(texture));
    Lifecycle_PackageGone();
    EXPECT_FALSE(Font_Exists(index));
    EXPECT_FALSE(Texture_Exists(texture));
}

} // namespace truetype_fonts
