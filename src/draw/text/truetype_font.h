#pragma once

#include <cstdint>
#include <vector>

#include "assets/font.h"
#include "draw/text/glyph_cache.h"

// Fonts made at run time from TrueType files. The glyph records (measures and kerning pairs of
// every character the face maps below U+10000) are made when the font is; glyph images only when
// a glyph is first asked for, into the font's cache texture.
class CTrueTypeFont final : public CFontVT {
public:
    // `first` and `last` are held to 0 and 255; antialiasing and the cache's page size are the
    // settings in force now. `m_valid` is false when the file cannot be found or opened.
    CTrueTypeFont(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
    ~CTrueTypeFont() override;

    void PrepareGlyph(int32_t position) const override;

    const GlyphCache& Cache() const { return m_cache; }
    // The slot count the cache was fitted to: one hand-made space and one per character code.
    int32_t SlotCount() const { return m_slots; }

private:
    bool LoadTrueType();
    void BuildGlyphs();
    void Release();

    uint8_t* m_fileData = nullptr; // kept while the face is open: FreeType reads it in place
    int32_t m_fileSize = 0;
    struct FT_FaceRec_* m_face = nullptr;
    int32_t m_slots = 0;
    mutable GlyphCache m_cache;
    mutable std::vector<GlyphCacheCell*> m_cells; // the cell of each glyph of the table, by place
};

// The cache side is halved while a square of it holds more than four times the cells of
// (cellWidth x cellHeight) that `slots` glyphs need.
int32_t TrueType_FitPageSize(int32_t pageSize, int32_t cellWidth, int32_t cellHeight, int32_t slots);

// A TrueType font added to the font table: its index, or -1 (nothing added) when it cannot be made.
int32_t Font_AddTrueType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);

// The system fonts: the XDG font folders (/usr/share/fonts, /usr/local/share/fonts and "fonts" in
// the user's data folder), searched through for a file of that name, or of that name with ".ttf"
// when none has the plain name. Only a bare file name is looked for: one holding a separator or
// naming "." or ".." is never found.
bool Font_SystemFontExists(const char* name);
// The whole file as a block for MemoryManager_Free, or null.
uint8_t* Font_LoadSystemFont(const char* name, int32_t* size);
// The first face of a font file (or collection) whose bold and italic flags equal the style bits
// (1 bold, 2 italic); -1 when none.
int32_t Font_FindFaceByStyle(const uint8_t* data, int32_t size, int32_t style);

// The settings of fonts added later: antialiasing (on at start) and the cache's page size.
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
void Font_SetTexturePageSize(int32_t size);
int32_t Font_GetTexturePageSize();
