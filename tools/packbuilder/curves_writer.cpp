/*
 * Writes animation curves as a table of offsets followed by the records the table points to. Write
 * makes one anchor per curve for the table and places it when that curve's record begins, so a
 * record's position need not be known beforehand.
 */
#include "packbuilder/curves_writer.h"

#include "packbuilder/package.h"

namespace packbuilder {

void WriteCurveBody(ChunkOutput& out, const CurveEntry& curve) {
    out.body.U32(0);
    out.body.I32(curve.channelCount.value_or(static_cast<int32_t>(curve.channels.size())));
    // Channels have no offsets of their own: a channel's start follows from the sizes of those
    // before it.
    for (const CurveChannelEntry& channel : curve.channels) {
        out.OptionalText(channel.name);
        out.body.I32(channel.type);
        out.body.I32(channel.iterations);
        // An override changes only this number. With 2 points and an override of 5, the word is 5
        // and 2 points follow.
        out.body.I32(channel.pointCount.value_or(static_cast<int32_t>(channel.points.size())));
        for (const CurvePointEntry& p : channel.points)
            for (float f : {p.x, p.value, p.inX, p.inY, p.outX, p.outY}) out.body.F32(f);
    }
}

uint32_t CurvesWriter::Tag() const { return TagFromText("ACRV"); }

void CurvesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(0);
    out.body.U32(static_cast<uint32_t>(curves.size()));
    std::vector<AnchorId> records;
    for (size_t i = 0; i < curves.size(); ++i) {
        records.push_back(context.NewAnchor());
        out.Offset(records.back());
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        const CurveEntry& curve = curves[i];
        out.Anchor(records[i]);
        out.OptionalText(curve.name);
        WriteCurveBody(out, curve);
    }
}

} // namespace packbuilder
