// The variables section: settings of the VARI chunk that the code's uses do not give.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

bool ParseVariables(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "variables takes a block");
    c.package.Code(); // VARI comes with the code
    VariablesWriter* writer = c.package.Variables();
    if (writer == nullptr) return c.Fail(section.line, "variables needs the VARI chunk, which was left out");
    for (const std::vector<Token>& line : section.lines) {
        if (line[0].text != "counts") return c.Fail(line[0].line, "unknown variables setting " + line[0].text);
        if (!c.Count(line, 3, 3)) return false;
        std::array<uint32_t, 3> counts;
        for (size_t i = 0; i < 3; ++i) {
            if (!c.U32(line[i + 1], "a count", &counts[i])) return false;
        }
        writer->counts = counts;
    }
    return true;
}

const SectionRegistration variablesSection("variables", ParseVariables);

} // namespace

} // namespace packbuilder
