#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace packbuilder {

class CodeWriter;

// The debug-symbol file that sits beside a package (its name with the extension ".cvdebug"),
// in the package's container: DBGI (a debug record per code entry), SCPT (the source text per
// code entry) and INST (a count and raw words, for the debugger). Code entries are named; every
// offset counts from the first byte of this file.
struct DebugSymbols {
    bool present = false;
    std::map<std::string, std::string> sources;           // code entry -> source text
    std::map<std::string, std::vector<uint32_t>> records; // code entry -> debug record words
    uint32_t instanceCount = 0;
    std::vector<uint32_t> instanceWords;
    // `instance_names`: the INST chunk as the engine reads it, one offset per name (from the start
    // of the file) of the name's NUL-terminated text, written after the offsets; an unset name
    // (`none`) is offset 0. Replaces `instances` when given.
    std::vector<std::optional<std::string>> instanceNames;
    bool namedInstances = false;
};

// Builds the file for a package whose code entries `code` lists (null: none). False with the
// reason when a name is not a code entry.
bool BuildDebugSymbols(const DebugSymbols& symbols, const CodeWriter* code, std::vector<uint8_t>* file,
                       std::string* error);

} // namespace packbuilder
