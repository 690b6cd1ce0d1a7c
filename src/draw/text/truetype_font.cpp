/*
 * Makes fonts from TrueType data through FreeType and finds font files among the system's folders.
 * The constructor stores the settings and runs LoadTrueType, which reads the file, opens and sizes
 * a face, has BuildGlyphs measure the characters, and then fits and makes the glyph cache. Images
 * come later: PrepareGlyph puts a glyph into the cache when it has no place there yet and stamps
 * its cell with the frame. The face reads from the font's own file block and the cache is made
 * with the face, so Release takes them down in the order cache, face, records, file block.
 */
#include "draw/text/truetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "assets/font_table.h"
#include "draw/draw_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/device/vertex_batch.h"

namespace {

// One FreeType library for the whole process, made with the first font that needs it; faces of
// every font stand on it, so it is never let go of.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    // Set before the first FT_Init_FreeType, so a failed start is reported once and later calls
    // get null straight away instead of trying again.
    bool tried = false;
};

FreeTypeLibrary g_freeType;

FT_Library Library() {
    if (!g_freeType.tried) {
        g_freeType.tried = true;
        const FT_Error error = FT_Init_FreeType(&g_freeType.library);
        if (error != 0) {
            OutputConsole->Output("Error while initialising FreeType %d\n", error);
            g_freeType.library = nullptr;
        }
    }
    return g_freeType.library;
}

// The first code that does not fit the 16-bit `code` of a glyph record. BuildGlyphs makes no
// record for codes from here up, though they still count towards the cache's slots.
constexpr uint32_t kFirstAstral = 0x10000;

// A glyph record with room for its kerning pairs after it, as the package stores them.
FontGlyph* NewRecord(int32_t pairs) {
    // Four bytes a pair: a 16-bit character code, then a 16-bit amount, so three pairs add 12
    // bytes. The trailing () zeroes the block, and fields that BuildGlyphs leaves unset rely on
    // that.
    auto* bytes = new uint8_t[sizeof(FontGlyph) + 4u * static_cast<size_t>(pairs)]();
    return reinterpret_cast<FontGlyph*>(bytes);
}

// The block was allocated as an array of bytes, so it has to be deleted as one and not as a
// FontGlyph.
void FreeRecord(FontGlyph* record) { delete[] reinterpret_cast<uint8_t*>(record); }

struct CharCode {
    uint32_t code;
    FT_UInt index;
};

// Lists the characters of the face's selected map in ascending order of code. The map must be
// chosen with FT_Select_Charmap first; FreeType ends the walk by giving a glyph index of 0.
std::vector<CharCode> CharacterCodes(FT_Face face) {
    std::vector<CharCode> codes;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        codes.push_back(CharCode{static_cast<uint32_t>(code), index});
    return codes;
}

bool IsBareName(const char* name) {
    if (name == nullptr || *name == 0) return false;
    if (std::strpbrk(name, "/\\") != nullptr) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// A relative XDG_DATA_HOME is passed over and HOME is tried in its place. With neither absolute,
// the two shared folders are all there is to search.
std::vector<std::filesystem::path> SystemFontFolders() {
    std::vector<std::filesystem::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && dataHome[0] == '/') folders.emplace_back(std::filesystem::path(dataHome) / "fonts");
    else if (home != nullptr && home[0] == '/') folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
    return folders;
}

// The first regular file of that exact name in the folders, each searched through in name order.
std::string FindInFolders(const std::string& fileName) {
    for (const std::filesystem::path& folder : SystemFontFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> found;
        // With an error_code the walk does not throw: a folder that is missing sets `error`, the
        // loop body does not run, and the next folder is tried.
        std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            // An error set by is_regular_file does not end the walk, since increment runs next and
            // sets `error` anew.
            if (walk->path().filename() == fileName && walk->is_regular_file(error)) found.push_back(walk->path());
        }
        // Directory order is unspecified, so the smallest path is taken to give the same answer on
        // every run: "a/X.ttf" wins over "b/X.ttf". A match in an earlier folder hides those in
        // later ones.
        if (!found.empty()) return std::min_element(found.begin(), found.end())->string();
    }
    return {};
}

