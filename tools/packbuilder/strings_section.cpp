// The strings section: texts that take the first indexes of the string table, in order.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

bool ParseStrings(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) {
        return c.Fail(section.line, "strings takes a block of quoted texts");
    }
    for (const std::vector<Token>& line : section.lines) {
        for (const Token& t : line) {
            if (t.kind != Token::STRING) return c.Fail(t.line, "strings holds quoted texts, not " + t.text);
            c.package.Strings().push_back(t.text);
        }
    }
    return true;
}

const SectionRegistration stringsSection("strings", ParseStrings);

} // namespace

} // namespace packbuilder
