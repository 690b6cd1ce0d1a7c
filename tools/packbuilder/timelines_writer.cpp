/*
 * Writes a count and one offset per timeline slot, then the record of each slot that isn't empty.
 * A record's moments come first as step and offset pairs, and their action lists follow, each
 * directly before its single action. Anchors join the offsets to these later positions.
 */
#include "packbuilder/timelines_writer.h"

#include "packbuilder/package.h"
#include "packbuilder/scripts_writer.h"

namespace packbuilder {

uint32_t TimelinesWriter::Tag() const { return TagFromText("TMLN"); }

void TimelinesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(timelines.size()));
    std::vector<AnchorId> records;
    for (const TimelineEntry& t : timelines) {
        // The 0 is only a filler that keeps records in step with timelines; it is never used as an
        // anchor.
        records.push_back(t.empty ? 0 : context.NewAnchor());
        if (t.empty)
            out.body.U32(0);
        else
            out.Offset(records.back());
    }
    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineEntry& t = timelines[i];
        if (t.empty) continue;
        // A timeline without a name is called by its slot, such as "timeline #3".
        const std::string who = "timeline " + t.name.value_or("#" + std::to_string(i));
        out.Anchor(records[i]);
        out.OptionalText(t.name);
        // A given momentCount changes this number only; the pairs below still follow the real
        // moments.
        out.body.I32(t.momentCount.value_or(static_cast<int32_t>(t.moments.size())));
        std::vector<AnchorId> lists;
        for (const TimelineMoment& moment : t.moments) {
            lists.push_back(context.NewAnchor());
            out.body.I32(moment.step);
            out.Offset(lists.back());
        }
        for (size_t m = 0; m < t.moments.size(); ++m) {
            AnchorId action = context.NewAnchor();
            out.Anchor(lists[m]);
            out.body.U32(1);
            out.Offset(action);
            out.Anchor(action);
            out.body.Zeros(32);
            uint32_t id;
            // A failure ends the whole Write, so the body stops after the zeros of this action.
            if (!CodeIdFor(context, t.moments[m].code, who, &id)) return;
            out.body.U32(id);
        }
    }
}

} // namespace packbuilder
