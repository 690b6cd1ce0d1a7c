#include "assets/font.h"

#include <cmath>
#include <cstdio>

#include "assets/texture_table.h"
#include "assets/tpage_entry.h"
#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// From this header version on, the size is a float and the ascender fields come before the glyphs.
constexpr uint8_t kFloatSizeVersion = 17;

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
    delete[] m_glyphs;
    m_glyphs = nullptr;
    m_glyphCount = 0;
    if (m_texture >= 0) Texture_Free(m_texture);
    m_texture = -1;
    m_maxGlyphHeight = 0;
}

bool CFontVT::LoadFromChunk(uint32_t offset, int32_t index) {
    Clear();
    const bool floatSize = g_GameHeader.headerVersion >= kFloatSizeVersion;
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
    if (!CheckField(offset + countAt + 4ull, 4ull * glyphCount, "the glyph list", index)) return false;
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint32_t glyph = word(countAt + 4 + 4 * i);
        if (glyph == 0) continue;
        char field[48];
        std::snprintf(field, sizeof(field), "glyph %u", i);
        if (!CheckField(glyph, sizeof(FontGlyph), field, index)) return false;
        const auto* record = reinterpret_cast<const FontGlyph*>(g_PackageImage.base + glyph);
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
        m_glyphs[i] = reinterpret_cast<FontGlyph*>(g_PackageImage.base + glyph);
        if (m_glyphs[i]->h > m_maxGlyphHeight) m_maxGlyphHeight = m_glyphs[i]->h;
    }
    m_name = String_Duplicate(faceName);
    return true;
}
