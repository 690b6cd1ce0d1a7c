#include <algorithm>
#include <cstring>
#include <limits>

#include "data/buffer/buffer.h"
#include "script/values/ref_string.h"

// Typed and raw access at the position and at offsets. Every sum of a position and a length is
// made in 64 bits, so no position, offset or count a caller gives can overflow into the block.

namespace {

// Walks `count` bytes of a block from `at` on, running on from its start at its end: each piece is
// (place in the block, bytes done before it, its length).
template <typename Piece>
void ForEachWrappedPiece(int64_t length, int64_t at, int32_t count, Piece piece) {
    int32_t done = 0;
    while (done < count) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, length - at));
        piece(at, done, n);
        done += n;
        at += n;
        if (at == length) at = 0;
    }
}

} // namespace

int64_t IBuffer::StoreWrapped(int64_t at, const uint8_t* bytes, int32_t count) {
    ForEachWrappedPiece(size, at, count, [&](int64_t place, int32_t done, int32_t n) {
        std::memcpy(data + place, bytes + done, static_cast<size_t>(n));
    });
    return at + count;
}

int64_t IBuffer::LoadWrapped(int64_t at, uint8_t* bytes, int32_t count) const {
    ForEachWrappedPiece(size, at, count, [&](int64_t place, int32_t done, int32_t n) {
        std::memcpy(bytes + done, data + place, static_cast<size_t>(n));
    });
    return at + count;
}

// The text from `at` up to its NUL or the end of the buffer, never running on past the end.
void IBuffer::ReadText(int64_t at, RValue* out, int64_t* after) const {
    size_t length = at < size ? strnlen(reinterpret_cast<const char*>(data + at), static_cast<size_t>(size - at)) : 0;
    RValue_SetUndefined(out);
    out->str = length > 0 ? RefString_CreateFromBytes(reinterpret_cast<const char*>(data + at), static_cast<int32_t>(length))
                          : RefString_Create("");
    out->kind = KIND_STRING;
    *after = at + static_cast<int64_t>(length) + 1;
}

int32_t IBuffer::Write(int32_t type, const BufferValue& value) {
    AlignPosition();
    if (position >= size) {
        // A wrap buffer of size 0 has nowhere to wrap to: it is full like a fixed one.
        if (kind == BUFFER_WRAP && size > 0) {
            WrapPosition();
        } else if (kind != BUFFER_GROW) {
            return BUFFER_FULL;
        }
    }
    if (!Buffer_IsValueType(type) || !value.IsValid()) return BUFFER_BAD_ARGUMENT;
    int32_t length = value.length;
    int64_t end = int64_t{position} + length;
    if (kind == BUFFER_WRAP && type != BUFFER_U8 && type != BUFFER_S8) {
        StoreWrapped(position, value.Bytes(), length);
        // Bytes stored up to the end count as used even when the position has run on to the start.
        RaiseUsedSize(end);
        position = WrapAt(end);
        return 0;
    }
    if (end > size && (kind != BUFFER_GROW || !GrowByDoubling(end))) return BUFFER_FULL;
    if (length > 0) std::memcpy(data + position, value.Bytes(), static_cast<size_t>(length));
    position = static_cast<int32_t>(end);
    RaiseUsedSize(end);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    RValue_SetReal(out, 0);
    AlignPosition();
    if (position >= size) {
        if (kind != BUFFER_WRAP || size == 0) {
            out->real = BUFFER_READ_PAST_END;
            return BUFFER_BAD_ARGUMENT;
        }
        WrapPosition();
    }
    if (Buffer_IsTextType(type)) {
        int64_t after;
        ReadText(position, out, &after);
        position = static_cast<int32_t>(after);
        return 0;
    }
    if (!Buffer_IsValueType(type)) return BUFFER_BAD_ARGUMENT;
    int32_t length = Buffer_TypeSize(type);
    int64_t end = int64_t{position} + length;
    uint8_t bytes[8];
    if (kind == BUFFER_WRAP) {
        LoadWrapped(position, bytes, length);
        position = WrapAt(end);
    } else {
        if (end > size) {
            out->real = BUFFER_READ_PAST_END;
            return BUFFER_BAD_ARGUMENT;
        }
        std::memcpy(bytes, data + position, static_cast<size_t>(length));
        position = static_cast<int32_t>(end);
    }
    BufferValue_Decode(type, bytes, out);
    return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
    case BUFFER_SEEK_START:
        position = std::max(offset, 0);
        wrapOffset = 0;
        break;
    case BUFFER_SEEK_END:
        position = size - std::min(std::max(offset, 0), size);
        wrapOffset = 0;
        break;
    case BUFFER_SEEK_RELATIVE: {
        int64_t target = int64_t{position} + offset;
        if (kind == BUFFER_WRAP && size > 0) {
            if (target < 0) {
                // Each size added back moves the wrap offset back by the size, modulo the alignment.
                int64_t laps = (-target + size - 1) / size;
                target += laps * size;
                int64_t back = (laps % alignment) * (size % alignment) % alignment;
                wrapOffset = static_cast<int32_t>((wrapOffset - back + alignment) % alignment);
            }
            position = WrapAt(target);
        } else {
            position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, std::numeric_limits<int32_t>::max()));
        }
        break;
    }
    default:
        break;
    }
    return position;
}

bool IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    if (offset < 0) return false;
    int64_t at = offset;
    if (kind == BUFFER_WRAP) {
        if (size == 0) return false;
        at %= size;
    } else if (at > int64_t{size} - Buffer_TypeSize(type)) {
        return false;
    }
    if (Buffer_IsTextType(type)) {
        int64_t after;
        ReadText(at, out, &after);
        return true;
    }
    if (!Buffer_IsValueType(type)) {
        RValue_SetReal(out, 0);
        return true;
    }
    uint8_t bytes[8];
    LoadWrapped(at, bytes, Buffer_TypeSize(type)); // only wrap buffers can run past the end here
    BufferValue_Decode(type, bytes, out);
    return true;
}

void IBuffer::Poke(int32_t offset, int32_t type, const BufferValue& value) {
    if (offset < 0 || !Buffer_IsValueType(type) || !value.IsValid()) return;
    int64_t at = offset;
    int32_t length = value.length;
    if (kind == BUFFER_WRAP) {
        if (size == 0) return;
        at %= size;
        StoreWrapped(at, value.Bytes(), length);
    } else {
        // The range is checked with the bytes actually stored, so a text never runs past the end.
        if (at > int64_t{size} - length) return;
        if (length > 0) std::memcpy(data + at, value.Bytes(), static_cast<size_t>(length));
    }
    RaiseUsedSize(at + length);
}

int32_t IBuffer::WriteBytes(int32_t type, const void* bytes, int32_t count) {
    if (type != BUFFER_U8) return BUFFER_FAST_TYPE;
    if (count < 0 || (count > 0 && bytes == nullptr)) return BUFFER_BAD_ARGUMENT;
    int64_t end = int64_t{position} + count;
    if (end > size) {
        int64_t limit = Buffer_MaxSize(alignment);
        if (kind != BUFFER_GROW || end > limit || !ResizeTo(std::min(std::max(2 * int64_t{size}, end), limit))) {
            return BUFFER_FULL;
        }
    }
    if (count > 0) std::memcpy(data + position, bytes, static_cast<size_t>(count));
    position = static_cast<int32_t>(end);
    RaiseUsedSize(end);
    return 0;
}
