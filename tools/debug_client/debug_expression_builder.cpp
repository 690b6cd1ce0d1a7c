/*
 * Assembles an expression and writes it in the layout the engine reads: a name, the code, then the
 * variable, function and string sites the engine fills in. Each site is a byte offset into the
 * code, found from the assembler's references and line table. `CompileExpression` is the same path
 * with a patch that changes nothing.
 */
#include "debug_client/debug_expression_builder.h"

#include <map>

#include "debug_client/debug_client.h"
#include "packbuilder/assembler.h"

namespace debugclient {

bool CompileExpressionWith(const ExpressionSource& source, const ExpressionPatch& patch, std::vector<uint8_t>* bytes,
                           std::string* error) {
    packbuilder::AssembledCode code;
    if (!packbuilder::Assemble(source.code, 1, packbuilder::AssemblerOptions{}, &code, error)) return false;
    // Sites grouped by name, in the order the names first appear.
    std::vector<std::string> order[2];
    // Index 0 holds variables and index 1 functions. The map alone would give names
    // alphabetically, so `order` keeps their first appearance.
    std::map<std::string, std::vector<uint32_t>> sites[2];
    for (const packbuilder::CodeReference& reference : code.references) {
        const int family = reference.kind == packbuilder::CodeOccurrence::VARIABLE ? 0 : 1;
        if (sites[family].find(reference.name) == sites[family].end()) order[family].push_back(reference.name);
        uint32_t at = reference.at;
        if (family == 0) at += patch.variableSiteOffset;
        // A call at offset 12 is written as 12 for a condition and as 16, its operand, for a
        // watch.
        if (family == 1 && !source.condition) at += 4;
        sites[family][reference.name].push_back(at);
    }
    bytes->clear();
    PutText(*bytes, "watch");
    PutU32(*bytes, static_cast<uint32_t>(code.bytes.size()));
    bytes->insert(bytes->end(), code.bytes.begin(), code.bytes.end());
    PutU32(*bytes, static_cast<uint32_t>(order[0].size()));
    for (const std::string& name : order[0]) {
        PutText(*bytes, name);
        PutU32(*bytes, static_cast<uint32_t>(sites[0][name].size()));
        for (const uint32_t at : sites[0][name]) {
            PutU32(*bytes, 0); // the kind: any user or built-in name
            PutU32(*bytes, at);
        }
    }
    PutU32(*bytes, static_cast<uint32_t>(order[1].size()));
    for (const std::string& name : order[1]) {
        PutText(*bytes, name);
        PutU32(*bytes, static_cast<uint32_t>(sites[1][name].size()));
        for (const uint32_t at : sites[1][name]) PutU32(*bytes, at);
    }
    PutU32(*bytes, static_cast<uint32_t>(source.strings.size()));
    for (const std::string& text : source.strings) PutText(*bytes, text);
    // Every push of the expression's own strings is a site whose word the engine writes.
    std::vector<uint32_t> stringSites;
    for (const auto& [at, line] : code.lines) {
        const uint32_t word = GetU32(code.bytes, at);
        // Recognises a string push by its first word; for one at offset 8 the site is 12, the word
        // behind it.
        if ((word >> 24) == 0xC0 && ((word >> 16) & 0xF) == 7) stringSites.push_back(at + 4);
    }
    // Repeats one offset as often as asked; the default patch adds none.
    for (uint32_t i = 0; i < patch.stringSites; ++i) stringSites.push_back(patch.stringSiteOffset);
    PutU32(*bytes, static_cast<uint32_t>(stringSites.size()));
    for (const uint32_t at : stringSites) PutU32(*bytes, at);
    return true;
}

bool CompileExpression(const ExpressionSource& source, std::vector<uint8_t>* bytes, std::string* error) {
    return CompileExpressionWith(source, ExpressionPatch{}, bytes, error);
}

} // namespace debugclient
