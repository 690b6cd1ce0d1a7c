// The background section: one BGND record, named by the section's argument (none for an empty slot).
#include "packbuilder/backgrounds_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Reads exactly one value per field, starting after the key in line[0]. Fields before a bad value
// are already set when this returns false, so the caller has to drop the record.
bool Ints(SourceContext& c, const std::vector<Token>& line, std::initializer_list<int32_t*> out) {
    if (!c.Count(line, out.size(), out.size())) return false;
    size_t i = 1;
    for (int32_t* field : out) {
        int64_t v;
        // The range takes both signed and unsigned spellings of a 32-bit word: -1 and 4294967295
        // end up as the same bits.
        if (!c.Integer(line[i++], INT32_MIN, UINT32_MAX, line[0].text.c_str(), &v)) return false;
        *field = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    return true;
}

bool ParseLine(SourceContext& c, const std::vector<Token>& line, BackgroundEntry* b) {
    const std::string& key = line[0].text;
    if (key == "transparent") return Ints(c, line, {&b->transparent});
    if (key == "smooth") return Ints(c, line, {&b->smooth});
    if (key == "preload") return Ints(c, line, {&b->preload});
    if (key == "version") return Ints(c, line, {&b->version});
    if (key == "tile_size") return Ints(c, line, {&b->tileWidth, &b->tileHeight});
    if (key == "border") return Ints(c, line, {&b->borderX, &b->borderY});
    if (key == "frames_per_tile") return Ints(c, line, {&b->framesPerTile});
    if (key == "columns") {
        // Passing through a signed temporary loses nothing, since the cast back to uint32_t
        // restores the bits.
        int32_t v;
        if (!Ints(c, line, {&v})) return false;
        b->columns = static_cast<uint32_t>(v);
        return true;
    }
    if (key == "tile_count") {
        int32_t v;
        if (!Ints(c, line, {&v})) return false;
        // Setting the optional, even to 0, overrides the count that the writer would derive from
        // the ids.
        b->tileCount = v;
        return true;
    }
    if (key == "frame_length") {
        // This field is 64 bits wide, so it cannot go through Ints.
        int64_t v;
        if (!c.Count(line, 1, 1) || !c.Integer(line[1], INT64_MIN, INT64_MAX, "frame_length", &v)) return false;
        b->frameLength = v;
        return true;
    }
    if (key == "frame") {
        if (!c.Count(line, 1, 1)) return false;
        b->frame = line[1].text;
        return true;
    }
    if (key == "ids") {
        // Ids are appended, so several ids lines build up one list, whereas repeating another
        // field replaces its value.
        for (size_t i = 1; i < line.size(); ++i) {
            uint32_t v;
            if (!c.U32(line[i], "a tile id", &v)) return false;
            b->ids.push_back(v);
        }
        return true;
    }
    return c.Fail(line[0].line, "unknown background field " + key);
}

// Each section appends one slot, so the order of the sections decides the indices that names
// resolve to.
bool ParseBackground(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1) return c.Fail(section.line, "background takes a name: background NAME { ... }");
    auto& writer = FindOrAddChunk<BackgroundsWriter>(c.package, "BGND");
    BackgroundEntry background;
    const Token& name = section.args[0];
    // Only a plain word none marks an empty slot; a token of another kind with that text is an
    // ordinary name. An empty block is still accepted.
    if (name.kind == Token::WORD && name.text == "none") {
        if (section.hasBlock && !section.lines.empty())
            return c.Fail(section.line, "an empty background slot has no fields");
        background.empty = true;
    } else {
        background.name = name.text;
        for (const std::vector<Token>& line : section.lines)
            if (!ParseLine(c, line, &background)) return false;
    }
    // The record is added only once every line has parsed, so a failing section leaves no
    // half-filled slot behind.
    writer.backgrounds.push_back(std::move(background));
    return true;
}

const SectionRegistration backgroundsSection("background", ParseBackground);

} // namespace

} // namespace packbuilder
