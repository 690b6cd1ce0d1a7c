// The room sections: each `room` adds one room slot to the ROOM chunk, in order.
#include <map>

#include "packbuilder/rooms_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Returns the ROOM chunk's writer, adding it for the first room, so that the room sections of a
// package share one list of slots.
RoomsWriter& Writer(Package& package) {
    if (ChunkWriter* chunk = package.FindChunk(TagFromText("ROOM"))) return *static_cast<RoomsWriter*>(chunk);
    auto writer = std::make_unique<RoomsWriter>();
    RoomsWriter& kept = *writer;
    package.AddChunk(std::move(writer));
    return kept;
}

// Reads the values of a line, after its key, into fields of three kinds in order.
class Values {
public:
    // Reading starts after the key, or later when the caller has taken more tokens itself. The
    // line is held by reference and must outlive this object. Calls are chained: the first value
    // that fails clears m_ok, and the calls after it read nothing and leave their fields as they
    // were.
    Values(SourceContext& c, const std::vector<Token>& line, size_t first = 1) : m_c(c), m_line(line), m_at(first) {}

    // The field changes only when the token is an integer that fits 32 bits; otherwise it keeps
    // its default.
    Values& I(int32_t* out) {
        int64_t v = 0;
        if (Next() && m_c.Integer(*m_token, INT32_MIN, INT32_MAX, "a room value", &v)) *out = static_cast<int32_t>(v);
        else m_ok = false;
        return *this;
    }
    Values& U(uint32_t* out) {
        if (!(Next() && m_c.U32(*m_token, "a room value", out))) m_ok = false;
        return *this;
    }
    Values& F(float* out) {
        double v = 0;
        if (Next() && m_c.Real(*m_token, "a room value", &v)) *out = static_cast<float>(v);
        else m_ok = false;
        return *this;
    }
    Values& T(std::optional<std::string>* out) {
        if (!(Next() && m_c.OptionalText(*m_token, "a name", out))) m_ok = false;
        return *this;
    }
    // All values read, and no more on the line.
    bool Done() {
        // The read that failed has ended the chain, so no second message about leftover tokens is
        // added.
        if (!m_ok) return false;
        if (m_at != m_line.size()) return m_c.Fail(m_line[m_at].line, "unexpected " + m_line[m_at].text);
        return true;
    }
    // For lines with a tail of varying length, such as instance options or tilemap cells, where
    // Done would refuse the tokens that are left.
    bool Ok() const { return m_ok; }

private:
    bool Next() {
        if (!m_ok) return false;
        // Fail's result also becomes m_ok, so a line that is too short stops the whole chain with
        // one message.
        if (m_at >= m_line.size()) return m_ok = m_c.Fail(m_line[0].line, m_line[0].text + " takes more values");
        m_token = &m_line[m_at++];
        return true;
    }
    SourceContext& m_c;
    const std::vector<Token>& m_line;
    size_t m_at;
    const Token* m_token = nullptr;
    bool m_ok = true;
};

// Reads token 1 as an index below `count`. With no slots the range is 0 to -1, which no number
// fits, so `background` and `view` lines must come after the `backgrounds` or `views` line that
// makes the slots. A line without a slot number fails with no message here; the callers add one.
bool Slot(SourceContext& c, const std::vector<Token>& line, size_t count, int32_t* slot) {
    int64_t v;
    if (line.size() < 2 || !c.Integer(line[1], 0, static_cast<int64_t>(count) - 1, "the slot", &v)) return false;
    *slot = static_cast<int32_t>(v);
    return true;
}

