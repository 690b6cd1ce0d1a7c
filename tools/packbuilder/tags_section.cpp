// The tags section: the tag names, then one line per tagged asset.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Appends the line's texts from the given position on. A position past the end adds nothing, so a
// names line without tags is accepted.
bool Words(SourceContext& c, const std::vector<Token>& line, size_t from, std::vector<std::string>* out) {
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i].kind != Token::STRING) return c.Fail(line[i].line, "tags are quoted texts, not " + line[i].text);
        out->push_back(line[i].text);
    }
    return true;
}

bool ParseTags(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "tags takes a block: tags { ... }");
    auto writer = std::make_unique<TagsWriter>();
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        bool ok = true;
        int64_t kind = 0, index = 0;
        // A second version line replaces the first, while further names lines add to the list.
        if (key == "version") {
            ok = c.Count(line, 1, 1) && c.U32(line[1], "version", &writer->version);
        } else if (key == "names") {
            ok = Words(c, line, 1, &writer->names);
        } else if (key == "asset") {
            TaggedAsset asset;
            // The count is checked first, so that line[1] and line[2] exist. The ranges are what
            // the writer's 32-bit key can hold: 8 bits of kind over 24 bits of index.
            ok = c.Count(line, 2, 1u << 20) && c.Integer(line[1], 0, 255, "the asset kind", &kind) &&
                 c.Integer(line[2], 0, 0xFFFFFF, "the asset index", &index) && Words(c, line, 3, &asset.tags);
            asset.kind = static_cast<int32_t>(kind);
            asset.index = static_cast<int32_t>(index);
            writer->assets.push_back(asset);
        } else {
            return c.Fail(line[0].line, "unknown tags field " + key);
        }
        if (!ok) return false;
    }
    // The package gets the chunk only after the last line has parsed; on a failure the local
    // pointer drops it.
    c.package.AddChunk(std::move(writer));
    return true;
}

// Constructing this constant is what ties the section's name to its parser.
const SectionRegistration tagsSection("tags", ParseTags);

} // namespace

} // namespace packbuilder
