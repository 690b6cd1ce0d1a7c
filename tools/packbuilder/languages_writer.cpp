/*
 * Writes the LANG chunk as one continuous run of three words, the keys and then the languages,
 * with no table of offsets to the languages, so their positions follow from the counts alone.
 */
#include "packbuilder/languages_writer.h"

namespace packbuilder {

uint32_t LanguagesWriter::Tag() const { return TagFromText("LANG"); }

void LanguagesWriter::Write(ChunkOutput& out) {
    out.body.U32(firstWord);
    // An override of 0 is still an override: value_or falls back to the real count only when
    // nothing was set.
    out.body.U32(languageCount.value_or(static_cast<uint32_t>(languages.size())));
    out.body.U32(keyCount.value_or(static_cast<uint32_t>(keys.size())));
    for (const auto& key : keys) out.OptionalText(key);
    for (const LanguageEntry& language : languages) {
        out.OptionalText(language.name);
        out.OptionalText(language.region);
        for (const auto& text : language.texts) out.OptionalText(text);
    }
}

} // namespace packbuilder
