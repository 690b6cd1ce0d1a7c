/*
 * Fills a font's glyph table from a package record, from built-in tables over a texture page or
 * from a sprite's frames, and measures text with it. Each way of loading goes through Clear, so
 * one font object can be filled again. Lookups read m_glyphs, whose entries point either into the
 * package image or into m_ownedRecords; they must stand in ascending code order because GetGlyph
 * bisects them. Widths go through GetShift to GetGlyph, so a character the font lacks is measured
 * as the fallback glyph.
 */
#include "assets/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/utf8.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// From this header version on, the size is a float and the ascender fields come before the glyphs.
constexpr uint8_t kFloatSizeVersion = 17;

// A run-time glyph's measure in the record's 16 bits, truncated and held inside their range.
int16_t Trunc16(float value) {
    // The negated test also catches NaN, which fails every comparison and is then told apart by
    // value != value. Casting a float outside the target's range is undefined, so both ends are
    // cut off first: 40000 gives 32767.
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;
    if (value > 32767.0f) return 32767;
    return static_cast<int16_t>(value);
}

bool CheckField(uint64_t offset, uint64_t length, const char* field, int32_t index) {
    char what[128];
    std::snprintf(what, sizeof(what), "%s of FONT entry %d", field, index);
    return Package_CheckRange(offset, length, what);
}

} // namespace

CFontVT::~CFontVT() { Clear(); }

void CFontVT::Clear() {
    MemoryManager_Free(m_name);
    m_name = nullptr;
    m_xScale = m_yScale = 1.0f;
    m_glyphBorder = 0.0f;
    m_size = 12.0f;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_valid = true;
    m_spriteIndex = -1;
    // The pointer array belongs to the font in every case, but the records behind it only when
    // m_ownedRecords is set; package records stay where they are in the image.
    delete[] m_glyphs;
    m_glyphs = nullptr;
    delete[] m_ownedRecords;
    m_ownedRecords = nullptr;
    m_glyphCount = 0;
    if (m_texture >= 0) Texture_Free(m_texture);
    m_texture = -1;
    m_maxGlyphHeight = 0;
}

