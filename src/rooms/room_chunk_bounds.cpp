/*
 * Checks that a span, a counted list or a text fits before the caller reads it; HoldsList builds
 * on Holds, which reports what does not fit.
 */
#include "rooms/room_chunk_bounds.h"

#include <cinttypes>
#include <cstdio>

#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

bool RoomChunkBounds::Holds(uint64_t offset, uint64_t size, const char* field) const {
    // Subtracting from `end` avoids the overflow that `offset + size` could have: with end 200 and
    // offset 190, size 10 fits and 11 does not.
    if (offset >= start && offset <= end && size <= end - offset) return true;
    Game_ReportLoadError("Damaged game package: the ROOM chunk does not hold %s of room %d (%" PRIu64
                         " bytes at offset %" PRIu64 "; the chunk runs from %" PRIu64 " to %" PRIu64 ")\n",
                         field, room, size, offset, start, end);
    return false;
}

bool RoomChunkBounds::HoldsList(uint32_t offset, uint32_t entryBytes, const char* field, uint32_t* count) const {
    *count = 0;
    if (!Holds(offset, 4, field)) return false;
    const uint32_t n = Package_ReadU32(g_PackageImage.base + offset);
    // The product is taken in 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits
    // and pass.
    if (!Holds(offset, 4 + static_cast<uint64_t>(n) * entryBytes, field)) return false;
    *count = n;
    return true;
}

bool RoomChunkBounds::Text(uint32_t offset, const char* field, const char** text) const {
    char what[160];
    std::snprintf(what, sizeof what, "%s of room %d in the ROOM chunk", field, room);
    return Package_CheckText(offset, what, text);
}
