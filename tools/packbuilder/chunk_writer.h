#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packbuilder/byte_buffer.h"

namespace packbuilder {

class Package;

// Absolute offsets are only known once every chunk has been written, so chunk writers place
// anchors (named positions) and refer to them; the layout resolves every reference in a
// second pass.
using AnchorId = int;

// Chunk writers run in phases: content first, then the tables that refer to it (which may add
// texts), then the string table, which holds every text any chunk referred to.
enum WritePhase { PHASE_CONTENT = 0, PHASE_REFERENCES = 1, PHASE_STRINGS = 2 };

// A place in the bytecode that names a variable or a function. Its anchor is the instruction
// word; the tables that resolve names at load time chain these occurrences.
struct CodeOccurrence {
    enum Kind { VARIABLE, FUNCTION } kind;
    std::string name;
    int32_t selector; // instance selector of a variable reference
    uint8_t opcode;
    std::string code; // the code entry it stands in
    AnchorId anchor;
};

struct StringEntry {
    std::string text;
    AnchorId textAnchor; // the text's first byte
};

class BuildContext;

// One chunk body being written.
class ChunkOutput {
public:
    explicit ChunkOutput(BuildContext& context) : m_context(context) {}

    ByteBuffer body;

    void Anchor(AnchorId id);                        // defines `id` at the current end
    void AnchorAt(AnchorId id, uint32_t position);   // defines `id` at a body position
    void Offset(AnchorId id, int64_t addend = 0);    // u32: the anchor's offset in the image
    void OffsetAt(uint32_t position, AnchorId id, int64_t addend = 0);
    void RelativeOffset(AnchorId id);                // i32: from this field's own offset
    void Text(std::string_view text);                // u32: offset of a text's bytes in STRG
    void TextAt(uint32_t position, std::string_view text);
    void OptionalText(const std::optional<std::string>& text); // 0 when absent

    BuildContext& Context() { return m_context; }

    struct Fixup {
        uint32_t position;
        AnchorId target;
        int64_t addend;
        bool relative;
    };
    std::vector<Fixup> fixups;
    std::vector<std::pair<AnchorId, uint32_t>> anchors;

private:
    BuildContext& m_context;
};

// State shared by the chunk writers of one build.
class BuildContext {
public:
    explicit BuildContext(const Package& package) : m_package(package) {}

    const Package& Pkg() const { return m_package; }

    AnchorId NewAnchor() { return m_nextAnchor++; }

    // The index of a text in the string table, added on first use.
    uint32_t Intern(std::string_view text);
    const std::vector<StringEntry>& Strings() const { return m_strings; }
    AnchorId TextAnchor(std::string_view text) { return m_strings[Intern(text)].textAnchor; }

    std::vector<CodeOccurrence> occurrences;

    // Named anchors that writers publish for each other (code entries by name, for example).
    std::map<std::string, AnchorId> published;

    // What the build doubts but does not refuse, in the order found.
    std::vector<std::string> warnings;

    // The first error wins; writers stop on it.
    void Fail(std::string message) {
        if (m_error.empty()) m_error = std::move(message);
    }
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    const Package& m_package;
    AnchorId m_nextAnchor = 1;
    std::vector<StringEntry> m_strings;
    std::map<std::string, uint32_t, std::less<>> m_stringIndex;
    std::string m_error;
};

// Where everything landed, for tests and for writers that patch other chunks after layout.
struct PackageLayout {
    std::vector<std::pair<uint32_t, uint32_t>> chunks; // tag, offset of the chunk header
    std::map<AnchorId, uint32_t> anchors;               // image offsets

    uint32_t ChunkOffset(uint32_t tag) const; // first chunk with the tag; 0 when none
    uint32_t AnchorOffset(AnchorId id) const;
};

// Writes one chunk. Each subsystem with a chunk adds a writer (and a text section that fills
// it); the package writes them in file order.
class ChunkWriter {
public:
    virtual ~ChunkWriter() = default;
    virtual uint32_t Tag() const = 0;
    virtual WritePhase Phase() const { return PHASE_CONTENT; }
    // Chunk bodies are padded to whole words, so that every body starts 4-byte aligned, unless
    // the writer asks for its bytes exactly.
    virtual bool Padded() const { return true; }
    virtual void Write(ChunkOutput& out) = 0;
    // Runs once the image is laid out; writers that chain through other chunks patch it here.
    virtual void AfterLayout(BuildContext& /*context*/, const PackageLayout& /*layout*/,
                             std::vector<uint8_t>& /*image*/) {}
};

uint32_t TagFromText(std::string_view text); // four characters
std::string TagToText(uint32_t tag);

} // namespace packbuilder
