// The optn section: the game's options, one per line.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Reads the section into a fresh writer and hands that to the package only after every line has
// parsed, so a failed section adds no chunk.
bool ParseOptions(const SourceSection& section, SourceContext& c) {
    // This comes before the check for none, so "optn none" leaves the package without the default
    // options chunk.
    c.package.DropDefaultOptions();
    if (!section.hasBlock && section.args.size() == 1 && section.args[0].text == "none") return true;
    if (!section.hasBlock || !section.args.empty())
        return c.Fail(section.line, "optn takes a block (optn { ... }) or none");
    // Fields without a line keep the OptionsSource defaults. Without a flags line that is
    // kEngineOptionFlags, which lacks the bit 2 set in the package's default chunk.
    auto writer = std::make_unique<OptionsWriter>();
    OptionsSource& o = writer->options;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        bool ok = true;
        // Count runs first so that line[1] exists when Integer reads it. The field is assigned
        // even after a failure, but the writer is then discarded.
        auto i32 = [&](int32_t* field) {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, key.c_str(), &v);
            *field = static_cast<int32_t>(v);
        };
        if (key == "layout") {
            ok = c.Count(line, 1, 1);
            if (ok && line[1].text != "newer" && line[1].text != "older") {
                return c.Fail(line[1].line, "layout is newer or older, not " + line[1].text);
            }
            o.newerLayout = line[1].text == "newer";
        } else if (key == "layout_number") {
            i32(&o.layoutNumber);
        } else if (key == "flags") {
            ok = c.Count(line, 1, 1) && c.U32(line[1], "flags", &o.flags);
        } else if (key == "window_colour") {
            ok = c.Count(line, 1, 1) && c.U32(line[1], "window_colour", &o.windowColour);
        } else if (key == "value_a") {
            i32(&o.valueA);
        } else if (key == "value_b") {
            i32(&o.valueB);
        } else if (key == "value_c") {
            i32(&o.valueC);
        } else if (key == "value_d") {
            i32(&o.valueD);
        } else if (key == "text") {
            ok = c.Count(line, 1, 1) && c.OptionalText(line[1], "text", &o.text);
        } else if (key == "constant") {
            std::optional<std::string> name, value;
            ok = c.Count(line, 2, 2) && c.OptionalText(line[1], "a constant's name", &name) &&
                 c.OptionalText(line[2], "a constant's value", &value);
            // Each line appends a pair, so repeated names are kept and the order is that of the
            // source.
            o.constants.emplace_back(name, value);
        } else {
            return c.Fail(line[0].line, "unknown optn field " + key);
        }
        if (!ok) return false;
    }
    c.package.AddChunk(std::move(writer));
    return true;
}

// A namespace-scope object: its constructor receives the section word and the parser during static
// initialization.
const SectionRegistration optionsSection("optn", ParseOptions);

} // namespace

} // namespace packbuilder
