/*
 * Writes the effect descriptions as a header, an offset table and one record of two texts each,
 * with an anchor tying every table slot to the record written for it later.
 */
#include "packbuilder/effects_writer.h"

namespace packbuilder {

uint32_t EffectsWriter::Tag() const { return TagFromText("FEDS"); }

void EffectsWriter::Write(ChunkOutput& out) {
    out.body.U32(version);
    out.body.U32(static_cast<uint32_t>(descriptions.size()));
    std::vector<AnchorId> entries;
    for (size_t i = 0; i < descriptions.size(); ++i) {
        entries.push_back(out.Context().NewAnchor());
        out.Offset(entries.back());
    }
    for (size_t i = 0; i < descriptions.size(); ++i) {
        out.Anchor(entries[i]);
        out.Text(descriptions[i].name);
        out.Text(descriptions[i].text);
    }
}

} // namespace packbuilder
