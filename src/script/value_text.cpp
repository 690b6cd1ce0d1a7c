/*
 * Turns script values into text in a growing, zero-terminated buffer. RValue_ToText picks the
 * format by kind and recurses through arrays directly and through structs by calling their
 * toString method, which may come back into RValue_ToText. File-wide counters and a sorted list of
 * open containers tie these nested calls together, so strings inside containers get quotes and
 * cycles end in a warning text. That state is global and unsynchronised, so conversions must not
 * run on two threads at once. String_Repeat stands apart and builds its result without the buffer.
 */
#include "script/value_text.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "script/errors/runtime_error.h"
#include "script/function_object.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/number_truncation.h"
#include "script/object_model.h"
#include "script/ref_array.h"
#include "script/ref_string.h"
#include "script/value_converters.h"
#include "script/variable_names.h"

namespace {

// The conversion state shared by the recursive calls of one outermost conversion.
int32_t g_callDepth = 0;
// Above zero while an array or struct is being written; strings are then put in quotes.
int32_t g_containerDepth = 0;
// Addresses in ascending order, which the binary search in RecursionGuard_Contains depends on.
const void** g_guard = nullptr;
int32_t g_guardCount = 0;
int32_t g_guardCapacity = 0;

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
    // Output is cut at 511 characters, so this helper suits only short formats such as single
    // integers and pointers.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    TextBuffer_Append(buffer, text);
}

void AppendNumber(TextBuffer* buffer, double value) {
    if (std::isnan(value)) {
        TextBuffer_Append(buffer, "NaN");
        return;
    }
    if (std::isinf(value)) {
        TextBuffer_Append(buffer, value < 0 ? "-inf" : "inf");
        return;
    }
    // to_chars writes exactly what printf's "%lld" and "%.2f" write in the C locale; the largest
    // double takes 309 digits, a sign and two decimals.
    char text[320];
    // A value that survives the round trip through an integer prints without decimals: 3.0 gives
    // "3", while 2.5 gives "2.50" and 0.001 gives "0.00".
    int64_t whole = TruncateToInt64(value);
    std::to_chars_result written = static_cast<double>(whole) == value
                                       ? std::to_chars(text, text + sizeof text - 1, whole)
                                       : std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 2);
    *written.ptr = '\0';
    TextBuffer_Append(buffer, text);
}

void AppendArray(TextBuffer* buffer, const RValue* value) {
    DepthScope depth(&g_containerDepth);
    RefDynamicArrayOfRValue* array = value->arr;
    // A null array gets the same text as a cycle. An array whose second element is itself prints
    // as [ 1,"Warning: recursive array found" ].
    if (array == nullptr || RecursionGuard_Contains(array)) {
        TextBuffer_Append(buffer, "\"Warning: recursive array found\"");
        return;
    }
    RecursionGuardScope guard(array);
    TextBuffer_Append(buffer, "[ ");
    // The length is read again on each pass because an element's toString may run script that
    // changes the array.
    for (int32_t i = 0; i < array->m_length; ++i) {
        if (i > 0) TextBuffer_Append(buffer, ",");
        RValue element;
        RValue_InitUndefined(&element);
        RValue_GetElement(&element, const_cast<RValue*>(value), nullptr, i, false, false); // a read leaves the value as it is
        RValue_ToText(buffer, &element);
        RValue_SetUndefined(&element);
    }
    TextBuffer_Append(buffer, " ]");
}

void AppendObject(TextBuffer* buffer, CVObjectBase* object) {
    if (object == nullptr) {
        TextBuffer_Append(buffer, "null");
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
    // Without a toString member the object adds nothing to the text.
    if (method == nullptr) return;
    RValue callee = *method; // borrowed: the call may rewrite the member
    RValue result;
    RValue_InitUndefined(&result);
    // Keeps the object on the root stack while its method runs.
    GCRootScope root(object);
    CallIfScriptRef(object, &result, &callee, 0, nullptr);
    // Appended directly, since RValue_ToText would wrap the text in quotes at this container
    // depth. A result without text adds nothing.
    if (const char* text = RValue_GetText(&result)) TextBuffer_Append(buffer, text);
    RValue_SetUndefined(&result);
}

} // namespace

void TextBuffer_Init(TextBuffer* buffer, size_t capacity) {
    if (capacity == 0) capacity = 16;
    // Zeroed memory makes the buffer a valid empty string before the first append.
    buffer->start = static_cast<char*>(MEMORY_ALLOC_ZERO(capacity));
    buffer->cursor = buffer->start;
    buffer->capacity = capacity;
}

