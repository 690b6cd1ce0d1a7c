/*
 * Transfers raw blocks between the caller's memory and the buffer at `position`, and passes texts
 * through the typed `Write` and `Read`. Both transfers answer the number of bytes moved, not
 * elements, and advance `position` past them. Wrap buffers run on from their start, grow buffers
 * extend when written, and otherwise the transfer is cut at the buffer's size.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "data/buffer/buffer.h"
#include "foundation/containers/string_duplicate.h"
#include "script/values/ref_string.h"

// The engine's own block transfers (game saves, packets, debugger data) and its texts.

namespace {

int32_t TransferLength(int32_t elementSize, int32_t count) {
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would come to 0 in 32 bits, but are
    // capped at 2147483647 here. A zero or negative product means no transfer.
    int64_t length = int64_t{elementSize} * count;
    if (length <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t IBuffer::WriteRaw(const void* bytes, int32_t elementSize, int32_t count) {
    int32_t length = TransferLength(elementSize, count);
    if (length == 0 || bytes == nullptr) return 0;
    const auto* source = static_cast<const uint8_t*>(bytes);
    int64_t at = std::max(position, 0);
    if (kind == BUFFER_WRAP) {
        if (size == 0) return 0;
        at = WrapAt(at);
        StoreWrapped(at, source, length);
        RaiseUsedSize(at + length);
        position = WrapAt(at + length);
        return length;
    }
    if (kind == BUFFER_GROW) {
        // Growth is all or nothing: when it is refused, no byte is written and `position` stays.
        if (at + length > size && !ResizeTo(at + length)) return 0;
    } else {
        if (at >= size) return 0;
        // The cut may fall inside an element: at 8 in a buffer of 10 bytes, two 4-byte elements
        // write 2 bytes.
        length = static_cast<int32_t>(std::min<int64_t>(length, size - at));
    }
    std::memcpy(data + at, source, static_cast<size_t>(length));
    position = static_cast<int32_t>(at + length);
    RaiseUsedSize(position);
    return length;
}

int32_t IBuffer::ReadRaw(void* bytes, int32_t elementSize, int32_t count) {
    int32_t length = TransferLength(elementSize, count);
    if (length == 0 || bytes == nullptr) return 0;
    auto* target = static_cast<uint8_t*>(bytes);
    int64_t at = std::max(position, 0);
    if (kind == BUFFER_WRAP) {
        if (size == 0) return 0;
        at = WrapAt(at);
        LoadWrapped(at, target, length);
        position = WrapAt(at + length);
        return length;
    }
    // The bound is the buffer's size, not its used size.
    if (at >= size) return 0;
    length = static_cast<int32_t>(std::min<int64_t>(length, size - at));
    std::memcpy(target, data + at, static_cast<size_t>(length));
    position = static_cast<int32_t>(at + length);
    return length;
}

int32_t IBuffer::WriteString(const char* text) {
    // A null text is stored as the single character 4, which keeps it distinct from an empty text.
    return Write(BUFFER_STRING, BufferValue_FromText(BUFFER_STRING, text != nullptr ? text : "\x04"));
}

char* IBuffer::ReadString() {
    // The text stays with `scratch`, which a later read may replace, so the caller gets a
    // duplicate.
    Read(BUFFER_STRING, &scratch);
    const char* text = RValue_GetText(&scratch);
    return text != nullptr ? String_Duplicate(text) : nullptr;
}
