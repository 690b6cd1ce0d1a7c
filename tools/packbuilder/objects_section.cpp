// The object sections: one OBJT slot each, in order. `object NAME { ... }` writes an object (the
// name a word, a quoted text, or none); `object empty` leaves a slot empty.
#include "objects/events/event_types.h"
#include "packbuilder/asset_names.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Events by name: `event draw_gui CODE`, and with what the event is of, `event alarm 0 CODE`,
// `event collision obj_coin CODE`, `event keyboard vk_left CODE`.
struct EventName {
    // Compared as a whole with the word after `event`, and also listed in the error for an unknown
    // event.
    const char* name;
    int32_t type;
    int32_t subtype; // the first subtype when the event takes a number
    enum Argument { NONE, NUMBER, OBJECT, KEY } argument = NONE;
    int32_t count = 0; // how many numbers from `subtype` on
};

// Rows that stop after the subtype take no argument. A NUMBER row has to give its count, since the
// numbers accepted run from 0 to count - 1: alarm takes 0 to 11 and user 0 to 15. Names have to be
// unique, because the lookup keeps the last match.
constexpr EventName kEventNames[] = {
    {"create", EVENT_CREATE, 0},
    {"destroy", EVENT_DESTROY, 0},
    {"alarm", EVENT_ALARM, 0, EventName::NUMBER, 12},
    {"step", EVENT_STEP, STEP_NORMAL},
    {"step_begin", EVENT_STEP, STEP_BEGIN},
    {"step_end", EVENT_STEP, STEP_END},
    {"collision", EVENT_COLLISION, 0, EventName::OBJECT},
    {"keyboard", EVENT_KEYBOARD, 0, EventName::KEY},
    {"key_press", EVENT_KEY_PRESS, 0, EventName::KEY},
    {"key_release", EVENT_KEY_RELEASE, 0, EventName::KEY},
    {"mouse_left", EVENT_MOUSE, MOUSE_LEFT_BUTTON},
    {"mouse_left_pressed", EVENT_MOUSE, MOUSE_LEFT_PRESSED},
    {"mouse_left_released", EVENT_MOUSE, MOUSE_LEFT_RELEASED},
    {"mouse_enter", EVENT_MOUSE, MOUSE_ENTER},
    {"mouse_leave", EVENT_MOUSE, MOUSE_LEAVE},
    {"mouse_wheel_up", EVENT_MOUSE, MOUSE_WHEEL_UP},
    {"mouse_wheel_down", EVENT_MOUSE, MOUSE_WHEEL_DOWN},
    {"outside_room", EVENT_OTHER, OTHER_OUTSIDE_ROOM},
    {"intersect_boundary", EVENT_OTHER, OTHER_INTERSECT_BOUNDARY},
    {"game_start", EVENT_OTHER, OTHER_GAME_START},
    {"game_end", EVENT_OTHER, OTHER_GAME_END},
    {"room_start", EVENT_OTHER, OTHER_ROOM_START},
    {"room_end", EVENT_OTHER, OTHER_ROOM_END},
    {"no_more_lives", EVENT_OTHER, OTHER_NO_MORE_LIVES},
    {"animation_end", EVENT_OTHER, OTHER_ANIMATION_END},
    {"end_of_path", EVENT_OTHER, OTHER_END_OF_PATH},
    {"no_more_health", EVENT_OTHER, OTHER_NO_MORE_HEALTH},
    {"user", EVENT_OTHER, OTHER_USER_FIRST, EventName::NUMBER, 16},
    {"close_button", EVENT_OTHER, OTHER_CLOSE_BUTTON},
    {"async_image_loaded", EVENT_OTHER, ASYNC_IMAGE_LOADED},
    {"async_http", EVENT_OTHER, ASYNC_HTTP},
    {"async_dialog", EVENT_OTHER, ASYNC_DIALOG},
    {"async_networking", EVENT_OTHER, ASYNC_NETWORKING},
    {"async_save_load", EVENT_OTHER, ASYNC_SAVE_LOAD},
    {"async_audio_playback", EVENT_OTHER, ASYNC_AUDIO_PLAYBACK},
    {"async_system", EVENT_OTHER, ASYNC_SYSTEM_EVENT},
    {"draw", EVENT_DRAW, DRAW_NORMAL},
    {"draw_gui", EVENT_DRAW, DRAW_GUI},
    {"draw_begin", EVENT_DRAW, DRAW_BEGIN},
    {"draw_end", EVENT_DRAW, DRAW_END},
    {"draw_gui_begin", EVENT_DRAW, DRAW_GUI_BEGIN},
    {"draw_gui_end", EVENT_DRAW, DRAW_GUI_END},
    {"draw_pre", EVENT_DRAW, DRAW_PRE},
    {"draw_post", EVENT_DRAW, DRAW_POST},
    {"clean_up", EVENT_CLEAN_UP, 0},
    {"pre_create", EVENT_PRE_CREATE, 0},
};

