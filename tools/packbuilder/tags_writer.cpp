/*
 * Writes the tags chunk: names first, then a table of offsets to the asset records, whose anchors
 * are placed as the records follow in the same order.
 */
#include "packbuilder/tags_writer.h"

namespace packbuilder {

uint32_t TagsWriter::Tag() const { return TagFromText("TAGS"); }

void TagsWriter::Write(ChunkOutput& out) {
    out.body.U32(version);
    out.body.U32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) out.Text(name);
    out.body.U32(static_cast<uint32_t>(assets.size()));
    std::vector<AnchorId> records;
    for (size_t i = 0; i < assets.size(); ++i) {
        records.push_back(out.Context().NewAnchor());
        out.Offset(records.back());
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        const TaggedAsset& asset = assets[i];
        out.Anchor(records[i]);
        // Kind 2 with index 5 gives 0x02000005; the mask keeps an index from spilling into the
        // kind's byte.
        out.body.U32((static_cast<uint32_t>(asset.kind) << 24) | (static_cast<uint32_t>(asset.index) & 0xFFFFFFu));
        out.body.U32(static_cast<uint32_t>(asset.tags.size()));
        for (const std::string& tag : asset.tags) out.Text(tag);
    }
}

} // namespace packbuilder
