#pragma once

#include <cstdint>

// Pointers into the package image that the header scan and the chunk walk keep for the code
// that reads those chunks later. Lists of u32 values are kept as byte pointers: chunk bodies
// need not be aligned (read them with Package_ReadU32). Every count here has been checked
// against its chunk, so list[0 .. count) lies inside the image.
struct PackageData {
    int32_t formatMarker; // 800; 700 when the header chunk is GEN7 or GENL

    // STRG: the offsets of the string records, each checked to hold its text and NUL.
    const uint8_t* stringOffsets;
    uint32_t stringCount;

    // CODE: the table of code-entry offsets.
    bool codePresent;
    const uint8_t* codeOffsets;
    uint32_t codeCount;

    // VARI: the body and its length in u32 words.
    uint8_t* variBody;
    uint32_t variWords;

    // GLOB (global initialisation code ids) and GMEN (game-end code ids).
    const uint8_t* globList;
    uint32_t globCount;
    const uint8_t* gmenList;
    uint32_t gmenCount;

    // TPAG: the texture-page entries, read by the graphics subsystem.
    uint8_t* tpagBody;
    uint32_t tpagLength;
};

extern PackageData g_Package;

void PackageData_Reset();
