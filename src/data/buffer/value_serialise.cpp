#include "data/buffer/value_serialise.h"

#include <cstring>
#include <memory>

#include "data/buffer/buffer.h"
#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "script/gc/collector.h"
#include "script/gc/pointer_set.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_nesting.h"

namespace {

using ArraySet = CProbeHashMap<int64_t, uint8_t, PointerSetKeyTraits>;

int64_t ArrayKey(const RefDynamicArrayOfRValue* array) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(array)); }

// Writing -----------------------------------------------------------------------------------------

struct WriteFrame {
    const RefDynamicArrayOfRValue* array;
    int32_t next;
};

struct Writer {
    IBuffer* buffer;
    // The arrays being written, outermost first, and the same as a set: an array met again on its
    // own path is a cycle.
    NestingStack<WriteFrame> path;
    std::unique_ptr<ArraySet> onPath; // made with the first array that has elements
    bool refused = false; // the buffer refused a write: nothing more is written
    bool cut = false;     // an array was stored as undefined

    explicit Writer(IBuffer* target) : buffer(target) {}

    bool Put(int32_t type, const BufferValue& value) {
        if (!refused && buffer->Write(type, value) != 0) refused = true;
        return !refused;
    }
    bool PutWord(uint32_t word) { return Put(BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, word)); }

    void Record(const RValue* root) {
        Value(root);
        while (!refused && !path.Empty()) {
            WriteFrame& frame = path.Top();
            if (frame.next >= frame.array->m_length) {
                onPath->Delete(ArrayKey(frame.array));
                path.Pop();
                continue;
            }
            Value(&frame.array->m_items[frame.next++]);
        }
    }

    // A value's record, or the head of an array's, whose elements follow from the work list.
    void Value(const RValue* value) {
        if (refused) return;
        switch (value->kind) {
        case KIND_NUMBER:
        case KIND_BOOL:
            if (PutWord(value->kind)) Put(BUFFER_F64, BufferValue_FromReal(BUFFER_F64, value->real));
            return;
        case KIND_STRING: {
            const char* text = RValue_GetText(value);
            if (PutWord(value->kind) && buffer->WriteString(text != nullptr ? text : "") != 0) refused = true;
            return;
        }
        case KIND_ARRAY:
            Array(value->arr);
            return;
        case KIND_PTR:
            // An address means nothing to another process and tells a reader of the file where
            // this one keeps its memory: a pointer is stored as undefined.
            PutWord(KIND_UNDEFINED);
            return;
        case KIND_INT64:
        case KIND_REF:
            if (PutWord(value->kind)) Put(BUFFER_U64, BufferValue_FromInteger(BUFFER_U64, value->i64));
            return;
        case KIND_INT32:
            if (PutWord(value->kind)) Put(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value->i32));
            return;
        default:
            PutWord(value->kind);
            return;
        }
    }

    void Array(const RefDynamicArrayOfRValue* array) {
        if (array != nullptr && onPath != nullptr && onPath->Find(ArrayKey(array)) != nullptr) {
            cut = true;
            PutWord(KIND_UNDEFINED);
            return;
        }
        if (path.Size() >= VALUE_NESTING_LIMIT) {
            refused = true;
            ReportNestingTooDeep("game_save");
            return;
        }
        const int32_t length = array != nullptr ? array->m_length : 0;
        if (!PutWord(KIND_ARRAY) || !Put(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, length))) return;
        if (length == 0) return;
        if (!path.Push(WriteFrame{array, 0})) {
            refused = true;
            return;
        }
        if (onPath == nullptr) onPath = std::make_unique<ArraySet>(16);
        onPath->Insert(ArrayKey(array), 1);
    }
};

// Reading -----------------------------------------------------------------------------------------

struct ReadFrame {
    RefDynamicArrayOfRValue* array;
    int32_t next;
};

struct Reader {
    IBuffer* buffer;
    // Bytes of the buffer not yet spoken for. Every value takes at least its 4-byte kind word, and
    // an array's length speaks for the kind words of all its elements before any storage is made,
    // so the elements of every array together never outnumber a quarter of the bytes: that bounds
    // the memory a record can ask for and the whole of the work, even in a wrap buffer, whose reads
    // never end.
    int64_t budget;
    // The arrays whose elements are being read, outermost first.
    NestingStack<ReadFrame> path;

