/*
 * Turns a range of the used bytes into base64 text and decodes such text back into the buffer,
 * each way through a temporary block freed before returning.
 */
#include <limits>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/base64.h"
#include "script/values/ref_string.h"

bool IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    // Nothing to encode counts as success, with an empty text.
    if (!ClampToUsed(&offset, &size)) {
        RValue_SetString(out, "");
        return true;
    }
    // Each started group of 3 bytes takes 4 characters, plus one byte for the end: 10 bytes need
    // 17, and the string is made from 16.
    int64_t textBytes = (int64_t{size} + 2) / 3 * 4 + 1;
    // The text must fit a string's 32-bit length.
    if (textBytes > std::numeric_limits<int32_t>::max()) return false;
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(textBytes), __FILE__, __LINE__, false));
    if (text == nullptr) return false;
    Base64_Encode(data + offset, static_cast<size_t>(size), text);
    RValue_SetUndefined(out);
    out->str = RefString_CreateFromBytes(text, static_cast<int32_t>(textBytes - 1));
    out->kind = KIND_STRING;
    MemoryManager_Free(text);
    return true;
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size) {
    if (text == nullptr) return false;
    int64_t length = Base64_DecodedLength(text);
    if (length <= 0 || length > std::numeric_limits<int32_t>::max()) return false;
    // Holds the whole decoded text whatever `size` asks for; the buffer stays untouched until the
    // copy below.
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, false));
    if (bytes == nullptr) return false;
    Base64_Decode(text, length, bytes, false);
    CopyMemoryToBuffer(this, bytes, static_cast<int32_t>(length), 0, size, offset, true, kind == BUFFER_WRAP, false);
    MemoryManager_Free(bytes);
    return true;
}
