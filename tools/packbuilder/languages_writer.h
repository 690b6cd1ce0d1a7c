#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// LANG: a word the engine does not read, the language count n, the key count m, m key names, then
// per language its name, its region and m texts (text offsets; `none` for 0).
struct LanguageEntry {
    std::optional<std::string> name;
    std::optional<std::string> region;
    std::vector<std::optional<std::string>> texts;
};

class LanguagesWriter : public ChunkWriter {
public:
    uint32_t firstWord = 0;
    std::vector<std::optional<std::string>> keys;
    std::vector<LanguageEntry> languages;
    // Written in place of the real counts when set (for damaged packages).
    std::optional<uint32_t> languageCount;
    std::optional<uint32_t> keyCount;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
