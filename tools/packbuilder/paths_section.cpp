// The path sections: one PATH slot each, in order. `path NAME { ... }` writes a path (the name a
// word, a quoted text, or none); `path empty` leaves a slot empty. Lines: `kind K`, `closed C`,
// `precision P`, `point X Y [SPEED]` (speed 100 unless given), `point_count N` (damage).
#include "packbuilder/paths_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Finds the package's PATH writer or adds one, so that the path sections of a package fill one
// list of slots in the order they are read.
PathsWriter& Paths(Package& package) {
    if (auto* writer = dynamic_cast<PathsWriter*>(package.FindChunk(TagFromText("PATH")))) return *writer;
    auto writer = std::make_unique<PathsWriter>();
    // The reference is taken before the move, since `writer` is null afterwards; the object itself
    // stays at the same address.
    PathsWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

// The entry is built in the local `p` and appended at the very end, so a section that fails part
// way adds no slot and does not shift the indexes of the paths after it.
bool ParsePath(const SourceSection& section, SourceContext& c) {
    PathsWriter& writer = Paths(c.package);
    if (section.args.size() != 1) return c.Fail(section.line, "path takes a name (or empty): path NAME { ... }");
    const Token& name = section.args[0];
    PathEntry p;
    // The token's kind is tested too, so a quoted "empty" names a path instead of leaving a slot
    // empty.
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        p.empty = true;
        writer.paths.push_back(p);
        return true;
    }
    if (!section.hasBlock) return c.Fail(section.line, "path takes a block: path NAME { ... }");
    if (name.kind == Token::WORD && name.text == "none")
        p.name.reset();
    else
        p.name = name.text;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        bool ok = true;
        // Stores `v` even when the reading failed; that does no harm, as `p` is then dropped by
        // the `return false` at the end of the loop.
        auto integer = [&](int32_t* field) {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, key.c_str(), &v);
            *field = static_cast<int32_t>(v);
        };
        if (key == "kind") {
            integer(&p.kind);
        } else if (key == "closed") {
            integer(&p.closed);
        } else if (key == "precision") {
            integer(&p.precision);
        } else if (key == "point") {
            double x = 0, y = 0, speed = 100;
            // The key counts in the line's size: `point 10 20` has 3 tokens and keeps speed 100,
            // while `point 10 20 50` has 4 and reads the speed.
            ok = c.Count(line, 2, 3) && c.Real(line[1], "x", &x) && c.Real(line[2], "y", &y) &&
                 (line.size() < 4 || c.Real(line[3], "speed", &speed));
            p.points.push_back(
                PathControlPoint{static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed)});
        } else if (key == "point_count") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, UINT32_MAX, "the point count", &v);
            p.pointCount = static_cast<uint32_t>(v);
        } else {
            return c.Fail(line[0].line, "unknown path field " + key);
        }
        if (!ok) return false;
    }
    writer.paths.push_back(p);
    return true;
}

// Ties the section word `path` to ParsePath.
const SectionRegistration pathsSection("path", ParsePath);

} // namespace

} // namespace packbuilder