// The outer list is indexed by event type and grows on demand, so adding type 4 to an object
// without events makes five lists, the first four empty. Events of one type keep the order of
// their lines. The type must not be negative. Growth may move the lists, so pointers into them
// should not be kept across a call.
void AddEvent(ObjectEntry* o, int32_t type, int32_t subtype, const std::string& code) {
    if (o->events.size() <= static_cast<size_t>(type)) o->events.resize(static_cast<size_t>(type) + 1);
    o->events[static_cast<size_t>(type)].push_back(ObjectEvent{subtype, code});
}

// `event NAME [OF] CODE`. The collision event's other object may be named before it is defined,
// so its subtype is set once every section is read.
bool ParseNamedEvent(SourceContext& c, const std::vector<Token>& line, ObjectsWriter* writer, ObjectEntry* o) {
    // ParseObject has already made sure that line[1] exists and is not an integer.
    const EventName* event = nullptr;
    for (const EventName& e : kEventNames) {
        if (line[1].text == e.name) event = &e;
    }
    if (event == nullptr) {
        // The message lists every name in the table, so a new row shows up in it without a change
        // here.
        std::string known;
        for (const EventName& e : kEventNames) known += (known.empty() ? "" : " ") + std::string(e.name);
        return c.Fail(line[1].line, "unknown event " + line[1].text + " (a type and subtype as numbers, or " + known + ")");
    }
    // This is also the index of the code, which comes last. `event draw CODE` has 3 tokens with
    // the code at 2, and `event alarm 0 CODE` has 4 with the code at 3. The size check below has
    // to come before line[count] is read.
    const size_t count = event->argument == EventName::NONE ? 2 : 3;
    if (line.size() != count + 1) {
        return c.Fail(line[0].line, std::string("event ") + event->name +
                                        (event->argument == EventName::NONE ? " takes its code: event " : " takes what it is of and its code: event ") +
                                        event->name + (event->argument == EventName::NONE ? " CODE" : " WHAT CODE"));
    }
    const std::string& code = line[count].text;
    int64_t number = 0;
    int32_t key = 0;
    switch (event->argument) {
    case EventName::NONE:
        AddEvent(o, event->type, event->subtype, code);
        return true;
    case EventName::NUMBER:
        if (!c.Integer(line[2], 0, event->count - 1, event->name, &number)) return false;
        // The number counts from the row's first subtype, so `event user 3 CODE` gets
        // OTHER_USER_FIRST + 3.
        AddEvent(o, event->type, event->subtype + static_cast<int32_t>(number), code);
        return true;
    case EventName::KEY:
        // Key names are tried first, so a text that FindKeyCode knows is not read as a number. For
        // the rest, UnknownKeyName may give a reason to refuse the text; when it gives none, the
        // text has to be a code from 0 to 255.
        if (!FindKeyCode(line[2].text, &key)) {
            if (const std::string why = UnknownKeyName(line[2].text); !why.empty()) return c.Fail(line[2].line, why);
            if (!c.Integer(line[2], 0, 255, "the key (vk_left, A, or a code)", &number)) return false;
        }
        // When the key was found by name, number is still 0 and the code in key is used.
        AddEvent(o, event->type, number != 0 ? static_cast<int32_t>(number) : key, code);
        return true;
    case EventName::OBJECT: {
        // The event goes in with subtype 0 as a placeholder, so that it holds its place among the
        // events of its type until the other object's index is known.
        AddEvent(o, event->type, 0, code);
        // The subtraction is valid only because o points into writer->objects, which holds since
        // ParseObject stores the object before reading its fields.
        const size_t at = static_cast<size_t>(o - writer->objects.data());
        const auto type = static_cast<size_t>(event->type);
        // AddEvent has just appended the event, so it is the last of its type. The callback finds
        // it again by object, type and slot, because pointers would break when later objects or
        // events make the vectors grow.
        const size_t slot = o->events[type].size() - 1;
        return c.IndexOrName(line[2], "the other object", [writer, at, type, slot](int32_t index) {
            writer->objects[at].events[type][slot].subtype = index;
        });
    }
    }
    return true;
}