// Works in two passes: the first checks every offset the record holds, the second stores the
// values. A failed check therefore returns before the glyph table, name and measures are touched,
// leaving them as Clear set them.
bool CFontVT::LoadFromChunk(uint32_t offset, int32_t index) {
    Clear();
    const bool floatSize = g_GameHeader.headerVersion >= kFloatSizeVersion;
    // The two ascender words at 40 and 44 push the glyph count from 40 to 48 in newer records. The
    // list of glyph offsets follows the count, so with the count at 48 glyph 2 has its offset at
    // 52 + 8 = 60.
    const uint32_t countAt = floatSize ? 48 : 40;
    if (!CheckField(offset, countAt + 4ull, "the record", index)) return false;
    const uint8_t* entry = g_PackageImage.base + offset;
    auto word = [&](uint32_t at) { return Package_ReadU32(entry + at); };

    char what[64];
    const char* faceName = nullptr;
    std::snprintf(what, sizeof(what), "the font name of FONT entry %d", index);
    if (!Package_CheckText(word(4), what, &faceName)) return false;
    const uint32_t sheetOffset = word(28);
    if (sheetOffset != 0) {
        if (!CheckField(sheetOffset, sizeof(TPageEntry), "the sheet's page entry", index)) return false;
        m_sheet = reinterpret_cast<TPageEntry*>(g_PackageImage.base + sheetOffset);
    } else {
        m_sheet = nullptr;
    }
    const uint32_t glyphCount = word(countAt);
    // The length is computed in 64 bits: a count of 0x40000000 asks for 4 GiB here, where 32 bits
    // would wrap to 0 and pass as an empty list.
    if (!CheckField(offset + countAt + 4ull, 4ull * glyphCount, "the glyph list", index)) return false;
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint32_t glyph = word(countAt + 4 + 4 * i);
        // Offset 0 marks an empty slot. It stays null in m_glyphs, so code that walks the table
        // has to expect null entries.
        if (glyph == 0) continue;
        char field[48];
        std::snprintf(field, sizeof(field), "glyph %u", i);
        if (!CheckField(glyph, sizeof(FontGlyph), field, index)) return false;
        const auto* record = reinterpret_cast<const FontGlyph*>(g_PackageImage.base + glyph);
        // Each pair takes four bytes straight after the record. FindKerning reads them without a
        // bounds check of its own and relies on this one.
        if (record->kerningCount > 0) {
            std::snprintf(field, sizeof(field), "the kerning pairs of glyph %u", i);
            if (!CheckField(glyph + static_cast<uint64_t>(sizeof(FontGlyph)),
                            4ull * static_cast<uint32_t>(record->kerningCount), field, index))
                return false;
        }
    }

    m_size = floatSize ? std::fabs(Package_ReadF32(entry + 8)) : static_cast<float>(static_cast<int32_t>(word(8)));
    if (floatSize) {
        m_ascenderOffset = static_cast<int32_t>(word(40));
        m_ascender = static_cast<int32_t>(word(44));
    }
    m_bold = word(12) != 0;
    m_italic = word(16) != 0;
    // One word packs three values: the first code in the low 16 bits, the charset in the next byte
    // and the antialias level plus one in the top byte. A zero in either byte leaves that field
    // unchanged. For example 0x03010020 gives first code 32, charset 1 and antialias 2.
    const uint32_t range = word(20);
    m_first = static_cast<int32_t>(range & 0xFFFF);
    if (((range >> 16) & 0xFF) != 0) m_charset = static_cast<int32_t>((range >> 16) & 0xFF);
    if ((range >> 24) != 0) m_antialias = static_cast<int32_t>(range >> 24) - 1;
    m_last = static_cast<int32_t>(word(24));
    m_sheetWidth = m_sheet != nullptr ? m_sheet->sourceWidth : 0;
    m_sheetHeight = m_sheet != nullptr ? m_sheet->sourceHeight : 0;
    m_xScale = Package_ReadF32(entry + 32);
    m_yScale = Package_ReadF32(entry + 36);
    m_maxGlyphHeight = 0;
    m_glyphCount = static_cast<int32_t>(glyphCount);
    m_glyphs = glyphCount > 0 ? new FontGlyph*[glyphCount]() : nullptr;
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint32_t glyph = word(countAt + 4 + 4 * i);
        if (glyph == 0) continue;
        // No copy is made, so the package image must stay in place for as long as this font is
        // used.
        m_glyphs[i] = reinterpret_cast<FontGlyph*>(g_PackageImage.base + glyph);
        if (m_glyphs[i]->h > m_maxGlyphHeight) m_maxGlyphHeight = m_glyphs[i]->h;
    }
    m_name = String_Duplicate(faceName);
    return true;
}

// Reads one row of x, y, width and height per code, so the table must have last - first + 1 rows:
// 32 to 127 needs 96. A last below first gives a font without glyphs. The advance equals the
// cell's width, and numbering the codes upwards from first gives the order GetGlyph needs.
void CFontVT::InitFromByteTable(const uint8_t (*table)[4], int32_t first, int32_t last, TPageEntry* sheet) {
    Clear();
    m_name = String_Duplicate("debug");
    m_size = 10.0f;
    m_antialias = 3;
    m_glyphBorder = 0.5f;
    m_first = first;
    m_last = last;
    FontGlyph* records = OwnSheetGlyphs(sheet, last >= first ? last - first + 1 : 0);
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        FontGlyph& glyph = records[i];
        glyph.code = static_cast<uint16_t>(first + i);
        glyph.x = table[i][0];
        glyph.y = table[i][1];
        glyph.w = table[i][2];
        glyph.h = table[i][3];
        glyph.shift = glyph.w;
        if (glyph.h > m_maxGlyphHeight) m_maxGlyphHeight = glyph.h;
    }
    SetSheetAscender();
}

// Call this only after Clear, since it replaces both array pointers without deleting what they
// held. The records start zeroed, so fields the caller doesn't set, such as the kerning count, are
// 0. The result is null when count is not positive.
FontGlyph* CFontVT::OwnSheetGlyphs(TPageEntry* sheet, int32_t count) {
    m_sheet = sheet;
    m_sheetWidth = sheet != nullptr ? sheet->sourceWidth : 0;
    m_sheetHeight = sheet != nullptr ? sheet->sourceHeight : 0;
    m_glyphCount = count > 0 ? count : 0;
    m_ownedRecords = m_glyphCount > 0 ? new FontGlyph[m_glyphCount]() : nullptr;
    m_glyphs = m_glyphCount > 0 ? new FontGlyph*[m_glyphCount]() : nullptr;
    for (int32_t i = 0; i < m_glyphCount; ++i) m_glyphs[i] = &m_ownedRecords[i];
    return m_ownedRecords;
}

