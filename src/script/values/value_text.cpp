#include "script/values/value_text.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/gc/pointer_set.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/structs/struct_natives.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "script/values/value_nesting.h"

namespace {

// The conversion state shared by the recursive calls of one outermost conversion.
int32_t g_callDepth = 0;
int32_t g_containerDepth = 0;
// The recursion guard: the containers being converted, by address.
using GuardSet = CProbeHashMap<int64_t, uint8_t, PointerSetKeyTraits>;
GuardSet* g_guard = nullptr;
constexpr int32_t kGuardSize = 16;

int64_t GuardKey(const void* container) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(container)); }

class DepthScope {
public:
    explicit DepthScope(int32_t* depth) : m_depth(depth) { ++*m_depth; }
    ~DepthScope() { --*m_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int32_t* m_depth;
};

void AppendFormat(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(TextBuffer* buffer, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    TextBuffer_Append(buffer, text);
}

void AppendNumber(TextBuffer* buffer, double value) {
    if (std::isnan(value)) {
        TextBuffer_Append(buffer, kNaNText);
        return;
    }
    if (std::isinf(value)) {
        TextBuffer_Append(buffer, value < 0 ? "-inf" : "inf");
        return;
    }
    // to_chars writes exactly what printf's "%lld" and "%.2f" write in the C locale; the largest
    // double takes 309 digits, a sign and two decimals.
    char text[320];
    int64_t whole = TruncateToInt64(value);
    std::to_chars_result written = static_cast<double>(whole) == value
                                       ? std::to_chars(text, text + sizeof text - 1, whole)
                                       : std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 2);
    *written.ptr = '\0';
    TextBuffer_Append(buffer, text);
}

// The "toString" a struct finds through its prototypes, when it is the plain structs' own: then the
// walk writes the struct's members itself instead of calling it.
bool HasPlainText(CVObjectBase* object) {
    const int32_t id = Variable_FindId("toString");
    const RValue* method = id >= 0 ? Object_FindInheritedSlot(object, id) : nullptr;
    if (method == nullptr || RValue_Kind(method) != KIND_OBJECT || method->obj == nullptr ||
        method->obj->m_kind != OBJECT_KIND_METHOD)
        return false;
    const auto* function = dynamic_cast<const CScriptRef*>(method->obj);
    return function != nullptr && function->m_script == nullptr && function->m_builtin == Struct_ToString &&
           RValue_Kind(&function->m_boundSelf) != KIND_OBJECT;
}

// An array or plain struct whose text is being written. `next` is the next element, or the next
// slot of the struct's member map; the value being converted is held here, so that it stays alive
// while its own text is built.
struct TextFrame {
    CVObjectBase* container;
    int32_t next;
    int32_t guardPosition;
    bool isArray;
    bool wroteMember;
    RValue element;
};

// The containers being written, innermost last: nested arrays and plain structs are followed with
// this work list, not by recursion. Whatever leaves the walk (an error included) takes each open
// container out of the recursion guard and releases its held value.
class TextWalk {
public:
    explicit TextWalk(TextBuffer* buffer) : m_buffer(buffer) {}
    ~TextWalk() {
        while (!m_frames.Empty()) Close();
    }
    TextWalk(const TextWalk&) = delete;
    TextWalk& operator=(const TextWalk&) = delete;

    // Writes a value: opens an array or a plain struct, converts anything else.
    void Visit(const RValue* value) {
        if (RValue_Kind(value) == KIND_ARRAY) {
            Open(value->arr, true);
        } else if (RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && HasPlainText(value->obj)) {
            Open(value->obj, false);
        } else {
            // A struct's own "toString" may convert other values meanwhile: it starts a walk of its own.
            RValue_ToText(m_buffer, value);
        }
    }

    // Writes the next element or member of the innermost container, or closes it after its last.
    void Step() {
        if (m_frames.Top().isArray) {
            StepArray();
        } else {
            StepStruct();
        }
    }

    bool Done() const { return m_frames.Empty(); }

private:
    void Open(CVObjectBase* container, bool isArray) {
        if (container == nullptr && isArray) {
            TextBuffer_Append(m_buffer, "\"Warning: recursive array found\"");
            return;
        }
        if (g_containerDepth >= VALUE_NESTING_LIMIT) {
            ReportNestingTooDeep("string");
            return;
        }
        if (RecursionGuard_Contains(container)) {
            TextBuffer_Append(m_buffer, isArray ? "\"Warning: recursive array found\"" : "\"Warning: recursive struct found\"");
            return;
        }
        TextFrame frame{container, 0, -1, isArray, false, {}};
        RValue_InitUndefined(&frame.element);
        if (!m_frames.Push(frame)) return;
        ++g_containerDepth;
        m_frames.Top().guardPosition = RecursionGuard_Add(container);
        TextBuffer_Append(m_buffer, isArray ? "[ " : "{ ");
    }