// The plain name is tried in every folder before ".ttf" is added, so an exact match in the last
// folder wins over a ".ttf" match in the first.
std::string FindSystemFont(const char* name) {
    if (!IsBareName(name)) return {};
    std::string path = FindInFolders(name);
    return path.empty() ? FindInFolders(std::string(name) + ".ttf") : path;
}

int32_t CurrentFrame() { return static_cast<int32_t>(VertexBatch_Figures().frameNumber); }

} // namespace

CTrueTypeFont::CTrueTypeFont(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
    m_name = String_Duplicate(fileName != nullptr ? fileName : "");
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, 0);
    m_last = std::min(last, 255);
    m_charset = 0;
    // PrepareGlyph tests this for non-zero only. It is fixed here, so a later change of the
    // setting leaves this font as it is.
    m_antialias = Font_GetAddAntialias() ? 3 : 0;
    // Has to follow the fields above: the load reads the name and size, and BuildGlyphs takes the
    // kerning range from m_first and m_last.
    m_valid = LoadTrueType();
    m_imagesOnDemand = m_valid;
}

CTrueTypeFont::~CTrueTypeFont() { Release(); }

// Also cleans up after a load that stopped half way: m_face is then null or open, and m_glyphCount
// is 0 until BuildGlyphs has run. Pointers and counts are reset, so a second call finds no face or
// records to free.
void CTrueTypeFont::Release() {
    GlyphCache_Clear(&m_cache);
    m_cells.clear();
    if (m_face != nullptr) FT_Done_Face(m_face);
    m_face = nullptr;
    for (int32_t i = 0; i < m_glyphCount; ++i) FreeRecord(m_glyphs[i]);
    delete[] m_glyphs;
    m_glyphs = nullptr;
    m_glyphCount = 0;
    MemoryManager_Free(m_fileData);
    m_fileData = nullptr;
    m_fileSize = 0;
}

