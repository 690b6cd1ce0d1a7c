/*
 * Writes the path slots as a count, a table of record offsets and then the records. The first pass
 * makes an anchor for each filled slot and refers to it from the table; the second places that
 * anchor where the record begins.
 */
#include "packbuilder/paths_writer.h"

#include "packbuilder/package.h"

namespace packbuilder {

uint32_t PathsWriter::Tag() const { return TagFromText("PATH"); }

void PathsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(paths.size()));
    std::vector<AnchorId> records;
    for (const PathEntry& p : paths) {
        // An empty slot pushes a 0 as well, which keeps records[i] in step with paths[i].
        records.push_back(p.empty ? 0 : context.NewAnchor());
        if (p.empty)
            out.body.U32(0);
        else
            out.Offset(records.back());
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathEntry& p = paths[i];
        if (p.empty) continue;
        out.Anchor(records[i]);
        out.OptionalText(p.name);
        out.body.I32(p.kind);
        out.body.I32(p.closed);
        out.body.I32(p.precision);
        out.body.U32(p.pointCount.value_or(static_cast<uint32_t>(p.points.size())));
        for (const PathControlPoint& point : p.points) {
            out.body.F32(point.x);
            out.body.F32(point.y);
            out.body.F32(point.speed);
        }
    }
}

} // namespace packbuilder