// Rows hold x, y, width, height, advance and offset for consecutive codes from 32. The caller's
// count decides how many rows are read, while m_last is 127 whatever the count.
void CFontVT::InitFromGlyphTable(const int16_t (*records)[6], int32_t count, TPageEntry* sheet) {
    Clear();
    m_name = String_Duplicate("Roboto Mono");
    m_size = 11.0f;
    m_bold = true;
    m_first = 32;
    m_charset = 1;
    m_antialias = 2;
    m_last = 127;
    FontGlyph* glyphs = OwnSheetGlyphs(sheet, count);
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        FontGlyph& glyph = glyphs[i];
        glyph.code = static_cast<uint16_t>(m_first + i);
        glyph.x = records[i][0];
        glyph.y = records[i][1];
        glyph.w = records[i][2];
        glyph.h = records[i][3];
        glyph.shift = records[i][4];
        glyph.offset = records[i][5];
        if (glyph.h > m_maxGlyphHeight) m_maxGlyphHeight = glyph.h;
    }
    SetSheetAscender();
}

// The built-in sheets' glyph cells start at the line's top: the whole of the tallest glyph stands
// above the line's foot, as a game font's ascender says of its own. Left at 0, the spaced form
// that paragraphs and sequence text tracks draw with would put the line a whole glyph low.
void CFontVT::SetSheetAscender() { m_ascender = m_maxGlyphHeight; }

void CFontVT::InitFromSprite(int32_t sprite, const char* characters, bool proportional, float separation) {
    std::vector<uint32_t> codes;
    // Utf8_GetChar moves p past each character it reads, which is what advances the loop.
    for (const char* p = characters != nullptr ? characters : ""; *p != 0;) codes.push_back(Utf8_GetChar(&p));
    InitFromSpriteCodes(sprite, codes.data(), static_cast<int32_t>(codes.size()), proportional, separation);
}

void CFontVT::InitFromSpriteCodes(int32_t sprite, const uint32_t* codes, int32_t count, bool proportional,
                                  float separation) {
    Clear();
    const CSprite* source = Sprite_Data(sprite);
    if (source == nullptr) {
        m_valid = false;
        return;
    }
    m_name = String_Duplicate(source->m_name != nullptr ? source->m_name : "");
    if (source->m_frameCount <= 0 || source->m_frames == nullptr || source->m_frames[0] == nullptr) {
        m_valid = false;
        return;
    }
    m_spriteIndex = sprite;
    constexpr uint16_t kSpace = 32;
    bool hasSpace = false;
    // Codes are compared after the same cut to 16 bits that storing them in a glyph applies.
    for (int32_t i = 0; i < count; ++i) hasSpace |= static_cast<uint16_t>(codes[i]) == kSpace;
    // Codes and frames pair up by position, and codes past the last frame are dropped. "AB" on a
    // five-frame sprite draws 2 glyphs and gets a third record for the space it lacks.
    const int32_t drawn = std::min(count, source->m_frameCount);
    m_glyphCount = drawn + (hasSpace ? 0 : 1);
    m_ownedRecords = new FontGlyph[m_glyphCount]();
    m_glyphs = new FontGlyph*[m_glyphCount]();
    int32_t widest = -999;
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        FontGlyph& glyph = m_ownedRecords[i];
        glyph.code = i < drawn ? static_cast<uint16_t>(codes[i]) : kSpace;
        // In a sprite font w carries the frame's index, not a width. Sorting moves the glyphs away
        // from frame order, so the index has to travel with the record.
        glyph.w = static_cast<int16_t>(i);
        glyph.h = static_cast<int16_t>(source->m_height);
        const TPageEntry* frame = i < source->m_frameCount ? source->m_frames[i] : nullptr;
        if (proportional && frame != nullptr) {
            // What the frame holds lies at its placement; the rest of the frame is clear.
            const float left = frame->targetX;
            const float right = static_cast<float>(frame->targetX + frame->targetWidth);
            // With targetX 3, targetWidth 10 and separation 2 the advance is 13 - 3 + 2 = 12, and
            // the offset of -3 takes back the clear columns at the left.
            glyph.shift = Trunc16(right - left + separation);
            glyph.offset = Trunc16(-left);
        } else {
            glyph.shift = Trunc16(static_cast<float>(source->m_width) + separation);
        }
        if (i < drawn && glyph.code != kSpace) widest = std::max<int32_t>(widest, glyph.shift);
        m_glyphs[i] = &glyph;
    }
    m_maxGlyphHeight = source->m_height;
    // The added space has no character of its own to measure, so it takes the widest advance among
    // the drawn ones: 12 for advances of 8 and 12.
    if (!hasSpace) m_ownedRecords[m_glyphCount - 1].shift = static_cast<int16_t>(widest);
    // GetGlyph needs ascending codes, while the characters may come in any order. Only the
    // pointers move; the records keep their places, and equal codes stay in frame order.
    std::stable_sort(m_glyphs, m_glyphs + m_glyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
    m_first = m_glyphs[0]->code;
    m_last = m_first + m_glyphCount;
}

