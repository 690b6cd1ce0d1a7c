#pragma once

#include <cstdint>
#include <vector>

// Pointers into the package image that the header scan and the chunk walk keep for the code
// that reads those chunks later. Lists of u32 values are kept as byte pointers: chunk bodies
// need not be aligned (read them with Package_ReadU32). Every count here has been checked
// against its chunk, so list[0 .. count) lies inside the image.
struct PackageData {
    int32_t formatMarker; // 800; 700 when the header chunk is GEN7 or GENL

    // STRG: the offsets of the string records, each checked to hold its text and NUL.
    const uint8_t* stringOffsets;
    uint32_t stringCount;

    // CODE: the table of code-entry offsets, and where the chunk's body lies in the image:
    // every place that the function and variable chains patch must be inside it.
    bool codePresent;
    const uint8_t* codeOffsets;
    uint32_t codeCount;
    uint32_t codeBodyOffset;
    uint32_t codeBodyLength;
    // Set once the header scan has checked every entry, with the layout it checked them in (a
    // package could carry two headers of different versions; the entries are read the way they
    // were checked). Nothing reads an entry of a table that was not checked.
    bool codeChecked;
    bool codeNewLayout;
    // Set once the walk has rewritten and checked the code: a second CODE chunk must not
    // rewrite the same code again.
    bool codeLoaded;

    // VARI: the body, its length in bytes and in u32 words.
    uint8_t* variBody;
    uint32_t variLength;
    uint32_t variWords;

    // GLOB (global initialisation code ids) and GMEN (game-end code ids).
    const uint8_t* globList;
    uint32_t globCount;
    const uint8_t* gmenList;
    uint32_t gmenCount;

    // VARI's counts (see variable_chunk.h).
    int32_t instanceVariableCount;
    int32_t globalVariableCount;
    int32_t localVariableCount;
    // The global slots a game save records (slot i is the global object's member of user variable
    // i): the global count, or up to the highest id the chunk gives a global, when ids are handed
    // out by first use to globals and instance variables alike.
    int32_t globalSlotCount;
    // The built-in variables' ids that entries of instance type global name (`global.score`): such
    // a global is the global object's member of the built-in's id, a variable of the game apart
    // from the built-in, and a game save records it after the user variables' slots. In chunk
    // order, each once.
    std::vector<int32_t> builtinNamedGlobals;
    // TPAG: the texture-page entries, read by the graphics subsystem.
    uint8_t* tpagBody;
    uint32_t tpagLength;
};

extern PackageData g_Package;

void PackageData_Reset();
