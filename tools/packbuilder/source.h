#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "packbuilder/package.h"
#include "packbuilder/tokenizer.h"

namespace packbuilder {

// The text source of a package (README.md documents it) is a list of sections. A section is a
// keyword and its arguments on one line, optionally followed by a block in braces:
//
//   gen8 {
//       version 16
//   }
//   code vtl_Script_main locals=1 {
//       push.i.e 5
//       exit
//   }
//
// Each keyword is parsed by the subsystem that owns what it describes; a subsystem adds its
// keyword with a SectionRegistration next to its chunk writer.
struct SourceSection {
    std::string keyword;
    std::vector<Token> args; // the header line after the keyword (without the brace)
    int line = 0;
    bool hasBlock = false;
    std::vector<std::vector<Token>> lines; // the block's tokens, line by line
    std::string blockText;                 // the block's text as written
    int blockFirstLine = 0;
};

class SourceContext {
public:
    SourceContext(Package& package, std::string fileName) : package(package), m_fileName(std::move(fileName)) {}

    Package& package;

    // Records the first error as "FILE:LINE: what"; returns false.
    bool Fail(int line, const std::string& what);
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& FileName() const { return m_fileName; }

    // Typed readers of a token, which fail with a message naming `what`.
    bool Integer(const Token& token, int64_t min, int64_t max, const char* what, int64_t* value);
    bool U32(const Token& token, const char* what, uint32_t* value);   // also -2^31 .. -1, as bits
    bool U64(const Token& token, const char* what, uint64_t* value);   // also negative, as bits
    bool Real(const Token& token, const char* what, double* value);
    bool Tag(const Token& token, uint32_t* tag);                       // four characters
    // A quoted text, or the word none for an absent one.
    bool OptionalText(const Token& token, const char* what, std::optional<std::string>* text);
    // A number, or the name of an asset whose index `set` receives once every section is read
    // (asset_names.h).
    bool IndexOrName(const Token& token, const char* what, std::function<void(int32_t)> set);
    // The values after a key must number from `min` to `max`.
    bool Count(const std::vector<Token>& line, size_t min, size_t max);

private:
    std::string m_fileName;
    std::string m_error;
};

using SectionParser = bool (*)(const SourceSection& section, SourceContext& context);

// Adds a section keyword. Used as a static object beside the writer it fills.
struct SectionRegistration {
    SectionRegistration(const char* keyword, SectionParser parser);
};

// The package's first chunk with the writer's tag, added when there is none: sections that
// several blocks fill (textures, sprites...) share one chunk.
template <typename Writer>
Writer& FindOrAddChunk(Package& package, const char* tag) {
    if (ChunkWriter* found = package.FindChunk(TagFromText(tag))) return static_cast<Writer&>(*found);
    auto writer = std::make_unique<Writer>();
    Writer& added = *writer;
    package.AddChunk(std::move(writer));
    return added;
}

// Parses a whole source into `package`; false with "FILE:LINE: what" in `error`.
bool ParseSource(std::string_view text, const std::string& fileName, Package* package, std::string* error);

BuildResult BuildFromSource(std::string_view text, const std::string& fileName = "source");
BuildResult BuildFromFile(const std::string& path);

} // namespace packbuilder
