// The sprite section: one SPRT entry, named by the section's argument (none for an empty slot).
#include "packbuilder/png_page.h"
#include "packbuilder/source.h"
#include "packbuilder/source_files.h"
#include "packbuilder/sprites_writer.h"
#include "packbuilder/vector_sprite_section.h"

namespace packbuilder {

namespace {

// Reads exactly count values after the key, which also names them in errors. Values above the
// signed range are kept by their bits, so 4294967295 is stored as -1. A failure midway leaves the
// earlier elements of out already written.
bool Ints(SourceContext& c, const std::vector<Token>& line, size_t count, int32_t* out) {
    if (!c.Count(line, count, count)) return false;
    for (size_t i = 0; i < count; ++i) {
        int64_t v;
        if (!c.Integer(line[i + 1], INT32_MIN, UINT32_MAX, line[0].text.c_str(), &v)) return false;
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    return true;
}

// skeleton_json "FILE", skeleton_atlas "FILE", skeleton_page "FILE" (a PNG, its size from its
// header), skeleton_page_colour W H COLOUR (a PNG of one colour made here), skeleton_version N,
// skeleton_json_length_word N.
bool ParseSkeletonLine(SourceContext& c, const std::vector<Token>& line, SkeletonSource* skeleton) {
    const std::string& key = line[0].text;
    if (key == "skeleton_json" || key == "skeleton_atlas") {
        // Count runs first, and the && stops there on failure, so line[1] is only touched when it
        // exists.
        return c.Count(line, 1, 1) &&
               ReadFileBesideSource(c, line[1], key == "skeleton_json" ? &skeleton->json : &skeleton->atlas);
    }
    if (key == "skeleton_page") {
        SkeletonSource::Page page;
        // The page is built in a local and added only after its size has been read, so a bad file
        // leaves no half-filled page behind.
        if (!c.Count(line, 1, 1) || !ReadFileBesideSource(c, line[1], &page.png)) return false;
        PngSize size;
        if (!ReadPngSize(page.png, &size)) return c.Fail(line[1].line, "a skeleton page is a PNG file: " + line[1].text);
        page.width = size.width;
        page.height = size.height;
        skeleton->pages.push_back(std::move(page));
        return true;
    }
    if (key == "skeleton_page_colour") {
        int64_t width, height;
        uint32_t colour;
        // The limits keep both sides positive and the image made here small enough to hold in
        // memory; they also make the casts to unsigned below lossless.
        if (!c.Count(line, 3, 3) || !c.Integer(line[1], 1, 4096, "the page width", &width) ||
            !c.Integer(line[2], 1, 4096, "the page height", &height) || !c.U32(line[3], "the page colour", &colour))
            return false;
        SkeletonSource::Page page;
        page.width = static_cast<uint32_t>(width);
        page.height = static_cast<uint32_t>(height);
        std::string error;
        // The encoder's message has no position, so it is reported at the line that asked for the
        // page.
        if (!EncodeSolidPng(page.width, page.height, colour, true, &page.png, &error)) return c.Fail(line[0].line, error);
        skeleton->pages.push_back(std::move(page));
        return true;
    }
    if (key == "skeleton_version") {
        int32_t version;
        if (!Ints(c, line, 1, &version)) return false;
        skeleton->version = version;
        return true;
    }
    if (key == "skeleton_json_length_word") {
        uint32_t word;
        if (!c.Count(line, 1, 1) || !c.U32(line[1], "the JSON length word", &word)) return false;
        skeleton->jsonLengthWord = word;
        return true;
    }
    return c.Fail(line[0].line, "unknown sprite field " + key);
}

// Handles one line of the block. Repeating a key with a single value replaces the earlier one,
// while frames, mask, payload and the skeleton pages add to what is there. A false return comes
// with an error recorded in the context.
bool ParseLine(SourceContext& c, const std::vector<Token>& line, SpriteEntry* s, VectorSectionState* vector) {
    const std::string& key = line[0].text;
    // Vector lines are tested first, so a key that IsVectorLine claims never reaches the
    // comparisons below. The vector part is created by the first such line, and a sprite without
    // one keeps it absent.
    if (IsVectorLine(line)) {
        if (!s->vector) s->vector.emplace();
        return ParseVectorLine(c, line, &*s->vector, vector);
    }
    if (key == "size" || key == "origin") {
        int32_t v[2];
        // Both values are read before either is stored. "size 32 48" sets width 32 and height 48;
        // "origin" takes the same path to the other pair.
        if (!Ints(c, line, 2, v)) return false;
        (key == "size" ? s->width : s->originX) = v[0];
        (key == "size" ? s->height : s->originY) = v[1];
        return true;
    }
    // The four values go straight into the array in the order they are written.
    if (key == "bbox") return Ints(c, line, 4, s->bbox);
    if (key == "bbox_mode") return Ints(c, line, 1, &s->bboxMode);
    if (key == "collision") return Ints(c, line, 1, &s->collisionKind);
    if (key == "transparent") return Ints(c, line, 1, &s->transparent);
    if (key == "smooth") return Ints(c, line, 1, &s->smooth);
    if (key == "preload") return Ints(c, line, 1, &s->preload);
    if (key == "version") return Ints(c, line, 1, &s->version);
    if (key == "kind") return Ints(c, line, 1, &s->kind);
    if (key == "speed_type") return Ints(c, line, 1, &s->speedType);
    if (key == "form") {
        if (!c.Count(line, 1, 1)) return false;
        if (line[1].text != "plain" && line[1].text != "versioned")
            return c.Fail(line[1].line, "a sprite's form is plain or versioned, not " + line[1].text);
        s->versioned = line[1].text == "versioned";
        return true;
    }
    if (key == "speed") {
        double v;
        if (!c.Count(line, 1, 1) || !c.Real(line[1], "speed", &v)) return false;
        s->speed = static_cast<float>(v);
        return true;
    }
    if (key == "frames") {
        // Any number of frames may stand on a line, and further frames lines continue the list in
        // order. The names are kept as text and not looked up here.
        for (size_t i = 1; i < line.size(); ++i) s->frames.push_back(line[i].text);
        return true;
    }
    if (key == "mask") {
        // One mask line is one whole mask and each quoted text one of its rows: mask "##" ".#"
        // adds a single mask of two rows. The characters and row lengths are not checked at this
        // point.
        std::vector<std::string> rows;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i].kind != Token::STRING) return c.Fail(line[i].line, "a mask row is a quoted text of # and .");
            rows.push_back(line[i].text);
        }
        s->masks.push_back(rows);
        return true;
    }
    if (key == "nine_slice") {
        // The vector needs its ten elements up front because Ints writes through the raw pointer.
        std::vector<int32_t> v(10);
        if (!Ints(c, line, 10, v.data())) return false;
        s->nineSlice = v;
        return true;
    }
    if (key == "frame_count_word") {
        int32_t v;
        if (!Ints(c, line, 1, &v)) return false;
        s->frameCountWord = v;
        return true;
    }
    if (key == "sequence") {
        if (!c.Count(line, 1, 1)) return false;
        s->sequence = line[1].text;
        return true;
    }
    if (key == "sequence_offset_word") {
        uint32_t v;
        if (!c.Count(line, 1, 1) || !c.U32(line[1], "the sequence offset", &v)) return false;
        s->sequenceOffsetWord = v;
        return true;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // skeleton is created by the first such line and later ones add to it.
    if (key.rfind("skeleton_", 0) == 0) {
        if (!s->skeleton) s->skeleton.emplace();
        return ParseSkeletonLine(c, line, &*s->skeleton);
    }
    if (key == "payload") {
        // Words are appended as they are read, so a long payload can be spread over several lines.
        for (size_t i = 1; i < line.size(); ++i) {
            uint32_t v;
            if (!c.U32(line[i], "a payload word", &v)) return false;
            s->payload.push_back(v);
        }
        return true;
    }
    return c.Fail(line[0].line, "unknown sprite field " + key);
}

// Adds one entry for each section, so a sprite's place in the list follows the order of the
// source. The entry is pushed last, and a sprite with a bad field is not added at all.
bool ParseSprite(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1) return c.Fail(section.line, "sprite takes a name: sprite NAME { ... }");
    // The first sprite section creates the chunk and later ones find it again, so they all fill
    // one list.
    auto& writer = FindOrAddChunk<SpritesWriter>(c.package, "SPRT");
    SpriteEntry sprite;
    const Token& name = section.args[0];
    // Only the bare word marks an empty slot; a quoted "none" is an ordinary sprite of that name.
    // The slot still takes a place in the list, which keeps the indexes of the sprites after it.
    if (name.kind == Token::WORD && name.text == "none") {
        // An empty pair of braces is accepted here, since only lines with tokens would be fields.
        if (section.hasBlock && !section.lines.empty()) return c.Fail(section.line, "an empty sprite slot has no fields");
        sprite.empty = true;
    } else {
        sprite.name = name.text;
        // This state is shared by the lines of one block and starts afresh for each sprite, so
        // nothing carries over into the next.
        VectorSectionState vector;
        for (const std::vector<Token>& line : section.lines)
            if (!ParseLine(c, line, &sprite, &vector)) return false;
    }
    writer.sprites.push_back(std::move(sprite));
    return true;
}

// The constructor registers the keyword during static initialisation. Nothing else in the file is
// visible from outside, so ParseSource reaches ParseSprite only through this object.
const SectionRegistration spritesSection("sprite", ParseSprite);

} // namespace

} // namespace packbuilder
