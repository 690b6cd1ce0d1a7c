/*
 * Serialises rooms into the body of the ROOM chunk. RoomsWriter::Write lays down the slot count
 * and record offsets, then has WriteRoom append a record for each slot that is not empty.
 * WriteRoom writes the fixed fields with zeroed places for its list offsets, appends the lists
 * behind them and patches the places afterwards. The helpers share one ChunkOutput and append at
 * its current end, so the order of the calls is the layout of the chunk. Names of code entries
 * become indices on the way, through CodeIdFor.
 */
#include "packbuilder/rooms_writer.h"

#include <functional>

#include "packbuilder/scripts_writer.h"

namespace packbuilder {

namespace {

using EntryWriter = std::function<void(ChunkOutput&)>;

// A pointer list: count, entry offsets, then the entries. Answers the list's anchor.
AnchorId List(ChunkOutput& out, const std::vector<EntryWriter>& entries) {
    AnchorId list = out.Context().NewAnchor();
    out.Anchor(list);
    out.body.U32(static_cast<uint32_t>(entries.size()));
    std::vector<AnchorId> anchors;
    // Where an entry starts is unknown until those before it are written, so each offset refers to
    // an anchor that the second loop places. Two entries give the count 2, two offsets, entry 0,
    // entry 1.
    for (size_t i = 0; i < entries.size(); ++i) {
        anchors.push_back(out.Context().NewAnchor());
        out.Offset(anchors.back());
    }
    // Each anchor goes down right before its writer runs. A writer may call List itself; the
    // nested list then lies inside that entry's bytes, ahead of the next entry.
    for (size_t i = 0; i < entries.size(); ++i) {
        out.Anchor(anchors[i]);
        entries[i](out);
    }
    return list;
}

void OptionalText(ChunkOutput& out, const std::optional<std::string>& text) { out.OptionalText(text); }

// Gives -1 for empty text and otherwise what CodeIdFor finds. Its result is not passed on: for an
// unknown name CodeIdFor reports the failure and id stays 0, so the record keeps its size.
int32_t CodeIndex(ChunkOutput& out, const std::string& code, const std::string& who) {
    if (code.empty()) return -1;
    uint32_t id = 0;
    CodeIdFor(out.Context(), code, who, &id);
    return static_cast<int32_t>(id);
}

void WriteTile(ChunkOutput& out, const RoomTileEntry& t) {
    for (int32_t v : {t.x, t.y, t.index, t.left, t.top, t.width, t.height, t.depth, t.id}) out.body.I32(v);
    out.body.F32(t.xscale);
    out.body.F32(t.yscale);
    out.body.U32(t.colour);
}

void WriteAsset(ChunkOutput& out, const RoomAssetEntry& a) {
    OptionalText(out, a.name);
    out.body.I32(a.index);
    out.body.I32(a.x);
    out.body.I32(a.y);
    out.body.F32(a.xscale);
    out.body.F32(a.yscale);
    out.body.U32(a.colour);
    out.body.F32(a.speed);
    out.body.I32(a.speedType);
    out.body.F32(a.position);
    out.body.F32(a.angle);
}

// Adapts a plain record writer to List. The lambdas hold references into `items`, which works
// because List runs them all before it returns.
template <typename T>
AnchorId ListOf(ChunkOutput& out, const std::vector<T>& items, void (*write)(ChunkOutput&, const T&)) {
    std::vector<EntryWriter> entries;
    for (const T& item : items) entries.push_back([&item, write](ChunkOutput& o) { write(o, item); });
    return List(out, entries);
}

void WriteLayer(ChunkOutput& out, const RoomLayerEntry& l) {
    OptionalText(out, l.name);
    out.body.I32(l.id);
    out.body.I32(l.kind);
    out.body.I32(l.depth);
    out.body.F32(l.x);
    out.body.F32(l.y);
    out.body.F32(l.hspeed);
    out.body.F32(l.vspeed);
    out.body.U32(l.visible);
    out.body.U32(l.effectEnabled);
    OptionalText(out, l.effectType);
    // With paramCount 5 and two params, the count reads 5 and two parameter records follow.
    out.body.I32(l.paramCount != -1 ? l.paramCount : static_cast<int32_t>(l.params.size()));
    for (const RoomEffectParam& p : l.params) {
        out.body.U32(p.type);
        OptionalText(out, p.name);
        OptionalText(out, p.value);
    }
    // Kinds other than 1 to 4 end after the common fields and parameters.
    switch (l.kind) {
    case 1:
        out.body.U32(l.background.visible);
        out.body.U32(l.background.foreground);
        out.body.I32(l.background.sprite);
        out.body.U32(l.background.htiled);
        out.body.U32(l.background.vtiled);
        out.body.U32(l.background.stretch);
        out.body.U32(l.background.colour);
        out.body.F32(l.background.imageIndex);
        out.body.F32(l.background.imageSpeed);
        out.body.I32(l.background.speedType);
        break;
    case 2:
        out.body.I32(static_cast<int32_t>(l.instanceIds.size()));
        for (int32_t id : l.instanceIds) out.body.I32(id);
        break;
    case 3: {
        // The three list offsets first, the lists behind them.
        const size_t at = out.body.Size();
        // Three places of four bytes, at `at`, `at + 4` and `at + 8`. Nothing else may be written
        // between taking `at` and this line, or the patches below would hit the wrong bytes.
        out.body.Zeros(12);
        const AnchorId tiles = ListOf(out, l.tiles, WriteTile);
        const AnchorId sprites = ListOf(out, l.sprites, WriteAsset);
        const AnchorId sequences = ListOf(out, l.sequences, WriteAsset);
        out.OffsetAt(static_cast<uint32_t>(at), tiles);
        out.OffsetAt(static_cast<uint32_t>(at + 4), sprites);
        out.OffsetAt(static_cast<uint32_t>(at + 8), sequences);
        break;
    }
    case 4:
        out.body.I32(l.tileSet);
        out.body.I32(l.cellsWide);
        out.body.I32(l.cellsHigh);
        for (uint32_t cell : l.cells) out.body.U32(cell);
        break;
    default:
        break;
    }
}

void WriteRoom(ChunkOutput& out, const RoomEntry& r, size_t index) {
    // Names the room in failure messages, for its own code and its instances' code: "room hall",
    // or "room #3" for a nameless room in slot 3.
    const std::string who = "room " + r.name.value_or("#" + std::to_string(index));
    OptionalText(out, r.name);
    OptionalText(out, r.caption);
    for (int32_t v : {r.width, r.height, r.speed, r.persistent}) out.body.I32(v);
    out.body.U32(r.colour);
    out.body.I32(r.showColour);
    out.body.I32(CodeIndex(out, r.creationCode, who));
    // Flags 5 with level 2 gives 0x00020005. The mask keeps stray high flag bits out of the level.
    out.body.U32((r.flags & 0xFFFFu) | (static_cast<uint32_t>(r.level) << 16));
    // Position of the first list offset; the patches below count from here, so a field added or
    // removed after this point changes their distances.
    const size_t lists = out.body.Size();
    out.body.Zeros(16); // backgrounds, views, instances, tiles
    out.body.I32(r.physics);
    // Nothing below fills these 16 bytes, but they count towards the position of the layer offset.
    out.body.Zeros(16);
    out.body.F32(r.gravityX);
    out.body.F32(r.gravityY);
    out.body.F32(r.pixelsToMetres);
    // Only the low 16 bits matter, read as signed, in line with what was packed above. A level of
    // 40000 becomes -25536 and so gets neither of the two extra offsets.
    const int16_t level = static_cast<int16_t>(r.level);
    if (level >= 2) out.body.U32(0); // the layer list, patched below
    if (level >= 3) out.body.U32(0); // the room sequences, patched below when there are some

    std::vector<EntryWriter> backgrounds;
    for (const RoomBackgroundEntry& b : r.backgrounds)
        backgrounds.push_back([&b](ChunkOutput& o) {
            for (int32_t v : {b.visible, b.foreground, b.index, b.x, b.y, b.tileH, b.tileV, b.hspeed, b.vspeed, b.stretch})
                o.body.I32(v);
        });
    out.OffsetAt(static_cast<uint32_t>(lists), List(out, backgrounds));
    std::vector<EntryWriter> views;
    for (const RoomViewEntry& v : r.views)
        views.push_back([&v](ChunkOutput& o) {
            for (int32_t x : {v.visible, v.x, v.y, v.width, v.height, v.portX, v.portY, v.portWidth, v.portHeight,
                              v.borderX, v.borderY, v.speedX, v.speedY, v.followed})
                o.body.I32(x);
        });
    out.OffsetAt(static_cast<uint32_t>(lists + 4), List(out, views));
    // Without instances the offset stays 0 and no list is written, unlike the other lists of the
    // record, where an empty one still gets a count of 0.
    if (!r.instances.empty()) {
        std::vector<EntryWriter> instances;
        for (const RoomInstanceEntry& i : r.instances)
            instances.push_back([&i, &who](ChunkOutput& o) {
                for (int32_t v : {i.x, i.y, i.object, i.id}) o.body.I32(v);
                o.body.I32(CodeIndex(o, i.creationCode, who));
                o.body.F32(i.xscale);
                o.body.F32(i.yscale);
                o.body.F32(i.imageSpeed);
                o.body.I32(i.imageIndex);
                o.body.U32(i.colour);
                o.body.F32(i.angle);
                o.body.I32(CodeIndex(o, i.preCreateCode, who));
            });
        out.OffsetAt(static_cast<uint32_t>(lists + 8), List(out, instances));
    }
    out.OffsetAt(static_cast<uint32_t>(lists + 12), ListOf(out, r.tiles, WriteTile));
    // The sum is the four list offsets (16), physics (4), the zero block (16) and three floats
    // (12), so the layer offset is at lists + 48 and the sequence offset at lists + 52.
    if (level >= 2) out.OffsetAt(static_cast<uint32_t>(lists + 16 + 4 + 16 + 12), ListOf(out, r.layers, WriteLayer));
    // An absent list keeps offset 0, while a present but empty one gets an offset and a count of
    // 0. The indices follow the count directly, with no entry offsets, so List does not fit here.
    if (level >= 3 && r.sequences) {
        const AnchorId list = out.Context().NewAnchor();
        out.OffsetAt(static_cast<uint32_t>(lists + 16 + 4 + 16 + 12 + 4), list);
        out.Anchor(list);
        out.body.I32(static_cast<int32_t>(r.sequences->size()));
        for (int32_t index : *r.sequences) out.body.I32(index);
    }
}

} // namespace

uint32_t RoomsWriter::Tag() const { return TagFromText("ROOM"); }

void RoomsWriter::Write(ChunkOutput& out) {
    out.body.U32(static_cast<uint32_t>(rooms.size()));
    std::vector<AnchorId> records;
    for (const RoomEntry& room : rooms) {
        if (room.empty) {
            // The placeholder keeps records[i] matched to rooms[i]; the second loop skips empty
            // slots and never places it.
            records.push_back(0);
            out.body.U32(0);
        } else {
            records.push_back(out.Context().NewAnchor());
            out.Offset(records.back());
        }
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].empty) continue;
        out.Anchor(records[i]);
        WriteRoom(out, rooms[i], i);
    }
}

} // namespace packbuilder
