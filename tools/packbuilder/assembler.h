#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// A variable or function named in the code, at the byte offset of its instruction word.
struct CodeReference {
    CodeOccurrence::Kind kind;
    std::string name;
    int32_t selector;
    uint8_t opcode;
    uint32_t at;
    int32_t arguments = -1; // a call's argument count
    int line = 0;           // the source line of its instruction
};

struct AssembledCode {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> labels; // byte offsets
    std::vector<CodeReference> references;
    // Each instruction's byte offset and source line, in bytecode order.
    std::vector<std::pair<uint32_t, int>> lines;
    // `.pos N` lines: {the byte offset of the next instruction, N}, for the code's debug record.
    std::vector<uint32_t> positions;

    // The source line of the instruction at a byte offset (0 when none starts there).
    int LineAt(uint32_t offset) const;
};

struct AssemblerOptions {
    // Packages below header version 15 number their opcodes the older way.
    bool olderNumbering = false;
    // Gives the string-table index of a text ("push.s" with a quoted text). Without it, string
    // pushes take indexes only.
    std::function<uint32_t(std::string_view)> internString;
    // Gives the number a name stands for (an asset's index, a key code), so that a numeric push
    // may name it: "push.i rm_level". Without it, pushes take numbers only.
    std::function<bool(const std::string&, int64_t*)> resolveName;
    // Why a word in place of a number is no name it knows, when it can say more than that the word
    // is no number ("unknown key name vk_rigth (did you mean vk_right?)"); empty otherwise.
    std::function<std::string(const std::string&)> explainName;
};

// Assembles code written in the engine's own mnemonics (see README.md). On failure returns
// false with "line N: what" in `error`.
bool Assemble(std::string_view text, int firstLine, const AssemblerOptions& options, AssembledCode* out,
              std::string* error);

// The older numbering's form of a current instruction word; false (with the reason) for
// instructions that the older numbering cannot express.
bool ToOlderNumbering(uint32_t word, uint32_t* older, std::string* why);

} // namespace packbuilder
