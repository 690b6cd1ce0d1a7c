/*
 * Writes the object table as records linked by offsets. Write puts out one slot per object, then
 * the records with their event lists and actions, all in one body. An offset is issued against an
 * anchor before its target exists; placing the anchor later fixes the position, and Package::Build
 * turns both into file offsets once the chunks are laid out. A failed code lookup ends Write at
 * once and leaves the chunk incomplete.
 */
#include "packbuilder/objects_writer.h"

#include "packbuilder/package.h"
#include "packbuilder/scripts_writer.h"

namespace packbuilder {

uint32_t ObjectsWriter::Tag() const { return TagFromText("OBJT"); }

void ObjectsWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    const uint8_t version = context.Pkg().Header().version;
    out.body.U32(static_cast<uint32_t>(objects.size()));
    std::vector<AnchorId> records;
    for (const ObjectEntry& o : objects) {
        // An empty slot still takes an entry, so records[i] belongs to objects[i] in the second
        // pass.
        records.push_back(o.empty ? 0 : context.NewAnchor());
        if (o.empty)
            out.body.U32(0);
        else
            out.Offset(records.back());
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectEntry& o = objects[i];
        if (o.empty) continue;
        // Names the object in code lookups; a nameless one at index 3 becomes "object #3".
        const std::string who = "object " + o.name.value_or("#" + std::to_string(i));
        out.Anchor(records[i]);
        out.OptionalText(o.name);
        out.body.U32(o.sprite);
        for (int32_t field : {o.visible, o.managed, o.solid, o.depth, o.persistent, o.parent, o.mask})
            out.body.I32(field);
        if (version >= 6) {
            out.body.I32(o.usesPhysics);
            out.body.I32(o.sensor);
            out.body.I32(o.shape);
            out.body.F32(o.density);
            out.body.F32(o.restitution);
            out.body.I32(o.group);
            out.body.F32(o.linearDamping);
            out.body.F32(o.angularDamping);
            // The stated count may differ from the points: with pointCount 9 and 4 points, 9 is
            // written and 4 pairs follow.
            out.body.I32(o.pointCount.value_or(static_cast<int32_t>(o.points.size())));
            if (version >= 9) {
                out.body.F32(o.friction);
                out.body.I32(o.awake);
                out.body.I32(o.kinematic);
            }
            for (auto [x, y] : o.points) {
                out.body.F32(x);
                out.body.F32(y);
            }
        }
        out.body.U32(static_cast<uint32_t>(o.events.size()));
        std::vector<AnchorId> lists;
        for (size_t t = 0; t < o.events.size(); ++t) {
            // missingLists may be shorter than events; a type past its end gets a list, even an
            // empty one.
            const bool missing = t < o.missingLists.size() && o.missingLists[t];
            lists.push_back(missing ? 0 : context.NewAnchor());
            if (missing)
                out.body.U32(0);
            else
                out.Offset(lists.back());
        }
        for (size_t t = 0; t < o.events.size(); ++t) {
            // Events given for a type marked missing are dropped here.
            if (lists[t] == 0) continue;
            const std::vector<ObjectEvent>& events = o.events[t];
            out.Anchor(lists[t]);
            out.body.U32(static_cast<uint32_t>(events.size()));
            std::vector<AnchorId> eventRecords;
            for (size_t e = 0; e < events.size(); ++e) {
                eventRecords.push_back(context.NewAnchor());
                out.Offset(eventRecords.back());
            }
            for (size_t e = 0; e < events.size(); ++e) {
                AnchorId action = context.NewAnchor();
                out.Anchor(eventRecords[e]);
                out.body.I32(events[e].subtype);
                out.body.U32(1);
                out.Offset(action);
                out.Anchor(action);
                out.body.Zeros(32);
                uint32_t id;
                if (!CodeIdFor(context, events[e].code, who, &id)) return;
                out.body.U32(id);
            }
        }
    }
}

} // namespace packbuilder
