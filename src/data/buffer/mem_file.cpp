/*
 * Provides fopen-like handles over content held in memory. Opening loads a file or copies given
 * bytes into a growable buffer, or starts an empty one; reads, writes and seeks then share that
 * buffer's position, and its used size marks where the content ends. Writes pass through one
 * growth step that keeps a zero byte after the content, which number parsing relies on. Closing
 * saves the content if the mode asked for it and frees the handle, while discarding clears that
 * request first.
 */
#include "data/buffer/mem_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/buffer/buffer.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"

// The bytes live in a grow buffer of alignment 1. Its used size is the content's length and its
// position the file's; its size is the room grown so far, always past the content, and every byte
// from the content's end to the size is zero, so text conversions stop at the content's end.
struct MemFile {
    Buffer_Standard* buffer;
    // Only recorded for callers to ask about; no transfer here changes its bytes because of it.
    bool textMode;
    // Owned copy of the name given at opening; null for a read-only handle.
    char* writeBackName;
    bool writeBack;
};

namespace {

// A loaded block keeps the NUL that loading put after it, just past the buffer's size.
MemFile* NewMemFile(uint8_t* data, int32_t size) {
    auto* file = new MemFile{};
    if (data == nullptr) {
        file->buffer = new Buffer_Standard(16, BUFFER_GROW, 1);
    } else {
        file->buffer = new Buffer_Standard(data, size, BUFFER_GROW, 1, true);
        // Readers stop at the used size, not at the size, so loaded content has to be declared
        // here.
        file->buffer->usedSize = size;
    }
    return file;
}

// Room for `end` bytes of content and the zero after them, doubling as it grows so that a
// byte-at-a-time writer copies the content only a logarithmic number of times.
bool MakeRoom(MemFile* file, int64_t end) {
    IBuffer* buffer = file->buffer;
    if (end >= INT32_MAX - 1) return false;
    // Strictly less, so that a zero byte still fits after the content: with size 16, an end of 15
    // fits but an end of 16 grows the buffer to 32.
    if (end < buffer->size) return true;
    int64_t grown = std::max<int64_t>(int64_t{buffer->size} * 2, 16);
    while (grown <= end) grown *= 2;
    grown = std::min<int64_t>(grown, INT32_MAX - 2);
    int32_t position = buffer->position;
    if (!buffer->ResizeTo(grown)) return false;
    buffer->position = position; // a resize that drops the position back is not a file's seek
    return true;
}

// The save area's copy when there is one, else the bundle's. A name the sandbox refuses is
// reported once, and only when the bundle has nothing either.
uint8_t* LoadForOpen(const char* name, int32_t* size) {
    char savePath[kResolvedPathBytes];
    ResolveSavePathQuietly(savePath, sizeof savePath, name);
    uint8_t* data = LoadFileUtf8(savePath, size);
    if (data == nullptr) data = LoadBundleFile(name, size);
    // Resolved a second time only for the report it makes; the path it gives is not used.
    if (data == nullptr && savePath[0] == '\0') ResolveSavePath(savePath, sizeof savePath, name);
    return data;
}

} // namespace

MemFile* MemFile_Open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    bool text = std::strchr(mode, 't') != nullptr;
    bool read = std::strchr(mode, 'r') != nullptr;
    bool write = std::strchr(mode, 'w') != nullptr;
    bool append = std::strchr(mode, 'a') != nullptr;
    bool update = std::strchr(mode, '+') != nullptr;

    MemFile* file = nullptr;
    // Plain "w" and "w+" load nothing, so both start empty.
    if (read || append) {
        int32_t size = 0;
        uint8_t* data = LoadForOpen(name, &size);
        if (data != nullptr) {
            file = NewMemFile(data, size);
            // The mark is stepped over, not removed: it stays in the content and is saved again at
            // close.
            if (text && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) file->buffer->position = 3;
        }
    }
    if (write || append || update) {
        // Append sets the position only once. A later seek moves where writes land, unlike fopen's
        // append mode.
        if (file == nullptr) file = NewMemFile(nullptr, 0);
        else if (append) file->buffer->position = file->buffer->usedSize;
        file->writeBackName = String_Duplicate(name);
        file->writeBack = true;
    }
    if (file != nullptr) file->textMode = text;
    return file;
}

MemFile* MemFile_OpenBytes(const void* bytes, int32_t size) {
    if (bytes == nullptr || size < 0 || size >= INT32_MAX) return nullptr;
    auto* copy = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(size) + 1));
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    // The extra byte holds the NUL that stops text conversions at the end of the content.
    copy[size] = 0;
    return NewMemFile(copy, size);
}

// The handle is freed even when the save fails, so a caller that gets false cannot try again with
// it.
bool MemFile_Close(MemFile* file) {
    if (file == nullptr) return false;
    bool ok = true;
    if (file->writeBack && file->writeBackName != nullptr)
        ok = file->buffer->Save(file->writeBackName, 0, file->buffer->usedSize);
    MemoryManager_Free(file->writeBackName);
    delete file->buffer;
    delete file;
    return ok;
}

void MemFile_Discard(MemFile* file) {
    if (file == nullptr) return;
    // Cleared first, so that the close only frees.
    file->writeBack = false;
    MemFile_Close(file);
}

