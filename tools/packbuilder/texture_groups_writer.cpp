/*
 * Writes two chunks. The groups go out as a table of offsets, then each group's record with its
 * lists right behind it; the embedded images are a plain run of name and page entry pairs with no
 * table.
 */
#include "packbuilder/texture_groups_writer.h"

#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

uint32_t TextureGroupsWriter::Tag() const { return TagFromText("TGIN"); }

void TextureGroupsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(version);
    out.body.U32(static_cast<uint32_t>(groups.size()));
    std::vector<AnchorId> records;
    for (size_t i = 0; i < groups.size(); ++i) {
        records.push_back(context.NewAnchor());
        out.Offset(records.back());
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupEntry& group = groups[i];
        // The record holds all five offsets before the first list, so the anchors have to exist by
        // then. An empty list is still placed, with a count of 0, so each offset has a target.
        AnchorId lists[5];
        for (AnchorId& list : lists) list = context.NewAnchor();
        out.Anchor(records[i]);
        out.Text(group.name);
        for (AnchorId list : lists) out.Offset(list);
        for (int l = 0; l < 5; ++l) {
            out.Anchor(lists[l]);
            out.body.U32(static_cast<uint32_t>(group.lists[l].size()));
            for (uint32_t value : group.lists[l]) out.body.U32(value);
        }
    }
}

uint32_t EmbeddedImagesWriter::Tag() const { return TagFromText("EMBI"); }

void EmbeddedImagesWriter::Write(ChunkOutput& out) {
    out.body.U32(version);
    out.body.U32(static_cast<uint32_t>(images.size()));
    for (const EmbeddedImageEntry& image : images) {
        out.Text(image.name);
        PageEntryOffset(out, image.pageEntry, "the embedded image " + image.name);
    }
}

} // namespace packbuilder
