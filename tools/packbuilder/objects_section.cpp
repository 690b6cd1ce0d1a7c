// The object sections: one OBJT slot each, in order. `object NAME { ... }` writes an object (the
// name a word, a quoted text, or none); `object empty` leaves a slot empty.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

ObjectsWriter& Objects(Package& package) {
    if (auto* writer = dynamic_cast<ObjectsWriter*>(package.FindChunk(TagFromText("OBJT")))) return *writer;
    auto writer = std::make_unique<ObjectsWriter>();
    ObjectsWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

bool ParseObject(const SourceSection& section, SourceContext& c) {
    ObjectsWriter& writer = Objects(c.package);
    if (section.args.size() != 1) return c.Fail(section.line, "object takes a name (or empty): object NAME { ... }");
    const Token& name = section.args[0];
    ObjectEntry o;
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        o.empty = true;
        writer.objects.push_back(o);
        return true;
    }
    if (!section.hasBlock) return c.Fail(section.line, "object takes a block: object NAME { ... }");
    if (name.kind == Token::WORD && name.text == "none")
        o.name.reset();
    else
        o.name = name.text;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        double r = 0;
        bool ok = true;
        auto integer = [&](int32_t* field) {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, key.c_str(), &v);
            *field = static_cast<int32_t>(v);
        };
        auto real = [&](float* field) {
            ok = c.Count(line, 1, 1) && c.Real(line[1], key.c_str(), &r);
            *field = static_cast<float>(r);
        };
        if (key == "sprite") {
            ok = c.Count(line, 1, 1) && c.U32(line[1], "sprite", &o.sprite);
        } else if (key == "visible") {
            integer(&o.visible);
        } else if (key == "managed") {
            integer(&o.managed);
        } else if (key == "solid") {
            integer(&o.solid);
        } else if (key == "depth") {
            integer(&o.depth);
        } else if (key == "persistent") {
            integer(&o.persistent);
        } else if (key == "parent") {
            integer(&o.parent);
        } else if (key == "mask") {
            integer(&o.mask);
        } else if (key == "physics") {
            integer(&o.usesPhysics);
        } else if (key == "sensor") {
            integer(&o.sensor);
        } else if (key == "shape") {
            integer(&o.shape);
        } else if (key == "group") {
            integer(&o.group);
        } else if (key == "awake") {
            integer(&o.awake);
        } else if (key == "kinematic") {
            integer(&o.kinematic);
        } else if (key == "density") {
            real(&o.density);
        } else if (key == "restitution") {
            real(&o.restitution);
        } else if (key == "linear_damping") {
            real(&o.linearDamping);
        } else if (key == "angular_damping") {
            real(&o.angularDamping);
        } else if (key == "friction") {
            real(&o.friction);
        } else if (key == "point") {
            double x = 0, y = 0;
            ok = c.Count(line, 2, 2) && c.Real(line[1], "x", &x) && c.Real(line[2], "y", &y);
            o.points.emplace_back(static_cast<float>(x), static_cast<float>(y));
        } else if (key == "point_count") {
            int32_t count = 0;
            integer(&count);
            o.pointCount = count;
        } else if (key == "event") {
            int64_t type = 0, subtype = 0;
            ok = c.Count(line, 3, 3) && c.Integer(line[1], 0, 255, "the event type", &type) &&
                 c.Integer(line[2], INT32_MIN, INT32_MAX, "the subtype", &subtype);
            if (ok) {
                if (o.events.size() <= static_cast<size_t>(type)) o.events.resize(static_cast<size_t>(type) + 1);
                o.events[static_cast<size_t>(type)].push_back(ObjectEvent{static_cast<int32_t>(subtype), line[3].text});
            }
        } else if (key == "event_types") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, 255, "the event type count", &v);
            if (ok) o.events.resize(static_cast<size_t>(v));
        } else if (key == "missing_list") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, 255, "the event type", &v);
            if (ok) {
                if (o.missingLists.size() <= static_cast<size_t>(v)) o.missingLists.resize(static_cast<size_t>(v) + 1);
                o.missingLists[static_cast<size_t>(v)] = true;
                if (o.events.size() <= static_cast<size_t>(v)) o.events.resize(static_cast<size_t>(v) + 1);
            }
        } else {
            return c.Fail(line[0].line, "unknown object field " + key);
        }
        if (!ok) return false;
    }
    writer.objects.push_back(o);
    return true;
}

const SectionRegistration objectsSection("object", ParseObject);

} // namespace

} // namespace packbuilder
