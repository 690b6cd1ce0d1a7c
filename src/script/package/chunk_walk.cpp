/*
 * Checks the framing of a whole package in one pass, then steps through its chunks one call at a
 * time. Both walks start at offset 8, behind the FORM header, and advance by 8 header bytes plus
 * the body length. The stepping function repeats the bounds tests, so a bad length ends its walk
 * instead of leading outside the image.
 */
#include "script/package/chunk_walk.h"

#include <cstring>

#include "script/package/chunk_tag.h"
#include "script/package/load_error.h"
#include "script/package/package_bytes.h"

bool Package_CheckContainer(const uint8_t* image, uint32_t size) {
    // Any other file named as the package (a text, an image) says what it is rather than a length
    // its letters happen to spell.
    if (image != nullptr && size >= 4 && std::memcmp(image, "FORM", 4) != 0 && std::memcmp(image, "MROF", 4) != 0) {
        Game_ReportLoadError("Not a game package: the file does not start with \"FORM\"\n");
        return false;
    }
    if (image == nullptr || size < 8) {
        Game_ReportLoadError("Damaged game package: %u bytes are too few for a package\n", image ? size : 0);
        return false;
    }
    uint32_t formLength = Package_ReadU32(image + 4);
    // The length excludes the 8-byte header itself: a 100-byte file must say 92.
    if (formLength != size - 8) {
        Game_ReportLoadError("Damaged game package: its FORM length %u does not match the file, which has %u bytes "
                             "after the FORM header\n",
                             formLength, size - 8);
        return false;
    }
    for (uint32_t at = 8; at < size;) {
        if (size - at < 8) {
            Game_ReportLoadError("Damaged game package: %u stray bytes at offset %u are too few for a chunk "
                                 "header\n",
                                 size - at, at);
            return false;
        }
        uint32_t length = Package_ReadU32(image + at + 4);
        // Subtracting keeps the test from wrapping. At offset 8, a length of 0xFFFFFFF8 would make
        // the 32-bit sum at + 8 + length come back to 8, and the walk would not end.
        if (length > size - at - 8) {
            Game_ReportLoadError("Damaged game package: the %s chunk at offset %u claims %u bytes, but only %u "
                                 "remain in the file\n",
                                 ChunkTag_Text(Package_ReadU32(image + at)).text, at, length, size - at - 8);
            return false;
        }
        at += 8 + length;
    }
    return true;
}

bool Package_NextChunk(uint8_t* image, uint32_t size, uint32_t* offset, PackageChunk* chunk) {
    uint32_t at = *offset;
    // The first test must come first, as `size - at` would wrap for an offset past the end.
    if (at >= size || size - at < 8) return false;
    uint32_t length = Package_ReadU32(image + at + 4);
    if (length > size - at - 8) return false;
    *chunk = PackageChunk{Package_ReadU32(image + at), at, image + at + 8, length};
    *offset = at + 8 + length;
    return true;
}
