/*
 * Gives stdio-like access to a file held whole in memory. MemFile_Open loads the content or starts
 * an empty one, reads and writes then work on the buffer at a shared position, and MemFile_Close
 * writes the content to the save area if the file was opened for writing. Nothing reaches the disk
 * before that. The position may lie past the end, where reads yield nothing and a write first
 * fills the gap with zeros through GrowTo.
 */
#include "foundation/mem_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/file_access.h"
#include "foundation/file_areas.h"
#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"

struct MemFile {
    // The content is data[0, size); data[size] is always 0, so text conversions stop there.
    uint8_t* data;
    int32_t size;
    int32_t capacity; // bytes allocated, at least size + 1
    int32_t position;
    int32_t usedSize; // what is written back: one past the highest byte read in or written
    bool textMode;
    char* writeBackName;
    bool writeBack;
};

namespace {

// Takes ownership of `data`, which must have room for size + 1 bytes because the terminator is
// stored behind the content. Null gives an empty file with a one-byte buffer.
MemFile* NewMemFile(uint8_t* data, int32_t size) {
    auto* file = new MemFile{};
    if (data == nullptr) {
        data = static_cast<uint8_t*>(MEMORY_ALLOC(1));
        size = 0;
    }
    data[size] = 0;
    file->data = data;
    file->size = size;
    file->capacity = size + 1;
    file->usedSize = size;
    return file;
}

// Grows the content to `size` bytes, the new ones zero.
bool GrowTo(MemFile* file, int64_t size) {
    if (size <= file->size) return true;
    // Leaves room for the terminator: size + 1 must still fit the 32-bit capacity.
    if (size >= INT32_MAX) return false;
    if (size + 1 > file->capacity) {
        // At least doubling keeps many small writes from reallocating each time. Growing from 100
        // bytes (capacity 101) to 110 needs 111 and takes 202.
        int64_t capacity = std::max<int64_t>(size + 1, std::min<int64_t>(static_cast<int64_t>(file->capacity) * 2, INT32_MAX));
        auto* grown = static_cast<uint8_t*>(MEMORY_REALLOC(file->data, static_cast<size_t>(capacity)));
        if (grown == nullptr) return false;
        file->data = grown;
        file->capacity = static_cast<int32_t>(capacity);
    }
    // The extra byte is the new terminator, which has to be set again even when the old capacity
    // sufficed.
    std::memset(file->data + file->size, 0, static_cast<size_t>(size - file->size) + 1);
    file->size = static_cast<int32_t>(size);
    return true;
}

// The save area's copy when there is one, else the bundle's. A name the sandbox refuses is
// reported once, and only when the bundle has nothing either.
uint8_t* LoadForOpen(const char* name, int32_t* size) {
    char savePath[kResolvedPathBytes];
    ResolveSavePathQuietly(savePath, sizeof savePath, name);
    uint8_t* data = LoadFileUtf8(savePath, size);
    if (data == nullptr) data = LoadBundleFile(name, size);
    // The path is not needed any more; this call is made for its report of the refused name.
    if (data == nullptr && savePath[0] == '\0') ResolveSavePath(savePath, sizeof savePath, name);
    return data;
}

} // namespace

// With 'r' alone a missing file gives null, whereas 'a' or '+' turns it into a new empty one. 'w'
// without 'r' or 'a' never loads the old content.
MemFile* MemFile_Open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    bool text = std::strchr(mode, 't') != nullptr;
    bool read = std::strchr(mode, 'r') != nullptr;
    bool write = std::strchr(mode, 'w') != nullptr;
    bool append = std::strchr(mode, 'a') != nullptr;
    bool update = std::strchr(mode, '+') != nullptr;

    MemFile* file = nullptr;
    if (read || append) {
        int32_t size = 0;
        uint8_t* data = LoadForOpen(name, &size);
        if (data != nullptr) {
            file = NewMemFile(data, size);
            // Text reading starts behind a UTF-8 byte order mark. The mark stays in the data, so
            // it is written back with the rest.
            if (text && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) file->position = 3;
        }
    }
    if (write || append || update) {
        // Appending starts at the end of the loaded content, which overrides the position set for
        // a byte order mark.
        if (file == nullptr) file = NewMemFile(nullptr, 0);
        else if (append) file->position = file->size;
        file->usedSize = std::min(std::max(file->usedSize, file->position), file->size);
        file->writeBackName = String_Duplicate(name);
        file->writeBack = true;
    }
    if (file != nullptr) file->textMode = text;
    return file;
}

// False for null or when the write fails. The file is freed in either outcome of the write, so the
// caller must not close it again.
bool MemFile_Close(MemFile* file) {
    if (file == nullptr) return false;
    bool ok = true;
    if (file->writeBack && file->writeBackName != nullptr)
        ok = WriteSaveAreaFile(file->writeBackName, file->data, file->usedSize);
    MemoryManager_Free(file->writeBackName);
    MemoryManager_Free(file->data);
    delete file;
    return ok;
}

