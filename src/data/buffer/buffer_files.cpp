/*
 * Saves a range of a buffer to the save area, and loads a file's bytes into a buffer through the
 * shared block copy.
 */
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size) {
    // An empty range still writes a file: an empty one.
    ClampToUsed(&offset, &size);
    return WriteSaveAreaFile(fileName, size > 0 ? data + offset : nullptr, size);
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destinationOffset) {
    if (fileName == nullptr) return false;
    // Buffers read the game's own files, never the network.
    if (std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0) return false;
    int32_t length = 0;
    // A file in the save area takes precedence over a bundled one of the same name.
    uint8_t* bytes = SaveFileExists(fileName) ? LoadSaveAreaFile(fileName, &length) : LoadBundleFile(fileName, &length);
    if (bytes == nullptr) return false;
    if (length > 0) {
        // Growing is allowed here, but the copy grows only grow buffers. The method answers true
        // once the file was read, even an empty one.
        CopyMemoryToBuffer(this, bytes, length, sourceOffset, size, destinationOffset, true, kind == BUFFER_WRAP, false);
    }
    MemoryManager_Free(bytes);
    return true;
}
