// The scripts, glob and gmen sections: the SCPT chunk's scripts, the GLOB chunk's global
// initialisation code and the GMEN chunk's game-end code.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Turns each line into one ScriptEntry, in source order. The position in the list is the script's
// number, so an `empty` line still takes a slot: after `a code_a` and `empty`, the next script has
// index 2 in a list that began empty. Code names are only stored here; ScriptsWriter::Write
// resolves them, so an unknown one fails later.
bool ParseScripts(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "scripts takes a block");
    ScriptsWriter& writer = c.package.Scripts();
    for (const std::vector<Token>& line : section.lines) {
        ScriptEntry s;
        // Only the bare word alone on its line makes an empty slot; `empty code_a` is a script
        // named empty.
        if (line.size() == 1 && line[0].kind == Token::WORD && line[0].text == "empty") {
            s.empty = true;
            writer.scripts.push_back(s);
            continue;
        }
        if (line.size() < 2 || line.size() > 3) {
            return c.Fail(line[0].line, "a script is NAME CODE [constructor], NAME source \"TEXT\" or empty");
        }
        // A quoted text or a bare word names the script; none leaves it without a name.
        if (line[0].kind == Token::WORD && line[0].text == "none") {
            s.name.reset();
        } else if (line[0].kind == Token::WORD || line[0].kind == Token::STRING) {
            s.name = line[0].text;
        } else {
            return c.Fail(line[0].line, "a script's name is a word, a quoted text or none");
        }
        // The kind check leaves a quoted "source" free to be the name of a code entry.
        if (line[1].text == "source" && line[1].kind == Token::WORD) {
            if (line.size() != 3 || line[2].kind != Token::STRING) {
                return c.Fail(line[1].line, "source takes a quoted text");
            }
            s.source = line[2].text;
        } else {
            s.code = line[1].text;
            if (line.size() == 3) {
                if (line[2].text != "constructor") return c.Fail(line[2].line, "unexpected " + line[2].text);
                s.constructor = true;
            }
        }
        writer.scripts.push_back(s);
    }
    return true;
}

// Flattens the block into one list: line breaks carry no meaning, while order and duplicates are
// kept. The names are looked up only when the chunk is written.
bool ParseGlob(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "glob takes a block of code entries");
    GlobalInitWriter& writer = c.package.GlobalInit();
    for (const std::vector<Token>& line : section.lines) {
        for (const Token& t : line) {
            if (t.kind != Token::WORD) return c.Fail(t.line, "glob names code entries, not " + t.text);
            writer.codes.push_back(t.text);
        }
    }
    return true;
}

// Reads the block as ParseGlob does, but into the GameEndWriter, whose list keeps the running
// order.
bool ParseGmen(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "gmen takes a block of code entries");
    GameEndWriter& writer = c.package.GameEnd();
    for (const std::vector<Token>& line : section.lines) {
        for (const Token& t : line) {
            if (t.kind != Token::WORD) return c.Fail(t.line, "gmen names code entries, not " + t.text);
            writer.codes.push_back(t.text);
        }
    }
    return true;
}

// These objects tie a section word to its parser while static objects are constructed, so no call
// is needed here. A program linked without this object file would not have the three sections.
const SectionRegistration scriptsRegistration("scripts", ParseScripts);
const SectionRegistration globRegistration("glob", ParseGlob);
const SectionRegistration gmenRegistration("gmen", ParseGmen);

} // namespace

} // namespace packbuilder
