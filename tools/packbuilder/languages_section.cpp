// The lang section: the keys, then one line per language with its name, region and texts.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Appends the values from index `from` to the end of the line. On a bad value the earlier ones
// stay in out, so callers give up the whole result.
bool Texts(SourceContext& c, const std::vector<Token>& line, size_t from, std::vector<std::optional<std::string>>* out) {
    for (size_t i = from; i < line.size(); ++i) {
        std::optional<std::string> text;
        if (!c.OptionalText(line[i], "a text", &text)) return false;
        out->push_back(text);
    }
    return true;
}

bool ParseLanguages(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "lang takes a block: lang { ... }");
    // The writer stays local until every line has parsed, so a failed section adds no LANG chunk
    // to the package.
    auto writer = std::make_unique<LanguagesWriter>();
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        bool ok = true;
        if (key == "keys") {
            // Texts appends, so the keys may be spread over several lines.
            ok = Texts(c, line, 1, &writer->keys);
        } else if (key == "language") {
            LanguageEntry language;
            // The lower limit of 2 guarantees the name and the region at line[1] and line[2]. The
            // texts begin at line[3] and may be missing altogether, which is right when there are
            // no keys.
            ok = c.Count(line, 2, 1u << 20) && c.OptionalText(line[1], "a language's name", &language.name) &&
                 c.OptionalText(line[2], "a language's region", &language.region) && Texts(c, line, 3, &language.texts);
            // The comparison uses the keys read so far, so the keys have to stand above the
            // languages. With 2 keys a language line carries 4 values: name, region and 2 texts.
            if (ok && language.texts.size() != writer->keys.size()) {
                return c.Fail(line[0].line, "a language needs one text per key (" + std::to_string(writer->keys.size()) + ")");
            }
            writer->languages.push_back(language);
        } else if (key == "first_word" || key == "language_count" || key == "key_count") {
            uint32_t v;
            // These numbers change only the words at the head of the chunk. The check of texts
            // against keys and the texts written still follow the real lists.
            ok = c.Count(line, 1, 1) && c.U32(line[1], key.c_str(), &v);
            if (key == "first_word") writer->firstWord = v;
            if (key == "language_count") writer->languageCount = v;
            if (key == "key_count") writer->keyCount = v;
        } else {
            return c.Fail(line[0].line, "unknown lang field " + key);
        }
        if (!ok) return false;
    }
    c.package.AddChunk(std::move(writer));
    return true;
}

const SectionRegistration languagesSection("lang", ParseLanguages);

} // namespace

} // namespace packbuilder
