// The texture_groups and embedded sections.
#include "packbuilder/source.h"
#include "packbuilder/texture_groups_writer.h"

namespace packbuilder {

namespace {

// group "NAME" [pages N...] [sprites N...] [skeletons N...] [fonts N...] [tilesets N...]
bool ParseGroups(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty())
        return c.Fail(section.line, "texture_groups takes a block: texture_groups { ... }");
    // Lines go straight into the package's writer, so groups read before a failing line stay in
    // it.
    auto& writer = FindOrAddChunk<TextureGroupsWriter>(c.package, "TGIN");
    // The position of a name here is its index in the group's lists, and the writer puts the lists
    // out in that order, so the two orders have to stay the same.
    static const char* const kLists[5] = {"pages", "sprites", "skeletons", "fonts", "tilesets"};
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        if (key == "version") {
            if (!c.Count(line, 1, 1) || !c.U32(line[1], "version", &writer.version)) return false;
            continue;
        }
        if (key != "group") return c.Fail(line[0].line, "unknown texture_groups line " + key);
        if (!c.Count(line, 1, 1u << 20)) return false;
        if (line[1].kind != Token::STRING) return c.Fail(line[1].line, "a group's name is a quoted text");
        TextureGroupEntry group;
        group.name = line[1].text;
        // The list that values currently go to; a list's name switches it. For group "ui" pages 0
        // 1 sprites 4, lists[0] becomes {0, 1} and lists[1] becomes {4}. Naming a list again adds
        // to it, and a list not named stays empty.
        std::vector<uint32_t>* list = nullptr;
        for (size_t i = 2; i < line.size(); ++i) {
            bool named = false;
            for (int l = 0; l < 5; ++l)
                if (line[i].text == kLists[l]) {
                    list = &group.lists[l];
                    named = true;
                }
            if (named) continue;
            uint32_t value;
            // Only a list's name may follow the group's name, as a number there would have no list
            // to go to.
            if (list == nullptr) return c.Fail(line[i].line, "a value before its list's name: " + line[i].text);
            if (!c.U32(line[i], "a list value", &value)) return false;
            list->push_back(value);
        }
        writer.groups.push_back(std::move(group));
    }
    return true;
}

// image "NAME" ENTRY
bool ParseEmbedded(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty())
        return c.Fail(section.line, "embedded takes a block: embedded { ... }");
    auto& writer = FindOrAddChunk<EmbeddedImagesWriter>(c.package, "EMBI");
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        if (key == "version") {
            if (!c.Count(line, 1, 1) || !c.U32(line[1], "version", &writer.version)) return false;
            continue;
        }
        if (key != "image") return c.Fail(line[0].line, "unknown embedded line " + key);
        if (!c.Count(line, 2, 2)) return false;
        if (line[1].kind != Token::STRING) return c.Fail(line[1].line, "an image's name is a quoted text");
        // The page entry is kept as a name and not looked up here; the writer turns it into an
        // offset.
        writer.images.push_back({line[1].text, line[2].text});
    }
    return true;
}

// A section's name in the source leads to its parser through these two constants.
const SectionRegistration groups("texture_groups", ParseGroups);
const SectionRegistration embedded("embedded", ParseEmbedded);

} // namespace

} // namespace packbuilder