int32_t MemFile_Read(void* destination, int32_t elementSize, int32_t count, MemFile* file) {
    if (file == nullptr || destination == nullptr) return 0;
    IBuffer* buffer = file->buffer;
    int64_t wanted = static_cast<int64_t>(elementSize) * count;
    // Negative after a seek past the end; the test on n then answers 0.
    int64_t available = static_cast<int64_t>(buffer->usedSize) - buffer->position;
    int64_t n = std::min(wanted, available);
    if (n <= 0) return 0;
    std::memcpy(destination, buffer->data + buffer->position, static_cast<size_t>(n));
    buffer->position += static_cast<int32_t>(n);
    // Bytes, not whole elements as fread counts: 3 elements of 4 bytes with 10 bytes left copies
    // 10 and answers 10.
    return static_cast<int32_t>(n);
}

int32_t MemFile_Write(const void* source, int32_t elementSize, int32_t count, MemFile* file) {
    if (file == nullptr || source == nullptr) return 0;
    IBuffer* buffer = file->buffer;
    int64_t n = static_cast<int64_t>(elementSize) * count;
    // Room is made before any byte is copied, so a write that cannot fit leaves the content as it
    // was.
    if (n <= 0 || n > INT32_MAX || !MakeRoom(file, static_cast<int64_t>(buffer->position) + n)) return 0;
    return buffer->WriteRaw(source, 1, static_cast<int32_t>(n));
}

uint8_t MemFile_ReadByte(MemFile* file) {
    if (file == nullptr) return 0xFF;
    IBuffer* buffer = file->buffer;
    if (buffer->position >= buffer->usedSize) {
        // The position stops at INT32_MAX instead of overflowing. A stored 0xFF gives the same
        // answer, so check MemFile_AtEnd before reading to tell them apart.
        if (buffer->position < INT32_MAX) ++buffer->position;
        return 0xFF;
    }
    return buffer->data[buffer->position++];
}

int32_t MemFile_ReadReal(MemFile* file, double* value) {
    // Zeroed first, so each early return leaves a defined value.
    if (value != nullptr) *value = 0;
    if (file == nullptr) return 0;
    IBuffer* buffer = file->buffer;
    while (buffer->position < buffer->usedSize && std::isspace(buffer->data[buffer->position])) ++buffer->position;
    if (buffer->position >= buffer->usedSize) return 0;
    const char* start = reinterpret_cast<const char*>(buffer->data + buffer->position);
    char* end = nullptr;
    double number = std::strtod(start, &end);
    auto used = static_cast<int32_t>(end - start);
    if (used > 0 && value != nullptr) *value = number;
    buffer->position += used;
    // Skipped white space moves the position but is not counted: on "  3.5x" from 0 the answer is
    // 3 and the position becomes 5.
    return used;
}

int32_t MemFile_Seek(MemFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr) return 0;
    IBuffer* buffer = file->buffer;
    int64_t position = buffer->position;
    switch (origin) {
    case 0: position = std::max(offset, 0); break;
    case 1: position = std::clamp<int64_t>(position + offset, 0, INT32_MAX); break;
    // The offset counts backwards as a positive number, unlike fseek: 3 on a 10-byte file gives 7,
    // and a negative one gives the end.
    case 2: position = buffer->usedSize - std::clamp(offset, 0, buffer->usedSize); break;
    default: break;
    }
    buffer->position = static_cast<int32_t>(position);
    return buffer->position;
}

int32_t MemFile_Tell(const MemFile* file) { return file != nullptr ? file->buffer->position : 0; }

bool MemFile_AtEnd(const MemFile* file) {
    return file == nullptr || file->buffer->position >= file->buffer->usedSize;
}

bool MemFile_AtLineEnd(const MemFile* file) {
    // Covers a null handle too, and keeps the index below inside the content.
    if (MemFile_AtEnd(file)) return true;
    uint8_t c = file->buffer->data[file->buffer->position];
    return c == '\r' || c == '\n';
}

int32_t MemFile_WriteTextCRLF(MemFile* file, const char* text) {
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    size_t length = std::strlen(text);
    size_t loneLineFeeds = 0;
    for (size_t i = 0; i < length; ++i) {
        // Looks only within this text: an LF at index 0 counts as lone even if the previous write
        // ended in CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++loneLineFeeds;
    }
    if (length + loneLineFeeds > INT32_MAX) return 0;
    if (loneLineFeeds == 0) return MemFile_Write(text, 1, static_cast<int32_t>(length), file);
    // Sized exactly by the count above, without a NUL: "a\nb\r\n" has 5 characters and one lone
    // LF, so 6 bytes. The loop below must use the same test as the count.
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

// Borrowed from the handle: closing frees it, and a write that grows the buffer may move it.
const uint8_t* MemFile_Data(const MemFile* file) { return file != nullptr ? file->buffer->data : nullptr; }
// The content's length, not the buffer's own size, which includes spare zeroed room.
int32_t MemFile_Size(const MemFile* file) { return file != nullptr ? file->buffer->usedSize : 0; }
int32_t MemFile_UsedSize(const MemFile* file) { return file != nullptr ? file->buffer->usedSize : 0; }
bool MemFile_IsTextMode(const MemFile* file) { return file != nullptr && file->textMode; }
