#include "data/ds/text/ds_text.h"

#include <algorithm>
#include <cstring>

#include "data/ds/ds_storage.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// Arrays whose elements are being written, outermost first.
struct WriteChain {
    const RefDynamicArrayOfRValue* arrays[kDsTextMaxDepth];
    int32_t depth;
};

void WriteValueIn(CStream* stream, const RValue* value, WriteChain* chain) {
    uint32_t kind = RValue_Kind(value);
    // An address means nothing once the text leaves this process, and a text may come from
    // anywhere: a pointer is written as undefined, never as the address.
    if (kind == KIND_PTR) kind = KIND_UNDEFINED;
    stream->WriteInteger(static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        stream->WriteReal(value->real);
        return;
    case KIND_STRING:
        stream->WriteString(RValue_GetText(value));
        return;
    case KIND_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->arr;
        if (array == nullptr) {
            stream->WriteInteger(0);
            return;
        }
        bool repeated = std::find(chain->arrays, chain->arrays + chain->depth, array) != chain->arrays + chain->depth;
        // The empty array still counts as one level for the reader, which accepts kDsTextMaxDepth.
        if (repeated || chain->depth >= kDsTextMaxDepth - 1) {
            OutputConsole->Output("WriteValue: an array inside itself or nested %d deep is written empty\n",
                                  kDsTextMaxDepth);
            stream->WriteInteger(0);
            return;
        }
        chain->arrays[chain->depth++] = array;
        stream->WriteInteger(array->m_length);
        for (int32_t i = 0; i < array->m_length; ++i) WriteValueIn(stream, &array->m_items[i], chain);
        --chain->depth;
        return;
    }
    case KIND_INT64:
    case KIND_REF:
        stream->WriteInt64(value->i64);
        return;
    case KIND_UNDEFINED:
        return;
    case KIND_INT32:
        stream->WriteInteger(value->i32);
        return;
    default:
        OutputConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(value->kind));
        return;
    }
}

void SetReal(RValue* out, uint32_t kind, double real) {
    out->real = real;
    out->flags = 0;
    out->kind = kind;
}

void SetInteger(RValue* out, uint32_t kind, int64_t integer) {
    out->i64 = integer;
    out->flags = 0;
    out->kind = kind;
}

// A text of the stream as a string value; a count of 0 gives the empty string.
void SetText(CStream* stream, RValue* out) {
    char* text = stream->ReadString();
    RValue_InitString(out, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

bool ReadValueAt(CStream* stream, int32_t version, RValue* out, int32_t depth);

// A new array of up to `count` elements, rooted while they are read. An element is a value in the
// layout, or for the rows form of the older layouts a row: a count and that many values, made an
// array of its own.
bool ReadArray(CStream* stream, int32_t version, int64_t count, bool rows, RValue* out, int32_t depth) {
    if (depth >= kDsTextMaxDepth) return false;
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    out->arr = array;
    out->flags = 0;
    out->kind = KIND_ARRAY;
    int64_t capacity = DsText_Bound(stream, count);
    if (capacity <= 0) return true;
    if (!RefDynamicArray_Resize(array, static_cast<int32_t>(capacity))) return true;
    GCRootScope root(array);
    int32_t read = 0;
    bool ok = true;
    while (read < capacity && DsText_Remaining(stream) > 0) {
        RValue item;
        if (rows) {
            RValue_InitUndefined(&item);
            ok = ReadArray(stream, version, static_cast<uint32_t>(stream->ReadInteger()), false, &item, depth + 1);
        } else {
            ok = ReadValueAt(stream, version, &item, depth + 1);
        }
        RValue_Assign(&array->m_items[read++], &item);
        RValue_SetUndefined(&item);
        if (!ok) break;
    }
    RefDynamicArray_Resize(array, read);
    return ok;
}

bool ReadValueAt(CStream* stream, int32_t version, RValue* out, int32_t depth) {
    RValue_InitUndefined(out);
    if (version == DS_TEXT_LEGACY) {
        stream->ReadInteger();
        stream->ReadReal();
        SetText(stream, out);
        return true;
    }
    uint32_t kind = static_cast<uint32_t>(stream->ReadInteger());
    if (version == DS_TEXT_OLDEST) {
        switch (kind) {
        case KIND_NUMBER:
            SetReal(out, KIND_NUMBER, stream->ReadReal());
            return true;
        case KIND_STRING:
            SetText(stream, out);
            return true;
        case KIND_ARRAY:
            return ReadArray(stream, version, static_cast<uint32_t>(stream->ReadInteger()), true, out, depth);
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
            // These layouts stored no payload for the other kinds: the kind with a zero payload.
            SetInteger(out, kind, 0);
            return true;
        default:
            // Kinds whose payload is an object or a block (and any marks in the kind word) cannot be
            // made from nothing, and a pointer is never made from a text; they read as undefined.
            return true;
        }
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        SetReal(out, kind, stream->ReadReal());
        return true;
    case KIND_STRING:
        SetText(stream, out);
        return true;
    case KIND_ARRAY: {
        int64_t count = static_cast<uint32_t>(stream->ReadInteger());
        if (version == DS_TEXT_MIDDLE && count != 1) return ReadArray(stream, version, count, true, out, depth);
        if (version == DS_TEXT_MIDDLE) count = static_cast<uint32_t>(stream->ReadInteger());
        return ReadArray(stream, version, count, false, out, depth);
    }
    case KIND_PTR:
        // A stored address is read past and never used: the value is undefined.
        stream->ReadInt64();
        return true;
    case KIND_INT64:
    case KIND_REF:
        SetInteger(out, kind, stream->ReadInt64());
        return true;
    case KIND_UNDEFINED:
        return true;
    case KIND_INT32:
        SetInteger(out, kind, 0);
        out->i32 = stream->ReadInteger();
        return true;
    default:
        OutputConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
        return true;
    }
}

} // namespace

void WriteValue(CStream* stream, const RValue* value) {
    WriteChain chain;
    chain.depth = 0;
    WriteValueIn(stream, value, &chain);
}

bool ReadValue(CStream* stream, int32_t version, RValue* out) { return ReadValueAt(stream, version, out, 0); }

int32_t DsText_Version(int32_t marker, int32_t base, bool legacy) {
    if (marker < base + 1 || marker > base + 3) return -1;
    if (legacy) return DS_TEXT_LEGACY;
    switch (marker - base) {
    case 1: return DS_TEXT_OLDEST;
    case 2: return DS_TEXT_MIDDLE;
    default: return DS_TEXT_CURRENT;
    }
}

bool DsText_ReadValues(CStream* stream, int32_t version, int64_t count, RValue** block, int32_t* read,
                       int32_t* allocated) {
    *block = nullptr;
    *read = 0;
    *allocated = 0;
    int64_t capacity = DsText_Bound(stream, count);
    if (capacity <= 0) return true;
    RValue* values = nullptr;
    if (!DsValues_Resize(&values, 0, static_cast<int32_t>(capacity))) return false;
    int32_t n = 0;
    bool ok = true;
    while (n < capacity && DsText_Remaining(stream) > 0) {
        ok = ReadValue(stream, version, &values[n++]);
        if (!ok) break;
    }
    if (!ok) {
        DsText_FreeValues(values, static_cast<int32_t>(capacity));
        return false;
    }
    *block = values;
    *read = n;
    *allocated = static_cast<int32_t>(capacity);
    return true;
}

void DsText_FreeValues(RValue* block, int32_t allocated) {
    DsValues_Release(block, allocated);
    MemoryManager_Free(block);
}

char* DsText_Finish(const CStream* stream) { return stream->ToHex(); }
