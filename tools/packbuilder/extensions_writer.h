#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// EXTN: the package count and the offsets of the package records (0 for an empty slot). A package
// record is {internal name, name, auxiliary text, file list, option list}; a list is a count and
// the offsets of its records (0 for an entry left at its defaults). A file record is {file name,
// finalisation name, initialisation name, kind, function count, function offsets}; a function
// record {name, id, kind, return type, external name, argument count, argument types}; an option
// record {name, value, type}. Texts are offsets of STRG texts, 0 when absent.
struct ExtensionFunctionEntry {
    bool empty = false; // a zero offset in the file's list
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t kind = 11;
    int32_t returnType = 2;
    std::optional<std::string> externalName;
    std::optional<int32_t> argumentCount; // the number of types when not given
    std::vector<int32_t> argumentTypes;
};

struct ExtensionFileEntry {
    bool empty = false;
    std::optional<std::string> fileName;
    std::optional<std::string> finalFunction;
    std::optional<std::string> initFunction;
    int32_t kind = 1;
    std::optional<uint32_t> functionCount; // written in place of the real count (damaged packages)
    std::vector<ExtensionFunctionEntry> functions;
};

struct ExtensionOptionEntry {
    bool empty = false;
    std::optional<std::string> name;
    std::optional<std::string> value;
    int32_t type = 2;
};

struct ExtensionPackageEntry {
    bool empty = false; // a zero record offset
    std::optional<std::string> internalName;
    std::optional<std::string> name;
    std::optional<std::string> auxiliary;
    std::vector<ExtensionFileEntry> files;
    std::vector<ExtensionOptionEntry> options;
};

class ExtensionsWriter : public ChunkWriter {
public:
    std::vector<ExtensionPackageEntry> packages;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
