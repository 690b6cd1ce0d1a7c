/*
 * Writes the FONT chunk in two passes: first a table with one word per font, then the entries that
 * the table points to. Anchors join the passes, each created when its offset is written and placed
 * when its data begins. Every font repeats the scheme for its glyphs, with a table of offsets and
 * then the records. The package header's version decides the form of the size and whether the
 * ascender fields are written.
 */
#include "packbuilder/fonts_writer.h"

#include "packbuilder/package.h"
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

uint32_t FontsWriter::Tag() const { return TagFromText("FONT"); }

void FontsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    const bool floatSize = context.Pkg().Header().version >= 17;
    out.body.U32(static_cast<uint32_t>(fonts.size()));
    std::vector<AnchorId> entries;
    for (const FontEntry& font : fonts) {
        // Empty fonts get an anchor too, though it is not placed, so that entries and fonts share
        // the same indices in the second pass.
        entries.push_back(context.NewAnchor());
        if (font.empty) {
            out.body.U32(0);
        } else {
            out.Offset(entries.back());
        }
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontEntry& f = fonts[i];
        if (f.empty) continue;
        out.Anchor(entries[i]);
        out.Text(f.name);
        out.Text(f.face);
        if (floatSize) {
            out.body.F32(static_cast<float>(f.size));
        } else {
            // The cast drops the fraction: a size of 12.5 is stored as 12.
            out.body.I32(static_cast<int32_t>(f.size));
        }
        out.body.U32(f.bold);
        out.body.U32(f.italic);
        out.body.U32(f.range);
        out.body.U32(f.last);
        PageEntryOffset(out, f.sheet, "font " + f.name);
        out.body.F32(f.xScale);
        out.body.F32(f.yScale);
        if (floatSize) {
            out.body.I32(f.ascenderOffset);
            out.body.I32(f.ascender);
        }
        out.body.U32(static_cast<uint32_t>(f.glyphs.size()));
        std::vector<AnchorId> glyphs;
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            glyphs.push_back(context.NewAnchor());
            out.Offset(glyphs.back());
        }
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphEntry& glyph = f.glyphs[g];
            out.Anchor(glyphs[g]);
            out.body.U16(static_cast<uint16_t>(glyph.code));
            // The signed fields go out as their 16-bit two's complement pattern, so -1 is written
            // as 0xFFFF.
            for (int16_t field : {glyph.x, glyph.y, glyph.w, glyph.h, glyph.shift, glyph.offset})
                out.body.U16(static_cast<uint16_t>(field));
            // The count closes the fixed part: 2 bytes of code, 12 of fields and 2 of count. Each
            // pair adds 4, so a glyph with 3 pairs takes 28 bytes.
            out.body.U16(static_cast<uint16_t>(glyph.kerning.size()));
            for (const auto& [code, amount] : glyph.kerning) {
                out.body.U16(code);
                out.body.U16(static_cast<uint16_t>(amount));
            }
        }
        out.body.AlignTo(4);
    }
}

} // namespace packbuilder