// `instance X Y OBJECT ID [KEY=VALUE...]`; the object by index or name, which `setObject` gets.
bool ParseInstance(SourceContext& c, const std::vector<Token>& line, RoomInstanceEntry* i,
                   std::function<void(int32_t)> setObject) {
    // Tokens 1 and 2 are X and Y, 3 is the object, 4 the id, and options start at 5. The object is
    // read apart from the chain because it may be a name.
    if (!Values(c, line).I(&i->x).I(&i->y).Ok()) return false;
    if (line.size() < 4) return c.Fail(line[0].line, "instance takes more values");
    // A number is set here: the room joins its chunk only once read, where a name's setter finds it.
    int64_t number = 0;
    if (line[3].kind == Token::WORD && ParseInteger(line[3].text, INT32_MIN, INT32_MAX, &number)) {
        i->object = static_cast<int32_t>(number);
    } else if (!c.IndexOrName(line[3], "the object", std::move(setObject))) {
        return false;
    }
    if (!Values(c, line, 4).I(&i->id).Ok()) return false;
    for (size_t k = 5; k < line.size(); ++k) {
        const std::string& word = line[k].text;
        // Splits at the first `=`, so the value may hold more of them: `code=a=b` gives the key
        // `code` and the value `a=b`.
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return c.Fail(line[k].line, "instance options are KEY=VALUE, not " + word);
        const std::string key = word.substr(0, eq);
        // The value becomes a token of its own with the option's line, so that the shared readers
        // can take it and report that line.
        const Token value{Token::WORD, word.substr(eq + 1), line[k].line, 0, 0};
        double real = 0;
        int64_t integer = 0;
        bool ok = true;
        // When a known key has a bad value, its condition sets `ok` to false and the chain runs on
        // to the end, where `else if (ok)` keeps the option from being called unknown as well. The
        // check after the chain then ends the line.
        if (key == "code") i->creationCode = value.text;
        else if (key == "precode") i->preCreateCode = value.text;
        else if (key == "xscale" && (ok = c.Real(value, "xscale", &real))) i->xscale = static_cast<float>(real);
        else if (key == "yscale" && (ok = c.Real(value, "yscale", &real))) i->yscale = static_cast<float>(real);
        else if (key == "speed" && (ok = c.Real(value, "speed", &real))) i->imageSpeed = static_cast<float>(real);
        else if (key == "angle" && (ok = c.Real(value, "angle", &real))) i->angle = static_cast<float>(real);
        else if (key == "image" && (ok = c.Integer(value, INT32_MIN, INT32_MAX, "image", &integer))) i->imageIndex = static_cast<int32_t>(integer);
        else if (key == "colour") ok = c.U32(value, "colour", &i->colour);
        else if (ok) return c.Fail(line[k].line, "unknown instance option " + key);
        if (!ok) return false;
    }
    return true;
}

// Room tiles (`legacy`) take 12 values, with depth and id between the height and the scales; layer
// tiles take 10. The calls may be split like this because `v` remembers a failure until Done.
bool ParseTile(SourceContext& c, const std::vector<Token>& line, RoomTileEntry* t, bool legacy) {
    Values v(c, line);
    v.I(&t->x).I(&t->y).I(&t->index).I(&t->left).I(&t->top).I(&t->width).I(&t->height);
    if (legacy) v.I(&t->depth).I(&t->id);
    return v.F(&t->xscale).F(&t->yscale).U(&t->colour).Done();
}

// Layer sprites and layer sequences share this line form of 11 values, all of them required.
bool ParseAsset(SourceContext& c, const std::vector<Token>& line, RoomAssetEntry* a) {
    return Values(c, line)
        .T(&a->name).I(&a->index).I(&a->x).I(&a->y).F(&a->xscale).F(&a->yscale).U(&a->colour).F(&a->speed)
        .I(&a->speedType).F(&a->position).F(&a->angle).Done();
}

