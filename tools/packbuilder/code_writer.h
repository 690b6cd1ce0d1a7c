#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packbuilder/assembler.h"
#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// One code entry: its name, its assembly (assembled when the package is built, in the
// numbering its header version uses) and the counts of its entry.
struct CodeEntry {
    std::string name;
    std::string assembly;
    int firstLine = 1; // line of the assembly's first line, for messages
    uint16_t locals = 0;
    uint16_t arguments = 0; // 13 bits
    uint8_t flags = 0;      // 3 bits, stored above the argument count
    // A function nested in another code shares that code's bytecode and starts inside it, at
    // one of its labels or at a byte offset.
    std::string shares;
    std::string startLabel;
    uint32_t startOffset = 0;
    // Writes this length instead of the bytecode's own (for damaged packages).
    std::optional<uint32_t> lengthOverride;
    // Whether the build checks its calls and its stack (code_checks.h); off for packages damaged
    // on purpose.
    bool checked = true;
    // Filled when the package is built: the {offset, position} words of its `.pos` lines.
    std::vector<uint32_t> positions;
};

// CODE: u32 count, the offsets of the entries, then the entries. From header version 15 an
// entry is {name, length, u16 locals, u16 arguments and flags, i32 offset of its bytecode from
// this field, u32 start offset}, with the bytecode after all entries; before 15 it is {name,
// length, bytecode} in the older numbering.
class CodeWriter : public ChunkWriter {
public:
    std::vector<CodeEntry> entries;

    CodeEntry& Add(std::string name, std::string assembly);

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;

private:
    struct Placed;
    // The checks of code_checks.h for every entry that asks for them; false (the build failed)
    // on the first that fails.
    bool Check(BuildContext& context, const std::vector<Placed>& placed, const AssemblerOptions& options) const;
};

// Publishes each entry's anchor in the build context under this key.
std::string CodeEntryAnchorKey(const std::string& name);

} // namespace packbuilder
