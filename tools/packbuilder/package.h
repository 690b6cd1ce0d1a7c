#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "packbuilder/asset_names.h"
#include "packbuilder/chain_writers.h"
#include "packbuilder/chunk_writer.h"
#include "packbuilder/code_writer.h"
#include "packbuilder/debug_symbols_writer.h"
#include "packbuilder/gen8_writer.h"
#include "packbuilder/languages_writer.h"
#include "packbuilder/objects_writer.h"
#include "packbuilder/options_writer.h"
#include "packbuilder/raw_chunk_writer.h"
#include "packbuilder/scripts_writer.h"
#include "packbuilder/strings_writer.h"
#include "packbuilder/tags_writer.h"

namespace packbuilder {

// Edits made to a built package on purpose, so that the loader's errors can be tested.
struct DamageEdit {
    enum Kind {
        FORM_LENGTH,  // the FORM length field := value
        CHUNK_LENGTH, // the length field of the first chunk tagged `tag` := value
        TRUNCATE,     // the file ends after `value` bytes
        SET_U32,      // u32 := value at `offset` (in the body of chunk `tag`, or in the file when tag is 0)
        SET_U8,       // the same for one byte
        APPEND,       // `bytes` after the end of the file
    } kind;
    uint32_t tag = 0;
    uint64_t offset = 0;
    uint64_t value = 0;
    std::vector<uint8_t> bytes;
};

struct BuildResult {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> debugBytes; // the debug-symbol file, when the package has one
    // The audio-group files "audiogroup%d.dat" beside the package: group index and bytes.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> audioGroupFiles;
    std::string error; // empty when the build succeeded
    std::vector<std::string> warnings;
    PackageLayout layout;

    bool Ok() const { return error.empty(); }
};

// A game package being put together. It starts with a default header (see Gen8Header), an
// empty string table and the options a package of the game's tools carries; chunks are written
// in the order they were added.
class Package {
public:
    Package();

    Gen8Header& Header();
    const Gen8Header& Header() const;
    std::vector<std::string>& Strings(); // listed first in the string table, in this order
    // Added on first use, with the VARI and FUNC chunks that chain the code's variables and
    // functions right after it.
    CodeWriter& Code();
    const CodeWriter* CodeChunk() const; // null when the package has no code
    VariablesWriter* Variables();        // null when the package has no VARI
    // Added on first use, before CODE (the loader reads the scripts before it resolves the
    // function names, which may name scripts).
    ScriptsWriter& Scripts();
    GlobalInitWriter& GlobalInit();      // added on first use
    GameEndWriter& GameEnd();            // added on first use
    // The debug-symbol file built beside the package (BuildResult::debugBytes).
    DebugSymbols& Debug() { return m_debug; }

    // The OPTN chunk every package starts with (after GEN8 and STRG), carrying
    // kPackageOptionFlags, is let go of by the first `optn` section: its own chunk, or none.
    void DropDefaultOptions();

    RawChunkWriter& AddRawChunk(std::string_view tag);
    void AddChunk(std::unique_ptr<ChunkWriter> writer);
    // The first chunk with this tag, or null.
    ChunkWriter* FindChunk(uint32_t tag);
    const ChunkWriter* FindChunk(uint32_t tag) const;
    // Leaves a chunk out of the file. Without a string table, nothing may refer to a text.
    void RemoveChunk(uint32_t tag);
    // Puts the named chunks first, in this order; the rest keep their order after them.
    bool SetChunkOrder(const std::vector<uint32_t>& tags);

    std::vector<DamageEdit>& Damage() { return m_damage; }

    // Asset names the sections used where an index goes, set when the build starts (every
    // section has been read by then, so a name may come before its asset).
    std::vector<PendingAssetName>& PendingNames() { return m_pendingNames; }

    // Functions the program that plays the package registers beside the engine's built-ins (a
    // test program's own), which the build's checks of calls accept.
    std::vector<std::string>& ProgramFunctions() { return m_programFunctions; }
    const std::vector<std::string>& ProgramFunctions() const { return m_programFunctions; }

    BuildResult Build();

private:
    std::vector<std::unique_ptr<ChunkWriter>> m_chunks;
    Gen8Writer* m_header;
    StringsWriter* m_strings;
    ChunkWriter* m_defaultOptions;
    CodeWriter* m_code = nullptr;
    ScriptsWriter* m_scripts = nullptr;
    GlobalInitWriter* m_globalInit = nullptr;
    DebugSymbols m_debug;
    std::vector<std::unique_ptr<ChunkWriter>> m_omitted; // header or strings left out of the file
    std::vector<DamageEdit> m_damage;
    std::vector<std::string> m_programFunctions;
    std::vector<PendingAssetName> m_pendingNames;
};

// Applies damage edits to a built image; false with the reason when one does not fit.
bool ApplyDamage(const std::vector<DamageEdit>& edits, std::vector<uint8_t>* image, std::string* error);

} // namespace packbuilder
