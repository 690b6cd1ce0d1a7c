// The code section: one code entry, its settings on the header line and its assembly in the
// block.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// The entry is built up locally and joins the package only at the end, so a section that fails
// adds no code entry.
bool ParseCode(const SourceSection& section, SourceContext& c) {
    if (section.args.empty() || !section.hasBlock) {
        return c.Fail(section.line, "code takes a name and a block: code NAME [setting=value ...] { ... }");
    }
    CodeEntry entry;
    entry.name = section.args[0].text;
    for (size_t i = 1; i < section.args.size(); ++i) {
        const Token& t = section.args[i];
        // Only the first equals sign splits the word, so a value may contain further ones.
        size_t eq = t.text.find('=');
        if (t.kind != Token::WORD || eq == std::string::npos) {
            return c.Fail(t.line, "expected setting=value, not " + t.text);
        }
        std::string key = t.text.substr(0, eq);
        // Copying the token keeps its line number, so an error about the value still points to the
        // source line.
        Token value = t;
        value.text = t.text.substr(eq + 1);
        int64_t v;
        if (key == "locals") {
            if (!c.Integer(value, 0, 0xFFFF, "locals", &v)) return false;
            entry.locals = static_cast<uint16_t>(v);
        } else if (key == "arguments") {
            // The limit is 13 bits because the newer layout packs this count into one 16-bit word
            // with the three flag bits.
            if (!c.Integer(value, 0, 0x1FFF, "arguments", &v)) return false;
            entry.arguments = static_cast<uint16_t>(v);
        } else if (key == "flags") {
            if (!c.Integer(value, 0, 7, "flags", &v)) return false;
            entry.flags = static_cast<uint8_t>(v);
        } else if (key == "shares") {
            entry.shares = value.text;
        } else if (key == "start") {
            // A value that reads as a number is a byte offset; other text is kept as a label,
            // which can only be looked up once the bytecode it stands in has been assembled.
            if (ParseInteger(value.text, 0, UINT32_MAX, &v)) {
                entry.startOffset = static_cast<uint32_t>(v);
            } else {
                entry.startLabel = value.text;
            }
        } else if (key == "checks") {
            if (value.text != "on" && value.text != "off") return c.Fail(t.line, "checks is on or off, not " + value.text);
            entry.checked = value.text == "on";
        } else if (key == "length") {
            uint32_t length;
            if (!c.U32(value, "length", &length)) return false;
            // This replaces only the length written in the entry's record; the bytecode keeps its
            // real size.
            entry.lengthOverride = length;
        } else {
            return c.Fail(t.line, "unknown code setting " + key);
        }
    }
    // This waits until all settings are read, since they may come in any order.
    if (!entry.shares.empty() && !section.lines.empty()) {
        return c.Fail(section.line, "code " + entry.name + " shares the bytecode of " + entry.shares +
                                        ", so its block stays empty");
    }
    // The block is kept as text and assembled when the chunk is written, so its first line number
    // goes along for errors found then.
    entry.assembly = section.blockText;
    entry.firstLine = section.blockFirstLine;
    c.package.Code().entries.push_back(std::move(entry));
    return true;
}

// builtins NAME...: functions the program that plays the package registers itself.
bool ParseProgramFunctions(const SourceSection& section, SourceContext& c) {
    if (section.hasBlock || section.args.empty()) return c.Fail(section.line, "builtins takes names: builtins test_record");
    for (const Token& t : section.args) c.package.ProgramFunctions().push_back(t.text);
    return true;
}

const SectionRegistration codeSection("code", ParseCode);
const SectionRegistration programFunctionsSection("builtins", ParseProgramFunctions);

} // namespace

} // namespace packbuilder
