#pragma once

#include <cstddef>
#include <cstdint>

#include "script/values/value.h"

// The display text of any value: what debug messages print and what struct text, string and array
// built-ins build on. Arrays and structs are followed recursively, strings inside containers are
// quoted, a struct's own "toString" is called, and recursive containers stop with a warning.

// A growable text owned by the caller: always zero-terminated at the cursor. An append that does
// not fit doubles the capacity, or grows to the bytes needed plus one when that is more.
struct TextBuffer {
    char* start;
    char* cursor;
    size_t capacity;
};

void TextBuffer_Init(TextBuffer* buffer, size_t capacity);
void TextBuffer_Append(TextBuffer* buffer, const char* text);
// The same for `length` bytes that need not be terminated (a zero byte among them is kept).
void TextBuffer_AppendBytes(TextBuffer* buffer, const char* bytes, size_t length);
void TextBuffer_Free(TextBuffer* buffer);

// A text buffer freed when the scope ends, also when an error leaves it.
class ScopedTextBuffer {
public:
    explicit ScopedTextBuffer(size_t capacity) { TextBuffer_Init(&m_buffer, capacity); }
    ~ScopedTextBuffer() { TextBuffer_Free(&m_buffer); }
    ScopedTextBuffer(const ScopedTextBuffer&) = delete;
    ScopedTextBuffer& operator=(const ScopedTextBuffer&) = delete;
    TextBuffer* operator->() { return &m_buffer; }
    TextBuffer* Get() { return &m_buffer; }

private:
    TextBuffer m_buffer;
};

void RValue_ToText(TextBuffer* buffer, const RValue* value);

// NaN's text wherever a number becomes text. The C library's "nan" and "-nan" (the sign of a NaN
// depends on the operation that made it: fmod of an infinity gives a negative one) never reach a
// game.
inline constexpr char kNaNText[] = "NaN";

struct tagIConsole;
// The shorter debugging form of a value, printed on a console: numbers as "%d" when they are whole
// 32-bit integers and "%f" otherwise, strings quoted, arrays as "{ ... }" with at most 30
// elements, structs as "[[Object <address>]]", bools as "true" and "false"; kind words this form
// does not know (marked values among them) print "UNKNOWN TYPE!!!".
void Console_PrintValue(tagIConsole* console, const RValue* value);

// The value becomes a new string: the text of `text` (empty when it is not a string) repeated as
// many times as the value's own integer reading gives.
void String_Repeat(RValue* value, const RValue* text);

// The containers (arrays and struct objects) whose conversion is running: a set by address, so
// that a walk thousands of levels deep costs the same at every level. `RecursionGuard_Add` gives
// what `RecursionGuard_Remove` expects back.
int32_t RecursionGuard_Add(const void* container);
bool RecursionGuard_Contains(const void* container);
void RecursionGuard_Remove(const void* container, int32_t position);

// Keeps a container in that set for the life of a scope, also when an error leaves it.
class RecursionGuardScope {
public:
    explicit RecursionGuardScope(const void* container)
        : m_container(container), m_position(RecursionGuard_Add(container)) {}
    ~RecursionGuardScope() { RecursionGuard_Remove(m_container, m_position); }
    RecursionGuardScope(const RecursionGuardScope&) = delete;
    RecursionGuardScope& operator=(const RecursionGuardScope&) = delete;

private:
    const void* m_container;
    int32_t m_position;
};
