#pragma once

#include <cstdint>

struct TPageEntry;

// One glyph as the FONT entry stores it: 16 bytes, then its kerning pairs (u16 preceding code,
// i16 amount), sorted by code. Game-file fonts use the records in place in the package.
struct __attribute__((packed)) FontGlyph {
    uint16_t code;
    int16_t x;       // the image on the sheet, relative to the sheet region
    int16_t y;
    int16_t w;
    int16_t h;
    int16_t shift;   // pen advance
    int16_t offset;  // the image's offset from the pen
    int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "a glyph record is 16 bytes in the package");

// A font: its glyph table sorted by code, the sheet region its images lie on, size, style and
// scale. Fonts read from the package point into its image, which outlives them.
class CFontVT {
public:
    CFontVT() { Clear(); }
    virtual ~CFontVT();
    CFontVT(const CFontVT&) = delete;
    CFontVT& operator=(const CFontVT&) = delete;

    // Back to the reset state (charset and antialias keep their values).
    void Clear();
    // Reads one FONT entry at `offset` in the package image. Every text, the sheet's page entry,
    // the glyph list and every glyph with its kerning pairs must lie in the package: false
    // (reported, naming the chunk, the entry and the field) when one does not.
    bool LoadFromChunk(uint32_t offset, int32_t index);
    // The built-in font over a byte table of (x, y, w, h) per code from `first` to `last`: every
    // glyph advances by its width with no offset or kerning, and a half-pixel border keeps the
    // filtered edges of the sheet's glyphs. The records are owned; the sheet entry is the caller's.
    void InitFromByteTable(const uint8_t (*table)[4], int32_t first, int32_t last, TPageEntry* sheet);
    // The newer format's built-in font: "Roboto Mono", size 11, bold, charset 1, antialias 2, the
    // characters 32 to 127, over copies of `count` records of (x, y, w, h, shift, offset) sorted by
    // code from 32 on. The sheet entry is the caller's.
    void InitFromGlyphTable(const int16_t (*records)[6], int32_t count, TPageEntry* sheet);
    // Points the font at a built-in sheet and gives it `count` zeroed records of its own, listed in
    // order as its glyphs; the two built-in fonts fill them in.
    FontGlyph* OwnSheetGlyphs(TPageEntry* sheet, int32_t count);
    // A built-in font's ascender: the height of its tallest glyph.
    void SetSheetAscender();
    // A sprite font: glyph i is frame i of the sprite for the i-th character of the UTF-8 text (or
    // of the codes), as many as the sprite has frames. A text without a space gains one that
    // advances as far as the widest glyph. Proportional glyphs advance by the width of what their
    // frame holds (the frame's placement) and start where it starts; the others by the sprite's
    // width; the separation is added to each. Invalid (`m_valid` false) when the sprite is missing
    // or has no frame to draw.
    void InitFromSprite(int32_t sprite, const char* characters, bool proportional, float separation);
    void InitFromSpriteCodes(int32_t sprite, const uint32_t* codes, int32_t count, bool proportional,
                             float separation);

    // The glyph of the code by binary search; a code the font lacks (codes above 65535 included)
    // gives the U+25AF glyph, or null when the font has none either. A font that makes its glyph
    // images on first use (`m_imagesOnDemand`) is handed every glyph found, by its place in the
    // table, before it is returned.
    const FontGlyph* GetGlyph(uint32_t code) const;
    // Makes sure the image of the glyph at that place in the table is ready to draw; nothing for
    // fonts whose images exist from the start.
    virtual void PrepareGlyph(int32_t /*position*/) const {}
    // Whether the glyph has a kerning pair after `previous` (pairs are sorted by code), and its
    // amount.
    bool FindKerning(uint32_t previous, const FontGlyph* glyph, int32_t* amount) const;
    // The unscaled advance of the code's glyph, 0 without one.
    int32_t GetShift(uint32_t code) const;
    // The default line separation: the tallest glyph scaled.
    int32_t GetHeight() const;
    // One line's width in whole pixels, truncated after each character; no kerning.
    int32_t TextWidth(const uint32_t* text, float spacing) const;
    // The float width of at most `count` characters, with the spacing after each one that another
    // character follows (the place where the next one starts).
    float TextWidthN(const uint32_t* text, int32_t count, float spacing) const;

    char* m_name = nullptr;           // the face name, owned
    TPageEntry* m_sheet = nullptr;
    FontGlyph** m_glyphs = nullptr;   // owned table of pointers into the package
    float m_size = 12.0f;
    int32_t m_ascenderOffset = 0;
    int32_t m_ascender = 0;
    int32_t m_charset = 0;
    int32_t m_antialias = 0;
    int32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_spriteIndex = -1;
    int32_t m_sheetWidth = 0;
    int32_t m_sheetHeight = 0;
    int32_t m_maxGlyphHeight = 0;
    int32_t m_texture = -1;
    int32_t m_glyphCount = 0;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    float m_glyphBorder = 0.0f;
    bool m_bold = false;
    bool m_italic = false;
    bool m_valid = true;
    bool m_imagesOnDemand = false;
    FontGlyph* m_ownedRecords = nullptr; // the records of a font that does not point into a package
};

// The number of characters before the zero of a 32-bit text.
int32_t StrLenU32(const uint32_t* text);
