// The vector block's lines inside a sprite section.
#include "packbuilder/vector_sprite_section.h"

#include "packbuilder/source_files.h"

namespace packbuilder {

namespace {

// IsVectorLine accepts exactly these words. ParseVectorLine treats a key that none of its branches
// takes as damage, so a word added here needs its own branch there.
const char* const kVectorKeys[] = {"vector", "vector_pages", "jpeg_tables", "character", "shape", "bitmap",
                                   "bitmap_data", "bitmap_alpha", "bitmap_palette", "group", "fill", "line_colour",
                                   "subshape", "fill_vertices", "pairs", "fill_triangles", "line_vertices",
                                   "line_triangles", "fill_edges", "fill_edge_offsets", "line_edges",
                                   "line_edge_offsets", "polygon", "timeline", "frame", "item", "vector_mask",
                                   "damage"};

// Reads the values of one source line by token index, where index 0 is the keyword. The readers
// report an error themselves and return false, so a caller only has to pass the false on. It holds
// references, so the line and the context must outlive it.
class LineReader {
public:
    LineReader(SourceContext& c, const std::vector<Token>& line) : c(c), line(line) {}

    bool Int(size_t i, int32_t* v) {
        int64_t value;
        // The index is checked here, so callers can ask for a value without testing the line's
        // length. Surplus values go unnoticed by this reader; callers use Count or a size test for
        // those.
        if (i >= line.size()) return c.Fail(line[0].line, line[0].text + " is missing a value");
        // The range covers both signed and unsigned 32-bit values. Through the casts 0xFFFFFFFF
        // and -1 end up as the same bits, and v becomes -1 for both.
        if (!c.Integer(line[i], INT32_MIN, UINT32_MAX, line[0].text.c_str(), &value)) return false;
        *v = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }
    bool Word(size_t i, uint32_t* v) {
        int32_t value;
        // Goes through Int and takes the bits back as unsigned, so a word written as -1 gives
        // 0xFFFFFFFF.
        if (!Int(i, &value)) return false;
        *v = static_cast<uint32_t>(value);
        return true;
    }
    bool Float(size_t i, float* v) {
        double value;
        if (i >= line.size()) return c.Fail(line[0].line, line[0].text + " is missing a value");
        if (!c.Real(line[i], line[0].text.c_str(), &value)) return false;
        *v = static_cast<float>(value);
        return true;
    }
    bool Floats(size_t from, size_t count, float* out) {
        // Values are stored as they are read, so a failure midway leaves the earlier ones in out.
        for (size_t k = 0; k < count; ++k)
            if (!Float(from + k, &out[k])) return false;
        return true;
    }
    bool FloatList(size_t from, std::vector<float>* out) {
        // from must not be greater than the line's size, or the unsigned subtraction wraps.
        // Callers pass 1, or 3 once the values before it have been read.
        if ((line.size() - from) % 2 != 0) return c.Fail(line[0].line, line[0].text + " takes x y pairs");
        for (size_t i = from; i < line.size(); ++i) {
            float v;
            if (!Float(i, &v)) return false;
            out->push_back(v);
        }
        return true;
    }
    bool WordList(size_t from, size_t group, std::vector<uint32_t>* out) {
        // For triangles group is 3, so four indexes leave a remainder of 1 and are refused. As in
        // FloatList, values are appended, so a list can be spread over several lines.
        if ((line.size() - from) % group != 0)
            return c.Fail(line[0].line, line[0].text + " takes its indexes in groups of " + std::to_string(group));
        for (size_t i = from; i < line.size(); ++i) {
            uint32_t v;
            if (!Word(i, &v)) return false;
            out->push_back(v);
        }
        return true;
    }
    // `bytes B B ...` or `file "NAME"` beside the source.
    bool ByteList(size_t from, std::vector<uint8_t>* out) {
        if (from < line.size() && line[from].text == "file") {
            // Count is given the number of values after the keyword: with from at 1, the word file
            // and the name make two.
            if (!c.Count(line, from + 1, from + 1)) return false;
            return ReadFileBesideSource(c, line[from + 1], out);
        }
        if (from >= line.size() || line[from].text != "bytes")
            return c.Fail(line[0].line, line[0].text + " takes bytes B ... or file \"NAME\"");
        // The word bytes with nothing after it is accepted and adds no bytes.
        for (size_t i = from + 1; i < line.size(); ++i) {
            int64_t v;
            if (!c.Integer(line[i], 0, 255, "a byte", &v)) return false;
            out->push_back(static_cast<uint8_t>(v));
        }
        return true;
    }
    // Options after a record's fixed values: `name v ...` with the count `names` gives.
    bool Option(size_t* i, const char* name, size_t count) {
        // False means either that another option stands here or that this one has too few values.
        // Only the second sets failed, so callers must look at failed before they report an
        // unknown option. The index isn't moved; the caller steps over the name and its values.
        if (line[*i].text != name) return false;
        // With three tokens and depth at index 2, 2 + 1 >= 3 shows that its value is missing.
        if (*i + count >= line.size()) {
            c.Fail(line[*i].line, std::string(name) + " takes " + std::to_string(count) + " values");
            failed = true;
            return false;
        }
        return true;
    }

