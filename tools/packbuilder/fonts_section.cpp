// The font section: one FONT entry, named by the section's argument (none for an empty slot).
#include "packbuilder/fonts_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// The range given to Integer is exactly that of int16_t, so the cast keeps the value. On failure
// out is left unwritten, so a caller must return before reading it.
bool Short(SourceContext& c, const Token& token, int16_t* out) {
    int64_t v;
    if (!c.Integer(token, -32768, 32767, "a glyph field", &v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
}

// glyph CODE X Y W H SHIFT OFFSET [kern CODE AMOUNT]...
bool ParseGlyph(SourceContext& c, const std::vector<Token>& line, FontGlyphEntry* glyph) {
    // Count leaves out the keyword: the code and six fields make 7 values, and each kerning pair
    // adds 3 words, which allows up to 256 pairs.
    if (!c.Count(line, 7, 7 + 3 * 256)) return false;
    int64_t code;
    if (!c.Integer(line[1], 0, 65535, "a character code", &code)) return false;
    glyph->code = static_cast<int32_t>(code);
    // The array follows the order of the source line, X Y W H SHIFT OFFSET. Reordering it would
    // put values in the wrong fields without any error.
    int16_t* fields[6] = {&glyph->x, &glyph->y, &glyph->w, &glyph->h, &glyph->shift, &glyph->offset};
    for (int i = 0; i < 6; ++i)
        if (!Short(c, line[2 + i], fields[i])) return false;
    // Index 8 is the first word after the keyword, the code and the six fields. With 11 tokens the
    // one triple sits at 8 to 10 and passes; with 10 tokens i + 2 is 10, which is past the end,
    // and the line is refused.
    for (size_t i = 8; i < line.size(); i += 3) {
        int64_t previous;
        int16_t amount;
        if (line[i].text != "kern" || i + 2 >= line.size())
            return c.Fail(line[i].line, "kerning is written kern CODE AMOUNT");
        if (!c.Integer(line[i + 1], 0, 65535, "a character code", &previous) || !Short(c, line[i + 2], &amount))
            return false;
        glyph->kerning.emplace_back(static_cast<uint16_t>(previous), amount);
    }
    return true;
}

bool ParseLine(SourceContext& c, const std::vector<Token>& line, FontEntry* f) {
    const std::string& key = line[0].text;
    // Count runs first, so line[1] is read only when it exists.
    auto u32 = [&](uint32_t* field) { return c.Count(line, 1, 1) && c.U32(line[1], key.c_str(), field); };
    if (key == "face") {
        if (!c.Count(line, 1, 1)) return false;
        if (line[1].kind != Token::STRING) return c.Fail(line[1].line, "a face name is a quoted text");
        f->face = line[1].text;
        return true;
    }
    if (key == "size") return c.Count(line, 1, 1) && c.Real(line[1], "size", &f->size);
    if (key == "bold") return u32(&f->bold);
    if (key == "italic") return u32(&f->italic);
    if (key == "range_word") return u32(&f->range);
    if (key == "last") return u32(&f->last);
    if (key == "sheet") {
        if (!c.Count(line, 1, 1)) return false;
        // Only the name is kept here. FontsWriter::Write turns it into a reference to the page
        // entry.
        f->sheet = line[1].text;
        return true;
    }
    if (key == "scale") {
        // Both scales are read into locals first, so a bad second number leaves the font's scales
        // as they were.
        double x, y;
        if (!c.Count(line, 2, 2) || !c.Real(line[1], "x scale", &x) || !c.Real(line[2], "y scale", &y)) return false;
        f->xScale = static_cast<float>(x);
        f->yScale = static_cast<float>(y);
        return true;
    }
    if (key == "ascender") {
        int64_t offset, ascender;
        if (!c.Count(line, 2, 2) || !c.Integer(line[1], INT32_MIN, INT32_MAX, "ascender offset", &offset) ||
            !c.Integer(line[2], INT32_MIN, INT32_MAX, "ascender", &ascender))
            return false;
        f->ascenderOffset = static_cast<int32_t>(offset);
        f->ascender = static_cast<int32_t>(ascender);
        return true;
    }
    if (key == "glyph") {
        // The glyph joins the font only once its whole line has parsed. Glyphs are written in the
        // order of their lines.
        FontGlyphEntry glyph;
        if (!ParseGlyph(c, line, &glyph)) return false;
        f->glyphs.push_back(std::move(glyph));
        return true;
    }
    return c.Fail(line[0].line, "unknown font field " + key);
}

bool ParseFont(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1) return c.Fail(section.line, "font takes a name: font NAME { ... }");
    auto& writer = FindOrAddChunk<FontsWriter>(c.package, "FONT");
    FontEntry font;
    const Token& name = section.args[0];
    // Only the bare word none makes an empty slot; a quoted "none" is a font of that name. The
    // empty entry is still pushed below, so the fonts after it keep their indices.
    if (name.kind == Token::WORD && name.text == "none") {
        if (section.hasBlock && !section.lines.empty()) return c.Fail(section.line, "an empty font slot has no fields");
        font.empty = true;
    } else {
        font.name = name.text;
        // Fields left out keep the defaults of FontEntry. A repeated field replaces the earlier
        // value, except glyph, which adds another glyph.
        for (const std::vector<Token>& line : section.lines)
            if (!ParseLine(c, line, &font)) return false;
    }
    writer.fonts.push_back(std::move(font));
    return true;
}

// ParseFont is hidden in the unnamed namespace, so this object is what makes it reachable for the
// word font.
const SectionRegistration fontsSection("font", ParseFont);

} // namespace

} // namespace packbuilder