// Fills the layer opened by the latest `layer` line; `room` serves just to name the room in an
// error. Entries are added to the lists before they are read, so a failed line can leave a
// half-read one, which goes away when ParseRoom drops the room.
bool ParseLayerLine(SourceContext& c, const std::vector<Token>& line, const RoomEntry& room, RoomLayerEntry* l) {
    const std::string& key = line[0].text;
    if (key == "layer_offset") return Values(c, line).F(&l->x).F(&l->y).Done();
    if (key == "layer_speed") return Values(c, line).F(&l->hspeed).F(&l->vspeed).Done();
    if (key == "layer_visible") return Values(c, line).U(&l->visible).Done();
    if (key == "layer_fx_enabled") return Values(c, line).U(&l->effectEnabled).Done();
    if (key == "effect") return Values(c, line).T(&l->effectType).Done();
    if (key == "effect_param_count") return Values(c, line).I(&l->paramCount).Done();
    if (key == "effect_param") {
        RoomEffectParam p;
        if (line.size() != 4) return c.Fail(line[0].line, "effect_param takes TYPE NAME VALUE");
        // Three types have words; otherwise the type is read as a number, so `effect_param 1 NAME
        // VALUE` means the same as `colour`, and numbers beyond 2 can be written too.
        const std::string& type = line[1].text;
        if (type == "float") p.type = 0;
        else if (type == "colour") p.type = 1;
        else if (type == "sampler") p.type = 2;
        else if (!c.U32(line[1], "the parameter type", &p.type)) return false;
        if (!c.OptionalText(line[2], "the parameter name", &p.name) ||
            !c.OptionalText(line[3], "the parameter value", &p.value))
            return false;
        // Leaves paramCount alone; that field is set by `effect_param_count`.
        l->params.push_back(p);
        return true;
    }
    if (key == "layer_background") {
        auto& b = l->background;
        return Values(c, line).U(&b.visible).U(&b.foreground).I(&b.sprite).U(&b.htiled).U(&b.vtiled).U(&b.stretch)
            .U(&b.colour).F(&b.imageIndex).F(&b.imageSpeed).I(&b.speedType).Done();
    }
    if (key == "layer_instances") {
        // Ids are appended, so several of these lines add up to one list for the layer, and a line
        // without ids adds nothing.
        for (size_t k = 1; k < line.size(); ++k) {
            int64_t id;
            if (!c.Integer(line[k], INT32_MIN, INT32_MAX, "an instance id", &id)) return false;
            l->instanceIds.push_back(static_cast<int32_t>(id));
        }
        return true;
    }
    if (key == "layer_tile") return ParseTile(c, line, &l->tiles.emplace_back(), false);
    if (key == "layer_sprite") return ParseAsset(c, line, &l->sprites.emplace_back());
    if (key == "layer_sequence") return ParseAsset(c, line, &l->sequences.emplace_back());
    // The cells fill the map row by row, so there are width x height of them; the unchecked form
    // writes them as given, for damaged packages that test the loader.
    if (key == "layer_tilemap" || key == "layer_tilemap_unchecked") {
        Values v(c, line);
        // The tile set, width and height are tokens 1 to 3, hence the cells from token 4 on.
        if (!v.I(&l->tileSet).I(&l->cellsWide).I(&l->cellsHigh).Ok()) return false;
        for (size_t k = 4; k < line.size(); ++k) {
            uint32_t cell;
            if (!c.U32(line[k], "a cell", &cell)) return false;
            l->cells.push_back(cell);
        }
        // Multiplied in 64 bits, where two 32-bit sides cannot overflow. The signs are tested as
        // well because the product alone would let -2 x -3 pass with six cells.
        const int64_t wanted = static_cast<int64_t>(l->cellsWide) * l->cellsHigh;
        if (key == "layer_tilemap" && (l->cellsWide < 0 || l->cellsHigh < 0 ||
                                       static_cast<int64_t>(l->cells.size()) != wanted))
            return c.Fail(line[0].line, "room \"" + room.name.value_or("") + "\" layer \"" + l->name.value_or("") +
                                            "\": a tilemap of " + std::to_string(l->cellsWide) + " x " +
                                            std::to_string(l->cellsHigh) + " lists " + std::to_string(l->cells.size()) +
                                            " cells");
        return true;
    }
    return c.Fail(line[0].line, "unknown room field " + key);
}