    void StepArray() {
        TextFrame& frame = m_frames.Top();
        auto* array = static_cast<RefDynamicArrayOfRValue*>(frame.container);
        if (frame.next >= array->m_length) {
            TextBuffer_Append(m_buffer, " ]");
            Close();
            return;
        }
        if (frame.next > 0) TextBuffer_Append(m_buffer, ",");
        RValue container;
        RValue_InitUndefined(&container);
        container.arr = array;
        container.kind = KIND_ARRAY;
        RValue_SetUndefined(&frame.element);
        RValue_GetElement(&frame.element, &container, nullptr, frame.next++, false, false);
        const RValue element = frame.element; // the frame keeps the reference; a push may move it
        Visit(&element);
    }

    // The members as the plain structs' "toString" writes them (Struct_AppendMembers).
    void StepStruct() {
        TextFrame& frame = m_frames.Top();
        CVObjectBase* object = frame.container;
        const PropertyMap* map = object->m_propertyMap;
        RValue* slot = nullptr;
        int32_t id = 0;
        while (map != nullptr && frame.next < map->Size()) {
            const PropertyMap::Entry& entry = map->EntryAt(frame.next++);
            if (entry.hash == 0 || RValue_Kind(entry.value) == KIND_UNSET) continue;
            slot = entry.value;
            id = entry.key;
            break;
        }
        if (slot == nullptr) {
            TextBuffer_Append(m_buffer, " }");
            Close();
            return;
        }
        if (frame.wroteMember) TextBuffer_Append(m_buffer, ", ");
        frame.wroteMember = true;
        TextBuffer_Append(m_buffer, Variable_FindName(id));
        TextBuffer_Append(m_buffer, " : ");
        if (RValue_Kind(slot) == KIND_UNDEFINED) {
            TextBuffer_Append(m_buffer, "undefined");
            return;
        }
        if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr && RecursionGuard_Contains(slot->obj)) {
            TextBuffer_Append(m_buffer, "\"Warning: recursive struct found\"");
            return;
        }
        RValue_SetUndefined(&frame.element);
        RValue_GetElement(&frame.element, slot, object, ARRAY_INDEX_NONE, false, false);
        if (RValue_Kind(&frame.element) == KIND_UNDEFINED) {
            ReportRuntimeError("unable to add undefined to a string");
            return;
        }
        const RValue element = frame.element;
        Visit(&element);
    }

    void Close() {
        TextFrame& frame = m_frames.Top();
        RecursionGuard_Remove(frame.container, frame.guardPosition);
        RValue_SetUndefined(&frame.element);
        --g_containerDepth;
        m_frames.Pop();
    }

    TextBuffer* m_buffer;
    NestingStack<TextFrame> m_frames;
};

void Walk(TextBuffer* buffer, const RValue* value) {
    TextWalk walk(buffer);
    walk.Visit(value);
    while (!walk.Done()) walk.Step();
}

// A struct with a "toString" of its own: its text is what that call answers.
void AppendObject(TextBuffer* buffer, CVObjectBase* object) {
    if (object == nullptr) {
        TextBuffer_Append(buffer, "null");
        return;
    }
    if (HasPlainText(object)) {
        RValue value;
        RValue_InitUndefined(&value);
        value.obj = object;
        value.kind = KIND_OBJECT;
        Walk(buffer, &value);
        return;
    }
    if (g_containerDepth >= VALUE_NESTING_LIMIT) {
        ReportNestingTooDeep("string");
        return;
    }
    DepthScope depth(&g_containerDepth);
    if (RecursionGuard_Contains(object)) {
        TextBuffer_Append(buffer, "\"Warning: recursive struct found\"");
        return;
    }
    RecursionGuardScope guard(object);
    int32_t id = Variable_FindId("toString");
    const RValue* method = id >= 0 ? Object_FindInheritedSlot(object, id) : nullptr;
    if (method == nullptr) return;
    RValue callee = *method; // borrowed: the call may rewrite the member
    RValue result;
    RValue_InitUndefined(&result);
    GCRootScope root(object);
    CallIfScriptRef(object, &result, &callee, 0, nullptr);
    if (const char* text = RValue_GetText(&result)) TextBuffer_Append(buffer, text);
    RValue_SetUndefined(&result);
}

} // namespace

