/*
 * Writes the BGND chunk: a count, one offset per slot, then the records those offsets point to.
 * Anchors tie the two passes together, because a record's place is not known while the offset
 * table is written.
 */
#include "packbuilder/backgrounds_writer.h"

#include "packbuilder/package.h"
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

uint32_t BackgroundsWriter::Tag() const { return TagFromText("BGND"); }

void BackgroundsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(backgrounds.size()));
    std::vector<AnchorId> records;
    for (const BackgroundEntry& b : backgrounds) {
        // Empty slots get an anchor too, which keeps records[i] in step with backgrounds[i].
        records.push_back(context.NewAnchor());
        if (b.empty)
            out.body.U32(0);
        else
            out.Offset(records.back());
    }
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundEntry& b = backgrounds[i];
        if (b.empty) continue;
        out.Anchor(records[i]);
        out.Text(b.name);
        out.body.I32(b.transparent);
        out.body.I32(b.smooth);
        out.body.I32(b.preload);
        PageEntryOffset(out, b.frame, "background " + b.name);
        out.body.I32(b.version);
        if (b.version < 2) continue;
        // With 12 ids and 3 frames per tile the count is 4. The division drops a remainder, but
        // the loop below still writes every id.
        const int32_t count =
            b.tileCount.value_or(b.framesPerTile > 0 ? static_cast<int32_t>(b.ids.size()) / b.framesPerTile : 0);
        for (int32_t word : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, static_cast<int32_t>(b.columns),
                             b.framesPerTile, count, 0})
            out.body.I32(word);
        out.body.U64(static_cast<uint64_t>(b.frameLength));
        for (uint32_t id : b.ids) out.body.U32(id);
    }
}

} // namespace packbuilder