// Reads the section into a local room and appends it after the last line, so a failed section adds
// no slot. Room-wide keys are handled here and the rest go to the latest layer, which makes the
// order of the lines matter.
bool ParseRoom(const SourceSection& section, SourceContext& c) {
    RoomsWriter& writer = Writer(c.package);
    RoomEntry room;
    // A bare `empty` makes an empty slot, with or without a block as long as the block has no
    // lines; a quoted "empty" is a name.
    if (section.args.size() == 1 && section.args[0].kind == Token::WORD && section.args[0].text == "empty") {
        if (section.hasBlock && !section.lines.empty()) return c.Fail(section.line, "an empty room slot has no fields");
        room.empty = true;
        writer.rooms.push_back(room);
        return true;
    }
    // A name is a word as the other assets' are, or a quoted text.
    if (section.args.size() == 1 && section.args[0].kind == Token::WORD && section.args[0].text != "none") {
        room.name = section.args[0].text;
    } else if (section.args.size() != 1 || !c.OptionalText(section.args[0], "the room's name", &room.name)) {
        return c.Fail(section.line, "room takes a name (or none, or empty for an empty slot)");
    }
    // The line of each instance id placed so far: two instances of one id would each be found
    // in the other's place.
    std::map<int32_t, int> idLines;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        bool ok;
        int32_t slot = 0;
        // In the `code` line below, the comma after the assignment makes the whole condition true,
        // so that storing the text counts as success.
        if (key == "caption") ok = Values(c, line).T(&room.caption).Done();
        else if (key == "size") ok = Values(c, line).I(&room.width).I(&room.height).Done();
        else if (key == "speed") ok = Values(c, line).I(&room.speed).Done();
        else if (key == "persistent") ok = Values(c, line).I(&room.persistent).Done();
        else if (key == "colour") ok = Values(c, line).U(&room.colour).I(&room.showColour).Done();
        else if (key == "code") ok = c.Count(line, 1, 1) && (room.creationCode = line[1].text == "none" ? "" : line[1].text, true);
        else if (key == "flags") ok = Values(c, line).U(&room.flags).Done();
        else if (key == "level") ok = Values(c, line).I(&room.level).Done();
        else if (key == "sequences") {
            // One entry per token after the key. The list is built aside and replaces the room's,
            // so a second `sequences` line does not add to the first.
            std::vector<int32_t> indexes(line.size() - 1);
            ok = true;
            for (size_t i = 1; ok && i < line.size(); ++i) {
                int64_t v = 0;
                ok = c.Integer(line[i], INT32_MIN, INT32_MAX, "a sequence index", &v);
                indexes[i - 1] = static_cast<int32_t>(v);
            }
            if (ok) room.sequences = indexes;
        }
        else if (key == "physics")
            ok = Values(c, line).I(&room.physics).F(&room.gravityX).F(&room.gravityY).F(&room.pixelsToMetres).Done();
        else if (key == "backgrounds") {
            // `backgrounds 8` opens slots 0 to 7 with default values. Resizing keeps the slots
            // already filled, up to the new count. A negative count fails without a message of its
            // own and gets the general one at the end of the loop.
            int32_t n = 0;
            ok = Values(c, line).I(&n).Done() && n >= 0;
            if (ok) room.backgrounds.resize(static_cast<size_t>(n));
        } else if (key == "views") {
            // Works as `backgrounds` does, for the slots that `view` lines fill.
            int32_t n = 0;
            ok = Values(c, line).I(&n).Done() && n >= 0;
            if (ok) room.views.resize(static_cast<size_t>(n));
        } else if (key == "background") {
            if (!Slot(c, line, room.backgrounds.size(), &slot)) {
                // Keeps the message Slot's reader may have given, and adds one when the line had
                // no slot number at all.
                if (!c.Failed()) c.Fail(line[0].line, "bad slot");
                return false;
            }
            RoomBackgroundEntry& b = room.backgrounds[static_cast<size_t>(slot)];
            // Starts at token 2, since token 1 was the slot.
            ok = Values(c, line, 2).I(&b.visible).I(&b.foreground).I(&b.index).I(&b.x).I(&b.y).I(&b.tileH)
                           .I(&b.tileV).I(&b.hspeed).I(&b.vspeed).I(&b.stretch).Done();
        } else if (key == "view") {
            if (!Slot(c, line, room.views.size(), &slot)) {
                if (!c.Failed()) c.Fail(line[0].line, "bad slot");
                return false;
            }
            RoomViewEntry& v = room.views[static_cast<size_t>(slot)];
            // All 14 values after the slot are required; a shorter line fails in Done.
            ok = Values(c, line, 2).I(&v.visible).I(&v.x).I(&v.y).I(&v.width).I(&v.height).I(&v.portX)
                           .I(&v.portY).I(&v.portWidth).I(&v.portHeight).I(&v.borderX).I(&v.borderY).I(&v.speedX)
                           .I(&v.speedY).I(&v.followed).Done();
        } else if (key == "instance") {
            // The room goes into the writer once read, at the end of its slots.
            const size_t roomAt = writer.rooms.size(), instanceAt = room.instances.size();
            // The writer lives on the heap and is owned by the package, so this pointer stays good
            // when more chunks or rooms are added.
            RoomsWriter* w = &writer;
            ok = ParseInstance(c, line, &room.instances.emplace_back(), [w, roomAt, instanceAt](int32_t index) {
                w->rooms[roomAt].instances[instanceAt].object = index;
            });
            // `ok` is tested first, so a line that failed does not claim an id. When the id is
            // taken, emplace leaves the earlier entry in place, and idLines[id] still gives the
            // first line for the message. The map belongs to this section, so two rooms may use
            // the same id without an error here.
            const int32_t id = room.instances.back().id;
            if (ok && !idLines.emplace(id, line[0].line).second)
                return c.Fail(line[0].line, "room " + room.name.value_or("") + ": instance id " + std::to_string(id) +
                                                " is given twice, on lines " + std::to_string(idLines[id]) + " and " +
                                                std::to_string(line[0].line));
        }
        else if (key == "tile") ok = ParseTile(c, line, &room.tiles.emplace_back(), true);
        else if (key == "layer") {
            // This layer is now the last one and receives the layer lines that follow. Before the
            // first `layer` there is none to fill, so such a line is reported as an unknown room
            // field.
            RoomLayerEntry& l = room.layers.emplace_back();
            ok = Values(c, line).I(&l.id).I(&l.kind).I(&l.depth).T(&l.name).Done();
        } else if (room.layers.empty()) ok = c.Fail(line[0].line, "unknown room field " + key);
        else ok = ParseLayerLine(c, line, room, &room.layers.back());
        if (!ok) {
            // Some failures above carry no message, such as a negative count; they get this one,
            // while a more exact message given earlier is kept.
            if (!c.Failed()) c.Fail(line[0].line, "bad " + key);
            return false;
        }
    }
    // Puts the room at the index the instances' setters were given, so the setters may run only
    // after this.
    writer.rooms.push_back(room);
    return true;
}

// Ties the section word `room` to ParseRoom.
const SectionRegistration roomsSection("room", ParseRoom);

} // namespace

} // namespace packbuilder
