// The effect sections: one FEDS entry each, in order. `effect NAME { ... }` with `text "TEXT"`
// lines, joined into the description's JSON text.
#include "packbuilder/effects_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

bool ParseEffect(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1 || !section.hasBlock)
        return c.Fail(section.line, "effect takes a name and a block: effect NAME { ... }");
    EffectsWriter& writer = FindOrAddChunk<EffectsWriter>(c.package, "FEDS");
    EffectDescription description{section.args[0].text, {}};
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        if (key != "text") return c.Fail(line[0].line, "unknown effect field " + key);
        if (!c.Count(line, 1, 1)) return false;
        if (line[1].kind != Token::STRING) return c.Fail(line[1].line, "text takes a quoted text");
        description.text += line[1].text;
    }
    writer.descriptions.push_back(std::move(description));
    return true;
}

const SectionRegistration effectsSection("effect", ParseEffect);

} // namespace

} // namespace packbuilder
