#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// One FONT entry. From header version 17: names, a float size, style, the range-and-flags word,
// the last code, the sheet's page entry (TPAG's, by name), scales, the ascender offset and
// ascender, then the glyphs; below 17 the size is an integer and the ascender fields are absent.
// Each glyph is 16 bytes followed by its kerning pairs.
struct FontGlyphEntry {
    int32_t code = 0;
    int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning; // preceding code, amount
};

struct FontEntry {
    bool empty = false;
    std::string name;
    std::string face = "Arial";
    double size = 12.0;
    uint32_t bold = 0, italic = 0;
    uint32_t range = 32 | (1u << 24); // first code, charset, antialias + 1
    uint32_t last = 127;
    std::string sheet = "none";
    float xScale = 1.0f, yScale = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0;
    std::vector<FontGlyphEntry> glyphs;
};

class FontsWriter : public ChunkWriter {
public:
    std::vector<FontEntry> fonts;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