const FontGlyph* CFontVT::GetGlyph(uint32_t code) const {
    int32_t low = 0;
    int32_t high = m_glyphCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const FontGlyph* glyph = m_glyphs[middle];
        // An empty slot of the package's list cannot be ordered; it ends the search.
        if (glyph == nullptr) break;
        if (glyph->code == code) {
            // The index passed is the slot in m_glyphs, not the character code.
            if (m_imagesOnDemand) PrepareGlyph(middle);
            return glyph;
        }
        if (glyph->code < code) low = middle + 1;
        else high = middle - 1;
    }
    constexpr uint32_t kFallback = 0x25AF;
    // A missing character is looked up once more as the fallback. If the fallback itself is
    // missing the result is null, which also ends the recursion, so callers must handle null.
    return code == kFallback ? nullptr : GetGlyph(kFallback);
}

// The pairs belong to the right-hand glyph and are keyed by the character before it, in ascending
// order for the bisection. When there is no match, amount is left untouched. The glyph must be the
// record in its original place, not a copy, because the pairs are found by stepping past its end.
bool CFontVT::FindKerning(uint32_t previous, const FontGlyph* glyph, int32_t* amount) const {
    if (glyph == nullptr || glyph->kerningCount <= 0) return false;
    // The pairs follow the record: u16 preceding code, i16 amount; read unaligned.
    const auto* pairs = reinterpret_cast<const uint8_t*>(glyph) + sizeof(FontGlyph);
    const uint16_t wanted = static_cast<uint16_t>(previous);
    int32_t low = 0;
    int32_t high = glyph->kerningCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        uint16_t code;
        std::memcpy(&code, pairs + 4 * middle, sizeof(code));
        if (code == wanted) {
            int16_t value;
            std::memcpy(&value, pairs + 4 * middle + 2, sizeof(value));
            *amount = value;
            return true;
        }
        if (code < wanted) low = middle + 1;
        else high = middle - 1;
    }
    return false;
}

int32_t CFontVT::GetShift(uint32_t code) const {
    const FontGlyph* glyph = GetGlyph(code);
    return glyph != nullptr ? glyph->shift : 0;
}

// The scaled height is truncated, not rounded: 15 at a scale of 1.5 is 22.5 and gives 22.
int32_t CFontVT::GetHeight() const { return static_cast<int32_t>(static_cast<float>(m_maxGlyphHeight) * m_yScale); }

int32_t CFontVT::TextWidth(const uint32_t* text, float spacing) const {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (const uint32_t* p = text; *p != 0; ++p) {
        // The running width is cut to a whole number after each step, so fractions are lost per
        // character. Two advances of 5 at scale 1.5 without spacing give 7, then 14, where
        // TextWidthN returns 15.
        width = static_cast<int32_t>(static_cast<float>(GetShift(*p)) * m_xScale + static_cast<float>(width));
        if (p[1] != 0) width = static_cast<int32_t>(static_cast<float>(width) + spacing);
    }
    return width;
}

float CFontVT::TextWidthN(const uint32_t* text, int32_t count, float spacing) const {
    if (text == nullptr) return 0.0f;
    float width = 0.0f;
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        width += static_cast<float>(GetShift(text[i])) * m_xScale;
        // Spacing depends on whether the text goes on, not on count, so a prefix includes the gap
        // after its last character. With advances of 5, scale 1 and spacing 1, two characters of
        // "ABC" measure 12 and all three 17. This reads one element past the counted ones, so the
        // text must extend that far or end in zero.
        if (text[i + 1] != 0) width += spacing;
    }
    return width;
}

// Counts code points up to the terminating zero, which is not included; null counts as empty.
int32_t StrLenU32(const uint32_t* text) {
    if (text == nullptr) return 0;
    int32_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}