    Reader(IBuffer* source, int64_t bytes) : buffer(source), budget(bytes) {}

    bool Take(int64_t bytes) {
        budget -= bytes;
        return budget >= 0;
    }

    // One typed field, its bytes taken from the budget unless already spoken for; false when the
    // buffer has no more.
    bool Field(int32_t type, RValue* out, bool spokenFor = false) {
        RValue_InitUndefined(out);
        return (spokenFor || Take(Buffer_TypeSize(type))) && buffer->Read(type, out) == 0;
    }

    bool Record(RValue* root) {
        if (!Value(root, false)) return false;
        while (!path.Empty()) {
            ReadFrame& frame = path.Top();
            if (frame.next >= frame.array->m_length) {
                path.Pop();
                continue;
            }
            RefDynamicArrayOfRValue* holder = frame.array;
            RValue* item = &holder->m_items[frame.next++];
            if (!Value(item, true)) return false;
            if (RValue_Kind(item) == KIND_ARRAY && item->arr != nullptr) GC_WriteBarrier(holder, item->arr);
        }
        return true;
    }

    // One value; an array is made with its length and its elements follow from the work list. An
    // element's kind word was spoken for by its array's length.
    bool Value(RValue* value, bool element) {
        value->i64 = 0;
        value->kind = KIND_UNDEFINED;
        RValue field;
        if (!Field(BUFFER_S32, &field, element)) return false;
        const auto word = static_cast<uint32_t>(field.i32);
        switch (word) {
        case KIND_NUMBER:
        case KIND_BOOL:
            if (!Field(BUFFER_F64, &field)) return false;
            value->real = field.real;
            break;
        case KIND_STRING: {
            RValue_InitUndefined(&field);
            // A text with no terminator before the end of the buffer was cut short.
            if (buffer->Read(BUFFER_STRING, &field) != 0 || buffer->position > buffer->size) {
                RValue_SetUndefined(&field);
                return false;
            }
            const int32_t length = field.str != nullptr ? field.str->length : 0;
            value->str = field.str; // the read's own record becomes the value's
            value->kind = KIND_STRING;
            return Take(int64_t{length} + 1);
        }
        case KIND_ARRAY:
            value->kind = KIND_ARRAY;
            value->arr = nullptr;
            return Array(value);
        case KIND_PTR:
            // The 8 bytes are read past, never used as an address.
            return Field(BUFFER_U64, &field);
        case KIND_INT64:
        case KIND_REF:
            if (!Field(BUFFER_U64, &field)) return false;
            value->i64 = field.i64;
            break;
        case KIND_INT32:
            if (!Field(BUFFER_S32, &field)) return false;
            value->i32 = field.i32;
            break;
        default:
            break;
        }
        value->kind = word;
        return true;
    }

    // The array record after its kind word; the value already holds kind array.
    bool Array(RValue* value) {
        if (path.Size() >= VALUE_NESTING_LIMIT) return false;
        RValue field;
        if (!Field(BUFFER_S32, &field)) return false;
        const int32_t length = field.i32;
        if (length < 0 || !Take(int64_t{length} * 4)) return false;
        RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
        value->arr = array;
        if (length == 0) return true;
        if (!RefDynamicArray_AllocateItems(array, length)) return false;
        return path.Push(ReadFrame{array, 0});
    }
};

int64_t RemainingBytes(const IBuffer* buffer) {
    if (buffer->kind == BUFFER_WRAP) return buffer->size;
    return buffer->size > buffer->position ? int64_t{buffer->size} - buffer->position : 0;
}

} // namespace

bool RValue_WriteToBuffer(const RValue* value, IBuffer* buffer) {
    Writer writer(buffer);
    writer.Record(value);
    return !writer.refused && !writer.cut;
}

bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer) {
    Reader reader(buffer, RemainingBytes(buffer));
    if (reader.Record(value)) return true;
    // What was made before the record broke off goes (strings freed, arrays left to the collector).
    RValue_SetUndefined(value);
    return false;
}

int32_t BufferReadInt(IBuffer* buffer) {
    RValue field;
    RValue_InitUndefined(&field);
    buffer->Read(BUFFER_S32, &field);
    return RValue_Kind(&field) == KIND_INT32 ? field.i32 : static_cast<int32_t>(field.real);
}
