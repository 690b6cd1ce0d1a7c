// The debug section: the debug-symbol file built beside the package.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Appends the tokens from index `from` on, without clearing `words` first; callers that want a
// fresh list clear it themselves.
bool Words(const std::vector<Token>& line, size_t from, SourceContext& c, std::vector<uint32_t>* words) {
    for (size_t i = from; i < line.size(); ++i) {
        uint32_t w;
        if (!c.U32(line[i], "a word", &w)) return false;
        words->push_back(w);
    }
    return true;
}

bool ParseDebug(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "debug takes a block");
    DebugSymbols& debug = c.package.Debug();
    // Set before the lines are read, so an empty block still asks for the file.
    debug.present = true;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        if (key == "source") {
            if (line.size() != 3 || line[2].kind != Token::STRING) {
                return c.Fail(line[0].line, "source takes a code entry and a quoted text");
            }
            // A second source line for the same entry replaces the first. Whether the entry exists
            // is checked later, in BuildDebugSymbols.
            debug.sources[line[1].text] = line[2].text;
        } else if (key == "record") {
            if (line.size() < 2) return c.Fail(line[0].line, "record takes a code entry and its words");
            std::vector<uint32_t>& words = debug.records[line[1].text];
            // A repeated record line starts over instead of adding to the earlier one. `record
            // NAME` without words leaves an empty record, which still gets its own place in the
            // built file.
            words.clear();
            if (!Words(line, 2, c, &words)) return false;
        } else if (key == "instances") {
            // The count is stored as given and not compared with the words: `instances 3 7 8`
            // keeps count 3 and two words.
            if (line.size() < 2 || !c.U32(line[1], "the instance count", &debug.instanceCount)) {
                return c.Fail(line[0].line, "instances takes a count and its words");
            }
            debug.instanceWords.clear();
            if (!Words(line, 2, c, &debug.instanceWords)) return false;
        } else if (key == "instance_names") {
            // Makes BuildDebugSymbols write names and pass over the `instances` values, whichever
            // line comes first in the block.
            debug.namedInstances = true;
            debug.instanceNames.clear();
            for (size_t i = 1; i < line.size(); ++i) {
                if (line[i].kind == Token::STRING) {
                    debug.instanceNames.emplace_back(line[i].text);
                } else if (line[i].text == "none") {
                    // An unset name keeps its slot, so the names after it keep their index. A
                    // quoted "none" is taken as a name by the test above.
                    debug.instanceNames.emplace_back(std::nullopt);
                } else {
                    return c.Fail(line[i].line, "instance_names takes quoted names or none");
                }
            }
        } else {
            return c.Fail(line[0].line, "unknown debug line " + key + " (source, record, instances, instance_names)");
        }
    }
    return true;
}

const SectionRegistration debugSection("debug", ParseDebug);

} // namespace

} // namespace packbuilder