// Returns false at the first step that fails and leaves what was already made to Release. The
// areas are tried in the order save area, bundle, system fonts, so a saved file hides a bundled
// one of the same name.
bool CTrueTypeFont::LoadTrueType() {
    const char* name = m_name;
    if (SaveFileExists(name)) m_fileData = LoadSaveAreaFile(name, &m_fileSize);
    else if (BundleFileExists(name)) m_fileData = LoadBundleFile(name, &m_fileSize);
    else if (Font_SystemFontExists(name)) m_fileData = Font_LoadSystemFont(name, &m_fileSize);
    if (m_fileData == nullptr) {
        OutputConsole->Output("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    // A missing library is turned into a FreeType error code, so that it takes the same report and
    // exit as a file that cannot be opened.
    FT_Library library = Library();
    FT_Error error = library == nullptr ? FT_Err_Invalid_Library_Handle
                                        : FT_New_Memory_Face(library, m_fileData, m_fileSize, 0, &m_face);
    if (error != 0) {
        // Keeps Release from closing a face that was never opened.
        m_face = nullptr;
        OutputConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        return false;
    }
    // A size no face can take is handed over as the largest one FreeType might, which it refuses.
    // FreeType reads a height of 0 as "as wide as high" and makes a face of nothing: a size that is
    // not positive (or not a number) is refused here, as FreeType refuses one too large.
    const float height = m_size * 64.0f;
    // The height is in 64ths of a point: size 12 gives 768, which at 96 dpi is 12 * 96 / 72 = 16
    // pixels. A size below 1/64 would be cut to 0, so it is refused along with zero, negative and
    // not-a-number sizes, which all fail the comparison.
    const FT_F26Dot6 charHeight = height >= 1.0f ? static_cast<FT_F26Dot6>(std::min(height, 16777216.0f)) : 0;
    error = charHeight > 0 ? FT_Set_Char_Size(m_face, 0, charHeight, 96, 96) : FT_Err_Invalid_Pixel_Size;
    if (error != 0) {
        OutputConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return false;
    }
    // CharacterCodes and FT_Get_Char_Index both read the selected map, so this has to succeed
    // before BuildGlyphs runs.
    error = FT_Select_Charmap(m_face, FT_ENCODING_UNICODE);
    if (error != 0) {
        OutputConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                              error);
        return false;
    }
    // Sets m_slots, which the page fitting below needs, and m_glyphCount, which sizes m_cells.
    BuildGlyphs();
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_maxGlyphHeight = FixedToPixels(metrics.height);
    const int32_t page = TrueType_FitPageSize(Font_GetTexturePageSize(), FixedToPixels(metrics.max_advance) + 4,
                                              FixedToPixels(metrics.height) + 4, m_slots);
    if (!GlyphCache_Init(&m_cache, page, page, m_face, m_slots)) {
        OutputConsole->Output("FreeType :: unable to make a %d x %d glyph cache for %s\n", page, page, name);
        return false;
    }
    // One empty cell for each record. After a failed load the list stays empty, and PrepareGlyph's
    // range check then turns every position away.
    m_cells.assign(static_cast<size_t>(m_glyphCount), nullptr);
    m_texture = m_cache.texture;
    m_glyphBorder = 0.0f;
    return true;
}

// Makes the table of measures without drawing any image. Codes come in ascending order, so those
// from 0x10000 up are last and the places of the others stay within the table. With three codes
// below the limit and two above, the table has 1 + 3 = 4 records, filled at 0 to 3, while m_slots
// ends at 6.
void CTrueTypeFont::BuildGlyphs() {
    const std::vector<CharCode> codes = CharacterCodes(m_face);
    const auto below = std::count_if(codes.begin(), codes.end(), [](const CharCode& c) { return c.code < kFirstAstral; });
    m_glyphCount = 1 + static_cast<int32_t>(below);
    m_glyphs = new FontGlyph*[m_glyphCount]();
    const FT_Size_Metrics& metrics = m_face->size->metrics;

    // The hand-made space stands in slot 0 beside the face's own.
    FontGlyph* space = NewRecord(0);
    FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, 32), 0);
    // Its x and y stay 0 and not -1, so PrepareGlyph never asks the cache for an image of it.
    space->code = 32;
    space->shift = static_cast<int16_t>(FixedToPixels(m_face->glyph->metrics.horiAdvance));
    m_glyphs[0] = space;

    // The possible left-hand partners, gathered once so that the pair loop below does not go
    // through the whole face: for a range of 32 to 127 that is at most 96 codes.
    std::vector<CharCode> kerningRange;
    const bool kerns = FT_HAS_KERNING(m_face);
    if (kerns)
        for (const CharCode& c : codes)
            if (c.code >= static_cast<uint32_t>(m_first) && c.code <= static_cast<uint32_t>(m_last)) kerningRange.push_back(c);
    std::vector<uint32_t> pairs;
    pairs.reserve(2 * 128);
    int32_t slot = 1;
    for (const CharCode& c : codes) {
        const int32_t k = slot++;
        if (c.code >= kFirstAstral) continue;
        FT_Load_Glyph(m_face, c.index, 0);
        const FT_Glyph_Metrics glyphMetrics = m_face->glyph->metrics;
        pairs.clear();
        if (kerns && c.code >= static_cast<uint32_t>(m_first) && c.code <= static_cast<uint32_t>(m_last)) {
            for (const CharCode& p : kerningRange) {
                FT_Vector kerning{};
                // FT_Get_Kerning takes the left glyph first, so a record lists the characters that
                // may stand before its own: the pair "AV" is kept with V, under the code of A.
                // Pairs with no adjustment are left out.
                if (FT_Get_Kerning(m_face, p.index, c.index, FT_KERNING_DEFAULT, &kerning) == 0 && kerning.x != 0) {
                    pairs.push_back(p.code);
                    // A negative amount passes through the unsigned list unchanged: -2 is held as
                    // 0xFFFFFFFE and becomes -2 again when it is packed below.
                    pairs.push_back(static_cast<uint32_t>(FixedToPixels(kerning.x)));
                }
            }
        }
        const int32_t pairCount = static_cast<int32_t>(pairs.size() / 2);
        FontGlyph* record = NewRecord(pairCount);
        record->code = static_cast<uint16_t>(c.code);
        // Marks a glyph with no place in the cache yet; PrepareGlyph looks for this pair of
        // values.
        record->x = record->y = -1;
        record->w = static_cast<int16_t>(FixedToPixels(glyphMetrics.width));
        // The height runs from the top of the line to the bottom of the glyph, not just over its
        // own box. In pixels, an ascender of 15 with a glyph 10 high that rises 8 above the
        // baseline gives 15 + 10 - 8 = 17.
        record->h = static_cast<int16_t>(FixedToPixels(metrics.ascender + glyphMetrics.height - glyphMetrics.horiBearingY));
        record->shift = static_cast<int16_t>(FixedToPixels(glyphMetrics.horiAdvance));
        record->offset = static_cast<int16_t>(FixedToPixels(glyphMetrics.horiBearingX));
        record->kerningCount = static_cast<int16_t>(pairCount);
        // The pairs follow the record directly, pair i at byte 4 * i, and are copied bytewise into
        // the layout NewRecord made room for.
        auto* packed = reinterpret_cast<uint8_t*>(record) + sizeof(FontGlyph);
        for (int32_t i = 0; i < pairCount; ++i) {
            const uint16_t code = static_cast<uint16_t>(pairs[2 * i]);
            const int16_t amount = static_cast<int16_t>(static_cast<int32_t>(pairs[2 * i + 1]));
            std::memcpy(packed + 4 * i, &code, 2);
            std::memcpy(packed + 4 * i + 2, &amount, 2);
        }
        m_glyphs[k] = record;
    }
    m_slots = slot;
    // Orders the table by code. The sort is stable, so the hand-made space stays ahead of the
    // face's own, which has the same code 32. Positions are final from here on, and m_cells is
    // indexed by them.
    std::stable_sort(m_glyphs, m_glyphs + m_glyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
}

