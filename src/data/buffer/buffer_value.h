#pragma once

#include <cstdint>

#include "script/values/value.h"

// The value types of typed buffer reads and writes (`BufferDataType`), little-endian.
enum BufferDataType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11, // the text and its NUL
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,   // the text without NUL
};

inline bool Buffer_IsValueType(int32_t type) { return type >= BUFFER_U8 && type <= BUFFER_TEXT; }
inline bool Buffer_IsTextType(int32_t type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }

// The byte size of a value type as scripts see it: 0 for the two text types and for any number
// that is not a type.
int32_t Buffer_TypeSize(int32_t type);

// A value already encoded for one value type: the bytes a write stores. Scripts' values are turned
// into this by the argument readers of the buffer built-ins; engine code builds it directly.
struct BufferValue {
    const char* text;       // the text of the two text types (not owned), else null
    int32_t length;         // bytes stored; -1 when there is nothing to store (no text)
    uint8_t inlineBytes[8]; // the encoding of every other type

    const uint8_t* Bytes() const { return text != nullptr ? reinterpret_cast<const uint8_t*>(text) : inlineBytes; }
    bool IsValid() const { return length >= 0; }
};

// The low bytes of an integer for types 1 to 6 and 12; for type 10, 1 when it is not 0. Float
// types take it as a real. Text types give an invalid value.
BufferValue BufferValue_FromInteger(int32_t type, int64_t value);
// A real for types 7 (half), 8 (float) and 9 (double); other types give an invalid value.
BufferValue BufferValue_FromReal(int32_t type, double value);
// The text for type 11 (with its NUL) or 13 (without); a null text gives an invalid value.
BufferValue BufferValue_FromText(int32_t type, const char* text);

// Turns the stored bytes of a non-text type into the script value a read yields: int32 for types 1
// to 4, 6 and 10, int64 for 5 and 12, a number for the float types. The old content of `out` is
// released.
void BufferValue_Decode(int32_t type, const uint8_t* bytes, RValue* out);
