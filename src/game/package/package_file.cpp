/*
 * Reads a package file into one padded block and swaps it in for the loaded package.
 * Package_ReadFile fills only the caller's image, so Package_Load can free the old package after
 * the new one is complete, and a failed read leaves the old one in place. Freeing also resets the
 * chunk pointers and the header, which point into the block.
 */
#include <cstdio>
#include <cstring>

#include "foundation/files/file_system.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "game/package/gen8_header.h"
#include "game/package/package_file.h"
#include "script/package/debug_symbols.h"
#include "script/package/load_error.h"
#include "script/package/package_data.h"

// The image is cleared first and filled only at the end, so every failure leaves it empty.
bool Package_ReadFile(const char* path, PackageImage* image) {
    *image = PackageImage{};
    DebugConsole->Output("Reading File %s\n", path);
    // A folder opens for reading, and seeks to an end no file has: name it for what it is.
    if (DirectoryExists(path)) {
        ErrorConsole->Output("FAILED to load File %s\n", path);
        const size_t length = std::strlen(path);
        // Avoids a doubled slash: both "games" and "games/" give "games/data.win".
        const char* slash = length > 0 && path[length - 1] == '/' ? "" : "/";
        Game_ReportLoadError("%s is a folder, not a game package: name the package file in it, such as %s%sdata.win\n",
                             path, path, slash);
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    // Stays -1 when the open or the seek fails, and ftell also gives -1 on failure, so one test
    // below catches all three.
    long size = -1;
    if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        if (file != nullptr) std::fclose(file);
        ErrorConsole->Output("FAILED to load File %s\n", path);
        return false;
    }
    // The container's length field is 32 bits: nothing larger can be a package.
    if (static_cast<unsigned long>(size) > 0xFFFFFFFFul - 128) {
        std::fclose(file);
        ErrorConsole->Output("FAILED to load File %s\n", path);
        Game_ReportLoadError("The game package %s is too large (%ld bytes)\n", path, size);
        return false;
    }
    // The size limit above leaves room for the padding: the sum is at most 4294967295.
    uint64_t padded = static_cast<uint64_t>(size) + 128;
    // The read fills the file's bytes; only the padding past them needs clearing.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(padded, __FILE__, __LINE__, false));
    // A read that runs up to 128 bytes past the file's end stays in the block and finds zeros.
    std::memset(block + size, 0, 128);
    size_t got = std::fread(block, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (got != static_cast<size_t>(size)) {
        MemoryManager_Free(block);
        ErrorConsole->Output("FAILED to load File %s\n", path);
        return false;
    }
    DebugConsole->Output("Loaded File %s(%d)\n", path, static_cast<int>(size));
    // Only logged: a file with neither tag still loads here, and the container check of the later
    // passes decides.
    if (size >= 4 && (std::memcmp(block, "FORM", 4) == 0 || std::memcmp(block, "MROF", 4) == 0)) {
        DebugConsole->Output("IFF wad found\n");
    }
    *image = PackageImage{block, static_cast<uint32_t>(size), padded, true};
    return true;
}

bool Package_Load(const char* path) {
    PackageImage image;
    if (!Package_ReadFile(path, &image)) return false;
    // Must come before the assignment, since it frees whatever g_PackageImage holds at that
    // moment.
    FreePackageData();
    g_PackageImage = image;
    return true;
}

void FreePackageData() {
    // A block the image does not own is left to its owner; the image is emptied either way, so no
    // freed pointer stays behind.
    if (g_PackageImage.owned) MemoryManager_Free(g_PackageImage.base);
    g_PackageImage = PackageImage{};
    PackageData_Reset();
    GameHeader_Reset();
    DebugSymbols_Free();
}