// `position` is a place in the sorted table, not a character code. If the cache gives no cell, the
// glyph is left without one and nothing is stamped.
void CTrueTypeFont::PrepareGlyph(int32_t position) const {
    if (position < 0 || position >= static_cast<int32_t>(m_cells.size())) return;
    FontGlyph* glyph = m_glyphs[position];
    const int32_t frame = CurrentFrame();
    if (glyph->x == -1 && glyph->y == -1) m_cells[position] = GlyphCache_Insert(&m_cache, glyph, frame, m_antialias != 0);
    if (m_cells[position] != nullptr) m_cells[position]->lastUsedFrame = frame;
}

// Compares areas only and never enlarges the page. For a page of 1024, cells of 20 x 20 and 100
// slots the limit is 400 cells: 1024 holds 2621 and 512 holds 655, so both are halved, and 256
// with 163 is kept. The 64-bit arithmetic keeps the squares from overflowing.
int32_t TrueType_FitPageSize(int32_t pageSize, int32_t cellWidth, int32_t cellHeight, int32_t slots) {
    const int64_t cell = std::max<int64_t>(1, static_cast<int64_t>(cellWidth) * cellHeight);
    int64_t side = pageSize;
    while (side * side / cell > 4ll * slots) side /= 2;
    return static_cast<int32_t>(side);
}

int32_t Font_AddTrueType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
    return Font_AddMade(new CTrueTypeFont(fileName, size, bold, italic, first, last));
}

bool Font_SystemFontExists(const char* name) { return !FindSystemFont(name).empty(); }

uint8_t* Font_LoadSystemFont(const char* name, int32_t* size) {
    const std::string path = FindSystemFont(name);
    return path.empty() ? nullptr : LoadFileUtf8(path.c_str(), size);
}

int32_t Font_FindFaceByStyle(const uint8_t* data, int32_t size, int32_t style) {
    FT_Library library = Library();
    if (library == nullptr || data == nullptr) return -1;
    // The number of faces is not known until one is open, so the loop starts with one and takes
    // the true count from the face itself.
    FT_Long faces = 1;
    for (FT_Long i = 0; i < faces; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, data, size, i, &face) != 0) return -1;
        faces = face->num_faces;
        const int32_t bits = ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0) |
                             ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 2 : 0);
        FT_Done_Face(face);
        // The bits must match exactly: style 1 passes over a bold italic face, whose bits are 3.
        // The face is closed before this test, so no way out leaves it open.
        if (bits == style) return static_cast<int32_t>(i);
    }
    return -1;
}

void Font_SetAddAntialias(bool on) { Draw_State().fontAddAntialias = on; }
bool Font_GetAddAntialias() { return Draw_State().fontAddAntialias; }
void Font_SetTexturePageSize(int32_t size) { Draw_State().fontTexturePageSize = size; }
int32_t Font_GetTexturePageSize() { return Draw_State().fontTexturePageSize; }
