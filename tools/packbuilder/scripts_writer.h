#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// SCPT: the scripts, numbered by position (script n is function 100000 + n). Each record is
// {name, code id}: the index of the script's code entry, bit 31 set for a constructor. A package
// without CODE stores the offset of the script's source text in place of the code id. An empty
// slot has the record offset 0.
struct ScriptEntry {
    bool empty = false;                 // a slot without a script
    std::optional<std::string> name;    // absent: name offset 0
    std::string code;                   // a code entry's name, or a number written as it stands
    std::optional<std::string> source;  // the source text instead of a code id
    bool constructor = false;
};

class ScriptsWriter : public ChunkWriter {
public:
    std::vector<ScriptEntry> scripts;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

// GLOB: the global initialisation code, u32 count then the code ids (code entries by name, or
// numbers as they stand).
class GlobalInitWriter : public ChunkWriter {
public:
    std::vector<std::string> codes;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

// GMEN: the game-end code, in running order, in the same form as GLOB.
class GameEndWriter : public ChunkWriter {
public:
    std::vector<std::string> codes;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

// The index of a code entry named `code`, or the number `code` spells; false (with the build
// failed) when it is neither.
bool CodeIdFor(BuildContext& context, const std::string& code, const std::string& who, uint32_t* id);

} // namespace packbuilder
