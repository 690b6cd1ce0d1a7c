/*
 * Checks sizes, offsets and texts taken from the package against a chunk or the whole image, and
 * reports the first failure as a load error. The checks return false or null after reporting, so a
 * chunk reader can simply stop. A name that cannot be resolved goes further and asks for the
 * process to end.
 */
#include "script/package/package_bounds.h"

#include <cinttypes>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/package/code_table.h"
#include "script/package/load_error.h"
#include "script/package/package_image.h"

bool Chunk_CheckSize(const char* chunk, uint32_t length, uint64_t needed, const char* what) {
    if (needed <= length) return true;
    Game_ReportLoadError("Damaged game package: the %s chunk holds %u bytes, but %s needs %" PRIu64 "\n", chunk,
                         length, what, needed);
    return false;
}

// `offset` counts from the start of the image, not of the chunk. For a body at 1000 with 100
// bytes, offset 1090 with 10 bytes passes and with 11 fails. Each subtraction follows the
// comparison that keeps it from wrapping.
const uint8_t* Chunk_CheckRecord(const char* chunk, const uint8_t* body, uint32_t length, uint64_t offset,
                                 uint64_t bytes, const char* what) {
    const uint64_t start = static_cast<uint64_t>(body - g_PackageImage.base);
    if (offset >= start && offset - start <= length && bytes <= length - (offset - start))
        return g_PackageImage.base + offset;
    Game_ReportLoadError("Damaged game package: the %s chunk's %s (%" PRIu64 " bytes at offset %" PRIu64
                         ") lies outside the chunk (%u bytes at offset %" PRIu64 ")\n",
                         chunk, what, bytes, offset, length, start);
    return nullptr;
}

bool Package_CheckRange(uint64_t offset, uint64_t length, const char* what) {
    uint64_t size = g_PackageImage.size;
    if (offset <= size && length <= size - offset) return true;
    Game_ReportLoadError("Damaged game package: %s (%" PRIu64 " bytes at offset %" PRIu64
                         ") lies outside the package (%" PRIu64 " bytes)\n",
                         what, length, offset, size);
    return false;
}

// Offset 0 succeeds with a null text, so a caller that needs the text must test the pointer as
// well as the result.
bool Package_CheckText(uint32_t offset, const char* what, const char** text) {
    *text = nullptr;
    if (offset == 0) return true;
    if (offset >= g_PackageImage.size) {
        Game_ReportLoadError("Damaged game package: %s points at offset %u, outside the package (%u bytes)\n",
                             what, offset, g_PackageImage.size);
        return false;
    }
    const uint8_t* start = g_PackageImage.base + offset;
    if (std::memchr(start, 0, g_PackageImage.size - offset) == nullptr) {
        Game_ReportLoadError("Damaged game package: %s at offset %u does not end inside the package\n", what,
                             offset);
        return false;
    }
    *text = reinterpret_cast<const char*>(start);
    return true;
}

// `entryBytes` must not be 0. An empty chunk passes; 50 bytes in entries of 20 fail, with 10 left
// over.
bool Package_CheckWholeEntries(const char* chunk, uint32_t length, uint32_t entryBytes) {
    if (length % entryBytes == 0) return true;
    Game_ReportLoadError("Error on load\nDamaged game package: the %s chunk's %u bytes are not whole entries of %u "
                         "bytes\n",
                         chunk, length, entryBytes);
    return false;
}

// A `firstUse` of 0 means no known place of use, and the message then names no caller. The result
// is false when the exit call returns, as it can with a hook installed, so the reader can fail its
// load.
bool Package_FailName(const char* kind, const char* name, uint32_t firstUse) {
    const char* caller = firstUse != 0 ? CODE_EntryNameAt(firstUse) : nullptr;
    try {
        if (caller != nullptr) {
            ReportRuntimeError("Error on load\nUnable to find %s %s\n%s by code entry %s\n", kind,
                               name != nullptr ? name : "", std::strcmp(kind, "function") == 0 ? "called" : "used",
                               caller);
        }
        // Reached when there is no caller to name, since a throw from the report above goes
        // straight to the handler.
        ReportRuntimeError("Error on load\nUnable to find %s %s\n", kind, name != nullptr ? name : "");
    } catch (const CVVTLException& error) {
        Game_ReportLoadError("%s", error.Message());
    }
    Game_ExitAfterLoadError(1);
    return false;
}