void TextBuffer_Append(TextBuffer* buffer, const char* text) {
    if (text == nullptr) return;
    TextBuffer_AppendBytes(buffer, text, std::strlen(text));
}

// The bytes must not lie inside this buffer, because growing it may move the storage they are read
// from.
void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t length) {
    // Taken before the reallocation, which can leave the old cursor pointing at released memory.
    size_t used = static_cast<size_t>(buffer->cursor - buffer->start);
    size_t needed = used + length + 1;
    if (needed > buffer->capacity) {
        size_t capacity = buffer->capacity * 2;
        // Doubling may not be enough: with capacity 16, 10 bytes used and 30 to add, needed is 41,
        // doubling gives 32, and so 42 is allocated.
        if (capacity < needed + 1) capacity = needed + 1;
        auto* grown = static_cast<char*>(MEMORY_REALLOC(buffer->start, capacity));
        // On failure the append is dropped whole and the earlier text stays intact.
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
    // Must come before the depth is raised. Only an outermost call empties the guard; a nested one
    // has to keep the containers still being written.
    if (g_callDepth == 0) g_guardCount = 0;
    DepthScope call(&g_callDepth);
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        AppendNumber(buffer, value->real);
        break;
    case KIND_STRING:
        // A string without text adds nothing, not even quotes inside a container.
        if (value->str == nullptr || value->str->text == nullptr) break;
        if (g_containerDepth > 0) TextBuffer_Append(buffer, "\"");
        TextBuffer_Append(buffer, value->str->text);
        if (g_containerDepth > 0) TextBuffer_Append(buffer, "\"");
        break;
    case KIND_ARRAY:
        AppendArray(buffer, value);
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

// Inserts the address at its sorted place and returns that position for RecursionGuard_Remove, or
// -1 if the list could not grow. The position holds only while later additions are removed first,
// since a smaller address shifts the entries above it.
int32_t RecursionGuard_Add(const void* container) {
    if (g_guardCount == g_guardCapacity) {
        int32_t capacity = g_guardCapacity == 0 ? 16 : g_guardCapacity * 2;
        auto* grown = static_cast<const void**>(MEMORY_REALLOC(g_guard, static_cast<size_t>(capacity) * sizeof(void*)));
        if (grown == nullptr) return -1;
        g_guard = grown;
        g_guardCapacity = capacity;
    }
    int32_t position = 0;
    while (position < g_guardCount && g_guard[position] < container) ++position;
    // Shifts from the end downwards so that no entry is overwritten before it has been moved.
    for (int32_t i = g_guardCount; i > position; --i) g_guard[i] = g_guard[i - 1];
    g_guard[position] = container;
    ++g_guardCount;
    return position;
}

bool RecursionGuard_Contains(const void* container) {
    // Finds the first entry not below the address; the final test also covers an empty list and a
    // search past the end.
    int32_t low = 0, high = g_guardCount;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        if (g_guard[middle] < container) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < g_guardCount && g_guard[low] == container;
}

void RecursionGuard_Remove(const void* container, int32_t position) {
    // Verifies the entry before removing it, so a stale position or the -1 of a failed addition
    // leaves the list unchanged.
    if (position < 0 || position >= g_guardCount || g_guard[position] != container) {
        OutputConsole->Output("This should not happen\n");
        return;
    }
    for (int32_t i = position; i + 1 < g_guardCount; ++i) g_guard[i] = g_guard[i + 1];
    --g_guardCount;
}

void String_Repeat(RValue* value, const RValue* text) {
    // The value is the count on entry and the repeated text on return, so the count is read first.
    int32_t count = RValue_ToInt32(value);
    const char* piece = RValue_GetText(text);
    size_t length = piece != nullptr ? std::strlen(piece) : 0;
    if (count <= 0 || length == 0) {
        RValue_SetString(value, "");
        return;
    }
    // Dividing avoids overflow in the product: for a count of 1000 the longest accepted piece is
    // 2147483 bytes.
    if (length > (static_cast<size_t>(INT32_MAX) - 1) / static_cast<size_t>(count)) {
        ReportRuntimeError("string_repeat: the repeated text would exceed %d bytes", INT32_MAX - 1);
        RValue_SetString(value, "");
        return;
    }
    size_t total = length * static_cast<size_t>(count);
    // Built in place: a copy made afterwards would hold the whole text twice.
    RefString* repeated = RefString_CreateSized(static_cast<int32_t>(total));
    for (int32_t i = 0; i < count; ++i) std::memcpy(repeated->text + static_cast<size_t>(i) * length, piece, length);
    // Released only after the copying, because the piece may belong to the string this value
    // holds.
    RValue_SetUndefined(value);
    value->str = repeated;
    value->kind = KIND_STRING;
}
