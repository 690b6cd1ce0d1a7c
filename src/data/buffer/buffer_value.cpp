/*
 * Turns numbers and text into the bytes a typed buffer write stores, and turns stored bytes back
 * into script values. The encoders build a `BufferValue` that carries a number's bytes inside
 * itself but points at text, and a length of -1 marks a value that cannot be stored. Decoding
 * starts from a bare byte pointer, so the caller must first make sure that the type's full size is
 * readable there.
 */
#include "data/buffer/buffer_value.h"

#include <cstring>
#include <limits>

#include "data/buffer/half_float.h"

namespace {

constexpr int32_t kTypeSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

// `text` stays null from the zeroing, which is what makes `Bytes()` answer the inline bytes.
// `length` may be at most 8, the room in `inlineBytes`.
BufferValue Encoded(const void* bytes, int32_t length) {
    BufferValue value{};
    value.length = length;
    std::memcpy(value.inlineBytes, bytes, static_cast<size_t>(length));
    return value;
}

BufferValue Invalid() {
    BufferValue value{};
    value.length = -1;
    return value;
}

} // namespace

int32_t Buffer_TypeSize(int32_t type) {
    if (type < 1 || type > 12) return 0;
    return kTypeSizes[type];
}

BufferValue BufferValue_FromInteger(int32_t type, int64_t value) {
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_U64:
        // An integer too wide for the type loses its high bytes: 300 (0x12C) as type 1 stores
        // 0x2C, which reads back as 44.
        return Encoded(&value, kTypeSizes[type]); // little-endian: the low bytes come first
    case BUFFER_BOOL: {
        uint8_t byte = value != 0 ? 1 : 0;
        return Encoded(&byte, 1);
    }
    case BUFFER_F16:
    case BUFFER_F32:
    case BUFFER_F64:
        return BufferValue_FromReal(type, static_cast<double>(value));
    default:
        return Invalid();
    }
}

BufferValue BufferValue_FromReal(int32_t type, double value) {
    switch (type) {
    case BUFFER_F16: {
        uint16_t half = HalfFloat_FromDouble(value);
        return Encoded(&half, 2);
    }
    case BUFFER_F32: {
        float single = static_cast<float>(value);
        return Encoded(&single, 4);
    }
    case BUFFER_F64:
        return Encoded(&value, 8);
    default:
        return Invalid();
    }
}

BufferValue BufferValue_FromText(int32_t type, const char* text) {
    if (!Buffer_IsTextType(type) || text == nullptr) return Invalid();
    // "abc" takes 4 bytes as type 11 and 3 as type 13; an empty text of type 13 has length 0 and
    // is still valid.
    size_t length = std::strlen(text) + (type == BUFFER_STRING ? 1 : 0);
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return Invalid();
    BufferValue value{};
    // Borrowed, not copied: the text must outlive the value.
    value.text = text;
    value.length = static_cast<int32_t>(length);
    return value;
}

// Wider types go through memcpy because a buffer offset need not be aligned for them.
void BufferValue_Decode(int32_t type, const uint8_t* bytes, RValue* out) {
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
        RValue_SetInt32(out, bytes[0]);
        return;
    case BUFFER_S8:
        RValue_SetInt32(out, static_cast<int8_t>(bytes[0]));
        return;
    case BUFFER_U16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        RValue_SetInt32(out, v);
        return;
    }
    case BUFFER_S16: {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        RValue_SetInt32(out, v);
        return;
    }
    case BUFFER_U32: {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        // 4294967295 does not fit an int32, so this type yields an int64.
        RValue_SetInt64(out, v);
        return;
    }
    case BUFFER_S32: {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        RValue_SetInt32(out, v);
        return;
    }
    case BUFFER_F16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        RValue_SetReal(out, HalfFloat_ToDouble(v));
        return;
    }
    case BUFFER_F32: {
        float v;
        std::memcpy(&v, bytes, 4);
        RValue_SetReal(out, v);
        return;
    }
    case BUFFER_F64: {
        double v;
        std::memcpy(&v, bytes, 8);
        RValue_SetReal(out, v);
        return;
    }
    case BUFFER_U64: {
        int64_t v;
        std::memcpy(&v, bytes, 8);
        // The script integer is signed, so eight 0xFF bytes read back as -1.
        RValue_SetInt64(out, v);
        return;
    }
    default:
        RValue_SetReal(out, 0);
        return;
    }
}
