#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// The chunks that name the functions and variables of the code, each with a chain through its
// uses: every use's operand word holds the distance in bytes to the next use until the loader
// patches it with the run-time number. The code writer records every use
// (BuildContext::occurrences); these writers group them by name in order of first use and, once
// the image is laid out, write the distances into the code. Chains run in code order.

// What the two writers share: they run once the code is written, and keep one entry per name
// with its uses in code order (the anchors of their instructions).
class NameChainWriter : public ChunkWriter {
public:
    WritePhase Phase() const override { return PHASE_REFERENCES; }

protected:
    struct Entry {
        std::string name;
        int32_t instanceType = 0; // VARI's newer layout only
        int32_t compiledId = 0;
        std::vector<AnchorId> uses;
    };
    std::vector<Entry> m_entries;
};

// VARI. Newer layout (header version 15 on): the three counts, then an entry per variable
// {name, instance type, compiled id, uses, first use}. A variable's instance type is its
// selector (self, global, local...), or self for an object, an instance or a selector taken
// from the stack; a built-in variable (selector builtin) has instance type self and the compiled
// id -6; other ids number each instance type's variables in order. The counts default to the
// number of global variables, of the other non-local variables, and the most locals one code
// entry uses. Older layout: an entry per name {name, uses, first use}.
class VariablesWriter : public NameChainWriter {
public:
    std::optional<std::array<uint32_t, 3>> counts; // global, instance, local

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
    void AfterLayout(BuildContext& context, const PackageLayout& layout, std::vector<uint8_t>& image) override;

private:
    bool m_newLayout = true;
};

// FUNC. Newer layout: the count, an entry per function {name, uses, first use's operand word},
// then the code-locals table (each code entry's local variables, in order of first use). Older
// layout: an entry per function {name, uses, first call instruction}.
class FunctionsWriter : public NameChainWriter {
public:
    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
    void AfterLayout(BuildContext& context, const PackageLayout& layout, std::vector<uint8_t>& image) override;
};

} // namespace packbuilder