// Sets a field of the object at `at` from a number or an asset's name.
bool Field(SourceContext& c, const std::vector<Token>& line, ObjectsWriter* writer, size_t at, const char* what,
           int32_t ObjectEntry::*field) {
    // The pointer to member lets one callback serve several int32_t fields. The object is named by
    // its index, since sections that follow may move the objects in memory.
    return c.Count(line, 1, 1) &&
           c.IndexOrName(line[1], what, [writer, at, field](int32_t index) { writer->objects[at].*field = index; });
}

ObjectsWriter& Objects(Package& package) {
    // The cast gives null both when there is no such chunk and when the chunk has another type; in
    // either case a new writer is added.
    if (auto* writer = dynamic_cast<ObjectsWriter*>(package.FindChunk(TagFromText("OBJT")))) return *writer;
    auto writer = std::make_unique<ObjectsWriter>();
    // The reference is taken before the pointer is moved away. Moving a unique_ptr hands over
    // ownership but leaves the object where it is, so the reference stays good.
    ObjectsWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

bool ParseObject(const SourceSection& section, SourceContext& c) {
    ObjectsWriter& writer = Objects(c.package);
    ObjectsWriter* w = &writer;
    if (section.args.size() != 1) return c.Fail(section.line, "object takes a name (or empty): object NAME { ... }");
    const Token& name = section.args[0];
    ObjectEntry o;
    // Only the bare word empty leaves the slot empty; a quoted "empty" is an object of that name.
    // The slot still counts, so the objects after it keep their indices.
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        o.empty = true;
        writer.objects.push_back(o);
        return true;
    }
    if (!section.hasBlock) return c.Fail(section.line, "object takes a block: object NAME { ... }");
    // The object takes its slot before its fields are read, so that names resolved later find it.
    const size_t at = writer.objects.size();
    writer.objects.push_back(o);
    // This pointer is good only while nothing is added to writer.objects. The loop below adds
    // nothing there, but callbacks may run after other objects have been added, so they use w and
    // at instead.
    ObjectEntry* entry = &writer.objects.back();
    // The bare word none removes the name altogether, while a quoted "none" is kept as a name.
    if (name.kind == Token::WORD && name.text == "none")
        entry->name.reset();
    else
        entry->name = name.text;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        double r = 0;
        bool ok = true;
        // Reports through ok instead of returning a value, so the branches below are plain calls.
        // The limits are those of int32_t, which makes the cast exact for an accepted value.
        auto integer = [&](int32_t* field) {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, key.c_str(), &v);
            *field = static_cast<int32_t>(v);
        };
        auto real = [&](float* field) {
            ok = c.Count(line, 1, 1) && c.Real(line[1], key.c_str(), &r);
            *field = static_cast<float>(r);
        };
        if (key == "sprite") {
            // The sprite has its own callback because its index is stored as a uint32_t, while
            // Field works on int32_t members.
            ok = c.Count(line, 1, 1) &&
                 c.IndexOrName(line[1], "sprite", [w, at](int32_t index) { w->objects[at].sprite = static_cast<uint32_t>(index); });
        } else if (key == "visible") {
            integer(&entry->visible);
        } else if (key == "managed") {
            integer(&entry->managed);
        } else if (key == "solid") {
            integer(&entry->solid);
        } else if (key == "depth") {
            integer(&entry->depth);
        } else if (key == "persistent") {
            integer(&entry->persistent);
        } else if (key == "parent") {
            ok = Field(c, line, w, at, "parent", &ObjectEntry::parent);
        } else if (key == "mask") {
            ok = Field(c, line, w, at, "mask", &ObjectEntry::mask);
        } else if (key == "physics") {
            integer(&entry->usesPhysics);
        } else if (key == "sensor") {
            integer(&entry->sensor);
        } else if (key == "shape") {
            integer(&entry->shape);
        } else if (key == "group") {
            integer(&entry->group);
        } else if (key == "awake") {
            integer(&entry->awake);
        } else if (key == "kinematic") {
            integer(&entry->kinematic);
        } else if (key == "density") {
            real(&entry->density);
        } else if (key == "restitution") {
            real(&entry->restitution);
        } else if (key == "linear_damping") {
            real(&entry->linearDamping);
        } else if (key == "angular_damping") {
            real(&entry->angularDamping);
        } else if (key == "friction") {
            real(&entry->friction);
        } else if (key == "point") {
            // Each point line adds one point, so their order in the source is the order in the
            // list.
            double x = 0, y = 0;
            ok = c.Count(line, 2, 2) && c.Real(line[1], "x", &x) && c.Real(line[2], "y", &y);
            entry->points.emplace_back(static_cast<float>(x), static_cast<float>(y));
        } else if (key == "point_count") {
            // The count is read into a local because the helper writes through an int32_t pointer.
            // It is not compared with the number of point lines.
            int32_t count = 0;
            integer(&count);
            entry->pointCount = count;
        } else if (key == "event" && line.size() >= 2 && !ParseInteger(line[1].text, INT64_MIN, INT64_MAX, &v)) {
            // Reached when the word after `event` is not an integer: `event create CODE` comes
            // here, while `event 0 0 CODE` goes to the next branch. So does a bare `event`, which
            // Count refuses there.
            ok = ParseNamedEvent(c, line, w, entry);
        } else if (key == "event") {
            int64_t type = 0, subtype = 0;
            ok = c.Count(line, 3, 3) && c.Integer(line[1], 0, 255, "the event type", &type) &&
                 c.Integer(line[2], INT32_MIN, INT32_MAX, "the subtype", &subtype);
            if (ok) {
                // Grows the lists as AddEvent does. The type is at most 255, so an object has no
                // more than 256 of them.
                if (entry->events.size() <= static_cast<size_t>(type)) entry->events.resize(static_cast<size_t>(type) + 1);
                entry->events[static_cast<size_t>(type)].push_back(ObjectEvent{static_cast<int32_t>(subtype), line[3].text});
            }
        } else if (key == "event_types") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, 255, "the event type count", &v);
            // Makes lists exist without events in them: `event_types 15` gives an object without
            // events the types 0 to 14, all empty. A later event of a higher type still extends
            // the list.
            if (ok) entry->events.resize(static_cast<size_t>(v));
        } else if (key == "missing_list") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, 255, "the event type", &v);
            if (ok) {
                // The flag is stored at the index of the type, and the vector grows to reach it:
                // `missing_list 3` needs at least 4 entries.
                if (entry->missingLists.size() <= static_cast<size_t>(v)) entry->missingLists.resize(static_cast<size_t>(v) + 1);
                entry->missingLists[static_cast<size_t>(v)] = true;
                // The type also gets a place among the events, so that a flagged type has an entry
                // in both lists even when no event was given for it.
                if (entry->events.size() <= static_cast<size_t>(v)) entry->events.resize(static_cast<size_t>(v) + 1);
            }
        } else {
            return c.Fail(line[0].line, "unknown object field " + key);
        }
        // The object stays in its slot, partly filled, when a line fails; the false result tells
        // the caller not to rely on it.
        if (!ok) return false;
    }
    return true;
}

// Each object section in the source comes to ParseObject through this registration and adds one
// slot.
const SectionRegistration objectsSection("object", ParseObject);

} // namespace

} // namespace packbuilder