    SourceContext& c;
    const std::vector<Token>& line;
    // Once set this stays set, since the caller gives up on the line.
    bool failed = false;
};

// Reads the kind and its fixed values first and leaves at on the first option. The fill is built
// in a local and joins the group only when the whole line has been read, so a failed line leaves
// the group as it was.
bool ParseFill(LineReader& in, VectorGroupSource* group, VectorSectionState* state) {
    SourceContext& c = in.c;
    const std::vector<Token>& line = in.line;
    if (line.size() < 2) return c.Fail(line[0].line, "fill takes solid, linear, radial, gradient, bitmap or type");
    VectorFillSource f;
    const std::string& kind = line[1].text;
    size_t at = 2;
    if (kind == "solid") {
        f.type = 1;
        if (!c.Count(line, 2, 2) || !in.Word(2, &f.colour)) return false;
        // Solid and type have an exact number of values, so moving to the end skips the option
        // loop.
        at = line.size();
    } else if (kind == "linear" || kind == "radial" || kind == "gradient") {
        f.type = 2;
        // For gradient this 0 is replaced just below by the number on the line.
        f.gradientKind = kind == "radial" ? 1 : 0;
        if (kind == "gradient") {
            if (!in.Int(2, &f.gradientKind)) return false;
            at = 3;
        }
    } else if (kind == "bitmap") {
        f.type = 3;
        if (!in.Int(2, &f.bitmapMode) || !in.Int(3, &f.bitmapId)) return false;
        at = 4;
    } else if (kind == "type") {
        if (!c.Count(line, 2, 2) || !in.Int(2, &f.type)) return false;
        at = line.size();
    } else {
        return c.Fail(line[1].line, "unknown fill " + kind);
    }
    // Options may come in any order, and the loop accepts the same ones for linear, radial,
    // gradient and bitmap. Each branch must move at past what it read, such as 1 + 6 tokens for
    // matrix, or the loop would not end.
    while (at < line.size()) {
        if (in.Option(&at, "page", 1)) {
            if (!in.Int(at + 1, &f.pageEntry)) return false;
            at += 2;
        } else if (in.Option(&at, "matrix", 6)) {
            if (!in.Floats(at + 1, 6, f.matrix)) return false;
            at += 7;
        } else if (line[at].text == "stops") {
            // The pairs run to the end of the line, so stops has to be the last option; anything
            // after it is read as a ratio or a colour.
            if ((line.size() - at - 1) % 2 != 0) return c.Fail(line[at].line, "stops are ratio colour pairs");
            for (size_t i = at + 1; i < line.size(); i += 2) {
                int32_t ratio;
                uint32_t colour;
                if (!in.Int(i, &ratio) || !in.Word(i + 1, &colour)) return false;
                f.stops.emplace_back(ratio, colour);
            }
            at = line.size();
        } else {
            // If Option has already reported missing values, a second message about an unknown
            // option would be misleading.
            return in.failed ? false : c.Fail(line[at].line, "unknown fill option " + line[at].text);
        }
    }
    group->fills.push_back(f);
    // The pointer leads into a vector element, which moves when the vector grows. It holds because
    // each place that adds a record with a damage table points last at the new record straight
    // away.
    state->last = &group->fills.back().damage;
    return true;
}

// Takes the character's number and then options in any order; a repeated option replaces the
// earlier values. It isn't given the section state, so a damage line after an item still applies
// to the record that last pointed to before.
bool ParseItem(LineReader& in, VectorFrameSource* frame) {
    SourceContext& c = in.c;
    const std::vector<Token>& line = in.line;
    VectorItemSource item;
    if (!in.Int(1, &item.character)) return false;
    for (size_t at = 2; at < line.size();) {
        if (line[at].text == "hidden") {
            item.drawn = 0;
            at += 1;
        } else if (in.Option(&at, "depth", 1)) {
            if (!in.Int(at + 1, &item.depth)) return false;
            at += 2;
        } else if (in.Option(&at, "clip", 1)) {
            if (!in.Int(at + 1, &item.clipDepth)) return false;
            at += 2;
        } else if (in.Option(&at, "multiply", 4) || in.Option(&at, "add", 4)) {
            // Option leaves at on the name, so the name can still tell which of the two arrays to
            // fill.
            int32_t* set = line[at].text == "add" ? item.add : item.multiply;
            for (int k = 0; k < 4; ++k)
                if (!in.Int(at + 1 + static_cast<size_t>(k), &set[k])) return false;
            at += 5;
        } else if (in.Option(&at, "bounds", 4)) {
            if (!in.Floats(at + 1, 4, item.bounds)) return false;
            at += 5;
        } else if (in.Option(&at, "matrix", 6)) {
            if (!in.Floats(at + 1, 6, item.matrix)) return false;
            at += 7;
        } else {
            return in.failed ? false : c.Fail(line[at].line, "unknown item option " + line[at].text);
        }
    }
    frame->items.push_back(item);
    return true;
}

} // namespace

bool IsVectorLine(const std::vector<Token>& line) {
    for (const char* key : kVectorKeys)
        if (line[0].text == key) return true;
    return false;
}

// Handles one line at a time and attaches it to the newest record of the kind it needs, so the
// order of the lines gives the nesting. What carries over between calls is the sprite source and
// state->last.
bool ParseVectorLine(SourceContext& c, const std::vector<Token>& line, VectorSpriteSource* v, VectorSectionState* state) {
    const std::string& key = line[0].text;
    LineReader in(c, line);
    // Reports a line that comes before the record it belongs to. Callers test this before they use
    // the pointer, which is null in that case.
    auto need = [&](bool have, const char* what) {
        return have ? true : c.Fail(line[0].line, key + " comes after " + what);
    };
    // Each pointer depends on the one above it, so a new character closes the shape before it: a
    // group line after a bitmap is refused even if a shape came earlier. The tests go by type, so
    // a character line with type 1 opens a shape just as a shape line does. Adding to one of these
    // vectors can move its elements, so the branches take back() again after they add.
    VectorCharacterSource* character = v->characters.empty() ? nullptr : &v->characters.back();
    VectorCharacterSource* shape = character != nullptr && character->type == 1 ? character : nullptr;
    VectorGroupSource* group = shape != nullptr && !shape->groups.empty() ? &shape->groups.back() : nullptr;
    VectorSubshapeSource* subshape = group != nullptr && !group->subshapes.empty() ? &group->subshapes.back() : nullptr;
    VectorCharacterSource* bitmap = character != nullptr && character->type == 2 ? character : nullptr;

    if (key == "vector") {
        int32_t version;
        if (!c.Count(line, 1, 1) || !in.Int(1, &version)) return false;
        // The range check also makes the cast below keep the value.
        if (version < 4 || version > 8) return c.Fail(line[1].line, "a vector block's version is 4 to 8");
        v->version = static_cast<uint32_t>(version);
        state->last = &v->damage;
        return true;
    }
    if (key == "vector_pages") {
        for (size_t i = 1; i < line.size(); ++i) v->pages.push_back(line[i].text);
        return true;
    }
    if (key == "jpeg_tables") return in.ByteList(1, &v->jpegTables);
    if (key == "character" || key == "shape" || key == "bitmap") {
        VectorCharacterSource added;
        // For a character line the 0 is a placeholder until the type is read from the line.
        added.type = key == "shape" ? 1 : key == "bitmap" ? 2 : 0;
        if (!in.Int(1, &added.id)) return false;
        if (key == "character") {
            if (!c.Count(line, 2, 2) || !in.Int(2, &added.type)) return false;
        } else if (key == "shape") {
            if (!c.Count(line, 5, 5) || !in.Floats(2, 4, added.shapeBounds)) return false;
        } else {
            if (!in.Int(2, &added.bitmapKind) || !in.Int(3, &added.width) || !in.Int(4, &added.height)) return false;
            // Seven tokens are the keyword, four values, the word page and its number. Any other
            // length except five is refused, so a page without a number fails too.
            if (line.size() == 7 && line[5].text == "page") {
                if (!in.Int(6, &added.pageEntry)) return false;
            } else if (line.size() != 5) {
                return c.Fail(line[0].line, "bitmap takes ID KIND WIDTH HEIGHT [page N]");
            }
        }
        v->characters.push_back(std::move(added));
        state->last = &v->characters.back().damage;
        return true;
    }
    if (key == "bitmap_data" || key == "bitmap_alpha" || key == "bitmap_palette") {
        if (!need(bitmap != nullptr, "a bitmap")) return false;
        // Bytes given with the word bytes are appended, so long data can be spread over several
        // lines.
        return in.ByteList(1, key == "bitmap_data" ? &bitmap->data : key == "bitmap_alpha" ? &bitmap->alpha : &bitmap->palette);
    }
    if (key == "group") {
        if (!c.Count(line, 0, 0) || !need(shape != nullptr, "a shape")) return false;
        shape->groups.emplace_back();
        state->last = &shape->groups.back().damage;
        return true;
    }
    // The check has to come first, as ParseFill uses the group without testing it.
    if (key == "fill") return need(group != nullptr, "a group") && ParseFill(in, group, state);
    if (key == "line_colour") {
        // line_colour COLOUR [width W] ...: each colour's stroke width, one pixel unless given.
        if (!need(group != nullptr, "a group")) return false;
        // A width belongs to the colour just before it: the values 0xFF width 2 0xFF00 give two
        // colours, the first with width 2 and the second with the default.
        for (size_t at = 1; at < line.size();) {
            uint32_t colour;
            if (!in.Word(at, &colour)) return false;
            float width = kDefaultLineWidth;
            at += 1;
            // Option reads the token at the index, so the end of the line has to be ruled out
            // first.
            if (at < line.size() && in.Option(&at, "width", 1)) {
                if (!in.Float(at + 1, &width)) return false;
                // Written as a negated test so that a NaN is refused as well.
                if (!(width > 0.0f)) return c.Fail(line[at].line, "a line's width is a number above 0");
                at += 2;
            } else if (in.failed) {
                return false;
            }
            // Both lists grow together, so one style index fits a colour and its width.
            group->lineColours.push_back(colour);
            group->lineWidths.push_back(width);
        }
        return true;
    }
    if (key == "subshape" || key == "polygon") {
        if (!need(group != nullptr, "a group")) return false;
        VectorSubshapeSource added;
        if (!in.Int(1, &added.fillStyle) || !in.Int(2, &added.lineStyle)) return false;
        // Only subshape has a fixed length; the points of a polygon follow its two styles, from
        // index 3.
        if (key == "subshape" && !c.Count(line, 2, 2)) return false;
        if (key == "polygon") {
            std::vector<float> points;
            if (!in.FloatList(3, &points)) return false;
            // Three points are six floats; FloatList has already made sure that the count is even.
            if (points.size() < 6) return c.Fail(line[0].line, "a polygon has at least three points");
            FanConvexPolygon(points, &added);
            // Outlined at its line colour's width; a line style past the list (which draws
            // nothing) at the default one.
            if (added.lineStyle >= 0) {
                // A negative line style skips the outline, so the cast to an index can't wrap.
                const auto style = static_cast<size_t>(added.lineStyle);
                // The width is looked up now, so line_colour lines must come before the polygons
                // that use them; a later one doesn't change an outline already made.
                StrokeConvexPolygon(points, style < group->lineWidths.size() ? group->lineWidths[style] : kDefaultLineWidth,
                                    &added);
            }
        }
        group->subshapes.push_back(std::move(added));
        state->last = &group->subshapes.back().damage;
        return true;
    }
    if (key == "fill_vertices" || key == "line_vertices" || key == "fill_edge_offsets" || key == "line_edge_offsets") {
        if (!need(subshape != nullptr, "a subshape")) return false;
        std::vector<float>* list = key == "fill_vertices"       ? &subshape->fillVertices
                                   : key == "line_vertices"     ? &subshape->lineVertices
                                   : key == "fill_edge_offsets" ? &subshape->fillEdgeOffsets
                                                                : &subshape->lineEdgeOffsets;
        return in.FloatList(1, list);
    }
    if (key == "pairs" || key == "fill_triangles" || key == "line_triangles" || key == "fill_edges" ||
        key == "line_edges") {
        if (!need(subshape != nullptr, "a subshape")) return false;
        const bool triangles = key == "fill_triangles" || key == "line_triangles";
        std::vector<uint32_t>* list = key == "pairs"            ? &subshape->pairs
                                      : key == "fill_triangles" ? &subshape->fillTriangles
                                      : key == "line_triangles" ? &subshape->lineTriangles
                                      : key == "fill_edges"     ? &subshape->fillEdges
                                                                : &subshape->lineEdges;
        return in.WordList(1, triangles ? 3 : 2, list);
    }
    if (key == "timeline") {
        // From here damage applies to the whole vector block again, and no longer to the last
        // character or part of one.
        state->last = &v->damage;
        if (!in.Floats(1, 4, v->bounds)) return false;
        if (line.size() == 7 && line[5].text == "word") return in.Word(6, &v->timelineWord);
        if (line.size() != 5) return c.Fail(line[0].line, "timeline takes LEFT RIGHT TOP BOTTOM [word N]");
        return true;
    }
    if (key == "frame") {
        VectorFrameSource added;
        if (!c.Count(line, 4, 4) || !in.Floats(1, 4, added.bounds)) return false;
        v->frames.push_back(std::move(added));
        state->last = &v->frames.back().damage;
        return true;
    }
    if (key == "item") return need(!v->frames.empty(), "a frame") && ParseItem(in, &v->frames.back());
    if (key == "vector_mask") {
        VectorMaskSource added;
        for (size_t i = 1; i < line.size(); ++i) {
            // Outside quotes a # starts a comment, so an unquoted row would lose its text in the
            // tokenizer.
            if (line[i].kind != Token::STRING) return c.Fail(line[i].line, "a mask row is a quoted text of # and .");
            added.rows.push_back(line[i].text);
        }
        v->masks.push_back(std::move(added));
        state->last = &v->masks.back().damage;
        return true;
    }
    // damage KEY VALUE: the word written in place of a count of the record the last line made.
    uint32_t value;
    // No key is tested here: whatever the branches above didn't take is read as a damage line.
    if (!c.Count(line, 2, 2) || !in.Word(2, &value)) return false;
    // Still null if no line of the section has made a record yet. A key given twice for one record
    // keeps the later value.
    if (state->last == nullptr) return c.Fail(line[0].line, "damage comes after the record it damages");
    (*state->last)[line[1].text] = value;
    return true;
}

} // namespace packbuilder
