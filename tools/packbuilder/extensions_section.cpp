// The extension section: one package slot of the EXTN chunk, named by the section's argument
// (none for an empty slot). Its lines are the package's texts, its files (each followed by its
// functions) and its options.
#include "packbuilder/extensions_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Takes the signed and the unsigned 32-bit range, so a value can be written either way: -1 and
// 4294967295 both store -1. On failure `out` is left as it was.
bool Int(SourceContext& c, const Token& token, const char* what, int32_t* out) {
    int64_t v;
    if (!c.Integer(token, INT32_MIN, UINT32_MAX, what, &v)) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Only the bare word counts; a quoted "none" remains an ordinary text.
bool IsNone(const Token& token) { return token.kind == Token::WORD && token.text == "none"; }

// file NAME [init T] [final T] [kind N] [functions N], or file none.
bool ParseFile(SourceContext& c, const std::vector<Token>& line, ExtensionFileEntry* file) {
    // Nine values are the name and four key-value pairs, one for each known field.
    if (!c.Count(line, 1, 9)) return false;
    if (IsNone(line[1])) {
        if (line.size() != 2) return c.Fail(line[1].line, "an empty file entry has no fields");
        file->empty = true;
        return true;
    }
    if (!c.OptionalText(line[1], "the file name", &file->fileName)) return false;
    // Fields come in pairs and in any order; a repeated field overwrites the earlier value.
    for (size_t i = 2; i < line.size(); i += 2) {
        // `file a init` has three tokens, so at i = 2 there is no token 3 to read.
        if (i + 1 >= line.size()) return c.Fail(line[i].line, "file field " + line[i].text + " needs a value");
        const std::string& key = line[i].text;
        bool ok;
        if (key == "init") {
            ok = c.OptionalText(line[i + 1], "the initialisation name", &file->initFunction);
        } else if (key == "final") {
            ok = c.OptionalText(line[i + 1], "the finalisation name", &file->finalFunction);
        } else if (key == "kind") {
            ok = Int(c, line[i + 1], "the file kind", &file->kind);
        } else if (key == "functions") {
            // Sets only the number WriteFile writes. The entries themselves come from the function
            // lines that follow.
            uint32_t count;
            ok = c.U32(line[i + 1], "the function count", &count);
            file->functionCount = count;
        } else {
            return c.Fail(line[i].line, "unknown file field " + key);
        }
        if (!ok) return false;
    }
    return true;
}

// function NAME [id N] [external T] [kind N] [returns N] [count N] [args T...], or function none.
bool ParseFunction(SourceContext& c, const std::vector<Token>& line, ExtensionFunctionEntry* function) {
    // The limit covers everything after the key: with a name and `args`, 62 argument types fit.
    if (!c.Count(line, 1, 64)) return false;
    if (IsNone(line[1])) {
        if (line.size() != 2) return c.Fail(line[1].line, "an empty function entry has no fields");
        function->empty = true;
        return true;
    }
    if (!c.OptionalText(line[1], "the function name", &function->name)) return false;
    // The external name defaults to the function's own. This must come before the fields are read,
    // or it would undo an `external` field.
    function->externalName = function->name;
    for (size_t i = 2; i < line.size(); i += 2) {
        const std::string& key = line[i].text;
        // Handled before the check for a missing value, so `args` may end the line with no types.
        // It takes the rest of the line and must come last: in `function f id 3 args 2 2`, the
        // pair at 2 sets the id and the types start at token 5.
        if (key == "args") {
            for (size_t a = i + 1; a < line.size(); ++a) {
                int32_t type;
                if (!Int(c, line[a], "an argument type", &type)) return false;
                function->argumentTypes.push_back(type);
            }
            return true;
        }
        if (i + 1 >= line.size()) return c.Fail(line[i].line, "function field " + key + " needs a value");
        bool ok;
        // Starts at 0 because the fields below are assigned before `ok` is tested.
        int32_t value = 0;
        if (key == "external") {
            ok = c.OptionalText(line[i + 1], "the external name", &function->externalName);
        } else if (key == "id" || key == "kind" || key == "returns" || key == "count") {
            ok = Int(c, line[i + 1], key.c_str(), &value);
            if (key == "id") function->id = value;
            if (key == "kind") function->kind = value;
            if (key == "returns") function->returnType = value;
            // Replaces the number written for the arguments and leaves the list of types alone.
            if (key == "count") function->argumentCount = value;
        } else {
            return c.Fail(line[i].line, "unknown function field " + key);
        }
        if (!ok) return false;
    }
    return true;
}

// option NAME VALUE TYPE, or option none.
bool ParseOption(SourceContext& c, const std::vector<Token>& line, ExtensionOptionEntry* option) {
    // Tested before the count check, which demands three values and would reject `option none`.
    if (line.size() == 2 && IsNone(line[1])) {
        option->empty = true;
        return true;
    }
    return c.Count(line, 3, 3) && c.OptionalText(line[1], "the option name", &option->name) &&
           c.OptionalText(line[2], "the option value", &option->value) && Int(c, line[3], "the option type", &option->type);
}

// Lines depend on their order: a function goes to the most recent file line, so the package entry
// itself carries the state between calls.
bool ParseLine(SourceContext& c, const std::vector<Token>& line, ExtensionPackageEntry* package) {
    const std::string& key = line[0].text;
    if (key == "internal") return c.Count(line, 1, 1) && c.OptionalText(line[1], "the internal name", &package->internalName);
    if (key == "auxiliary") return c.Count(line, 1, 1) && c.OptionalText(line[1], "the auxiliary text", &package->auxiliary);
    if (key == "file") {
        package->files.emplace_back();
        // The entry is filled in place. If parsing fails halfway, ParseExtension drops the whole
        // package, so the partial entry never reaches the writer.
        return ParseFile(c, line, &package->files.back());
    }
    if (key == "function") {
        // An empty file entry is refused too, since it is written as a zero offset and has no
        // record to hold functions.
        if (package->files.empty() || package->files.back().empty)
            return c.Fail(line[0].line, "a function belongs to the file line above it");
        package->files.back().functions.emplace_back();
        return ParseFunction(c, line, &package->files.back().functions.back());
    }
    if (key == "option") {
        package->options.emplace_back();
        // Options belong to the package, not to a file, so they may stand anywhere among the file
        // and function lines.
        return ParseOption(c, line, &package->options.back());
    }
    return c.Fail(line[0].line, "unknown extension field " + key);
}

bool ParseExtension(const SourceSection& section, SourceContext& c) {
    if (section.args.size() != 1) return c.Fail(section.line, "extension takes a name: extension NAME { ... }");
    // All extension sections share one writer, so the package slots follow the order of the
    // sections in the source.
    auto& writer = FindOrAddChunk<ExtensionsWriter>(c.package, "EXTN");
    ExtensionPackageEntry package;
    if (IsNone(section.args[0])) {
        // `extension none` may carry a block as long as the block has no lines.
        if (section.hasBlock && !section.lines.empty()) return c.Fail(section.line, "an empty package slot has no fields");
        package.empty = true;
    } else {
        if (!c.OptionalText(section.args[0], "the package name", &package.name)) return false;
        package.internalName = package.name;
        // The internal name was set to the package name beforehand, so an `internal` line read
        // here replaces that default.
        for (const std::vector<Token>& line : section.lines)
            if (!ParseLine(c, line, &package)) return false;
    }
    // Reached only when every line parsed, so the writer receives complete packages.
    writer.packages.push_back(std::move(package));
    return true;
}

const SectionRegistration extensionsSection("extension", ParseExtension);

} // namespace

} // namespace packbuilder