int32_t MemFile_Read(void* destination, int32_t elementSize, int32_t count, MemFile* file) {
    if (file == nullptr || destination == nullptr) return 0;
    // Multiplied in 64 bits so that large counts cannot overflow.
    int64_t wanted = static_cast<int64_t>(elementSize) * count;
    int64_t available = static_cast<int64_t>(file->size) - file->position;
    // Counts bytes, not elements, and may stop inside one: ten elements of 4 bytes with 6 bytes
    // left copy 6 and return 6. Past the end the available count is negative and nothing is
    // copied.
    int64_t n = std::min(wanted, available);
    if (n <= 0) return 0;
    std::memcpy(destination, file->data + file->position, static_cast<size_t>(n));
    file->position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

// Returns the bytes written: all of them or 0. `source` must not point into the file's own data,
// since GrowTo may move that buffer before the copy.
int32_t MemFile_Write(const void* source, int32_t elementSize, int32_t count, MemFile* file) {
    if (file == nullptr || source == nullptr) return 0;
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (n <= 0 || !GrowTo(file, static_cast<int64_t>(file->position) + n)) return 0;
    std::memcpy(file->data + file->position, source, static_cast<size_t>(n));
    file->position += static_cast<int32_t>(n);
    file->usedSize = std::min(std::max(file->usedSize, file->position), file->size);
    return static_cast<int32_t>(n);
}

uint8_t MemFile_ReadByte(MemFile* file) {
    if (file == nullptr) return 0xFF;
    if (file->position >= file->size) {
        // Reading at the end still advances the position, up to the limit that keeps it from
        // overflowing. 0xFF is also a valid byte, so MemFile_AtEnd has to be asked before the read
        // to tell the two apart.
        if (file->position < INT32_MAX) ++file->position;
        return 0xFF;
    }
    return file->data[file->position++];
}

int32_t MemFile_ReadReal(MemFile* file, double* value) {
    if (value != nullptr) *value = 0;
    if (file == nullptr) return 0;
    while (file->position < file->size && std::isspace(file->data[file->position])) ++file->position;
    // The white space skipped above stays consumed even when no number follows.
    if (file->position >= file->size) return 0;
    const char* start = reinterpret_cast<const char*>(file->data + file->position);
    char* end = nullptr;
    // The zero behind the content stops the conversion at the end of the buffer. For "  3.5 x" two
    // blanks are skipped, 3 bytes are used and the position becomes 5; the return value leaves out
    // the blanks.
    double number = std::strtod(start, &end);
    auto used = static_cast<int32_t>(end - start);
    if (used > 0 && value != nullptr) *value = number;
    file->position += used;
    return used;
}

int32_t MemFile_Seek(MemFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr) return 0;
    int64_t position = file->position;
    switch (origin) {
    // Only negative offsets are clamped; a position past the end is allowed.
    case 0: position = std::max(offset, 0); break;
    // `position` is 64 bits wide, so the sum cannot overflow before it is clamped.
    case 1: position = std::clamp<int64_t>(position + offset, 0, INT32_MAX); break;
    // Unlike in fseek, the offset counts backwards from the end: size 100 and offset 10 give 90,
    // and a negative offset gives the end itself.
    case 2: position = file->size - std::clamp(offset, 0, file->size); break;
    default: break;
    }
    file->position = static_cast<int32_t>(position);
    return file->position;
}

int32_t MemFile_Tell(const MemFile* file) { return file != nullptr ? file->position : 0; }

bool MemFile_AtEnd(const MemFile* file) { return file == nullptr || file->position >= file->size; }

bool MemFile_AtLineEnd(const MemFile* file) {
    if (MemFile_AtEnd(file)) return true;
    uint8_t c = file->data[file->position];
    return c == '\r' || c == '\n';
}

// Puts '\r' before each '\n' that lacks one and returns the bytes written, the added ones
// included. "a\nb\r\n" has one lone line feed and becomes 6 bytes. Only this text is looked at, so
// a '\n' at its start counts as lone whatever was written before.
int32_t MemFile_WriteTextCRLF(MemFile* file, const char* text) {
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    size_t length = std::strlen(text);
    size_t loneLineFeeds = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++loneLineFeeds;
    }
    // MemFile_Write takes a 32-bit count, so longer text is turned away before the cast.
    if (length + loneLineFeeds > INT32_MAX) return 0;
    if (loneLineFeeds == 0) return MemFile_Write(text, 1, static_cast<int32_t>(length), file);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length + loneLineFeeds));
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) copy[n++] = '\r';
        copy[n++] = text[i];
    }
    int32_t written = MemFile_Write(copy, 1, static_cast<int32_t>(n), file);
    MemoryManager_Free(copy);
    return written;
}

// The pointer holds until a write makes the buffer grow or the file is closed.
const uint8_t* MemFile_Data(const MemFile* file) { return file != nullptr ? file->data : nullptr; }
int32_t MemFile_Size(const MemFile* file) { return file != nullptr ? file->size : 0; }
int32_t MemFile_UsedSize(const MemFile* file) { return file != nullptr ? file->usedSize : 0; }
bool MemFile_IsTextMode(const MemFile* file) { return file != nullptr && file->textMode; }