void TextBuffer_Init(TextBuffer* buffer, size_t capacity) {
    if (capacity == 0) capacity = 16;
    buffer->start = static_cast<char*>(MEMORY_ALLOC_ZERO(capacity));
    buffer->cursor = buffer->start;
    buffer->capacity = capacity;
}

void TextBuffer_Append(TextBuffer* buffer, const char* text) {
    if (text == nullptr) return;
    TextBuffer_AppendBytes(buffer, text, std::strlen(text));
}

void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t length) {
    size_t used = static_cast<size_t>(buffer->cursor - buffer->start);
    size_t needed = used + length + 1;
    if (needed > buffer->capacity) {
        size_t capacity = buffer->capacity * 2;
        if (capacity < needed + 1) capacity = needed + 1;
        auto* grown = static_cast<char*>(MEMORY_REALLOC(buffer->start, capacity));
        if (grown == nullptr) return;
        buffer->start = grown;
        buffer->cursor = grown + used;
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->cursor, bytes, length);
    buffer->cursor += length;
    *buffer->cursor = '\0';
}

void TextBuffer_Free(TextBuffer* buffer) {
    MemoryManager_Free(buffer->start);
    buffer->start = buffer->cursor = nullptr;
    buffer->capacity = 0;
}

void RValue_ToText(TextBuffer* buffer, const RValue* value) {
    // Every container leaves the guard when its conversion ends, errors included; a guard that a
    // deep walk grew is made small again once it is empty.
    if (g_callDepth == 0 && g_guard != nullptr && g_guard->Count() == 0 && g_guard->Size() > 64 * kGuardSize) {
        delete g_guard;
        g_guard = nullptr;
    }
    DepthScope call(&g_callDepth);
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        AppendNumber(buffer, value->real);
        break;
    case KIND_STRING:
        if (value->str == nullptr || value->str->text == nullptr) break;
        if (g_containerDepth > 0) TextBuffer_Append(buffer, "\"");
        TextBuffer_Append(buffer, value->str->text);
        if (g_containerDepth > 0) TextBuffer_Append(buffer, "\"");
        break;
    case KIND_ARRAY:
        Walk(buffer, value);
        break;
    case KIND_PTR:
        if (value->ptr == nullptr) {
            TextBuffer_Append(buffer, "null");
        } else {
            AppendFormat(buffer, "%p", value->ptr);
        }
        break;
    case KIND_UNDEFINED:
        TextBuffer_Append(buffer, "undefined");
        break;
    case KIND_OBJECT:
        AppendObject(buffer, value->obj);
        break;
    case KIND_INT32:
        AppendFormat(buffer, "%d", value->i32);
        break;
    case KIND_INT64:
        AppendFormat(buffer, "%" PRId64, value->i64);
        break;
    case KIND_BOOL:
        TextBuffer_Append(buffer, value->real != 0.0 ? "1" : "0");
        break;
    case KIND_REF:
        AppendFormat(buffer, "ref %d", value->i32);
        break;
    case KIND_UNSET:
        ReportRuntimeError("STRING argument is unset");
        break;
    default:
        break;
    }
}

int32_t RecursionGuard_Add(const void* container) {
    if (g_guard == nullptr) g_guard = new GuardSet(kGuardSize);
    g_guard->Insert(GuardKey(container), 1);
    return 0;
}

bool RecursionGuard_Contains(const void* container) {
    return g_guard != nullptr && g_guard->Find(GuardKey(container)) != nullptr;
}

void RecursionGuard_Remove(const void* container, int32_t) {
    if (g_guard == nullptr || !g_guard->Delete(GuardKey(container))) OutputConsole->Output("This should not happen\n");
}

void String_Repeat(RValue* value, const RValue* text) {
    int32_t count = RValue_ToInt32(value);
    const char* piece = RValue_GetText(text);
    size_t length = piece != nullptr ? std::strlen(piece) : 0;
    if (count <= 0 || length == 0) {
        RValue_SetString(value, "");
        return;
    }
    if (length > (static_cast<size_t>(INT32_MAX) - 1) / static_cast<size_t>(count)) {
        ReportRuntimeError("string_repeat: the repeated text would exceed %d bytes", INT32_MAX - 1);
        RValue_SetString(value, "");
        return;
    }
    size_t total = length * static_cast<size_t>(count);
    // Built in place: a copy made afterwards would hold the whole text twice.
    RefString* repeated = RefString_CreateSized(static_cast<int32_t>(total));
    for (int32_t i = 0; i < count; ++i) std::memcpy(repeated->text + static_cast<size_t>(i) * length, piece, length);
    RValue_SetUndefined(value);
    value->str = repeated;
    value->kind = KIND_STRING;
}
