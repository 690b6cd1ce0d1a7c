/*
 * Turns the text source of a package into a Package and builds it. ParseSource splits the text
 * into tokens, gathers them into one section at a time and hands each to the parser registered for
 * its keyword. Parsers read their tokens through SourceContext, which also carries the package
 * being filled and the first error; a recorded error is what stops the loop. Section parsers must
 * be registered before ParseSource runs, which static SectionRegistration objects do. Asset names
 * may be left pending in the package during parsing, to be resolved afterwards.
 */
#include "packbuilder/source.h"

#include <fstream>
#include <sstream>

namespace packbuilder {

namespace {

struct Registered {
    std::string keyword;
    SectionParser parser;
};

// The list is a static inside the function so that it exists on first use: registrations are
// static objects in several source files, whose order of construction the language does not fix.
std::vector<Registered>& Registry() {
    static std::vector<Registered> registry;
    return registry;
}

} // namespace

SectionRegistration::SectionRegistration(const char* keyword, SectionParser parser) {
    Registry().push_back(Registered{keyword, parser});
}

// Later errors are dropped, since they often follow from the first. Returning false lets a caller
// write "return Fail(...)".
bool SourceContext::Fail(int line, const std::string& what) {
    if (m_error.empty()) m_error = m_fileName + ":" + std::to_string(line) + ": " + what;
    return false;
}

bool SourceContext::Integer(const Token& token, int64_t min, int64_t max, const char* what, int64_t* value) {
    if (token.kind == Token::WORD && ParseInteger(token.text, min, max, value)) return true;
    return Fail(token.line, std::string(what) + " must be an integer from " + std::to_string(min) + " to " +
                                std::to_string(max) + ", not " + token.text);
}

// A number reaches set at once, but a name is queued in the package together with set, which then
// runs after the section's parser has returned. Whatever set captures must still be valid by then;
// a reference to a parser's local would not be.
bool SourceContext::IndexOrName(const Token& token, const char* what, std::function<void(int32_t)> set) {
    int64_t v;
    // The range joins signed and unsigned 32-bit values, which the cast folds together by their
    // bits: 4294967295 and -1 both arrive as -1.
    if (token.kind == Token::WORD && ParseInteger(token.text, INT32_MIN, UINT32_MAX, &v)) {
        set(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    const char first = token.text.empty() ? '\0' : token.text[0];
    // A name must begin with a letter or underscore, so a number out of range, such as 5000000000,
    // is reported here and not queued as a name nobody has.
    if (token.kind != Token::WORD || !((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) {
        return Fail(token.line, std::string(what) + " is a number or an asset's name, not " + token.text);
    }
    package.PendingNames().push_back(PendingAssetName{token.text, "line " + std::to_string(token.line), std::move(set)});
    return true;
}

// Negative values keep their bit pattern: -1 becomes 4294967295.
bool SourceContext::U32(const Token& token, const char* what, uint32_t* value) {
    int64_t v;
    if (!Integer(token, INT32_MIN, UINT32_MAX, what, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// An int64_t cannot hold the upper half of the unsigned range, so unsigned is tried first and the
// signed reading covers only -1 and below. -1 is stored as 18446744073709551615.
bool SourceContext::U64(const Token& token, const char* what, uint64_t* value) {
    int64_t v;
    if (token.kind == Token::WORD && ParseUnsigned64(token.text, value)) return true;
    if (token.kind == Token::WORD && ParseInteger(token.text, INT64_MIN, -1, &v)) {
        *value = static_cast<uint64_t>(v);
        return true;
    }
    return Fail(token.line, std::string(what) + " must be a 64-bit integer, not " + token.text);
}

bool SourceContext::Real(const Token& token, const char* what, double* value) {
    if (token.kind == Token::WORD && ParseReal(token.text, value)) return true;
    return Fail(token.line, std::string(what) + " must be a number, not " + token.text);
}

// Only the length is checked, so a quoted text serves as well as a bare word.
bool SourceContext::Tag(const Token& token, uint32_t* tag) {
    if (token.text.size() != 4) return Fail(token.line, "a chunk tag has four characters, not \"" + token.text + "\"");
    *tag = TagFromText(token.text);
    return true;
}

// The token's kind separates the two cases: a bare none clears the text, while a quoted "none" is
// a text with those four letters.
bool SourceContext::OptionalText(const Token& token, const char* what, std::optional<std::string>* text) {
    if (token.kind == Token::STRING) {
        *text = token.text;
        return true;
    }
    if (token.kind == Token::WORD && token.text == "none") {
        text->reset();
        return true;
    }
    return Fail(token.line, std::string(what) + " is a quoted text or none");
}

// The line must hold at least its key, because the key is subtracted from the size. For "size 4"
// with min and max 2 the message is "size takes 2 values, not 1". Parsers call this before they
// index into the line.
bool SourceContext::Count(const std::vector<Token>& line, size_t min, size_t max) {
    size_t values = line.size() - 1;
    if (values >= min && values <= max) return true;
    std::string expected = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    return Fail(line[0].line, line[0].text + " takes " + expected + " value" + (max == 1 ? "" : "s") + ", not " +
                                  std::to_string(values));
}

bool ParseSource(std::string_view text, const std::string& fileName, Package* package, std::string* error) {
    std::vector<Token> tokens;
    if (!Tokenize(text, 1, &tokens, error)) {
        *error = fileName + ":" + error->substr(5); // "line N: what" -> "FILE:N: what"
        return false;
    }
    SourceContext context(*package, fileName);
    size_t i = 0;
    // Each pass consumes one section: j runs ahead over the header and block, and i catches up
    // only once both are complete.
    while (i < tokens.size() && !context.Failed()) {
        SourceSection section;
        const Token& keyword = tokens[i];
        section.line = keyword.line;
        if (keyword.kind != Token::WORD) {
            context.Fail(keyword.line, "expected a section keyword, not " + keyword.text);
            break;
        }
        section.keyword = keyword.text;
        size_t j = i + 1;
        // The header ends with its line, so an opening brace must stand on the keyword's line. One
        // on the next line begins a new pass and is refused as not being a keyword.
        while (j < tokens.size() && tokens[j].line == keyword.line && tokens[j].kind != Token::OPEN) {
            if (tokens[j].kind == Token::CLOSE) {
                context.Fail(tokens[j].line, "} without a block");
                break;
            }
            section.args.push_back(tokens[j++]);
        }
        if (context.Failed()) break;
        if (j < tokens.size() && tokens[j].line == keyword.line && tokens[j].kind == Token::OPEN) {
            const Token& open = tokens[j++];
            std::vector<Token> body;
            // A block left open shows only where the next one opens (blocks do not nest): the
            // error names the line the open one began on.
            const std::string named = section.keyword + (section.args.empty() ? "" : " " + section.args[0].text);
            while (j < tokens.size() && tokens[j].kind != Token::CLOSE) {
                if (tokens[j].kind == Token::OPEN) {
                    context.Fail(open.line, "the block of " + named + " has no closing } before line " +
                                                std::to_string(tokens[j].line) + " opens another (blocks do not nest)");
                    break;
                }
                body.push_back(tokens[j++]);
            }
            if (context.Failed()) break;
            if (j == tokens.size()) {
                context.Fail(open.line, "the block of " + named + " has no closing }");
                break;
            }
            const Token& close = tokens[j++];
            section.hasBlock = true;
            section.lines = SplitLines(body);
            // The token positions are offsets into text, so this slice keeps what stands between
            // the braces exactly as written. It begins right after the opening brace, which is why
            // blockFirstLine is that brace's line.
            section.blockText = std::string(text.substr(open.end, close.begin - open.end));
            section.blockFirstLine = open.line;
            // Without this check, a keyword after the closing brace would start a new section on
            // the same line.
            if (j < tokens.size() && tokens[j].line == close.line) {
                context.Fail(close.line, "a section starts on a line of its own");
                break;
            }
        }
        i = j;
        SectionParser parser = nullptr;
        // The search runs to the end of the list, so the last registration of a keyword wins.
        for (const Registered& r : Registry()) {
            if (r.keyword == section.keyword) parser = r.parser;
        }
        if (parser == nullptr) {
            std::string known;
            for (const Registered& r : Registry()) known += (known.empty() ? "" : ", ") + r.keyword;
            context.Fail(section.line, "unknown section " + section.keyword + " (known: " + known + ")");
            break;
        }
        // The parser's return value is not looked at; only an error recorded through context.Fail
        // ends the loop. A parser that gives up must record one.
        parser(section, context);
    }
    // The breaks above also end here. On failure the package keeps whatever the earlier sections
    // put into it.
    if (context.Failed()) {
        *error = context.Error();
        return false;
    }
    return true;
}

// Errors from ParseSource already begin with the file name, while those from Build do not, so the
// prefix is added to the latter and to the warnings.
BuildResult BuildFromSource(std::string_view text, const std::string& fileName) {
    Package package;
    BuildResult result;
    if (!ParseSource(text, fileName, &package, &result.error)) return result;
    result = package.Build();
    if (!result.error.empty()) result.error = fileName + ": " + result.error;
    for (std::string& warning : result.warnings) warning = fileName + ": " + warning;
    return result;
}

BuildResult BuildFromFile(const std::string& path) {
    // Binary mode keeps the platform from translating line endings, so the text is the file's own
    // bytes.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        BuildResult result;
        result.error = path + ": cannot be read";
        return result;
    }
    std::stringstream text;
    text << file.rdbuf();
    // The path doubles as the file name in messages and as the base from which PathBesideSource
    // resolves relative paths.
    return BuildFromSource(text.str(), path);
}

} // namespace packbuilder
