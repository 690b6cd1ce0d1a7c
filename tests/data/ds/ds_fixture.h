#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/memory_manager.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

// Values of every kind for the data-structure tests.

inline RValue Real(double value) { return Number(value); }

inline RValue OfKind(uint32_t kind, int64_t bits) {
    RValue v{};
    v.i64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue Int32(int32_t value) {
    RValue v = OfKind(KIND_INT32, 0);
    v.i32 = value;
    return v;
}
inline RValue Int64(int64_t value) { return OfKind(KIND_INT64, value); }
inline RValue Ref(int64_t payload) { return OfKind(KIND_REF, payload); }
inline RValue Bool(bool value) {
    RValue v = Real(value ? 1.0 : 0.0);
    v.kind = KIND_BOOL;
    return v;
}
inline RValue Undefined() { return OfKind(KIND_UNDEFINED, 0); }
inline RValue Unset() { return OfKind(KIND_UNSET, 0); }
inline RValue Pointer(const void* pointer) {
    RValue v = OfKind(KIND_PTR, 0);
    v.ptr = const_cast<void*>(pointer);
    return v;
}

// A new empty script array value.
inline RValue NewArray() {
    RValue v{};
    CreateArrayOfReals(&v, 0);
    return v;
}

// A new plain struct value.
inline RValue NewStruct() { return ObjectValue(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false)); }

// A value's text, or "" for anything else.
inline std::string TextOf(const RValue* value) {
    const char* text = value != nullptr ? RValue_GetText(value) : nullptr;
    return text != nullptr ? text : "";
}

// A memory-manager text taken over by a std::string.
inline std::string Take(char* text) {
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

// The message a runtime error raised by `body` carries, or "" when none was raised.
template <typename Body> std::string RaisedError(Body body) {
    try {
        body();
    } catch (const CVVTLException& error) {
        return error.Message();
    }
    return "";
}

// Builds the hex text of a byte stream, little-endian like the format.
class Hex {
public:
    Hex& U32(uint32_t value) { return Bytes(&value, 4); }
    Hex& F64(double value) { return Bytes(&value, 8); }
    Hex& I64(int64_t value) { return Bytes(&value, 8); }
    Hex& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        return Bytes(text.data(), text.size());
    }
    Hex& Bytes(const void* data, size_t length) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < length; ++i) {
            uint8_t byte = static_cast<const uint8_t*>(data)[i];
            m_text += kDigits[byte >> 4];
            m_text += kDigits[byte & 15];
        }
        return *this;
    }
    const char* c_str() const { return m_text.c_str(); }
    std::string str() const { return m_text; }

private:
    std::string m_text;
};
